#include "room/core/room_signaling_dispatcher.h"

#include <memory>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "room/core/rtc_room.h"
#include "room/room_bus_params.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_request.h"

namespace vexo {

RoomSignalingDispatcher::RoomSignalingDispatcher(const EngineContextRef& engine,
                                                 RTCRoom* room,
                                                 const std::string& room_id)
    : guard_(this), engine_(engine) {
  subscriber_name_ = roomparam::PointerText(this);
  MessageBus::Subscribe(
      roomparam::kAckMessageType,
      [ref = guard_.Share()](const BusMessage& m) {
        SharedObserverReadLock<RoomSignalingDispatcher> lock(ref);
        if (lock.get())
          lock.get()->OnAckMessage(m);
      },
      subscriber_name_, engine_);
  MessageBus::Subscribe(
      roomparam::kPushMessageType,
      [ref = guard_.Share()](const BusMessage& m) {
        SharedObserverReadLock<RoomSignalingDispatcher> lock(ref);
        if (lock.get())
          lock.get()->OnPushMessage(m);
      },
      subscriber_name_, engine_);
  room_ = room;
  room_id_ = room_id;
}

RoomSignalingDispatcher::~RoomSignalingDispatcher() {
  guard_.Reset();
  MessageBus::Unsubscribe(roomparam::kAckMessageType, subscriber_name_,
                          engine_);
  MessageBus::Unsubscribe(roomparam::kPushMessageType, subscriber_name_,
                          engine_);
  room_ = nullptr;
}

bool RoomSignalingDispatcher::MatchesRoomSession(
    const std::string& room_id,
    const std::string& session_id) const {
  if (!room_)
    return false;
  if (room_id != room_id_)
    return false;
  return room_->session_id() == session_id;
}

void RoomSignalingDispatcher::PostToWorker(std::function<void()> task) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue)
    return;
  queue->PostTask(VEXO_FROM_HERE, guard_.Guard(std::move(task)));
}

void RoomSignalingDispatcher::OnAckMessage(const BusMessage& message) {
  auto ack = std::static_pointer_cast<SignalingAck>(
      BusMessage::GetParam(message, "ack_name"));
  auto request = std::static_pointer_cast<SignalingRequest>(
      BusMessage::GetParam(message, "request_obj"));
  if (!ack || !request)
    return;
  switch (ack->Kind()) {
    case kAckJoinRoom:
    case kAckLeaveRoom:
    case kAckUpdateToken:
    case kAckPublish:
    case kAckSubscribe:
    case kAckUpdateSubscribe:
    case kAckUnpublish:
    case kAckUnsubscribe:
    case kAckUpdateStreamAttributes:
    case kAckUpdateUserAttributes:
    case kAckControlMessage:
    case kAckUpdatePublishStreamChannel:
    case kAckUpdateSubscribeStreamChannel:
    case kAckForwardStream:
      break;
    default:
      return;
  }
  PostToWorker([this, ack, request] {
    if (!room_ || !MatchesRoomSession(request->roomId, request->sessionId))
      return;
    switch (ack->Kind()) {
      case kAckJoinRoom:
        room_->OnSignalingJoinRoomAck(*ack, *request);
        break;
      case kAckLeaveRoom:
        room_->OnSignalingLeaveRoomAck(*ack, *request);
        break;
      case kAckUpdateToken:
        room_->OnSignalingUpdateTokenAck(*ack, *request);
        break;
      case kAckPublish:
        room_->OnSignalingPublishAck(*ack, *request);
        break;
      case kAckSubscribe:
        room_->OnSignalingSubscribeAck(*ack, *request);
        break;
      case kAckUpdateSubscribe:
        room_->OnSignalingUpdateSubAck(*ack, *request);
        break;
      case kAckUnpublish:
        room_->OnSignalingUnPublishAck(*ack, *request);
        break;
      case kAckUnsubscribe:
        room_->OnSignalingUnSubscribeAck(*ack, *request);
        break;
      case kAckUpdateStreamAttributes:
        room_->OnSignalingUpdateStreamAttrAck(*ack, *request);
        break;
      case kAckUpdateUserAttributes:
        room_->OnSignalingUpdateUserAttrAck(*ack, *request);
        break;
      case kAckControlMessage:
        room_->OnSignalingControlMessageAck(*ack, *request);
        break;
      case kAckUpdatePublishStreamChannel:
        room_->OnSignalingUpdatePubStreamChannelAck(*ack, *request);
        break;
      case kAckUpdateSubscribeStreamChannel:
        room_->OnSignalingUpdateSubStreamChannelAck(*ack, *request);
        break;
      case kAckForwardStream:
        room_->OnSignalingForwardStreamAck(*ack, *request);
        break;
      default:
        break;
    }
  });
}

void RoomSignalingDispatcher::OnPushMessage(const BusMessage& message) {
  auto event = std::static_pointer_cast<SignalingEvent>(
      BusMessage::GetParam(message, "push_name"));
  if (!event)
    return;
  switch (event->Kind()) {
    case kEventUserConnection:
    case kEventUserConnectionList:
    case kEventUserDisconnection:
    case kEventUserTokenWillExpire:
    case kEventUserDisconnectionList:
    case kEventUpdateUserAttributes:
    case kEventAddStream:
    case kEventAddStreamList:
    case kEventPushStream:
    case kEventRemoveStream:
    case kEventRemoveStreamList:
    case kEventStreamControlMessage:
    case kEventStreamFailed:
    case kEventUpdateStreamAttributes:
    case kEventUpdateRoomAttributes:
    case kEventPushTrack:
    case kEventRemoveTrack:
    case kEventPostProcessingMessage:
    case kEventEngineControlMessage:
    case kEventStreamChannelChange:
    case kEventForwardDstRoomUserKick:
    case kEventPushClientConfig:
      break;
    default:
      return;
  }
  PostToWorker([this, event] {
    if (!room_)
      return;
    const int32_t kind = event->Kind();
    // These kinds carry no session of the room: matched by room id only.
    if (kind == kEventStreamControlMessage ||
        kind == kEventForwardDstRoomUserKick ||
        kind == kEventPushClientConfig) {
      if (event->roomId != room_id_)
        return;
    } else if (!MatchesRoomSession(event->roomId, event->sessionId)) {
      return;
    }
    const SignalingEvent& e = *event;
    switch (e.Kind()) {
      case kEventUserConnection:
        room_->OnSignalingUserAddEvent(e);
        break;
      case kEventUserConnectionList:
        room_->OnSignalingUserAddListEvent(e);
        break;
      case kEventUserDisconnection:
        room_->OnSignalingUserLeaveEvent(e);
        break;
      case kEventUserTokenWillExpire:
        room_->OnSignalingUserTokenWillExpire(e);
        break;
      case kEventUserDisconnectionList:
        room_->OnSignalingUserLeaveListEvent(e);
        break;
      case kEventUpdateUserAttributes:
        room_->OnSignalingUserAttrUpdateEvent(e);
        break;
      case kEventAddStream:
        room_->OnSignalingStreamAddEvent(e);
        break;
      case kEventAddStreamList:
        room_->OnSignalingStreamAddListEvent(e);
        break;
      case kEventPushStream:
        room_->OnSignalingStreamPushEvent(e);
        break;
      case kEventRemoveStream:
        room_->OnSignalingStreamRemoveEvent(e);
        break;
      case kEventRemoveStreamList:
        room_->OnSignalingStreamRemoveListEvent(e);
        break;
      case kEventStreamControlMessage:
        room_->OnSignalingStreamControlMessageEvent(e);
        break;
      case kEventStreamFailed:
        room_->OnSignalingStreamFailEvent(e);
        break;
      case kEventUpdateStreamAttributes:
        room_->OnSignalingStreamAttrUpdateEvent(e);
        break;
      case kEventUpdateRoomAttributes:
        room_->OnSignalingRoomAttrUpdateEvent(e);
        break;
      case kEventPostProcessingMessage:
        room_->OnSignalingPostProcessingEvent(e);
        break;
      case kEventPushTrack:
        room_->OnSignalingTrackPushEvent(e);
        break;
      case kEventRemoveTrack:
        room_->OnSignalingTrackRemoveEvent(e);
        break;
      case kEventEngineControlMessage:
        room_->OnSignalingControlMsgEvent(e);
        break;
      case kEventStreamChannelChange:
        room_->OnSignalingStreamChannelChangeEvent(e);
        break;
      case kEventForwardDstRoomUserKick:
        room_->OnSignalingForwardDstRoomUserKickEvent(e);
        break;
      case kEventPushClientConfig:
        if (const auto* config = dynamic_cast<const PushClientConfigEvent*>(&e))
          room_->OnSignalingPushClientConfig(*config);
        break;
      default:
        break;
    }
  });
}

}  // namespace vexo
