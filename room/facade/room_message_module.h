// The messages of one room: user messages (to one user of the room) and room
// messages (to everyone), sent and received. Each send is checked, then sent
// as a request: a "p2p" request on bus type 0x1001e for a user message, a
// "customMessage" request on 0x1000c for a room message (binary as Base64
// text). Refusals are reported at once through the room's send-result
// callbacks with the message id: 104 for an empty user id, 103 for a message
// longer than 65536 octets, 100 while the room is not joined. Results and
// messages of other users come back as acknowledgements (0x1000d) and
// pushed events (0x1000f).
//
// The module follows its room core as a RoomStateObserver: the core tells it
// the local user id, the room state and the session id as they change; the
// module never reads them from the core.
//
// Threads: sends, the state notifications and every handler run on the
// worker queue. The bus handlers run on the publishing thread: they check
// the room and session ids against the module's own copies (read under the
// module's lock, as the worker queue may change them meanwhile), then post.
// Handlers and tasks are guarded by the module's SharedObserver;
// destruction waits for a running handler and makes later ones do nothing.
#ifndef ROOM_FACADE_ROOM_MESSAGE_MODULE_H_
#define ROOM_FACADE_ROOM_MESSAGE_MODULE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "room/core/message_statistics.h"
#include "room/core/rtc_room.h"
#include "room/shared_observer.h"

namespace vexo {

class BusMessage;
class CustomMessageAck;
class CustomMessageEvent;
class CustomMessageRequest;
class P2pEvent;
class RTCRoomEventSender;

class RoomMessageModule : public RoomStateObserver {
 public:
  // `room_state` and `session_id` are the room core's at construction;
  // `message_statistics`: the engine's message counters as the room core
  // was made with them; every sent, acknowledged, failed and received
  // message is counted there while they live.
  RoomMessageModule(const EngineContextRef& engine,
                    const std::string& room_id,
                    const std::string& user_id,
                    int32_t room_state,
                    const std::string& session_id,
                    std::weak_ptr<RTCRoomEventSender> sender,
                    MessageStatistics message_statistics);
  ~RoomMessageModule() override;
  RoomMessageModule(const RoomMessageModule&) = delete;
  RoomMessageModule& operator=(const RoomMessageModule&) = delete;

  // RoomStateObserver: the user id and the state, and the session id, as
  // the room core changes them. The room id given is not used.
  void OnStateChanged(const std::string& room_id,
                      const std::string& user_id,
                      int32_t state) override;
  void OnSessionChanged(const std::string& room_id,
                        const std::string& session_id) override;

  void SendUserMessage(const std::string& user_id,
                       const std::string& message,
                       int64_t message_id,
                       int32_t config,
                       int32_t channel_type);
  void SendUserBinaryMessage(const std::string& user_id,
                             int32_t length,
                             std::shared_ptr<const std::string> data,
                             int64_t message_id,
                             int32_t config,
                             int32_t channel_type);
  void SendRoomMessage(const std::string& message, int64_t message_id);
  void SendRoomBinaryMessage(int32_t length,
                             std::shared_ptr<const std::string> data,
                             int64_t message_id);

  // Bus handlers (publishing thread).
  void OnAckMessage(const BusMessage& message);
  void OnPushMessage(const BusMessage& message);

  // Worker-queue handlers.
  void HandleRoomMessageAck(const CustomMessageAck& ack,
                            const CustomMessageRequest& request);
  void OnSignalingRoomMessageEvent(const CustomMessageEvent& event);
  void OnSignalingUserMessageEvent(const P2pEvent& event);

 private:
  // The refusal code of a message, 0 when it may be sent.
  int32_t Check(const std::string* user_id, size_t length);
  void SendUser(const std::string& user_id,
                const std::string& message,
                bool binary,
                int64_t message_id,
                int32_t config,
                int32_t channel_type,
                size_t check_length);
  void SendRoom(const std::string& message,
                bool binary,
                int64_t message_id,
                size_t check_length);
  void Report(bool to_user, int64_t message_id, int32_t error);
  void OnSignalingUserFeedbackMsgEvent(const P2pEvent& event);
  // Strict Base64 ("=" padding, whole text); false, with one warning line,
  // when the text does not decode.
  bool DecodeBinary(const std::string& text,
                    const char* where,
                    std::string* out);
  void PostToWorker(std::function<void()> task);
  // True when `room_id` and `session_id` are this module's room and its
  // current session.
  bool IsOwnSession(const std::string& room_id, const std::string& session_id);
  std::string own_user_id();
  std::string own_session_id();

  SharedObserver observer_;
  EngineContextRef engine_;
  const std::string room_id_;
  // Written by the state notifications on the worker queue, read there and
  // by the bus handlers' room check.
  std::mutex ids_mutex_;
  std::string user_id_;
  std::string session_id_;
  std::atomic<int32_t> room_state_;
  std::weak_ptr<RTCRoomEventSender> sender_;
  MessageStatistics message_statistics_;
  std::string subscriber_name_;
};

}  // namespace vexo

#endif  // ROOM_FACADE_ROOM_MESSAGE_MODULE_H_
