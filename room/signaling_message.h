// Acknowledgements and pushed events of the room's signaling, as the
// signaling manager hands them to the room's dispatcher (bus types 0x1000d
// and 0x1000f), and the records the room reads out of their JSON bodies.
// Parsing never throws and never reads past the given size; absent or
// ill-typed keys take the documented defaults.
#ifndef ROOM_SIGNALING_MESSAGE_H_
#define ROOM_SIGNALING_MESSAGE_H_

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vexortc/vexo_rtc_defines.h"

namespace vexo {

// Pushed event kinds handled by the room.
enum SignalingEventKind : int32_t {
  kEventUserConnection = 1,
  kEventUserConnectionList = 2,
  kEventUserDisconnection = 3,
  kEventUserTokenWillExpire = 4,
  kEventUserDisconnectionList = 5,
  kEventUpdateUserAttributes = 6,
  kEventAddStream = 7,
  kEventAddStreamList = 8,
  kEventPushStream = 9,
  kEventRemoveStream = 10,
  kEventRemoveStreamList = 11,
  kEventStreamControlMessage = 12,
  kEventStreamFailed = 13,
  kEventUpdateStreamAttributes = 14,
  kEventUpdateRoomAttributes = 15,
  kEventPostProcessingMessage = 19,
};

// Acknowledgement kinds; the request kinds they answer share the numbers
// but for "updateToken" (request 33, acknowledgement 28).
enum SignalingAckKind : int32_t {
  kAckJoinRoom = 1,
  kAckLeaveRoom = 2,
  kAckPublish = 3,
  kAckSubscribe = 4,
  kAckUpdateSubscribe = 5,
  kAckUnpublish = 6,
  kAckUnsubscribe = 7,
  kAckUpdateStreamAttributes = 8,
  kAckUpdateUserAttributes = 9,
  kAckControlMessage = 11,
  kAckForwardStream = 22,
  kAckStartPushStream = 23,
  kAckStopPushStream = 25,
  kAckUpdateToken = 28,
  kAckGetClientConfig = 29,
};

// One acknowledgement or pushed event.
struct SignalingMessage {
  int32_t kind = 0;
  // "code" of the body; 0 when absent.
  int32_t code = 0;
  // The body's JSON text as received; empty when there was none.
  std::string raw;
  // The parsed body; a null value when the text is not a JSON object.
  Json::Value body;
  // "roomId" and "sessionId" of an event's body.
  std::string room_id;
  std::string session_id;
};

// Parses `size` octets at `data` (may be null when size is 0).
std::shared_ptr<SignalingMessage> ParseSignalingMessage(int32_t kind,
                                                        const char* data,
                                                        size_t size);
bool ParseJsonObject(const char* data, size_t size, Json::Value* out);
bool IsValidJsonText(const std::string& text);

// Typed reads with defaults.
std::string JsonString(const Json::Value& object,
                       const char* key,
                       const std::string& fallback = std::string());
int32_t JsonInt(const Json::Value& object, const char* key, int32_t fallback);
int64_t JsonInt64(const Json::Value& object, const char* key, int64_t fallback);
bool JsonBool(const Json::Value& object, const char* key, bool fallback);
double JsonDouble(const Json::Value& object, const char* key, double fallback);
const Json::Value& JsonMember(const Json::Value& object, const char* key);

// A user record of the user events and the join acknowledgement.
struct SignalingUserRecord {
  std::string user_id;
  std::string extra_info;
  bool enable_audio = true;
  bool enable_video = true;
  std::string role = "normalUser";
  std::string team_id;
  int32_t send_mode = -1;
  int32_t recv_mode = -1;
  bool mute_audio = false;
  bool mute_video = false;
  int32_t support_stream_flags = -1;
  int32_t server_mute_audio = -1;
  int32_t server_mute_video = -1;
};
SignalingUserRecord ParseUserRecord(const Json::Value& value);

// A remote stream record of the stream events and the join acknowledgement.
struct SignalingStreamRecord {
  std::string stream_id;
  std::string user_id;
  bool is_screen = false;
  bool has_audio = false;
  bool has_video = false;
  std::string audio_sync_user_id;
  std::vector<vexortc::VideoSolutionDescription> descriptions;
};
SignalingStreamRecord ParseStreamRecord(const Json::Value& value);

// A leave entry ("clientId", "tag", "code").
struct SignalingLeaveEntry {
  std::string user_id;
  std::string reason;
  int32_t code = 0;
};

// A removed stream ("streamId", "clientId", "reason").
struct SignalingStreamRemoveEntry {
  std::string stream_id;
  std::string user_id;
  std::string reason;
};

// The join acknowledgement's fields with their defaults.
struct JoinRoomAck {
  int32_t code = 0;
  std::string raw;
  std::string call_id;
  std::string abtest_vid;
  std::string device_policy_id;
  int32_t ondemand_enable = -1;
  bool ondemand_default = true;
  int32_t network_quality_priority = 1;
  bool config_multi_chat = false;
  int32_t volume_indicate_interval = 0;
  int32_t channel_switch_delay = 0;
  double volume_scale = 1.0;
  bool mute_replace_unsub = false;
  bool accurate_video_stall_stats = false;
  int32_t first_frame_timeout = 10000;
  std::vector<SignalingStreamRecord> streams;
  std::vector<SignalingUserRecord> users;
  std::vector<std::string> ping_list;
  bool room_multi_chat = false;
  bool user_notify_disabled = false;
  int32_t server_mute_audio = -1;
  int32_t server_mute_video = -1;
};
// `own_user_id` is left out of the user list.
JoinRoomAck ParseJoinRoomAck(const SignalingMessage& message,
                             const std::string& own_user_id);

}  // namespace vexo

#endif  // ROOM_SIGNALING_MESSAGE_H_
