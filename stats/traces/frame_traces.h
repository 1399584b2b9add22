// The send and receive frame traces in the form the room layer feeds them:
// one trace per locally published stream (send) and per subscribed remote
// stream (receive), found by room id, room session id, stream user id and
// the screen flag. Each trace keeps the conditions under which frames should
// flow; the failure-report manager owns the traces.
#ifndef STATS_TRACES_FRAME_TRACES_H_
#define STATS_TRACES_FRAME_TRACES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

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

// Writes one first-frame telemetry event of a trace: the event name, the
// room key (room id and session id joined by "_") and "media_type=M|
// stream_user_id=U|event_session_id=L|remote_event_session_id=R" in
// message; nothing without a log report.
void ReportFrameTraceEvent(const EngineContextRef& engine,
                           const char* event_name,
                           const FrameTraceKey& key,
                           int32_t media_type,
                           uint16_t local_id,
                           uint16_t remote_id);

class SendFrameTrace {
 public:
  explicit SendFrameTrace(FrameTraceKey key) : key_(std::move(key)) {}

  // The engine whose log report takes the trace's telemetry events; the
  // failure-report manager sets it on the traces it keeps.
  void SetEngine(const EngineContextRef& engine) { engine_ = engine; }

  const FrameTraceKey& key() const { return key_; }
  void SetEventSessionId(const std::string& id) { event_session_id_ = id; }
  const std::string& event_session_id() const { return event_session_id_; }
  void SetAudioUnmuted(bool unmuted) { audio_unmuted_ = unmuted; }
  void SetVideoUnmuted(bool unmuted) { video_unmuted_ = unmuted; }
  bool audio_unmuted() const { return audio_unmuted_; }
  bool video_unmuted() const { return video_unmuted_; }

  // Conditions of the audio send path: capturing, an external (pushed)
  // source, and whether pushed audio keeps coming (with the silence's
  // length when it stopped).
  void SetAudioEnabled(bool enabled) { audio_enabled_ = enabled; }
  void SetAudioSourceExternal(bool external) { audio_external_ = external; }
  void SetAudioPushed(bool pushed, int64_t elapse) {
    audio_pushed_ = pushed;
    audio_push_elapse_ = elapse;
  }
  bool audio_enabled() const { return audio_enabled_; }
  bool audio_source_external() const { return audio_external_; }
  bool audio_pushed() const { return audio_pushed_; }
  int64_t audio_push_elapse() const { return audio_push_elapse_; }

  // Conditions of the video send path.
  void SetVideoEnabled(bool enabled) { video_enabled_ = enabled; }
  void SetVideoSourceExternal(bool external) { video_external_ = external; }
  void SetVideoPushed(bool pushed, int64_t elapse) {
    video_pushed_ = pushed;
    push_elapse_ = elapse;
  }
  void SetVideoOnDemand(bool on_demand) { video_on_demand_ = on_demand; }
  bool video_enabled() const { return video_enabled_; }
  bool video_source_external() const { return video_external_; }
  bool video_pushed() const { return video_pushed_; }
  int64_t push_elapse() const { return push_elapse_; }
  bool video_on_demand() const { return video_on_demand_; }
  // The publish event session id per kind: 1 audio, 2 video (not kept for
  // a screen trace).
  void SetSourceState(int32_t kind, uint16_t value) {
    if (kind == 1)
      audio_source_state_ = value;
    else if (kind == 2 && !key_.is_screen)
      video_source_state_ = value;
  }
  uint16_t audio_source_state() const { return audio_source_state_; }
  uint16_t video_source_state() const { return video_source_state_; }
  // Start-up steps of the send path, by kind and event session id; an id
  // of 0 is no step. The first three write their telemetry events
  // ("RtcEncodeFirstFrameMessage", "RtcFirstFrameEncodedMessage",
  // "RtcSendFirstPacketMessage").
  void ReportEncodeFirstFrame(int32_t kind, uint16_t id) {
    Step(kind, id, &encode_first_frame_);
    Report("RtcEncodeFirstFrameMessage", kind, id);
  }
  void ReportFirstFrameEncoded(int32_t kind, uint16_t id) {
    Step(kind, id, &first_frame_encoded_);
    Report("RtcFirstFrameEncodedMessage", kind, id);
  }
  void ReportSendFirstPacket(int32_t kind, uint16_t id) {
    Step(kind, id, &send_first_packet_);
    Report("RtcSendFirstPacketMessage", kind, id);
  }
  void OnSendFrameSuccess(int32_t kind, uint16_t id) {
    Step(kind, id, &send_frame_success_);
  }
  uint16_t encode_first_frame() const { return encode_first_frame_; }
  uint16_t first_frame_encoded() const { return first_frame_encoded_; }
  uint16_t send_first_packet() const { return send_first_packet_; }
  uint16_t send_frame_success() const { return send_frame_success_; }

 private:
  static void Step(int32_t kind, uint16_t id, uint16_t* slot) {
    if (kind == 2 && id != 0)
      *slot = id;
  }
  void Report(const char* event_name, int32_t kind, uint16_t id) {
    if (id != 0 && engine_)
      ReportFrameTraceEvent(*engine_, event_name, key_, kind, id, 0);
  }

  std::optional<EngineContextRef> engine_;
  FrameTraceKey key_;
  std::string event_session_id_;
  bool audio_unmuted_ = true;
  bool video_unmuted_ = true;
  bool audio_enabled_ = false;
  bool audio_external_ = false;
  bool audio_pushed_ = false;
  int64_t audio_push_elapse_ = 0;
  bool video_enabled_ = false;
  bool video_external_ = false;
  bool video_pushed_ = false;
  int64_t push_elapse_ = 0;
  bool video_on_demand_ = false;
  uint16_t audio_source_state_ = 0;
  uint16_t video_source_state_ = 0;
  uint16_t encode_first_frame_ = 0;
  uint16_t first_frame_encoded_ = 0;
  uint16_t send_first_packet_ = 0;
  uint16_t send_frame_success_ = 0;
};

// What a subscription step tells the receive frame trace of its stream.
struct RecvSubscribeStep {
  // The subscriber's media mask stands for its description; whether a
  // subscriber was given at all.
  int32_t subscriber_media_mask = 0;
  bool has_description = false;
  bool accurate_video_stall = false;
  int32_t first_frame_timeout_ms = 0;
  int32_t network_type = 0;
  std::string user_id;
  int32_t reason = 0;
  int32_t stream_kind = 0;
  bool multi_chat = false;
  std::string stream_id;
};

class RecvFrameTrace {
 public:
  explicit RecvFrameTrace(FrameTraceKey key) : key_(std::move(key)) {}

  // The engine whose log report takes the trace's telemetry events; the
  // failure-report manager sets it on the traces it keeps.
  void SetEngine(const EngineContextRef& engine) { engine_ = engine; }

  // A per-kind value reported with the trace's stop events: 1 audio, 2
  // video (not kept for a screen trace).
  void SetSinkState(int32_t kind, uint16_t value) {
    if (kind == 1)
      audio_sink_state_ = value;
    else if (kind == 2 && !key_.is_screen)
      video_sink_state_ = value;
  }
  uint16_t audio_sink_state() const { return audio_sink_state_; }
  uint16_t video_sink_state() const { return video_sink_state_; }
  // Start-up milestones of the receive path (kind, the local and the
  // remote event session id): each writes its telemetry event
  // ("RtcRecvFirstPacketMessage", "RtcRecvFirstFrameMessage",
  // "RtcDecodeFirstFrameMessage"); nothing when either id is 0.
  void OnFirstPacket(int32_t kind, uint16_t local_id, uint16_t remote_id) {
    Milestone("RtcRecvFirstPacketMessage", kind, local_id, remote_id);
  }
  void OnFirstFrame(int32_t kind, uint16_t local_id, uint16_t remote_id) {
    Milestone("RtcRecvFirstFrameMessage", kind, local_id, remote_id);
  }
  void OnFirstDecode(int32_t kind, uint16_t local_id, uint16_t remote_id) {
    Milestone("RtcDecodeFirstFrameMessage", kind, local_id, remote_id);
  }
  // The first frame of a session arrived: reported ("RtcFirstFrameMessage")
  // and logged once per pair of ids; nothing when either id is 0. Returns
  // whether it was reported.
  bool OnFrameSuccess(int32_t kind, uint16_t local_id, uint16_t remote_id);
  // Ids of the last milestone and success reported, "local_remote".
  const std::string& last_milestone() const { return last_milestone_; }
  const std::string& success_key() const { return success_key_; }

  void SetSubscribeStep(const RecvSubscribeStep& step) { step_ = step; }
  const RecvSubscribeStep& subscribe_step() const { return step_; }
  // Set when the trace is made for a subscription step.
  void SetMediaFlags(bool has_audio, bool has_video) {
    has_audio_ = has_audio;
    has_video_ = has_video;
  }
  void SetAutoSubscribe(bool audio, bool video) {
    auto_subscribe_audio_ = audio;
    auto_subscribe_video_ = video;
  }
  bool has_audio() const { return has_audio_; }
  bool has_video() const { return has_video_; }
  bool auto_subscribe_audio() const { return auto_subscribe_audio_; }
  bool auto_subscribe_video() const { return auto_subscribe_video_; }

  const FrameTraceKey& key() const { return key_; }
  void SetEventSessionId(const std::string& id) { event_session_id_ = id; }
  const std::string& event_session_id() const { return event_session_id_; }
  // The remote stream the trace follows; empty once detached.
  void SetStreamId(const std::string& stream_id) { stream_id_ = stream_id; }
  const std::string& stream_id() const { return stream_id_; }
  void SetAudioUnmuted(bool unmuted) { audio_unmuted_ = unmuted; }
  void SetVideoUnmuted(bool unmuted) { video_unmuted_ = unmuted; }
  void SetSubscribed(bool subscribed) { subscribed_ = subscribed; }
  void SetAudioTrack(bool present) { audio_track_ = present; }
  // Drops the stream reference; the trace stays registered.
  void Detach() { stream_id_.clear(); }
  // Receive milestones per kind with the event's two values: the first
  // packet and each received frame.
  void OnRecvFirstPacket(int32_t kind, int16_t b, int16_t a) {
    if (kind == 1) {
      audio_first_packet_ = {b, a};
      audio_first_packet_seen_ = true;
    }
  }
  void OnRecvFrameSuccess(int32_t kind, int16_t b, int16_t a) {
    if (kind == 1) {
      audio_frame_success_ = {b, a};
      ++audio_frames_received_;
    }
  }
  bool audio_first_packet_seen() const { return audio_first_packet_seen_; }
  std::pair<int16_t, int16_t> audio_first_packet() const {
    return audio_first_packet_;
  }
  std::pair<int16_t, int16_t> audio_frame_success() const {
    return audio_frame_success_;
  }
  int64_t audio_frames_received() const { return audio_frames_received_; }
  bool audio_unmuted() const { return audio_unmuted_; }
  bool video_unmuted() const { return video_unmuted_; }
  bool subscribed() const { return subscribed_; }
  bool audio_track() const { return audio_track_; }

 private:
  void Milestone(const char* event_name,
                 int32_t kind,
                 uint16_t local_id,
                 uint16_t remote_id);

  std::optional<EngineContextRef> engine_;
  uint16_t audio_sink_state_ = 0;
  uint16_t video_sink_state_ = 0;
  std::string last_milestone_;
  std::string success_key_;
  FrameTraceKey key_;
  std::string event_session_id_;
  std::string stream_id_;
  bool audio_unmuted_ = true;
  bool video_unmuted_ = true;
  bool subscribed_ = false;
  bool audio_track_ = false;
  bool audio_first_packet_seen_ = false;
  std::pair<int16_t, int16_t> audio_first_packet_{0, 0};
  std::pair<int16_t, int16_t> audio_frame_success_{0, 0};
  int64_t audio_frames_received_ = 0;
  RecvSubscribeStep step_;
  bool has_audio_ = false;
  bool has_video_ = false;
  bool auto_subscribe_audio_ = false;
  bool auto_subscribe_video_ = false;
};

}  // namespace vexo

#endif  // STATS_TRACES_FRAME_TRACES_H_
