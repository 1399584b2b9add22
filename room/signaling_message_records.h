// The signaling request and acknowledgement records that the signaling
// manager publishes on the engine's bus for every request it sends (type
// 0x1000C, parameter "request_obj") and every acknowledgement it receives
// (type 0x1000D, parameter "ack_name"). Readers only look at the fields
// below.
#ifndef ROOM_SIGNALING_MESSAGE_RECORDS_H_
#define ROOM_SIGNALING_MESSAGE_RECORDS_H_

#include <cstdint>
#include <string>

namespace vexo {

enum SignalingBusMessageType : int32_t {
  kBusSignalingRequest = 0x1000C,
  kBusSignalingAck = 0x1000D,
  // A room to drop from the room manager: "room_id" (text), "is_common"
  // (bool).
  kBusRoomRemoval = 0x10029,
};

struct SignalingRequestRecord {
  std::string name;  // "joinRoom", "reconnected", "leaveRoom", ...
  std::string room_id;
};

struct SignalingAckRecord {
  std::string name;  // "joinRoom", "leaveRoom", ...
  std::string room_id;
  int32_t code = 0;
};

}  // namespace vexo

#endif  // ROOM_SIGNALING_MESSAGE_RECORDS_H_
