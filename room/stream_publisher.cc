#include "room/stream_publisher.h"

#include "base/engine/engine_clock.h"
#include "base/engine/message_bus.h"
#include "room/pc_session_mux.h"
#include "room/room_bus_params.h"
#include "room/signaling_ack.h"
#include "room/signaling_request.h"
#include "room/vexo_rtc_room_event_sender.h"

namespace vexo {

void PostRoomRequest(const EngineContextRef& engine,
                     const std::shared_ptr<SignalingRequest>& request) {
  BusMessage message(roomparam::kRequestObjectType, VEXO_FROM_HERE);
  message.AddParam("request_obj",
                   std::make_shared<BusParam>(
                       request, std::make_shared<std::string>("Obj")));
  message.Post(engine);
}

RemoteAnswer ParseRemoteAnswer(const SignalingSdp& relay) {
  RemoteAnswer answer;
  answer.type = relay.type;
  answer.sdp = relay.sdp;
  answer.value = relay.sequenceId;
  return answer;
}

StreamPublisher::StreamPublisher(const EngineContextRef& engine,
                                 std::shared_ptr<StreamIdentity> info,
                                 std::weak_ptr<PCSessionMux> mux,
                                 std::weak_ptr<RTCRoomEventSender> sender,
                                 RoomPublisherOwner* owner)
    : AbstractStream(engine,
                     std::move(info),
                     "up",
                     0,
                     std::move(mux),
                     std::move(sender),
                     ""),
      owner_(owner) {}

StreamPublisher::~StreamPublisher() = default;

void StreamPublisher::Start() {
  if (state_ != 0)
    return;
  RestartNegotiation();
}

void StreamPublisher::RestartNegotiation() {
  EnsureEventSessionId("");
  StartCreateSessionDescription();
}

void StreamPublisher::Stop(int32_t reason) {
  stop_reason_ = reason;
  DetachFromMux();
  if (info_->stream_id.empty())
    return;
  auto request = std::make_shared<UnpublishRequest>();
  request->roomId = info_->room_id;
  request->sessionId = info_->room_session_id;
  request->eventSessionId = info_->event_session_id;
  request->streamId = info_->stream_id;
  PostRoomRequest(engine_, request);
  ReportSignalingRequest(0, "call-unpublish", "", 0);
}

void StreamPublisher::SetStreamFlags(bool audio, bool video) {
  audio_ = audio;
  video_ = video;
}

void StreamPublisher::AttachToMux() {
  if (std::shared_ptr<PCSessionMux> mux = LockMux())
    mux->AttachStream(this);
}

void StreamPublisher::SendSignalingRequest() {
  if (state_ != 2)
    return;
  SetState(3);
  auto request = std::make_shared<PublishRequest>();
  request->roomId = info_->room_id;
  request->sessionId = info_->room_session_id;
  request->eventSessionId = info_->event_session_id;
  request->sdpInfo.sdp = local_sdp_;
  request->sdpInfo.type = "offer";
  request->screen = is_screen();
  request->audio = audio_;
  request->video = video_;
  request->peerConnectionId = mux_session_;
  request->attributes.audiostream = audio_;
  request->attributes.videostream = video_;
  request->attributes.channelName = channel_name_;
  request_ns_ = SteadyNowNs();
  PostRoomRequest(engine_, request);
  ReportSignalingRequest(0, "call-publish", "", 0);
}

void StreamPublisher::OnSignalingPublishAck(const SignalingAck& ack,
                                            const SignalingRequest&) {
  SetState(4);
  const PublishAck* publish = dynamic_cast<const PublishAck*>(&ack);
  RemoteAnswer answer =
      publish ? ParseRemoteAnswer(publish->relayMessage) : RemoteAnswer();
  ReportSignalingResponse(ack.code, answer.sdp, "", "publish", request_ns_);
  if (ack.code == 200) {
    ResetRetry();
    std::string stream_id = publish ? publish->streamId : std::string();
    if (!stream_id.empty())
      info_->stream_id = stream_id;
    if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
      sender->OnStreamPublishSucceed(info_->user_id.c_str(), is_screen());
    if (!answer.sdp.empty())
      ApplyRemoteSDP(answer, 0, 0);
  } else if (ack.code >= 500 && ack.code <= 599) {
    OnSignalingRequestFailed(ack.code);
  }
  OnSignalingAckCode(ack.code);
}

void StreamPublisher::OnSignalingUnPublishAck(const SignalingAck& ack,
                                              const SignalingRequest&) {
  ReportSignalingResponse(ack.code, "", "", "unpublish", request_ns_);
}

void StreamPublisher::OnSignalingUpdateStreamAttrAck(const SignalingAck& ack,
                                                     const SignalingRequest&) {
  ReportSignalingResponse(ack.code, "", "", "updateStreamAttributes",
                          request_ns_);
}

void StreamPublisher::NotifyStreamStateChange(int32_t state) {
  states_.push_back(state);
}

}  // namespace vexo
