/*
 * Key readers of the engine configuration parse. Each reads one member of a
 * JSON object with the tolerant readers of base/rtc/json.h and engages the
 * record field only when the read succeeds, the value lies in the key's
 * accepted range and the field can hold it. A value inside the accepted
 * range that the field cannot hold is dropped with one warning naming the
 * key and the value. Floats refuse NaN and infinity.
 *
 * The returned value is what the section's summary log line shows: the value
 * read (also when rejected by the range) or `shown` when the key is absent or
 * unreadable.
 */
#ifndef MEDIA_ENGINE_CONFIG_VEXORTC_ENGINE_CONFIGURE_READERS_H_
#define MEDIA_ENGINE_CONFIG_VEXORTC_ENGINE_CONFIGURE_READERS_H_

#include <stdint.h>

#include <limits>
#include <optional>
#include <sstream>
#include <string>

#include <json/json.h>

namespace nbr {
namespace config_readers {

constexpr int64_t kAnyMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kAnyMax = std::numeric_limits<int64_t>::max();
constexpr double kAnyFloat = std::numeric_limits<double>::infinity();

// The member `key` of `parent` when `parent` is an object and the member is
// there and not null; otherwise null.
const Json::Value* Member(const Json::Value& parent, const char* key);
// Member() that is also a JSON object.
const Json::Value* ObjectMember(const Json::Value& parent, const char* key);

// Reads an int32 key; true when it was read (in range or not).
bool ReadRawInt(const Json::Value& object, const char* key, int32_t* value);
bool ReadRawBool(const Json::Value& object, const char* key, bool* value);
// False also for NaN and infinity.
bool ReadRawFloat(const Json::Value& object, const char* key, float* value);
bool ReadRawString(const Json::Value& object,
                   const char* key,
                   std::string* value);

// Logs the one warning for a value its field cannot hold.
void WarnUnholdable(const char* key, int64_t value);

template <typename T>
int32_t ReadInt(const Json::Value& object,
                const char* key,
                std::optional<T>* field,
                int64_t lo = kAnyMin,
                int64_t hi = kAnyMax,
                int32_t shown = 0) {
  int32_t value = shown;
  if (!ReadRawInt(object, key, &value))
    return shown;
  if (value < lo || value > hi)
    return value;
  if (value < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<int64_t>(std::numeric_limits<T>::max())) {
    WarnUnholdable(key, value);
    return value;
  }
  *field = static_cast<T>(value);
  return value;
}

inline bool ReadBool(const Json::Value& object,
                     const char* key,
                     std::optional<bool>* field,
                     bool shown = false) {
  bool value = shown;
  if (!ReadRawBool(object, key, &value))
    return shown;
  *field = value;
  return value;
}

// Bounds are compared in single precision, as the value is held.
template <typename T>
float ReadFloat(const Json::Value& object,
                const char* key,
                std::optional<T>* field,
                double lo = -kAnyFloat,
                double hi = kAnyFloat,
                float shown = 0.0f) {
  float value = shown;
  if (!ReadRawFloat(object, key, &value))
    return shown;
  if (value < static_cast<float>(lo) || value > static_cast<float>(hi))
    return value;
  *field = static_cast<T>(value);
  return value;
}

inline void ReadString(const Json::Value& object,
                       const char* key,
                       std::optional<std::string>* field) {
  std::string value;
  if (ReadRawString(object, key, &value))
    *field = std::move(value);
}

// Builds one summary line; booleans print as 0 or 1.
class ConfigLine {
 public:
  template <typename T>
  ConfigLine& operator<<(const T& value) {
    stream_ << value;
    return *this;
  }
  ConfigLine& operator<<(bool value) {
    stream_ << (value ? 1 : 0);
    return *this;
  }
  ConfigLine& operator<<(uint8_t value) {
    stream_ << static_cast<int>(value);
    return *this;
  }
  std::string str() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
};

void LogWarning(const std::string& line);
void LogError(const std::string& line);
void LogInfo(const std::string& line);

}  // namespace config_readers
}  // namespace nbr

#endif  // MEDIA_ENGINE_CONFIG_VEXORTC_ENGINE_CONFIGURE_READERS_H_
