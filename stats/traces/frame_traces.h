// The send and receive frame traces: one trace per locally published stream
// (send) and per subscribed remote stream (receive), found by room id, room
// session id, stream user id and the screen flag. Per media kind a trace keeps
// the conditions under which frames should flow; when all of them hold it
// opens an event session with a fresh 16-bit id (a begin) and hands the id to
// the stream's track through its listener; the session ends with success
// (the track saw frames of that id) or failure (a condition dropped, or the
// failure-report manager found the begin older than the timeout). Every begin
// and end is one first-frame telemetry event, one "Stats" log line and one
// frame-send or frame-play state change on the room's observer.
//
// Threads: a trace holds no lock; every call is made on the engine's worker
// queue, where the room layer, the manager's timers and the tracks' posted
// events run. The report functions, the listener and the observer are called
// synchronously on that thread.
#ifndef STATS_TRACES_FRAME_TRACES_H_
#define STATS_TRACES_FRAME_TRACES_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

// Where begin and stop times come from: milliseconds since the epoch. The
// system clock by default; tests put their own clock in.
using FrameTraceClock = int64_t (*)();

// The identity under which the failure-report manager finds a trace.
struct FrameTraceKey {
  std::string room_id;
  std::string session_id;
  std::string user_id;
  bool is_screen = false;

  bool Matches(const std::string& room,
               const std::string& session,
               const std::string& user,
               bool screen) const {
    return room_id == room && session_id == session && user_id == user &&
           is_screen == screen;
  }
};

// How a trace tells the stream it traces about sessions. Media 1 is audio,
// 2 video. The stream publisher and subscriber forward to their tracks.
class FrameTraceListener {
 public:
  virtual ~FrameTraceListener() = default;
  // A session of `media` began with this 16-bit id.
  virtual void OnFrameEventBegin(int32_t media, uint16_t event_session_id) = 0;
  // The session of `media` ended.
  virtual void OnFrameEventEnd(int32_t media) = 0;
  // Receive side only: the stream's video is no longer expected, or expected
  // again.
  virtual void OnVideoPaused() {}
  virtual void OnVideoResumed() {}
};

// The room's observer of frame state changes; the room event sender turns
// them into the application's frame send and play state callbacks. The user
// record carries the stream user id and the decimal event session id.
class FrameStateObserver {
 public:
  virtual ~FrameStateObserver() = default;
  virtual void OnAudioFrameSendStateChanged(const vexortc::RtcUser& user,
                                            int state) = 0;
  virtual void OnVideoFrameSendStateChanged(const vexortc::RtcUser& user,
                                            int state) = 0;
  virtual void OnScreenVideoFrameSendStateChanged(const vexortc::RtcUser& user,
                                                  int state) = 0;
  virtual void OnAudioFramePlayStateChanged(const vexortc::RtcUser& user,
                                            int state) = 0;
  virtual void OnVideoFramePlayStateChanged(const vexortc::RtcUser& user,
                                            int state) = 0;
  virtual void OnScreenVideoFramePlayStateChanged(const vexortc::RtcUser& user,
                                                  int state) = 0;
};

// The event session id of a begin counter: 0 for 0, else the counter modulo
// the modulus with a remainder of 0 giving the modulus (1 .. 65535, 1, ...).
uint16_t FrameTraceSessionId(uint64_t counter, int32_t modulus);

// Kinds of begin and stop: 0 all, 1 video, 2 audio, 3 screen video.
enum FrameKind : int32_t {
  kFrameKindAll = 0,
  kFrameKindVideo = 1,
  kFrameKindAudio = 2,
  kFrameKindScreenVideo = 3,
};

class SendFrameTrace {
 public:
  // Begin reasons (index) and stop reasons (index) of the send side.
  enum BeginReason : int32_t {
    kBeginLogin = 0,
    kBeginPublisher = 1,
    kBeginUnmute = 2,
    kBeginEnable = 3,
    kBeginPush = 4,
    kBeginPublish = 5,
    kBeginOnDemand = 6,
    kBeginP2p = 7,
  };
  enum StopReason : int32_t {
    kStopLeaveRoom = 0,
    kStopAudience = 1,
    kStopMute = 2,
    kStopDisable = 3,
    kStopStopPush = 4,
    kStopUnpublish = 5,
    kStopNoDemand = 6,
    kStopTimeout = 7,
  };
  // The logged texts and reported values of the reasons; "invalid" and the
  // fallback values outside the tables.
  static std::string BeginReasonText(int32_t reason);
  static std::string StopReasonText(int32_t reason);

  SendFrameTrace(const EngineContextRef& engine,
                 std::string room_id,
                 std::string session_id,
                 std::string stream_user_id,
                 bool is_screen);

  // Configuration; each returns the trace for chaining.
  SendFrameTrace& SetListener(FrameTraceListener* listener);
  FrameTraceListener* listener() const { return listener_; }
  SendFrameTrace& SetObserver(std::weak_ptr<FrameStateObserver> observer);
  SendFrameTrace& SetTimeout(int32_t timeout_ms);
  SendFrameTrace& SetPcSessionId(const std::string& id);
  SendFrameTrace& SetAudioCaptureSessionId(const std::string& id);
  SendFrameTrace& SetVideoCaptureSessionId(const std::string& id);
  SendFrameTrace& SetClock(FrameTraceClock clock);
  // Media 1 stores the audio track's acknowledged id, media 2 the video
  // track's (ignored on a screen trace).
  SendFrameTrace& SetTrackSessionId(int32_t media, uint16_t id);
  // Ends configuration: logs the state and begins what may begin ("login").
  SendFrameTrace& Build();

  // Conditions.
  SendFrameTrace& SetLogin(bool value);
  SendFrameTrace& SetPublisher(bool value);
  SendFrameTrace& SetAudioUnmuted(bool value);
  SendFrameTrace& SetAudioEnabled(bool value);
  SendFrameTrace& SetVideoUnmuted(bool value);
  SendFrameTrace& SetVideoEnabled(bool value);
  SendFrameTrace& SetAudioSourceExternal(bool value);
  SendFrameTrace& SetAudioPushed(bool value, int64_t detail);
  SendFrameTrace& SetVideoSourceExternal(bool value);
  SendFrameTrace& SetVideoPushed(bool value, int64_t detail);
  SendFrameTrace& SetAutoPublish(bool value);
  SendFrameTrace& SetPublished(bool value);
  SendFrameTrace& SetOnDemandPublish(bool value);
  SendFrameTrace& SetVideoOnDemand(bool value);
  SendFrameTrace& SetP2p(bool value);

  // Sessions.
  void SendBeginSendFrameEvent(int32_t kind, int32_t reason);
  void SendStopSendFrameEvent(int32_t kind, int32_t reason, int64_t detail);
  // The track saw frames of `id` sent (media 1 audio, 2 video).
  void OnSendFrameSuccess(int32_t media, uint16_t id);
  bool AudioTimedOut(int64_t now_ms) const;
  bool VideoTimedOut(int64_t now_ms) const;
  bool IsAudioInFlight() const { return audio_.in_flight; }
  bool IsVideoInFlight() const { return video_.in_flight; }
  // Media 1 stops audio, 2 the video kind, anything else all kinds, each
  // with "timeout".
  void StopOnTimeout(int32_t media);

  // Milestones of the local tracks; nothing for an id of 0.
  void ReportEncodeFirstFrame(int32_t media, uint16_t id);
  void ReportFirstFrameEncoded(int32_t media, uint16_t id);
  void ReportSendFirstPacket(int32_t media, uint16_t id);

  std::string room_id() const { return room_id_; }
  std::string session_id() const { return session_id_; }
  std::string stream_user_id() const { return stream_user_id_; }
  bool is_screen() const { return is_screen_; }
  FrameTraceKey key() const {
    return FrameTraceKey{room_id_, session_id_, stream_user_id_, is_screen_};
  }
  // Whether the trace has this identity; compares without copying.
  bool Matches(const std::string& room,
               const std::string& session,
               const std::string& user,
               bool screen) const {
    return is_screen_ == screen && stream_user_id_ == user &&
           session_id_ == session && room_id_ == room;
  }
  std::string room_key() const;
  // The current event session id of a kind (1 audio, 2 video).
  uint16_t CurrentId(int32_t media) const;
  uint16_t track_session_id(int32_t media) const {
    return media == 1 ? audio_.track_session_id : video_.track_session_id;
  }
  const std::string& audio_capture_session_id() const {
    return audio_capture_session_id_;
  }
  const std::string& video_capture_session_id() const {
    return video_capture_session_id_;
  }
  bool p2p() const { return p2p_; }
  int32_t timeout_ms() const { return timeout_ms_; }
  const std::string& pc_session_id() const { return pc_session_id_; }
  // The conditions as they stand.
  bool login() const { return login_; }
  bool audio_unmuted() const { return unmute_audio_; }
  bool audio_enabled() const { return enable_audio_; }
  bool video_unmuted() const { return unmute_video_; }
  bool video_enabled() const { return enable_video_; }
  bool audio_source_external() const { return external_audio_source_; }
  bool audio_pushed() const { return push_audio_; }
  bool video_source_external() const { return external_video_source_; }
  bool video_pushed() const { return push_video_; }
  bool video_on_demand() const { return ondemand_; }
  bool publisher() const { return publisher_; }
  bool auto_publish() const { return auto_publish_; }
  bool published() const { return published_; }
  bool ondemand_publish() const { return ondemand_publish_; }
  // Test access to the begin counters.
  void SetCounterForTesting(int32_t media, uint64_t counter);

 private:
  struct KindState {
    uint64_t counter = 0;
    bool in_flight = false;
    int64_t begin_time_ms = 0;
    int32_t begin_reason = 0;
    uint64_t last_ended_id = 0;
    uint16_t track_session_id = 0;
  };

  int32_t VideoKind() const { return is_screen_ ? 3 : 1; }
  bool CanBegin(int32_t kind) const;
  void BeginKind(int32_t kind, int32_t reason);
  void StopKind(int32_t kind, int32_t reason, int64_t detail);
  void StopAudioOrEnd(int32_t reason, int64_t detail);
  void StopVideoKind(int32_t kind, int32_t reason, int64_t detail);
  void Milestone(int32_t which, int32_t media, uint16_t id);
  void NotifyObserver(int32_t kind, uint16_t id, int state);
  KindState& State(int32_t kind) { return kind == 2 ? audio_ : video_; }

  std::string room_id_;
  std::string session_id_;
  std::string stream_user_id_;
  bool is_screen_;
  std::weak_ptr<FrameStateObserver> observer_;
  FrameTraceListener* listener_ = nullptr;
  std::shared_ptr<const EngineContextRef> engine_;
  FrameTraceClock clock_;

  bool login_ = false;
  bool publisher_ = true;
  bool unmute_audio_ = true;
  bool enable_audio_ = false;
  bool unmute_video_ = true;
  bool enable_video_ = false;
  bool external_audio_source_ = false;
  bool push_audio_ = false;
  bool external_video_source_ = false;
  bool push_video_ = false;
  bool auto_publish_ = true;
  bool ondemand_publish_ = false;
  bool published_ = false;
  bool ondemand_ = true;
  bool p2p_ = false;

  int32_t timeout_ms_ = 10000;
  int32_t session_id_modulus_ = 65535;
  KindState audio_;
  KindState video_;
  bool initializing_ = true;
  std::string pc_session_id_;
  std::string audio_capture_session_id_;
  std::string video_capture_session_id_;
};

class RecvFrameTrace {
 public:
  enum BeginReason : int32_t {
    kBeginLogin = 0,
    kBeginUnmute = 1,
    kBeginSubscribe = 2,
    kBeginPushTrack = 3,
    kBeginEnable = 4,
    kBeginRemoteUnmute = 5,
    kBeginPush = 6,
    kBeginPublish = 7,
    kBeginP2p = 8,
  };
  enum StopReason : int32_t {
    kStopLeaveRoom = 0,
    kStopMute = 1,
    kStopUnsubscribe = 2,
    kStopRemoveTrack = 3,
    kStopDisable = 4,
    kStopRemoteMute = 5,
    kStopStopPush = 6,
    kStopUnpublish = 7,
    kStopTimeout = 8,
    kStopUserLeave = 9,
  };
  static std::string BeginReasonText(int32_t reason);
  static std::string StopReasonText(int32_t reason);

  RecvFrameTrace(const EngineContextRef& engine,
                 std::string room_id,
                 std::string session_id,
                 std::string stream_user_id,
                 bool is_screen);

  RecvFrameTrace& SetListener(FrameTraceListener* listener);
  FrameTraceListener* listener() const { return listener_; }
  RecvFrameTrace& SetObserver(std::weak_ptr<FrameStateObserver> observer);
  RecvFrameTrace& SetTimeout(int32_t timeout_ms);
  RecvFrameTrace& SetPcSessionId(const std::string& id);
  RecvFrameTrace& SetRemoteRtcSessionId(const std::string& id);
  RecvFrameTrace& SetClock(FrameTraceClock clock);
  RecvFrameTrace& SetTrackSessionId(int32_t media, uint16_t id);
  // The remote publisher's two ids as audio * 100000 + video; 0 is ignored.
  RecvFrameTrace& SetRemoteEventSessionIds(int64_t value);
  // Stored per kind unless that kind's session is in flight.
  RecvFrameTrace& SetDelayHint(int32_t value);
  RecvFrameTrace& SetAccurateVideoStall(bool value);
  RecvFrameTrace& SetNetworkType(int32_t value);
  // Ends configuration: logs the state and begins what may begin with
  // `reason`.
  RecvFrameTrace& Build(int32_t reason);

  RecvFrameTrace& SetLogin(bool value);
  RecvFrameTrace& SetAudioUnmuted(bool value);
  RecvFrameTrace& SetAudioEnabled(bool value);
  RecvFrameTrace& SetVideoUnmuted(bool value);
  RecvFrameTrace& SetVideoEnabled(bool value);
  RecvFrameTrace& SetAudioSourceExternal(bool value);
  RecvFrameTrace& SetAudioPushed(bool value);
  RecvFrameTrace& SetVideoSourceExternal(bool value);
  RecvFrameTrace& SetVideoPushed(bool value);
  RecvFrameTrace& SetRemoteAudioUnmuted(bool value);
  RecvFrameTrace& SetRemoteVideoUnmuted(bool value);
  RecvFrameTrace& SetAutoSubscribe(bool value);
  RecvFrameTrace& SetSubscribed(bool value);
  RecvFrameTrace& SetMultiChatMode(bool value);
  RecvFrameTrace& SetPushTrack(bool value);
  RecvFrameTrace& SetP2p(bool value);
  // A stream id is replaced only after it was cleared; clearing stops the
  // sessions in flight with "unpublish", setting begins with "publish".
  RecvFrameTrace& SetStreamId(const std::string& stream_id);

  void SendBeginRecvFrameEvent(int32_t kind, int32_t reason);
  // Always reported; callers check the in-flight flags first.
  void SendStopRecvFrameEvent(int32_t kind, int32_t reason);
  // The first frame of the pair (local id, remote id) arrived; each pair is
  // reported at most once.
  void OnRecvFrameSuccess(int32_t media, uint16_t local_id, uint16_t remote_id);
  // Media 1 stops audio, 2 the video kind, anything else all kinds.
  void Stop(int32_t media, int32_t reason);
  bool AudioTimedOut(int64_t now_ms) const;
  bool VideoTimedOut(int64_t now_ms) const;
  bool IsAudioInFlight() const { return audio_.in_flight; }
  bool IsVideoInFlight() const { return video_.in_flight; }

  void ReportRecvFirstPacket(int32_t media,
                             uint16_t local_id,
                             uint16_t remote_id);
  void ReportRecvFirstFrame(int32_t media,
                            uint16_t local_id,
                            uint16_t remote_id);
  void ReportDecodeFirstFrame(int32_t media,
                              uint16_t local_id,
                              uint16_t remote_id);

  std::string room_id() const { return room_id_; }
  std::string session_id() const { return session_id_; }
  std::string stream_user_id() const { return stream_user_id_; }
  bool is_screen() const { return is_screen_; }
  FrameTraceKey key() const {
    return FrameTraceKey{room_id_, session_id_, stream_user_id_, is_screen_};
  }
  // Whether the trace has this identity; compares without copying.
  bool Matches(const std::string& room,
               const std::string& session,
               const std::string& user,
               bool screen) const {
    return is_screen_ == screen && stream_user_id_ == user &&
           session_id_ == session && room_id_ == room;
  }
  std::string room_key() const;
  const std::string& stream_id() const { return stream_id_; }
  uint16_t CurrentId(int32_t media) const;
  uint16_t RemoteId(int32_t media) const {
    return media == 1 ? audio_.remote_id : video_.remote_id;
  }
  uint16_t track_session_id(int32_t media) const {
    return media == 1 ? audio_.track_session_id : video_.track_session_id;
  }
  bool p2p() const { return p2p_; }
  bool subscribed() const { return subscribed_; }
  int32_t timeout_ms() const { return timeout_ms_; }
  const std::string& pc_session_id() const { return pc_session_id_; }
  // The conditions as they stand.
  bool login() const { return login_; }
  bool auto_subscribe() const { return auto_subscribe_; }
  bool audio_unmuted() const { return unmute_audio_; }
  bool audio_enabled() const { return enable_audio_; }
  bool video_unmuted() const { return unmute_video_; }
  bool video_enabled() const { return enable_video_; }
  bool remote_audio_unmuted() const { return unmute_remote_audio_; }
  bool remote_video_unmuted() const { return unmute_remote_video_; }
  bool push_track() const { return push_track_; }
  bool audio_source_external() const { return external_audio_source_; }
  bool audio_pushed() const { return push_audio_; }
  bool video_source_external() const { return external_video_source_; }
  bool video_pushed() const { return push_video_; }
  bool multi_chat_mode() const { return multi_chat_mode_; }
  bool accurate_video_stall() const { return accurate_video_stall_; }
  int32_t network_type() const { return network_type_; }
  void SetCounterForTesting(int32_t media, uint64_t counter);

 private:
  struct KindState {
    uint64_t counter = 0;
    uint64_t begin_count = 0;
    uint64_t end_count = 0;
    bool in_flight = false;
    int64_t begin_time_ms = 0;
    int32_t begin_reason = 0;
    bool renewed = false;
    int32_t delay_hint = 0;
    uint16_t remote_id = 1;
    std::string end_key;
    uint16_t track_session_id = 0;
  };

  int32_t VideoKind() const { return is_screen_ ? 3 : 1; }
  bool CanBegin(int32_t kind) const;
  bool VideoReceivable() const { return CanBegin(VideoKind()); }
  void BeginKind(int32_t kind, int32_t reason);
  void StopKind(int32_t kind, int32_t reason);
  void StopAudioIfInFlight(int32_t reason);
  void StopVideoIfInFlight(int32_t kind, int32_t reason);
  void PauseRule();
  void Milestone(int32_t which,
                 int32_t media,
                 uint16_t local_id,
                 uint16_t remote_id);
  void NotifyObserver(int32_t kind, uint16_t id, int state);
  KindState& State(int32_t kind) { return kind == 2 ? audio_ : video_; }

  std::string room_id_;
  std::string session_id_;
  std::string stream_user_id_;
  bool is_screen_;
  std::weak_ptr<FrameStateObserver> observer_;
  FrameTraceListener* listener_ = nullptr;
  std::shared_ptr<const EngineContextRef> engine_;
  FrameTraceClock clock_;
  std::string stream_id_;
  std::string remote_rtc_session_id_;
  std::string pc_session_id_;

  bool login_ = false;
  bool auto_subscribe_ = true;
  bool subscribed_ = false;
  bool unmute_audio_ = true;
  bool enable_audio_ = false;
  bool unmute_video_ = true;
  bool enable_video_ = false;
  bool external_audio_source_ = false;
  bool push_audio_ = false;
  bool external_video_source_ = false;
  bool push_video_ = false;
  bool unmute_remote_audio_ = true;
  bool unmute_remote_video_ = true;
  bool multi_chat_mode_ = false;
  bool push_track_ = true;
  bool p2p_ = false;
  bool accurate_video_stall_ = false;
  int32_t network_type_ = 0;

  int32_t timeout_ms_ = 10000;
  int32_t session_id_modulus_ = 65535;
  KindState audio_;
  KindState video_;
  bool initializing_ = true;
};

}  // namespace vexo

#endif  // STATS_TRACES_FRAME_TRACES_H_
