#include "room/game/game_server_request.h"

#include "features/game/game_message_values.h"

namespace vexo {

Json::Value GameServerRequest::ToJson() const {
  Json::Value message(Json::objectValue);
  WriteBase(&message);
  message["type"] = Type();
  message["appId"] = appId;
  message["userId"] = userId;
  message["businessId"] = businessId;
  message["body"] = Body();
  return message;
}

Json::Value EnableRangeAudioReq::Body() const {
  Json::Value body(Json::objectValue);
  body["enable"] = enable;
  body["max_audience"] = maxAudience;
  return body;
}

Json::Value EnableSpatialAudioReq::Body() const {
  Json::Value body(Json::objectValue);
  body["enable"] = enable;
  body["max_audience"] = maxAudience;
  body["orientation"] = orientation;
  return body;
}

Json::Value TeamIdReq::Body() const {
  Json::Value body(Json::objectValue);
  Json::Value list(Json::arrayValue);
  // std::set<std::string> orders by unsigned bytes already.
  for (const std::string& team : teamIds)
    list.append(team);
  if (teamIds.empty())
    list.append("");
  body["teamId"] = list;
  return body;
}

Json::Value UpdateReceiveRangeReq::Body() const {
  Json::Value body(Json::objectValue);
  body["max"] = max;
  body["min"] = min;
  return body;
}

Json::Value UpdatePositionReq::Body() const {
  Json::Value body(Json::objectValue);
  body["x"] = x;
  body["y"] = y;
  body["z"] = z;
  if (hasOrientation) {
    body["u"] = Json::UInt(u);
    body["v"] = Json::UInt(v);
    body["w"] = Json::UInt(w);
  }
  if (hasLevel)
    body["l"] = level;
  return body;
}

Json::Value UpdateSendModeReq::Body() const {
  Json::Value body(Json::objectValue);
  body["mode"] = mode;
  return body;
}

Json::Value UpdateRecvModeReq::Body() const {
  Json::Value body(Json::objectValue);
  body["mode"] = mode;
  return body;
}

Json::Value SetAttenuationModelReq::Body() const {
  Json::Value body(Json::objectValue);
  body["type"] = attenuationType;
  body["coefficient"] = AttenuationCoefficientToWire(coefficient);
  return body;
}

void PositionChangedEvent::Parse(const Json::Value& message) {
  if (!message.isObject())
    return;
  SignalingEvent::ParseBase(message);
  const Json::Value& type = message["type"];
  if (!type.isString() || type.asString() != "positionChanged")
    return;
  const Json::Value& list = message["body"];
  if (!list.isArray() || list.empty())
    return;
  for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
    const Json::Value& element = list[i];
    Entry entry;
    if (element.isObject()) {
      const Json::Value& user = element["userId"];
      if (user.isString())
        entry.userId = user.asString();
      const Json::Value& factor = element["factor"];
      if (factor.isNumeric() && !factor.isBool())
        entry.factor = GameFactorFromNumber(factor.asDouble());
    }
    entries.push_back(entry);
  }
}

}  // namespace vexo
