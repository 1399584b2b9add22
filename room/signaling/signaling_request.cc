#include "room/signaling/signaling_request.h"

#include <exception>

namespace vexo {
namespace signaling_request {

// Parses `text` with comments kept; false when it does not parse.
bool ParseJsonText(const std::string& text, Json::Value* out) {
  if (text.empty())
    return false;
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = true;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), out, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace signaling_request

SignalingRequest::SignalingRequest() = default;
SignalingRequest::~SignalingRequest() = default;

void SignalingRequest::WriteBase(Json::Value* body) const {
  (*body)["roomId"] = roomId;
  (*body)["sessionId"] = sessionId;
  (*body)["eventSessionId"] = eventSessionId;
  (*body)["elapse"] = elapse;
}

std::string SignalingRequest::ToJsonText() const {
  return CompactJsonText(ToJson());
}

Json::Value JoinRoomRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["roomId"] = roomId;
  body["sessionId"] = sessionId;
  WriteStringIfNotEmpty(&body, "eventSessionId", eventSessionId);
  body["elapse"] = elapse;
  body["Authorization"] = Authorization;
  Json::Value attributes = SignalingUserAttributes::ToJson(userAttributes);
  body["userAttributes"] =
      attributes.isNull() ? Json::Value(Json::objectValue) : attributes;
  Json::Value control;
  if (signaling_request::ParseJsonText(controlMessage, &control))
    body["controlMessage"] = control;
  WriteStringIfNotEmpty(&body, "_trunkServerAddr", _trunkServerAddr);
  WriteStringIfNotEmpty(&body, "_mediaServerAddr", _mediaServerAddr);
  body["timestamp"] = static_cast<Json::Int64>(timestamp);
  if (!sdpInfo.sdp.empty())
    body["sdpInfo"] = SdpInfo::ToJson(sdpInfo);
  body["params"] = ClientDeviceInfo::ToJson(params);
  Json::Value options(Json::objectValue);
  WriteTrueIfSet(&options, "enableAutoSubscribe", enableAutoSubscribe);
  options["subFallbackOption"] = subFallbackOption;
  WriteTrueIfSet(&options, "enableUnBundleMode", enableUnBundleMode);
  WriteTrueIfSet(&options, "enableBigRoomMode", enableBigRoomMode);
  WriteTrueIfSet(&options, "enableP2P", enableP2P);
  WriteTrueIfSet(&options, "requireP2P", requireP2P);
  WriteTrueIfSet(&options, "supportSipStream", supportSipStream);
  WriteTrueIfSet(&options, "needUserListAndCb", needUserListAndCb);
  WriteTrueIfSet(&options, "needStreamCallback", needStreamCallback);
  WriteTrueIfSet(&options, "isVexoVc1Transcoder", isVexoVc1Transcoder);
  WriteTrueIfSet(&options, "enableSceneConfigV2", enableSceneConfigV2);
  WriteTrueIfSet(&options, "disableKAMedia", disableKAMedia);
  options["supportTokenExpireCallBack"] = supportTokenExpireCallBack;
  body["options"] = options;
  if (!subChannels.empty()) {
    Json::Value channel(Json::objectValue);
    channel["subChannels"] = StringListToJson(subChannels);
    body["channelInfo"] = channel;
  }
  return body;
}

Json::Value LeaveRoomRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["Authorization"] = Authorization;
  return body;
}

Json::Value PublishRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["audio"] = audio;
  body["video"] = video;
  body["data"] = data;
  body["screen"] = screen;
  WriteStringIfNotEmpty(&body, "state", state);
  WriteStringIfNotEmpty(&body, "streamId", streamId);
  WriteStringIfNotEmpty(&body, "ipType", ipType);
  WriteStringIfNotEmpty(&body, "expectedMSAddr", expectedMSAddr);
  WriteStringIfNotEmpty(&body, "peerConnectionId", peerConnectionId);
  if (!feedbackInfo.msIP.empty() && !feedbackInfo.message.empty())
    body["feedbackInfo"] = FeedbackInfo::ToJson(feedbackInfo);
  body["sdpInfo"] = SdpInfo::ToJson(sdpInfo);
  body["attributes"] = SignalingStreamMedia::ToJson(attributes);
  body["initStreamId"] = initStreamId;
  WriteStringIfNotEmpty(&body, "sharedClientId", sharedClientId);
  WriteStringIfNotEmpty(&body, "sharedStreamId", sharedStreamId);
  return body;
}

Json::Value SubscribeRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["audio"] = audio;
  body["video"] = video;
  body["screen"] = screen;
  body["data"] = data;
  WriteStringIfNotEmpty(&body, "streamId", streamId);
  WriteStringIfNotEmpty(&body, "ipType", ipType);
  WriteStringIfNotEmpty(&body, "expectedMSAddr", expectedMSAddr);
  WriteStringIfNotEmpty(&body, "peerConnectionId", peerConnectionId);
  if (!feedbackInfo.msIP.empty() && !feedbackInfo.message.empty())
    body["feedbackInfo"] = FeedbackInfo::ToJson(feedbackInfo);
  body["sdpInfo"] = SdpInfo::ToJson(sdpInfo);
  body["config"] = SubscribeConfigInfo::ToJson(config);
  return body;
}

Json::Value UpdateSubscribeRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["config"] = SubscribeConfigInfo::ToJson(config);
  body["streamList"] = StringListToJson(streamList);
  return body;
}

Json::Value UnpublishRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["streamId"] = streamId;
  body["initStreamId"] = initStreamId;
  return body;
}

Json::Value UnsubscribeRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["streamId"] = streamId;
  body["audio"] = audio;
  body["video"] = video;
  return body;
}

Json::Value UpdateStreamAttributesRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["streamId"] = streamId;
  body["attributes"] = SignalingStreamMedia::ToJson(attributes);
  return body;
}

Json::Value UpdateUserAttributesRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  Json::Value a(Json::objectValue);
  if (enableaudio != -1)
    a["enableaudio"] = enableaudio == 1;
  if (enablevideo != -1)
    a["enablevideo"] = enablevideo == 1;
  WriteStringIfNotEmpty(&a, "role", role);
  WriteStringIfNotEmpty(&a, "extra_info", extra_info);
  if (muteaudio != -1)
    a["muteaudio"] = muteaudio == 1;
  if (mutevideo != -1)
    a["mutevideo"] = mutevideo == 1;
  if (supportStreamFlags != -1)
    a["supportStreamFlags"] = supportStreamFlags;
  if (enableUnBundleMode != -1)
    a["enableUnBundleMode"] = enableUnBundleMode != 0;
  body["attributes"] = a;
  return body;
}

ControlMessageRequest::ControlMessageRequest() = default;

ControlMessageRequest::ControlMessageRequest(const std::string& json_text)
    : text(json_text) {
  Json::Value value;
  if (!signaling_request::ParseJsonText(text, &value) || !value.isObject())
    return;
  const Json::Value* meta = ObjectMember(value, "transcodeMeta");
  const Json::Value* transcode =
      meta ? ObjectMember(*meta, "transcode") : nullptr;
  if (transcode)
    ReadString(*transcode, "url", &url);
}

Json::Value ControlMessageRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  if (text.empty())
    return body;
  Json::Value parsed;
  if (!signaling_request::ParseJsonText(text, &parsed))
    return body;
  if (!parsed.isObject())
    return parsed;
  WriteBase(&parsed);
  parsed["taskId"] = taskId;
  return parsed;
}

Json::Value CustomMessageRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["message"] = message;
  body["binary"] = binary;
  body["room_message_id"] = static_cast<Json::Int64>(room_message_id);
  WriteBase(&body);
  return body;
}

Json::Value P2pRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["ver"] = ver;
  body["id"] = static_cast<Json::Int64>(id);
  body["dir"] = dir;
  body["type"] = type;
  body["err"] = err;
  body["binary"] = binary;
  body["time"] = static_cast<Json::Int64>(time);
  body["s2e_time"] = static_cast<Json::Int64>(s2e_time);
  body["s2s_time"] = static_cast<Json::Int64>(s2s_time);
  body["app"] = app;
  body["room"] = room;
  body["from"] = from;
  body["to"] = to;
  body["msg"] = msg;
  return body;
}

ReportMessageRequest::ReportMessageRequest() = default;

ReportMessageRequest::ReportMessageRequest(const std::string& room_id,
                                           const std::string& report_type,
                                           const std::string& report_message)
    : type(report_type), message(report_message) {
  roomId = room_id;
}

Json::Value ReportMessageRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["userId"] = userId;
  body["appId"] = appId;
  body["eventSessionId"] = eventSessionId;
  body["roomId"] = roomId;
  body["type"] = type;
  Json::Value inner(Json::objectValue);
  inner["message"] = message;
  body["body"] = inner;
  return body;
}

Json::Value InternalCustomMessageRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["userId"] = userId;
  body["appId"] = appId;
  body["messageType"] = messageType;
  body["roomId"] = roomId;
  body["eventSessionId"] = eventSessionId;
  if (!peerUserIdList.empty())
    body["peerUserIdList"] = StringListToJson(peerUserIdList);
  P2pParams::ToJson(p2p, &body);
  return body;
}

Json::Value LoginRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["Token"] = Token;
  body["timestamp"] = static_cast<Json::Int64>(timestamp);
  body["loginSessionId"] = loginSessionId;
  Json::Value p(Json::objectValue);
  p["deviceModel"] = params.deviceModel;
  p["deviceManufacturer"] = params.deviceManufacturer;
  p["deviceApi"] = params.deviceApi;
  p["deviceType"] = params.deviceType;
  p["sdkVersion"] = params.sdkVersion;
  p["deviceId"] = params.deviceId;
  p["appId"] = params.appId;
  p["rtcSid"] = params.rtcSid;
  p["userId"] = params.userId;
  p["businessId"] = params.businessId;
  p["cpuType"] = params.cpuType;
  p["gpuType"] = params.gpuType;
  p["memorySize"] = params.memorySize;
  p["rtsVersion"] = params.rtsVersion;
  body["params"] = p;
  return body;
}

Json::Value LogoutRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["Token"] = Token;
  body["userId"] = userId;
  body["loginSessionId"] = loginSessionId;
  body["appId"] = appId;
  return body;
}

Json::Value RegisterAsServerRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["loginSessionId"] = loginSessionId;
  body["userId"] = userId;
  body["appId"] = appId;
  body["serverName"] = serverName;
  return body;
}

Json::Value SetServerParamsRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["userId"] = userId;
  body["loginSessionId"] = loginSessionId;
  body["appId"] = appId;
  body["signature"] = signature;
  body["url"] = url;
  return body;
}

Json::Value GetPeerOnlineStatusRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["userId"] = userId;
  body["loginSessionId"] = loginSessionId;
  body["appId"] = appId;
  body["peerUserId"] = peerUserId;
  return body;
}

Json::Value StartNetworkProbeRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["appId"] = appId;
  body["rtcSid"] = rtcSid;
  body["uplink"] = uplink;
  body["downlink"] = downlink;
  body["uplinkBitrate"] = uplinkBitrate;
  body["downlinkBitrate"] = downlinkBitrate;
  return body;
}

Json::Value StopNetworkProbeRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["appId"] = appId;
  return body;
}

Json::Value StartPushStreamRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["appId"] = appId;
  body["streamId"] = streamId;
  body["Authorization"] = Authorization;
  body["timestamp"] = static_cast<Json::Int64>(timestamp);
  body["sdpInfo"] = SdpInfo::ToJson(sdpInfo);
  body["params"] = ClientDeviceInfo::ToJson(params);
  body["attributes"] = SignalingStreamMedia::ToJson(attributes);
  body["audio"] = audio;
  body["video"] = video;
  body["screen"] = screen;
  return body;
}

Json::Value StopPushStreamRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["appId"] = appId;
  body["streamId"] = streamId;
  return body;
}

Json::Value StartPullStreamRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["appId"] = appId;
  body["streamId"] = streamId;
  body["Authorization"] = Authorization;
  body["timestamp"] = static_cast<Json::Int64>(timestamp);
  body["sdpInfo"] = SdpInfo::ToJson(sdpInfo);
  body["params"] = ClientDeviceInfo::ToJson(params);
  body["config"] = SubscribeConfigInfo::ToJson(config);
  body["audio"] = audio;
  body["video"] = video;
  body["screen"] = screen;
  return body;
}

Json::Value UpdatePullStreamRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["appId"] = appId;
  body["streamId"] = streamId;
  body["config"] = SubscribeConfigInfo::ToJson(config);
  return body;
}

Json::Value StopPullStreamRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["appId"] = appId;
  body["streamId"] = streamId;
  return body;
}

Json::Value UpdatePublishStreamChannelRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["pubChannel"] = pubChannel;
  body["streamId"] = streamId;
  return body;
}

Json::Value UpdateSubscribeStreamChannelRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["subChannels"] = StringListToJson(subChannels);
  return body;
}

Json::Value ForwardStreamRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  body["roomId"] = roomId;
  if (operation == 0)
    body["forwardStreamType"] = "start";
  else if (operation == 1)
    body["forwardStreamType"] = "stop";
  else if (operation == 2)
    body["forwardStreamType"] = "update";
  if (operation == 1)
    return body;
  Json::Value rooms(Json::arrayValue);
  for (const ForwardDestination& d : destinations) {
    Json::Value room(Json::objectValue);
    room["dstRoomId"] = d.roomId;
    room["dstToken"] = d.token;
    rooms.append(room);
  }
  body["dstRoomInfos"] = rooms;
  return body;
}

Json::Value UpdateTokenRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["token"] = token;
  body["appId"] = appId;
  body["userId"] = userId;
  return body;
}

Json::Value GetClientConfigRequest::ToJson() const {
  Json::Value body(Json::objectValue);
  WriteBase(&body);
  body["appId"] = appId;
  body["userId"] = userId;
  return body;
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

}  // namespace vexo
