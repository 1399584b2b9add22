#include "room/streams/abstract_stream.h"

#include <algorithm>
#include <map>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "room/room_delayed_task.h"
#include "room/session_mux/pc_session_mux.h"
#include "room/signaling/signaling_request.h"
#include "room/signaling/signaling_secret_mask.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace abstract_stream {

constexpr char kSourceFile[] = "abstract_stream";

// The masked copy of an acknowledgement body, without the line feed that
// ends a rewritten JSON text, so that the code follows on the same line.
std::string MaskedAckBody(const std::string& body) {
  std::string masked = MaskSignalingText(body);
  if (!masked.empty() && masked.back() == '\n' &&
      (body.empty() || body.back() != '\n'))
    masked.pop_back();
  return masked;
}

}  // namespace abstract_stream

#define STREAM_LOG(severity, tag, function)                                \
  EngineLogMessage((severity),                                             \
                   SourceLocation(abstract_stream::kSourceFile, __LINE__), \
                   (function), (tag))

AbstractStream::AbstractStream(const EngineContextRef& engine,
                               std::shared_ptr<StreamIdentity> info,
                               const std::string& direction,
                               int32_t kind,
                               std::weak_ptr<PCSessionMux> mux,
                               std::weak_ptr<RTCRoomEventSender> sender,
                               const std::string& text)
    : observer_(this),
      engine_(engine),
      direction_(direction),
      kind_(kind),
      mux_(std::move(mux)),
      has_mux_(!mux_.expired()),
      info_(info ? std::move(info) : std::make_shared<StreamIdentity>()),
      sender_(std::move(sender)),
      text_(text) {
  ResetRetry();
}

AbstractStream::~AbstractStream() {
  observer_.Reset();
  if (std::shared_ptr<PCSessionMux> mux = LockMux()) {
    mux->DetachStream(this);
    ReleaseFromMux(mux.get());
  }
}

void AbstractStream::ReleaseFromMux(PCSessionMux* mux) {
  const std::string& id = info_->media_stream_id;
  if (id.empty())
    return;
  const MediaStreamEntry* entry = mux->FindMediaStream(id);
  if (entry && entry->stream_observer_ != &sdp_observer_)
    return;  // Carried for another stream object.
  if (!entry && !mux->HasPendingOp(id))
    return;
  if (direction_ == "up") {
    mux->Unpublish(id);
    mux->RemoveLocalMediaStream(id);
  } else {
    mux->Unsubscribe(id);
  }
}

void AbstractStream::SdpObserver::OnLocalSdp(
    const std::string& stream_id,
    const std::string& sdp,
    int32_t code,
    const std::string& /*message*/,
    const std::string& /*pc_session_id*/,
    const std::string& event_session_id,
    const std::string& conn_id) {
  if (code != 0)
    return;
  stream_->OnLocalSdp(stream_id, sdp, 0, 0, 0, event_session_id, conn_id);
}

void AbstractStream::SdpObserver::OnCreateSessionDescription(
    const std::string& stream_id,
    int32_t code,
    const std::string& message,
    const std::string& /*pc_session_id*/,
    const std::string& /*event_session_id*/,
    const std::string& /*conn_id*/) {
  stream_->OnCreateSessionDescription(stream_id, code, message);
}

void AbstractStream::SdpObserver::OnSetSessionDescription(
    bool is_local,
    const std::string& stream_id,
    int32_t code,
    const std::string& message,
    const std::string& /*pc_session_id*/,
    const std::string& /*event_session_id*/,
    const std::string& /*conn_id*/) {
  stream_->OnSetSessionDescription(is_local, stream_id, code, message);
}

std::shared_ptr<PCSessionMux> AbstractStream::LockMux() {
  if (!has_mux_)
    return nullptr;
  return mux_.lock();
}

std::string AbstractStream::RoomKey() const {
  return JoinWithUnderscore(info_->room_id, info_->room_session_id);
}

const char* AbstractStream::LogTag() const {
  return direction_ == "down" ? "StreamSubscribe" : "StreamPublish";
}

void AbstractStream::SetState(int32_t state) {
  state_ = state;
  NotifyStreamStateChange(state);
}

void AbstractStream::SetTexts(const std::string& a,
                              const std::string& b,
                              const std::string& c) {
  text_a_ = a;
  text_b_ = b;
  text_c_ = c;
}

void AbstractStream::StartCreateSessionDescription() {
  offer_start_ns_ = SteadyNowNs();
  SetState(1);
  STREAM_LOG(kEngineLogError, LogTag(), "StartCreateSessionDescription")
      << "StartCreateSessionDescription, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id
      << ", event_session_id:" << info_->event_session_id
      << ", media_stream_id:" << info_->media_stream_id;
  ReportRtcBeginCreateOffer(engine_, RoomKey(), direction_ == "down" ? 1 : 0,
                            info_->media_stream_id, info_->user_id,
                            info_->event_session_id, is_screen());
  AttachToMux();
}

void AbstractStream::OnCreateSessionDescription(const std::string&,
                                                int code,
                                                const std::string& message) {
  if (direction_ == "up" || direction_ == "down") {
    STREAM_LOG(kEngineLogError, LogTag(), "OnCreateSessionDescription")
        << "OnCreateSessionDescription, room_id:" << info_->room_id
        << ", user_id:" << info_->user_id
        << ", event_session_id:" << info_->event_session_id;
  }
  ReportRtcCreateOffer(engine_, RoomKey(), code != 0 ? 9999 : 0,
                       direction_ == "up"     ? 0
                       : direction_ == "down" ? 1
                                              : 2,
                       info_->stream_id, info_->user_id,
                       info_->event_session_id,
                       SteadyElapsedMs(offer_start_ns_), is_screen());
  STREAM_LOG(kEngineLogInfo, "Talv", "OnCreateSessionDescription")
      << "rtc_create_offer, room_id:" << info_->room_id
      << ", room_session_id: " << info_->room_session_id
      << ", message:" << message;
  offer_done_ns_ = SteadyNowNs();
  if (code == 1) {
    OnNegotiationFailed();
    OnLocalDescriptionFailed();
  }
}

void AbstractStream::OnLocalSdp(const std::string& media_stream_id,
                                const std::string& sdp,
                                int32_t,
                                int32_t,
                                int32_t,
                                const std::string& event_session_id,
                                const std::string& mux_session) {
  STREAM_LOG(kEngineLogError, LogTag(), "OnLocalSdp")
      << "OnLocalSdp, room_id:" << info_->room_id
      << ", user_id:" << info_->user_id
      << ", event_session_id:" << event_session_id
      << ", media_stream_id:" << media_stream_id;
  if (!info_->media_stream_id.empty() &&
      info_->media_stream_id != media_stream_id)
    return;
  if (info_->event_session_id != event_session_id)
    return;
  mux_session_ = mux_session;
  if (sdp.empty())
    return;
  local_sdp_ = sdp;
  SetState(2);
  SendSignalingRequest();
}

void AbstractStream::OnSetSessionDescription(bool is_local,
                                             const std::string&,
                                             int code,
                                             const std::string& message) {
  ReportRtcSetDescription(
      engine_, RoomKey(), code != 0 ? 9999 : 0, message, is_local ? 1 : 0,
      direction_ == "up" ? 0 : 1, info_->stream_id, info_->user_id,
      info_->event_session_id,
      SteadyElapsedMs(is_local ? offer_done_ns_ : answer_ns_),
      GetTelemetrySessionContext(engine_).media_server_ip, is_screen(),
      info_->audio_session_id);
  if (is_local) {
    if (direction_ == "up" || direction_ == "down") {
      STREAM_LOG(kEngineLogError, LogTag(), "OnSetSessionDescription")
          << "OnSetSessionDescription, room_id:" << info_->room_id
          << ", user_id:" << info_->user_id
          << ", event_session_id:" << info_->event_session_id;
    }
    if (code == 1) {
      OnNegotiationFailed();
      OnLocalDescriptionFailed();
    }
    return;
  }
  if (code == 0) {
    SetState(6);
    return;
  }
  if (code == 1) {
    NotifySetRemoteAnswerSdpFailed();
    OnNegotiationFailed();
    SetState(0);
    RestartNegotiation();
    return;
  }
  NotifySetRemoteAnswerSdpFailed();
  SetState(6);
}

int AbstractStream::StopIfActive() {
  if (IsActive())
    DetachFromMux();
  return 0;
}

void AbstractStream::SetFailReportManager(
    std::weak_ptr<FailReportManager> manager) {
  fail_report_manager_ = std::move(manager);
  NotifyInit();
}

void AbstractStream::EnsureEventSessionId(const std::string&) {
  answer_applied_ = false;
  if (info_->event_session_id.empty())
    info_->event_session_id = CreateRandomHexString32();
  std::shared_ptr<PCSessionMux> mux = LockMux();
  if (mux && info_->stream_index == 1) {
    if (direction_ == "up")
      mux->SetScreenPublishMediaStreamId(info_->media_stream_id);
    else
      mux->SetScreenSubscribeMediaStreamId(info_->media_stream_id);
  }
}

void AbstractStream::DetachFromMux() {
  if (std::shared_ptr<PCSessionMux> mux = LockMux()) {
    mux->DetachStream(this);
    ReleaseFromMux(mux.get());
  }
  state_ = 0;
  mux_.reset();
  has_mux_ = false;
}

void AbstractStream::OnSignalingAckCode(int32_t code) {
  std::shared_ptr<PCSessionMux> mux = LockMux();
  if (mux && code == 414)
    mux->RaiseListenerEvent(7, 1);
}

bool AbstractStream::IsActive() {
  return LockMux() != nullptr && state_ != 0;
}

void AbstractStream::OnSignalingRequestFailed(int32_t code) {
  if (local_sdp_.empty())
    return;
  SetState(2);
  ++retry_count_;
  if (retry_elapsed_ > 60000)
    return;
  retry_elapsed_ += retry_interval_;
  retry_interval_ = std::min<uint32_t>(retry_interval_ * 2, 5000);
  if (retry_count_ % 3 == 0)
    OnSignalingAckCode(code);
  ScheduleRetry(retry_interval_);
}

void AbstractStream::ScheduleRetry(uint32_t interval_ms) {
  PostRoomDelayedTask(engine_,
                      SourceLocation(abstract_stream::kSourceFile, __LINE__),
                      interval_ms, observer_.Guard([this] {
                        if (state_ == 2)
                          SendSignalingRequest();
                      }));
}

void AbstractStream::ResetRetry() {
  retry_interval_ = 100;
  retry_elapsed_ = 0;
  retry_count_ = 0;
}

int32_t AbstractStream::SignalingEventNumber(const std::string& operation) {
  static const std::map<std::string, int32_t>* numbers =
      new std::map<std::string, int32_t>{
          {"call-publish", 4},
          {"publish", 5},
          {"call-updateStreamAttributes", 6},
          {"updateStreamAttributes", 7},
          {"call-unpublish", 8},
          {"unpublish", 9},
          {"call-subscribe", 10},
          {"subscribe", 11},
          {"call-updateSubscribe", 12},
          {"updateSubscribe", 13},
          {"call-unsubscribe", 14},
          {"unsubscribe", 15},
          {"on-streamFailed", 30},
          {"call-updatePublishStreamChannel", 35},
          {"updatePublishStreamChannel", 36},
      };
  auto it = numbers->find(operation);
  return it == numbers->end() ? 34 : it->second;
}

void AbstractStream::ReportSignalingRequest(int32_t code,
                                            const std::string& operation,
                                            const std::string& body,
                                            int64_t elapsed_ms) {
  std::shared_ptr<PCSessionMux> mux = LockMux();
  ReportRtcSignaling(engine_, RoomKey(), code, MaskSignalingText(body),
                     SignalingEventNumber(operation), info_->event_session_id,
                     info_->stream_id, info_->user_id, "", direction_ == "down",
                     elapsed_ms, mux ? mux->HalfRoundTrip() : 0, is_screen(),
                     "");
}

void AbstractStream::ReportSignalingResponse(int32_t code,
                                             const std::string& stream_id,
                                             const std::string& body,
                                             const std::string& operation,
                                             int64_t sent_ns) {
  int32_t reported = code;
  if (code == 0)
    reported = 9999;
  else if (code == 200)
    reported = (operation == "publish" && stream_id.empty()) ? 9993 : 0;
  std::string message;
  if (!body.empty())
    message = abstract_stream::MaskedAckBody(body) +
              ", code: " + std::to_string(code);
  std::shared_ptr<PCSessionMux> mux = LockMux();
  ReportRtcSignaling(engine_, RoomKey(), reported, message,
                     SignalingEventNumber(operation), info_->event_session_id,
                     info_->stream_id, info_->user_id, "", direction_ == "down",
                     SteadyElapsedMs(sent_ns), mux ? mux->HalfRoundTrip() : 0,
                     is_screen(), "");
}

void AbstractStream::ApplyRemoteSDP(const RemoteAnswer& answer,
                                    int32_t value_a,
                                    uint8_t value_b) {
  if (answer.type != "answer" && answer.type != "incranswer") {
    if (direction_ == "up") {
      STREAM_LOG(kEngineLogError, "StreamPublish", "ApplyRemoteSDP")
          << "ApplyRemoteSDP. sdp type incorrect type:" << answer.type;
    }
    return;
  }
  // The answer's ICE password stays out of the log.
  STREAM_LOG(kEngineLogInfo, "Talv", "ApplyRemoteSDP")
      << "rtc_recv_answer, room_id:" << info_->room_id
      << ", room_session_id:" << info_->room_session_id
      << " message: " << MaskSdpSecrets(answer.sdp);
  ReportRtcRecvAnswer(engine_, RoomKey(), 0, answer.type != "answer",
                      answer.value, direction_ != "up", info_->stream_id,
                      info_->user_id, info_->event_session_id,
                      SteadyElapsedMs(request_ns_),
                      GetTelemetrySessionContext(engine_).media_server_ip,
                      is_screen(), info_->audio_session_id);
  answer_ns_ = SteadyNowNs();
  std::shared_ptr<PCSessionMux> mux = LockMux();
  if (!mux)
    return;
  state_ = 5;
  answer_applied_ = true;
  NotifyStreamStateChange(5);
  mux->SetRemoteSdp(answer.sdp, *info_, answer.value, answer.text,
                    answer.type == "incranswer", value_b, value_a);
  // A stream that the mux negotiates gets the answer applied to the shared
  // peer connection; its outcome comes back through OnSetSessionDescription.
  const MediaStreamEntry* entry = mux->FindMediaStream(info_->media_stream_id);
  if (entry && entry->stream_observer_ == &sdp_observer_) {
    mux->SetRemoteSdp(answer.sdp, info_->media_stream_id, answer.value,
                      answer.type, answer.type == "incranswer", value_b != 0,
                      value_a);
  }
}

void AbstractStream::OnSignalingStreamFailEvent(const StreamFailEvent& event) {
  if (event.event_session_id != info_->event_session_id) {
    STREAM_LOG(kEngineLogError, "Room", "OnSignalingStreamFailEvent")
        << "OnSignalingStreamFailEvent. session_id is not right";
    return;
  }
  NotifyStreamFailed();
  ReportSignalingRequest(event.code == 0 ? 9993 : event.code, "on-streamFailed",
                         event.reason, 0);
  SetState(0);
  RestartNegotiation();
}

void AbstractStream::OnIceFailed() {
  NotifyIceFailed();
  OnNegotiationFailed();
}

#undef STREAM_LOG

}  // namespace vexo
