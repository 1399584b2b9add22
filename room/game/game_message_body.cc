#include "room/game/game_message_body.h"

#include <algorithm>
#include <limits>

#include "features/game/game_message_values.h"

namespace vexo {

namespace {

int32_t ClampMode(int64_t mode) {
  return static_cast<int32_t>(std::max<int64_t>(
      std::numeric_limits<int32_t>::min(),
      std::min<int64_t>(std::numeric_limits<int32_t>::max(), mode)));
}

void WriteIfSet(Json::Value* object, const char* key, int32_t value) {
  if (value != -1)
    (*object)[key] = value;
}

void ReadAckBase(const Json::Value& body,
                 int32_t* code,
                 std::string* client_id,
                 std::string* session_id) {
  ReadInt32(body, "code", code);
  ReadString(body, "clientId", client_id);
  ReadString(body, "sessionId", session_id);
}

}  // namespace

void ReadUserAudioAttributes(const Json::Value& attributes,
                             UserAudioAttributes* out) {
  if (!attributes.isObject())
    return;
  ReadInt32(attributes, "microphone", &out->microphone);
  ReadInt32(attributes, "speaker", &out->speaker);
  ReadInt32(attributes, "audioSend", &out->audioSend);
}

namespace game {

Json::Value UpdateUserAttributesRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  Json::Value a(Json::objectValue);
  WriteIfSet(&a, "microphone", microphone);
  WriteIfSet(&a, "speaker", speaker);
  WriteIfSet(&a, "audioSend", audioSend);
  body["attributes"] = a;
  return body;
}

}  // namespace game

Json::Value UserModeAttributesRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  Json::Value a(Json::objectValue);
  WriteIfSet(&a, "sendMode", sendMode);
  WriteIfSet(&a, "recvMode", recvMode);
  body["attributes"] = a;
  return body;
}

Json::Value GameMessageRequest::ToJson() const {
  Json::Value message(Json::objectValue);
  WriteBase(&message);
  message["type"] = "updatePosition";
  message["appId"] = appId;
  message["userId"] = userId;
  message["businessId"] = businessId;
  Json::Value body(Json::objectValue);
  body["x"] = x;
  body["y"] = y;
  body["z"] = z;
  body["max"] = max;
  body["min"] = min;
  body["sendMode"] = sendMode;
  body["recvMode"] = recvMode;
  body["teamId"] = teamId;
  message["body"] = body;
  return message;
}

void GameServerMessageEvent::Parse(const Json::Value& message) {
  if (!message.isObject())
    return;
  ParseBase(message);
  const Json::Value& type = message["type"];
  if (!type.isString() || type.asString() != "positionChanged")
    return;
  const Json::Value* list = ArrayMember(message, "body");
  if (!list)
    return;
  PositionChangedEntry carried;
  for (const Json::Value& element : *list) {
    PositionChangedEntry entry = carried;
    entry.x = entry.y = entry.z = 0;
    ReadString(element, "userId", &entry.userId);
    ReadString(element, "teamId", &entry.teamId);
    ReadInt32(element, "recvMode", &entry.recvMode);
    ReadInt32(element, "sendMode", &entry.sendMode);
    double factor = 0;
    if (ReadNumber(element, "factor", &factor))
      entry.factor = GameFactorFromNumber(factor);
    ReadInt32(element, "x", &entry.x);
    ReadInt32(element, "y", &entry.y);
    ReadInt32(element, "z", &entry.z);
    entries.push_back(entry);
    carried = entry;
  }
}

void ReadGameJoinRoomAck(const Json::Value& body, GameJoinRoomAck* out) {
  ReadAckBase(body, &out->code, &out->clientId, &out->sessionId);
  const Json::Value* list = ArrayMember(body, "clientsDetail");
  if (!list)
    return;
  for (const Json::Value& element : *list) {
    std::string client_id;
    ReadString(element, "clientId", &client_id);
    if (client_id == out->clientId)
      continue;
    UserAudioAttributes attributes;
    if (const Json::Value* a = ObjectMember(element, "attributes"))
      ReadUserAudioAttributes(*a, &attributes);
    out->users[client_id] = attributes;
  }
}

void ReadUserAttributesEvent(const Json::Value& body,
                             UserAttributesEvent* out) {
  ReadString(body, "roomId", &out->roomId);
  ReadString(body, "clientId", &out->clientId);
  if (const Json::Value* a = ObjectMember(body, "attributes"))
    ReadUserAudioAttributes(*a, &out->attributes);
}

void ReadUserModeAttributesEvent(const Json::Value& body,
                                 UserModeAttributesEvent* out) {
  ReadString(body, "roomId", &out->roomId);
  ReadString(body, "clientId", &out->clientId);
  if (const Json::Value* a = ObjectMember(body, "attributes")) {
    ReadInt32(*a, "sendMode", &out->sendMode);
    ReadInt32(*a, "recvMode", &out->recvMode);
  }
}

void ReadGameJoinRoomAckWithStreams(const Json::Value& body,
                                    GameJoinRoomAckWithStreams* out) {
  ReadAckBase(body, &out->code, &out->clientId, &out->sessionId);
  if (const Json::Value* list = ArrayMember(body, "clientsDetail")) {
    for (const Json::Value& element : *list) {
      if (!element.isObject())
        continue;
      SignalingUser user;
      SignalingUser::FromJson(&user, element);
      if (user.clientId == out->clientId)
        continue;
      GameUserEntry& entry = out->users[user.clientId];
      entry.clientId = user.clientId;
      entry.streamId.clear();
      entry.teamId = user.attributes.teamId;
      entry.reserved = 0;
      // Beyond 32 bits the mode is clamped, not wrapped.
      entry.sendMode = ClampMode(user.attributes.sendMode);
      entry.recvMode = ClampMode(user.attributes.recvMode);
    }
  }
  if (const Json::Value* list = ArrayMember(body, "streams")) {
    for (const Json::Value& element : *list) {
      if (!element.isObject())
        continue;
      SignalingStream stream;
      SignalingStream::FromJson(&stream, element);
      auto user = out->users.find(stream.clientId);
      if (user != out->users.end())
        user->second.streamId = stream.streamId;
      out->streams.push_back(stream);
    }
  }
}

}  // namespace vexo
