#include "media_engine/config/vexortc_engine_configure_readers.h"

#include <cmath>
#include <cstring>

#include "base/rtc/json.h"
#include "base/rtc/logging.h"

namespace nbr {
namespace config_readers {

const Json::Value* Member(const Json::Value& parent, const char* key) {
  if (!parent.isObject())
    return nullptr;
  const Json::Value* member = parent.find(key, key + strlen(key));
  if (member == nullptr || member->isNull())
    return nullptr;
  return member;
}

const Json::Value* ObjectMember(const Json::Value& parent, const char* key) {
  const Json::Value* member = Member(parent, key);
  return member != nullptr && member->isObject() ? member : nullptr;
}

bool ReadRawInt(const Json::Value& object, const char* key, int32_t* value) {
  int read = 0;
  if (!rtc::GetIntFromJsonObject(object, key, &read))
    return false;
  *value = read;
  return true;
}

bool ReadRawBool(const Json::Value& object, const char* key, bool* value) {
  return rtc::GetBoolFromJsonObject(object, key, value);
}

bool ReadRawFloat(const Json::Value& object, const char* key, float* value) {
  float read = 0.0f;
  if (!rtc::GetFloatFromJsonObject(object, key, &read) || !std::isfinite(read))
    return false;
  *value = read;
  return true;
}

bool ReadRawString(const Json::Value& object,
                   const char* key,
                   std::string* value) {
  return rtc::GetStringFromJsonObject(object, key, value);
}

void WarnUnholdable(const char* key, int64_t value) {
  RTC_LOG_M(LM_ENGINE, LS_WARNING)
      << "configure value out of range, ignored: " << key << " = " << value;
}

void LogWarning(const std::string& line) {
  RTC_LOG_M(LM_ENGINE, LS_WARNING) << line;
}

void LogError(const std::string& line) {
  RTC_LOG_M(LM_ENGINE, LS_ERROR) << line;
}

void LogInfo(const std::string& line) {
  RTC_LOG_M(LM_ENGINE, LS_INFO) << line;
}

}  // namespace config_readers
}  // namespace nbr
