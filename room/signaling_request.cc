#include "room/signaling_request.h"

#include "base/engine/engine_utils.h"

namespace vexo {
namespace signaling_request {

constexpr char kMasked[] = "******";

void MaskMembers(Json::Value* value) {
  if (value->isObject()) {
    for (const std::string& name : value->getMemberNames()) {
      Json::Value& member = (*value)[name];
      if ((name == "Authorization" || name == "token") && member.isString())
        member = kMasked;
      else
        MaskMembers(&member);
    }
  } else if (value->isArray()) {
    for (Json::Value& item : *value)
      MaskMembers(&item);
  }
}

}  // namespace signaling_request

SignalingRequest::SignalingRequest(int32_t kind, const std::string& name)
    : kind_(kind), name_(name) {}

SignalingRequest::~SignalingRequest() = default;

Json::Value SignalingRequest::ToJson() const {
  Json::Value body =
      fields.isObject() ? fields : Json::Value(Json::objectValue);
  body["roomId"] = room_id;
  body["sessionId"] = session_id;
  body["eventSessionId"] = event_session_id;
  body["elapse"] = static_cast<Json::Int64>(elapse);
  return body;
}

std::string SignalingRequest::ToJsonText() const {
  return JsonToText(ToJson());
}

std::string SignalingRequest::ToMaskedJsonText() const {
  Json::Value body = ToJson();
  signaling_request::MaskMembers(&body);
  return JsonToText(body);
}

const char* SignalingRequestName(int32_t kind) {
  switch (kind) {
    case kRequestJoinRoom:
      return "joinRoom";
    case kRequestLeaveRoom:
      return "leaveRoom";
    case kRequestPublish:
      return "publish";
    case kRequestSubscribe:
      return "subscribe";
    case kRequestUpdateSubscribe:
      return "updateSubscribe";
    case kRequestUnpublish:
      return "unpublish";
    case kRequestUnsubscribe:
      return "unsubscribe";
    case kRequestUpdateStreamAttributes:
      return "updateStreamAttributes";
    case kRequestUpdateUserAttributes:
      return "updateUserAttributes";
    case kRequestControlMessage:
      return "controlMessage";
    case kRequestP2pUserMessage:
      return "p2p";
    case kRequestUpdateSubscribeStreamChannel:
      return "updateSubscribeStreamChannel";
    case kRequestForwardStream:
      return "forwardStream";
    case kRequestUpdateToken:
      return "updateToken";
    default:
      return "unknown";
  }
}

std::shared_ptr<SignalingRequest> MakeSignalingRequest(int32_t kind) {
  return std::make_shared<SignalingRequest>(kind, SignalingRequestName(kind));
}

Json::Value UserAttributesToJson(const UserAttributes& a) {
  Json::Value attributes(Json::objectValue);
  if (a.enable_audio != -1)
    attributes["enableaudio"] = a.enable_audio == 1;
  if (a.enable_video != -1)
    attributes["enablevideo"] = a.enable_video == 1;
  if (!a.role.empty())
    attributes["role"] = a.role;
  if (!a.extra_info.empty())
    attributes["extra_info"] = a.extra_info;
  if (a.mute_audio != -1)
    attributes["muteaudio"] = a.mute_audio == 1;
  if (a.mute_video != -1)
    attributes["mutevideo"] = a.mute_video == 1;
  if (a.support_stream_flags != -1)
    attributes["supportStreamFlags"] = a.support_stream_flags;
  if (a.enable_unbundle_mode != -1)
    attributes["enableUnBundleMode"] = a.enable_unbundle_mode != 0;
  return attributes;
}

std::string Base64Encode(const std::string& data) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < data.size(); i += 3) {
    uint32_t n = (static_cast<uint8_t>(data[i]) << 16) |
                 (static_cast<uint8_t>(data[i + 1]) << 8) |
                 static_cast<uint8_t>(data[i + 2]);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += kAlphabet[n & 63];
  }
  size_t rest = data.size() - i;
  if (rest == 1) {
    uint32_t n = static_cast<uint8_t>(data[i]) << 16;
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += "==";
  } else if (rest == 2) {
    uint32_t n = (static_cast<uint8_t>(data[i]) << 16) |
                 (static_cast<uint8_t>(data[i + 1]) << 8);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += kAlphabet[(n >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string BuildAuthorizationValue(const std::string& token,
                                    const std::string& app_id,
                                    const std::string& room_id,
                                    const std::string& user_id) {
  if (!token.empty())
    return "Bearer " + token;
  return "Basic " + Base64Encode(app_id + ":" + room_id + ":" + user_id);
}

std::string MaskIcePasswords(const std::string& sdp) {
  static const std::string kKey = "a=ice-pwd:";
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t found = sdp.find(kKey, pos);
    if (found == std::string::npos) {
      out.append(sdp, pos, std::string::npos);
      break;
    }
    size_t value = found + kKey.size();
    out.append(sdp, pos, value - pos);
    out += signaling_request::kMasked;
    size_t end = sdp.find_first_of("\r\n", value);
    pos = end == std::string::npos ? sdp.size() : end;
  }
  return out;
}

}  // namespace vexo
