#include "engine/audio/local_audio_track.h"

#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/guarded_post_task.h"
#include "base/media/vae_audio_types.h"
#include "engine/audio_mixing/audio_mixing_manager.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "media_engine/tracks/nbr_audio_send_track_proxy.h"
#include "media_engine/tracks/nbr_track_params.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/frame_traces.h"
#include "stats/traces/video_track_report.h"

namespace vexo {
namespace audio_tracks {

namespace local_audio_track_internal {

constexpr int32_t kBusLocalAudioNotice = 0x10022;
constexpr int32_t kStreamOptSourceState = 10016;

const char* const kRecordingStateNames[] = {"stopped", "recording", "encoding",
                                            "failed"};
const char* const kRecordingErrorNames[] = {
    "ok",       "failure",        "no permission",
    "busy",     "record failure", "encode failure",
    "no device"};

std::shared_ptr<BusParam> StateParam(int32_t state) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(state),
      std::make_shared<std::string>(kRecordingStateNames[state & 3]));
}

std::shared_ptr<BusParam> ErrorParam(int32_t error) {
  return std::make_shared<BusParam>(
      std::make_shared<int32_t>(error),
      std::make_shared<std::string>(kRecordingErrorNames[error % 7]));
}

}  // namespace local_audio_track_internal

LocalAudioTrack::LocalAudioTrack(const EngineContextRef& context,
                                 int32_t stream_index,
                                 IVexoAudioEngine* engine,
                                 AudioCaptureDelegate* delegate,
                                 AudioMixingManager* mixing_manager)
    : context_(context),
      engine_(engine),
      stream_index_(stream_index),
      external_source_(std::make_unique<ExternalAudioSource>(context,
                                                             stream_index,
                                                             engine,
                                                             delegate)),
      internal_source_(std::make_unique<InternalAudioSource>(context,
                                                             stream_index,
                                                             engine,
                                                             delegate)),
      mixing_manager_(mixing_manager) {
  GuardedRef ref = GetGuardedRef();
  EngineContextRef bus_context = context;
  MessageBus::SubscribeAnonymous(
      kBusCaptureStateNotice,
      [ref, bus_context](const BusMessage& message) {
        const int32_t* media = BusParamByName<int32_t>(message, "media_type");
        if (!media || *media != 0)
          return;
        const bool* push = BusParamByName<bool>(message, "push");
        const bool pushed = push && *push;
        const int64_t* elapse_param =
            BusParamByName<int64_t>(message, "elapse");
        const int64_t elapse = elapse_param ? *elapse_param : 0;
        GuardedRef::Access access = ref.Lock();
        LocalAudioTrack* track =
            access ? access.As<LocalAudioTrack>() : nullptr;
        if (!track)
          return;
        EngineContextRef queue_context = bus_context;
        GuardedPostTask(queue_context.GetWorkerQueue(), *track, VEXO_FROM_HERE,
                        [track, pushed, elapse] {
                          track->HandleCaptureNotice(pushed, elapse);
                        });
      },
      context);
}

LocalAudioTrack::~LocalAudioTrack() {
  // Queued tasks and running handlers finish, or do nothing from now on.
  Close();
  {
    std::lock_guard<std::recursive_mutex> lock(send_mutex_);
    if (send_track_)
      send_track_->set_event_observer(nullptr);
    send_track_ = nullptr;
  }
  peer_track_.reset();
  stream_observer_ = SharedObserverRef();
  fail_report_manager_.reset();
  internal_source_.reset();
  external_source_.reset();
  description_.reset();
  enabled_changed_.clear();
}

void LocalAudioTrack::ConnectEnabledChanged(EnabledSlot slot) {
  if (slot)
    enabled_changed_.push_back(std::move(slot));
}

void LocalAudioTrack::SetStreamDescription(
    std::shared_ptr<MediaStreamDescription> description) {
  description_ = std::move(description);
}

AudioSource* LocalAudioTrack::current_source() const {
  return external_ ? static_cast<AudioSource*>(external_source_.get())
                   : static_cast<AudioSource*>(internal_source_.get());
}

AudioSource* LocalAudioTrack::render_source() const {
  return external_render_ ? static_cast<AudioSource*>(external_source_.get())
                          : static_cast<AudioSource*>(internal_source_.get());
}

SendFrameTrace* LocalAudioTrack::FindTrace() const {
  std::shared_ptr<FailReportManager> manager = fail_report_manager_.lock();
  if (!manager || !description_)
    return nullptr;
  // The send trace of a stream is kept under the publishing user's id.
  return manager->FindSendFrameTrace(
      description_->room_id, description_->session_id, description_->user_id,
      description_->stream_index == 1);
}

void LocalAudioTrack::ReplayStateIntoTrace() {
  SendFrameTrace* trace = FindTrace();
  if (!trace)
    return;
  // The source kind first: switching it clears the capture condition that no
  // longer applies, which the capture or push state then sets.
  trace->SetAudioSourceExternal(external_);
  if (external_)
    trace->SetAudioPushed(capturing_, 0);
  else
    trace->SetAudioEnabled(capturing_);
  trace->SetAudioUnmuted(enabled_);
}

void LocalAudioTrack::NotifyListener() {
  if (publish_listener_)
    publish_listener_->OnCaptureFlagsChanged();
}

void LocalAudioTrack::SetEnabled(bool enabled) {
  using namespace local_audio_track_internal;  // NOLINT
  if (enabled == enabled_)
    return;
  enabled_ = enabled;
  if (peer_track_)
    peer_track_->set_enabled(enabled);
  if (SendFrameTrace* trace = FindTrace())
    trace->SetAudioUnmuted(enabled);
  for (const EnabledSlot& slot : enabled_changed_)
    slot(this, enabled);
  if (engine_)
    engine_->set_value(kEngineOptSoftMute, VaeValue(!enabled));
  BusMessage record(kBusLocalAudioNotice, VEXO_FROM_HERE);
  record.AddParam("callback_name",
                  MakeCallbackNameParam(kOnLocalAudioStateChanged));
  record.AddParam("room_id", MakeTextParam(""));
  record.AddParam("session_id", MakeTextParam(""));
  record.AddParam("state", StateParam(enabled ? 5 : 4));
  record.AddParam("error", ErrorParam(0));
  record.Post(context_);
}

LocalAudioCaptureFlags LocalAudioTrack::GetCaptureFlags() const {
  LocalAudioCaptureFlags flags;
  flags.capturing = capturing_;
  flags.enabled = enabled_;
  flags.external = external_;
  return flags;
}

void LocalAudioTrack::SetCapturing(bool capturing) {
  if (capturing == capturing_)
    return;
  capturing_ = capturing;
  if (description_ && !description_->room_id.empty()) {
    if (SendFrameTrace* trace = FindTrace())
      trace->SetAudioEnabled(capturing);
  }
  NotifyListener();
}

void LocalAudioTrack::SetSourceExternal(bool external) {
  if (external == external_)
    return;
  // The capture state of the source left behind no longer applies: the
  // pushed source starts as not pushing until its first frame comes.
  capturing_ = false;
  SetExternal(external);
}

void LocalAudioTrack::SetExternal(bool external) {
  if (external == external_)
    return;
  external_ = external;
  if (description_ && !description_->room_id.empty()) {
    if (SendFrameTrace* trace = FindTrace())
      trace->SetAudioSourceExternal(external);
  }
  NotifyListener();
}

void LocalAudioTrack::SetCaptureVolume(int32_t volume) {
  current_source()->SetVolume(volume);
}

void LocalAudioTrack::ApplyCaptureVolume(bool use_stored) {
  internal_source_->ApplyCaptureVolume(use_stored);
}

void LocalAudioTrack::StartCapture() {
  if (external_)
    return;
  internal_source_->StartCapture();
  SetCapturing(true);
}

void LocalAudioTrack::StopCapture() {
  if (external_)
    return;
  internal_source_->StopCapture();
  SetCapturing(false);
}

void LocalAudioTrack::StartSource() {
  std::lock_guard<std::recursive_mutex> lock(send_mutex_);
  current_source()->Start();
}

void LocalAudioTrack::StopSource() {
  {
    std::lock_guard<std::recursive_mutex> lock(send_mutex_);
    AudioSource* source = current_source();
    if (std::shared_ptr<VexoAudioInputStream> stream = source->GetInputStream())
      stream->set_value(local_audio_track_internal::kStreamOptSourceState,
                        VaeValue(uint32_t{0}));
    source->Stop();
    internal_source_->SetCaptureStateObserver(nullptr);
    if (send_track_)
      send_track_->set_event_observer(nullptr);
    send_track_ = nullptr;
  }
  enabled_ = true;
  source_state_code_ = 0;
  fail_report_manager_.reset();
  publish_listener_ = nullptr;
  kind0_time_ = kind1_time_ = kind2_time_ = 0;
  kind0_seen_ = kind1_seen_ = false;
  start_process_reported_ = false;
  stream_observer_ = SharedObserverRef();
}

std::shared_ptr<VexoAudioInputStream> LocalAudioTrack::GetInputStream() const {
  std::lock_guard<std::recursive_mutex> lock(send_mutex_);
  return current_source()->GetInputStream();
}

void LocalAudioTrack::GetStats(LocalAudioTrackStats* stats) {
  if (!stats)
    return;
  if (internal_source_)
    internal_source_->FillFilterStats(&stats->filters);
  if (statistics_source_) {
    int32_t frame_rate = 0;
    statistics_source_->GetRecordAudioFrameRate(stream_index_ == 1,
                                                &frame_rate);
    stats->observer_frame_rate = frame_rate;
  }
  if (mixing_manager_) {
    std::vector<AuxStreamStats> aux;
    mixing_manager_->CollectAuxStreamStats(&aux);
    stats->mixing.insert(stats->mixing.end(), aux.begin(), aux.end());
  }
}

void LocalAudioTrack::SetSink(std::shared_ptr<LocalAudioPeerTrack> peer) {
  peer_track_ = std::move(peer);
  if (peer_track_)
    peer_track_->set_enabled(enabled_);
}

void LocalAudioTrack::SetCaptureStateObserver(
    AudioCaptureStateObserver* observer) {
  if (external_ && external_render_)
    return;
  internal_source_->SetCaptureStateObserver(observer);
}

void LocalAudioTrack::NotifyCaptureDelegate(bool value) {
  external_source_->NotifyCaptureDelegate(value);
}

bool LocalAudioTrack::SetAudioSourceType(int32_t type) {
  if (type == 0) {
    if (external_)
      return false;
    internal_source_->StopCapture();
    SetExternal(external_source_->SetSourceType(0));
    return external_;
  }
  if (!external_)
    return false;
  if (!external_source_->SetSourceType(type))
    return false;
  SetExternal(false);
  return true;
}

bool LocalAudioTrack::SetAudioRenderType(int32_t type) {
  if (type == 0) {
    if (external_render_)
      return false;
    external_render_ = external_source_->SetRenderType(0);
    return external_render_;
  }
  if (external_render_ && external_source_->SetRenderType(type)) {
    external_render_ = false;
    return true;
  }
  return false;
}

int32_t LocalAudioTrack::setAudioShareDevice(const std::string& device_id) {
  if (external_) {
    VEXO_ENGINE_LOG(3, "Media")
        << "setAudioShareDevice failed, external_capture_audio_enabled_: 1";
    return -1;
  }
  VEXO_ENGINE_LOG(2, "Media")
      << "setAudioShareDevice, device_id: " << device_id;
  return current_source()->setAudioShareDevice(device_id);
}

int32_t LocalAudioTrack::EnableScreenAudioCapture(bool enable, bool external) {
  external_ = external;
  AudioSource* source = external
                            ? static_cast<AudioSource*>(external_source_.get())
                            : internal_source_.get();
  return source ? source->EnableScreenCapture(enable) : -1;
}

void LocalAudioTrack::SetScreenAudioSourceType(int32_t type) {
  if (type == 0)
    external_ = true;
  else if (type == 1)
    external_ = false;
}

void LocalAudioTrack::ApplyScreenAudioStreamIndex(int32_t index) {
  current_source()->ApplyScreenAudioStreamIndex(index);
}

void LocalAudioTrack::SetScreenAudioSeparate(bool separate) {
  if (stream_index_ == 1)
    screen_audio_separate_ = separate;
}

int32_t LocalAudioTrack::PushScreenAudioFrame(vexortc::IAudioFrame* frame) {
  return external_ ? external_source_->PushScreenAudioFrame(frame) : -1;
}

int32_t LocalAudioTrack::PushScreenAudioPcm(const int16_t* data,
                                            int32_t samples_per_channel,
                                            int32_t ignored,
                                            int32_t channels,
                                            int32_t sample_rate) {
  return external_
             ? external_source_->PushScreenAudioPcm(
                   data, samples_per_channel, ignored, channels, sample_rate)
             : -1;
}

bool LocalAudioTrack::PushExternalAudioFrame(vexortc::IAudioFrame* frame) {
  return current_source()->PushExternalAudioFrame(frame);
}

bool LocalAudioTrack::PullExternalAudioFrame(vexortc::IAudioFrame* frame) {
  return render_source()->PullExternalAudioFrame(frame);
}

void LocalAudioTrack::SetAudioFrameObserver(vexortc::IAudioProcessor* observer,
                                            vexortc::AudioFormat format) {
  internal_source_->SetAudioFrameObserver(observer, format);
}

void LocalAudioTrack::SetAudioProcessor(
    vexortc::IAudioFrameProcessor* processor) {
  internal_source_->SetAudioProcessor(processor);
}

void LocalAudioTrack::EnableAudioProcessor(int32_t kind,
                                           vexortc::AudioFormat format) {
  internal_source_->EnableAudioProcessor(kind, format);
}

void LocalAudioTrack::DisableAudioProcessor(int32_t kind) {
  internal_source_->DisableAudioProcessor(kind);
}

bool LocalAudioTrack::IsStarted() const {
  return current_source()->IsStarted();
}

int32_t LocalAudioTrack::SendStreamSyncInfo(
    const uint8_t* data,
    int32_t length,
    const vexortc::StreamSycnInfoConfig* info) {
  return current_source()->SendStreamSyncInfo(data, length, info);
}

bool LocalAudioTrack::SetCaptureState(int32_t state, int32_t error) {
  return internal_source_->SetCaptureState(state, error);
}

bool LocalAudioTrack::GetAudioProperties(AudioSourceProperties* out) {
  return current_source()->GetAudioProperties(out);
}

void LocalAudioTrack::SetVoicePitch(int32_t semitones) {
  current_source()->SetPitch(semitones);
}

void LocalAudioTrack::FillPublishState(LocalAudioPublishState* state) const {
  if (!state)
    return;
  state->capturing = capturing_;
  state->external = external_;
  state->total += 100000 * static_cast<int32_t>(source_state_code_);
}

void LocalAudioTrack::SetSourceStateCode(uint16_t code) {
  std::lock_guard<std::recursive_mutex> lock(send_mutex_);
  source_state_code_ = code;
  if (code != 0 && send_track_) {
    if (SendFrameTrace* trace = FindTrace())
      trace->SetTrackSessionId(1, code);
  }
  if (std::shared_ptr<VexoAudioInputStream> stream = GetInputStream())
    stream->set_value(local_audio_track_internal::kStreamOptSourceState,
                      VaeValue(static_cast<uint32_t>(code)));
}

void LocalAudioTrack::ResetStreamSourceState() {
  if (std::shared_ptr<VexoAudioInputStream> stream = GetInputStream())
    stream->set_value(local_audio_track_internal::kStreamOptSourceState,
                      VaeValue(uint32_t{0}));
}

void LocalAudioTrack::SetFailReportManager(
    std::weak_ptr<FailReportManager> manager) {
  fail_report_manager_ = std::move(manager);
  // The capture and push states may have changed long before the stream's
  // send trace existed: the trace starts from the track's current ones.
  ReplayStateIntoTrace();
}

void LocalAudioTrack::SetStreamObserver(const SharedObserverRef& holder) {
  if (holder.gate != stream_observer_.gate)
    stream_observer_ = holder;
  AudioCaptureStateObserver* observer = nullptr;
  {
    SharedObserver::ReadGuard<LocalAudioStreamObserver> read =
        SharedObserver::ReadLock<LocalAudioStreamObserver>(stream_observer_);
    if (read.get())
      observer = read.get()->capture_state_observer();
  }
  if (observer)
    SetCaptureStateObserver(observer);
}

void LocalAudioTrack::SetPublishListener(LocalAudioPublishListener* l) {
  publish_listener_ = l;
}

void LocalAudioTrack::ForwardToPublishListener(int32_t value) {
  if (publish_listener_)
    publish_listener_->OnPublishEvent(1, value);
}

template <typename F>
void LocalAudioTrack::WithStreamObserver(F f) {
  SharedObserver::ReadGuard<LocalAudioStreamObserver> read =
      SharedObserver::ReadLock<LocalAudioStreamObserver>(stream_observer_);
  if (read.get())
    f(read.get());
}

void LocalAudioTrack::OnPrepareAudioSendTrack(
    const std::string& stream_id,
    std::shared_ptr<nbr::AudioSendTrackParams> params) {
  VEXO_ENGINE_LOG(2, "Media")
      << "OnPrepareAudioSendTrack , stream_id_:" << stream_id << ", is_screen_";
  if (params)
    params->external_input_stream = GetInputStream();
}

void LocalAudioTrack::OnAudioSendTrackReady(
    const std::string& stream_id,
    nbr::NBRAudioSendTrackProxyWithInternal* track) {
  VEXO_ENGINE_LOG(2, "Media")
      << "OnAudioSendTrackReady :, stream_id_:" << stream_id << " is_screen_";
  std::lock_guard<std::recursive_mutex> lock(send_mutex_);
  if (send_track_)
    send_track_->set_event_observer(nullptr);
  send_track_ = track;
  if (!send_track_)
    return;
  send_track_->set_event_observer(this);
  if (source_state_code_ != 0) {
    if (std::shared_ptr<VexoAudioInputStream> stream = GetInputStream())
      stream->set_value(local_audio_track_internal::kStreamOptSourceState,
                        VaeValue(static_cast<uint32_t>(source_state_code_)));
    if (SendFrameTrace* trace = FindTrace())
      trace->SetTrackSessionId(1, source_state_code_);
  }
}

void LocalAudioTrack::OnAudioSendTrackRemove(const std::string& stream_id) {
  VEXO_ENGINE_LOG(2, "Media")
      << "OnAudioSendTrackRemove , stream_id_:" << stream_id << ", is_screen_";
  std::lock_guard<std::recursive_mutex> lock(send_mutex_);
  if (send_track_)
    send_track_->set_event_observer(nullptr);
  send_track_ = nullptr;
}

void LocalAudioTrack::FillSendTrackParams(nbr::AudioSendTrackParams* params) {
  (void)params;
  // The send-track parameters carry no screen-audio field yet: the value
  // stays with the track (screen_audio_separate()).
}

void LocalAudioTrack::OnEvent(int32_t number,
                              std::unique_ptr<nbr::NBRTrackEvent> event) {
  OnTrackEvent(number, std::move(event));
}

void LocalAudioTrack::OnTrackEvent(int32_t category,
                                   std::unique_ptr<nbr::NBRTrackEvent> event) {
  if (category != 1 || !event)
    return;
  std::shared_ptr<nbr::NBRTrackEvent> shared(std::move(event));
  GuardedPostTask(context_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [this, shared] { HandleSendTrackEvent(*shared); });
}

void LocalAudioTrack::HandleSendTrackEvent(const nbr::NBRTrackEvent& event) {
  const std::string user_id = description_ ? description_->user_id : "";
  const std::string stream_key = description_ ? description_->stream_key : "";
  SendFrameTrace* trace = FindTrace();
  switch (event.kind) {
    case 0:
      kind0_time_ = event.value;
      if (trace)
        trace->ReportEncodeFirstFrame(1, event.short_value);
      if (!kind0_seen_) {
        WithStreamObserver([&](LocalAudioStreamObserver* observer) {
          observer->OnFirstAudioCapture(user_id, stream_key);
        });
        kind0_seen_ = true;
      }
      break;
    case 1:
      kind1_time_ = event.value;
      if (trace)
        trace->ReportFirstFrameEncoded(1, event.short_value);
      if (!kind1_seen_) {
        PublishFirstLocalAudioFrame();
        WithStreamObserver([](LocalAudioStreamObserver* observer) {
          observer->OnFirstAudioFrameSent();
        });
        kind1_seen_ = true;
      }
      break;
    case 2:
      if (trace)
        trace->ReportSendFirstPacket(1, event.short_value);
      if (kind2_time_ == 0)
        kind2_time_ = event.value;
      break;
    case 4:
      WithStreamObserver([&](LocalAudioStreamObserver* observer) {
        observer->OnAudioSendEvent(user_id, stream_key);
      });
      break;
    case 8:
      if (trace)
        trace->OnSendFrameSuccess(1, event.short_value);
      break;
    default:
      return;
  }
  if (!start_process_reported_ && kind0_time_ != 0 && kind1_time_ != 0 &&
      kind2_time_ != 0) {
    MediaStartInfoArgs times;
    times.slots[0] = MakeEventSlot<int64_t>(kind0_time_);
    times.slots[1] = MakeEventSlot<int64_t>(kind1_time_);
    times.slots[2] = MakeEventSlot<int64_t>(kind2_time_);
    ReportMediaStartProcess(context_,
                            description_
                                ? JoinWithUnderscore(description_->room_id,
                                                     description_->session_id)
                                : std::string("_"),
                            times, stream_key, 0, 0,
                            description_ ? description_->pc_session_id : "");
    start_process_reported_ = true;
  }
}

void LocalAudioTrack::PublishFirstLocalAudioFrame() {
  BusMessage record(kBusRoomCallback, VEXO_FROM_HERE);
  record.AddParam("callback_name",
                  MakeCallbackNameParam(kOnFirstLocalAudioFrame));
  record.AddParam("room_id",
                  MakeTextParam(description_ ? description_->room_id : ""));
  record.AddParam("session_id",
                  MakeTextParam(description_ ? description_->session_id : ""));
  record.AddParam(
      "stream_index",
      std::make_shared<BusParam>(std::make_shared<int32_t>(stream_index_),
                                 std::make_shared<std::string>(
                                     stream_index_ == 1 ? "Screen" : "Main")));
  record.Post(context_);
}

void LocalAudioTrack::HandleCaptureNotice(bool push, int64_t elapse) {
  if (!external_ || push == capturing_)
    return;
  capturing_ = push;
  if (description_ && !description_->room_id.empty()) {
    if (SendFrameTrace* trace = FindTrace())
      trace->SetAudioPushed(push, elapse);
  }
  NotifyListener();
}

}  // namespace audio_tracks
}  // namespace vexo
