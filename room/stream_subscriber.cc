#include "room/stream_subscriber.h"

#include "base/engine/engine_clock.h"
#include "room/pc_session_mux.h"
#include "room/signaling_ack.h"
#include "room/signaling_request.h"
#include "room/stream_publisher.h"
#include "room/vexo_rtc_room_event_sender.h"

namespace vexo {

StreamSubscriber::StreamSubscriber(const EngineContextRef& engine,
                                   std::shared_ptr<StreamIdentity> info,
                                   std::weak_ptr<PCSessionMux> mux,
                                   std::weak_ptr<RTCRoomEventSender> sender,
                                   const SignalingStreamRecord& stream)
    : AbstractStream(engine,
                     std::move(info),
                     "down",
                     0,
                     std::move(mux),
                     std::move(sender),
                     ""),
      stream_(stream) {}

StreamSubscriber::~StreamSubscriber() = default;

void StreamSubscriber::Start() {
  if (state_ != 0)
    return;
  RestartNegotiation();
}

void StreamSubscriber::RestartNegotiation() {
  EnsureEventSessionId("");
  StartCreateSessionDescription();
}

void StreamSubscriber::Stop(int32_t reason) {
  (void)reason;
  bool was_negotiating = state_ >= 3;
  DetachFromMux();
  if (!was_negotiating)
    return;
  auto request = std::make_shared<UnsubscribeRequest>();
  request->roomId = info_->room_id;
  request->sessionId = info_->room_session_id;
  request->eventSessionId = info_->event_session_id;
  request->streamId = info_->stream_id;
  request->audio = want_audio_;
  request->video = want_video_;
  PostRoomRequest(engine_, request);
  ReportSignalingRequest(0, "call-unsubscribe", "", 0);
}

void StreamSubscriber::SetWantedMedia(bool audio, bool video) {
  want_audio_ = audio;
  want_video_ = video;
}

void StreamSubscriber::AttachToMux() {
  if (std::shared_ptr<PCSessionMux> mux = LockMux())
    mux->AttachStream(this);
}

void StreamSubscriber::SendSignalingRequest() {
  if (state_ != 2)
    return;
  SetState(3);
  auto request = std::make_shared<SubscribeRequest>();
  request->roomId = info_->room_id;
  request->sessionId = info_->room_session_id;
  request->eventSessionId = info_->event_session_id;
  request->streamId = info_->stream_id;
  request->sdpInfo.sdp = local_sdp_;
  request->sdpInfo.type = "offer";
  request->audio = want_audio_;
  request->video = want_video_;
  request->screen = is_screen();
  request->config.audio = want_audio_;
  request->config.video = want_video_;
  request_ns_ = SteadyNowNs();
  PostRoomRequest(engine_, request);
  ReportSignalingRequest(0, "call-subscribe", "", 0);
}

void StreamSubscriber::OnSignalingSubscribeAck(
    const SignalingAck& ack,
    const SignalingRequest& request) {
  // The answer to a predecessor's request (same stream, other event
  // session) is not this subscriber's.
  if (request.eventSessionId != info_->event_session_id)
    return;
  SetState(4);
  const SubscribeAck* subscribe = dynamic_cast<const SubscribeAck*>(&ack);
  RemoteAnswer answer =
      subscribe ? ParseRemoteAnswer(subscribe->relayMessage) : RemoteAnswer();
  ReportSignalingResponse(ack.code, answer.sdp, "", "subscribe", request_ns_);
  if (ack.code == 200) {
    ResetRetry();
    if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
      vexortc::SubscribeConfig config;
      config.is_screen = is_screen();
      config.sub_audio = want_audio_;
      config.sub_video = want_video_;
      sender->OnStreamSubscribed(0, info_->user_id.c_str(), config);
    }
    if (!answer.sdp.empty())
      ApplyRemoteSDP(answer, 0, 0);
  } else if (ack.code >= 500 && ack.code <= 599) {
    OnSignalingRequestFailed(ack.code);
  }
  OnSignalingAckCode(ack.code);
}

void StreamSubscriber::OnSignalingUpdateSubAck(
    const SignalingAck& ack,
    const SignalingRequest& request) {
  if (request.eventSessionId != info_->event_session_id)
    return;
  ReportSignalingResponse(ack.code, "", "", "updateSubscribe", request_ns_);
}

void StreamSubscriber::OnSignalingUnSubscribeAck(
    const SignalingAck& ack,
    const SignalingRequest& request) {
  if (request.eventSessionId != info_->event_session_id)
    return;
  ReportSignalingResponse(ack.code, "", "", "unsubscribe", request_ns_);
}

void StreamSubscriber::NotifyStreamStateChange(int32_t state) {
  states_.push_back(state);
}

}  // namespace vexo
