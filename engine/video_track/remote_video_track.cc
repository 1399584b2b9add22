#include "engine/video_track/remote_video_track.h"

#include <chrono>
#include <limits>
#include <sstream>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/engine_message_values.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/media_manager/frame_forwarder.h"
#include "engine/video_track/local_video_track.h"
#include "media_engine/tracks/nbr_track_hub_observers.h"
#include "media_engine/tracks/nbr_tracks.h"
#include "media_engine/tracks/nbr_video_receive_track_proxy.h"
#include "modules/rtc_media/video_processing/remote_video_renderer.h"
#include "pc/peer_connection/pc_factory_wrapper.h"
#include "room/room_bus_params.h"
#include "room/streams/stream_subscriber.h"
#include "stats/traces/callback_records.h"
#include "stats/traces/fail_report_manager.h"
#include "stats/traces/frame_traces.h"
#include "stats/traces/record_text_formatters.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/video_track_report.h"

namespace vexo {
namespace video_tracks {

namespace remote_video_track {

constexpr const char* kMediaTag = "Media";
constexpr const char* kSubscribeTag = "StreamSubscribe";
constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();

// Callback ids of the records the track publishes.
constexpr int32_t kRemoteVideoSizeChanged = 52;
constexpr int32_t kFirstRemoteVideoFrameDecoded = 53;
constexpr int32_t kFirstRemoteVideoFrameRendered = 54;
constexpr int32_t kSimulcastSubscribeFallback = 68;
constexpr int32_t kFirstPublicStreamVideoFrameDecoded = 100;
constexpr int32_t kSeiStreamUpdate = 104;
constexpr int32_t kAVSyncStateChange = 150;
constexpr int32_t kExternalSurfaceFirstFrameDecoded = 151;
constexpr int32_t kUsingInternalSurface = 152;
constexpr int32_t kUpdateSubscribeInfo = 153;
constexpr int32_t kGetMaxSubscribeLayer = 154;

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int64_t WallNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// 90, 180 and 270 stay; every other rotation is 0.
int32_t RightAngle(int32_t rotation) {
  return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
}

std::string Cut8(const std::string& text) {
  return text.size() > 8 ? text.substr(0, 8) : text;
}

BusMessage Callback(int32_t type, int32_t id) {
  BusMessage message(type, VEXO_FROM_HERE);
  message.AddParam("callback_name", MakeCallbackNameParam(id));
  return message;
}

// The face the media manager hands its video hook: the remote renderer
// over the track's render proxy, which draws into the view.
class RemoteRendererFace : public VideoManagerRemoteRenderer {
 public:
  explicit RemoteRendererFace(std::shared_ptr<VideoRenderProxy> proxy)
      : renderer_(std::move(proxy)) {}
  void SetView(void* view) override { renderer_.SetView(view); }
  void* GetView() override { return renderer_.GetView(); }
  void SetRenderMode(int32_t mode) override { renderer_.SetRenderMode(mode); }
  void SetBackgroundColor(uint32_t color) override {
    renderer_.SetBackgroundColor(color);
  }
  void SetRenderObserverHolder(
      std::shared_ptr<CanvasObserverHolder> holder) override {
    renderer_.SetRenderObserverHolder(std::move(holder));
  }

 private:
  RemoteVideoRenderer renderer_;
};

}  // namespace remote_video_track

namespace rvt = remote_video_track;

std::string SubscribeFallbackEventText(const SubscribeFallbackEvent& event) {
  std::ostringstream out;
  out << "user_id: " << event.user_id << ", "
      << "is_screen: " << (event.is_screen ? 1 : 0) << ","
      << "before_video_index: " << event.before_video_index << ", "
      << "after_video_index: " << event.after_video_index << ", "
      << "before_enable: " << (event.before_enable ? 1 : 0) << ", "
      << "after_enable: " << (event.after_enable ? 1 : 0) << ", "
      << "reason: " << StreamSwitchReasonToString(event.reason);
  return out.str();
}

RemoteVideoTrack::RemoteVideoTrack(const EngineContextRef& engine,
                                   const std::string& stream_id,
                                   void* render_context,
                                   std::shared_ptr<VideoFrameConsumer> consumer)
    : self_(this),
      engine_(engine),
      stream_(std::make_shared<ReceiveStreamRecord>()),
      frame_consumer_(std::move(consumer)),
      render_(std::make_shared<VideoRenderProxy>(stream_id,
                                                 render_context,
                                                 frame_consumer_.get(),
                                                 nullptr,
                                                 nullptr,
                                                 GetFrameForwarderFactory())),
      active_since_(rvt::kUnset),
      key_frame_requester_(std::make_shared<KeyFrameRequester>()),
      renderer_face_(std::make_shared<rvt::RemoteRendererFace>(render_)),
      steady_ns_(&rvt::SteadyNowNs),
      monotonic_ms_(&MonotonicNowMs) {
  stream_->stream_id = stream_id;
}

RemoteVideoTrack::~RemoteVideoTrack() {
  // Queued tasks finish first or do nothing.
  self_.Reset();
  render_->SetFrameEventObserver(nullptr);
  // The proxy may outlive the track (the media engine holds it); it lets go
  // of the consumer under its lock, after any frame task in progress.
  render_->SetFrameConsumer(nullptr);
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  if (receive_track_)
    receive_track_->set_event_observer(nullptr);
  receive_track_ = nullptr;
}

void RemoteVideoTrack::SetClocksForTesting(NanoClock steady_ns,
                                           MilliClock monotonic_ms) {
  steady_ns_ = std::move(steady_ns);
  monotonic_ms_ = std::move(monotonic_ms);
}

const ReceiveStreamRecord& RemoteVideoTrack::Stream() const {
  return *stream_;
}

std::string RemoteVideoTrack::RoomKey() const {
  return JoinWithUnderscore(Stream().room_id, Stream().session_id);
}

int64_t RemoteVideoTrack::ElapsedSinceSubscribeMs() const {
  return monotonic_ms_() - subscribe_start_;
}

nbr::NBRVideoReceiveTrackInterface* RemoteVideoTrack::receive_track() const {
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  return receive_track_;
}

void RemoteVideoTrack::SetStreamInfo(
    std::shared_ptr<ReceiveStreamRecord> stream) {
  if (stream)
    stream_ = std::move(stream);
}

void RemoteVideoTrack::SetRenderEnabled(bool on) {
  if (on == render_enabled_)
    return;
  render_enabled_ = on;
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  if (receive_track_)
    receive_track_->set_mute(!on || !subscribe_video_);
}

void RemoteVideoTrack::SetRenderSinkObserver(void* observer) {
  render_->SetSinkObserver(observer);
}

void RemoteVideoTrack::SetRemoteStreamDescription(
    const RemoteStreamDescription& description) {
  if (&description != &description_)
    description_ = description;
  OnSetVideoStreamType(description_.stream_type);
}

void RemoteVideoTrack::SetSubscribeConfig(const SubscribeVideoConfig& config) {
  user_video_index_ = config.video_index;
  priority_ = config.priority;
  user_svc_layer_ = config.svc_layer;
  framerate_ = config.framerate;
  sub_index_ = config.sub_index;
  config_extra_[0] = config.extra[0];
  config_extra_[1] = config.extra[1];
  subscribe_video_ = config.subscribe_video;
  configured_subscribe_video_ = config.subscribe_video;
  render_enabled_ = true;
  SetRenderSubscribed(config.subscribe_video);
}

std::string RemoteVideoTrack::GetRenderName() const {
  return render_->GetName();
}

bool RemoteVideoTrack::StartRender() {
  return render_->Start();
}

void RemoteVideoTrack::StopRender() {
  render_->Stop();
}

void RemoteVideoTrack::SetRenderSubscribed(bool subscribed) {
  render_->SetSubscribed(subscribed);
}

void RemoteVideoTrack::PauseStallStats() {
  render_->PauseStats();
}

void RemoteVideoTrack::ResumeStallStats() {
  render_->ResumeStats();
}

void RemoteVideoTrack::GetRenderStats(RenderStatsSnapshot* out) {
  render_->GetStats(out, monotonic_ms_());
}

void RemoteVideoTrack::AttachRender() {
  render_->SetFrameEventObserver(this);
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  // A stream started again after DetachRender (a public stream replayed
  // after a lost connection) gets no new subscribe config: without this the
  // receive track that attaches next would come up muted.
  subscribe_video_ = configured_subscribe_video_;
  if (receive_track_)
    receive_track_->set_video_render(render_);
}

void RemoteVideoTrack::DetachRender() {
  render_->SetFrameEventObserver(nullptr);
  {
    std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
    if (receive_track_) {
      receive_track_->set_event_observer(nullptr);
      receive_track_->set_video_render(nullptr);
      receive_track_ = nullptr;
    }
  }
  subscribe_video_ = false;
}

std::shared_ptr<nbr::NBREncodedFrameSink>
RemoteVideoTrack::GetEncodedFrameSink() const {
  return render_->GetEncodedFrameSink();
}

RecvFrameTrace* RemoteVideoTrack::FindTrace() {
  std::shared_ptr<FailReportManager> manager = fail_reports_.lock();
  if (!manager)
    return nullptr;
  return manager->FindRecvFrameTrace(Stream().room_id, Stream().session_id,
                                     Stream().user_id, is_screen());
}

void RemoteVideoTrack::RecordTraceSessionId(uint16_t id) {
  if (RecvFrameTrace* trace = FindTrace())
    trace->SetTrackSessionId(2, id);
}

void RemoteVideoTrack::SetSubscribeEventSessionId(uint16_t id) {
  subscribe_event_session_id_ = id;
  if (id == 0)
    return;
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  if (!receive_track_)
    return;
  receive_track_->set_subscribe_event_session_id(id);
  RecordTraceSessionId(id);
}

void RemoteVideoTrack::ClearSubscribeEventSessionId() {
  subscribe_event_session_id_ = 0;
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  if (receive_track_)
    receive_track_->set_subscribe_event_session_id(0);
}

void RemoteVideoTrack::SetFailReportManager(
    std::weak_ptr<FailReportManager> manager) {
  fail_reports_ = std::move(manager);
}

void RemoteVideoTrack::SetSubscriberObserver(const SharedObserverRef& holder,
                                             std::shared_ptr<void> first,
                                             std::shared_ptr<void> second) {
  subscriber_observer_ = holder;
  subscriber_companions_[0] = std::move(first);
  subscriber_companions_[1] = std::move(second);
}

int32_t RemoteVideoTrack::GetCurrentVideoIndex() const {
  return adjusted_index_ != -1 ? adjusted_index_ : user_video_index_;
}

int32_t RemoteVideoTrack::current_svc_layer() const {
  return adjusted_svc_layer_ != -1 ? adjusted_svc_layer_ : user_svc_layer_;
}

int32_t RemoteVideoTrack::GetCurrentSubIndex() const {
  if (adjusted_index_ == -1 || adjusted_index_ == user_video_index_)
    return sub_index_;
  for (const RemoteVideoSubLayer& row : description_.sub_layers) {
    if (row.video_index == adjusted_index_)
      return row.sub_index;
  }
  return -1;
}

int32_t RemoteVideoTrack::reported_index() const {
  return fallback_index_ != -1 ? fallback_index_ : GetCurrentVideoIndex();
}

bool RemoteVideoTrack::FillSubscribeLayerRequest(
    SubscribeLayerRequest* out) const {
  if (!out || description_.video_profiles.empty())
    return false;
  out->screen = is_screen();
  out->user_muted = !subscribe_video_;
  out->priority = priority_;
  out->as_priority = as_priority_;
  out->user_video_index = static_cast<uint8_t>(user_video_index_);
  out->user_svc_layer = static_cast<uint8_t>(user_svc_layer_);
  out->current_video_index = static_cast<uint8_t>(GetCurrentVideoIndex());
  out->current_svc_layer = static_cast<uint8_t>(current_svc_layer());
  out->current_muted = video_muted();
  out->layers.resize(description_.video_profiles.size());
  for (size_t i = 0; i < description_.video_profiles.size(); ++i) {
    const RemoteVideoProfile& p = description_.video_profiles[i];
    out->layers[i] = {p.framerate, p.width, p.height, p.maxkbps};
  }
  return true;
}

MaxSubscribeLayerResult RemoteVideoTrack::QueryMaxSubscribeLayer(
    const SubscribeLayerRequest& request) {
  if (std::shared_ptr<PCFactoryWrapper> wrapper =
          GetPCFactoryWrapper(engine_).lock()) {
    if (PeerConnectionFactoryInterface* factory = wrapper->GetFactory())
      return factory->GetMaxSubscribeLayer(request);
  }
  MaxSubscribeLayerResult none;
  none.muted = false;
  none.spatial = 255;
  none.temporal = 255;
  none.decision = 2;
  none.time_ms = 0;
  none.valid = false;
  return none;
}

void RemoteVideoTrack::UpdateSubscribeVideoLayerByNimbra() {
  SubscribeLayerRequest request;
  const bool filled = FillSubscribeLayerRequest(&request);
  adjusted_index_ = -1;
  adjusted_svc_layer_ = -1;
  adjusted_mute_ = false;
  if (!filled)
    return;
  const MaxSubscribeLayerResult result = QueryMaxSubscribeLayer(request);
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE,
                   "UpdateSubscribeVideoLayerByNimbra", rvt::kMediaTag)
      << "UpdateSubscribeVideoLayerByNimbra, user_muted: " << request.user_muted
      << ", user_video_index:" << int{request.user_video_index}
      << ", user_svc_layer:" << int{request.user_svc_layer}
      << ", current_muted:" << request.current_muted
      << ", current_video_index:" << int{request.current_video_index}
      << ", current_svc_layer:" << int{request.current_svc_layer}
      << ", perf_muted:" << result.muted
      << ", perf_video_index:" << int{result.spatial}
      << ", perf_svc_layer:" << int{result.temporal};
  if (result.valid) {
    rvt::Callback(kRoomCallbackType, rvt::kGetMaxSubscribeLayer)
        .AddParam("room_id", MakeTextParam(Stream().room_id))
        .AddParam("session_id", MakeTextParam(Stream().session_id))
        .AddParam("remoteUser", MakeTextParam(Stream().user_id))
        .AddParam("streamId", MakeTextParam(Stream().stream_id))
        .AddParam("isScreen", MakeBoolMessageValue(is_screen()))
        .AddParam("userMuted", MakeBoolMessageValue(!subscribe_video_))
        .AddParam("userSubSid", MakeUintMessageValue(
                                    static_cast<uint32_t>(user_video_index_)))
        .AddParam("userSubTid",
                  MakeUintMessageValue(static_cast<uint32_t>(user_svc_layer_)))
        .AddParam("perfSubSid", MakeUintMessageValue(result.spatial))
        .AddParam("perfSubTid", MakeUintMessageValue(result.temporal))
        .AddParam("perfMuted", MakeBoolMessageValue(result.muted))
        .AddParam("streamType", MakeIntParam(result.decision))
        .AddParam("degradeLevel", MakeTextParam(result.state_name))
        .AddParam("UTCMs", MakeInt64Param(result.time_ms))
        .AddParam("framerate", MakeIntParam(framerate_))
        .Post(engine_);
  }
  if (result.muted)
    adjusted_mute_ = true;
  const int32_t profiles =
      static_cast<int32_t>(description_.video_profiles.size());
  const int32_t perf_index = result.spatial;
  const int32_t perf_layer = result.temporal;
  if (perf_index < profiles) {
    if (user_video_index_ < perf_index) {
      adjusted_index_ = perf_index;
      fallback_index_ = -1;
    }
    if (perf_layer != 0 &&
        (user_svc_layer_ == 0 || user_svc_layer_ > perf_layer))
      adjusted_svc_layer_ = perf_layer;
  }
}

void RemoteVideoTrack::GetSubscribeState(bool refresh, SubscribeState* out) {
  if (!out)
    return;
  if (refresh)
    UpdateSubscribeVideoLayerByNimbra();
  out->enabled = adjusted_mute_ ? false : subscribe_video_;
  out->video_index = GetCurrentVideoIndex();
  out->sub_index = GetCurrentSubIndex();
  out->priority = priority_;
  out->svc_layer = current_svc_layer();
  out->framerate = framerate_;
}

void RemoteVideoTrack::HandleUpdateSubscribeConfigEvent(bool muted,
                                                        int32_t index,
                                                        int32_t layer) {
  const int32_t profiles =
      static_cast<int32_t>(description_.video_profiles.size());
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE,
                   "HandleUpdateSubscribeConfigEvent", rvt::kMediaTag)
      << "HandleUpdateSubscribeConfigEvent, room_id:" << Stream().room_id
      << ", user_id:" << Stream().user_id
      << ", session_id:" << Stream().session_id
      << ", event_session_id:" << Stream().event_session_id
      << ", is_muted:" << muted << ", is_screen:" << is_screen()
      << ", current_muted:" << !subscribe_video_
      << ", adjust_video_muted:" << muted << ", priority:" << priority_
      << ", current_video_index:" << GetCurrentVideoIndex()
      << ", adjust_video_index:" << index
      << ", current_svc_layer:" << current_svc_layer()
      << ", adjust_svc_layer:" << layer << ", video_profiles_size:" << profiles;
  if (!subscribe_video_)
    return;
  bool changed = muted != adjusted_mute_;
  adjusted_mute_ = muted;
  bool tell = false;
  if (!muted) {
    if (index >= 0 && index < profiles && index != GetCurrentVideoIndex() &&
        index >= user_video_index_) {
      adjusted_index_ = index;
      changed = true;
    }
    if (user_svc_layer_ >= 0) {
      if (layer == 0) {
        if (adjusted_svc_layer_ != -1 &&
            adjusted_svc_layer_ != user_svc_layer_) {
          adjusted_svc_layer_ = user_svc_layer_;
          tell = true;
        }
      } else if (layer > 0 && layer != current_svc_layer() &&
                 (user_svc_layer_ == 0 || user_svc_layer_ >= layer)) {
        adjusted_svc_layer_ = layer;
        tell = true;
      }
    }
  }
  if ((changed || tell) && (subscribe_listener_ || room_events_)) {
    fallback_index_ = -1;
    if (subscribe_listener_)
      subscribe_listener_->OnSubscribeChanged();
    if (room_events_)
      room_events_->RefreshRequestConfig();
  }
}

void RemoteVideoTrack::UpdateSubscribeVideoParams() {
  UpdateSubscribeVideoParams2Nimbra();
}

void RemoteVideoTrack::UpdateSubscribeVideoParams2Nimbra() {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE,
                   "UpdateSubscribeVideoParams2Nimbra", rvt::kMediaTag)
      << "UpdateSubscribeVideoParams2Nimbra, room_id:" << Stream().room_id
      << ", user_id:" << Stream().user_id
      << ", session_id:" << Stream().session_id
      << ", event_session_id:" << Stream().event_session_id
      << ", is_screen:" << is_screen() << ", muted:" << !subscribe_video_
      << ", priority:" << priority_ << ", as priority:" << as_priority_
      << ", video_index:" << user_video_index_
      << ", svc_layer:" << user_svc_layer_
      << ", video_profiles_size:" << description_.video_profiles.size();
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  if (!receive_track_)
    return;
  SubscribeLayerRequest request;
  if (!FillSubscribeLayerRequest(&request))
    return;
  // The receive track takes the request as its subscribe parameters: the
  // picture of the current index, the current layer and the request in
  // text form for the media engine's pipeline.
  nbr::NBRVideoSubscribeParams params;
  const SubscribeLayerEntry& entry = request.layers[std::min<size_t>(
      request.current_video_index, request.layers.size() - 1)];
  params.max_width = entry.width;
  params.max_height = entry.height;
  params.max_framerate = entry.framerate;
  params.layer = request.current_svc_layer;
  std::ostringstream text;
  text << "muted=" << request.current_muted
       << "|user_muted=" << request.user_muted
       << "|priority=" << request.priority
       << "|as_priority=" << request.as_priority
       << "|user_video_index=" << int{request.user_video_index}
       << "|user_svc_layer=" << int{request.user_svc_layer}
       << "|video_index=" << int{request.current_video_index}
       << "|svc_layer=" << int{request.current_svc_layer}
       << "|screen=" << request.screen;
  params.text = text.str();
  receive_track_->update_subscribe_params(params);
}

bool RemoteVideoTrack::ChooseSubscribeResolution(int32_t* width,
                                                 int32_t* height) const {
  if (sub_index_ != -1) {
    if (sub_index_ < 0 ||
        static_cast<size_t>(sub_index_) >= description_.sub_layers.size())
      return false;
    *width = description_.sub_layers[sub_index_].width;
    *height = description_.sub_layers[sub_index_].height;
    return true;
  }
  if (user_video_index_ < 0 || static_cast<size_t>(user_video_index_) >=
                                   description_.video_profiles.size())
    return false;
  *width = description_.video_profiles[user_video_index_].width;
  *height = description_.video_profiles[user_video_index_].height;
  return true;
}

void RemoteVideoTrack::ApplySubscribeResolution() {
  int32_t width = 0;
  int32_t height = 0;
  if (!ChooseSubscribeResolution(&width, &height))
    return;
  if (Stream().stream_id.empty())
    return;
  std::shared_ptr<PCFactoryWrapper> wrapper =
      GetPCFactoryWrapper(engine_).lock();
  PeerConnectionFactoryInterface* factory =
      wrapper ? wrapper->GetFactory() : nullptr;
  if (!factory)
    return;
  VideoProcessOptions options;
  options.entry =
      nbr::NBRLocalVideoProcessEntry{Stream().stream_id, width, height};
  factory->set_local_video_process_options(options.entry);
}

void RemoteVideoTrack::PauseRenderStats() {
  if (render_paused_)
    return;
  render_paused_ = true;
  const int64_t now = steady_ns_();
  if (active_since_ != rvt::kUnset)
    active_ms_ += (now - active_since_) / 1000000;
  paused_at_ = now;
  PauseStallStats();
}

void RemoteVideoTrack::ResumeRenderStats() {
  if (!render_paused_)
    return;
  render_paused_ = false;
  active_since_ = steady_ns_();
  ResumeStallStats();
}

int64_t RemoteVideoTrack::TakeActiveRenderMs() {
  const int64_t now = steady_ns_();
  int64_t result = 0;
  if (render_paused_) {
    paused_at_ = now;
    result = active_ms_;
  } else if (active_since_ == rvt::kUnset) {
    return 0;
  } else {
    result = (now - active_since_) / 1000000 + active_ms_;
    active_since_ = now;
  }
  active_ms_ = 0;
  return result;
}

void RemoteVideoTrack::GetStreamStats(RemoteVideoRenderStats* out) {
  if (!out)
    return;
  RenderStatsSnapshot snap;
  snap.render_started = false;
  snap.is_render_enabled = true;
  GetRenderStats(&snap);
  if (!is_screen()) {
    auto guard =
        SharedObserver::ReadLock<SubscriberObserver>(subscriber_observer_);
    if (SubscriberObserver* observer = guard.get()) {
      if (snap.decode_fps <= 1)
        observer->OnDecodeStall(Stream().user_id, Stream().stream_id, true);
      else if (snap.decode_fps >= 5)
        observer->OnDecodeStall(Stream().user_id, Stream().stream_id, false);
    }
  }
  for (int i = 0; i < 3; ++i)
    out->stalls[i] = snap.stalls[i];
  out->sei_count = snap.sei_count;
  out->avg_render_cost = snap.avg_render_cost;
  out->stream_index = Stream().stream_index;
  out->remote_muted = !description_.remote_video_enabled;
  out->remote_state = description_.remote_state;
  out->muted = !subscribe_video_;
  out->render_fps = snap.render_fps;
  out->sink_fps = snap.sink_fps;
  out->observer_fps = snap.observer_fps;
  out->decode_count = snap.decode_count;
  out->decode_fps = snap.decode_fps;
  out->render_width = snap.render_width;
  out->render_height = snap.render_height;
  out->render_cost = snap.render_cost;
  out->observer_cost = snap.observer_cost;
  out->sink_cost = snap.sink_cost;
  out->decode_to_render_cost = snap.decode_to_render_cost;
  out->active_render_ms = TakeActiveRenderMs();
  out->extra_render_cost = snap.extra_render_cost;
  out->engine_encoded_fps = snap.engine_encoded_fps;
  out->observer_encoded_fps = snap.observer_encoded_fps;
  out->reported_index = reported_index();
  out->av_sync_source = av_sync_source_;
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "GetStreamStats",
                   rvt::kMediaTag)
      << "render_stats strm_id:" << rvt::Cut8(Stream().stream_id)
      << " render_started:" << snap.render_started
      << " is_render_enabled:" << snap.is_render_enabled
      << " strm_uid:" << description_.user_id
      << " strm_idx:" << out->stream_index << " rmt_mute:" << out->remote_muted
      << " rmt_state:" << int{out->remote_state} << " mute:" << out->muted
      << " sei_cnt:" << out->sei_count << " dec_cnt:" << out->decode_count
      << " dec_fps:" << out->decode_fps << " rnd_w:" << out->render_width
      << " rnd_h:" << out->render_height << " rnd_fps:" << out->render_fps
      << " rnd_cost:" << out->render_cost << " snk_fps:" << out->sink_fps
      << " snk_cost:" << out->sink_cost << " obs_fps:" << out->observer_fps
      << " obs_cost:" << out->observer_cost
      << " avg_rnd_cost:" << out->avg_render_cost
      << " dec2rnd_cost:" << out->decode_to_render_cost
      << " ex_rnd_cost:" << out->extra_render_cost
      << " encoded_frame_from_nimbra_fps:" << out->engine_encoded_fps
      << " encoded_frame_observer_fps:" << out->observer_encoded_fps;
}

void RemoteVideoTrack::SetMediaStartValue(int32_t value) {
  media_start_value_ = value;
  if (value == 0)
    return;
  media_start_latched_ = value;
  TryReportMediaStart();
}

void RemoteVideoTrack::TryReportMediaStart() {
  const int64_t rendered = first_render_ms_.load();
  if (media_start_reported_ || media_start_latched_ == 0 ||
      first_key_frame_ms_ == 0 || first_will_decode_ms_ == 0 ||
      first_decoded_ms_ == 0 || rendered == 0)
    return;
  media_start_reported_ = true;
  MediaStartTimes times;
  times.values[0] = media_start_latched_;
  times.values[1] = first_key_frame_ms_;
  times.values[2] = first_will_decode_ms_;
  times.values[3] = first_decoded_ms_;
  times.values[4] = rendered - first_decoded_ms_;
  times.values[5] = rendered;
  ReportMediaStartProcess(engine_, RoomKey(), MediaStartInfoOf(times),
                          Stream().stream_id, 1, 1, Stream().event_session_id);
}

void RemoteVideoTrack::SetStreamDirection(int32_t direction) {
  stream_direction_ = direction;
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  if (receive_track_)
    receive_track_->set_stream_direction(direction);
}

void RemoteVideoTrack::SetAsPriority(int32_t priority) {
  if (priority == as_priority_)
    return;
  as_priority_ = priority;
  UpdateSubscribeVideoParams2Nimbra();
}

void RemoteVideoTrack::SetAVSyncStateSink(std::function<void(int32_t)> sink) {
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  av_sync_state_sink_ = std::move(sink);
}

void RemoteVideoTrack::PublishSyncState() {
  if (av_sync_state_sink_) {
    av_sync_state_sink_(3);
    return;
  }
  rvt::Callback(kRoomCallbackType, rvt::kAVSyncStateChange)
      .AddParam("room_id", MakeTextParam(Stream().room_id))
      .AddParam("session_id", MakeTextParam(Stream().session_id))
      .AddParam("sync_state", MakeIntParam(3))
      .Post(engine_);
}

void RemoteVideoTrack::SetAVSyncStreamId(const std::string& source,
                                         const std::string& stream_id) {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "SetAVSyncStreamId",
                   rvt::kMediaTag)
      << "StreamSubscriber::SetAVSyncStreamId :" << stream_id;
  if (stream_id == av_sync_stream_id_)
    return;
  av_sync_stream_id_ = stream_id;
  av_sync_source_ = source;
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  if (!receive_track_)
    return;
  receive_track_->set_avsync_stream_id(stream_id);
  // Unbinding reports no sync state.
  if (!stream_id.empty())
    PublishSyncState();
}

void RemoteVideoTrack::OnFirstPacketArrived(const std::string& stream_id,
                                            const std::string& track_id,
                                            const std::string& kind,
                                            int64_t value) {
  (void)kind;
  if (subscribe_listener_)
    subscribe_listener_->OnFirstPacketArrived(2, stream_id, track_id, value);
}

void RemoteVideoTrack::OnPrepareVideoReceiveTrack(
    const std::string& stream_id) {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "OnPrepareVideoReceiveTrack",
                   rvt::kMediaTag)
      << "OnPrepareVideoReceiveTrack, stream_id:" << stream_id
      << " is_screen:" << is_screen();
}

void RemoteVideoTrack::OnPrepareVideoReceiveTrack(
    const std::string& stream_id,
    std::shared_ptr<nbr::VideoReceiveTrackParams>) {
  OnPrepareVideoReceiveTrack(stream_id);
}

void RemoteVideoTrack::OnVideoReceiveTrackReady(
    const std::string& stream_id,
    nbr::NBRVideoReceiveTrackProxyWithInternal* track) {
  OnVideoReceiveTrackReady(
      stream_id, static_cast<nbr::NBRVideoReceiveTrackInterface*>(track));
}

void RemoteVideoTrack::OnVideoReceiveTrackReady(
    const std::string& stream_id,
    nbr::NBRVideoReceiveTrackInterface* track) {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "OnVideoReceiveTrackReady",
                   rvt::kMediaTag)
      << "OnVideoReceiveTrackReady, stream_id_:" << stream_id
      << " is_screen_:" << is_screen();
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  AttachLocked(track);
}

void RemoteVideoTrack::AttachLocked(nbr::NBRVideoReceiveTrackInterface* track) {
  if (receive_track_)
    receive_track_->set_event_observer(nullptr);
  receive_track_ = track;
  if (!track)
    return;
  if (subscribe_event_session_id_ != 0) {
    track->set_subscribe_event_session_id(subscribe_event_session_id_);
    RecordTraceSessionId(subscribe_event_session_id_);
  }
  if (!av_sync_stream_id_.empty()) {
    EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "OnVideoReceiveTrackReady",
                     rvt::kSubscribeTag)
        << "OnVideoReceiveTrackReady::SetAVSyncStreamId :"
        << av_sync_stream_id_;
    track->set_avsync_stream_id(av_sync_stream_id_);
    PublishSyncState();
  }
  track->set_event_observer(this);
  track->set_video_render(render_);
  track->set_video_encoded_sink(render_->GetEncodedFrameSink());
  track->set_mute(!render_enabled_ || !subscribe_video_);
  UpdateSubscribeVideoParams2Nimbra();
}

void RemoteVideoTrack::OnVideoReceiveTrackRemove() {
  std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
  if (!receive_track_)
    return;
  receive_track_->set_event_observer(nullptr);
  receive_track_ = nullptr;
}

void RemoteVideoTrack::OnVideoReceiveTrackRemove(const std::string&) {
  OnVideoReceiveTrackRemove();
}

std::unique_ptr<VideoReceiveEvent> VideoReceiveEventFromRecord(
    const nbr::NBRReceiveEventRecord& record) {
  auto event = std::make_unique<VideoReceiveEvent>();
  event->type = static_cast<uint32_t>(record.kind);
  event->utc_ms = record.time_ms;
  event->first = record.width16;
  event->second = record.height16;
  event->reason_kind = record.f1010;
  event->before_index = record.f1008;
  event->after_index = record.f1009;
  event->before_enable = record.f1005;
  event->after_enable = record.f1011;
  event->width = static_cast<int32_t>(record.width);
  event->height = static_cast<int32_t>(record.height);
  event->rotation = record.rotation;
  event->perf_sub_sid = record.f3203;
  event->perf_sub_tid = record.f3204;
  event->perf_muted = record.f3205 ? 1 : 0;
  event->stream_type = record.f3206;
  event->degrade_level = record.text;
  return event;
}

void RemoteVideoTrack::OnEvent(int32_t number,
                               std::unique_ptr<nbr::NBRTrackEvent> event) {
  if (!event)
    return;
  // The media engine's event hub relays its records; tests and other
  // relays may hand the track's own events.
  if (auto* hub = dynamic_cast<nbr::NBRReceiveHubEvent*>(event.get())) {
    OnTrackEvent(number, VideoReceiveEventFromRecord(hub->record()));
    return;
  }
  if (!dynamic_cast<VideoReceiveEvent*>(event.get()))
    return;
  OnTrackEvent(number, std::unique_ptr<VideoReceiveEvent>(
                           static_cast<VideoReceiveEvent*>(event.release())));
}

void RemoteVideoTrack::OnTrackEvent(int32_t kind,
                                    std::unique_ptr<VideoReceiveEvent> event) {
  if (kind != 2 || !event)
    return;
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue)
    return;
  std::shared_ptr<VideoReceiveEvent> moved(std::move(event));
  queue->PostTask(VEXO_FROM_HERE,
                  self_.Guard([this, moved] { HandleRecvVideoEvent(*moved); }));
}

void RemoteVideoTrack::ReportFirstRender() {
  ReportFirstRemoteVideoRender(engine_, RoomKey(), Stream().stream_id,
                               Stream().user_id, Stream().event_session_id,
                               ElapsedSinceSubscribeMs(), is_screen());
}

void RemoteVideoTrack::HandleRecvVideoEvent(const VideoReceiveEvent& event) {
  const ReceiveStreamRecord& s = Stream();
  RecvFrameTrace* trace = event.type <= 3 ? FindTrace() : nullptr;
  auto subscriber = [this](auto f) {
    auto guard =
        SharedObserver::ReadLock<SubscriberObserver>(subscriber_observer_);
    if (SubscriberObserver* observer = guard.get())
      f(observer);
  };
  switch (event.type) {
    case 0:
      if (first_packet_ms_ == 0) {
        subscriber([&](SubscriberObserver* o) {
          o->OnFirstPacket(s.user_id, s.stream_id);
        });
        first_packet_ms_ = event.utc_ms;
        // The room's subscriber takes the first video packet as the
        // stream's first received media, and the remote video as starting.
        if (room_events_) {
          room_events_->OnFirstFrameReceived(2);
          room_events_->OnRemoteVideoStarting();
        }
      }
      if (trace)
        trace->ReportRecvFirstPacket(2, event.second, event.first);
      break;
    case 1:
      if (first_key_frame_ms_ == 0) {
        EngineLogMessage(kEngineLogDebug, VEXO_FROM_HERE,
                         "HandleRecvVideoEvent", rvt::kSubscribeTag)
            << "kFirstKeyFrameReceived:" << ElapsedSinceSubscribeMs();
        first_key_frame_ms_ = event.utc_ms;
      }
      if (trace)
        trace->ReportRecvFirstFrame(2, event.second, event.first);
      break;
    case 2:
      if (first_will_decode_ms_ == 0) {
        EngineLogMessage(kEngineLogDebug, VEXO_FROM_HERE,
                         "HandleRecvVideoEvent", rvt::kSubscribeTag)
            << "kFirstFrameWillDecode: " << ElapsedSinceSubscribeMs();
        first_will_decode_ms_ = event.utc_ms;
      }
      if (trace)
        trace->ReportDecodeFirstFrame(2, event.second, event.first);
      break;
    case 3:
      if (first_decoded_ms_ == 0) {
        first_decoded_ms_ = event.utc_ms;
        ReportFirstRender();
        subscriber([&](SubscriberObserver* o) {
          o->OnFirstFrameDecoded(s.user_id, s.stream_id);
        });
        if (room_events_)
          room_events_->OnRemoteVideoDecoding();
      }
      if (trace)
        trace->OnRecvFrameSuccess(2, event.second, event.first);
      break;
    case 4: {
      fallback_index_ = event.after_index;
      SubscribeFallbackEvent fallback;
      fallback.user_id = s.user_id;
      fallback.is_screen = is_screen();
      fallback.before_video_index = event.before_index;
      fallback.after_video_index = event.after_index;
      fallback.before_enable = event.before_enable;
      fallback.after_enable = event.after_enable;
      if (event.reason_kind <= 3)
        fallback.reason = event.reason_kind;
      else if (event.reason_kind == 4)
        fallback.reason = event.before_index < event.after_index ? 4 : 6;
      else
        fallback.reason = -1;
      const std::string text = SubscribeFallbackEventText(fallback);
      rvt::Callback(kRoomCallbackType, rvt::kSimulcastSubscribeFallback)
          .AddParam("room_id", MakeTextParam(s.room_id))
          .AddParam("session_id", MakeTextParam(s.session_id))
          .AddParam("event", MakeValueParam(fallback, text))
          .Post(engine_);
      break;
    }
    case 5:
      rvt::Callback(kRoomCallbackType, rvt::kRemoteVideoSizeChanged)
          .AddParam("room_id", MakeTextParam(s.room_id))
          .AddParam("session_id", MakeTextParam(s.session_id))
          // The dispatcher reads the remote stream key from the fourth place
          // on.
          .AddParam("stream_room_id", MakeTextParam(s.room_id))
          .AddParam("user_id", MakeTextParam(s.user_id))
          .AddParam("index",
                    roomparam::MakeStreamIndexMessageValue(s.stream_index))
          .AddParam("info",
                    MakeVideoFrameInfoValue({event.width, event.height,
                                             rvt::RightAngle(event.rotation)}))
          .Post(engine_);
      break;
    case 6:
      first_decoded_ms_ = event.utc_ms;
      ReportFirstRender();
      rvt::Callback(kRoomCallbackType, rvt::kExternalSurfaceFirstFrameDecoded)
          .AddParam("room_id", MakeTextParam(s.room_id))
          .AddParam("session_id", MakeTextParam(s.session_id))
          .AddParam("user", MakeTextParam(s.user_id))
          .AddParam("info",
                    MakeVideoFrameInfoValue({event.width, event.height,
                                             rvt::RightAngle(event.rotation)}))
          .AddParam("elapsed", MakeIntParam(0))
          .AddParam("isScreen", MakeBoolMessageValue(is_screen()))
          .Post(engine_);
      break;
    case 7:
    case 9:
      rvt::Callback(kRoomCallbackType, rvt::kUsingInternalSurface)
          .AddParam("room_id", MakeTextParam(s.room_id))
          .AddParam("session_id", MakeTextParam(s.session_id))
          .AddParam("user", MakeTextParam(s.user_id))
          .AddParam("isScreen", MakeBoolMessageValue(is_screen()))
          .Post(engine_);
      break;
    case 8:
      ReportRtcError(engine_, RoomKey(), "MediaCodecException", 9999);
      break;
    case 11:
      rvt::Callback(kRoomCallbackType, rvt::kUpdateSubscribeInfo)
          .AddParam("room_id", MakeTextParam(s.room_id))
          .AddParam("session_id", MakeTextParam(s.session_id))
          .AddParam("remoteUser", MakeTextParam(s.user_id))
          .AddParam("streamId", MakeTextParam(s.stream_id))
          .AddParam("isScreen", MakeBoolMessageValue(is_screen()))
          .AddParam("userMuted", MakeBoolMessageValue(!subscribe_video_))
          .AddParam("userSubSid", MakeUintMessageValue(
                                      static_cast<uint32_t>(user_video_index_)))
          .AddParam("userSubTid", MakeUintMessageValue(
                                      static_cast<uint32_t>(user_svc_layer_)))
          .AddParam("perfSubSid", MakeUintMessageValue(event.perf_sub_sid))
          .AddParam("perfSubTid", MakeUintMessageValue(event.perf_sub_tid))
          .AddParam("perfMuted", MakeBoolMessageValue(event.perf_muted != 0))
          .AddParam("streamType",
                    MakeIntParam(static_cast<int32_t>(event.stream_type)))
          .AddParam("degradeLevel", MakeTextParam(event.degrade_level))
          .AddParam("UTCMs", MakeInt64Param(event.utc_ms))
          .AddParam("framerate", MakeIntParam(framerate_))
          .Post(engine_);
      HandleUpdateSubscribeConfigEvent(
          event.perf_muted != 0, static_cast<int32_t>(event.perf_sub_sid),
          static_cast<int32_t>(event.perf_sub_tid));
      break;
    default:
      break;
  }
}

void RemoteVideoTrack::OnFirstFrameDecoded(int32_t width,
                                           int32_t height,
                                           int64_t elapsed_ms) {
  (void)elapsed_ms;
  const ReceiveStreamRecord& s = Stream();
  if (!s.room_id.empty() || !s.second_room_id.empty()) {
    rvt::Callback(kRoomCallbackType, rvt::kFirstRemoteVideoFrameDecoded)
        .AddParam("room_id", MakeTextParam(s.room_id))
        .AddParam("session_id", MakeTextParam(s.session_id))
        // The dispatcher reads the remote stream key from the fourth place on.
        .AddParam("stream_room_id", MakeTextParam(s.room_id))
        .AddParam("user_id", MakeTextParam(s.user_id))
        .AddParam("stream_index",
                  roomparam::MakeStreamIndexMessageValue(s.stream_index))
        .AddParam("info", MakeVideoFrameInfoValue({width, height, 0}))
        .Post(engine_);
    return;
  }
  rvt::Callback(kEngineCallbackType, rvt::kFirstPublicStreamVideoFrameDecoded)
      .AddParam("stream_id", MakeTextParam(s.stream_id))
      .AddParam("info", MakeVideoFrameInfoValue({width, height, 0}))
      .Post(engine_);
}

void RemoteVideoTrack::OnFirstFrameRendered(int32_t width,
                                            int32_t height,
                                            int64_t elapsed_ms) {
  (void)elapsed_ms;
  MarkFirstRenderTime();
  const ReceiveStreamRecord& s = Stream();
  rvt::Callback(kRoomCallbackType, rvt::kFirstRemoteVideoFrameRendered)
      .AddParam("room_id", MakeTextParam(s.room_id))
      .AddParam("session_id", MakeTextParam(s.session_id))
      // The dispatcher reads the remote stream key from the fourth place on.
      .AddParam("stream_room_id", MakeTextParam(s.room_id))
      .AddParam("user_id", MakeTextParam(s.user_id))
      .AddParam("stream_index",
                roomparam::MakeStreamIndexMessageValue(s.stream_index))
      .AddParam("info", MakeVideoFrameInfoValue({width, height, 0}))
      .Post(engine_);
}

void RemoteVideoTrack::OnFirstFrameDelivered(int32_t width,
                                             int32_t height,
                                             int64_t elapsed_ms) {
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "OnFirstFrameDelivered",
                   rvt::kMediaTag)
      << "first frame delivered, stream_id:" << Stream().stream_id << " "
      << width << "x" << height << " after " << elapsed_ms << " ms";
}

void RemoteVideoTrack::OnPlaceholderFrame(bool is_placeholder) {
  (void)is_placeholder;
}

void RemoteVideoTrack::MarkFirstRenderTime() {
  first_render_ms_.store(rvt::WallNowMs());
}

void RemoteVideoTrack::OnVideoSizeChanged(int32_t width,
                                          int32_t height,
                                          int32_t rotation,
                                          int32_t reserved) {
  (void)reserved;
  const ReceiveStreamRecord& s = Stream();
  rvt::Callback(kRoomCallbackType, rvt::kRemoteVideoSizeChanged)
      .AddParam("room_id", MakeTextParam(s.room_id))
      .AddParam("session_id", MakeTextParam(s.session_id))
      // The dispatcher reads the remote stream key from the fourth place on.
      .AddParam("stream_room_id", MakeTextParam(s.room_id))
      .AddParam("user_id", MakeTextParam(s.user_id))
      .AddParam("index", roomparam::MakeStreamIndexMessageValue(s.stream_index))
      .AddParam("info", MakeVideoFrameInfoValue({width, height, rotation}))
      .Post(engine_);
}

void RemoteVideoTrack::OnSetVideoStreamType(int32_t type) {
  if (video_stream_type_.exchange(type) == type)
    return;
  const ReceiveStreamRecord& s = Stream();
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "OnSetVideoStreamType",
                   rvt::kMediaTag)
      << "OnSetVideoStreamTypem, uid:" << s.user_id
      << ", room_id:" << s.room_id;
  OwnedRemoteStreamKey key(s.room_id, s.user_id, s.stream_index);
  rvt::Callback(kRoomCallbackType, rvt::kSeiStreamUpdate)
      .AddParam("room_id", MakeTextParam(s.room_id))
      .AddParam("session_id", MakeTextParam(s.session_id))
      .AddParam("remote_stream_key",
                roomparam::MakeRemoteStreamKeyParam(std::move(key)))
      .AddParam("event", MakeIntParam(type != 1 ? 1 : 0))
      .Post(engine_);
}

std::shared_ptr<VideoManagerRemoteRenderer> RemoteVideoTrack::GetRenderer() {
  return renderer_face_;
}

void RemoteVideoTrack::SetSubscribeConfig(const SubscribeConfig& config) {
  SubscribeVideoConfig video;
  video.subscribe_video = config.sub_video;
  video.video_index = config.video_index;
  video.priority = config.priority;
  video.svc_layer = config.svc_layer;
  video.framerate = config.framerate;
  video.sub_index = config.sub_video_index;
  SetSubscribeConfig(video);
}

void RemoteVideoTrack::FillSubscribeConfig(SubscribeConfigInfo* info,
                                           bool recompute) {
  if (!info)
    return;
  SubscribeState state;
  GetSubscribeState(recompute, &state);
  info->video = state.enabled;
  info->spatialLayer = state.video_index;
  info->spatialSubLayer = state.sub_index;
  info->priority = state.priority;
  info->temporalLayer = state.svc_layer;
  info->framerate = state.framerate;
}

void RemoteVideoTrack::SetRemoteStream(const RemoteStreamInfo& stream) {
  RemoteStreamDescription description;
  description.user_id = stream.user_id;
  description.remote_video_enabled = stream.local_video;
  description.stream_type = description_.stream_type;
  for (const RemoteVideoDescription& d : stream.video_descriptions)
    description.video_profiles.push_back(
        {d.width, d.height, d.frame_rate, d.max_kbps});
  for (const RemoteSubVideoDescription& d : stream.sub_video_descriptions)
    description.sub_layers.push_back({d.video_index, d.sub_index, d.width,
                                      d.height, d.frame_rate, d.max_kbps});
  SetRemoteStreamDescription(description);
}

void RemoteVideoTrack::PrepareReceiveTrack(
    nbr::VideoReceiveTrackParams* params) {
  if (!params)
    return;
  render_->SetDownstream(
      std::static_pointer_cast<nbr::NBRVideoRender>(params->video_renderer));
  // The media engine reads the renderer back as its render interface.
  params->video_renderer =
      std::static_pointer_cast<nbr::NBRVideoRender>(render_);
}

void RemoteVideoTrack::SetReceiveTrack(
    nbr::NBRVideoReceiveTrackInterface* track) {
  if (track)
    OnVideoReceiveTrackReady(Stream().stream_id, track);
  else
    OnVideoReceiveTrackRemove();
}

void RemoteVideoTrack::SetStreamDescription(
    std::shared_ptr<audio_tracks::MediaStreamDescription> d) {
  if (!d)
    return;
  auto record = std::make_shared<ReceiveStreamRecord>();
  record->stream_id = d->stream_id;
  record->user_id = d->user_id;
  record->room_id = d->room_id;
  record->session_id = d->session_id;
  record->stream_index = d->stream_index;
  SetStreamInfo(std::move(record));
}

}  // namespace video_tracks
}  // namespace vexo
