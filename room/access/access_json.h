// JSON helpers of the access and transport-configuration records: readers
// that take a key only when its value has the field's type and range, and a
// compact writer with members in ascending octet order of their keys,
// shortest round-trip numbers and ASCII-only strings, followed by one line
// feed (the same text as python3's json.dumps(doc, sort_keys=True,
// separators=(",", ":")) plus "\n").
#ifndef ROOM_ACCESS_ACCESS_JSON_H_
#define ROOM_ACCESS_ACCESS_JSON_H_

#include <cstdint>
#include <string>
#include <vector>

namespace Json {
class Value;
}

namespace vexo {
namespace access_json {

// Parses `text`; false when it does not parse or its root is not an object.
bool ParseObject(const std::string& text, Json::Value* root);

// Each reader sets `*out` only when `object` is an object holding `key` with
// a value of the field's type within its range.
bool ReadString(const Json::Value& object, const char* key, std::string* out);
bool ReadBool(const Json::Value& object, const char* key, bool* out);
bool ReadInt32(const Json::Value& object, const char* key, int32_t* out);
bool ReadUInt32(const Json::Value& object, const char* key, uint32_t* out);
bool ReadInt64(const Json::Value& object, const char* key, int64_t* out);
bool ReadDouble(const Json::Value& object, const char* key, double* out);
// Appends the string (or 32-bit integer) elements of a non-empty array.
void AppendStrings(const Json::Value& object,
                   const char* key,
                   std::vector<std::string>* out);
void AppendInt32s(const Json::Value& object,
                  const char* key,
                  std::vector<int32_t>* out);
// The member `key` when `object` is an object holding an object there; null
// otherwise.
const Json::Value* Member(const Json::Value& object, const char* key);

// The value as compact sorted text followed by one line feed.
std::string WriteSorted(const Json::Value& value);

Json::Value StringArray(const std::vector<std::string>& items);

}  // namespace access_json
}  // namespace vexo

#endif  // ROOM_ACCESS_ACCESS_JSON_H_
