#include "engine/audio/remote_audio_track.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/guarded_post_task.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/frames/rtc_frame_data_observer.h"
#include "media_engine/tracks/nbr_audio_receive_track_proxy.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/frame_traces.h"
#include "stats/traces/record_text_formatters.h"
#include "stats/traces/stream_telemetry.h"

namespace vexo {
namespace audio_tracks {

namespace remote_audio_track_internal {

constexpr int32_t kBusFirstFrameNotice = 0x10022;

}  // namespace remote_audio_track_internal

RemoteAudioTrack::RemoteAudioTrack(const EngineContextRef& context,
                                   const std::string& stream_id)
    : context_(context), stream_id_(stream_id), clock_(&MonotonicNowMs) {}

RemoteAudioTrack::~RemoteAudioTrack() {
  {
    std::lock_guard<std::mutex> lock(receive_mutex_);
    if (receive_track_)
      receive_track_->set_event_observer(nullptr);
    receive_track_ = nullptr;
  }
  stream_observer_ = SharedObserverRef();
  fail_report_manager_.reset();
  description_.reset();
  // Queued tasks finish first or do nothing.
  Close();
  enabled_changed_.clear();
}

void RemoteAudioTrack::ConnectEnabledChanged(EnabledSlot slot) {
  if (slot)
    enabled_changed_.push_back(std::move(slot));
}

void RemoteAudioTrack::SetStreamDescription(
    std::shared_ptr<MediaStreamDescription> description) {
  description_ = std::move(description);
}

void RemoteAudioTrack::ApplyOutput() {
  std::lock_guard<std::mutex> lock(receive_mutex_);
  if (!receive_track_)
    return;
  receive_track_->set_mute(!audible());
  if (audible())
    receive_track_->set_output_volume(playback_volume_ / 100.0);
}

void RemoteAudioTrack::SetEnabled(bool enabled) {
  if (enabled == enabled_)
    return;
  enabled_ = enabled;
  ApplyOutput();
  const bool sound = audible();
  for (const EnabledSlot& slot : enabled_changed_)
    slot(this, sound);
}

void RemoteAudioTrack::SetRemoteStreamState(const uint8_t* state,
                                            size_t length) {
  if (!state || length < 3)
    return;
  const bool active = state[2] != 0;
  if (active == stream_active_)
    return;
  stream_active_ = active;
  ApplyOutput();
}

void RemoteAudioTrack::SetPlaybackVolume(int32_t percent) {
  playback_volume_ = percent;
  std::lock_guard<std::mutex> lock(receive_mutex_);
  if (receive_track_ && audible())
    receive_track_->set_output_volume(percent / 100.0);
}

void RemoteAudioTrack::SetReceiveGain(double gain) {
  std::lock_guard<std::mutex> lock(receive_mutex_);
  if (receive_track_)
    receive_track_->rescale_stream_volume(100.0 * gain, 0);
}

void RemoteAudioTrack::ForwardToStatisticsSource(
    const vexortc::RemoteStreamKey& key,
    int32_t* frame_rate) {
  if (statistics_source_)
    statistics_source_->GetRemoteUserAudioFrameRate(key, frame_rate);
}

void RemoteAudioTrack::GetStats(RemoteAudioTrackStats* stats) {
  if (!stats || !statistics_source_)
    return;
  vexortc::RemoteStreamKey key;
  if (description_) {
    key.room_id = description_->room_id.c_str();
    key.user_id = description_->user_id.c_str();
    key.stream_index = description_->stream_index == 1
                           ? vexortc::kStreamIndexScreen
                           : vexortc::kStreamIndexMain;
  } else {
    key.room_id = "";
    key.user_id = "";
  }
  int32_t frame_rate = 0;
  ForwardToStatisticsSource(key, &frame_rate);
  stats->observer_frame_rate = frame_rate;
}

int32_t RemoteAudioTrack::ForwardReceiveOption(int32_t key,
                                               const VaeValue& value) {
  std::lock_guard<std::mutex> lock(receive_mutex_);
  if (!receive_track_)
    return -1;
  return receive_track_->set_receive_option(key, value);
}

void RemoteAudioTrack::FillStreamState(uint8_t* octets) const {
  if (octets)
    octets[1] = stream_active_ ? 1 : 0;
}

void RemoteAudioTrack::SetFailReportManager(
    std::weak_ptr<FailReportManager> manager) {
  fail_report_manager_ = std::move(manager);
}

void RemoteAudioTrack::SetStreamObserver(const SharedObserverRef& holder) {
  if (holder.gate != stream_observer_.gate)
    stream_observer_ = holder;
}

void RemoteAudioTrack::OnPrepareAudioReceiveTrack(
    const std::string& stream_id,
    std::shared_ptr<nbr::AudioReceiveTrackParams> params) {
  (void)params;
  const bool screen = description_ && description_->stream_index == 1;
  VEXO_ENGINE_LOG(2, "Media")
      << "OnPrepareAudioReceiveTrack, stream_id:" << stream_id
      << ", is_screen:" << screen;
}

void RemoteAudioTrack::OnAudioReceiveTrackReady(
    const std::string& stream_id,
    nbr::NBRAudioReceiveTrackProxyWithInternal* track) {
  const bool screen = description_ && description_->stream_index == 1;
  VEXO_ENGINE_LOG(2, "Media")
      << "OnAudioReceiveTrackReady, stream_id:" << stream_id
      << ", is_screen:" << screen;
  std::lock_guard<std::mutex> lock(receive_mutex_);
  if (receive_track_)
    receive_track_->set_event_observer(nullptr);
  receive_track_ = track;
  if (!receive_track_)
    return;
  receive_track_->set_event_observer(this);
  receive_track_->set_output_volume(playback_volume_ / 100.0);
  receive_track_->set_mute(!audible());
}

void RemoteAudioTrack::OnAudioReceiveTrackRemove(const std::string& stream_id) {
  (void)stream_id;
  std::lock_guard<std::mutex> lock(receive_mutex_);
  if (receive_track_)
    receive_track_->set_event_observer(nullptr);
  receive_track_ = nullptr;
}

void RemoteAudioTrack::OnEvent(int32_t number,
                               std::unique_ptr<nbr::NBRTrackEvent> event) {
  OnTrackEvent(number, std::move(event));
}

void RemoteAudioTrack::OnTrackEvent(int32_t category,
                                    std::unique_ptr<nbr::NBRTrackEvent> event) {
  if (category != 1 || !event)
    return;
  std::shared_ptr<nbr::NBRTrackEvent> shared(std::move(event));
  GuardedPostTask(context_.GetWorkerQueue(), *this, VEXO_FROM_HERE,
                  [this, shared] { HandleReceiveTrackEvent(*shared); });
}

template <typename F>
void RemoteAudioTrack::WithStreamObserver(F f) {
  SharedObserver::ReadGuard<RemoteAudioStreamObserver> read =
      SharedObserver::ReadLock<RemoteAudioStreamObserver>(stream_observer_);
  if (read.get())
    f(read.get());
}

std::shared_ptr<BusParam> RemoteAudioTrack::RemoteStreamKeyParam() const {
  OwnedRemoteStreamKey key =
      description_
          ? OwnedRemoteStreamKey(description_->room_id, description_->user_id,
                                 description_->stream_index)
          : OwnedRemoteStreamKey();
  const std::string text = ParamText(key);
  return std::make_shared<BusParam>(
      std::make_shared<OwnedRemoteStreamKey>(std::move(key)),
      std::make_shared<std::string>(text));
}

void RemoteAudioTrack::HandleReceiveTrackEvent(
    const nbr::NBRTrackEvent& event) {
  const std::string user_id = description_ ? description_->user_id : "";
  const std::string stream_key = description_ ? description_->stream_key : "";
  const auto* detailed = dynamic_cast<const RemoteAudioTrackEvent*>(&event);
  switch (event.kind) {
    case 10: {
      const std::string data = detailed ? detailed->data : std::string();
      BusMessage record(kBusEngineDataCallback, VEXO_FROM_HERE);
      record.AddParam("callback_name",
                      MakeCallbackNameParam(kOnStreamSyncInfoReceived));
      record.AddParam("remote_stream_key", RemoteStreamKeyParam());
      record.AddParam("data", MakeTextParam(data));
      record.AddParam("length",
                      MakeInt64Param(static_cast<int64_t>(data.size())));
      record.Post(context_);
      return;
    }
    case 3: {
      if (kind3_time_ != 0) {
        if (RecvFrameTrace* trace = FindTrace())
          trace->OnRecvFrameSuccess(1, detailed ? detailed->value_b : 0,
                                    detailed ? detailed->value_a : 0);
        return;
      }
      kind3_time_ = event.value;
      const int32_t elapse =
          static_cast<int32_t>(clock_() - subscribe_start_ms_);
      if (description_)
        ReportFirstRemoteAudioRender(
            context_,
            JoinWithUnderscore(description_->room_id, description_->session_id),
            description_->stream_id, user_id, description_->pc_session_id,
            elapse, description_->stream_index == 1, std::string());
      WithStreamObserver([&](RemoteAudioStreamObserver* observer) {
        observer->OnFirstRemoteAudioFrame(user_id, stream_key);
      });
      BusMessage notice(remote_audio_track_internal::kBusFirstFrameNotice,
                        VEXO_FROM_HERE);
      notice.AddParam("callback_name",
                      MakeCallbackNameParam(kOnFirstRemoteAudioFrame));
      notice.AddParam("userid", MakeTextParam(user_id));
      notice.AddParam("elapse", MakeIntMessageValue(elapse));
      notice.Post(context_);
      if (description_ && (!description_->room_id.empty() ||
                           !description_->stream_id.empty())) {
        BusMessage record(kBusRoomCallback, VEXO_FROM_HERE);
        record.AddParam("callback_name",
                        MakeCallbackNameParam(kOnFirstRemoteAudioFrame));
        record.AddParam("room_id", MakeTextParam(description_->room_id));
        record.AddParam("session_id", MakeTextParam(description_->session_id));
        record.AddParam("remote_stream_key", RemoteStreamKeyParam());
        record.Post(context_);
      } else {
        BusMessage record(kBusEngineCallback, VEXO_FROM_HERE);
        record.AddParam("callback_name",
                        MakeCallbackNameParam(kOnFirstPublicStreamAudioFrame));
        record.AddParam("stream_id", MakeTextParam(stream_key));
        record.Post(context_);
      }
      if (RecvFrameTrace* trace = FindTrace())
        trace->OnRecvFrameSuccess(1, detailed ? detailed->value_b : 0,
                                  detailed ? detailed->value_a : 0);
      return;
    }
    case 0:
      if (kind0_time_ == 0) {
        WithStreamObserver([&](RemoteAudioStreamObserver* observer) {
          observer->OnFirstRemoteAudioPacket(user_id, stream_key);
        });
        kind0_time_ = event.value;
      }
      if (RecvFrameTrace* trace = FindTrace())
        trace->ReportRecvFirstPacket(1, detailed ? detailed->value_b : 0,
                                     detailed ? detailed->value_a : 0);
      return;
    default:
      return;
  }
}

RecvFrameTrace* RemoteAudioTrack::FindTrace() const {
  std::shared_ptr<FailReportManager> manager = fail_report_manager_.lock();
  if (!manager || !description_)
    return nullptr;
  return manager->FindRecvFrameTrace(
      description_->room_id, description_->session_id, description_->user_id,
      description_->stream_index == 1);
}

void RemoteAudioTrack::SetSinkStateCode(uint16_t code) {
  sink_state_code_ = code;
  if (code == 0)
    return;
  {
    std::lock_guard<std::mutex> lock(receive_mutex_);
    if (receive_track_)
      receive_track_->set_sink_state(code);
  }
  if (RecvFrameTrace* trace = FindTrace())
    trace->SetTrackSessionId(1, code);
}

void RemoteAudioTrack::ResetSinkStateCode() {
  sink_state_code_ = 0;
  std::lock_guard<std::mutex> lock(receive_mutex_);
  if (receive_track_)
    receive_track_->set_sink_state(0);
}

}  // namespace audio_tracks
}  // namespace vexo
