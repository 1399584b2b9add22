#include "room/signaling_message.h"

#include <exception>

namespace vexo {
namespace signaling_message {

const Json::Value& Null() {
  static const Json::Value* null_value = new Json::Value();
  return *null_value;
}

}  // namespace signaling_message

bool ParseJsonObject(const char* data, size_t size, Json::Value* out) {
  *out = Json::Value();
  if (!data || size == 0)
    return false;
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(data, data + size, &value, &errors))
      return false;
    if (!value.isObject())
      return false;
    *out = std::move(value);
    return true;
  } catch (const std::exception&) {
    *out = Json::Value();
    return false;
  }
}

bool IsValidJsonText(const std::string& text) {
  if (text.empty())
    return false;
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    return reader->parse(text.data(), text.data() + text.size(), &value,
                         &errors);
  } catch (const std::exception&) {
    return false;
  }
}

const Json::Value& JsonMember(const Json::Value& object, const char* key) {
  if (!object.isObject())
    return signaling_message::Null();
  const Json::Value* member =
      object.find(key, key + std::char_traits<char>::length(key));
  return member ? *member : signaling_message::Null();
}

std::string JsonString(const Json::Value& object,
                       const char* key,
                       const std::string& fallback) {
  const Json::Value& v = JsonMember(object, key);
  return v.isString() ? v.asString() : fallback;
}

int32_t JsonInt(const Json::Value& object, const char* key, int32_t fallback) {
  const Json::Value& v = JsonMember(object, key);
  if (v.isBool())
    return v.asBool() ? 1 : 0;
  return v.isInt() ? v.asInt() : fallback;
}

int64_t JsonInt64(const Json::Value& object,
                  const char* key,
                  int64_t fallback) {
  const Json::Value& v = JsonMember(object, key);
  return v.isInt64() ? v.asInt64() : fallback;
}

bool JsonBool(const Json::Value& object, const char* key, bool fallback) {
  const Json::Value& v = JsonMember(object, key);
  if (v.isBool())
    return v.asBool();
  if (v.isInt())
    return v.asInt() != 0;
  return fallback;
}

double JsonDouble(const Json::Value& object, const char* key, double fallback) {
  const Json::Value& v = JsonMember(object, key);
  return v.isNumeric() ? v.asDouble() : fallback;
}

std::shared_ptr<SignalingMessage> ParseSignalingMessage(int32_t kind,
                                                        const char* data,
                                                        size_t size) {
  auto message = std::make_shared<SignalingMessage>();
  message->kind = kind;
  if (data && size)
    message->raw.assign(data, size);
  if (ParseJsonObject(data, size, &message->body)) {
    message->code = JsonInt(message->body, "code", 0);
    message->room_id = JsonString(message->body, "roomId");
    message->session_id = JsonString(message->body, "sessionId");
  }
  return message;
}

SignalingUserRecord ParseUserRecord(const Json::Value& value) {
  SignalingUserRecord user;
  user.user_id = JsonString(value, "clientId");
  const Json::Value& a = JsonMember(value, "attributes");
  user.enable_audio = JsonBool(a, "enableaudio", true);
  user.enable_video = JsonBool(a, "enablevideo", true);
  user.role = JsonString(a, "role", "normalUser");
  user.team_id = JsonString(a, "teamId");
  user.send_mode = JsonInt(a, "sendMode", -1);
  user.recv_mode = JsonInt(a, "recvMode", -1);
  user.mute_audio = JsonBool(a, "muteaudio", false);
  user.mute_video = JsonBool(a, "mutevideo", false);
  user.extra_info = JsonString(a, "extra_info");
  user.support_stream_flags = JsonInt(a, "supportStreamFlags", -1);
  user.server_mute_audio = JsonInt(a, "serverMuteAudio", -1);
  user.server_mute_video = JsonInt(a, "serverMuteVideo", -1);
  return user;
}

SignalingStreamRecord ParseStreamRecord(const Json::Value& value) {
  SignalingStreamRecord stream;
  stream.stream_id = JsonString(value, "streamId");
  stream.user_id = JsonString(value, "clientId");
  stream.is_screen = JsonBool(value, "screen", false);
  stream.has_audio = JsonBool(value, "audio", false);
  stream.has_video = JsonBool(value, "video", false);
  stream.audio_sync_user_id = JsonString(value, "audioSyncClientId");
  const Json::Value& descriptions = JsonMember(value, "videoDescriptions");
  if (descriptions.isArray()) {
    for (const Json::Value& d : descriptions) {
      vexortc::VideoSolutionDescription description;
      description.width = JsonInt(d, "width", 0);
      description.height = JsonInt(d, "height", 0);
      description.fps = JsonInt(d, "fps", 0);
      description.max_send_kbps = JsonInt(d, "maxKbps", 0);
      description.min_send_kbps = JsonInt(d, "minKbps", 0);
      stream.descriptions.push_back(description);
    }
  }
  return stream;
}

JoinRoomAck ParseJoinRoomAck(const SignalingMessage& message,
                             const std::string& own_user_id) {
  JoinRoomAck ack;
  ack.code = message.code;
  ack.raw = message.raw;
  const Json::Value& body = message.body;
  ack.call_id = JsonString(body, "callId");
  const Json::Value& config = JsonMember(body, "config");
  ack.abtest_vid = JsonString(config, "_abtest_vid");
  ack.device_policy_id = JsonString(config, "_device_policy_id");
  const Json::Value& ondemand =
      JsonMember(JsonMember(config, "engine_VPM"), "ondemand");
  const Json::Value& enable = JsonMember(ondemand, "enable");
  if (enable.isBool())
    ack.ondemand_enable = enable.asBool() ? 1 : 0;
  const Json::Value& default_value = JsonMember(ondemand, "default");
  if (default_value.isInt() && default_value.asInt() >= 0)
    ack.ondemand_default = default_value.asInt() != 0;
  ack.network_quality_priority = JsonInt(
      JsonMember(JsonMember(config, "engine_VNM"), "net_quality_report"),
      "network_quality_priority", 1);
  ack.config_multi_chat = JsonBool(config, "multiChatMode", false);
  const Json::Value& volume = JsonMember(config, "subChannel_volume");
  ack.volume_indicate_interval = JsonInt(volume, "volume_Indicate_Interval", 0);
  ack.channel_switch_delay = JsonInt(volume, "channel_switch_delay", 0);
  ack.volume_scale = JsonDouble(volume, "volume_scale", 1.0);
  ack.mute_replace_unsub = JsonBool(config, "mute_replace_unsub", false);
  const Json::Value& indicators = JsonMember(config, "engine_core_indicators");
  ack.accurate_video_stall_stats =
      JsonBool(indicators, "accurate_video_stall_stats", false);
  int32_t timeout = JsonInt(indicators, "first_frame_timeout", 0);
  if (timeout != 0)
    ack.first_frame_timeout = timeout;
  const Json::Value& streams = JsonMember(body, "streams");
  if (streams.isArray()) {
    for (const Json::Value& s : streams)
      ack.streams.push_back(ParseStreamRecord(s));
  }
  std::string own_client = JsonString(body, "clientId", own_user_id);
  const Json::Value& users = JsonMember(body, "clientsDetail");
  if (users.isArray()) {
    for (const Json::Value& u : users) {
      SignalingUserRecord user = ParseUserRecord(u);
      if (user.user_id != own_client)
        ack.users.push_back(user);
    }
  }
  const Json::Value& pings = JsonMember(body, "pingList");
  if (pings.isArray()) {
    for (const Json::Value& p : pings) {
      if (p.isString())
        ack.ping_list.push_back(p.asString());
    }
  }
  const Json::Value& room_attributes = JsonMember(body, "roomAttributes");
  ack.room_multi_chat = JsonBool(room_attributes, "multiChatMode", false);
  ack.user_notify_disabled =
      JsonBool(room_attributes, "userNotifyDisabled", false);
  const Json::Value& attributes = JsonMember(body, "attributes");
  ack.server_mute_audio = JsonInt(attributes, "serverMuteAudio", -1);
  ack.server_mute_video = JsonInt(attributes, "serverMuteVideo", -1);
  return ack;
}

}  // namespace vexo
