#include "room/signaling/signaling_message.h"

#include <exception>

#include "base/engine/engine_utils.h"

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
  const Json::Value& attributes = JsonMember(value, "attributes");
  if (attributes.isObject()) {
    stream.audio_stream = JsonBool(attributes, "audiostream", false);
    stream.video_stream = JsonBool(attributes, "videostream", false);
    stream.local_audio = JsonBool(attributes, "localaudio", false);
    stream.local_video = JsonBool(attributes, "localvideo", false);
    stream.ext_audio = JsonBool(attributes, "extaudio", false);
    stream.ext_video = JsonBool(attributes, "extvideo", false);
    int32_t flag = JsonInt(attributes, "streamFlag", 1);
    stream.stream_flag = flag == 0 ? 1 : flag;
    stream.first_frame_session_id =
        JsonInt64(attributes, "firstFrameSessionId", 0);
  } else {
    stream.audio_stream = stream.local_audio = stream.has_audio;
    stream.video_stream = stream.local_video = stream.has_video;
  }
  stream.elapse = JsonInt(value, "elapse", 0);
  stream.remote_session_id = JsonString(value, "remoteSessionId");
  return stream;
}

// ---------------------------------------------------------------------------
// Typed reads.

const Json::Value* ObjectMember(const Json::Value& object, const char* key) {
  const Json::Value& v = JsonMember(object, key);
  return v.isObject() ? &v : nullptr;
}

const Json::Value* ArrayMember(const Json::Value& object, const char* key) {
  const Json::Value& v = JsonMember(object, key);
  return v.isArray() ? &v : nullptr;
}

bool ReadString(const Json::Value& object, const char* key, std::string* out) {
  const Json::Value& v = JsonMember(object, key);
  if (!v.isString())
    return false;
  *out = v.asString();
  return true;
}

bool ReadBool(const Json::Value& object, const char* key, bool* out) {
  const Json::Value& v = JsonMember(object, key);
  if (!v.isBool())
    return false;
  *out = v.asBool();
  return true;
}

// jsoncpp's isInt/isUInt/isInt64 accept integers and integral reals in range
// and refuse booleans, strings and fractions.
bool ReadInt32(const Json::Value& object, const char* key, int32_t* out) {
  const Json::Value& v = JsonMember(object, key);
  if (v.isBool() || !v.isInt())
    return false;
  *out = v.asInt();
  return true;
}

bool ReadUint32(const Json::Value& object, const char* key, uint32_t* out) {
  const Json::Value& v = JsonMember(object, key);
  if (v.isBool() || !v.isUInt())
    return false;
  *out = v.asUInt();
  return true;
}

bool ReadInt64(const Json::Value& object, const char* key, int64_t* out) {
  const Json::Value& v = JsonMember(object, key);
  if (v.isBool() || !v.isInt64())
    return false;
  *out = v.asInt64();
  return true;
}

bool ReadNumber(const Json::Value& object, const char* key, double* out) {
  const Json::Value& v = JsonMember(object, key);
  if (v.isBool() || !v.isNumeric())
    return false;
  *out = v.asDouble();
  return true;
}

bool ReadTriState(const Json::Value& object, const char* key, int32_t* out) {
  bool flag = false;
  if (!ReadBool(object, key, &flag))
    return false;
  *out = flag ? 1 : 0;
  return true;
}

void WriteStringIfNotEmpty(Json::Value* object,
                           const char* key,
                           const std::string& value) {
  if (!value.empty())
    (*object)[key] = value;
}

void WriteTrueIfSet(Json::Value* object, const char* key, bool flag) {
  if (flag)
    (*object)[key] = true;
}

void WriteValueIfNotEmpty(Json::Value* object,
                          const char* key,
                          const Json::Value& value) {
  if (value.isNull())
    return;
  if ((value.isArray() || value.isObject()) && value.empty())
    return;
  (*object)[key] = value;
}

void WriteIntIfNotZero(Json::Value* object, const char* key, int32_t value) {
  if (value != 0)
    (*object)[key] = static_cast<Json::Int>(value);
}

Json::Value StringListToJson(const std::vector<std::string>& list) {
  Json::Value array(Json::arrayValue);
  for (const std::string& s : list)
    array.append(s);
  return array;
}

std::string CompactJsonText(const Json::Value& value) {
  return JsonToText(value);
}

// ---------------------------------------------------------------------------
// Message bases.

SignalingMessage::SignalingMessage() = default;
SignalingMessage::~SignalingMessage() = default;

void SignalingMessage::Parse(const Json::Value& body) {
  ParseBase(body);
}

void SignalingMessage::ParseBase(const Json::Value& value) {
  body = value;
  bodyText = CompactJsonText(value);
  ReadString(value, "roomId", &roomId);
  ReadString(value, "sessionId", &sessionId);
}

void SignalingAck::Parse(const Json::Value& body) {
  ParseBase(body);
}

void SignalingAck::ParseBase(const Json::Value& body) {
  SignalingMessage::ParseBase(body);
  ReadInt32(body, "code", &code);
  ReadString(body, "eventSessionId", &eventSessionId);
}

void SignalingEvent::Parse(const Json::Value& body) {
  ParseBase(body);
}

void SignalingEvent::ParseBase(const Json::Value& body) {
  SignalingMessage::ParseBase(body);
  ReadString(body, "messageId", &messageId);
}

void SignalingEvent::ParseControlBase(const Json::Value& body) {
  ParseBase(body);
  if (auto* control = dynamic_cast<SignalingControlEvent*>(this)) {
    ReadString(body, "type", &control->type);
    ReadString(body, "tag", &control->tag);
    ReadInt64(body, "timestamp", &control->timestamp);
    ReadInt32(body, "code", &control->code);
  }
}

void SignalingControlEvent::Parse(const Json::Value& body) {
  ParseControlBase(body);
}

// ---------------------------------------------------------------------------
// Shared records.

Json::Value VideoDescription::ToJson(const VideoDescription& r) {
  Json::Value v;
  v["width"] = static_cast<Json::UInt>(r.width);
  v["height"] = static_cast<Json::UInt>(r.height);
  v["framerate"] = static_cast<Json::UInt>(r.framerate);
  v["maxkbps"] = static_cast<Json::UInt>(r.maxkbps);
  return v;
}

void VideoDescription::FromJson(VideoDescription* r, const Json::Value& o) {
  ReadInt32(o, "framerate", &r->framerate);
  ReadInt32(o, "width", &r->width);
  ReadInt32(o, "height", &r->height);
  ReadInt32(o, "maxkbps", &r->maxkbps);
}

Json::Value SubVideoDescription::ToJson(const SubVideoDescription& r) {
  Json::Value v;
  v["video_index"] = static_cast<Json::UInt>(r.video_index);
  v["sub_index"] = static_cast<Json::UInt>(r.sub_index);
  v["width"] = static_cast<Json::UInt>(r.width);
  v["height"] = static_cast<Json::UInt>(r.height);
  v["framerate"] = static_cast<Json::UInt>(r.framerate);
  v["maxkbps"] = static_cast<Json::UInt>(r.maxkbps);
  return v;
}

void SubVideoDescription::FromJson(SubVideoDescription* r,
                                   const Json::Value& o) {
  ReadInt32(o, "video_index", &r->video_index);
  ReadInt32(o, "sub_index", &r->sub_index);
  ReadInt32(o, "framerate", &r->framerate);
  ReadInt32(o, "width", &r->width);
  ReadInt32(o, "height", &r->height);
  ReadInt32(o, "maxkbps", &r->maxkbps);
}

Json::Value SourceSsrcs::ToJson(const SourceSsrcs& r) {
  Json::Value v;
  v["audio"] = static_cast<Json::UInt>(r.audio);
  v["audioRtx"] = static_cast<Json::UInt>(r.audioRtx);
  Json::Value video(Json::arrayValue);
  if (r.video != 0)
    video.append(static_cast<Json::UInt>(r.video));
  v["video"] = video;
  Json::Value video_rtx(Json::arrayValue);
  if (r.videoRtx != 0)
    video_rtx.append(static_cast<Json::UInt>(r.videoRtx));
  v["videoRtx"] = video_rtx;
  return v;
}

void SourceSsrcs::FromJson(SourceSsrcs* r, const Json::Value& o) {
  int32_t value = 0;
  if (ReadInt32(o, "audio", &value))
    r->audio = static_cast<uint32_t>(value);
  if (ReadInt32(o, "audioRtx", &value))
    r->audioRtx = static_cast<uint32_t>(value);
  const Json::Value* video = ArrayMember(o, "video");
  if (video && !video->empty() && (*video)[0].isInt() && !(*video)[0].isBool())
    r->video = static_cast<uint32_t>((*video)[0].asInt());
  const Json::Value* rtx = ArrayMember(o, "videoRtx");
  if (rtx && !rtx->empty() && (*rtx)[0].isInt() && !(*rtx)[0].isBool())
    r->videoRtx = static_cast<uint32_t>((*rtx)[0].asInt());
}

Json::Value SignalingStreamMedia::ToJson(const SignalingStreamMedia& r) {
  Json::Value v;
  v["audiostream"] = r.audiostream;
  v["videostream"] = r.videostream;
  v["localaudio"] = r.localaudio;
  v["localvideo"] = r.localvideo;
  v["extaudio"] = r.extaudio;
  v["extvideo"] = r.extvideo;
  v["firstFrameSessionId"] = static_cast<Json::Int64>(r.firstFrameSessionId);
  if (!r.action.empty()) {
    Json::Value fallback;
    fallback["action"] = r.action;
    fallback["highest_width"] = r.highest_width;
    fallback["highest_height"] = r.highest_height;
    fallback["retained_simulcast_layer"] = r.retained_simulcast_layer;
    v["videoFallback"] = fallback;
  }
  if (!r.sourceSsrcs.sourceKind.empty())
    v["sourceSSRCs"] = SourceSsrcs::ToJson(r.sourceSsrcs);
  if (!r.videoDescriptions.empty()) {
    Json::Value list(Json::arrayValue);
    for (const VideoDescription& d : r.videoDescriptions)
      list.append(VideoDescription::ToJson(d));
    v["videoDescriptions"] = list;
  }
  if (!r.subVideoDescriptions.empty()) {
    Json::Value list(Json::arrayValue);
    for (const SubVideoDescription& d : r.subVideoDescriptions)
      list.append(SubVideoDescription::ToJson(d));
    v["subVideoDescriptions"] = list;
  }
  WriteStringIfNotEmpty(&v, "channelName", r.channelName);
  v["audioSyncClientId"] = r.audioSyncClientId;
  if (r.streamFlag != -1)
    v["streamFlag"] = r.streamFlag;
  v["videoType"] = r.videoType;
  return v;
}

void SignalingStreamMedia::FromJson(SignalingStreamMedia* r,
                                    const Json::Value& o) {
  ReadString(o, "audioSyncClientId", &r->audioSyncClientId);
  ReadInt32(o, "videoType", &r->videoType);
  ReadBool(o, "audiostream", &r->audiostream);
  ReadBool(o, "videostream", &r->videostream);
  ReadBool(o, "localaudio", &r->localaudio);
  ReadBool(o, "localvideo", &r->localvideo);
  ReadBool(o, "extaudio", &r->extaudio);
  ReadBool(o, "extvideo", &r->extvideo);
  ReadInt64(o, "firstFrameSessionId", &r->firstFrameSessionId);
  if (const Json::Value* ssrcs = ObjectMember(o, "sourceSSRCs"))
    SourceSsrcs::FromJson(&r->sourceSsrcs, *ssrcs);
  if (const Json::Value* list = ArrayMember(o, "videoDescriptions")) {
    for (const Json::Value& e : *list) {
      if (!e.isObject())
        continue;
      VideoDescription d;
      VideoDescription::FromJson(&d, e);
      r->videoDescriptions.push_back(d);
    }
  }
  if (const Json::Value* list = ArrayMember(o, "subVideoDescriptions")) {
    for (const Json::Value& e : *list) {
      if (!e.isObject())
        continue;
      SubVideoDescription d;
      SubVideoDescription::FromJson(&d, e);
      r->subVideoDescriptions.push_back(d);
    }
  }
  if (!ReadString(o, "channelName", &r->channelName))
    r->channelName = "main";
  int32_t flag = 0;
  r->streamFlag = ReadInt32(o, "streamFlag", &flag) && flag != 0 ? flag : 1;
}

Json::Value SignalingStream::ToJson(const SignalingStream& r) {
  Json::Value v;
  v["streamId"] = r.streamId;
  v["clientId"] = r.clientId;
  v["data"] = r.data;
  v["video"] = r.video;
  v["audio"] = r.audio;
  v["screen"] = r.screen;
  v["isReady"] = r.isReady;
  v["attributes"] = SignalingStreamMedia::ToJson(r.media);
  return v;
}

void SignalingStream::FromJson(SignalingStream* r, const Json::Value& o) {
  ReadString(o, "clientId", &r->clientId);
  ReadString(o, "streamId", &r->streamId);
  ReadBool(o, "data", &r->data);
  ReadBool(o, "audio", &r->audio);
  ReadBool(o, "video", &r->video);
  ReadBool(o, "screen", &r->screen);
  ReadBool(o, "isReady", &r->isReady);
  if (const Json::Value* attributes = ObjectMember(o, "attributes"))
    SignalingStreamMedia::FromJson(&r->media, *attributes);
  ReadInt32(o, "elapse", &r->elapse);
  ReadString(o, "remoteSessionId", &r->remoteSessionId);
}

Json::Value SignalingUserAttributes::ToJson(const SignalingUserAttributes& r) {
  Json::Value v;
  WriteTrueIfSet(&v, "enableaudio", r.enableaudio);
  WriteTrueIfSet(&v, "enablevideo", r.enablevideo);
  WriteStringIfNotEmpty(&v, "role", r.role);
  WriteStringIfNotEmpty(&v, "extra_info", r.extra_info);
  WriteStringIfNotEmpty(&v, "teamId", r.teamId);
  if (r.sendMode != -1)
    v["sendMode"] = static_cast<Json::Int64>(r.sendMode);
  if (r.recvMode != -1)
    v["recvMode"] = static_cast<Json::Int64>(r.recvMode);
  WriteTrueIfSet(&v, "muteaudio", r.muteaudio);
  WriteTrueIfSet(&v, "mutevideo", r.mutevideo);
  if (r.supportStreamFlags != -1)
    v["supportStreamFlags"] = static_cast<Json::Int64>(r.supportStreamFlags);
  return v;
}

void SignalingUserAttributes::FromJson(SignalingUserAttributes* r,
                                       const Json::Value& o) {
  ReadBool(o, "enableaudio", &r->enableaudio);
  ReadBool(o, "enablevideo", &r->enablevideo);
  ReadString(o, "role", &r->role);
  ReadString(o, "teamId", &r->teamId);
  ReadInt64(o, "sendMode", &r->sendMode);
  ReadInt64(o, "recvMode", &r->recvMode);
  ReadBool(o, "muteaudio", &r->muteaudio);
  ReadBool(o, "mutevideo", &r->mutevideo);
  ReadString(o, "extra_info", &r->extra_info);
  ReadInt64(o, "supportStreamFlags", &r->supportStreamFlags);
  ReadInt32(o, "serverMuteAudio", &r->serverMuteAudio);
  ReadInt32(o, "serverMuteVideo", &r->serverMuteVideo);
}

Json::Value SignalingUserEntry::ToJson(const SignalingUserEntry& r) {
  Json::Value v;
  v["clientId"] = r.clientId;
  v["attributes"] = SignalingUserAttributes::ToJson(r.attributes);
  return v;
}

void SignalingUserEntry::FromJson(SignalingUserEntry* r, const Json::Value& o) {
  ReadString(o, "clientId", &r->clientId);
  if (const Json::Value* attributes = ObjectMember(o, "attributes"))
    SignalingUserAttributes::FromJson(&r->attributes, *attributes);
}

Json::Value SignalingSdp::ToJson(const SignalingSdp& r) {
  Json::Value v;
  v["sdp"] = r.sdp;
  v["type"] = r.type;
  v["peerConnectionId"] = r.peerConnectionId;
  v["sequenceId"] = r.sequenceId;
  return v;
}

void SignalingSdp::FromJson(SignalingSdp* r, const Json::Value& o) {
  ReadString(o, "type", &r->type);
  ReadString(o, "sdp", &r->sdp);
  ReadString(o, "peerConnectionId", &r->peerConnectionId);
  ReadInt32(o, "sequenceId", &r->sequenceId);
}

Json::Value SdpInfo::ToJson(const SdpInfo& r) {
  Json::Value v;
  WriteStringIfNotEmpty(&v, "sdp", r.sdp);
  WriteStringIfNotEmpty(&v, "type", r.type);
  WriteStringIfNotEmpty(&v, "msid", r.msid);
  v["mode"] = r.mode;
  return v;
}

void SdpInfo::FromJson(SdpInfo* r, const Json::Value& o) {
  ReadString(o, "sdp", &r->sdp);
  ReadString(o, "type", &r->type);
  ReadString(o, "msid", &r->msid);
}

Json::Value FeedbackInfo::ToJson(const FeedbackInfo& r) {
  Json::Value v(Json::objectValue);
  v["msIP"] = r.msIP;
  v["message"] = r.message;
  return v;
}

void FeedbackInfo::FromJson(FeedbackInfo* r, const Json::Value& o) {
  ReadString(o, "msIP", &r->msIP);
  ReadString(o, "message", &r->message);
}

Json::Value SubscribeConfigInfo::ToJson(const SubscribeConfigInfo& r) {
  Json::Value v;
  Json::Value media(Json::objectValue);
  media["video"] = r.video;
  media["audio"] = r.audio;
  v["enableMediaType"] = media;
  Json::Value layer(Json::objectValue);
  layer["spatialLayer"] = r.spatialLayer;
  layer["spatialSubLayer"] = r.spatialSubLayer;
  layer["temporalLayer"] = r.temporalLayer;
  layer["framerate"] = r.framerate;
  v["qualityLayer"] = layer;
  if (r.fallbackOption != -1)
    v["fallbackOption"] = r.fallbackOption;
  v["priority"] = r.priority;
  return v;
}

void SubscribeConfigInfo::FromJson(SubscribeConfigInfo* r,
                                   const Json::Value& o) {
  if (const Json::Value* media = ObjectMember(o, "enableMediaType")) {
    ReadBool(*media, "video", &r->video);
    ReadBool(*media, "audio", &r->audio);
  }
  if (const Json::Value* layer = ObjectMember(o, "qualityLayer")) {
    ReadInt32(*layer, "spatialLayer", &r->spatialLayer);
    ReadInt32(*layer, "spatialSubLayer", &r->spatialSubLayer);
    ReadInt32(*layer, "temporalLayer", &r->temporalLayer);
    ReadInt32(*layer, "framerate", &r->framerate);
  }
  ReadInt32(o, "fallbackOption", &r->fallbackOption);
  ReadInt32(o, "priority", &r->priority);
}

void P2pParams::ToJson(const P2pParams& r, Json::Value* v) {
  if (!v)
    return;
  (*v)["p2pSessionId"] = r.p2pSessionId;
  (*v)["p2pConnectionId"] = r.p2pConnectionId;
  (*v)["p2pVersion"] = static_cast<Json::UInt>(r.p2pVersion);
  (*v)["p2pEnableSdes"] = r.p2pEnableSdes;
  (*v)["EnableSmoothOnNetworkChange"] = r.EnableSmoothOnNetworkChange;
  (*v)["p2pEnableSmoothSwitch"] = r.p2pEnableSmoothSwitch;
  (*v)["switchP2pByNetworkQuality"] = r.switchP2pByNetworkQuality;
  (*v)["switchSfuByNetworkQuality"] = r.switchSfuByNetworkQuality;
  if (!r.candidate.empty())
    (*v)["candidate"] = StringListToJson(r.candidate);
}

Json::Value P2pParams::ToJson(const P2pParams& r) {
  Json::Value v(Json::objectValue);
  ToJson(r, &v);
  return v;
}

void P2pParams::FromJson(P2pParams* r, const Json::Value& o) {
  if (const Json::Value* list = ArrayMember(o, "candidate")) {
    for (const Json::Value& e : *list) {
      if (e.isString())
        r->candidate.push_back(e.asString());
    }
  }
  ReadString(o, "p2pSessionId", &r->p2pSessionId);
  ReadString(o, "p2pConnectionId", &r->p2pConnectionId);
  ReadUint32(o, "p2pVersion", &r->p2pVersion);
  ReadBool(o, "p2pEnableSmoothSwitch", &r->p2pEnableSmoothSwitch);
  ReadBool(o, "EnableSmoothOnNetworkChange", &r->EnableSmoothOnNetworkChange);
  ReadBool(o, "p2pEnableSdes", &r->p2pEnableSdes);
  ReadBool(o, "switchP2pByNetworkQuality", &r->switchP2pByNetworkQuality);
  ReadBool(o, "switchSfuByNetworkQuality", &r->switchSfuByNetworkQuality);
}

Json::Value ClientDeviceInfo::ToJson(const ClientDeviceInfo& r) {
  Json::Value v;
  WriteStringIfNotEmpty(&v, "deviceType", r.deviceType);
  WriteStringIfNotEmpty(&v, "deviceApi", r.deviceApi);
  WriteStringIfNotEmpty(&v, "cpuType", r.cpuType);
  WriteStringIfNotEmpty(&v, "deviceModel", r.deviceModel);
  WriteStringIfNotEmpty(&v, "sdkVersion", r.sdkVersion);
  WriteStringIfNotEmpty(&v, "deviceId", r.deviceId);
  WriteStringIfNotEmpty(&v, "rtcSid", r.rtcSid);
  WriteStringIfNotEmpty(&v, "appId", r.appId);
  WriteStringIfNotEmpty(&v, "roomId", r.roomId);
  WriteStringIfNotEmpty(&v, "userId", r.userId);
  WriteStringIfNotEmpty(&v, "channelProfile", r.channelProfile);
  WriteStringIfNotEmpty(&v, "deviceManufacturer", r.deviceManufacturer);
  WriteStringIfNotEmpty(&v, "businessId", r.businessId);
  WriteStringIfNotEmpty(&v, "gpuType", r.gpuType);
  v["memorySize"] = r.memorySize;
  WriteStringIfNotEmpty(&v, "fgLabels", r.fgLabels);
  WriteStringIfNotEmpty(&v, "serviceType", r.serviceType);
  WriteTrueIfSet(&v, "isOversea", r.isOversea);
  WriteStringIfNotEmpty(&v, "rtcAbLabel", r.rtcAbLabel);
  WriteStringIfNotEmpty(&v, "cloudGameUserIP", r.cloudGameUserIP);
  WriteTrueIfSet(&v, "enableCloudProxy", r.enableCloudProxy);
  WriteIntIfNotZero(&v, "rtsVersion", r.rtsVersion);
  v["audioPerfProfile"] = "0";
  if (!r.supportedCodecs.empty())
    v["supportedCodecs"] = StringListToJson(r.supportedCodecs);
  if (!r.supportedAudioCodecs.empty())
    v["supportedAudioCodecs"] = StringListToJson(r.supportedAudioCodecs);
  return v;
}

SignalingUserRecord ToUserRecord(const SignalingUserEntry& u) {
  SignalingUserRecord user;
  user.user_id = u.clientId;
  const SignalingUserAttributes& a = u.attributes;
  user.enable_audio = a.enableaudio;
  user.enable_video = a.enablevideo;
  user.role = a.role;
  user.team_id = a.teamId;
  user.send_mode = static_cast<int32_t>(a.sendMode);
  user.recv_mode = static_cast<int32_t>(a.recvMode);
  user.mute_audio = a.muteaudio;
  user.mute_video = a.mutevideo;
  user.extra_info = a.extra_info;
  user.support_stream_flags = static_cast<int32_t>(a.supportStreamFlags);
  user.server_mute_audio = a.serverMuteAudio;
  user.server_mute_video = a.serverMuteVideo;
  return user;
}

}  // namespace vexo
