#include "media_engine/framework/nbr_reliable_message_value.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>

#include <json/json.h>

#include "base/rtc/logging.h"

namespace nbr {

const char kMultiSliceStreamTypeName[] = "MultiSliceStream";
const char kStreamMetadataTypeName[] = "RSCP";
const char kVideoChangeCodecTypeName[] = "VideoChangeCodec";

namespace nbr_reliable_message_value {

// A JSON number as int64: integers saturated to the int64 range, other
// numbers truncated toward zero and saturated. Anything that is not a
// number is nullopt (the caller reads it as 0).
std::optional<int64_t> NumberOf(const Json::Value& v) {
  if (v.isInt64())
    return v.asInt64();
  if (v.isUInt64())
    return std::numeric_limits<int64_t>::max();
  if (v.isDouble()) {
    const double d = v.asDouble();
    if (d >= 9.2e18)
      return std::numeric_limits<int64_t>::max();
    if (d <= -9.2e18)
      return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

int32_t SaturateInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min())
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Member `key` of `object`, or a null value when `object` is not an object
// or lacks it. Never inserts and never throws.
const Json::Value& MemberOf(const Json::Value& object, const char* key) {
  static const Json::Value kNullMember;
  if (!object.isObject())
    return kNullMember;
  const Json::Value* found = object.find(key, key + strlen(key));
  return found ? *found : kNullMember;
}

// The decimal value of a histogram bucket name (leading digits, optional
// sign), saturated to int32; 0 when it has no digits.
int32_t BucketValue(const std::string& name) {
  const long long v = strtoll(name.c_str(), nullptr, 10);
  return SaturateInt32(static_cast<int64_t>(v));
}

// The highest histogram bucket whose count is above 0; 0 when there is none
// or the histogram is not an object.
int32_t HighestBucket(const Json::Value& histogram) {
  if (!histogram.isObject())
    return 0;
  int32_t result = 0;
  for (auto it = histogram.begin(); it != histogram.end(); ++it) {
    const int64_t count = NumberOf(*it).value_or(0);
    if (count <= 0)
      continue;
    const int32_t bucket = BucketValue(it.name());
    if (bucket > result)
      result = bucket;
  }
  return result;
}

}  // namespace nbr_reliable_message_value

bool NBRBoolReliableMessageValue::parse(const std::string& text) {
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

bool NBRStreamMetadataValue::parse(const std::string& text) {
  namespace local = nbr_reliable_message_value;
  Json::Value root;
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &root, &errors))
      return false;
  } catch (const std::exception& e) {
    // The reader throws on nesting beyond its limit.
    RTC_LOG(LS_WARNING) << "demand report: " << e.what();
    return false;
  }
  subvideo_mask = 0;
  if (!root.isArray())
    return true;
  for (const Json::Value& entry : root) {
    const Json::Value& ids = local::MemberOf(entry, "StreamIds");
    stream_id = ids.isString() ? ids.asString() : std::string();
    const Json::Value& metadata = local::MemberOf(entry, "Metadata");
    const int64_t subvideo_index =
        local::NumberOf(local::MemberOf(metadata, "SubvideoIndex")).value_or(0);
    if (subvideo_index > 254)
      continue;
    // Indexes below 0 or above 31 set no bit; the layer values still count.
    if (subvideo_index >= 0 && subvideo_index < 32)
      subvideo_mask |= 1u << subvideo_index;
    const int64_t video_index =
        local::NumberOf(local::MemberOf(metadata, "VideoIndex")).value_or(0);
    const uint32_t layer =
        video_index < 0
            ? 0u
            : static_cast<uint32_t>(std::min<int64_t>(
                  video_index, std::numeric_limits<uint32_t>::max()));
    const int32_t subscribers = local::SaturateInt32(
        local::NumberOf(local::MemberOf(metadata, "Subscribers")).value_or(0));
    video_subscribers.emplace(layer, subscribers);
    video_kbps.emplace(layer, local::HighestBucket(
                                  local::MemberOf(metadata, "VideoKbpsHist")));
    video_fps.emplace(
        layer, local::HighestBucket(local::MemberOf(metadata, "VideoFpsHist")));
  }
  return true;
}

std::unique_ptr<NBRReliableMessage> CreateReliableMessageValue(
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
                                    NBRReliableMessage* value,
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

NBRReliableMessage* ReliableMessageObjectOf(const NBRMessage& message) {
  const NbrMessageValue* field =
      message.find_value(kReliableMessageObjectField);
  if (field == nullptr)
    return nullptr;
  return static_cast<NBRReliableMessage*>(field->GetPointer(nullptr));
}

}  // namespace nbr
