// The engine-layer object of one subscribed remote video stream (main or
// screen). It turns the user's subscription, the performance limits the
// media engine reports and the server's subscription updates into the layer
// actually received, attaches itself to the media engine's video receive
// track when the session mux reports it ready, turns the receive track's
// events into callback records, telemetry events and receive-frame-trace
// steps, relays the render proxy's notices and contributes the stream's
// render statistics.
//
// Threads: the owners' operations and the posted event tasks run on the
// worker queue "rtc_worker_queue"; the receive track's events arrive on media
// threads and only post; the render notices arrive on the render proxy's
// thread. The held receive track sits under `receive_mutex_` (the session
// mux may attach and remove it from its own thread), the first render time
// is an atomic. Posted tasks hold the reader side of the liveness guard,
// which the destructor takes as a writer first.
#ifndef ENGINE_VIDEO_TRACK_REMOTE_VIDEO_TRACK_H_
#define ENGINE_VIDEO_TRACK_REMOTE_VIDEO_TRACK_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/media_manager/video_manager_tracks.h"
#include "media_engine/engine/nbr_media_engine.h"
#include "media_engine/engine/nbr_sdk_media_engine.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "modules/rtc_media/video_processing/video_render_proxy.h"
#include "pc/api/peer_connection_factory_interface.h"
#include "pc/media_stream/media_stream.h"
#include "room/shared_observer.h"
#include "room/streams/remote_media_tracks.h"

namespace nbr {
class NBRVideoReceiveTrackInterface;
struct NBRReceiveEventRecord;
}  // namespace nbr

namespace vexo {

class FailReportManager;
class RecvFrameTrace;

namespace video_tracks {

// The shared record of one receive stream. An empty room id and second room
// id mark a public stream.
struct ReceiveStreamRecord {
  std::string stream_id;
  std::string event_session_id;
  std::string user_id;
  std::string room_id;
  std::string second_room_id;
  std::string session_id;
  // 0 main, 1 screen.
  int32_t stream_index = 0;
};

// One simulcast picture of the publisher's description.
struct RemoteVideoProfile {
  int32_t width = 0;
  int32_t height = 0;
  int32_t framerate = 0;
  int32_t maxkbps = 0;
};

// One row of the publisher's sub-layer table.
struct RemoteVideoSubLayer {
  int32_t video_index = 0;
  int32_t sub_index = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t framerate = 0;
  int32_t maxkbps = 0;
};

// The publisher's description of the stream; the texts and numbers the
// track does not read travel in `extra`.
struct RemoteStreamDescription {
  std::string user_id;
  bool remote_video_enabled = true;
  uint8_t remote_state = 0;
  int32_t stream_type = 0;
  std::vector<RemoteVideoProfile> video_profiles;
  std::vector<RemoteVideoSubLayer> sub_layers;
  std::vector<std::string> extra;
};

// The user's subscription of the stream's video.
struct SubscribeVideoConfig {
  bool subscribe_video = true;
  int32_t video_index = 0;
  int32_t priority = 0;
  int32_t svc_layer = 0;
  int32_t framerate = 0;
  int32_t sub_index = -1;
  // Stored, not read here.
  int32_t extra[2] = {0, 0};
};

// The effective subscription the stream subscriber sends.
struct SubscribeState {
  bool enabled = false;
  int32_t video_index = 0;
  int32_t sub_index = -1;
  int32_t priority = 0;
  int32_t svc_layer = 0;
  int32_t framerate = 0;

  bool operator==(const SubscribeState& o) const {
    return enabled == o.enabled && video_index == o.video_index &&
           sub_index == o.sub_index && priority == o.priority &&
           svc_layer == o.svc_layer && framerate == o.framerate;
  }
};

// The media engine's answer about the layer the receiver can take:
// perf_muted, perf_video_index, perf_svc_layer, degrade level, stream type,
// UTC milliseconds and whether to report it (`valid`).
using MaxSubscribeLayerResult = nbr::MaxSubscribeLayer;

// What the peer-connection factory is told of a subscribed picture: two
// flags (both 0 here) and the stream id with the chosen size.
struct VideoProcessOptions {
  uint8_t flags[2] = {0, 0};
  std::optional<nbr::NBRLocalVideoProcessEntry> entry;
};

// One event of the video receive track, by type: 0 first packet, 1 first
// key frame, 2 first frame about to be decoded, 3 first frame decoded (0 to
// 3 carry `first` and `second`), 4 simulcast fallback, 5 size change, 6 first
// frame decoded into an external surface, 7 and 9 internal surface in use,
// 8 media-codec exception, 11 the server's subscription update.
struct VideoReceiveEvent : public nbr::NBRTrackEvent {
  uint32_t type = 0;
  int64_t utc_ms = 0;
  uint16_t first = 0;
  uint16_t second = 0;
  // Type 4.
  uint8_t reason_kind = 0;
  uint8_t before_index = 0;
  uint8_t after_index = 0;
  bool before_enable = false;
  bool after_enable = false;
  // Types 5 and 6.
  int32_t width = 0;
  int32_t height = 0;
  int32_t rotation = 0;
  // Type 11.
  uint32_t perf_sub_sid = 0;
  uint32_t perf_sub_tid = 0;
  uint8_t perf_muted = 0;
  uint32_t stream_type = 0;
  std::string degrade_level;
};

// The "event" value of "OnSimulcastSubscribeFallback".
struct SubscribeFallbackEvent {
  std::string user_id;
  bool is_screen = false;
  int32_t before_video_index = 0;
  int32_t after_video_index = 0;
  bool before_enable = false;
  bool after_enable = false;
  int32_t reason = 0;
};
std::string SubscribeFallbackEventText(const SubscribeFallbackEvent& event);

// The media engine's event-hub record of a receive track as the track's
// event: kinds 0 to 3 carry the two 16-bit values, 4 the fallback fields in
// record order, 5 and 6 the size, 11 the performance limits.
std::unique_ptr<VideoReceiveEvent> VideoReceiveEventFromRecord(
    const nbr::NBRReceiveEventRecord& record);

// The track's owner: told when the effective subscription changed and of
// the first packet (kind 2 for video, the session mux's other values).
class SubscribeListener {
 public:
  virtual ~SubscribeListener() = default;
  virtual void OnSubscribeChanged() = 0;
  virtual void OnFirstPacketArrived(int32_t kind,
                                    const std::string& stream_id,
                                    const std::string& track_id,
                                    int64_t value) = 0;
};

// The stream subscriber's observer, reached through a SharedObserver holder.
class SubscriberObserver {
 public:
  virtual ~SubscriberObserver() = default;
  virtual void OnDecodeStall(const std::string& user_id,
                             const std::string& stream_id,
                             bool stalled) = 0;
  virtual void OnFirstPacket(const std::string& user_id,
                             const std::string& stream_id) = 0;
  virtual void OnFirstFrameDecoded(const std::string& user_id,
                                   const std::string& stream_id) = 0;
};

// The stream's render figures as the statistics read them.
struct RemoteVideoRenderStats {
  RenderStallMeasure stalls[3];
  int32_t sei_count = 0;
  int32_t avg_render_cost = 0;
  int32_t stream_index = 0;
  bool remote_muted = false;
  uint8_t remote_state = 0;
  bool muted = false;
  int32_t render_fps = 0;
  int32_t sink_fps = 0;
  int32_t observer_fps = 0;
  int32_t decode_count = 0;
  int32_t decode_fps = 0;
  int32_t render_width = 0;
  int32_t render_height = 0;
  int32_t render_cost = 0;
  int32_t observer_cost = 0;
  int32_t sink_cost = 0;
  int32_t decode_to_render_cost = 0;
  int64_t active_render_ms = 0;
  int32_t extra_render_cost = 0;
  int32_t engine_encoded_fps = 0;
  int32_t observer_encoded_fps = 0;
  int32_t reported_index = 0;
  std::string av_sync_source;
};

// The room's stream subscriber drives the track through its room face
// (::vexo::RemoteVideoTrack): the room's subscribe configuration and remote
// stream record become the track's own, the frame-trace hooks its
// subscription event-session id and render statistics pauses, and the
// receive track the session mux hands the subscriber is attached here.
class RemoteVideoTrack : public ::vexo::RemoteVideoTrack,
                         public VideoManagerRemoteTrack,
                         public StreamFirstPacketObserver,
                         public nbr::NBRVideoReceiveTrackObserver,
                         public VideoRenderObserver,
                         public nbr::NBRTrackEventObserver {
 public:
  static constexpr int32_t kEngineCallbackType = 0x10002;
  static constexpr int32_t kRoomCallbackType = 0x10005;
  // Steady-clock nanoseconds (the render time) and monotonic milliseconds
  // (elapsed times); tests replace them.
  using NanoClock = std::function<int64_t()>;
  using MilliClock = std::function<int64_t()>;

  // `consumer` (may be null) takes the SEI octets of the received frames;
  // the track keeps it as long as its render proxy.
  RemoteVideoTrack(const EngineContextRef& engine,
                   const std::string& stream_id,
                   void* render_context,
                   std::shared_ptr<VideoFrameConsumer> consumer = nullptr);
  ~RemoteVideoTrack() override;
  RemoteVideoTrack(const RemoteVideoTrack&) = delete;
  RemoteVideoTrack& operator=(const RemoteVideoTrack&) = delete;

  void SetStreamInfo(std::shared_ptr<ReceiveStreamRecord> stream);
  bool IsRenderEnabled() const { return render_enabled_; }
  void SetRenderEnabled(bool on) override;
  void SetRenderSinkObserver(void* observer);
  void SetRemoteStreamDescription(const RemoteStreamDescription& d);
  void SetSubscribeConfig(const SubscribeVideoConfig& config);
  std::string GetRenderName() const;
  bool StartRender() override;
  void StopRender();
  void SetRenderSubscribed(bool subscribed);
  void PauseStallStats();
  void ResumeStallStats();
  void GetRenderStats(RenderStatsSnapshot* out);
  // Hands the render to the receive track (now or when it attaches) and
  // restores the subscription the last subscribe config asked for (true
  // before any), so a stream restarted after DetachRender plays again.
  void AttachRender() override;
  // Takes the render and the observer off the receive track, lets the track
  // go and stops the subscription until the next AttachRender.
  void DetachRender();
  void AttachSink() override { AttachRender(); }
  void DetachSink() override { DetachRender(); }
  void SetUserData(int32_t value) { user_data_ = value; }
  int32_t GetUserData() const { return user_data_; }
  std::shared_ptr<VideoRenderProxy> GetRenderProxy() const { return render_; }
  std::shared_ptr<nbr::NBREncodedFrameSink> GetEncodedFrameSink() const;
  std::shared_ptr<nbr::NBRVideoRender> GetRenderSink() const { return render_; }
  void SetSubscribeEventSessionId(uint16_t id);
  void ClearSubscribeEventSessionId();
  void GetSubscribeState(bool refresh, SubscribeState* out);
  void SetFailReportManager(std::weak_ptr<FailReportManager> manager) override;
  void SetSubscribeListener(SubscribeListener* listener) {
    subscribe_listener_ = listener;
  }
  // The holder and two values kept alive with it.
  void SetSubscriberObserver(const SharedObserverRef& holder,
                             std::shared_ptr<void> first = nullptr,
                             std::shared_ptr<void> second = nullptr);
  void SetSubscribeStartTime(int64_t monotonic_ms) override {
    subscribe_start_ = monotonic_ms;
  }
  void ApplySubscribeResolution() override;
  // The picture size ApplySubscribeResolution hands on: the chosen
  // sub-layer row, else the user's profile row; false when neither names an
  // existing row.
  bool ChooseSubscribeResolution(int32_t* width, int32_t* height) const;
  void UpdateSubscribeVideoParams() override;
  void PauseRenderStats() override;
  void ResumeRenderStats() override;
  void GetStreamStats(RemoteVideoRenderStats* out);
  void SetMediaStartValue(int32_t value);
  void SetStreamDirection(int32_t direction);
  void SetAsPriority(int32_t priority);
  void SetAVSyncStreamId(const std::string& source,
                         const std::string& stream_id) override;
  int32_t GetCurrentVideoIndex() const;
  int32_t GetCurrentSubIndex() const;

  // The session mux's stream observer.
  void OnFirstPacketArrived(const std::string& stream_id,
                            const std::string& track_id,
                            const std::string& kind,
                            int64_t value) override;
  void OnPrepareVideoReceiveTrack(const std::string& stream_id);
  void OnPrepareVideoReceiveTrack(
      const std::string& stream_id,
      std::shared_ptr<nbr::VideoReceiveTrackParams> params) override;
  void OnVideoReceiveTrackReady(const std::string& stream_id,
                                nbr::NBRVideoReceiveTrackInterface* track);
  void OnVideoReceiveTrackReady(
      const std::string& stream_id,
      nbr::NBRVideoReceiveTrackProxyWithInternal* track) override;
  void OnVideoReceiveTrackRemove();
  void OnVideoReceiveTrackRemove(const std::string& stream_id) override;

  // The receive track's events; kinds other than 2 (video) are dropped.
  void OnTrackEvent(int32_t kind, std::unique_ptr<VideoReceiveEvent> event);
  // nbr::NBRTrackEventObserver: events as the relay hands them.
  void OnEvent(int32_t number, std::unique_ptr<nbr::NBRTrackEvent> e) override;

  // Fills the media engine's request; false (request untouched) without
  // video profiles.
  bool FillSubscribeLayerRequest(SubscribeLayerRequest* out) const;
  // Virtual: tests answer for the media engine.
  virtual MaxSubscribeLayerResult QueryMaxSubscribeLayer(
      const SubscribeLayerRequest& request);

  // VideoRenderObserver (the render proxy's thread).
  void OnFirstFrameDecoded(int32_t width,
                           int32_t height,
                           int64_t elapsed_ms) override;
  void OnFirstFrameRendered(int32_t width,
                            int32_t height,
                            int64_t elapsed_ms) override;
  void OnFirstFrameDelivered(int32_t width,
                             int32_t height,
                             int64_t elapsed_ms) override;
  void OnVideoSizeChanged(int32_t width,
                          int32_t height,
                          int32_t rotation,
                          int32_t reserved) override;
  void OnPlaceholderFrame(bool is_placeholder) override;
  void MarkFirstRenderTime() override;
  void OnSetVideoStreamType(int32_t type) override;

  // VideoManagerRemoteTrack: the media manager's face.
  void Start() override { StartRender(); }
  void Stop() override { StopRender(); }
  void SetFlag(uint8_t value) override { manager_flag_ = value; }
  // The stream record from the media manager's description of the stream.
  void SetStreamDescription(
      std::shared_ptr<audio_tracks::MediaStreamDescription> d) override;
  std::shared_ptr<VideoManagerRemoteRenderer> GetRenderer() override;
  std::shared_ptr<KeyFrameRequester> GetKeyFrameRequester() override {
    return key_frame_requester_;
  }

  // The room's face (the stream subscriber, on the worker queue; the
  // receive track may come and go on the session mux's thread).
  void SetSubscribeConfig(const SubscribeConfig& config) override;
  void FillSubscribeConfig(SubscribeConfigInfo* info, bool recompute) override;
  void SetRemoteStream(const RemoteStreamInfo& stream) override;
  void SetClientRole(int32_t role) override { client_role_ = role; }
  int32_t client_role() const { return client_role_; }
  void RegisterEvents(SubscribeTrackEvents* events) override {
    room_events_ = events;
  }
  void SetFrameTraceValue(uint16_t value) override {
    SetSubscribeEventSessionId(value);
  }
  void ClearFrameTraceValue() override { ClearSubscribeEventSessionId(); }
  void OnFrameTraceHook3() override { PauseRenderStats(); }
  void OnFrameTraceHook4() override { ResumeRenderStats(); }
  // Sync state 3 goes to the sink instead of a callback record.
  void SetAVSyncStateSink(std::function<void(int32_t)> sink) override;
  // Puts the render proxy in front of the renderer in `params`, which then
  // gets every frame the proxy counted.
  void PrepareReceiveTrack(nbr::VideoReceiveTrackParams* params) override;
  // OnVideoReceiveTrackReady for a track, OnVideoReceiveTrackRemove for
  // null.
  void SetReceiveTrack(nbr::NBRVideoReceiveTrackInterface* track) override;

  // Read by the owner and the tests.
  nbr::NBRVideoReceiveTrackInterface* receive_track() const override;
  int32_t adjusted_index() const { return adjusted_index_; }
  int32_t adjusted_svc_layer() const { return adjusted_svc_layer_; }
  bool adjusted_mute() const { return adjusted_mute_; }
  int32_t fallback_index() const { return fallback_index_; }
  bool subscribe_video() const { return subscribe_video_; }
  int32_t current_svc_layer() const;
  const std::string& av_sync_stream_id() const override {
    return av_sync_stream_id_;
  }
  void SetClocksForTesting(NanoClock steady_ns, MilliClock monotonic_ms);

 private:
  bool is_screen() const { return stream_ && stream_->stream_index == 1; }
  const ReceiveStreamRecord& Stream() const;
  std::string RoomKey() const;
  int64_t ElapsedSinceSubscribeMs() const;
  bool video_muted() const { return adjusted_mute_ || !subscribe_video_; }
  int32_t reported_index() const;
  RecvFrameTrace* FindTrace();
  void RecordTraceSessionId(uint16_t id);
  void PublishSyncState();
  void UpdateSubscribeVideoLayerByNimbra();
  void HandleUpdateSubscribeConfigEvent(bool muted,
                                        int32_t index,
                                        int32_t layer);
  void UpdateSubscribeVideoParams2Nimbra();
  void HandleRecvVideoEvent(const VideoReceiveEvent& event);
  void ReportFirstRender();
  void TryReportMediaStart();
  int64_t TakeActiveRenderMs();
  void AttachLocked(nbr::NBRVideoReceiveTrackInterface* track);

  SharedObserver self_;
  EngineContextRef engine_;
  std::shared_ptr<ReceiveStreamRecord> stream_;
  // Before the render proxy, which holds a plain pointer to it.
  std::shared_ptr<VideoFrameConsumer> frame_consumer_;
  int32_t user_data_ = 0;
  std::shared_ptr<VideoRenderProxy> render_;
  RemoteStreamDescription description_;
  // Guards the held receive track; recursive, since attaching replays
  // operations that take it again.
  mutable std::recursive_mutex receive_mutex_;
  nbr::NBRVideoReceiveTrackInterface* receive_track_ = nullptr;
  int32_t priority_ = 0;
  int32_t user_video_index_ = 0;
  int32_t user_svc_layer_ = 0;
  int32_t framerate_ = 0;
  int32_t sub_index_ = -1;
  int32_t config_extra_[2] = {0, 0};
  bool subscribe_video_ = true;
  // What the last SetSubscribeConfig asked for: DetachRender clears
  // subscribe_video_, AttachRender sets it back to this.
  bool configured_subscribe_video_ = true;
  bool render_enabled_ = true;
  int32_t stream_direction_ = 0;
  int32_t fallback_index_ = -1;
  int32_t adjusted_index_ = -1;
  int32_t adjusted_svc_layer_ = -1;
  bool adjusted_mute_ = false;
  int32_t as_priority_ = 0;
  std::string av_sync_stream_id_;
  std::string av_sync_source_;
  int64_t first_key_frame_ms_ = 0;
  int64_t first_will_decode_ms_ = 0;
  int64_t first_decoded_ms_ = 0;
  int64_t first_packet_ms_ = 0;
  int64_t subscribe_start_ = 0;
  std::atomic<int64_t> first_render_ms_{0};
  int32_t media_start_value_ = 0;
  int32_t media_start_latched_ = 0;
  bool media_start_reported_ = false;
  uint16_t subscribe_event_session_id_ = 0;
  SubscribeListener* subscribe_listener_ = nullptr;
  int64_t active_since_;
  bool render_paused_ = true;
  int64_t paused_at_ = 0;
  int64_t active_ms_ = 0;
  std::atomic<int32_t> video_stream_type_{0};
  std::weak_ptr<FailReportManager> fail_reports_;
  SharedObserverRef subscriber_observer_;
  std::shared_ptr<void> subscriber_companions_[2];
  uint8_t manager_flag_ = 0;
  std::shared_ptr<KeyFrameRequester> key_frame_requester_;
  std::shared_ptr<VideoManagerRemoteRenderer> renderer_face_;
  NanoClock steady_ns_;
  MilliClock monotonic_ms_;
  // The room's subscriber (worker queue: told of subscription changes and
  // of the first video packet), and the sink of sync state 3
  // (under receive_mutex_: the replay on attach may run on the mux's
  // thread).
  SubscribeTrackEvents* room_events_ = nullptr;
  int32_t client_role_ = 0;
  std::function<void(int32_t)> av_sync_state_sink_;
};

}  // namespace video_tracks
}  // namespace vexo

#endif  // ENGINE_VIDEO_TRACK_REMOTE_VIDEO_TRACK_H_
