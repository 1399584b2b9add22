#include "features/game/spatial_position_push.h"

#include <cstring>

#include "features/game/game_message_values.h"

namespace vexo {
namespace spatial_position_push {

int32_t Coordinate(const Json::Value& element, const char* key) {
  const Json::Value* member = element.find(key, key + std::strlen(key));
  return member && member->isInt() ? member->asInt() : 0;
}

int16_t Packed(const Json::Value& element, const char* key) {
  const Json::Value* member = element.find(key, key + std::strlen(key));
  if (!member || !member->isUInt())
    return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(member->asUInt() & 0xffff));
}

bool Present(const Json::Value& element, const char* key) {
  const Json::Value* member = element.find(key, key + std::strlen(key));
  return member && !member->isNull();
}

}  // namespace spatial_position_push

namespace spp = spatial_position_push;

std::vector<SpatialAudioUserInfo> ReadSpatialPositionPush(
    const Json::Value& message) {
  std::vector<SpatialAudioUserInfo> list;
  if (!message.isObject())
    return list;
  const Json::Value* type = message.find("type", "type" + 4);
  if (!type || !type->isString() || type->asString() != "positionChanged")
    return list;
  const Json::Value* body = message.find("body", "body" + 4);
  if (!body || !body->isArray() || body->empty())
    return list;
  for (Json::ArrayIndex i = 0; i < body->size(); ++i) {
    const Json::Value& element = (*body)[i];
    SpatialAudioUserInfo info;
    if (element.isObject()) {
      const Json::Value* user = element.find("userId", "userId" + 6);
      if (user && user->isString())
        info.user_id = user->asString();
      const Json::Value* factor = element.find("factor", "factor" + 6);
      if (factor && factor->isNumeric() && !factor->isBool())
        info.factor = GameFactorFromNumber(factor->asDouble());
      info.x = spp::Coordinate(element, "x");
      info.y = spp::Coordinate(element, "y");
      info.z = spp::Coordinate(element, "z");
      info.u = spp::Packed(element, "u");
      info.v = spp::Packed(element, "v");
      info.w = spp::Packed(element, "w");
      info.has_remote_orientation = spp::Present(element, "u") &&
                                    spp::Present(element, "v") &&
                                    spp::Present(element, "w");
    }
    list.push_back(info);
  }
  return list;
}

std::string SpatialAudioInfoText(
    const std::vector<SpatialAudioUserInfo>& list) {
  Json::Value array(Json::arrayValue);
  for (const SpatialAudioUserInfo& info : list) {
    Json::Value entry(Json::objectValue);
    entry["user_id"] = info.user_id;
    entry["factor"] = info.factor;
    Json::Value pos(Json::objectValue);
    pos["x"] = info.x;
    pos["y"] = info.y;
    pos["z"] = info.z;
    entry["pos"] = pos;
    Json::Value orient(Json::objectValue);
    orient["u"] = info.u;
    orient["v"] = info.v;
    orient["w"] = info.w;
    entry["remote_orient"] = orient;
    entry["has_remote_orient"] = info.has_remote_orientation;
    array.append(entry);
  }
  return Json::StyledWriter().write(array);
}

}  // namespace vexo
