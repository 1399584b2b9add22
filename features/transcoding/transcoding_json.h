// Reading the JSON bodies of the transcoding and public-stream parameters:
// members of the wrong kind read as empty, 0 or false, so a malformed body
// fills defaults instead of failing half way.
#ifndef FEATURES_TRANSCODING_TRANSCODING_JSON_H_
#define FEATURES_TRANSCODING_TRANSCODING_JSON_H_

#include <json/json.h>

#include <cstdint>
#include <string>

namespace vexo {
namespace transcoding_json {

inline std::string TextOf(const char* text) {
  return text ? std::string(text) : std::string();
}

// Parses a whole JSON text; false for a null text or bad JSON.
bool Parse(const char* text, Json::Value* root);
// As Parse, and the root must be an object.
inline bool ParseObject(const char* text, Json::Value* root) {
  return Parse(text, root) && root->isObject();
}

// The member, or a null value when `object` is not an object or lacks it.
const Json::Value& Member(const Json::Value& object, const char* key);
std::string ReadText(const Json::Value& object, const char* key);
// A number outside the type's range reads as 0; fractions are truncated.
int32_t ReadInt(const Json::Value& object, const char* key);
int64_t ReadInt64(const Json::Value& object, const char* key);
float ReadFloat(const Json::Value& object, const char* key);
bool ReadBool(const Json::Value& object, const char* key);

}  // namespace transcoding_json
}  // namespace vexo

#endif  // FEATURES_TRANSCODING_TRANSCODING_JSON_H_
