// What readers outside the room take from the signaling request and
// acknowledgement objects on the engine's bus: every request the room sends
// (type 0x1000C, parameter "request_obj", a SignalingRequest) and every
// acknowledgement received (type 0x1000D, parameter "ack_name", a
// SignalingAck, with its request). The *RecordOf functions copy the fields
// below out of those objects.
#ifndef ROOM_SIGNALING_SIGNALING_MESSAGE_RECORDS_H_
#define ROOM_SIGNALING_SIGNALING_MESSAGE_RECORDS_H_

#include <cstdint>
#include <string>

#include "room/signaling/signaling_message.h"

namespace vexo {

class SignalingAck;
class SignalingRequest;

enum SignalingBusMessageType : int32_t {
  kBusSignalingRequest = 0x1000C,
  kBusSignalingAck = 0x1000D,
  // Events the server pushes: "push_name" holds a SignalingPushRecord.
  kBusSignalingPush = 0x1000F,
  // A room to drop from the room manager: "room_id" (text), "is_common"
  // (bool).
  kBusRoomRemoval = 0x10029,
};

struct SignalingRequestRecord {
  std::string name;  // "joinRoom", "reconnected", "leaveRoom", ...
  std::string room_id;
  std::string channel_profile;  // Decimal text of join and client config.
  std::string session_id;
};

struct SignalingAckRecord {
  std::string name;  // "joinRoom", "leaveRoom", ...
  std::string room_id;
  int32_t code = 0;
  int32_t kind = 0;
  std::string body;
  // The "config" object as JSON text, and the room settings parsed from it.
  std::string config_text;
  bool srtp = false;
  bool fake_video = false;
  int32_t push_audio_timeout = 0;
  int32_t push_video_timeout = 0;
  // "clientSceneConfig"/"multiSceneConfig" as JSON text.
  std::string scene_config_text;
};

// The record of a typed request: name, room, session and, for a join, the
// channel profile text.
SignalingRequestRecord SignalingRequestRecordOf(
    const SignalingRequest& request);
// The record of a typed acknowledgement: name, room, code and kind, and for
// join, push-start and client-configuration answers their configuration.
SignalingAckRecord SignalingAckRecordOf(const SignalingAck& ack);

enum SignalingPushKind : int32_t {
  kPushSceneConfig = 27,
};

struct SignalingPushRecord {
  int32_t kind = 0;
  std::string body;
  std::string room_id;
  std::string session_id;
  std::string message_id;
  // "multiSceneConfig" as JSON text.
  std::string scene_config_text;
};

}  // namespace vexo

#endif  // ROOM_SIGNALING_SIGNALING_MESSAGE_RECORDS_H_
