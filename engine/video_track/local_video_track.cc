#include "engine/video_track/local_video_track.h"

#include <algorithm>
#include <sstream>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/media_device_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/engine_service_components.h"
#include "engine/video_source/video_source_node.h"
#include "engine/video_track/media_control_profiles.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "room/room_bus_params.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/frame_traces.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/video_track_report.h"

namespace vexo {
namespace video_tracks {

namespace local_video_track {

constexpr const char* kMediaTag = "Media";
constexpr const char* kPublishTag = "StreamPublish";

// Callback ids of the records the track publishes.
constexpr int32_t kFirstLocalVideoFrameCaptured = 50;
constexpr int32_t kLocalVideoSizeChanged = 51;
constexpr int32_t kPerformanceAlarms = 60;
constexpr int32_t kActiveLayer = 121;
constexpr int32_t kMaximumCaptureFpsUpdated = 123;

std::shared_ptr<BusParam> SolutionValue(int32_t width,
                                        int32_t height,
                                        int32_t frame_rate) {
  VideoSolution solution{width, height, frame_rate};
  return MakeValueParam(solution, SolutionText(solution));
}

std::string Cut8(const std::string& text) {
  return text.size() > 8 ? text.substr(0, 8) : text;
}

std::string ListText(const std::vector<int32_t>& values) {
  std::string out = "{";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i)
      out += ",";
    out += std::to_string(values[i]);
  }
  return out + "}";
}

template <typename T>
T ParamOr(const BusMessage& message, const char* name, T fallback) {
  const T* value = BusParamByName<T>(message, name);
  return value ? *value : fallback;
}

}  // namespace local_video_track

namespace lvt = local_video_track;

std::shared_ptr<BusParam> MakeVideoFrameInfoValue(const VideoFrameInfo& info) {
  std::ostringstream text;
  text << "{width: " << info.width << ", height: " << info.height
       << ", rotation: " << info.rotation << "}";
  return MakeValueParam(info, text.str());
}

std::shared_ptr<PublishStreamDescriptor> PublishDescriptorOf(
    const audio_tracks::MediaStreamDescription& description) {
  auto descriptor = std::make_shared<PublishStreamDescriptor>();
  descriptor->texts[1] = description.stream_key;
  descriptor->texts[2] = description.stream_id;
  descriptor->texts[3] = description.pc_session_id;
  descriptor->texts[5] = description.stream_id;
  descriptor->texts[6] = description.room_id;
  descriptor->texts[7] = description.user_id;
  descriptor->texts[8] = description.session_id;
  return descriptor;
}

LocalVideoTrack::LocalVideoTrack(const EngineContextRef& engine,
                                 int32_t stream_index,
                                 std::shared_ptr<VideoInputPipeline> pipeline)
    : self_(this),
      engine_(engine),
      stream_index_(stream_index),
      pipeline_(std::move(pipeline)),
      profiles_(engine, stream_index == 1) {
  profiles_.SetChangeNotifier([this] { NotifyObserver(); });
  // The engine's media control configurator, when it has one.
  if (std::shared_ptr<MediaControlConfiger> configer =
          GetMediaControlConfigerComponent(engine_)) {
    default_configurator_ = std::make_unique<MediaControlProfiles>(configer);
    SetConfigurator(default_configurator_.get());
  }
  if (pipeline_) {
    pipeline_->SignalCaptureStateChanged.Connect(
        this, &LocalVideoTrack::OnCaptureStateChanged);
    pipeline_->SignalSourceTypeChanged.Connect(
        this, &LocalVideoTrack::OnSourceTypeChanged);
    pipeline_->SignalFakeSourceChanged.Connect(
        this, &LocalVideoTrack::OnFakeSourceChanged);
    pipeline_->SignalEncodeProfilesChanged.Connect(
        this, &LocalVideoTrack::OnEncodeProfilesChanged);
  }
  SharedObserverRef self = self_.Share();
  MessageBus::SubscribeAnonymous(
      kMediaPushStateType,
      [self](const BusMessage& message) {
        auto guard = SharedObserver::ReadLock<LocalVideoTrack>(self);
        if (LocalVideoTrack* track = guard.get())
          track->OnPushState(message);
      },
      engine_);
  MessageBus::SubscribeAnonymous(
      kInternalNotifyType,
      [self](const BusMessage& message) {
        auto guard = SharedObserver::ReadLock<LocalVideoTrack>(self);
        if (LocalVideoTrack* track = guard.get())
          track->OnInternalNotify(message);
      },
      engine_);
}

LocalVideoTrack::~LocalVideoTrack() {
  if (pipeline_) {
    pipeline_->SignalCaptureStateChanged.Disconnect(this);
    pipeline_->SignalSourceTypeChanged.Disconnect(this);
    pipeline_->SignalFakeSourceChanged.Disconnect(this);
    pipeline_->SignalEncodeProfilesChanged.Disconnect(this);
    // The output node must not call into a track that is going.
    pipeline_->SetCaptureEventObserver(nullptr);
  }
  self_.Reset();
  // The send track is not owned: the session mux removes it (or Stop lets
  // go of it) before the track goes.
}

void LocalVideoTrack::SetConfigurator(
    LocalVideoTrackConfigurator* configurator) {
  configurator_ = configurator;
  std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
  profiles_.SetConfigurator(configurator);
}

const std::string& LocalVideoTrack::Text(int place) const {
  static const std::string kEmpty;
  return descriptor_ ? descriptor_->text(place) : kEmpty;
}

SendFrameTrace* LocalVideoTrack::FindTrace() {
  std::shared_ptr<FailReportManager> manager = fail_report_manager_.lock();
  if (!manager)
    return nullptr;
  return manager->FindSendFrameTrace(Text(6), Text(8), Text(7), is_screen());
}

void LocalVideoTrack::NotifyObserver() {
  if (LocalVideoTrackObserver* observer = track_observer_.load())
    observer->OnLocalVideoTrackChanged();
  if (room_events_.load()) {
    PostToWorker([this] {
      if (PublishTrackEvents* events = room_events_.load())
        events->OnAttributesChanged();
    });
  }
}

void LocalVideoTrack::PostToWorker(std::function<void()> task) {
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
    queue->PostTask(VEXO_FROM_HERE, self_.Guard(std::move(task)));
}

void LocalVideoTrack::SetStreamDescriptor(
    std::shared_ptr<PublishStreamDescriptor> descriptor) {
  descriptor_ = std::move(descriptor);
  ReplayStateIntoTrace();
}

void LocalVideoTrack::ReplayStateIntoTrace() {
  if (Text(6).empty())
    return;
  SendFrameTrace* trace = FindTrace();
  if (!trace)
    return;
  // The source kind first: switching it clears the capture condition that no
  // longer applies, which the capture or push state then sets.
  const bool external = source_type_.load() != 0;
  trace->SetVideoSourceExternal(external);
  if (external)
    trace->SetVideoPushed(capturing_.load(), 0);
  else
    trace->SetVideoEnabled(capturing_.load());
  trace->SetVideoUnmuted(video_enabled_.load());
}

void LocalVideoTrack::SetVideoEnabled(bool enabled) {
  if (video_enabled_.exchange(enabled) == enabled)
    return;
  if (pipeline_)
    pipeline_->SetEnabled(enabled);
  if (send_track_)
    send_track_->set_mute(!enabled);
  if (SendFrameTrace* trace = FindTrace())
    trace->SetVideoUnmuted(enabled);
}

void LocalVideoTrack::SetFrameObservers(
    VideoPipelineFrameObservers* observers) {
  if (pipeline_)
    pipeline_->SetFrameObservers(observers);
}

std::string LocalVideoTrack::LogCaptureProxyStats() {
  CaptureStatsSnapshot s;
  if (pipeline_)
    pipeline_->GetCaptureStats(&s);
  std::ostringstream line;
  line << "capture_stats"
       << " local_sid:" << lvt::Cut8(Text(1))
       << " strm_id:" << lvt::Cut8(Text(2)) << " strm_idx:" << stream_index_
       << " mute:" << (video_enabled_.load() ? 0 : 1)
       << " src_type:" << s.src_type << " cap_state:" << (capturing() ? 1 : 0)
       << " cap_cnt:" << s.cap_cnt << " cap_fps:" << s.cap_fps
       << " cap_w:" << s.cap_w << " cap_h:" << s.cap_h
       << " cap_drop_cnt:" << s.cap_drop_cnt
       << " cap_drop_fps:" << s.cap_drop_fps << " rnd_fps:" << s.rnd_fps
       << " snk_fps:" << s.snk_fps << " obs_fps:" << s.obs_fps
       << " enc_fps:" << s.enc_fps << " enc_cnt:" << s.enc_cnt
       << " video_hdr_inluma:" << s.video_hdr_inluma
       << " video_hdr_outluma:" << s.video_hdr_outluma
       << " video_hdr_speed:" << s.video_hdr_speed
       << " video_hdr_state:" << s.video_hdr_state
       << " video_hdr_model_info:" << s.video_hdr_model_info
       << " custom_filter_fps:" << s.custom_filter_fps
       << " sei_cnt:" << s.sei_cnt << " avgc_cost:" << s.avgc_cost
       << " crop_cost:" << s.crop_cost << " crop_mode:" << s.crop_mode
       << " effect_cost:" << s.effect_cost
       << " watermark_cost:" << s.watermark_cost << " obs_cost:" << s.obs_cost
       << " rnd_cost:" << s.rnd_cost << " snk_cost:" << s.snk_cost
       << " excap_cost:" << s.excap_cost
       << " custom_filter_elapse:" << s.custom_filter_elapse
       << " cap_sim_fps:" << lvt::ListText(s.cap_sim_fps)
       << " watermark_info:" << lvt::ListText(s.watermark_info)
       << " to_nimbra_sim_fps:" << lvt::ListText(s.to_nimbra_sim_fps)
       << " frame_mirror_type:" << s.frame_mirror_type
       << " processed_frame_size:" << lvt::ListText(s.processed_frame_size)
       << " processed_frame_rotation:" << s.processed_frame_rotation;
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "LogCaptureProxyStats",
                   lvt::kMediaTag)
      << line.str();
  return line.str();
}

void LocalVideoTrack::GetVideoState(bool* capturing,
                                    bool* enabled,
                                    bool* external) const {
  if (capturing)
    *capturing = capturing_.load();
  if (enabled)
    *enabled = video_enabled_.load();
  if (external)
    *external = source_type_.load() != 0;
}

void LocalVideoTrack::Start() {
  start_time_ms_ = MonotonicNowMs();
  if (!pipeline_)
    return;
  pipeline_->SetCaptureEventObserver(this);
  pipeline_->SetEnabled(video_enabled_.load());
  if (!configurator_)
    return;
  if (is_screen()) {
    std::vector<VideoProfile> sub = configurator_->GetScreenSubVideoProfile();
    if (!sub.empty())
      SetSubVideoProfiles({sub});
    int32_t width = 0;
    int32_t height = 0;
    std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
    if (!profiles_.profiles().empty()) {
      pipeline_->GetOutputFrameSize(&width, &height);
      profiles_.SetFirstProfileSize(width, height);
      if (static_cast<int64_t>(width) * height != 0)
        capturing_.store(true);
    }
  } else if (configurator_->GetFlag7()) {
    SetSubVideoProfiles(configurator_->GetCameraSubVideoProfiles());
    SetVideoProfiles(configurator_->GetVideoEncodeProfiles());
  }
}

void LocalVideoTrack::Stop() {
  start_time_ms_ = 0;
  if (pipeline_) {
    pipeline_->SetCaptureEventObserver(nullptr);
    pipeline_->SetCaptureStateObserver(nullptr);
  }
  video_enabled_.store(true);
  publish_event_session_id_ = 0;
  active_layer_mask_ = 0;
  encode_start_time_ = first_encoded_time_ = first_packet_time_ = 0;
  encode_start_seen_ = first_encoded_seen_ = first_packet_seen_ = false;
  start_reported_ = false;
  layer_first_ = layer_second_ = -1;
  layer_flag_a_ = layer_flag_b_ = 0;
  fail_report_manager_.reset();
  track_observer_.store(nullptr);
  stream_observer_ = SharedObserverRef();
  AttachSendTrack(nullptr);
}

void LocalVideoTrack::GetOutputFrameSize(int32_t* width, int32_t* height) {
  if (pipeline_)
    pipeline_->GetOutputFrameSize(width, height);
}

std::shared_ptr<VideoCaptureSource> LocalVideoTrack::GetCaptureSource() {
  return pipeline_ ? pipeline_->GetCaptureSource() : nullptr;
}

std::shared_ptr<EncodedVideoSourceAdapter> LocalVideoTrack::GetEncodedSource() {
  return pipeline_ ? pipeline_->GetEncodedSource() : nullptr;
}

void LocalVideoTrack::SetVideoProfiles(
    const std::vector<VideoProfile>& profiles) {
  std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
  profiles_.SetVideoProfiles(profiles);
}

void LocalVideoTrack::SetSubVideoProfiles(
    const std::vector<std::vector<VideoProfile>>& subs) {
  std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
  profiles_.SetSubVideoProfiles(subs);
}

void LocalVideoTrack::SetVideoCaptureProfile(const VideoProfile& profile) {
  std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
  profiles_.SetVideoCaptureProfile(profile);
}

std::vector<VideoProfile> LocalVideoTrack::GetVideoProfiles() const {
  std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
  return profiles_.profiles();
}

std::vector<std::vector<VideoProfile>> LocalVideoTrack::GetSubVideoProfiles()
    const {
  std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
  return profiles_.sub_profiles();
}

VideoProfile LocalVideoTrack::GetCaptureProfile() const {
  std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
  return profiles_.capture_profile();
}

void LocalVideoTrack::SetPublishEventSessionId(uint16_t id) {
  publish_event_session_id_ = id;
  if (id == 0 || !send_track_)
    return;
  send_track_->set_publish_event_session_id(id);
  if (SendFrameTrace* trace = FindTrace())
    trace->SetTrackSessionId(2, id);
}

void LocalVideoTrack::ResetSendTrackEventSessionId() {
  if (send_track_)
    send_track_->set_publish_event_session_id(0);
}

VideoTrackFacts LocalVideoTrack::Facts() const {
  VideoTrackFacts facts;
  facts.capturing = capturing_.load();
  facts.source_mode = static_cast<int32_t>(source_type_.load());
  facts.alarm_reason = alarm_reason_;
  facts.alarm_height = alarm_height_;
  facts.alarm_width = alarm_width_;
  facts.alarm_third = alarm_third_;
  facts.fake_source_active = fake_source_active_.load() ? 1 : 0;
  facts.publish_event_session_id = publish_event_session_id_;
  facts.first_layer_value = layer_first_;
  facts.second_layer_value = layer_second_;
  facts.flag_a = layer_flag_a_;
  facts.flag_b = layer_flag_b_;
  return facts;
}

void LocalVideoTrack::FillInLocalVideoProperty(LocalVideoProperty* property) {
  const VideoTrackFacts facts = Facts();
  std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
  profiles_.FillInLocalVideoProperty(property, facts);
}

void LocalVideoTrack::GetVideoLayers(
    std::pair<std::vector<VideoLayerConfig>, std::vector<VideoLayerConfig>>*
        out) {
  const VideoTrackFacts facts = Facts();
  std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
  profiles_.GetVideoLayers(out, facts);
}

void LocalVideoTrack::SetFailReportManager(
    std::weak_ptr<FailReportManager> manager) {
  fail_report_manager_ = std::move(manager);
  ReplayStateIntoTrace();
}

void LocalVideoTrack::SetStreamObserver(const SharedObserverRef& holder) {
  stream_observer_ = holder;
  auto guard = SharedObserver::ReadLock<LocalVideoStreamObserver>(holder);
  if (LocalVideoStreamObserver* observer = guard.get()) {
    if (pipeline_)
      pipeline_->SetCaptureStateObserver(observer->GetCaptureStateObserver());
  }
}

void LocalVideoTrack::SetTrackObserver(LocalVideoTrackObserver* observer) {
  track_observer_.store(observer);
}

void LocalVideoTrack::SetLayerValues(int32_t first, int32_t second) {
  layer_first_ = first;
  layer_second_ = second;
}

void LocalVideoTrack::SetLayerFlagA(int32_t flag) {
  layer_flag_a_ = flag;
}

void LocalVideoTrack::SetLayerFlagB(int32_t flag) {
  layer_flag_b_ = flag;
}

void LocalVideoTrack::OnCaptureStateChanged(bool on) {
  if (capturing_.exchange(on) == on)
    return;
  if (!Text(6).empty()) {
    if (SendFrameTrace* trace = FindTrace())
      trace->SetVideoEnabled(on);
  }
  NotifyObserver();
}

void LocalVideoTrack::OnSourceTypeChanged(int32_t type) {
  const uint32_t value = static_cast<uint32_t>(type);
  if (source_type_.exchange(value) == value)
    return;
  capturing_.store(value > 1);
  // Pushed frames (source type 1) are watched while they are the source:
  // their starts and stalls are the track's push state.
  if (pipeline_)
    pipeline_->SetExternalPush(value == 1);
  if (!Text(6).empty()) {
    if (SendFrameTrace* trace = FindTrace())
      trace->SetVideoSourceExternal(value != 0);
  }
  NotifyObserver();
}

void LocalVideoTrack::OnFakeSourceChanged(bool on) {
  auto apply = [this, on] {
    if (fake_source_active_.exchange(on) == on)
      return;
    NotifyObserver();
  };
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (queue && queue->IsCurrent())
    apply();
  else
    PostToWorker(apply);
}

void LocalVideoTrack::OnEncodeProfilesChanged(
    std::vector<VideoProfile> profiles) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (queue && queue->IsCurrent())
    SetVideoProfiles(profiles);
  else
    PostToWorker([this, profiles] { SetVideoProfiles(profiles); });
}

void LocalVideoTrack::OnPushState(const BusMessage& message) {
  if (DeviceMessageInt(message, "media_type", 0) != 1)
    return;
  const bool push = lvt::ParamOr<bool>(message, "push", false);
  const int64_t elapse = lvt::ParamOr<int64_t>(message, "elapse", 0);
  PostToWorker([this, push, elapse] {
    if (source_type_.load() != 1 || push == capturing_.load())
      return;
    capturing_.store(push);
    if (!Text(6).empty()) {
      if (SendFrameTrace* trace = FindTrace())
        trace->SetVideoPushed(push, elapse);
    }
    NotifyObserver();
  });
}

void LocalVideoTrack::OnInternalNotify(const BusMessage& message) {
  const int32_t notify = lvt::ParamOr<int32_t>(message, "internal_notify", -1);
  if (notify == 6) {
    const int32_t width = lvt::ParamOr<int32_t>(message, "width", 0);
    const int32_t height = lvt::ParamOr<int32_t>(message, "height", 0);
    const int32_t fps = lvt::ParamOr<int32_t>(message, "fps", 0);
    EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "OnMessageBusNotify",
                     lvt::kMediaTag)
        << "Capture resolution updated, w:" << width << ", h:" << height
        << ", fps:" << fps;
    SetVideoCaptureProfile({width, height, fps, 0, 0, 0, 0, 1});
    NotifyObserver();
  } else if (notify == 10) {
    const bool is_screen_flag = lvt::ParamOr<bool>(message, "is_screen", false);
    const int32_t index = lvt::ParamOr<int32_t>(message, "video_index", 0);
    const int32_t width = lvt::ParamOr<int32_t>(message, "width", 0);
    const int32_t height = lvt::ParamOr<int32_t>(message, "height", 0);
    PostToWorker([this, is_screen_flag, index, width, height] {
      if (is_screen() != is_screen_flag)
        return;
      EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "operator()",
                       lvt::kMediaTag)
          << "LocalVideoStreamSizeChanged ,is_screen:" << is_screen_flag
          << " ,video_index:" << index << " ,width:" << width
          << " ,height:" << height;
      size_t count = 0;
      {
        std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
        count = profiles_.profiles().size();
      }
      if (index >= 0 && static_cast<size_t>(index) < count) {
        capturing_.store(true);
        NotifyObserver();
      }
    });
  }
}

void LocalVideoTrack::OnFirstLocalVideoFrameCaptured(int32_t,
                                                     int32_t width,
                                                     int32_t height,
                                                     int64_t) {
  BusMessage(kEngineCallbackType, VEXO_FROM_HERE)
      .AddParam("callback_name",
                MakeCallbackNameParam(lvt::kFirstLocalVideoFrameCaptured))
      .AddParam("index", roomparam::MakeStreamIndexMessageValue(stream_index_))
      .AddParam("info", MakeVideoFrameInfoValue({width, height, 0}))
      .Post(engine_);
}

void LocalVideoTrack::OnLocalVideoSizeChanged(int32_t,
                                              int32_t width,
                                              int32_t height,
                                              int32_t rotation,
                                              int32_t source_kind) {
  BusMessage(kRoomCallbackType, VEXO_FROM_HERE)
      .AddParam("callback_name",
                MakeCallbackNameParam(lvt::kLocalVideoSizeChanged))
      .AddParam("room_id", MakeTextParam(Text(6)))
      .AddParam("session_id", MakeTextParam(Text(8)))
      .AddParam("index", roomparam::MakeStreamIndexMessageValue(stream_index_))
      .AddParam("info", MakeVideoFrameInfoValue({width, height, rotation}))
      .Post(engine_);
  bool adopt = source_kind != 0;
  if (!adopt && configurator_)
    adopt = configurator_->GetCapturePreference() == 2;
  if (!adopt)
    return;
  {
    std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
    if (profiles_.profiles().empty())
      return;
    if (static_cast<int64_t>(width) * height > 0)
      capturing_.store(true);
    profiles_.SetFirstProfileSize(width, height);
  }
  PostToWorker([this] { NotifyObserver(); });
}

void LocalVideoTrack::OnFirstPacketArrived(const std::string&, int64_t value) {
  if (LocalVideoTrackObserver* observer = track_observer_.load())
    observer->OnFirstPacketArrived(2, value);
  if (room_events_.load()) {
    PostToWorker([this] {
      if (PublishTrackEvents* events = room_events_.load())
        events->OnFirstFrameSent(2);
    });
  }
}

void LocalVideoTrack::FillInLocalVideoProperty(
    SignalingStreamMedia* attributes) {
  if (!attributes)
    return;
  attributes->localvideo = IsVideoEnabled();
  // The audio track adds its id times 100000 to the same number.
  attributes->firstFrameSessionId += publish_event_session_id_;
}

void LocalVideoTrack::FillStats(StreamStatsEntry* entry) {
  // The entry's video figures are the send statistics' own; the track has
  // nothing to add to them.
  (void)entry;
}

void LocalVideoTrack::OnPrepareVideoSendTrack(
    const std::string& stream_id,
    nbr::VideoSendTrackParams* params) {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "OnPrepareVideoSendTrack",
                   lvt::kPublishTag)
      << "OnPrepareVideoSendTrack "
      << ", stream_id_:" << stream_id << " is_screen_:" << is_screen();
  if (!params || !pipeline_)
    return;
  params->input_pipeline = pipeline_;
  params->capture_source = pipeline_.get();
  if (is_screen())
    params->capture_helper = pipeline_->GetCaptureHelper();
  params->extra = send_track_extra_;
  params->encoded_source = pipeline_->GetEncodedSource();
  // With an encoded source the track sends what the application pushes:
  // the adapter's external encoded stream is the send track's source.
  // The record's untyped slot must hold the ExternalVideoSource face
  // itself, which the media engine reads back.
  if (std::shared_ptr<EncodedVideoSourceAdapter> adapter =
          pipeline_->GetEncodedSource()) {
    std::shared_ptr<nbr::ExternalVideoSource> source =
        ExternalEncodedStream::Attach(adapter);
    params->sender_object_b = source;
  }
}

void LocalVideoTrack::AttachSendTrack(nbr::NBRVideoSendTrackInterface* track) {
  if (send_track_)
    send_track_->set_event_observer(nullptr);
  send_track_ = track;
  std::lock_guard<std::recursive_mutex> lock(profiles_mutex_);
  send_track_port_ =
      track ? std::make_unique<NBRVideoSendTrackPort>(track) : nullptr;
  profiles_.SetSendTrack(send_track_port_.get());
}

void LocalVideoTrack::OnVideoSendTrackReady(
    const std::string& stream_id,
    nbr::NBRVideoSendTrackInterface* track) {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "OnVideoSendTrackReady",
                   lvt::kPublishTag)
      << "OnVideoSendTrackReady "
      << ", stream_id_:" << stream_id << " is_screen_:" << is_screen();
  AttachSendTrack(track);
  if (!track)
    return;
  track->set_mute(!video_enabled_.load());
  track->set_event_observer(this);
  if (publish_event_session_id_ != 0) {
    track->set_publish_event_session_id(publish_event_session_id_);
    if (SendFrameTrace* trace = FindTrace())
      trace->SetTrackSessionId(2, publish_event_session_id_);
  }
}

void LocalVideoTrack::OnVideoSendTrackRemove(const std::string& stream_id) {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "OnVideoSendTrackRemove",
                   lvt::kPublishTag)
      << "OnVideoSendTrackRemove "
      << ", stream_id_:" << stream_id << " is_screen_" << is_screen();
  if (send_track_)
    AttachSendTrack(nullptr);
}

void LocalVideoTrack::OnEvent(int32_t number,
                              std::unique_ptr<nbr::NBRTrackEvent> event) {
  if (!event)
    return;
  std::unique_ptr<VideoSendTrackEvent> video;
  if (auto* typed = dynamic_cast<VideoSendTrackEvent*>(event.get())) {
    event.release();
    video.reset(typed);
  } else {
    // A plain track event: its kind is the type, its time the value.
    video = std::make_unique<VideoSendTrackEvent>();
    video->type = event->kind;
    video->time = event->value;
    video->value = event->short_value;
  }
  OnSendTrackEvent(number, std::move(video));
}

void LocalVideoTrack::OnSendTrackEvent(
    int32_t kind,
    std::unique_ptr<VideoSendTrackEvent> event) {
  if (kind != 2 || !event)
    return;
  std::shared_ptr<VideoSendTrackEvent> held(std::move(event));
  PostToWorker([this, held] {
    HandleSendTrackEvent(*held);
    HandleWishAndAlarm(*held);
  });
}

void LocalVideoTrack::HandleSendTrackEvent(const VideoSendTrackEvent& event) {
  SendFrameTrace* trace = FindTrace();
  switch (event.type) {
    case 0:
      if (trace)
        trace->ReportFirstFrameEncoded(2, event.value);
      if (!first_encoded_seen_) {
        first_encoded_time_ = event.time;
        auto guard = SharedObserver::ReadLock<LocalVideoStreamObserver>(
            stream_observer_);
        if (LocalVideoStreamObserver* observer = guard.get())
          observer->OnFirstVideoFrameEncoded(Text(5), Text(1));
        first_encoded_seen_ = true;
      }
      break;
    case 1:
      if (trace)
        trace->ReportEncodeFirstFrame(2, event.value);
      if (!encode_start_seen_) {
        encode_start_time_ = event.time;
        auto guard = SharedObserver::ReadLock<LocalVideoStreamObserver>(
            stream_observer_);
        if (LocalVideoStreamObserver* observer = guard.get())
          observer->OnVideoEncodeStart();
        encode_start_seen_ = true;
      }
      break;
    case 2:
      if (trace)
        trace->ReportSendFirstPacket(2, event.value);
      if (first_packet_time_ == 0)
        first_packet_time_ = event.time;
      break;
    case 5:
      if (!is_screen()) {
        BusMessage(kInternalCallbackType, VEXO_FROM_HERE)
            .AddParam("callback_name",
                      MakeCallbackNameParam(lvt::kMaximumCaptureFpsUpdated))
            .AddParam("fps", MakeIntParam(event.c))
            .Post(engine_);
      }
      ReportRtcInvokeStatus(engine_, Text(6),
                            "perf_want_fps:" + std::to_string(event.c) +
                                " is_screen:" + (is_screen() ? "1" : "0"),
                            0, "PerfWantFps", Text(1), 0);
      break;
    case 7: {
      if (trace)
        trace->SetVideoOnDemand(event.value != 0);
      const std::vector<VideoProfile> profiles = GetVideoProfiles();
      for (size_t i = 0; i < profiles.size(); ++i) {
        const bool active = (event.value >> i) & 1;
        const bool stored = (active_layer_mask_ >> i) & 1;
        BusMessage(kRoomCallbackType, VEXO_FROM_HERE)
            .AddParam("callback_name", MakeCallbackNameParam(lvt::kActiveLayer))
            .AddParam("room_id", MakeTextParam(Text(6)))
            .AddParam("session_id", MakeTextParam(Text(8)))
            .AddParam("width", MakeIntParam(profiles[i].width))
            .AddParam("height", MakeIntParam(profiles[i].height))
            .AddParam("active", MakeBoolMessageValue(active))
            .AddParam("dup", MakeBoolMessageValue(active == stored))
            .Post(engine_);
      }
      active_layer_mask_ = event.value;
      break;
    }
    case 8:
      if (trace)
        trace->OnSendFrameSuccess(2, event.value);
      break;
    default:
      break;
  }
  if (!start_reported_ && encode_start_time_ != 0 && first_encoded_time_ != 0 &&
      first_packet_time_ != 0) {
    MediaStartTimes times;
    times.values[1] = encode_start_time_;
    times.values[2] = first_encoded_time_;
    times.values[4] = first_packet_time_;
    ReportMediaStartProcess(engine_, JoinWithUnderscore(Text(6), Text(8)),
                            MediaStartInfoOf(times), Text(1), 0, 1, Text(3));
    start_reported_ = true;
  }
}

void LocalVideoTrack::HandleWishAndAlarm(const VideoSendTrackEvent& event) {
  if (event.type == 6) {
    RunAlarm(event.b, event.c, event.a, event.value);
    return;
  }
  if (event.type != 5)
    return;
  if (is_screen()) {
    if (!(static_cast<int64_t>(event.a) * event.b > 0 || event.c > 0))
      return;
    const int32_t reason = event.value == 0 ? 1 : event.value == 1 ? 2 : 0;
    const int32_t wanted = event.wanted_type >= 1 && event.wanted_type <= 3
                               ? event.wanted_type
                               : 0;
    ReportRtcSourceWanted(engine_, 2, reason, event.a, event.b, event.c,
                          wanted);
    BusMessage(kScreenSourceWishType, VEXO_FROM_HERE)
        .AddParam("pixels_wanted", MakeIntParam(event.a * event.b))
        .AddParam("fps_wanted", MakeIntParam(event.c))
        .AddParam("encoding_mode", MakeIntParam(event.encoding_mode))
        .AddParam("wanted_type", MakeIntParam(event.wanted_type))
        .Post(engine_);
    return;
  }
  BusMessage(kEngineCallbackType, VEXO_FROM_HERE)
      .AddParam("callback_name", MakeCallbackNameParam(lvt::kPerformanceAlarms))
      .AddParam("reason", MakeIntParam(event.value != 0 ? 3 : 2))
      .AddParam("data", lvt::SolutionValue(event.a, event.b, event.c))
      .AddParam("room_id", MakeTextParam(Text(6)))
      .AddParam("mode", MakeIntParam(0))
      .Post(engine_);
  BusMessage(kInternalNotifyType, VEXO_FROM_HERE)
      .AddParam("internal_notify", MakeEnumMessageValue(12))
      .AddParam("data", lvt::SolutionValue(event.a, event.b, event.c))
      .Post(engine_);
}

void LocalVideoTrack::RunAlarm(int32_t width,
                               int32_t height,
                               int32_t third,
                               int32_t reason) {
  if (!track_observer_.load())
    return;
  static const char* const kReasons[] = {
      "bandwidth-fallback", "bandwidth-resume", "perf-fallback", "perf-resume"};
  const std::string text = reason >= 0 && reason <= 3 ? kReasons[reason] : "";
  if (text != alarm_reason_ || height != alarm_height_ ||
      width != alarm_width_ || third != alarm_third_) {
    alarm_reason_ = text;
    alarm_height_ = height;
    alarm_width_ = width;
    alarm_third_ = third;
    NotifyObserver();
  }
  int32_t fps = 15;
  if (configurator_) {
    const int64_t pixels = static_cast<int64_t>(width) * height;
    for (const VideoProfile& p : configurator_->GetVideoEncodeProfiles()) {
      if (static_cast<int64_t>(p.width) * p.height == pixels)
        fps = p.fps;
    }
  }
  BusMessage(kEngineCallbackType, VEXO_FROM_HERE)
      .AddParam("callback_name", MakeCallbackNameParam(lvt::kPerformanceAlarms))
      .AddParam("reason", MakeIntParam(std::min(reason, 3)))
      .AddParam("data", lvt::SolutionValue(width, height, fps))
      .AddParam("room_id", MakeTextParam(Text(6)))
      .AddParam("mode", MakeIntParam(1))
      .Post(engine_);
}

}  // namespace video_tracks
}  // namespace vexo
