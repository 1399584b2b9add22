// The engine-layer object of one published local video stream (index 0
// main, 1 screen): it owns the stream's video input pipeline, keeps the
// stream's video profiles, hands the media engine what it needs to build the
// stream's video send track, and reports the stream's local video events
// (first captured frame, size changes, active layers, capture frame rate,
// performance and bandwidth alarms) on the engine's message bus.
//
// Threads: the owner's operations and every posted task run on the worker
// queue "rtc_worker_queue"; the pipeline's capture signals and frame events
// arrive on the capture threads and the bus handlers on the publishing
// thread. The values those threads write (capturing flag, source type, the
// capture profile and the first profile's size) are atomics or sit under
// `profiles_mutex_`. Posted tasks and bus handlers hold the reader side of
// the liveness guard, which the destructor takes as a writer first.
#ifndef ENGINE_VIDEO_TRACK_LOCAL_VIDEO_TRACK_H_
#define ENGINE_VIDEO_TRACK_LOCAL_VIDEO_TRACK_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/sigslot.h"
#include "engine/video_source/capture_output_node.h"
#include "engine/video_source/video_input_pipeline.h"
#include "engine/video_track/video_profiles.h"
#include "media_engine/tracks/nbr_track_event_relay.h"
#include "room/media_stream_description.h"
#include "room/shared_observer.h"
#include "room/streams/local_publish_stream.h"

namespace nbr {
class NBRVideoSendTrackInterface;
}

namespace vexo {

class BusMessage;
class FailReportManager;
class SendFrameTrace;
class VideoCaptureStateObserver;

// The room layer reaches the engine-layer tracks through faces of the same
// names in namespace vexo; the tracks themselves live in their own
// namespace.
namespace video_tracks {

// The identity texts of one published stream, by place (1 to 8): 1 the
// stream key, 2 the stream id, 3 the peer-connection session id, 5 the
// stream's name for first-frame notices, 6 the room id, 7 the publishing
// user's id (under which the send frame trace is kept), 8 the room's session
// id.
struct PublishStreamDescriptor {
  std::string texts[9];
  const std::string& text(int place) const { return texts[place]; }
};

// The identity texts of the published stream that `description` names
// (the media manager's record of the room's local stream).
std::shared_ptr<PublishStreamDescriptor> PublishDescriptorOf(
    const audio_tracks::MediaStreamDescription& description);

// The size and rotation of a video frame, as callback records carry it.
struct VideoFrameInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t rotation = 0;
};
// A bus value of a frame information, with a text naming its three values.
std::shared_ptr<BusParam> MakeVideoFrameInfoValue(const VideoFrameInfo& info);

// The track's face towards the pipeline's output node: first captured frame
// and size changes.
using LocalVideoFrameObserver = VideoCaptureEventObserver;

// Told by the track of every visible change.
class LocalVideoTrackObserver {
 public:
  virtual ~LocalVideoTrackObserver() = default;
  // The owner reads the track's state again.
  virtual void OnLocalVideoTrackChanged() = 0;
  // A media kind (2 video) and the session mux's first-packet value.
  virtual void OnFirstPacketArrived(int32_t kind, int64_t value) = 0;
};

// The stream publisher's observer of the stream, held through a
// SharedObserver holder.
class LocalVideoStreamObserver {
 public:
  virtual ~LocalVideoStreamObserver() = default;
  virtual VideoCaptureStateObserver* GetCaptureStateObserver() = 0;
  virtual void OnFirstVideoFrameEncoded(const std::string& stream_name,
                                        const std::string& session_id) = 0;
  virtual void OnVideoEncodeStart() = 0;
};

// One event of the video send track. For type 5 (source wish) a, b and c
// are width, height and frame rate; for type 6 (fallback or resume alarm)
// a third value, the width and the height. Types: 0 first frame encoded,
// 1 encoding of the first frame started, 2 first packet sent, 5 source wish,
// 6 alarm, 7 active layers, 8 frame sent.
struct VideoSendTrackEvent : public nbr::NBRTrackEvent {
  int32_t type = 0;
  int64_t time = 0;
  // The publish event session id (types 0, 1, 2, 8), the layer mask (7) or
  // a reason index (5, 6).
  uint16_t value = 0;
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  int32_t encoding_mode = 0;
  int32_t wanted_type = 0;
};

// The session mux's view of a published video stream.
class VideoSendStreamObserver {
 public:
  virtual ~VideoSendStreamObserver() = default;
  virtual void OnFirstPacketArrived(const std::string& stream_id,
                                    int64_t value) = 0;
  virtual void OnPrepareVideoSendTrack(const std::string& stream_id,
                                       nbr::VideoSendTrackParams* params) = 0;
  virtual void OnVideoSendTrackReady(
      const std::string& stream_id,
      nbr::NBRVideoSendTrackInterface* track) = 0;
  virtual void OnVideoSendTrackRemove(const std::string& stream_id) = 0;
  virtual void GetVideoLayers(
      std::pair<std::vector<VideoLayerConfig>, std::vector<VideoLayerConfig>>*
          out) = 0;
};

// What the track reads of the media control configuration beyond the
// profile queries.
class LocalVideoTrackConfigurator : public VideoProfileConfigurator {
 public:
  virtual std::vector<VideoProfile> GetVideoEncodeProfiles() = 0;
  // 2: the capture size follows the encoder (automatic by performance).
  virtual int32_t GetCapturePreference() = 0;
};

// The room's stream publisher drives the track through its room face
// (::vexo::LocalVideoTrack): the stream flag is the track's video-enabled
// state, the frame-trace hooks its publish event-session id, and attribute
// changes and the first packet go back to the publisher on the worker
// queue.
class LocalVideoTrack : public ::vexo::LocalVideoTrack,
                        public VideoSendStreamObserver,
                        public nbr::NBRTrackEventObserver,
                        public LocalVideoFrameObserver,
                        public rtc::SignalReceiver {
 public:
  // Message types of the engine's bus that the track publishes or reads.
  static constexpr int32_t kEngineCallbackType = 0x10002;
  static constexpr int32_t kRoomCallbackType = 0x10005;
  static constexpr int32_t kInternalNotifyType = 0x10012;
  static constexpr int32_t kMediaPushStateType = 0x10020;
  static constexpr int32_t kInternalCallbackType = 0x10022;
  static constexpr int32_t kScreenSourceWishType = 0x10025;

  LocalVideoTrack(const EngineContextRef& engine,
                  int32_t stream_index,
                  std::shared_ptr<VideoInputPipeline> pipeline);
  ~LocalVideoTrack() override;
  LocalVideoTrack(const LocalVideoTrack&) = delete;
  LocalVideoTrack& operator=(const LocalVideoTrack&) = delete;

  // The media control configuration; none: no profiles at start, alarm
  // frame rate 15, camera sizes not adopted. Not owned.
  void SetConfigurator(LocalVideoTrackConfigurator* configurator);

  // The published stream's identity; the track finds its send frame trace
  // by it (room id, session id, user id, screen flag) and hands the trace
  // its current source kind, capture or push state and mute state. Worker
  // queue.
  void SetStreamDescriptor(std::shared_ptr<PublishStreamDescriptor> d);
  bool IsVideoEnabled() const { return video_enabled_.load(); }
  void SetVideoEnabled(bool enabled);
  void SetFrameObservers(VideoPipelineFrameObservers* observers);
  // Writes the "capture_stats" line and returns it.
  std::string LogCaptureProxyStats();
  void GetVideoState(bool* capturing, bool* enabled, bool* external) const;
  void Start();
  void Stop();
  void GetOutputFrameSize(int32_t* width, int32_t* height);
  std::shared_ptr<VideoCaptureSource> GetCaptureSource();
  std::shared_ptr<VideoInputPipeline> GetInputPipeline() { return pipeline_; }
  std::shared_ptr<EncodedVideoSourceAdapter> GetEncodedSource();

  void SetVideoProfiles(const std::vector<VideoProfile>& profiles);
  void SetSubVideoProfiles(const std::vector<std::vector<VideoProfile>>& subs);
  void SetVideoCaptureProfile(const VideoProfile& profile);
  void SetPublishEventSessionId(uint16_t id);
  void ResetSendTrackEventSessionId();
  void FillInLocalVideoProperty(LocalVideoProperty* property);
  // The engine's failure-report manager; as with the descriptor, the send
  // trace gets the track's current states.
  void SetFailReportManager(std::weak_ptr<FailReportManager> manager) override;
  void SetStreamObserver(const SharedObserverRef& holder);
  void SetTrackObserver(LocalVideoTrackObserver* observer);
  std::vector<VideoProfile> GetVideoProfiles() const;
  std::vector<std::vector<VideoProfile>> GetSubVideoProfiles() const;
  VideoProfile GetCaptureProfile() const;
  void SetLayerValues(int32_t first, int32_t second);
  void SetLayerFlagA(int32_t flag);
  void SetLayerFlagB(int32_t flag);
  void SetSendTrackExtra(std::shared_ptr<void> extra) {
    send_track_extra_ = std::move(extra);
  }
  void SetCapturing(bool capturing) { capturing_.store(capturing); }

  // LocalVideoFrameObserver, on the capture source's delivery thread.
  void OnFirstLocalVideoFrameCaptured(int32_t stream_index,
                                      int32_t width,
                                      int32_t height,
                                      int64_t delay_ms) override;
  void OnLocalVideoSizeChanged(int32_t stream_index,
                               int32_t width,
                               int32_t height,
                               int32_t rotation,
                               int32_t source_kind) override;

  // VideoSendStreamObserver, on the session mux's thread.
  void OnFirstPacketArrived(const std::string& stream_id,
                            int64_t value) override;
  void OnPrepareVideoSendTrack(const std::string& stream_id,
                               nbr::VideoSendTrackParams* params) override;
  void OnVideoSendTrackReady(const std::string& stream_id,
                             nbr::NBRVideoSendTrackInterface* track) override;
  void OnVideoSendTrackRemove(const std::string& stream_id) override;
  void GetVideoLayers(std::pair<std::vector<VideoLayerConfig>,
                                std::vector<VideoLayerConfig>>* out) override;

  // The send track's events; kinds other than 2 (video) are dropped.
  void OnSendTrackEvent(int32_t kind,
                        std::unique_ptr<VideoSendTrackEvent> event);
  // NBRTrackEventObserver: the send track's events as the relay hands them.
  void OnEvent(int32_t number, std::unique_ptr<nbr::NBRTrackEvent> e) override;

  // The room's face (the stream publisher, on the worker queue).
  void SetStreamFlag(bool on) override { SetVideoEnabled(on); }
  bool stream_flag() const override { return IsVideoEnabled(); }
  void FrameTraceHook1(int32_t value) override {
    SetPublishEventSessionId(static_cast<uint16_t>(value));
  }
  void FrameTraceHook2(int32_t value) override {
    (void)value;
    ResetSendTrackEventSessionId();
  }
  // Kept with the track; the publisher's holder guards the publisher, which
  // is no stream observer of the track's kind, so it is never read as one.
  void SetObserverHolder(SharedObserverRef holder) override {
    room_observer_holder_ = std::move(holder);
  }
  void RegisterEvents(PublishTrackEvents* events) override {
    room_events_.store(events);
  }
  // "localvideo" (video enabled) and "firstFrameSessionId" (the publish
  // event-session id).
  void FillInLocalVideoProperty(SignalingStreamMedia* attributes) override;
  // Adds nothing: the entry's video figures are the send statistics'.
  void FillStats(StreamStatsEntry* entry) override;

  // Read by the owner and the tests.
  bool capturing() const { return capturing_.load(); }
  uint32_t source_type() const { return source_type_.load(); }
  bool fake_source_active() const { return fake_source_active_.load(); }
  uint16_t active_layer_mask() const { return active_layer_mask_; }
  std::string alarm_reason() const { return alarm_reason_; }
  int32_t stream_index() const { return stream_index_; }
  nbr::NBRVideoSendTrackInterface* send_track() const { return send_track_; }

 private:
  bool is_screen() const { return stream_index_ == 1; }
  const std::string& Text(int place) const;
  SendFrameTrace* FindTrace();
  // Hands the send trace, once both the identity and the manager are
  // known, the track's current states: a trace made after they changed
  // starts from them.
  void ReplayStateIntoTrace();
  void NotifyObserver();
  void PostToWorker(std::function<void()> task);
  void OnCaptureStateChanged(bool on);
  void OnSourceTypeChanged(int32_t type);
  void OnFakeSourceChanged(bool on);
  void OnEncodeProfilesChanged(std::vector<VideoProfile> profiles);
  void OnPushState(const BusMessage& message);
  void OnInternalNotify(const BusMessage& message);
  void HandleSendTrackEvent(const VideoSendTrackEvent& event);
  void HandleWishAndAlarm(const VideoSendTrackEvent& event);
  void RunAlarm(int32_t width, int32_t height, int32_t third, int32_t reason);
  VideoTrackFacts Facts() const;
  void AttachSendTrack(nbr::NBRVideoSendTrackInterface* track);

  SharedObserver self_;
  EngineContextRef engine_;
  const int32_t stream_index_;
  std::shared_ptr<VideoInputPipeline> pipeline_;
  std::shared_ptr<PublishStreamDescriptor> descriptor_;
  LocalVideoTrackConfigurator* configurator_ = nullptr;
  std::unique_ptr<LocalVideoTrackConfigurator> default_configurator_;

  std::atomic<bool> video_enabled_{true};
  std::atomic<bool> capturing_{false};
  std::atomic<uint32_t> source_type_{0};
  std::atomic<bool> fake_source_active_{false};
  std::string alarm_reason_;
  int32_t alarm_height_ = -1;
  int32_t alarm_width_ = -1;
  int32_t alarm_third_ = 0;

  nbr::NBRVideoSendTrackInterface* send_track_ = nullptr;
  std::unique_ptr<NBRVideoSendTrackPort> send_track_port_;
  // The profiles, sub profiles, cache and capture profile; recursive, since
  // the track observer told of a change may read them again.
  mutable std::recursive_mutex profiles_mutex_;
  VideoProfileSet profiles_;

  uint16_t active_layer_mask_ = 0;
  int64_t encode_start_time_ = 0;
  int64_t first_encoded_time_ = 0;
  int64_t first_packet_time_ = 0;
  bool encode_start_seen_ = false;
  bool first_encoded_seen_ = false;
  bool first_packet_seen_ = false;
  bool start_reported_ = false;
  uint16_t publish_event_session_id_ = 0;
  std::weak_ptr<FailReportManager> fail_report_manager_;
  int32_t layer_first_ = -1;
  int32_t layer_second_ = -1;
  int32_t layer_flag_a_ = 0;
  int32_t layer_flag_b_ = 0;
  std::atomic<LocalVideoTrackObserver*> track_observer_{nullptr};
  std::shared_ptr<void> send_track_extra_;
  SharedObserverRef stream_observer_;
  int64_t start_time_ms_ = 0;
  SharedObserverRef room_observer_holder_;
  // Set and read on the worker queue; atomic since the notices that lead
  // to it may start on other threads.
  std::atomic<PublishTrackEvents*> room_events_{nullptr};
};

}  // namespace video_tracks
}  // namespace vexo

#endif  // ENGINE_VIDEO_TRACK_LOCAL_VIDEO_TRACK_H_
