// The "gameMessage" requests that keep the media server informed of the
// local user's game state (range and spatial audio, teams, receive range,
// position and orientation, send and receive modes, attenuation), and the
// "gameServerMessage" push whose "positionChanged" entries carry a volume
// factor per remote user. Every request body holds the base members, the
// request "type", "appId", "userId", "businessId" and a "body" object.
#ifndef ROOM_GAME_GAME_SERVER_REQUEST_H_
#define ROOM_GAME_GAME_SERVER_REQUEST_H_

#include <json/json.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "room/signaling/signaling_message.h"
#include "room/signaling/signaling_request.h"

namespace vexo {

enum GameServerRequestKind : int32_t {
  kRequestEnableRangeAudio = 34,
  kRequestTeamId = 35,
  kRequestUpdateReceiveRange = 36,
  kRequestEnableSpatialAudio = 37,
  kRequestUpdatePosition = 38,
  kRequestUpdateSendMode = 39,
  kRequestUpdateRecvMode = 40,
  kRequestSetAttenuationModel = 44,
};

constexpr int32_t kEventPositionChanged = 31;

// The members every "gameMessage" request shares; subclasses give the type
// and the "body" object.
class GameServerRequest : public SignalingRequest {
 public:
  std::string Name() const override { return "gameMessage"; }
  Json::Value ToJson() const override;

  std::string appId;
  std::string userId;
  std::string businessId;

 protected:
  virtual const char* Type() const = 0;
  virtual Json::Value Body() const = 0;
};

class EnableRangeAudioReq : public GameServerRequest {
 public:
  int32_t Kind() const override { return kRequestEnableRangeAudio; }
  int32_t enable = 1;
  int32_t maxAudience = 10;

 protected:
  const char* Type() const override { return "enableRangeAudio"; }
  Json::Value Body() const override;
};

class EnableSpatialAudioReq : public GameServerRequest {
 public:
  int32_t Kind() const override { return kRequestEnableSpatialAudio; }
  int32_t enable = 1;
  int32_t maxAudience = 10;
  // 1 while the user's orientation is in use, 0 after remote orientation was
  // switched off.
  int32_t orientation = 1;

 protected:
  const char* Type() const override { return "enableSpatialAudio"; }
  Json::Value Body() const override;
};

// "teamId" lists the set in ascending byte order; an empty set is sent as
// one empty string.
class TeamIdReq : public GameServerRequest {
 public:
  int32_t Kind() const override { return kRequestTeamId; }
  std::set<std::string> teamIds;

 protected:
  const char* Type() const override { return "setTeamId"; }
  Json::Value Body() const override;
};

class UpdateReceiveRangeReq : public GameServerRequest {
 public:
  int32_t Kind() const override { return kRequestUpdateReceiveRange; }
  int32_t min = 0;
  int32_t max = 0;

 protected:
  const char* Type() const override { return "setRangeInterval"; }
  Json::Value Body() const override;
};

// "u", "v", "w" only with an orientation, "l" only with a level.
class UpdatePositionReq : public GameServerRequest {
 public:
  int32_t Kind() const override { return kRequestUpdatePosition; }
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  uint16_t u = 0;
  uint16_t v = 0;
  uint16_t w = 0;
  int32_t level = 0;
  bool hasOrientation = false;
  bool hasLevel = false;

 protected:
  const char* Type() const override { return "updatePosition2"; }
  Json::Value Body() const override;
};

class UpdateSendModeReq : public GameServerRequest {
 public:
  int32_t Kind() const override { return kRequestUpdateSendMode; }
  int32_t mode = 0;

 protected:
  const char* Type() const override { return "setSendMode"; }
  Json::Value Body() const override;
};

class UpdateRecvModeReq : public GameServerRequest {
 public:
  int32_t Kind() const override { return kRequestUpdateRecvMode; }
  int32_t mode = 0;

 protected:
  const char* Type() const override { return "setRecvMode"; }
  Json::Value Body() const override;
};

class SetAttenuationModelReq : public GameServerRequest {
 public:
  int32_t Kind() const override { return kRequestSetAttenuationModel; }
  int32_t attenuationType = 0;
  float coefficient = 0;

 protected:
  const char* Type() const override { return "setAttenuationMode"; }
  Json::Value Body() const override;
};

// A "gameServerMessage" push; entries only for "positionChanged".
class PositionChangedEvent : public SignalingEvent {
 public:
  struct Entry {
    std::string userId;
    int32_t factor = 0;
  };

  void Parse(const Json::Value& body) override;
  int32_t Kind() const override { return kEventPositionChanged; }
  std::string Name() const override { return "gameMessage"; }

  std::vector<Entry> entries;
};

}  // namespace vexo

#endif  // ROOM_GAME_GAME_SERVER_REQUEST_H_
