#include "features/transcoding/public_stream_param.h"

#include <json/json.h>

#include <climits>
#include <cmath>
#include <memory>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/source_location.h"
#include "features/transcoding/transcoding_json.h"

namespace vexo {
namespace public_stream_param {

constexpr char kSourceFile[] = "public_stream_param";
constexpr char kTag[] = "PublicStream";

using transcoding_json::Member;
using transcoding_json::ParseObject;
using transcoding_json::ReadFloat;
using transcoding_json::ReadInt;
using transcoding_json::ReadText;
using transcoding_json::TextOf;

#define PUBLIC_STREAM_LOG(severity, function)                                  \
  EngineLogMessage(severity,                                                   \
                   SourceLocation(public_stream_param::kSourceFile, __LINE__), \
                   function, public_stream_param::kTag)

}  // namespace public_stream_param

bool IsValidPublicStreamParamId(const std::string& id) {
  if (id.empty() || id.size() > 128)
    return false;
  for (char c : id) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
              (c >= 'A' && c <= 'Z') || c == '-' || c == '.' || c == '@' ||
              c == '_';
    if (!ok)
      return false;
  }
  return true;
}

const char* PublicStreamParam::getRoomId() {
  std::lock_guard<std::mutex> lock(mutex_);
  return room_id_.c_str();
}

const char* PublicStreamParam::getExtraText() {
  std::lock_guard<std::mutex> lock(mutex_);
  return extra_text_.c_str();
}

const char* PublicStreamParam::getJsonContent() {
  std::lock_guard<std::mutex> lock(mutex_);
  return json_content_.c_str();
}

int32_t PublicStreamParam::getRegionCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int32_t>(regions_.size());
}

const char* PublicStreamParam::getBackgroundColor() {
  std::lock_guard<std::mutex> lock(mutex_);
  return background_color_.c_str();
}

void PublicStreamParam::setRoomId(const char* room_id) {
  std::lock_guard<std::mutex> lock(mutex_);
  room_id_ = public_stream_param::TextOf(room_id);
}

void PublicStreamParam::setJsonContent(const char* json) {
  std::lock_guard<std::mutex> lock(mutex_);
  json_content_ = public_stream_param::TextOf(json);
}

void PublicStreamParam::setExtraText(const char* text) {
  std::lock_guard<std::mutex> lock(mutex_);
  extra_text_ = public_stream_param::TextOf(text);
}

const char* PublicStreamParam::getPublicStreamId() {
  std::lock_guard<std::mutex> lock(mutex_);
  return public_stream_id_.c_str();
}

void PublicStreamParam::setPublicStreamId(const char* id) {
  std::lock_guard<std::mutex> lock(mutex_);
  public_stream_id_ = public_stream_param::TextOf(id);
}

int32_t PublicStreamParam::getLayoutMode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return layout_mode_;
}

int32_t PublicStreamParam::getInterpolationMode() {
  std::lock_guard<std::mutex> lock(mutex_);
  return interpolation_mode_;
}

const char* PublicStreamParam::getBackgroundImage() {
  std::lock_guard<std::mutex> lock(mutex_);
  return background_image_.c_str();
}

vexortc::PublicStreamAudioConfig PublicStreamParam::getAudioConfig() {
  std::lock_guard<std::mutex> lock(mutex_);
  return audio_;
}

vexortc::PublicStreamVideoConfig PublicStreamParam::getVideoConfig() {
  std::lock_guard<std::mutex> lock(mutex_);
  return video_;
}

vexortc::PublicStreamRegion PublicStreamParam::getRegion(int32_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  vexortc::PublicStreamRegion region;
  region.userId = "";
  region.roomId = "";
  region.alternateImage = "";
  if (index < 0 || static_cast<size_t>(index) >= regions_.size())
    return region;
  const Region& r = regions_[static_cast<size_t>(index)];
  region = r.numbers;
  region.userId = r.user_id.c_str();
  region.roomId = r.room_id.c_str();
  region.alternateImage = r.alternate_image.c_str();
  return region;
}

void PublicStreamParam::setInterpolationMode(int32_t mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  interpolation_mode_ = mode;
}

void PublicStreamParam::setBackgroundImage(const char* image) {
  std::lock_guard<std::mutex> lock(mutex_);
  background_image_ = public_stream_param::TextOf(image);
}

void PublicStreamParam::setAudioConfig(
    const vexortc::PublicStreamAudioConfig* config) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (config)
    audio_ = *config;
}

void PublicStreamParam::setVideoConfig(
    const vexortc::PublicStreamVideoConfig* config) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (config)
    video_ = *config;
}

void PublicStreamParam::setLayout(const vexortc::PublicStreamRegion* regions,
                                  int32_t count,
                                  const char* background_color,
                                  int32_t layout_mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Region> copied;
  if (count > 0 && regions) {
    copied.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      Region r;
      r.numbers = regions[i];
      r.user_id = public_stream_param::TextOf(regions[i].userId);
      r.room_id = public_stream_param::TextOf(regions[i].roomId);
      r.alternate_image =
          public_stream_param::TextOf(regions[i].alternateImage);
      r.numbers.userId = nullptr;
      r.numbers.roomId = nullptr;
      r.numbers.alternateImage = nullptr;
      copied.push_back(std::move(r));
    }
  }
  background_color_ = background_color ? background_color : "#000000";
  layout_mode_ = layout_mode;
  regions_ = std::move(copied);
}

const char* PublicStreamParam::flatten(const char* type, const char* action) {
  (void)type;
  std::lock_guard<std::mutex> lock(mutex_);
  std::string action_text = public_stream_param::TextOf(action);
  PUBLIC_STREAM_LOG(kEngineLogInfo, "flatten")
      << "PublicStreamParam flatten, action: " << action_text;
  Json::Value root(Json::objectValue);
  root["type"] = "publicstream";
  root["action"] = action_text;
  root["publicStreamID"] = public_stream_id_;
  Json::Value& meta = root["publicStreamMeta"];
  meta = Json::Value(Json::objectValue);
  Json::Value& audio = meta["audio"];
  audio["channels"] = audio_.channels;
  audio["sampleRate"] = audio_.sampleRate;
  audio["bitrate"] = audio_.bitrate;
  Json::Value& video = meta["video"];
  video["width"] = video_.width;
  video["height"] = video_.height;
  video["bitrate"] = video_.bitrate;
  video["fps"] = video_.fps;
  Json::Value& layout = meta["layout"];
  layout = Json::Value(Json::objectValue);
  Json::Value regions(Json::nullValue);
  for (const Region& r : regions_) {
    Json::Value region(Json::objectValue);
    region["userId"] = r.user_id;
    region["roomId"] = r.room_id;
    region["alterImage"] = r.alternate_image;
    region["x"] = static_cast<double>(r.numbers.x);
    region["y"] = static_cast<double>(r.numbers.y);
    region["w"] = static_cast<double>(r.numbers.width);
    region["h"] = static_cast<double>(r.numbers.height);
    region["alpha"] = static_cast<double>(r.numbers.alpha);
    region["zOrder"] = r.numbers.zOrder;
    region["streamType"] = r.numbers.streamType;
    region["mediaType"] = r.numbers.mediaType;
    region["renderMode"] = r.numbers.renderMode;
    Json::Value& crop = region["sourceCrop"];
    crop["x"] = static_cast<double>(r.numbers.sourceCrop.locationX);
    crop["y"] = static_cast<double>(r.numbers.sourceCrop.locationY);
    crop["width"] = static_cast<double>(r.numbers.sourceCrop.widthProportion);
    crop["height"] = static_cast<double>(r.numbers.sourceCrop.heightProportion);
    regions.append(region);
  }
  layout["regions"] = regions;
  layout["layoutMode"] = layout_mode_;
  layout["interpolationMode"] = interpolation_mode_;
  Json::Value& canvas = layout["canvas"];
  canvas["bgColor"] = background_color_;
  canvas["bgImage"] = background_image_;
  json_content_ = JsonToText(root);
  return json_content_.c_str();
}

vexortc::IPublicStreamParam* PublicStreamParam::inflatten(const char* json) {
  using public_stream_param::Member;
  using public_stream_param::ReadFloat;
  using public_stream_param::ReadInt;
  using public_stream_param::ReadText;
  std::lock_guard<std::mutex> lock(mutex_);
  PUBLIC_STREAM_LOG(kEngineLogInfo, "inflatten")
      << "PublicStreamParam inflatten.";
  Json::Value root;
  if (!public_stream_param::ParseObject(json, &root)) {
    PUBLIC_STREAM_LOG(kEngineLogInfo, "inflatten")
        << "PublicStreamParam inflatten with parameter error.";
    return nullptr;
  }
  const Json::Value& type = Member(root, "type");
  if (!type.isString() || type.asString() != "publicstream") {
    PUBLIC_STREAM_LOG(kEngineLogInfo, "inflatten")
        << "PublicStreamParam inflatten failed, type is invalid";
    return nullptr;
  }
  const Json::Value& meta = Member(root, "publicStreamMeta");
  if (!meta.isObject()) {
    PUBLIC_STREAM_LOG(kEngineLogInfo, "inflatten")
        << "PublicStreamParam inflatten failed, streamMeta is invalid";
    return nullptr;
  }
  if (Member(root, "publicStreamID").isString())
    public_stream_id_ = root["publicStreamID"].asString();
  if (Member(root, "roomId").isString())
    room_id_ = root["roomId"].asString();
  const Json::Value& audio = Member(meta, "audio");
  if (audio.isObject()) {
    audio_.channels = ReadInt(audio, "channels");
    audio_.sampleRate = ReadInt(audio, "sampleRate");
    audio_.bitrate = ReadInt(audio, "bitrate");
  }
  const Json::Value& video = Member(meta, "video");
  if (video.isObject()) {
    video_.width = ReadInt(video, "width");
    video_.height = ReadInt(video, "height");
    video_.bitrate = ReadInt(video, "bitrate");
    video_.fps = ReadInt(video, "fps");
  }
  const Json::Value& layout = Member(meta, "layout");
  if (!layout.isObject()) {
    PUBLIC_STREAM_LOG(kEngineLogInfo, "inflatten")
        << "PublicStreamParam inflatten failed, layout is invalid";
    return nullptr;
  }
  const Json::Value& mode = Member(layout, "layoutMode");
  if (mode.isInt()) {
    if (mode.asInt() != 2) {
      PUBLIC_STREAM_LOG(kEngineLogInfo, "inflatten")
          << "PublicStreamParam inflatten failed, layoutMode is invalid";
      return nullptr;
    }
    layout_mode_ = 2;
  }
  const Json::Value& interpolation = Member(layout, "interpolationMode");
  if (interpolation.isInt())
    interpolation_mode_ = interpolation.asInt();
  const Json::Value& canvas = Member(layout, "canvas");
  if (Member(canvas, "bgImage").isString())
    background_image_ = canvas["bgImage"].asString();
  if (Member(canvas, "bgColor").isString())
    background_color_ = canvas["bgColor"].asString();
  const Json::Value& regions = Member(layout, "regions");
  if (!regions.isArray())
    return nullptr;
  for (Json::ArrayIndex i = 0; i < regions.size(); ++i) {
    const Json::Value& element = regions[i];
    Region r;
    if (element.isObject()) {
      r.room_id = ReadText(element, "roomId");
      r.user_id = ReadText(element, "userId");
      r.alternate_image = ReadText(element, "alterImage");
      r.numbers.x = ReadFloat(element, "x");
      r.numbers.y = ReadFloat(element, "y");
      r.numbers.width = ReadFloat(element, "w");
      r.numbers.height = ReadFloat(element, "h");
      r.numbers.alpha = ReadFloat(element, "alpha");
      r.numbers.zOrder = ReadInt(element, "zOrder");
      r.numbers.streamType = ReadInt(element, "streamType");
      r.numbers.mediaType = ReadInt(element, "mediaType");
      r.numbers.renderMode = ReadInt(element, "renderMode");
      const Json::Value& crop = Member(element, "sourceCrop");
      if (crop.isObject()) {
        r.numbers.sourceCrop.locationX = ReadFloat(crop, "x");
        r.numbers.sourceCrop.locationY = ReadFloat(crop, "y");
        r.numbers.sourceCrop.widthProportion = ReadFloat(crop, "width");
        r.numbers.sourceCrop.heightProportion = ReadFloat(crop, "height");
      }
    }
    regions_.push_back(std::move(r));
  }
  return this;
}

bool PublicStreamParam::checkParameter(const char* json) {
  using public_stream_param::Member;
  using public_stream_param::ReadFloat;
  using public_stream_param::ReadText;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!json)
    return true;
  auto fail = [](const std::string& text) {
    PUBLIC_STREAM_LOG(kEngineLogError, "checkParameter") << text;
    return false;
  };
  Json::Value root;
  if (!public_stream_param::ParseObject(json, &root))
    return fail("in CheckParameter, parse failed.");
  const Json::Value& type = Member(root, "type");
  if (!type.isString() || type.asString() != "publicstream")
    return fail("in CheckParameter, parameter type invalid.");
  const Json::Value& meta = Member(root, "publicStreamMeta");
  if (!meta.isObject())
    return fail("in CheckParameter, parameter publicStreamMeta invalid.");
  const Json::Value& layout = Member(meta, "layout");
  if (!layout.isObject())
    return fail("in CheckParameter, parameter layout invalid.");
  const Json::Value& regions = Member(layout, "regions");
  if (!regions.isArray())
    return fail("in CheckParameter, parameter regions invalid.");
  for (Json::ArrayIndex i = 0; i < regions.size(); ++i) {
    const Json::Value& region = regions[i];
    if (!region.isObject())
      continue;
    std::string room_id = ReadText(region, "roomId");
    if (!IsValidPublicStreamParamId(room_id))
      return fail("in CheckParameter, layout roomId invalid." + room_id);
    std::string user_id = ReadText(region, "userId");
    if (!IsValidPublicStreamParamId(user_id))
      return fail("in CheckParameter, layout userId invalid." + user_id);
    float x = ReadFloat(region, "x");
    if (!(x >= 0 && x < 1))
      return fail("in CheckParameter, layout x invalid." + std::to_string(x));
    float y = ReadFloat(region, "y");
    if (!(y >= 0 && y < 1))
      return fail("in CheckParameter, layout y invalid." + std::to_string(y));
    float w = ReadFloat(region, "w");
    if (!(w > 0 && w <= 1)) {
      return fail("in CheckParameter, layout width invalid." +
                  std::to_string(w));
    }
    float h = ReadFloat(region, "h");
    if (!(h > 0 && h <= 1)) {
      return fail("in CheckParameter, layout height invalid." +
                  std::to_string(h));
    }
  }
  return true;
}

#undef PUBLIC_STREAM_LOG

}  // namespace vexo

vexortc::IPublicStreamParam* createPublicStreamParam() {
  return new vexo::PublicStreamParam();
}
