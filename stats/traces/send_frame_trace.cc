#include <array>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/source_location.h"
#include "rtc/util/logsdk/telemetry_event_args.h"
#include "stats/traces/event_reports.h"
#include "stats/traces/frame_traces.h"

namespace vexo {
namespace send_frame_trace {

constexpr char kStatsTag[] = "Stats";

struct Reason {
  const char* text;
  int32_t value;
};

// Built once per process on first use, then shared.
const std::array<Reason, 8>& BeginReasons() {
  static const std::array<Reason, 8> kTable = {{
      {"login", FIRSTFRAMEINFO_TYPE_LOGIN},
      {"publisher", FIRSTFRAMEINFO_TYPE_PUBLISHER},
      {"unmute", FIRSTFRAMEINFO_TYPE_UNMUTE},
      {"enable", FIRSTFRAMEINFO_TYPE_ENABLE},
      {"push", FIRSTFRAMEINFO_TYPE_PUSH},
      {"publish", FIRSTFRAMEINFO_TYPE_PUBLISH},
      {"ondemand", FIRSTFRAMEINFO_TYPE_ONDEMAND},
      {"p2p", FIRSTFRAMEINFO_TYPE_P2P},
  }};
  return kTable;
}

const std::array<Reason, 8>& StopReasons() {
  static const std::array<Reason, 8> kTable = {{
      {"leave_room", FIRSTFRAMEINFO_REASON_LEAVE_ROOM},
      {"audience", FIRSTFRAMEINFO_REASON_AUDIENCE},
      {"mute", FIRSTFRAMEINFO_REASON_MUTE},
      {"disable", FIRSTFRAMEINFO_REASON_DISABLE},
      {"stop_push", FIRSTFRAMEINFO_REASON_STOP_PUSH},
      {"unpublish", FIRSTFRAMEINFO_REASON_UNPUBLISH},
      {"nodemand", FIRSTFRAMEINFO_REASON_NO_DEMAND},
      {"timeout", FIRSTFRAMEINFO_REASON_TIMEOUT},
  }};
  return kTable;
}

int32_t BeginType(int32_t reason) {
  if (reason < 0 || reason >= 8)
    return FIRSTFRAMEINFO_TYPE_LOGIN;
  return BeginReasons()[reason].value;
}

int32_t StopValue(int32_t reason) {
  if (reason < 0 || reason >= 8)
    return FIRSTFRAMEINFO_REASON_LEAVE_ROOM;
  return StopReasons()[reason].value;
}

int32_t MediaTypeOfKind(int32_t kind) {
  if (kind == kFrameKindScreenVideo)
    return FIRSTFRAMEINFO_MEDIATYPE_SCREEN_VIDEO;
  if (kind == kFrameKindVideo)
    return FIRSTFRAMEINFO_MEDIATYPE_VIDEO;
  return FIRSTFRAMEINFO_MEDIATYPE_AUDIO;
}

const char* VideoText(int32_t kind) {
  return kind == kFrameKindScreenVideo ? "screen video" : "video";
}

EngineLogMessage Log(const char* function) {
  return EngineLogMessage(kEngineLogInfo,
                          SourceLocation("send_frame_trace", __LINE__),
                          function, kStatsTag);
}

}  // namespace send_frame_trace

namespace sft = send_frame_trace;

uint16_t FrameTraceSessionId(uint64_t counter, int32_t modulus) {
  if (counter == 0 || modulus <= 0)
    return 0;
  const uint64_t m = static_cast<uint64_t>(modulus);
  const uint64_t rest = counter % m;
  return static_cast<uint16_t>(rest == 0 ? m : rest);
}

std::string SendFrameTrace::BeginReasonText(int32_t reason) {
  if (reason < 0 || reason >= 8)
    return "invalid";
  return sft::BeginReasons()[reason].text;
}

std::string SendFrameTrace::StopReasonText(int32_t reason) {
  if (reason < 0 || reason >= 8)
    return "invalid";
  return sft::StopReasons()[reason].text;
}

SendFrameTrace::SendFrameTrace(const EngineContextRef& engine,
                               std::string room_id,
                               std::string session_id,
                               std::string stream_user_id,
                               bool is_screen)
    : room_id_(std::move(room_id)),
      session_id_(std::move(session_id)),
      stream_user_id_(std::move(stream_user_id)),
      is_screen_(is_screen),
      engine_(std::make_shared<const EngineContextRef>(engine)),
      clock_(&WallClockNowMs) {}

std::string SendFrameTrace::room_key() const {
  return JoinWithUnderscore(room_id_, session_id_);
}

uint16_t SendFrameTrace::CurrentId(int32_t media) const {
  const KindState& state = media == 1 ? audio_ : video_;
  return FrameTraceSessionId(state.counter, session_id_modulus_);
}

void SendFrameTrace::SetCounterForTesting(int32_t media, uint64_t counter) {
  (media == 1 ? audio_ : video_).counter = counter;
}

SendFrameTrace& SendFrameTrace::SetListener(FrameTraceListener* listener) {
  listener_ = listener;
  if (!listener_)
    return *this;
  // Replays the current ids the tracks have not acknowledged yet.
  const uint16_t video_id = CurrentId(2);
  if (video_id != video_.track_session_id)
    listener_->OnFrameEventBegin(2, video_id);
  const uint16_t audio_id = CurrentId(1);
  if (audio_id != audio_.track_session_id)
    listener_->OnFrameEventBegin(1, audio_id);
  return *this;
}

SendFrameTrace& SendFrameTrace::SetObserver(
    std::weak_ptr<FrameStateObserver> observer) {
  observer_ = std::move(observer);
  return *this;
}

SendFrameTrace& SendFrameTrace::SetTimeout(int32_t timeout_ms) {
  timeout_ms_ = timeout_ms;
  return *this;
}

SendFrameTrace& SendFrameTrace::SetPcSessionId(const std::string& id) {
  pc_session_id_ = id;
  return *this;
}

SendFrameTrace& SendFrameTrace::SetAudioCaptureSessionId(
    const std::string& id) {
  audio_capture_session_id_ = id;
  return *this;
}

SendFrameTrace& SendFrameTrace::SetVideoCaptureSessionId(
    const std::string& id) {
  video_capture_session_id_ = id;
  return *this;
}

SendFrameTrace& SendFrameTrace::SetClock(FrameTraceClock clock) {
  clock_ = clock ? clock : &WallClockNowMs;
  return *this;
}

SendFrameTrace& SendFrameTrace::SetTrackSessionId(int32_t media, uint16_t id) {
  if (media == 1)
    audio_.track_session_id = id;
  else if (media == 2 && !is_screen_)
    video_.track_session_id = id;
  return *this;
}

SendFrameTrace& SendFrameTrace::Build() {
  initializing_ = false;
  sft::Log("Build") << "send frame trace"
                    << ", screen: " << int{is_screen_}
                    << ", login: " << int{login_}
                    << ", publisher: " << int{publisher_}
                    << ", unmute audio: " << int{unmute_audio_}
                    << ", enable audio: " << int{enable_audio_}
                    << ", unmute video: " << int{unmute_video_}
                    << ", enable video: " << int{enable_video_}
                    << ", external audio source: "
                    << int{external_audio_source_}
                    << ", external video source: "
                    << int{external_video_source_}
                    << ", push audio: " << int{push_audio_}
                    << ", push_video: " << int{push_video_}
                    << ", auto publish: " << int{auto_publish_}
                    << ", ondemand publish: " << int{ondemand_publish_}
                    << ", ondemand: " << int{ondemand_};
  if (is_screen_) {
    SendBeginSendFrameEvent(kFrameKindScreenVideo, kBeginLogin);
  } else {
    SendBeginSendFrameEvent(kFrameKindAudio, kBeginLogin);
    SendBeginSendFrameEvent(kFrameKindVideo, kBeginLogin);
  }
  return *this;
}

// Step 4 of the common setter rule, audio side: a stop when a session is in
// flight, otherwise only the listener hears of the end.
void SendFrameTrace::StopAudioOrEnd(int32_t reason, int64_t detail) {
  if (audio_.in_flight)
    SendStopSendFrameEvent(kFrameKindAudio, reason, detail);
  else if (listener_)
    listener_->OnFrameEventEnd(1);
}

void SendFrameTrace::StopVideoKind(int32_t kind,
                                   int32_t reason,
                                   int64_t detail) {
  if (video_.in_flight)
    SendStopSendFrameEvent(kind, reason, detail);
}

SendFrameTrace& SendFrameTrace::SetLogin(bool value) {
  if (value == login_)
    return *this;
  login_ = value;
  if (value) {
    if (!initializing_)
      SendBeginSendFrameEvent(kFrameKindAll, kBeginLogin);
  } else {
    StopAudioOrEnd(kStopLeaveRoom, 0);
    StopVideoKind(VideoKind(), kStopLeaveRoom, 0);
  }
  return *this;
}

SendFrameTrace& SendFrameTrace::SetPublisher(bool value) {
  if (value == publisher_)
    return *this;
  publisher_ = value;
  if (value) {
    if (!initializing_)
      SendBeginSendFrameEvent(kFrameKindAll, kBeginPublisher);
  } else {
    StopAudioOrEnd(kStopAudience, 0);
    StopVideoKind(VideoKind(), kStopAudience, 0);
  }
  return *this;
}

SendFrameTrace& SendFrameTrace::SetAudioUnmuted(bool value) {
  if (value == unmute_audio_)
    return *this;
  unmute_audio_ = value;
  if (value) {
    if (!initializing_)
      SendBeginSendFrameEvent(kFrameKindAudio, kBeginUnmute);
  } else {
    StopAudioOrEnd(kStopMute, 0);
  }
  return *this;
}

SendFrameTrace& SendFrameTrace::SetAudioEnabled(bool value) {
  if (value == enable_audio_)
    return *this;
  enable_audio_ = value;
  if (value) {
    if (!initializing_)
      SendBeginSendFrameEvent(kFrameKindAudio, kBeginEnable);
  } else {
    StopAudioOrEnd(kStopDisable, 0);
  }
  return *this;
}

SendFrameTrace& SendFrameTrace::SetVideoUnmuted(bool value) {
  if (value == unmute_video_)
    return *this;
  unmute_video_ = value;
  if (value) {
    if (!initializing_)
      SendBeginSendFrameEvent(kFrameKindVideo, kBeginUnmute);
  } else {
    StopVideoKind(kFrameKindVideo, kStopMute, 0);
  }
  return *this;
}

SendFrameTrace& SendFrameTrace::SetVideoEnabled(bool value) {
  if (value == enable_video_)
    return *this;
  enable_video_ = value;
  if (value) {
    if (!initializing_)
      SendBeginSendFrameEvent(kFrameKindVideo, kBeginEnable);
  } else {
    StopVideoKind(kFrameKindVideo, kStopDisable, 0);
  }
  return *this;
}

SendFrameTrace& SendFrameTrace::SetAudioSourceExternal(bool value) {
  if (value == external_audio_source_)
    return *this;
  external_audio_source_ = value;
  StopAudioOrEnd(value ? kStopDisable : kStopStopPush, 0);
  if (value)
    enable_audio_ = false;
  else
    push_audio_ = false;
  return *this;
}

SendFrameTrace& SendFrameTrace::SetAudioPushed(bool value, int64_t detail) {
  if (value == push_audio_)
    return *this;
  push_audio_ = value;
  if (value) {
    if (!initializing_)
      SendBeginSendFrameEvent(kFrameKindAudio, kBeginPush);
  } else {
    StopAudioOrEnd(kStopStopPush, detail);
  }
  return *this;
}

SendFrameTrace& SendFrameTrace::SetVideoSourceExternal(bool value) {
  if (value == external_video_source_)
    return *this;
  external_video_source_ = value;
  StopVideoKind(kFrameKindVideo, value ? kStopDisable : kStopStopPush, 0);
  if (value)
    enable_video_ = false;
  else
    push_video_ = false;
  return *this;
}

SendFrameTrace& SendFrameTrace::SetVideoPushed(bool value, int64_t detail) {
  if (value == push_video_)
    return *this;
  push_video_ = value;
  if (value) {
    if (!initializing_)
      SendBeginSendFrameEvent(VideoKind(), kBeginPush);
  } else {
    StopVideoKind(VideoKind(), kStopStopPush, detail);
  }
  return *this;
}

SendFrameTrace& SendFrameTrace::SetAutoPublish(bool value) {
  auto_publish_ = value;
  return *this;
}

SendFrameTrace& SendFrameTrace::SetPublished(bool value) {
  if (auto_publish_ || value == published_)
    return *this;
  published_ = value;
  if (value) {
    if (!initializing_)
      SendBeginSendFrameEvent(kFrameKindAll, kBeginPublish);
  } else {
    StopAudioOrEnd(kStopUnpublish, 0);
    StopVideoKind(VideoKind(), kStopUnpublish, 0);
  }
  return *this;
}

SendFrameTrace& SendFrameTrace::SetOnDemandPublish(bool value) {
  ondemand_publish_ = value;
  return *this;
}

SendFrameTrace& SendFrameTrace::SetVideoOnDemand(bool value) {
  if (!ondemand_publish_ || value == ondemand_)
    return *this;
  ondemand_ = value;
  if (value) {
    if (!initializing_)
      SendBeginSendFrameEvent(VideoKind(), kBeginOnDemand);
  } else {
    StopVideoKind(VideoKind(), kStopNoDemand, 0);
  }
  return *this;
}

SendFrameTrace& SendFrameTrace::SetP2p(bool value) {
  const bool changed = value != p2p_;
  p2p_ = value;
  if (changed && value && !initializing_) {
    SendBeginSendFrameEvent(kFrameKindAll, kBeginP2p);
    return *this;
  }
  if (!changed)
    return *this;
  // A session begun only because the path became direct is dropped without
  // any event when that no longer holds.
  for (KindState* state : {&audio_, &video_}) {
    if (state->begin_reason == kBeginP2p && state->in_flight)
      state->in_flight = false;
  }
  return *this;
}

bool SendFrameTrace::CanBegin(int32_t kind) const {
  if (!login_ || !publisher_)
    return false;
  const bool demanded = ondemand_ || !ondemand_publish_;
  switch (kind) {
    case kFrameKindAudio:
      return (auto_publish_ || published_) && unmute_audio_ &&
             (external_audio_source_ ? push_audio_ : enable_audio_);
    case kFrameKindVideo:
      return (auto_publish_ || published_) && demanded && unmute_video_ &&
             (external_video_source_ ? push_video_ : enable_video_);
    case kFrameKindScreenVideo:
      return published_ && demanded && push_video_;
    default:
      return false;
  }
}

void SendFrameTrace::SendBeginSendFrameEvent(int32_t kind, int32_t reason) {
  if (kind == kFrameKindAll) {
    BeginKind(VideoKind(), reason);
    BeginKind(kFrameKindAudio, reason);
    return;
  }
  BeginKind(kind, reason);
}

void SendFrameTrace::BeginKind(int32_t kind, int32_t reason) {
  if (kind < 1 || kind > 3 || !CanBegin(kind))
    return;
  KindState& state = State(kind);
  ++state.counter;
  state.in_flight = true;
  state.begin_time_ms = clock_();
  state.begin_reason = reason;
  const uint16_t id = FrameTraceSessionId(state.counter, session_id_modulus_);

  FirstFrameEventArgs args;
  args.event_type = MakeEventSlot<int32_t>(FIRSTFRAMEINFO_EVENTTYPE_BEGIN_SEND);
  args.media_type = MakeEventSlot<int32_t>(sft::MediaTypeOfKind(kind));
  args.event_session_id = MakeEventSlot<uint32_t>(id);
  args.session_cycle = MakeEventSlot<int32_t>(
      static_cast<int32_t>(state.counter / session_id_modulus_));
  args.begin_type = MakeEventSlot<int32_t>(sft::BeginType(reason));
  args.source_type =
      MakeEventSlot<int32_t>((kind == kFrameKindAudio ? external_audio_source_
                                                      : external_video_source_)
                                 ? FIRSTFRAMEINFO_SOURCETYPE_EXTERNAL_CAPTURE
                                 : FIRSTFRAMEINFO_SOURCETYPE_INTERNAL_CAPTURE);
  ReportRtcFirstFrame(*engine_, room_key(), args);

  if (kind == kFrameKindAudio) {
    sft::Log("SendBeginSendFrameEvent")
        << "begin send audio frame, event_session_id: " << id
        << ", because of: " << BeginReasonText(reason);
  } else {
    sft::Log("SendBeginSendFrameEvent")
        << "begin send " << sft::VideoText(kind)
        << " frame, event_session_id: " << id
        << ", because of: " << BeginReasonText(reason);
  }
  if (listener_)
    listener_->OnFrameEventBegin(kind == kFrameKindAudio ? 1 : 2, id);
  NotifyObserver(kind, id, 0);
}

void SendFrameTrace::SendStopSendFrameEvent(int32_t kind,
                                            int32_t reason,
                                            int64_t detail) {
  if (kind == kFrameKindAll) {
    StopKind(kFrameKindAudio, reason, detail);
    StopKind(VideoKind(), reason, detail);
    return;
  }
  StopKind(kind, reason, detail);
}

void SendFrameTrace::StopKind(int32_t kind, int32_t reason, int64_t detail) {
  if (kind < 1 || kind > 3)
    return;
  KindState& state = State(kind);
  const uint16_t id = FrameTraceSessionId(state.counter, session_id_modulus_);
  if (id == state.last_ended_id) {
    state.in_flight = false;
    return;
  }
  state.in_flight = false;
  state.last_ended_id = id;

  FirstFrameEventArgs args;
  args.event_type = MakeEventSlot<int32_t>(FIRSTFRAMEINFO_EVENTTYPE_SENT_END);
  args.media_type = MakeEventSlot<int32_t>(sft::MediaTypeOfKind(kind));
  args.event_session_id = MakeEventSlot<uint32_t>(id);
  args.session_cycle = MakeEventSlot<int32_t>(
      static_cast<int32_t>(state.counter / session_id_modulus_));
  args.begin_type = MakeEventSlot<int32_t>(sft::BeginType(state.begin_reason));
  args.begin_time_ms = MakeEventSlot<int64_t>(state.begin_time_ms);
  args.success = MakeEventSlot(false);
  args.stop_reason = MakeEventSlot<int32_t>(sft::StopValue(reason));
  if (reason == kStopStopPush)
    args.stop_detail = MakeEventSlot<int32_t>(static_cast<int32_t>(detail));
  else if (reason == kStopTimeout)
    args.stop_detail = MakeEventSlot<int32_t>(timeout_ms_);
  args.pc_session_id = MakeEventSlot(pc_session_id_);
  args.capture_session_id =
      MakeEventSlot(kind == kFrameKindAudio ? audio_capture_session_id_
                                            : video_capture_session_id_);
  args.source_type =
      MakeEventSlot<int32_t>((kind == kFrameKindAudio ? external_audio_source_
                                                      : external_video_source_)
                                 ? FIRSTFRAMEINFO_SOURCETYPE_EXTERNAL_CAPTURE
                                 : FIRSTFRAMEINFO_SOURCETYPE_INTERNAL_CAPTURE);
  ReportRtcFirstFrame(*engine_, room_key(), args);

  if (kind == kFrameKindAudio) {
    sft::Log("SendStopSendFrameEvent")
        << "failed send audio frame, event_session_id: " << id
        << ", because of: " << StopReasonText(reason);
  } else {
    sft::Log("SendStopSendFrameEvent")
        << "failed send " << sft::VideoText(kind)
        << " frame, event_session_id: " << id
        << ", because of: " << StopReasonText(reason);
  }
  if (listener_)
    listener_->OnFrameEventEnd(kind == kFrameKindAudio ? 1 : 2);
  NotifyObserver(kind, id, 2);
}

void SendFrameTrace::OnSendFrameSuccess(int32_t media, uint16_t id) {
  int32_t kind;
  if (media == 1)
    kind = kFrameKindAudio;
  else if (media == 2)
    kind = VideoKind();
  else
    return;
  KindState& state = State(kind);
  if (id == 0 || id == state.last_ended_id) {
    state.in_flight = false;
    return;
  }
  state.in_flight = false;
  state.last_ended_id = id;

  FirstFrameEventArgs args;
  args.event_type = MakeEventSlot<int32_t>(FIRSTFRAMEINFO_EVENTTYPE_SENT_END);
  args.media_type = MakeEventSlot<int32_t>(sft::MediaTypeOfKind(kind));
  args.event_session_id = MakeEventSlot<uint32_t>(id);
  args.session_cycle = MakeEventSlot<int32_t>(
      static_cast<int32_t>(state.counter / session_id_modulus_));
  args.begin_type = MakeEventSlot<int32_t>(sft::BeginType(state.begin_reason));
  args.begin_time_ms = MakeEventSlot<int64_t>(state.begin_time_ms);
  args.success = MakeEventSlot(true);
  args.pc_session_id = MakeEventSlot(pc_session_id_);
  args.capture_session_id =
      MakeEventSlot(kind == kFrameKindAudio ? audio_capture_session_id_
                                            : video_capture_session_id_);
  args.source_type =
      MakeEventSlot<int32_t>((kind == kFrameKindAudio ? external_audio_source_
                                                      : external_video_source_)
                                 ? FIRSTFRAMEINFO_SOURCETYPE_EXTERNAL_CAPTURE
                                 : FIRSTFRAMEINFO_SOURCETYPE_INTERNAL_CAPTURE);
  ReportRtcFirstFrame(*engine_, room_key(), args);

  // The line prints the begin counter itself.
  if (kind == kFrameKindAudio) {
    sft::Log("OnSendFrameSuccess")
        << "send audio frame success, event_session_id: " << state.counter;
  } else {
    sft::Log("OnSendFrameSuccess")
        << "send " << sft::VideoText(kind)
        << " frame success, event_session_id: " << state.counter;
  }
  NotifyObserver(kind, id, 1);
}

bool SendFrameTrace::AudioTimedOut(int64_t now_ms) const {
  return now_ms - audio_.begin_time_ms >= static_cast<int64_t>(timeout_ms_);
}

bool SendFrameTrace::VideoTimedOut(int64_t now_ms) const {
  return now_ms - video_.begin_time_ms >= static_cast<int64_t>(timeout_ms_);
}

void SendFrameTrace::StopOnTimeout(int32_t media) {
  if (media == 1)
    SendStopSendFrameEvent(kFrameKindAudio, kStopTimeout, 0);
  else if (media == 2)
    SendStopSendFrameEvent(VideoKind(), kStopTimeout, 0);
  else
    SendStopSendFrameEvent(kFrameKindAll, kStopTimeout, 0);
}

void SendFrameTrace::NotifyObserver(int32_t kind, uint16_t id, int state) {
  std::shared_ptr<FrameStateObserver> observer = observer_.lock();
  if (!observer)
    return;
  const std::string meta = std::to_string(id);
  vexortc::RtcUser user;
  user.user_id = stream_user_id_.c_str();
  user.meta_data = meta.c_str();
  if (kind == kFrameKindAudio)
    observer->OnAudioFrameSendStateChanged(user, state);
  else if (kind == kFrameKindVideo)
    observer->OnVideoFrameSendStateChanged(user, state);
  else
    observer->OnScreenVideoFrameSendStateChanged(user, state);
}

void SendFrameTrace::Milestone(int32_t which, int32_t media, uint16_t id) {
  if (id == 0)
    return;
  FirstFrameEventArgs args;
  int32_t media_type = FIRSTFRAMEINFO_MEDIATYPE_AUDIO;
  if (media == 2) {
    media_type = is_screen_ ? FIRSTFRAMEINFO_MEDIATYPE_SCREEN_VIDEO
                            : FIRSTFRAMEINFO_MEDIATYPE_VIDEO;
  }
  args.media_type = MakeEventSlot<int32_t>(media_type);
  args.event_session_id = MakeEventSlot<uint32_t>(id);
  args.pc_session_id = MakeEventSlot(pc_session_id_);
  if (which == 0)
    ReportRtcEncodeFirstFrame(*engine_, room_key(), args);
  else if (which == 1)
    ReportRtcFirstFrameEncoded(*engine_, room_key(), args);
  else
    ReportRtcSendFirstPacket(*engine_, room_key(), args);
}

void SendFrameTrace::ReportEncodeFirstFrame(int32_t media, uint16_t id) {
  Milestone(0, media, id);
}

void SendFrameTrace::ReportFirstFrameEncoded(int32_t media, uint16_t id) {
  Milestone(1, media, id);
}

void SendFrameTrace::ReportSendFirstPacket(int32_t media, uint16_t id) {
  Milestone(2, media, id);
}

}  // namespace vexo
