#include "room/room_message_module.h"

#include <utility>

#include "room/rtc_room.h"
#include "room/signaling_request.h"
#include "room/stream_publisher.h"
#include "room/vexo_rtc_room_event_sender.h"

namespace vexo {
namespace room_message_module {

constexpr size_t kMaxMessageLength = 65536;

}  // namespace room_message_module

RoomMessageModule::RoomMessageModule(const EngineContextRef& engine,
                                     std::weak_ptr<RTCRoom> room,
                                     std::weak_ptr<RTCRoomEventSender> sender)
    : engine_(engine), room_(std::move(room)), sender_(std::move(sender)) {}

int32_t RoomMessageModule::Check(const std::string* user_id, size_t length) {
  if (user_id && user_id->empty())
    return 104;
  if (length > room_message_module::kMaxMessageLength)
    return 103;
  std::shared_ptr<RTCRoom> room = room_.lock();
  if (!room || room->room_state() != 3)
    return 100;
  return 0;
}

void RoomMessageModule::Report(bool to_user,
                               int64_t message_id,
                               int32_t error) {
  std::shared_ptr<RTCRoomEventSender> sender = sender_.lock();
  if (!sender)
    return;
  if (to_user)
    sender->OnUserMessageSendResult(message_id, error);
  else
    sender->OnRoomMessageSendResult(message_id, error);
}

void RoomMessageModule::Send(bool to_user,
                             const std::string& user_id,
                             const std::string& message,
                             bool binary,
                             int64_t message_id,
                             int32_t config) {
  std::shared_ptr<RTCRoom> room = room_.lock();
  if (!room)
    return;
  if (!to_user) {
    auto request = std::make_shared<CustomMessageRequest>();
    request->roomId = room->room_id();
    request->sessionId = room->session_id();
    request->binary = binary;
    request->message = message;
    request->room_message_id = message_id;
    PostRoomRequest(engine_, request);
    return;
  }
  auto request = std::make_shared<P2pRequest>();
  request->roomId = room->room_id();
  request->sessionId = room->session_id();
  request->id = message_id;
  request->binary = binary;
  request->room = room->room_id();
  request->from = room->user_id();
  request->to = user_id;
  request->msg = message;
  request->message_length = static_cast<int32_t>(message.size());
  request->message_config = config;
  PostRoomRequest(engine_, request);
}

void RoomMessageModule::SendUserMessage(const std::string& user_id,
                                        const std::string& message,
                                        int64_t message_id,
                                        int32_t config,
                                        int32_t channel_type) {
  (void)channel_type;
  int32_t error = Check(&user_id, message.size());
  if (error != 0) {
    Report(true, message_id, error);
    return;
  }
  Send(true, user_id, message, false, message_id, config);
}

void RoomMessageModule::SendUserBinaryMessage(
    const std::string& user_id,
    int32_t length,
    std::shared_ptr<const std::string> data,
    int64_t message_id,
    int32_t config,
    int32_t channel_type) {
  (void)channel_type;
  std::string message = data ? *data : std::string();
  int32_t error = Check(&user_id, static_cast<size_t>(length));
  if (error != 0) {
    Report(true, message_id, error);
    return;
  }
  Send(true, user_id, message, true, message_id, config);
}

void RoomMessageModule::SendRoomMessage(const std::string& message,
                                        int64_t message_id) {
  int32_t error = Check(nullptr, message.size());
  if (error != 0) {
    Report(false, message_id, error);
    return;
  }
  Send(false, "", message, false, message_id, 0);
}

void RoomMessageModule::SendRoomBinaryMessage(
    int32_t length,
    std::shared_ptr<const std::string> data,
    int64_t message_id) {
  std::string message = data ? *data : std::string();
  int32_t error = Check(nullptr, static_cast<size_t>(length));
  if (error != 0) {
    Report(false, message_id, error);
    return;
  }
  Send(false, "", message, true, message_id, 0);
}

}  // namespace vexo
