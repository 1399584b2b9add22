#include "media_engine/nbr_reliable_message_value.h"

#include <stdlib.h>

#include <exception>
#include <limits>
#include <optional>

#include <json/json.h>

#include "base/rtc/logging.h"

namespace nbr {

const char kMultiSliceStreamTypeName[] = "MultiSliceStream";
const char kStreamMetadataTypeName[] = "RSCP";
const char kVideoChangeCodecTypeName[] = "VideoChangeCodec";

namespace {

// The JSON library's integer reading (null 0, booleans 0/1, in-range numbers
// truncated), without its exceptions: anything else is nullopt.
std::optional<int32_t> ReadInt(const Json::Value& v) {
  if (v.isNull())
    return 0;
  if (v.isBool())
    return v.asBool() ? 1 : 0;
  if (v.isInt())
    return v.asInt();
  if (v.isUInt() || v.isInt64() || v.isUInt64())
    return std::nullopt;  // Integral but out of int32 range.
  if (v.isDouble()) {
    const double d = v.asDouble();
    if (d >= std::numeric_limits<int32_t>::min() &&
        d <= std::numeric_limits<int32_t>::max())
      return static_cast<int32_t>(d);
  }
  return std::nullopt;
}

// Member `key` of an object; a null value for a missing member or a null
// object. nullopt when `object` is of another type.
std::optional<Json::Value> Member(const Json::Value& object, const char* key) {
  if (object.isNull())
    return Json::Value();
  if (!object.isObject())
    return std::nullopt;
  return object.get(key, Json::Value());
}

// The highest histogram bucket (decimal member name) with a positive count.
int32_t HighestBucket(const Json::Value& histogram) {
  if (histogram.isNull())
    return 0;
  if (!histogram.isObject()) {
    RTC_LOG(LS_WARNING) << "stream metadata: histogram is not an object";
    return 0;
  }
  int32_t result = 0;
  for (const std::string& name : histogram.getMemberNames()) {
    std::optional<int32_t> count = ReadInt(histogram[name]);
    if (!count) {
      RTC_LOG(LS_WARNING) << "stream metadata: bad count for bucket " << name;
      continue;
    }
    const int32_t bucket = atoi(name.c_str());
    if (*count > 0 && bucket > result)
      result = bucket;
  }
  return result;
}

}  // namespace

bool NBRBoolReliableMessageValue::from_string(const std::string& text) {
  if (text == "true") {
    flag = true;
    return true;
  }
  if (text == "false") {
    flag = false;
    return true;
  }
  return false;
}

bool NBRStreamMetadataValue::from_string(const std::string& text) {
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
      return false;
    if (!root.isArray()) {
      RTC_LOG(LS_WARNING) << "stream metadata: root is not an array";
      return false;
    }
    subvideo_mask = 0;
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
      const Json::Value& entry = root[i];
      std::optional<Json::Value> ids = Member(entry, "StreamIds");
      std::optional<Json::Value> metadata = Member(entry, "Metadata");
      if (!ids || !metadata || !(ids->isNull() || ids->isArray())) {
        RTC_LOG(LS_WARNING)
            << "stream metadata: entry " << i << " is malformed, skipped";
        continue;
      }
      // Read every member of the entry before using any of it.
      std::string id;
      if (ids->isArray() && !ids->empty()) {
        const Json::Value& first = (*ids)[0];
        if (first.isString() || first.isNumeric() || first.isBool()) {
          id = first.asString();
        } else if (!first.isNull()) {
          RTC_LOG(LS_WARNING) << "stream metadata: entry " << i
                              << " has a bad stream id, skipped";
          continue;
        }
      }
      std::optional<Json::Value> sub = Member(*metadata, "SubvideoIndex");
      std::optional<Json::Value> vid = Member(*metadata, "VideoIndex");
      std::optional<Json::Value> subs = Member(*metadata, "Subscribers");
      std::optional<Json::Value> kbps = Member(*metadata, "VideoKbpsHist");
      std::optional<Json::Value> fps = Member(*metadata, "VideoFpsHist");
      std::optional<int32_t> subvideo = sub ? ReadInt(*sub) : std::nullopt;
      std::optional<int32_t> video = vid ? ReadInt(*vid) : std::nullopt;
      std::optional<int32_t> subscribers = subs ? ReadInt(*subs) : std::nullopt;
      if (!subvideo || !video || !subscribers || !kbps || !fps) {
        RTC_LOG(LS_WARNING) << "stream metadata: entry " << i
                            << " has a value of the wrong type, skipped";
        continue;
      }
      stream_id = id;
      // All three are present here; value_or keeps GCC's flow analysis quiet.
      const int32_t subvideo_index = subvideo.value_or(-1);
      if (subvideo_index > 254)
        continue;
      // Negative indexes set no bit; the rest of the entry is used.
      if (subvideo_index >= 0 && subvideo_index < 32)
        subvideo_mask |= 1u << subvideo_index;
      const uint32_t key = static_cast<uint32_t>(*video);
      video_subscribers.emplace(key, *subscribers);
      video_kbps.emplace(key, HighestBucket(*kbps));
      video_fps.emplace(key, HighestBucket(*fps));
    }
    return true;
  } catch (const std::exception& e) {
    RTC_LOG(LS_ERROR) << "stream metadata: " << e.what();
    return false;
  }
}

std::unique_ptr<NBRReliableMessageValue> CreateReliableMessageValue(
    int32_t type_id) {
  switch (type_id) {
    case kReliableMultiSliceStream:
      return std::make_unique<NBRMultiSliceStreamValue>();
    case kReliableStreamMetadata:
      return std::make_unique<NBRStreamMetadataValue>();
    case kReliableVideoChangeCodec:
      return std::make_unique<NBRVideoChangeCodecValue>();
    default:
      return nullptr;
  }
}

void MakeReliableMessageNodeMessage(NBRMessage* out,
                                    NBRReliableMessageValue* value,
                                    uint32_t pipeline_id,
                                    NBRNode* source,
                                    int32_t message_type) {
  if (out == nullptr)
    return;
  out->set_type(message_type);
  out->set_sender(source);
  out->fields().set(3, NbrMessageValue::FromUint32(pipeline_id));
  out->fields().set(kReliableMessageObjectField,
                    NbrMessageValue::FromPointer(value, 0));
}

NBRReliableMessageValue* ReliableMessageObjectOf(const NBRMessage& message) {
  const NbrMessageValue* field =
      message.find_value(kReliableMessageObjectField);
  if (field == nullptr)
    return nullptr;
  return static_cast<NBRReliableMessageValue*>(field->GetPointer(nullptr));
}

}  // namespace nbr
