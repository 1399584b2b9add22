#include "features/transcoding/transcoding_json.h"

#include <climits>
#include <cmath>
#include <memory>

namespace vexo {
namespace transcoding_json {

bool Parse(const char* text, Json::Value* root) {
  if (!text)
    return false;
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    std::string json(text);
    return reader->parse(json.data(), json.data() + json.size(), root, &errors);
  } catch (const std::exception&) {
    return false;
  }
}

const Json::Value& Member(const Json::Value& object, const char* key) {
  static const Json::Value* const kNull = new Json::Value();
  if (!object.isObject() || !object.isMember(key))
    return *kNull;
  return object[key];
}

std::string ReadText(const Json::Value& object, const char* key) {
  const Json::Value& v = Member(object, key);
  return v.isString() ? v.asString() : std::string();
}

int64_t ReadInt64(const Json::Value& object, const char* key) {
  const Json::Value& v = Member(object, key);
  if (v.isInt64())
    return v.asInt64();
  if (v.isNumeric()) {
    double d = v.asDouble();
    if (std::isfinite(d) && d > static_cast<double>(INT64_MIN) &&
        d < static_cast<double>(INT64_MAX))
      return static_cast<int64_t>(d);
  }
  return 0;
}

int32_t ReadInt(const Json::Value& object, const char* key) {
  int64_t value = ReadInt64(object, key);
  return value < INT32_MIN || value > INT32_MAX ? 0
                                                : static_cast<int32_t>(value);
}

float ReadFloat(const Json::Value& object, const char* key) {
  const Json::Value& v = Member(object, key);
  return v.isNumeric() ? v.asFloat() : 0.0f;
}

bool ReadBool(const Json::Value& object, const char* key) {
  const Json::Value& v = Member(object, key);
  return v.isBool() ? v.asBool() : false;
}

}  // namespace transcoding_json
}  // namespace vexo
