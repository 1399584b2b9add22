#include "tools/test_service/signaling_rooms.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <iterator>
#include <utility>

#include "base/rtc/base64.h"
#include "room/access/access_json.h"
#include "tools/test_service/media_sessions.h"
#include "tools/test_service/service_log.h"

namespace corvane_test_service {
namespace signaling_rooms {

std::string Text(const Json::Value& object, const char* key) {
  if (!object.isObject() || !object[key].isString())
    return std::string();
  return object[key].asString();
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool Flag(const Json::Value& object, const char* key) {
  return object.isObject() && object[key].isBool() && object[key].asBool();
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace signaling_rooms

SignalingRooms::SignalingRooms(std::string secret, SendFunction send)
    : secret_(std::move(secret)), send_(std::move(send)) {}

std::string SignalingRooms::TokenFor(const std::string& secret,
                                     const std::string& app_id,
                                     const std::string& room_id,
                                     const std::string& user_id) {
  const std::string text = app_id + ":" + room_id + ":" + user_id;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
            reinterpret_cast<const unsigned char*>(text.data()), text.size(),
            digest, &size)) {
    return std::string();
  }
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xf];
  }
  return hex;
}

bool SignalingRooms::CheckAuthorization(const std::string& authorization,
                                        const std::string& secret,
                                        const std::string& app_id,
                                        const std::string& room_id,
                                        const std::string& user_id) {
  if (signaling_rooms::StartsWith(authorization, "Basic ")) {
    return signaling_rooms::SameText(
        authorization.substr(6),
        rtc::Base64::Encode(app_id + ":" + room_id + ":" + user_id));
  }
  if (signaling_rooms::StartsWith(authorization, "Bearer ")) {
    // The default token of the Objective-C API is the Basic text itself;
    // a room sends any non-empty token as a bearer token, so it arrives as
    // "Bearer Basic ...". It identifies the same ids as the Basic form.
    const std::string bearer = authorization.substr(7);
    if (signaling_rooms::StartsWith(bearer, "Basic "))
      return CheckAuthorization(bearer, secret, app_id, room_id, user_id);
    // Without a secret no token can be told from a forged one.
    if (secret.empty())
      return false;
    const std::string expected = TokenFor(secret, app_id, room_id, user_id);
    return !expected.empty() &&
           signaling_rooms::SameText(authorization.substr(7), expected);
  }
  return false;
}

void SignalingRooms::OnFrame(LegId leg,
                             const vexo::SignalingFrameMessage& frame) {
  Json::Value body;
  if (!vexo::access_json::ParseObject(frame.body, &body)) {
    ServiceLog() << "node: \"" << frame.name
                 << "\" body is not a JSON object, answered 400";
    AckCode(leg, frame, Json::Value(), kSignalingBadRequest,
            "body is not a JSON object");
    return;
  }
  if (frame.has_id) {
    // An acknowledgement of one of our pushes: nothing waits for it.
    return;
  }
  if (frame.name == "CheckConnectivity") {
    Json::Value answer(Json::objectValue);
    answer["code"] = kSignalingOk;
    Ack(leg, frame, answer);
  } else if (frame.name == "joinRoom" || frame.name == "reconnected") {
    OnJoin(leg, frame, body);
  } else if (frame.name == "leaveRoom") {
    OnLeave(leg, frame, body);
  } else if (frame.name == "customMessage") {
    OnCustomMessage(leg, frame, body);
  } else if (frame.name == "gameMessage") {
    OnGameMessage(leg, frame, body);
  } else if (frame.name == "updateUserAttributes") {
    OnUpdateUserAttributes(leg, frame, body);
  } else if (frame.name == "controlMessage") {
    OnControlMessage(leg, frame, body);
  } else if (frame.name == "publish") {
    OnPublish(leg, frame, body);
  } else if (frame.name == "unpublish") {
    OnUnpublish(leg, frame, body);
  } else if (frame.name == "subscribe") {
    OnSubscribe(leg, frame, body);
  } else if (frame.name == "unsubscribe") {
    OnUnsubscribe(leg, frame, body);
  } else if (frame.name == "p2p") {
    OnUserMessage(leg, frame, body);
  } else if (frame.name == "startPushStream") {
    OnStartPushStream(leg, frame, body);
  } else if (frame.name == "stopPushStream") {
    OnStopPushStream(leg, frame, body);
  } else if (frame.name == "startPullStream") {
    OnStartPullStream(leg, frame, body);
  } else if (frame.name == "updatePullStream") {
    OnUpdatePullStream(leg, frame, body);
  } else if (frame.name == "stopPullStream") {
    OnStopPullStream(leg, frame, body);
  } else {
    ServiceLog() << "node: unknown request \"" << frame.name
                 << "\", answered 400";
    AckCode(leg, frame, body, kSignalingBadRequest,
            "unknown request " + frame.name);
  }
}

void SignalingRooms::Ack(LegId leg,
                         const vexo::SignalingFrameMessage& request,
                         const Json::Value& body) {
  if (!request.ack_wanted)
    return;
  vexo::SignalingFrameMessage answer;
  answer.category = request.category;
  answer.has_id = true;
  answer.id = request.id;
  answer.name = request.name + "-res";
  answer.body = vexo::access_json::WriteSorted(body);
  send_(leg, answer);
}

void SignalingRooms::AckCode(LegId leg,
                             const vexo::SignalingFrameMessage& request,
                             const Json::Value& request_body,
                             int32_t code,
                             const std::string& message) {
  Json::Value answer(Json::objectValue);
  answer["code"] = code;
  answer["message"] = message;
  const std::string room = signaling_rooms::Text(request_body, "roomId");
  const std::string session = signaling_rooms::Text(request_body, "sessionId");
  if (!room.empty())
    answer["roomId"] = room;
  if (!session.empty())
    answer["sessionId"] = session;
  Ack(leg, request, answer);
}

void SignalingRooms::Push(const Member& to,
                          const std::string& room_id,
                          const std::string& name,
                          Json::Value body,
                          int32_t category) {
  body["roomId"] = room_id;
  body["sessionId"] = to.session_id;
  vexo::SignalingFrameMessage push;
  push.category = category;
  push.name = name;
  push.body = vexo::access_json::WriteSorted(body);
  send_(to.leg, push);
}

void SignalingRooms::OnJoin(LegId leg,
                            const vexo::SignalingFrameMessage& frame,
                            const Json::Value& body) {
  const std::string room_id = signaling_rooms::Text(body, "roomId");
  const Json::Value& params = body["params"];
  const std::string app_id = signaling_rooms::Text(params, "appId");
  const std::string user_id = signaling_rooms::Text(params, "userId");
  if (room_id.empty() || user_id.empty()) {
    ServiceLog() << "node: join without room or user id, answered 400";
    AckCode(leg, frame, body, kSignalingBadRequest, "room or user id missing");
    return;
  }
  if (!CheckAuthorization(signaling_rooms::Text(body, "Authorization"), secret_,
                          app_id, room_id, user_id)) {
    ServiceLog() << "node: join of " << user_id << " to " << room_id
                 << ": token refused, answered " << kSignalingTokenError;
    AckCode(leg, frame, body, kSignalingTokenError, "token error");
    return;
  }
  Room& room = rooms_[room_id];
  Member member;
  member.leg = leg;
  member.user_id = user_id;
  member.app_id = app_id;
  member.session_id = signaling_rooms::Text(body, "sessionId");
  member.attributes = body["userAttributes"].isObject()
                          ? body["userAttributes"]
                          : Json::Value(Json::objectValue);
  const bool rejoin = room.members.count(user_id) != 0;
  room.members[user_id] = member;

  Json::Value answer(Json::objectValue);
  answer["code"] = kSignalingOk;
  answer["roomId"] = room_id;
  answer["sessionId"] = member.session_id;
  answer["clientId"] = user_id;
  answer["clientExist"] = rejoin;
  answer["msIP"] = "127.0.0.1";
  Json::Value users(Json::arrayValue);
  for (const auto& entry : room.members) {
    if (entry.first == user_id)
      continue;
    Json::Value user(Json::objectValue);
    user["clientId"] = entry.first;
    user["attributes"] = entry.second.attributes;
    users.append(user);
  }
  answer["clientsDetail"] = users;
  Json::Value streams(Json::arrayValue);
  for (const auto& entry : room.streams) {
    if (entry.second.user_id != user_id)
      streams.append(StreamJson(entry.second));
  }
  answer["streams"] = streams;
  Json::Value config(Json::objectValue);
  config["srtp"] = true;
  if (join_config_.isObject()) {
    for (const std::string& name : join_config_.getMemberNames())
      config[name] = join_config_[name];
  }
  answer["config"] = config;
  Ack(leg, frame, answer);
  ServiceLog() << "node: " << user_id << " joined " << room_id;

  Json::Value joined(Json::objectValue);
  joined["clientId"] = user_id;
  joined["attributes"] = member.attributes;
  for (const auto& entry : room.members) {
    if (entry.first != user_id)
      Push(entry.second, room_id, "userConnection", joined);
  }
}

void SignalingRooms::OnLeave(LegId leg,
                             const vexo::SignalingFrameMessage& frame,
                             const Json::Value& body) {
  Member* member = Sender(leg, body);
  if (!member) {
    AckCode(leg, frame, body, kSignalingNotFound, "not in the room");
    return;
  }
  const std::string room_id = signaling_rooms::Text(body, "roomId");
  const std::string user_id = member->user_id;
  AckCode(leg, frame, body, kSignalingOk, "ok");
  RemoveMember(room_id, user_id, "userLeave");
}

void SignalingRooms::OnCustomMessage(LegId leg,
                                     const vexo::SignalingFrameMessage& frame,
                                     const Json::Value& body) {
  Member* member = Sender(leg, body);
  if (!member) {
    AckCode(leg, frame, body, kSignalingNotFound, "not in the room");
    return;
  }
  const std::string room_id = signaling_rooms::Text(body, "roomId");
  Json::Value message(Json::objectValue);
  message["clientId"] = member->user_id;
  message["message"] = signaling_rooms::Text(body, "message");
  message["binary"] = body["binary"].isBool() && body["binary"].asBool();
  const std::string from = member->user_id;
  AckCode(leg, frame, body, kSignalingOk, "ok");
  for (const auto& entry : rooms_[room_id].members) {
    if (entry.first != from)
      Push(entry.second, room_id, "onCustomMessage", message);
  }
}

void SignalingRooms::OnUserMessage(LegId leg,
                                   const vexo::SignalingFrameMessage& frame,
                                   const Json::Value& body) {
  const std::string room_id = signaling_rooms::Text(body, "room");
  const std::string from = signaling_rooms::Text(body, "from");
  const std::string to = signaling_rooms::Text(body, "to");
  auto room = rooms_.find(room_id);
  if (room == rooms_.end()) {
    AckCode(leg, frame, body, kSignalingNotFound, "sender not in the room");
    return;
  }
  auto sender = room->second.members.find(from);
  if (sender == room->second.members.end() || sender->second.leg != leg) {
    AckCode(leg, frame, body, kSignalingNotFound, "sender not in the room");
    return;
  }
  auto target = room->second.members.find(to);
  if (target == room->second.members.end()) {
    AckCode(leg, frame, body, kSignalingNotFound, "peer not in the room");
    return;
  }
  AckCode(leg, frame, body, kSignalingOk, "ok");
  Push(target->second, room_id, "p2p", body, vexo::kSignalingCategoryP2p);
}

void SignalingRooms::OnGameMessage(LegId leg,
                                   const vexo::SignalingFrameMessage& frame,
                                   const Json::Value& body) {
  Member* member = Sender(leg, body);
  GameRequest request;
  request.name = frame.name;
  request.user_id = member ? member->user_id : std::string();
  request.body = body;
  game_requests_.push_back(request);
  ServiceLog() << "node: gameMessage type \""
               << signaling_rooms::Text(body, "type") << "\" from "
               << request.user_id;
  AckCode(leg, frame, body, kSignalingOk, "ok");
}

void SignalingRooms::OnUpdateUserAttributes(
    LegId leg,
    const vexo::SignalingFrameMessage& frame,
    const Json::Value& body) {
  Member* member = Sender(leg, body);
  if (!member) {
    AckCode(leg, frame, body, kSignalingNotFound, "not in the room");
    return;
  }
  GameRequest request;
  request.name = frame.name;
  request.user_id = member->user_id;
  request.body = body;
  game_requests_.push_back(request);
  const Json::Value& changed = body["attributes"];
  if (!changed.isObject()) {
    AckCode(leg, frame, body, kSignalingBadRequest, "no attributes");
    return;
  }
  if (!member->attributes.isObject())
    member->attributes = Json::Value(Json::objectValue);
  for (const std::string& name : changed.getMemberNames())
    member->attributes[name] = changed[name];
  const std::string room_id = signaling_rooms::Text(body, "roomId");
  const std::string from = member->user_id;
  AckCode(leg, frame, body, kSignalingOk, "ok");
  Json::Value update(Json::objectValue);
  update["clientId"] = from;
  update["attributes"] = changed;
  for (const auto& entry : rooms_[room_id].members) {
    if (entry.first != from)
      Push(entry.second, room_id, "onUpdateUserAttributes", update);
  }
}

bool SignalingRooms::PushPositionChanged(const std::string& room_id,
                                         const std::string& user_id,
                                         const Json::Value& entries) {
  auto room = rooms_.find(room_id);
  if (room == rooms_.end())
    return false;
  auto member = room->second.members.find(user_id);
  if (member == room->second.members.end())
    return false;
  Json::Value message(Json::objectValue);
  message["type"] = "positionChanged";
  message["body"] = entries.isArray() ? entries : Json::Value(Json::arrayValue);
  Push(member->second, room_id, "gameServerMessage", message);
  return true;
}

void SignalingRooms::OnControlMessage(LegId leg,
                                      const vexo::SignalingFrameMessage& frame,
                                      const Json::Value& body) {
  control_messages_.push_back(body);
  const std::string type = signaling_rooms::Text(body, "type");
  const std::string action = signaling_rooms::Text(body, "action");
  ServiceLog() << "node: controlMessage type \"" << type << "\" action \""
               << action << "\"" << (withhold_control_ ? ", withheld" : "");
  if (withhold_control_)
    return;
  Json::Value answer(Json::objectValue);
  answer["code"] = control_code_;
  answer["message"] = control_code_ == kSignalingOk ? "ok" : "refused";
  answer["type"] = type;
  answer["action"] = action;
  const std::string room_id = signaling_rooms::Text(body, "roomId");
  if (!room_id.empty())
    answer["roomId"] = room_id;
  const std::string session = signaling_rooms::Text(body, "sessionId");
  if (!session.empty())
    answer["sessionId"] = session;
  Ack(leg, frame, answer);
  // A public stream's message names no room: its result goes to the leg's
  // member, in the room that member joined.
  std::string result_room = room_id;
  Member* member =
      room_id.empty() ? MemberOfLeg(leg, &result_room) : Sender(leg, body);
  if (!send_results_ || control_code_ != kSignalingOk || !member)
    return;
  Json::Value result(Json::objectValue);
  Json::Value inner(Json::objectValue);
  inner["error"] = result_error_;
  std::string task = signaling_rooms::Text(body, "taskId");
  if (task.empty())
    task = signaling_rooms::Text(body, "publicStreamID");
  inner["taskId"] = task;
  if (type == "publicstream") {
    result["type"] = "publicstreamCallback";
  } else {
    result["type"] = "transcodeStatusCallback";
    inner["url"] = "rtmp://127.0.0.1/live/task";
    inner["protocol"] = "2.0";
    inner["eventType"] = action == "started"   ? "TranscodeStarted"
                         : action == "stopped" ? "TranscodeStoped"
                                               : "TranscodeUpdated";
    inner["errorMessage"] = result_error_ == 0 ? "" : "refused by the test";
  }
  result["body"] = inner;
  ServiceLog() << "node: postProcessingMessage " << result["type"].asString()
               << " of \"" << task << "\" to " << member->user_id;
  Push(*member, result_room, "postProcessingMessage", result);
}

SignalingRooms::Member* SignalingRooms::MemberOfLeg(LegId leg,
                                                    std::string* room_id) {
  for (auto& room : rooms_) {
    for (auto& entry : room.second.members) {
      if (entry.second.leg == leg) {
        *room_id = room.first;
        return &entry.second;
      }
    }
  }
  return nullptr;
}

SignalingRooms::Member* SignalingRooms::Sender(LegId leg,
                                               const Json::Value& body) {
  auto room = rooms_.find(signaling_rooms::Text(body, "roomId"));
  if (room == rooms_.end())
    return nullptr;
  const std::string session = signaling_rooms::Text(body, "sessionId");
  for (auto& entry : room->second.members) {
    if (entry.second.leg == leg && entry.second.session_id == session)
      return &entry.second;
  }
  return nullptr;
}

void SignalingRooms::RemoveMember(const std::string& room_id,
                                  const std::string& user_id,
                                  const std::string& tag) {
  auto room = rooms_.find(room_id);
  if (room == rooms_.end() || room->second.members.count(user_id) == 0)
    return;
  std::vector<std::string> own;
  for (const auto& entry : room->second.streams) {
    if (entry.second.user_id == user_id)
      own.push_back(entry.first);
  }
  for (const std::string& stream_id : own)
    RemoveStream(room_id, stream_id);
  room->second.members.erase(user_id);
  ServiceLog() << "node: " << user_id << " left " << room_id << " (" << tag
               << ")";
  Json::Value left(Json::objectValue);
  left["clientId"] = user_id;
  left["tag"] = tag;
  left["code"] = 0;
  for (const auto& entry : room->second.members)
    Push(entry.second, room_id, "userDisconnection", left);
  if (room->second.members.empty())
    rooms_.erase(room);
}

void SignalingRooms::OnLegClosed(LegId leg) {
  std::vector<std::pair<std::string, std::string>> gone;
  for (const auto& room : rooms_) {
    for (const auto& entry : room.second.members) {
      if (entry.second.leg == leg)
        gone.emplace_back(room.first, entry.first);
    }
  }
  for (const auto& entry : gone)
    RemoveMember(entry.first, entry.second, "connectionLost");
  for (auto it = pushed_.begin(); it != pushed_.end();)
    it = it->second == leg ? pushed_.erase(it) : std::next(it);
  for (auto it = pulled_.begin(); it != pulled_.end();)
    it = it->first == leg ? pulled_.erase(it) : std::next(it);
  if (!media_)
    return;
  media_->OnLegClosed(leg);
  // Streams of a user who came back on another leg went with the old leg's
  // media.
  std::vector<std::pair<std::string, std::string>> stale;
  for (const auto& room : rooms_) {
    for (const auto& entry : room.second.streams) {
      if (!media_->HasStream(entry.first))
        stale.emplace_back(room.first, entry.first);
    }
  }
  for (const auto& entry : stale)
    RemoveStream(entry.first, entry.second);
}

Json::Value SignalingRooms::StreamJson(const Stream& stream) {
  Json::Value out(Json::objectValue);
  out["streamId"] = stream.stream_id;
  out["clientId"] = stream.user_id;
  out["audio"] = stream.audio;
  out["video"] = stream.video;
  out["data"] = stream.data;
  out["screen"] = stream.screen;
  out["isReady"] = true;
  out["attributes"] = stream.attributes;
  return out;
}

void SignalingRooms::RemoveStream(const std::string& room_id,
                                  const std::string& stream_id) {
  auto room = rooms_.find(room_id);
  if (room == rooms_.end())
    return;
  auto stream = room->second.streams.find(stream_id);
  if (stream == room->second.streams.end())
    return;
  const std::string user_id = stream->second.user_id;
  room->second.streams.erase(stream);
  if (media_)
    media_->Unpublish(stream_id);
  ServiceLog() << "node: stream " << stream_id << " of " << user_id
               << " removed from " << room_id;
  Json::Value removed(Json::objectValue);
  removed["streamId"] = stream_id;
  removed["clientId"] = user_id;
  for (const auto& entry : room->second.members) {
    if (entry.first != user_id)
      Push(entry.second, room_id, "onRemoveStream", removed);
  }
}

void SignalingRooms::OnPublish(LegId leg,
                               const vexo::SignalingFrameMessage& frame,
                               const Json::Value& body) {
  Member* member = Sender(leg, body);
  if (!member) {
    AckCode(leg, frame, body, kSignalingNotFound, "not in the room");
    return;
  }
  if (!media_) {
    AckCode(leg, frame, body, kSignalingNotAvailable, "no media on this node");
    return;
  }
  const std::string room_id = signaling_rooms::Text(body, "roomId");
  const std::string user_id = member->user_id;
  const Json::Value& sdp_info = body["sdpInfo"];
  const std::string msid = signaling_rooms::Text(sdp_info, "msid");
  std::string stream_id = signaling_rooms::Text(body, "streamId");
  if (stream_id.empty())
    stream_id = msid;
  if (stream_id.empty())
    stream_id = signaling_rooms::Text(body, "initStreamId");
  if (stream_id.empty()) {
    AckCode(leg, frame, body, kSignalingBadRequest, "no stream id");
    return;
  }
  Room& room = rooms_[room_id];
  auto existing = room.streams.find(stream_id);
  if (existing != room.streams.end() && existing->second.user_id != user_id) {
    ServiceLog() << "node: publish of " << stream_id << " by " << user_id
                 << ": stream of another user, answered 400";
    AckCode(leg, frame, body, kSignalingBadRequest, "stream id taken");
    return;
  }
  const std::string pc_id = signaling_rooms::Text(body, "peerConnectionId");
  MediaSessions::Answer answer =
      media_->Publish(leg, pc_id, stream_id, msid.empty() ? stream_id : msid,
                      signaling_rooms::Text(sdp_info, "sdp"));
  if (!answer.ok) {
    ServiceLog() << "node: publish of " << stream_id << ": " << answer.error
                 << ", answered 400";
    AckCode(leg, frame, body, kSignalingBadRequest, answer.error);
    return;
  }
  media_->NamePublisher(stream_id, user_id);
  Stream stream;
  stream.stream_id = stream_id;
  stream.user_id = user_id;
  stream.audio = signaling_rooms::Flag(body, "audio");
  stream.video = signaling_rooms::Flag(body, "video");
  stream.data = signaling_rooms::Flag(body, "data");
  stream.screen = signaling_rooms::Flag(body, "screen");
  stream.attributes = body["attributes"].isObject()
                          ? body["attributes"]
                          : Json::Value(Json::objectValue);
  const bool added = existing == room.streams.end();
  room.streams[stream_id] = stream;

  Json::Value ack(Json::objectValue);
  ack["code"] = kSignalingOk;
  ack["roomId"] = room_id;
  ack["sessionId"] = signaling_rooms::Text(body, "sessionId");
  ack["streamId"] = stream_id;
  ack["msIP"] = "127.0.0.1";
  Json::Value relay(Json::objectValue);
  relay["type"] = "answer";
  relay["sdp"] = answer.sdp;
  relay["peerConnectionId"] = answer.peer_connection_id;
  relay["sequenceId"] = answer.sequence_id;
  ack["relayMessage"] = relay;
  Ack(leg, frame, ack);
  ServiceLog() << "node: " << user_id << " published " << stream_id << " in "
               << room_id;
  if (!added)
    return;
  const Json::Value pushed = StreamJson(stream);
  for (const auto& entry : room.members) {
    if (entry.first != user_id)
      Push(entry.second, room_id, "onAddStream", pushed);
  }
}

void SignalingRooms::OnUnpublish(LegId leg,
                                 const vexo::SignalingFrameMessage& frame,
                                 const Json::Value& body) {
  Member* member = Sender(leg, body);
  if (!member) {
    AckCode(leg, frame, body, kSignalingNotFound, "not in the room");
    return;
  }
  const std::string room_id = signaling_rooms::Text(body, "roomId");
  const std::string stream_id = signaling_rooms::Text(body, "streamId");
  Room& room = rooms_[room_id];
  auto stream = room.streams.find(stream_id);
  if (stream == room.streams.end() ||
      stream->second.user_id != member->user_id) {
    AckCode(leg, frame, body, kSignalingNotFound, "no such stream");
    return;
  }
  AckCode(leg, frame, body, kSignalingOk, "ok");
  RemoveStream(room_id, stream_id);
}

void SignalingRooms::OnSubscribe(LegId leg,
                                 const vexo::SignalingFrameMessage& frame,
                                 const Json::Value& body) {
  Member* member = Sender(leg, body);
  if (!member) {
    AckCode(leg, frame, body, kSignalingNotFound, "not in the room");
    return;
  }
  // The media the subscriber wants: its configuration's media types (the
  // top-level flags name what the offer negotiates), else those flags.
  const Json::Value& wanted =
      body["config"].isObject() && body["config"]["enableMediaType"].isObject()
          ? body["config"]["enableMediaType"]
          : body;
  subscription_log_.push_back(
      member->user_id + " subscribe " +
      signaling_rooms::Text(body, "streamId") +
      " audio=" + (signaling_rooms::Flag(wanted, "audio") ? "1" : "0") +
      " video=" + (signaling_rooms::Flag(wanted, "video") ? "1" : "0"));
  if (withhold_subscribe_) {
    ServiceLog() << "node: subscribe of " << member->user_id
                 << " withheld, not answered";
    return;
  }
  if (!media_) {
    AckCode(leg, frame, body, kSignalingNotAvailable, "no media on this node");
    return;
  }
  const std::string room_id = signaling_rooms::Text(body, "roomId");
  const std::string stream_id = signaling_rooms::Text(body, "streamId");
  const Room& room = rooms_[room_id];
  if (room.streams.count(stream_id) == 0) {
    ServiceLog() << "node: subscribe to unknown stream " << stream_id
                 << ", answered 404";
    AckCode(leg, frame, body, kSignalingNotFound, "no such stream");
    return;
  }
  MediaSessions::Answer answer = media_->Subscribe(
      leg, signaling_rooms::Text(body, "peerConnectionId"), stream_id,
      signaling_rooms::Text(body["sdpInfo"], "sdp"));
  if (!answer.ok) {
    ServiceLog() << "node: subscribe to " << stream_id << ": " << answer.error
                 << ", answered 400";
    AckCode(leg, frame, body, kSignalingBadRequest, answer.error);
    return;
  }
  Json::Value ack(Json::objectValue);
  ack["code"] = kSignalingOk;
  ack["roomId"] = room_id;
  ack["sessionId"] = signaling_rooms::Text(body, "sessionId");
  ack["msIP"] = "127.0.0.1";
  Json::Value relay(Json::objectValue);
  relay["type"] = "answer";
  relay["sdp"] = answer.sdp;
  relay["peerConnectionId"] = answer.peer_connection_id;
  relay["sequenceId"] = answer.sequence_id;
  ack["relayMessage"] = relay;
  Ack(leg, frame, ack);
  ServiceLog() << "node: " << member->user_id << " subscribed to " << stream_id;
}

void SignalingRooms::OnUnsubscribe(LegId leg,
                                   const vexo::SignalingFrameMessage& frame,
                                   const Json::Value& body) {
  Member* member = Sender(leg, body);
  if (!member) {
    AckCode(leg, frame, body, kSignalingNotFound, "not in the room");
    return;
  }
  subscription_log_.push_back(member->user_id + " unsubscribe " +
                              signaling_rooms::Text(body, "streamId"));
  if (media_)
    media_->Unsubscribe(leg, signaling_rooms::Text(body, "streamId"));
  AckCode(leg, frame, body, kSignalingOk, "ok");
}

bool SignalingRooms::CheckStreamStart(LegId leg,
                                      const vexo::SignalingFrameMessage& frame,
                                      const Json::Value& body,
                                      std::string* stream_id) {
  if (!media_) {
    AckCode(leg, frame, body, kSignalingNotAvailable, "no media on this node");
    return false;
  }
  *stream_id = signaling_rooms::Text(body, "streamId");
  if (stream_id->empty()) {
    ServiceLog() << "node: \"" << frame.name
                 << "\" without stream id, answered 400";
    AckCode(leg, frame, body, kSignalingBadRequest, "no stream id");
    return false;
  }
  if (!CheckAuthorization(signaling_rooms::Text(body, "Authorization"), secret_,
                          signaling_rooms::Text(body, "appId"), std::string(),
                          *stream_id)) {
    ServiceLog() << "node: \"" << frame.name << "\" of " << *stream_id
                 << ": token refused, answered " << kSignalingTokenError;
    AckCode(leg, frame, body, kSignalingTokenError, "token error");
    return false;
  }
  return true;
}

void SignalingRooms::AckStreamStart(LegId leg,
                                    const vexo::SignalingFrameMessage& frame,
                                    const Json::Value& body,
                                    const std::string& stream_id,
                                    const MediaSessions::Answer& answer) {
  Json::Value ack(Json::objectValue);
  ack["code"] = kSignalingOk;
  ack["message"] = "ok";
  ack["streamId"] = stream_id;
  ack["eventSessionId"] = signaling_rooms::Text(body, "eventSessionId");
  ack["msIP"] = "127.0.0.1";
  Json::Value relay(Json::objectValue);
  relay["type"] = "answer";
  relay["sdp"] = answer.sdp;
  relay["peerConnectionId"] = answer.peer_connection_id;
  relay["sequenceId"] = answer.sequence_id;
  ack["relayMessage"] = relay;
  Ack(leg, frame, ack);
}

void SignalingRooms::OnStartPushStream(LegId leg,
                                       const vexo::SignalingFrameMessage& frame,
                                       const Json::Value& body) {
  std::string stream_id;
  if (!CheckStreamStart(leg, frame, body, &stream_id))
    return;
  auto earlier = pushed_.find(stream_id);
  if (earlier == pushed_.end() && media_->HasStream(stream_id)) {
    ServiceLog() << "node: push of " << stream_id
                 << ": a room stream has that id, answered 400";
    AckCode(leg, frame, body, kSignalingBadRequest, "stream id taken");
    return;
  }
  // The media of a push rides the connection's room peer when it has one,
  // as the engine sends all its streams on one peer connection.
  const std::string pc_id = media_->FirstPeerConnectionId(leg);
  MediaSessions::Answer answer =
      media_->Publish(leg, pc_id, stream_id, stream_id,
                      signaling_rooms::Text(body["sdpInfo"], "sdp"));
  if (!answer.ok) {
    ServiceLog() << "node: push of " << stream_id << ": " << answer.error
                 << ", answered 400";
    AckCode(leg, frame, body, kSignalingBadRequest, answer.error);
    return;
  }
  media_->NamePublisher(stream_id, stream_id);
  const bool taken_over = earlier != pushed_.end() && earlier->second != leg;
  const LegId earlier_leg = taken_over ? earlier->second : 0;
  pushed_[stream_id] = leg;
  AckStreamStart(leg, frame, body, stream_id, answer);
  ServiceLog() << "node: leg " << leg << " pushes " << stream_id;
  if (!taken_over)
    return;
  ServiceLog() << "node: leg " << earlier_leg << " no longer pushes "
               << stream_id;
  Json::Value event(Json::objectValue);
  event["streamId"] = stream_id;
  vexo::SignalingFrameMessage push;
  push.name = "onStreamPushedByOther";
  push.body = vexo::access_json::WriteSorted(event);
  send_(earlier_leg, push);
}

void SignalingRooms::OnStopPushStream(LegId leg,
                                      const vexo::SignalingFrameMessage& frame,
                                      const Json::Value& body) {
  const std::string stream_id = signaling_rooms::Text(body, "streamId");
  auto pushed = pushed_.find(stream_id);
  if (pushed == pushed_.end() || pushed->second != leg) {
    AckCode(leg, frame, body, kSignalingNotFound, "no such stream");
    return;
  }
  pushed_.erase(pushed);
  if (media_)
    media_->Unpublish(stream_id);
  ServiceLog() << "node: leg " << leg << " stopped pushing " << stream_id;
  AckCode(leg, frame, body, kSignalingOk, "ok");
}

void SignalingRooms::OnStartPullStream(LegId leg,
                                       const vexo::SignalingFrameMessage& frame,
                                       const Json::Value& body) {
  std::string stream_id;
  if (!CheckStreamStart(leg, frame, body, &stream_id))
    return;
  if (!media_->HasStream(stream_id)) {
    ServiceLog() << "node: pull of unknown stream " << stream_id
                 << ", answered 404";
    AckCode(leg, frame, body, kSignalingNotFound, "no such stream");
    return;
  }
  MediaSessions::Answer answer =
      media_->Subscribe(leg, media_->FirstPeerConnectionId(leg), stream_id,
                        signaling_rooms::Text(body["sdpInfo"], "sdp"));
  if (!answer.ok) {
    ServiceLog() << "node: pull of " << stream_id << ": " << answer.error
                 << ", answered 400";
    AckCode(leg, frame, body, kSignalingBadRequest, answer.error);
    return;
  }
  pulled_.insert({leg, stream_id});
  AckStreamStart(leg, frame, body, stream_id, answer);
  ServiceLog() << "node: leg " << leg << " pulls " << stream_id;
}

void SignalingRooms::OnUpdatePullStream(
    LegId leg,
    const vexo::SignalingFrameMessage& frame,
    const Json::Value& body) {
  const std::string stream_id = signaling_rooms::Text(body, "streamId");
  if (pulled_.count({leg, stream_id}) == 0) {
    AckCode(leg, frame, body, kSignalingNotFound, "stream not pulled");
    return;
  }
  AckCode(leg, frame, body, kSignalingOk, "ok");
}

void SignalingRooms::OnStopPullStream(LegId leg,
                                      const vexo::SignalingFrameMessage& frame,
                                      const Json::Value& body) {
  const std::string stream_id = signaling_rooms::Text(body, "streamId");
  if (pulled_.erase({leg, stream_id}) == 0) {
    AckCode(leg, frame, body, kSignalingNotFound, "stream not pulled");
    return;
  }
  if (media_)
    media_->Unsubscribe(leg, stream_id);
  ServiceLog() << "node: leg " << leg << " stopped pulling " << stream_id;
  AckCode(leg, frame, body, kSignalingOk, "ok");
}

std::vector<std::string> SignalingRooms::PushedStreams() const {
  std::vector<std::string> out;
  for (const auto& entry : pushed_)
    out.push_back(entry.first);
  return out;
}

std::vector<std::string> SignalingRooms::PulledStreams(LegId leg) const {
  std::vector<std::string> out;
  for (const auto& entry : pulled_) {
    if (entry.first == leg)
      out.push_back(entry.second);
  }
  return out;
}

std::vector<std::string> SignalingRooms::Streams(
    const std::string& room_id) const {
  std::vector<std::string> out;
  auto room = rooms_.find(room_id);
  if (room == rooms_.end())
    return out;
  for (const auto& entry : room->second.streams)
    out.push_back(entry.first);
  return out;
}

std::vector<std::string> SignalingRooms::StreamsOf(
    const std::string& room_id,
    const std::string& user_id) const {
  std::vector<std::string> out;
  auto room = rooms_.find(room_id);
  if (room == rooms_.end())
    return out;
  for (const auto& entry : room->second.streams) {
    if (entry.second.user_id == user_id)
      out.push_back(entry.first);
  }
  return out;
}

std::vector<std::string> SignalingRooms::Members(
    const std::string& room_id) const {
  std::vector<std::string> out;
  auto room = rooms_.find(room_id);
  if (room == rooms_.end())
    return out;
  for (const auto& entry : room->second.members)
    out.push_back(entry.first);
  return out;
}

}  // namespace corvane_test_service
