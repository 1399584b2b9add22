// The game bodies exchanged with the server on top of the room's signaling
// messages: the user attributes (microphone, speakerphone, audio send; send
// and receive modes), the older game engine's "gameMessage" position
// request, its "gameServerMessage" push, and the readers of the game join
// acknowledgement and the attribute pushes. Readers take a member only when
// it is present and of the expected type; otherwise the target keeps its
// preset.
#ifndef ROOM_GAME_GAME_MESSAGE_BODY_H_
#define ROOM_GAME_GAME_MESSAGE_BODY_H_

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "room/signaling/signaling_message.h"
#include "room/signaling/signaling_request.h"

namespace vexo {

constexpr int32_t kEventGameServerMessage = 30;

// -1 for a member that is absent or not an integer.
struct UserAudioAttributes {
  int32_t microphone = -1;
  int32_t speaker = -1;
  int32_t audioSend = -1;
};

void ReadUserAudioAttributes(const Json::Value& attributes,
                             UserAudioAttributes* out);

namespace game {

// The room's attribute request with the game's own "attributes": each of
// "microphone", "speaker", "audioSend" written only when not -1.
class UpdateUserAttributesRequest : public vexo::UpdateUserAttributesRequest {
 public:
  Json::Value ToJson() const override;

  int32_t microphone = -1;
  int32_t speaker = -1;
  int32_t audioSend = -1;
};

}  // namespace game

// "attributes" with "sendMode" and "recvMode", each only when not -1.
class UserModeAttributesRequest : public UpdateUserAttributesRequest {
 public:
  Json::Value ToJson() const override;

  int32_t sendMode = -1;
  int32_t recvMode = -1;
};

// The older game engine's "updatePosition" message: every body member is
// always written.
class GameMessageRequest : public SignalingRequest {
 public:
  int32_t Kind() const override { return 0; }
  std::string Name() const override { return "gameMessage"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string userId;
  std::string teamId;
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  int32_t min = 0;
  int32_t max = 0;
  int32_t sendMode = 0;
  int32_t recvMode = 0;
  std::string businessId;
};

struct PositionChangedEntry {
  int32_t factor = 0;
  int32_t recvMode = 0;
  int32_t sendMode = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  std::string userId;
  std::string teamId;
};

// "gameServerMessage" as the older engine reads it: "positionChanged"
// entries only. Position starts at 0 for every entry; user id, team id, the
// modes and the factor carry over from the previous entry when missing.
class GameServerMessageEvent : public SignalingEvent {
 public:
  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventGameServerMessage; }
  std::string Name() const override { return "gameServerMessage"; }

  std::vector<PositionChangedEntry> entries;
};

struct GameJoinRoomAck {
  int32_t code = 0;
  std::string clientId;
  std::string sessionId;
  // The other users; the local client is left out.
  std::map<std::string, UserAudioAttributes> users;
};

struct UserAttributesEvent {
  std::string clientId;
  std::string roomId;
  UserAudioAttributes attributes;
};

// The modes keep the caller's presets when absent.
struct UserModeAttributesEvent {
  std::string clientId;
  std::string roomId;
  int32_t sendMode = -1;
  int32_t recvMode = -1;
};

struct GameUserEntry {
  std::string clientId;
  std::string streamId;
  std::string teamId;
  int32_t reserved = 0;
  int32_t sendMode = -1;
  int32_t recvMode = -1;
};

struct GameJoinRoomAckWithStreams {
  int32_t code = 0;
  std::string clientId;
  std::string sessionId;
  std::map<std::string, GameUserEntry> users;
  std::vector<SignalingStream> streams;
};

void ReadGameJoinRoomAck(const Json::Value& body, GameJoinRoomAck* out);
void ReadUserAttributesEvent(const Json::Value& body, UserAttributesEvent* out);
void ReadUserModeAttributesEvent(const Json::Value& body,
                                 UserModeAttributesEvent* out);
void ReadGameJoinRoomAckWithStreams(const Json::Value& body,
                                    GameJoinRoomAckWithStreams* out);

}  // namespace vexo

#endif  // ROOM_GAME_GAME_MESSAGE_BODY_H_
