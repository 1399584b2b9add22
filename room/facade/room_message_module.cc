#include "room/facade/room_message_module.h"

#include <algorithm>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/base64.h"
#include "room/room_bus_params.h"
#include "room/room_delayed_task.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_request.h"
#include "room/streams/stream_publisher.h"
#include "room/vexo_rtc_room_event_sender.h"

namespace vexo {
namespace room_message_module {

constexpr size_t kMaxMessageLength = 65536;
constexpr char kSourceFile[] = "vexo_rtc_room_message_module";

// The octets of a binary message: the given length of the data, never more
// than the data holds.
std::string BinaryPayload(int32_t length,
                          const std::shared_ptr<const std::string>& data) {
  if (!data || length <= 0)
    return std::string();
  return data->substr(0, static_cast<size_t>(length));
}

// The length a binary message is checked with: the caller's length (a
// negative one is refused as too long).
size_t BinaryCheckLength(int32_t length) {
  return length < 0 ? kMaxMessageLength + 1 : static_cast<size_t>(length);
}

}  // namespace room_message_module

#define MESSAGE_LOG(severity, function, module)                                \
  EngineLogMessage(severity,                                                   \
                   SourceLocation(room_message_module::kSourceFile, __LINE__), \
                   function, module)

RoomMessageModule::RoomMessageModule(const EngineContextRef& engine,
                                     const std::string& room_id,
                                     const std::string& user_id,
                                     int32_t room_state,
                                     const std::string& session_id,
                                     std::weak_ptr<RTCRoomEventSender> sender,
                                     MessageStatistics message_statistics)
    : observer_(this),
      engine_(engine),
      room_id_(room_id),
      user_id_(user_id),
      session_id_(session_id),
      room_state_(room_state),
      sender_(std::move(sender)),
      message_statistics_(std::move(message_statistics)),
      subscriber_name_(roomparam::PointerText(this)) {
  MessageBus::Subscribe(
      roomparam::kAckMessageType,
      [ref = observer_.Share()](const BusMessage& m) {
        SharedObserverReadLock<RoomMessageModule> lock(ref);
        if (lock.get())
          lock.get()->OnAckMessage(m);
      },
      subscriber_name_, engine_);
  MessageBus::Subscribe(
      roomparam::kPushMessageType,
      [ref = observer_.Share()](const BusMessage& m) {
        SharedObserverReadLock<RoomMessageModule> lock(ref);
        if (lock.get())
          lock.get()->OnPushMessage(m);
      },
      subscriber_name_, engine_);
}

RoomMessageModule::~RoomMessageModule() {
  MessageBus::Unsubscribe(roomparam::kAckMessageType, subscriber_name_,
                          engine_);
  MessageBus::Unsubscribe(roomparam::kPushMessageType, subscriber_name_,
                          engine_);
  observer_.Reset();
}

void RoomMessageModule::OnStateChanged(const std::string&,
                                       const std::string& user_id,
                                       int32_t state) {
  {
    std::lock_guard<std::mutex> lock(ids_mutex_);
    user_id_ = user_id;
  }
  room_state_.store(state);
}

void RoomMessageModule::OnSessionChanged(const std::string&,
                                         const std::string& session_id) {
  std::lock_guard<std::mutex> lock(ids_mutex_);
  session_id_ = session_id;
}

std::string RoomMessageModule::own_user_id() {
  std::lock_guard<std::mutex> lock(ids_mutex_);
  return user_id_;
}

std::string RoomMessageModule::own_session_id() {
  std::lock_guard<std::mutex> lock(ids_mutex_);
  return session_id_;
}

bool RoomMessageModule::IsOwnSession(const std::string& room_id,
                                     const std::string& session_id) {
  if (room_id != room_id_)
    return false;
  std::lock_guard<std::mutex> lock(ids_mutex_);
  return session_id == session_id_;
}

void RoomMessageModule::PostToWorker(std::function<void()> task) {
  std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock();
  if (!queue)
    return;
  queue->PostTask(SourceLocation(room_message_module::kSourceFile, __LINE__),
                  observer_.Guard(std::move(task)));
}

int32_t RoomMessageModule::Check(const std::string* user_id, size_t length) {
  if (user_id && user_id->empty())
    return 104;
  if (length > room_message_module::kMaxMessageLength)
    return 103;
  if (room_state_.load() != 3)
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

void RoomMessageModule::SendUser(const std::string& user_id,
                                 const std::string& message,
                                 bool binary,
                                 int64_t message_id,
                                 int32_t config,
                                 int32_t channel_type,
                                 size_t check_length) {
  const char* name = binary ? "SendUserBinaryMessage" : "SendUserMessage";
  int32_t error = Check(&user_id, check_length);
  if (error != 0) {
    MESSAGE_LOG(kEngineLogWarning, name, "Rtm")
        << name << ", message id: " << message_id << ", error code: " << error
        << ", peer user id: " << user_id;
    Report(true, message_id, error);
    return;
  }
  auto request = std::make_shared<P2pRequest>();
  request->roomId = room_id_;
  request->sessionId = own_session_id();
  request->ver = 2;
  request->id = message_id;
  request->binary = binary;
  request->time = SteadyNowMs();
  request->app = engine_.app_id();
  request->room = room_id_;
  request->from = own_user_id();
  request->to = user_id;
  request->msg = message;
  request->send_flag = 1;
  request->message_length = static_cast<int32_t>(message.size());
  request->message_config = config;
  request->reserved = 0;
  BusMessage bus(roomparam::kUserMessageType,
                 SourceLocation(room_message_module::kSourceFile, __LINE__));
  bus.AddParam("request_obj",
               std::make_shared<BusParam>(
                   request, std::make_shared<std::string>("Obj")));
  bus.AddParam("channel_type", roomparam::MakeIntParam(channel_type));
  bus.Post(engine_);
  if (binary && (message_id < 6 || message_id % 300 == 0)) {
    MESSAGE_LOG(kEngineLogInfo, "SendUserBinaryMessage", "Room")
        << "SendUserBinaryMessage msgid : " << message_id;
  }
}

void RoomMessageModule::SendRoom(const std::string& message,
                                 bool binary,
                                 int64_t message_id,
                                 size_t check_length) {
  const char* name = binary ? "SendRoomBinaryMessage" : "SendRoomMessage";
  int32_t error = Check(nullptr, check_length);
  if (error != 0) {
    MESSAGE_LOG(kEngineLogWarning, name, "Rtm")
        << name << ", message id: " << message_id << ", error code: " << error;
    Report(false, message_id, error);
    return;
  }
  auto request = std::make_shared<CustomMessageRequest>();
  request->roomId = room_id_;
  request->sessionId = own_session_id();
  request->eventSessionId = CreateRandomHexString32();
  request->binary = binary;
  request->message = binary ? rtc::Base64::Encode(message) : message;
  request->room_message_id = message_id;
  PostRoomRequest(engine_, request);
  message_statistics_.RecordRoomMessageSent(
      own_user_id(), room_id_, SteadyNowMs(), message_id, binary,
      static_cast<int32_t>(message.size()));
}

void RoomMessageModule::SendUserMessage(const std::string& user_id,
                                        const std::string& message,
                                        int64_t message_id,
                                        int32_t config,
                                        int32_t channel_type) {
  SendUser(user_id, message, false, message_id, config, channel_type,
           message.size());
}

void RoomMessageModule::SendUserBinaryMessage(
    const std::string& user_id,
    int32_t length,
    std::shared_ptr<const std::string> data,
    int64_t message_id,
    int32_t config,
    int32_t channel_type) {
  SendUser(user_id, room_message_module::BinaryPayload(length, data), true,
           message_id, config, channel_type,
           room_message_module::BinaryCheckLength(length));
}

void RoomMessageModule::SendRoomMessage(const std::string& message,
                                        int64_t message_id) {
  SendRoom(message, false, message_id, message.size());
}

void RoomMessageModule::SendRoomBinaryMessage(
    int32_t length,
    std::shared_ptr<const std::string> data,
    int64_t message_id) {
  SendRoom(room_message_module::BinaryPayload(length, data), true, message_id,
           room_message_module::BinaryCheckLength(length));
}

void RoomMessageModule::OnAckMessage(const BusMessage& message) {
  auto ack = std::static_pointer_cast<SignalingAck>(
      BusMessage::GetParam(message, "ack_name"));
  auto request = std::static_pointer_cast<SignalingRequest>(
      BusMessage::GetParam(message, "request_obj"));
  if (!ack || !request || ack->Kind() != kAckCustomMessage)
    return;
  auto custom_ack = std::dynamic_pointer_cast<CustomMessageAck>(ack);
  auto custom_request =
      std::dynamic_pointer_cast<CustomMessageRequest>(request);
  if (!custom_ack || !custom_request ||
      !IsOwnSession(custom_request->roomId, custom_request->sessionId))
    return;
  PostToWorker([this, custom_ack, custom_request] {
    HandleRoomMessageAck(*custom_ack, *custom_request);
  });
}

void RoomMessageModule::OnPushMessage(const BusMessage& message) {
  auto event = std::static_pointer_cast<SignalingEvent>(
      BusMessage::GetParam(message, "push_name"));
  if (!event)
    return;
  if (event->Kind() == kEventCustomMessage) {
    auto custom = std::dynamic_pointer_cast<CustomMessageEvent>(event);
    if (!custom || !IsOwnSession(custom->roomId, custom->sessionId))
      return;
    PostToWorker([this, custom] { OnSignalingRoomMessageEvent(*custom); });
  } else if (event->Kind() == kEventP2p) {
    // "p2p" bodies carry no session id: matched by the room alone.
    auto p2p = std::dynamic_pointer_cast<P2pEvent>(event);
    if (!p2p || p2p->room != room_id_)
      return;
    PostToWorker([this, p2p] { OnSignalingUserMessageEvent(*p2p); });
  }
}

void RoomMessageModule::HandleRoomMessageAck(
    const CustomMessageAck& ack,
    const CustomMessageRequest& request) {
  int64_t elapsed_ms =
      std::max<int64_t>(0, (SteadyNowNs() - request.sendTime) / 1000000);
  if (message_statistics_.alive()) {
    if (ack.code == 200) {
      message_statistics_.RecordRoomMessageAcked(ack.roomId, elapsed_ms,
                                                 request.room_message_id);
    } else {
      message_statistics_.RecordRoomMessageFailed(
          ack.roomId, request.room_message_id, ack.code);
      MESSAGE_LOG(kEngineLogWarning, "HandleRoomMessageAck", "Rtm")
          << "RoomMessageSendResult, message id: " << request.room_message_id
          << ", error code: " << ack.code << ", room id: " << ack.roomId
          << ", binary: " << (request.binary ? 1 : 0);
    }
  }
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
    sender->OnRoomMessageSendResult(request.room_message_id, ack.code);
}

bool RoomMessageModule::DecodeBinary(const std::string& text,
                                     const char* where,
                                     std::string* out) {
  size_t used = 0;
  if (rtc::Base64::DecodeFromArray(text.data(), text.size(),
                                   rtc::Base64::DO_STRICT, out, &used) &&
      used == text.size()) {
    return true;
  }
  MESSAGE_LOG(kEngineLogWarning, where, "Rtm")
      << where << ": binary message dropped, its Base64 text does not decode"
      << ", size: " << text.size();
  out->clear();
  return false;
}

void RoomMessageModule::OnSignalingRoomMessageEvent(
    const CustomMessageEvent& event) {
  int32_t size = 0;
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
    if (event.binary) {
      std::string payload;
      if (!DecodeBinary(event.message, "OnSignalingRoomMessageEvent", &payload))
        return;
      size = static_cast<int32_t>(payload.size());
      sender->OnRoomBinaryMessageReceived(
          event.clientId.c_str(), size,
          reinterpret_cast<const uint8_t*>(payload.data()));
    } else {
      size = static_cast<int32_t>(event.message.size());
      sender->OnRoomMessageReceived(event.clientId.c_str(),
                                    event.message.c_str());
    }
  }
  message_statistics_.RecordRoomMessageReceived(
      event.clientId, own_user_id(), event.roomId, SteadyNowMs(), size);
}

void RoomMessageModule::OnSignalingUserMessageEvent(const P2pEvent& event) {
  if (event.dir == 1) {
    OnSignalingUserFeedbackMsgEvent(event);
    return;
  }
  if (!event.to.empty() && event.to != own_user_id())
    return;
  const int64_t received_ms = SteadyNowMs();
  int32_t size = 0;
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock()) {
    if (event.binary) {
      std::string payload;
      if (event.rawBody)
        payload = event.msg;
      else if (!DecodeBinary(event.msg, "OnSignalingUserMessageEvent",
                             &payload))
        return;
      size = static_cast<int32_t>(payload.size());
      const auto* data = reinterpret_cast<const uint8_t*>(payload.data());
      if (!event.to.empty())
        sender->OnUserBinaryMessageReceived(event.from.c_str(), size, data);
      else
        sender->OnRoomBinaryMessageReceived(event.from.c_str(), size, data);
    } else {
      size = static_cast<int32_t>(event.msg.size());
      if (!event.to.empty())
        sender->OnUserMessageReceived(event.from.c_str(), event.msg.c_str());
      else
        sender->OnRoomMessageReceived(event.from.c_str(), event.msg.c_str());
    }
  }
  message_statistics_.RecordUserMessageReceived(event.from, event.to,
                                                event.room, received_ms, 0,
                                                size, event.channelType);
}

void RoomMessageModule::OnSignalingUserFeedbackMsgEvent(const P2pEvent& event) {
  if (event.from != own_user_id())
    return;
  if (message_statistics_.alive()) {
    if (event.err != 0) {
      message_statistics_.RecordUserMessageFailed(
          event.to, event.room, event.id, 0, event.err, event.channelType);
      MESSAGE_LOG(kEngineLogWarning, "OnSignalingUserFeedbackMsgEvent", "Rtm")
          << "UserMessageSendResult, message id: " << event.id
          << ", error code: " << event.err << ", peer user id: " << event.to
          << ", binary: " << (event.binary ? 1 : 0);
    } else {
      int64_t round_trip = std::max<int64_t>(0, RoomNowMs() - event.time);
      message_statistics_.RecordUserMessageDelivered(
          event.to, event.room, round_trip, event.s2e_time, event.s2s_time,
          event.id, 0, event.channelType);
    }
  }
  if (std::shared_ptr<RTCRoomEventSender> sender = sender_.lock())
    sender->OnUserMessageSendResult(event.id, event.err);
}

#undef MESSAGE_LOG

}  // namespace vexo
