// The messages of one room: user messages (to one user of the room) and room
// messages (to everyone). Each is checked, then sent as a request; refusals
// are reported at once through the room's send-result callbacks with the
// message id: 104 for an empty user id, 103 for a message longer than 65536
// characters, 100 while the room is not joined. Used on the worker queue.
#ifndef ROOM_ROOM_MESSAGE_MODULE_H_
#define ROOM_ROOM_MESSAGE_MODULE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/engine/vexo_basic_engine_context.h"

namespace vexo {

class RTCRoom;
class RTCRoomEventSender;

class RoomMessageModule {
 public:
  RoomMessageModule(const EngineContextRef& engine,
                    std::weak_ptr<RTCRoom> room,
                    std::weak_ptr<RTCRoomEventSender> sender);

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

 private:
  // The refusal code of a message, 0 when it may be sent.
  int32_t Check(const std::string* user_id, size_t length);
  void Send(bool to_user,
            const std::string& user_id,
            const std::string& message,
            bool binary,
            int64_t message_id,
            int32_t config);
  void Report(bool to_user, int64_t message_id, int32_t error);

  EngineContextRef engine_;
  std::weak_ptr<RTCRoom> room_;
  std::weak_ptr<RTCRoomEventSender> sender_;
};

}  // namespace vexo

#endif  // ROOM_ROOM_MESSAGE_MODULE_H_
