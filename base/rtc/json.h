#ifndef BASE_RTC_JSON_H_
#define BASE_RTC_JSON_H_

#include <set>
#include <string>

#include <json/json.h>

namespace rtc {

// Typed reads from JSON values with tolerant conversions. They never throw:
// a value that does not convert gives false and leaves `out` unchanged.
//
// Strings are parsed as numbers or booleans where the wanted type asks for
// it ("42" reads as the int 42); other values use the JSON library's
// conversions (null reads 0, true reads 1, the real 2.9 reads the int 2).
bool GetStringFromJson(const Json::Value& in, std::string* out);
bool GetIntFromJson(const Json::Value& in, int* out);
bool GetUIntFromJson(const Json::Value& in, unsigned int* out);
bool GetBoolFromJson(const Json::Value& in, bool* out);
bool GetFloatFromJson(const Json::Value& in, float* out);
bool GetDoubleFromJson(const Json::Value& in, double* out);

// Member readers: false when `in` is not an object, the key is absent or the
// member is null; otherwise the value reader of the matching type.
bool GetValueFromJsonObject(const Json::Value& in,
                            const char* k,
                            Json::Value* out);
bool GetStringFromJsonObject(const Json::Value& in,
                             const char* k,
                             std::string* out);
bool GetIntFromJsonObject(const Json::Value& in, const char* k, int* out);
bool GetUIntFromJsonObject(const Json::Value& in,
                           const char* k,
                           unsigned int* out);
bool GetBoolFromJsonObject(const Json::Value& in, const char* k, bool* out);
bool GetFloatFromJsonObject(const Json::Value& in, const char* k, float* out);
bool GetDoubleFromJsonObject(const Json::Value& in, const char* k, double* out);

// The compact text of a value (no spaces, no line breaks, no final newline).
std::string JsonValueToString(const Json::Value& json);
std::string JsonValueToCompactText(const Json::Value& json);

// Indented multi-line text (three spaces) with a final line break.
std::string JsonValueToStyledText(const Json::Value& json);

// Makes `dest` a deep copy of `source`, then empties `source` when it is an
// array or an object.
void JsonValueMove(Json::Value* dest, Json::Value* source);

// Sets object[key] to an array of the set's texts, in the set's order.
void StringSetToJsonArray(Json::Value* object,
                          const char* key,
                          const std::set<std::string>& values);

}  // namespace rtc

#endif  // BASE_RTC_JSON_H_
