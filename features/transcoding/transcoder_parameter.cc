#include "features/transcoding/transcoder_parameter.h"

#include <climits>
#include <cmath>
#include <memory>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/source_location.h"
#include "features/transcoding/transcoding_json.h"

namespace vexo {
namespace transcoder_parameter {

constexpr char kSourceFile[] = "transcoder_parameter";
constexpr char kTag[] = "Transcode";

using transcoding_json::Member;
using transcoding_json::Parse;
using transcoding_json::ReadBool;
using transcoding_json::ReadFloat;
using transcoding_json::ReadInt;
using transcoding_json::ReadInt64;
using transcoding_json::ReadText;
using transcoding_json::TextOf;

const char* AudioProfileName(int32_t profile) {
  switch (profile) {
    case 2:
      return "HEv2";
    case 1:
      return "HEv1";
    default:
      return "LC";
  }
}

int32_t AudioProfileOf(const std::string& name) {
  if (name == "HEv1")
    return 1;
  if (name == "HEv2")
    return 2;
  return 0;
}

#define TRANSCODE_LOG(severity, function)                                    \
  EngineLogMessage(                                                          \
      severity, SourceLocation(transcoder_parameter::kSourceFile, __LINE__), \
      function, transcoder_parameter::kTag)

}  // namespace transcoder_parameter

const char* TranscoderParam::getRoomId() {
  std::lock_guard<std::mutex> lock(mutex_);
  return room_id_.c_str();
}

const char* TranscoderParam::getExtraText() {
  std::lock_guard<std::mutex> lock(mutex_);
  return extra_text_.c_str();
}

const char* TranscoderParam::getJsonContent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return json_content_.c_str();
}

int32_t TranscoderParam::getRegionCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32_t>(regions_.size());
}

const char* TranscoderParam::getBackgroundColor() {
  std::lock_guard<std::mutex> lock(mutex_);
  return background_color_.c_str();
}

void TranscoderParam::setRoomId(const char* room_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  room_id_ = transcoder_parameter::TextOf(room_id);
}

void TranscoderParam::setJsonContent(const char* json) {
  std::lock_guard<std::mutex> lock(mutex_);
  json_content_ = transcoder_parameter::TextOf(json);
}

void TranscoderParam::setExtraText(const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  extra_text_ = transcoder_parameter::TextOf(text);
}

int32_t TranscoderParam::getMixingType() {
  std::lock_guard<std::mutex> lock(mutex_);
  return mixing_type_;
}

const char* TranscoderParam::getUserId() {
  std::lock_guard<std::mutex> lock(mutex_);
  return user_id_.c_str();
}

const char* TranscoderParam::getUrl() {
  std::lock_guard<std::mutex> lock(mutex_);
  return url_.c_str();
}

const char* TranscoderParam::getAppData() {
  std::lock_guard<std::mutex> lock(mutex_);
  return app_data_.c_str();
}

vexortc::TranscodingAudioConfig TranscoderParam::getAudioConfig() {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_;
}

vexortc::TranscodingVideoConfig TranscoderParam::getVideoConfig() {
  std::lock_guard<std::mutex> lock(mutex_);
  return video_;
}

vexortc::TranscoderLayoutRegion TranscoderParam::getRegion(int32_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index < 0 || static_cast<size_t>(index) >= regions_.size())
    return vexortc::TranscoderLayoutRegion();
  const Region& region = regions_[static_cast<size_t>(index)];
  vexortc::TranscoderLayoutRegion copy = region.numbers;
  copy.uid = region.has_uid ? region.uid.c_str() : nullptr;
  copy.roomId = region.has_room_id ? region.room_id.c_str() : nullptr;
  return copy;
}

const char* TranscoderParam::BlockText(const Json::Value& block,
                                       std::string* text) {
  if (!block.isObject())
    return nullptr;
  *text = JsonToText(block);
  return text->c_str();
}

const char* TranscoderParam::getAdvancedConfig() {
  std::lock_guard<std::mutex> lock(mutex_);
  return BlockText(advanced_config_, &advanced_config_text_);
}

const char* TranscoderParam::getAuthInfo() {
  std::lock_guard<std::mutex> lock(mutex_);
  return BlockText(auth_info_, &auth_info_text_);
}

void TranscoderParam::setMixingType(int32_t type) {
  std::lock_guard<std::mutex> lock(mutex_);
  mixing_type_ = type;
}

void TranscoderParam::setUserId(const char* user_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  user_id_ = transcoder_parameter::TextOf(user_id);
}

void TranscoderParam::setUrl(const char* url) {
  std::lock_guard<std::mutex> lock(mutex_);
  url_ = transcoder_parameter::TextOf(url);
}

void TranscoderParam::setAudioConfig(
    const vexortc::TranscodingAudioConfig* config) {
  if (!config)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  audio_ = *config;
}

void TranscoderParam::setVideoConfig(
    const vexortc::TranscodingVideoConfig* config) {
  if (!config)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  video_ = *config;
}

void TranscoderParam::setLayout(const vexortc::TranscoderLayoutRegion* regions,
                                int32_t count,
                                const char* background_color,
                                const char* app_data) {
  std::vector<Region> copied;
  for (int32_t i = 0; regions && i < count; ++i) {
    Region region;
    region.numbers = regions[i];
    region.has_uid = regions[i].uid != nullptr;
    region.has_room_id = regions[i].roomId != nullptr;
    region.uid = transcoder_parameter::TextOf(regions[i].uid);
    region.room_id = transcoder_parameter::TextOf(regions[i].roomId);
    region.numbers.uid = nullptr;
    region.numbers.roomId = nullptr;
    copied.push_back(std::move(region));
  }
  std::lock_guard<std::mutex> lock(mutex_);
  background_color_ = background_color ? background_color : "#000000";
  app_data_ = transcoder_parameter::TextOf(app_data);
  regions_ = std::move(copied);
}

void TranscoderParam::SetBlock(const char* json,
                               Json::Value* block,
                               const char* function,
                               const char* warning) {
  if (!json)
    return;
  Json::Value parsed;
  bool ok = transcoder_parameter::Parse(json, &parsed) && parsed.isObject();
  if (!ok)
    TRANSCODE_LOG(kEngineLogWarning, function) << warning;
  std::lock_guard<std::mutex> lock(mutex_);
  // Only an object is ever written out or returned.
  *block = ok ? parsed : Json::Value();
}

void TranscoderParam::setAdvancedConfig(const char* json) {
  SetBlock(json, &advanced_config_, "setAdvancedConfig",
           "TranscoderParam, transform advancedConfig json string to "
           "transcoderParam error");
}

void TranscoderParam::setAuthInfo(const char* json) {
  SetBlock(json, &auth_info_, "setAuthInfo",
           "TranscoderParam, transform authInfo json string to "
           "transcoderParam error");
}

const char* TranscoderParam::flatten(const char* type, const char* action) {
  std::lock_guard<std::mutex> lock(mutex_);
  TRANSCODE_LOG(kEngineLogInfo, "flatten")
      << "TranscoderParam, construct json content";
  Json::Value root(Json::objectValue);
  root["action"] = transcoder_parameter::TextOf(action);
  root["mixingType"] = mixing_type_ != 0 ? 1 : 0;
  root["roomId"] = room_id_;
  root["type"] = transcoder_parameter::TextOf(type);
  root["userId"] = user_id_;
  Json::Value& meta = root["transcodeMeta"];
  meta = Json::Value(Json::objectValue);
  if (advanced_config_.isObject())
    meta["advancedConfig"] = advanced_config_;
  if (auth_info_.isObject())
    meta["authInfo"] = auth_info_;
  Json::Value& audio = meta["audio"];
  audio["bitRate"] = static_cast<Json::Int64>(audio_.kBitRate) * 1000;
  audio["channels"] = audio_.channels;
  audio["codec"] = "AAC";
  audio["profile"] = transcoder_parameter::AudioProfileName(audio_.profile);
  audio["sampleRate"] = audio_.sampleRate;
  meta["control"]["protocol"] = "2.0";
  Json::Value& layout = meta["layout"];
  layout["app_data"] = app_data_;
  layout["canvas"]["bgnd"] = background_color_;
  Json::Value regions(Json::nullValue);
  for (const Region& r : regions_) {
    Json::Value region(Json::objectValue);
    region["alpha"] = static_cast<double>(r.numbers.alpha);
    region["contentControl"] = r.numbers.contentControl;
    region["h"] = static_cast<double>(r.numbers.height);
    region["local_user"] = r.numbers.localUser;
    region["renderMode"] = r.numbers.renderMode;
    region["roomID"] = r.room_id;
    region["screen"] = r.numbers.screenStream;
    region["type"] = r.numbers.type;
    region["uid"] = r.uid;
    region["w"] = static_cast<double>(r.numbers.width);
    region["x"] = static_cast<double>(r.numbers.x);
    region["y"] = static_cast<double>(r.numbers.y);
    region["zorder"] = r.numbers.zOrder;
    regions.append(region);
  }
  layout["regions"] = regions;
  meta["transcode"]["url"] = url_;
  Json::Value& video = meta["video"];
  video["bitRate"] = static_cast<Json::Int64>(video_.kBitRate) * 1000;
  video["codec"] = video_.codec == 3 ? "H265" : "H264";
  video["fps"] = video_.fps;
  video["gop"] = video_.gop;
  video["height"] = video_.height;
  video["lowLatency"] = video_.lowLatency;
  video["width"] = video_.width;
  json_content_ = JsonToText(root);
  return json_content_.c_str();
}

vexortc::ITranscoderParam* TranscoderParam::inflatten(const char* json) {
  using transcoder_parameter::Member;
  using transcoder_parameter::ReadBool;
  using transcoder_parameter::ReadFloat;
  using transcoder_parameter::ReadInt;
  using transcoder_parameter::ReadText;
  std::lock_guard<std::mutex> lock(mutex_);
  Json::Value root;
  if (!transcoder_parameter::Parse(json, &root) || !root.isObject()) {
    TRANSCODE_LOG(kEngineLogWarning, "inflatten")
        << "TranscoderParam, transform json string to transcoderParam error";
    return nullptr;
  }
  TRANSCODE_LOG(kEngineLogInfo, "inflatten")
      << "TranscoderParam, transform json string to transcoderParam";
  const Json::Value& meta = Member(root, "transcodeMeta");
  advanced_config_ = Member(meta, "advancedConfig");
  auth_info_ = Member(meta, "authInfo");
  const Json::Value& mixing = Member(root, "mixingType");
  mixing_type_ = mixing.isIntegral() && mixing.asInt64() == 1 ? 1 : 0;
  std::string room_id = ReadText(root, "roomId");
  if (!room_id.empty())
    room_id_ = room_id;
  std::string user_id = ReadText(root, "userId");
  if (!user_id.empty())
    user_id_ = user_id;
  url_ = ReadText(Member(meta, "transcode"), "url");
  const Json::Value& audio = Member(meta, "audio");
  if (audio.isObject()) {
    audio_.channels = ReadInt(audio, "channels");
    audio_.sampleRate = ReadInt(audio, "sampleRate");
    audio_.kBitRate = static_cast<int32_t>(
        transcoder_parameter::ReadInt64(audio, "bitRate") / 1000);
    audio_.profile =
        transcoder_parameter::AudioProfileOf(ReadText(audio, "profile"));
  }
  const Json::Value& video = Member(meta, "video");
  if (video.isObject()) {
    video_.width = ReadInt(video, "width");
    video_.height = ReadInt(video, "height");
    video_.fps = ReadInt(video, "fps");
    video_.gop = ReadInt(video, "gop");
    video_.kBitRate = static_cast<int32_t>(
        transcoder_parameter::ReadInt64(video, "bitRate") / 1000);
    video_.lowLatency = ReadBool(video, "lowLatency");
    video_.codec = ReadText(video, "codec") == "H265" ? 3 : 0;
  }
  const Json::Value& layout = Member(meta, "layout");
  if (layout.isObject()) {
    background_color_ = ReadText(Member(layout, "canvas"), "bgnd");
    std::vector<Region> regions;
    const Json::Value& list = Member(layout, "regions");
    if (list.isArray()) {
      for (const Json::Value& element : list) {
        if (!element.isObject())
          continue;
        Region region;
        region.uid = ReadText(element, "uid");
        region.room_id = ReadText(element, "roomID");
        region.has_uid = true;
        region.has_room_id = true;
        vexortc::TranscoderLayoutRegion& n = region.numbers;
        n.x = ReadFloat(element, "x");
        n.y = ReadFloat(element, "y");
        n.width = ReadFloat(element, "w");
        n.height = ReadFloat(element, "h");
        n.alpha = ReadFloat(element, "alpha");
        n.zOrder = ReadInt(element, "zorder");
        n.contentControl = ReadInt(element, "contentControl");
        n.renderMode = ReadInt(element, "renderMode");
        n.type = ReadInt(element, "type");
        n.localUser = ReadBool(element, "local_user");
        n.screenStream = ReadBool(element, "screen");
        regions.push_back(std::move(region));
      }
    }
    regions_ = std::move(regions);
    app_data_ = ReadText(layout, "app_data");
  }
  return this;
}

void TranscoderParam::resetToDefault() {
  std::lock_guard<std::mutex> lock(mutex_);
  mixing_type_ = 0;
  audio_.sampleRate = 48000;
  audio_.channels = 2;
  audio_.kBitRate = 64;
  audio_.profile = 0;
  video_.fps = 30;
  video_.gop = 60;
  video_.kBitRate = 500;
  video_.codec = 0;
  video_.lowLatency = true;
  background_color_ = "#000000";
  regions_.clear();
  app_data_.clear();
}

}  // namespace vexo

vexortc::ITranscoderParam* createTranscoderParam() {
  using namespace vexo;  // NOLINT: the log macro names vexo's log types.
  TRANSCODE_LOG(kEngineLogInfo, "createTranscoderParam")
      << "TranscoderParam create";
  return new TranscoderParam();
}

#undef TRANSCODE_LOG
