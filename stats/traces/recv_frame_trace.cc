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
namespace recv_frame_trace {

constexpr char kStatsTag[] = "Stats";

struct Reason {
  const char* text;
  int32_t value;
};

// Built once per process on first use, then shared.
const std::array<Reason, 9>& BeginReasons() {
  static const std::array<Reason, 9> kTable = {{
      {"login", FIRSTFRAMEINFO_TYPE_LOGIN},
      {"unmute", FIRSTFRAMEINFO_TYPE_UNMUTE},
      {"subscribe", FIRSTFRAMEINFO_TYPE_SUBSCRIBE},
      {"push_track", FIRSTFRAMEINFO_TYPE_PUSH_TRACK},
      {"enable", FIRSTFRAMEINFO_TYPE_ENABLE},
      {"remote_unmute", FIRSTFRAMEINFO_TYPE_REMOTE_UNMUTE},
      {"push", FIRSTFRAMEINFO_TYPE_PUSH},
      {"publish", FIRSTFRAMEINFO_TYPE_PUBLISH},
      {"p2p", FIRSTFRAMEINFO_TYPE_P2P},
  }};
  return kTable;
}

const std::array<Reason, 10>& StopReasons() {
  static const std::array<Reason, 10> kTable = {{
      {"leave_room", FIRSTFRAMEINFO_REASON_LEAVE_ROOM},
      {"mute", FIRSTFRAMEINFO_REASON_MUTE},
      {"unsubscribe", FIRSTFRAMEINFO_REASON_UNSUBSCRIBE},
      {"remove_track", FIRSTFRAMEINFO_REASON_REMOVE_TRACK},
      {"disable", FIRSTFRAMEINFO_REASON_DISABLE},
      {"remote_mute", FIRSTFRAMEINFO_REASON_REMOTE_MUTE},
      {"stop_push", FIRSTFRAMEINFO_REASON_STOP_PUSH},
      {"unpublish", FIRSTFRAMEINFO_REASON_UNPUBLISH},
      {"timeout", FIRSTFRAMEINFO_REASON_TIMEOUT},
      {"user_leave", FIRSTFRAMEINFO_REASON_USER_LEAVE},
  }};
  return kTable;
}

int32_t BeginType(int32_t reason) {
  if (reason < 0 || reason >= 9)
    return FIRSTFRAMEINFO_TYPE_LOGIN;
  return BeginReasons()[reason].value;
}

int32_t StopValue(int32_t reason) {
  if (reason < 0 || reason >= 10)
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
                          SourceLocation("recv_frame_trace", __LINE__),
                          function, kStatsTag);
}

std::string PairKey(uint16_t local_id, uint16_t remote_id) {
  return std::to_string(local_id) + "_" + std::to_string(remote_id);
}

}  // namespace recv_frame_trace

namespace rft = recv_frame_trace;

std::string RecvFrameTrace::BeginReasonText(int32_t reason) {
  if (reason < 0 || reason >= 9)
    return "invalid";
  return rft::BeginReasons()[reason].text;
}

std::string RecvFrameTrace::StopReasonText(int32_t reason) {
  if (reason < 0 || reason >= 10)
    return "invalid";
  return rft::StopReasons()[reason].text;
}

RecvFrameTrace::RecvFrameTrace(const EngineContextRef& engine,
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

std::string RecvFrameTrace::room_key() const {
  return JoinWithUnderscore(room_id_, session_id_);
}

uint16_t RecvFrameTrace::CurrentId(int32_t media) const {
  const KindState& state = media == 1 ? audio_ : video_;
  return FrameTraceSessionId(state.counter, session_id_modulus_);
}

void RecvFrameTrace::SetCounterForTesting(int32_t media, uint64_t counter) {
  (media == 1 ? audio_ : video_).counter = counter;
}

RecvFrameTrace& RecvFrameTrace::SetListener(FrameTraceListener* listener) {
  listener_ = listener;
  if (!listener_)
    return *this;
  const uint16_t video_id = CurrentId(2);
  if (video_id != video_.track_session_id)
    listener_->OnFrameEventBegin(2, video_id);
  const uint16_t audio_id = CurrentId(1);
  if (audio_id != audio_.track_session_id)
    listener_->OnFrameEventBegin(1, audio_id);
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetObserver(
    std::weak_ptr<FrameStateObserver> observer) {
  observer_ = std::move(observer);
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetTimeout(int32_t timeout_ms) {
  timeout_ms_ = timeout_ms;
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetPcSessionId(const std::string& id) {
  pc_session_id_ = id;
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetRemoteRtcSessionId(const std::string& id) {
  remote_rtc_session_id_ = id;
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetClock(FrameTraceClock clock) {
  clock_ = clock ? clock : &WallClockNowMs;
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetTrackSessionId(int32_t media, uint16_t id) {
  if (media == 1)
    audio_.track_session_id = id;
  else if (media == 2 && !is_screen_)
    video_.track_session_id = id;
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetRemoteEventSessionIds(int64_t value) {
  if (value == 0)
    return *this;
  video_.remote_id = static_cast<uint16_t>(value % 100000);
  audio_.remote_id = static_cast<uint16_t>(value / 100000);
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetDelayHint(int32_t value) {
  if (!audio_.in_flight)
    audio_.delay_hint = value;
  if (!video_.in_flight)
    video_.delay_hint = value;
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetAccurateVideoStall(bool value) {
  accurate_video_stall_ = value;
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetNetworkType(int32_t value) {
  if (value == network_type_)
    return *this;
  network_type_ = value;
  if (initializing_ || !listener_ || !accurate_video_stall_)
    return *this;
  if (value != 0) {
    if (VideoReceivable())
      listener_->OnVideoResumed();
  } else {
    listener_->OnVideoPaused();
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::Build(int32_t reason) {
  initializing_ = false;
  rft::Log("Build") << "recv frame trace"
                    << ", stream_user_id: " << stream_user_id_
                    << ", screen: " << int{is_screen_}
                    << ", login: " << int{login_}
                    << ", auto subscribe: " << int{auto_subscribe_}
                    << ", stream_id: " << stream_id_
                    << ", unmute audio: " << int{unmute_audio_}
                    << ", enable audio: " << int{enable_audio_}
                    << ", unmute video: " << int{unmute_video_}
                    << ", enable video: " << int{enable_video_}
                    << ", external audio source: "
                    << int{external_audio_source_}
                    << ", external video source: "
                    << int{external_video_source_}
                    << ", push audio: " << int{push_audio_}
                    << ", push video: " << int{push_video_}
                    << ", unmute remote audio: " << int{unmute_remote_audio_}
                    << ", unmute remote video: " << int{unmute_remote_video_}
                    << ", multi chat mode: " << int{multi_chat_mode_}
                    << ", push track: " << int{push_track_};
  if (is_screen_) {
    SendBeginRecvFrameEvent(kFrameKindScreenVideo, reason);
  } else {
    SendBeginRecvFrameEvent(kFrameKindAudio, reason);
    SendBeginRecvFrameEvent(kFrameKindVideo, reason);
  }
  return *this;
}

void RecvFrameTrace::StopAudioIfInFlight(int32_t reason) {
  if (audio_.in_flight)
    SendStopRecvFrameEvent(kFrameKindAudio, reason);
}

void RecvFrameTrace::StopVideoIfInFlight(int32_t kind, int32_t reason) {
  if (video_.in_flight)
    SendStopRecvFrameEvent(kind, reason);
}

// After a video condition was cleared: the remote video track stops counting
// expected-video time, unless the video can still arrive over a network.
void RecvFrameTrace::PauseRule() {
  if (initializing_ || !accurate_video_stall_ || !listener_)
    return;
  if (VideoReceivable() && network_type_ != 0)
    return;
  listener_->OnVideoPaused();
}

RecvFrameTrace& RecvFrameTrace::SetLogin(bool value) {
  if (value == login_)
    return *this;
  login_ = value;
  if (value) {
    if (!initializing_)
      SendBeginRecvFrameEvent(kFrameKindAll, kBeginLogin);
  } else {
    StopAudioIfInFlight(kStopLeaveRoom);
    StopVideoIfInFlight(VideoKind(), kStopLeaveRoom);
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetAudioUnmuted(bool value) {
  if (value == unmute_audio_)
    return *this;
  unmute_audio_ = value;
  if (value) {
    if (!initializing_)
      SendBeginRecvFrameEvent(kFrameKindAudio, kBeginRemoteUnmute);
  } else {
    StopAudioIfInFlight(kStopRemoteMute);
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetAudioEnabled(bool value) {
  if (value == enable_audio_)
    return *this;
  enable_audio_ = value;
  if (value) {
    if (!initializing_)
      SendBeginRecvFrameEvent(kFrameKindAudio, kBeginEnable);
  } else {
    StopAudioIfInFlight(kStopDisable);
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetVideoUnmuted(bool value) {
  if (value == unmute_video_)
    return *this;
  unmute_video_ = value;
  if (value) {
    if (!initializing_)
      SendBeginRecvFrameEvent(kFrameKindVideo, kBeginRemoteUnmute);
  } else {
    StopVideoIfInFlight(kFrameKindVideo, kStopRemoteMute);
    PauseRule();
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetVideoEnabled(bool value) {
  if (value == enable_video_)
    return *this;
  enable_video_ = value;
  if (value) {
    if (!initializing_)
      SendBeginRecvFrameEvent(kFrameKindVideo, kBeginEnable);
  } else {
    StopVideoIfInFlight(kFrameKindVideo, kStopDisable);
    PauseRule();
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetAudioPushed(bool value) {
  if (!external_audio_source_ || value == push_audio_)
    return *this;
  push_audio_ = value;
  if (value) {
    if (!initializing_)
      SendBeginRecvFrameEvent(kFrameKindAudio, kBeginPush);
  } else {
    StopAudioIfInFlight(kStopStopPush);
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetVideoPushed(bool value) {
  if (!external_video_source_ || value == push_video_)
    return *this;
  push_video_ = value;
  if (value) {
    if (!initializing_)
      SendBeginRecvFrameEvent(VideoKind(), kBeginPush);
  } else {
    StopVideoIfInFlight(VideoKind(), kStopStopPush);
    PauseRule();
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetRemoteAudioUnmuted(bool value) {
  if (value == unmute_remote_audio_)
    return *this;
  unmute_remote_audio_ = value;
  if (value) {
    if (!initializing_)
      SendBeginRecvFrameEvent(kFrameKindAudio, kBeginUnmute);
  } else {
    StopAudioIfInFlight(kStopMute);
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetRemoteVideoUnmuted(bool value) {
  if (value == unmute_remote_video_)
    return *this;
  unmute_remote_video_ = value;
  if (value) {
    if (!initializing_)
      SendBeginRecvFrameEvent(VideoKind(), kBeginUnmute);
  } else {
    StopVideoIfInFlight(VideoKind(), kStopMute);
    PauseRule();
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetSubscribed(bool value) {
  if (auto_subscribe_ || value == subscribed_)
    return *this;
  subscribed_ = value;
  if (value) {
    if (!initializing_)
      SendBeginRecvFrameEvent(kFrameKindAll, kBeginSubscribe);
  } else {
    StopAudioIfInFlight(kStopUnsubscribe);
    StopVideoIfInFlight(VideoKind(), kStopUnsubscribe);
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetAudioSourceExternal(bool value) {
  external_audio_source_ = value;
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetVideoSourceExternal(bool value) {
  external_video_source_ = value;
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetAutoSubscribe(bool value) {
  auto_subscribe_ = value;
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetMultiChatMode(bool value) {
  multi_chat_mode_ = value;
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetPushTrack(bool value) {
  if (value == push_track_)
    return *this;
  push_track_ = value;
  if (value) {
    if (!initializing_ && !is_screen_)
      SendBeginRecvFrameEvent(kFrameKindAudio, kBeginPushTrack);
  } else {
    StopAudioIfInFlight(kStopRemoveTrack);
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetP2p(bool value) {
  const bool changed = value != p2p_;
  p2p_ = value;
  if (!changed)
    return *this;
  if (value && !initializing_) {
    SendBeginRecvFrameEvent(kFrameKindAll, kBeginP2p);
    return *this;
  }
  // A session begun only because the path became direct is dropped without
  // any event when that no longer holds.
  for (KindState* state : {&audio_, &video_}) {
    if (state->begin_reason == kBeginP2p && state->in_flight)
      state->in_flight = false;
  }
  return *this;
}

RecvFrameTrace& RecvFrameTrace::SetStreamId(const std::string& stream_id) {
  if (!stream_id_.empty() && !stream_id.empty())
    return *this;
  stream_id_ = stream_id;
  if (!stream_id_.empty()) {
    if (!initializing_)
      SendBeginRecvFrameEvent(kFrameKindAll, kBeginPublish);
    return *this;
  }
  StopAudioIfInFlight(kStopUnpublish);
  StopVideoIfInFlight(VideoKind(), kStopUnpublish);
  return *this;
}

bool RecvFrameTrace::CanBegin(int32_t kind) const {
  if (!login_ || !(auto_subscribe_ || subscribed_))
    return false;
  switch (kind) {
    case kFrameKindAudio:
      return (push_track_ || !multi_chat_mode_) && unmute_remote_audio_ &&
             unmute_audio_ &&
             (external_audio_source_ ? push_audio_ : enable_audio_);
    case kFrameKindVideo:
      return unmute_remote_video_ && unmute_video_ &&
             (external_video_source_ ? push_video_ : enable_video_);
    case kFrameKindScreenVideo:
      return unmute_remote_video_ && push_video_;
    default:
      return false;
  }
}

void RecvFrameTrace::SendBeginRecvFrameEvent(int32_t kind, int32_t reason) {
  if (kind == kFrameKindAll) {
    BeginKind(kFrameKindAudio, reason);
    BeginKind(VideoKind(), reason);
    return;
  }
  BeginKind(kind, reason);
}

void RecvFrameTrace::BeginKind(int32_t kind, int32_t reason) {
  if (kind < 1 || kind > 3 || !CanBegin(kind))
    return;
  KindState& state = State(kind);
  // A begin whose success was already seen stays out of flight.
  state.in_flight = state.end_count <= state.begin_count;
  ++state.begin_count;
  state.renewed = reason < kBeginEnable || reason == kBeginP2p;
  if (state.renewed || state.counter == 0)
    ++state.counter;
  state.begin_time_ms = clock_();
  state.begin_reason = reason;
  const uint16_t id = FrameTraceSessionId(state.counter, session_id_modulus_);

  FirstFrameEventArgs args;
  args.event_type = MakeEventSlot<int32_t>(FIRSTFRAMEINFO_EVENTTYPE_BEGIN_RECV);
  args.media_type = MakeEventSlot<int32_t>(rft::MediaTypeOfKind(kind));
  args.event_session_id = MakeEventSlot<uint32_t>(id);
  args.session_cycle = MakeEventSlot<int32_t>(
      static_cast<int32_t>(state.counter / session_id_modulus_));
  args.begin_type = MakeEventSlot<int32_t>(rft::BeginType(reason));
  args.remote_event_session_id = MakeEventSlot<uint32_t>(state.remote_id);
  args.stream_user_id = MakeEventSlot(stream_user_id_);
  args.remote_rtc_session_id = MakeEventSlot(remote_rtc_session_id_);
  args.delay_hint =
      MakeEventSlot<int32_t>(state.renewed ? 0 : state.delay_hint);
  ReportRtcFirstFrame(*engine_, room_key(), args);

  if (kind == kFrameKindAudio) {
    rft::Log("SendBeginRecvFrameEvent")
        << "begin recv audio frame, stream_user_id: " << stream_user_id_
        << ", event_session_id: " << id
        << ", because of: " << BeginReasonText(reason);
  } else {
    rft::Log("SendBeginRecvFrameEvent")
        << "begin recv " << rft::VideoText(kind)
        << " frame, stream_user_id: " << stream_user_id_
        << ", event_session_id: " << id
        << ", because of: " << BeginReasonText(reason);
  }
  if (listener_)
    listener_->OnFrameEventBegin(kind == kFrameKindAudio ? 1 : 2, id);
  NotifyObserver(kind, id, 0);
}

void RecvFrameTrace::SendStopRecvFrameEvent(int32_t kind, int32_t reason) {
  if (kind == kFrameKindAll) {
    StopKind(kFrameKindAudio, reason);
    StopKind(VideoKind(), reason);
    return;
  }
  StopKind(kind, reason);
}

void RecvFrameTrace::StopKind(int32_t kind, int32_t reason) {
  if (kind < 1 || kind > 3)
    return;
  KindState& state = State(kind);
  const uint16_t id = FrameTraceSessionId(state.counter, session_id_modulus_);
  state.in_flight = false;
  ++state.end_count;
  state.end_key = rft::PairKey(id, state.remote_id);

  FirstFrameEventArgs args;
  args.event_type = MakeEventSlot<int32_t>(FIRSTFRAMEINFO_EVENTTYPE_RECV_END);
  args.media_type = MakeEventSlot<int32_t>(rft::MediaTypeOfKind(kind));
  args.event_session_id = MakeEventSlot<uint32_t>(id);
  args.session_cycle = MakeEventSlot<int32_t>(
      static_cast<int32_t>(state.counter / session_id_modulus_));
  args.begin_type = MakeEventSlot<int32_t>(rft::BeginType(state.begin_reason));
  args.remote_event_session_id = MakeEventSlot<uint32_t>(state.remote_id);
  args.begin_time_ms = MakeEventSlot<int64_t>(state.begin_time_ms);
  args.success = MakeEventSlot(false);
  args.stop_reason = MakeEventSlot<int32_t>(rft::StopValue(reason));
  args.stream_user_id = MakeEventSlot(stream_user_id_);
  args.remote_rtc_session_id = MakeEventSlot(remote_rtc_session_id_);
  if (reason == kStopTimeout)
    args.stop_detail = MakeEventSlot<int32_t>(timeout_ms_);
  args.pc_session_id = MakeEventSlot(pc_session_id_);
  ReportRtcFirstFrame(*engine_, room_key(), args);

  if (kind == kFrameKindAudio) {
    rft::Log("SendStopRecvFrameEvent")
        << "failed recv audio frame, stream_user_id: " << stream_user_id_
        << ", event_session_id: " << id
        << ", remote_event_session_id: " << state.remote_id
        << ", because of: " << StopReasonText(reason);
  } else {
    rft::Log("SendStopRecvFrameEvent")
        << "failed recv " << rft::VideoText(kind)
        << " frame, stream_user_id: " << stream_user_id_
        << ", event_session_id: " << id
        << ", remote_event_session_id: " << state.remote_id
        << ", because of: " << StopReasonText(reason);
  }
  if (listener_)
    listener_->OnFrameEventEnd(kind == kFrameKindAudio ? 1 : 2);
  NotifyObserver(kind, id, 2);
}

void RecvFrameTrace::OnRecvFrameSuccess(int32_t media,
                                        uint16_t local_id,
                                        uint16_t remote_id) {
  int32_t kind;
  if (media == 1)
    kind = kFrameKindAudio;
  else if (media == 2)
    kind = VideoKind();
  else
    return;
  if (kind != kFrameKindAudio && accurate_video_stall_ && network_type_ != 0 &&
      listener_)
    listener_->OnVideoResumed();
  KindState& state = State(kind);
  if (local_id == 0 || remote_id == 0) {
    state.in_flight = false;
    return;
  }
  const std::string key = rft::PairKey(local_id, remote_id);
  if (key == state.end_key) {
    state.in_flight = false;
    return;
  }
  state.remote_id = remote_id;
  state.in_flight = false;
  ++state.end_count;
  state.end_key = key;
  const uint16_t id = FrameTraceSessionId(state.counter, session_id_modulus_);

  FirstFrameEventArgs args;
  args.event_type = MakeEventSlot<int32_t>(FIRSTFRAMEINFO_EVENTTYPE_RECV_END);
  args.media_type = MakeEventSlot<int32_t>(rft::MediaTypeOfKind(kind));
  args.event_session_id = MakeEventSlot<uint32_t>(id);
  args.session_cycle = MakeEventSlot<int32_t>(
      static_cast<int32_t>(state.counter / session_id_modulus_));
  args.begin_type = MakeEventSlot<int32_t>(rft::BeginType(state.begin_reason));
  args.remote_event_session_id = MakeEventSlot<uint32_t>(remote_id);
  args.begin_time_ms = MakeEventSlot<int64_t>(state.begin_time_ms);
  args.success = MakeEventSlot(true);
  args.stream_user_id = MakeEventSlot(stream_user_id_);
  args.remote_rtc_session_id = MakeEventSlot(remote_rtc_session_id_);
  args.delay_hint =
      MakeEventSlot<int32_t>(state.renewed ? 0 : state.delay_hint);
  args.pc_session_id = MakeEventSlot(pc_session_id_);
  ReportRtcFirstFrame(*engine_, room_key(), args);

  // As on the send side the line prints the session counter itself.
  if (kind == kFrameKindAudio) {
    rft::Log("OnRecvFrameSuccess")
        << "recv audio frame success"
        << ", stream_user_id: " << stream_user_id_
        << ", event_session_id: " << state.counter
        << ", remote_event_session_id: " << state.remote_id;
  } else {
    rft::Log("OnRecvFrameSuccess")
        << "recv " << rft::VideoText(kind)
        << " frame success, stream_user_id: " << stream_user_id_
        << ", event_session_id: " << state.counter
        << ", remote_event_session_id: " << state.remote_id;
  }
  NotifyObserver(kind, id, 1);
}

void RecvFrameTrace::Stop(int32_t media, int32_t reason) {
  if (media == 1)
    SendStopRecvFrameEvent(kFrameKindAudio, reason);
  else if (media == 2)
    SendStopRecvFrameEvent(VideoKind(), reason);
  else
    SendStopRecvFrameEvent(kFrameKindAll, reason);
}

bool RecvFrameTrace::AudioTimedOut(int64_t now_ms) const {
  return now_ms - audio_.begin_time_ms >= static_cast<int64_t>(timeout_ms_);
}

bool RecvFrameTrace::VideoTimedOut(int64_t now_ms) const {
  return now_ms - video_.begin_time_ms >= static_cast<int64_t>(timeout_ms_);
}

void RecvFrameTrace::NotifyObserver(int32_t kind, uint16_t id, int state) {
  std::shared_ptr<FrameStateObserver> observer = observer_.lock();
  if (!observer)
    return;
  const std::string meta = std::to_string(id);
  vexortc::RtcUser user;
  user.user_id = stream_user_id_.c_str();
  user.meta_data = meta.c_str();
  if (kind == kFrameKindAudio)
    observer->OnAudioFramePlayStateChanged(user, state);
  else if (kind == kFrameKindVideo)
    observer->OnVideoFramePlayStateChanged(user, state);
  else
    observer->OnScreenVideoFramePlayStateChanged(user, state);
}

void RecvFrameTrace::Milestone(int32_t which,
                               int32_t media,
                               uint16_t local_id,
                               uint16_t remote_id) {
  if (local_id == 0 || remote_id == 0)
    return;
  FirstFrameEventArgs args;
  args.media_type = MakeEventSlot<int32_t>(
      media == 2 ? rft::MediaTypeOfKind(VideoKind())
                 : static_cast<int32_t>(FIRSTFRAMEINFO_MEDIATYPE_AUDIO));
  args.stream_user_id = MakeEventSlot(stream_user_id_);
  args.event_session_id =
      MakeEventSlot<uint32_t>(CurrentId(media == 1 ? 1 : 2));
  args.pc_session_id = MakeEventSlot(pc_session_id_);
  args.remote_event_session_id = MakeEventSlot<uint32_t>(remote_id);
  args.remote_rtc_session_id = MakeEventSlot(remote_rtc_session_id_);
  if (which == 0)
    ReportRtcRecvFirstPacket(*engine_, room_key(), args);
  else if (which == 1)
    ReportRtcRecvFirstFrame(*engine_, room_key(), args);
  else
    ReportRtcDecodeFirstFrame(*engine_, room_key(), args);
}

void RecvFrameTrace::ReportRecvFirstPacket(int32_t media,
                                           uint16_t local_id,
                                           uint16_t remote_id) {
  Milestone(0, media, local_id, remote_id);
}

void RecvFrameTrace::ReportRecvFirstFrame(int32_t media,
                                          uint16_t local_id,
                                          uint16_t remote_id) {
  Milestone(1, media, local_id, remote_id);
}

void RecvFrameTrace::ReportDecodeFirstFrame(int32_t media,
                                            uint16_t local_id,
                                            uint16_t remote_id) {
  Milestone(2, media, local_id, remote_id);
}

}  // namespace vexo
