#include "base/rtc/json.h"

#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <exception>

namespace rtc {

namespace {

// The JSON library reports misuse by throwing; nothing here may let an
// exception escape.
template <typename Fn>
bool NoThrow(Fn fn) {
  try {
    return fn();
  } catch (const std::exception&) {
    return false;
  }
}

std::string Format(const char* format, ...)
    __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buf[64];
  va_list args;
  va_start(args, format);
  int len = vsnprintf(buf, sizeof(buf), format, args);
  va_end(args);
  if (len < 0)
    return std::string();
  return std::string(buf, static_cast<size_t>(len) < sizeof(buf)
                              ? static_cast<size_t>(len)
                              : sizeof(buf) - 1);
}

// Parses the whole of `text` with a strtol-like `parse`. False when no
// character, or not every character, was consumed (an embedded zero octet
// counts as a character left over) or when the parser set errno.
template <typename T, typename Parse>
bool ParseWholeText(const std::string& text, Parse parse, T* value) {
  const char* start = text.c_str();
  char* end = nullptr;
  errno = 0;
  T parsed = parse(start, &end);
  if (end == start || end != start + text.size() || errno != 0)
    return false;
  *value = parsed;
  return true;
}

long ParseLong(const char* text, char** end) {
  return strtol(text, end, 10);
}

unsigned long ParseULong(const char* text, char** end) {
  return strtoul(text, end, 10);
}

// The float and double readers: a string through `parse` (strtof or
// strtod), any other value through the library's conversion to a real.
template <typename T>
bool GetRealFromJson(const Json::Value& in,
                     T (*parse)(const char*, char**),
                     double* out) {
  return NoThrow([&] {
    if (in.isString()) {
      T val = 0;
      if (!ParseWholeText(in.asString(), parse, &val))
        return false;
      *out = val;
      return true;
    }
    if (!in.isConvertibleTo(Json::realValue))
      return false;
    *out = in.asDouble();
    return true;
  });
}

// Member lookup shared by the object readers; null when absent or null.
const Json::Value* Member(const Json::Value& in, const char* k) {
  if (k == nullptr || !in.isObject())
    return nullptr;
  const Json::Value* member = in.find(k, k + strlen(k));
  if (member == nullptr || member->isNull())
    return nullptr;
  return member;
}

// An object reader: the value reader `read` applied to the member `k`.
template <typename T>
bool ReadMember(const Json::Value& in,
                const char* k,
                T* out,
                bool (*read)(const Json::Value&, T*)) {
  const Json::Value* member = Member(in, k);
  return member != nullptr && read(*member, out);
}

}  // namespace

bool GetStringFromJson(const Json::Value& in, std::string* out) {
  if (out == nullptr)
    return false;
  return NoThrow([&] {
    if (in.isString()) {
      *out = in.asString();
    } else if (in.isBool()) {
      *out = in.asBool() ? "true" : "false";
    } else if (in.isInt()) {
      *out = Format("%d", in.asInt());
    } else if (in.isUInt()) {
      *out = Format("%u", in.asUInt());
    } else if (in.isDouble()) {
      *out = Format("%g", in.asDouble());
    } else {
      return false;
    }
    return true;
  });
}

bool GetIntFromJson(const Json::Value& in, int* out) {
  if (out == nullptr)
    return false;
  return NoThrow([&] {
    if (in.isString()) {
      long val = 0;
      if (!ParseWholeText(in.asString(), ParseLong, &val) || val < INT_MIN ||
          val > INT_MAX) {
        return false;
      }
      *out = static_cast<int>(val);
      return true;
    }
    if (!in.isConvertibleTo(Json::intValue))
      return false;
    *out = in.asInt();
    return true;
  });
}

bool GetUIntFromJson(const Json::Value& in, unsigned int* out) {
  if (out == nullptr)
    return false;
  return NoThrow([&] {
    if (in.isString()) {
      // A negative text wraps to a huge value and so fails the range test
      // (minus zero stays 0).
      unsigned long val = 0;
      if (!ParseWholeText(in.asString(), ParseULong, &val) || val > UINT_MAX)
        return false;
      *out = static_cast<unsigned int>(val);
      return true;
    }
    if (!in.isConvertibleTo(Json::uintValue))
      return false;
    *out = in.asUInt();
    return true;
  });
}

bool GetBoolFromJson(const Json::Value& in, bool* out) {
  if (out == nullptr)
    return false;
  return NoThrow([&] {
    if (in.isString()) {
      const std::string text = in.asString();
      if (text == "true") {
        *out = true;
      } else if (text == "false") {
        *out = false;
      } else {
        return false;
      }
      return true;
    }
    if (!in.isConvertibleTo(Json::booleanValue))
      return false;
    *out = in.asBool();
    return true;
  });
}

bool GetFloatFromJson(const Json::Value& in, float* out) {
  double value = 0;
  if (out == nullptr || !GetRealFromJson(in, strtof, &value))
    return false;
  *out = static_cast<float>(value);
  return true;
}

bool GetDoubleFromJson(const Json::Value& in, double* out) {
  return out != nullptr && GetRealFromJson(in, strtod, out);
}

bool GetValueFromJsonObject(const Json::Value& in,
                            const char* k,
                            Json::Value* out) {
  const Json::Value* member = Member(in, k);
  if (member == nullptr || out == nullptr)
    return false;
  return NoThrow([&] {
    *out = *member;
    return true;
  });
}

bool GetStringFromJsonObject(const Json::Value& in,
                             const char* k,
                             std::string* out) {
  return ReadMember(in, k, out, GetStringFromJson);
}

bool GetIntFromJsonObject(const Json::Value& in, const char* k, int* out) {
  return ReadMember(in, k, out, GetIntFromJson);
}

bool GetUIntFromJsonObject(const Json::Value& in,
                           const char* k,
                           unsigned int* out) {
  return ReadMember(in, k, out, GetUIntFromJson);
}

bool GetBoolFromJsonObject(const Json::Value& in, const char* k, bool* out) {
  return ReadMember(in, k, out, GetBoolFromJson);
}

bool GetFloatFromJsonObject(const Json::Value& in, const char* k, float* out) {
  return ReadMember(in, k, out, GetFloatFromJson);
}

bool GetDoubleFromJsonObject(const Json::Value& in,
                             const char* k,
                             double* out) {
  return ReadMember(in, k, out, GetDoubleFromJson);
}

std::string JsonValueToString(const Json::Value& json) {
  try {
    Json::FastWriter writer;
    std::string text = writer.write(json);
    // The fast writer ends its text with a line break.
    if (!text.empty() && text.back() == '\n')
      text.pop_back();
    return text;
  } catch (const std::exception&) {
    return std::string();
  }
}

std::string JsonValueToCompactText(const Json::Value& json) {
  return JsonValueToString(json);
}

std::string JsonValueToStyledText(const Json::Value& json) {
  try {
    Json::StyledWriter writer;
    return writer.write(json);
  } catch (const std::exception&) {
    return std::string();
  }
}

void JsonValueMove(Json::Value* dest, Json::Value* source) {
  if (dest == nullptr || source == nullptr || dest == source)
    return;
  *dest = *source;
  if (source->isArray() || source->isObject())
    source->clear();
}

void StringSetToJsonArray(Json::Value* object,
                          const char* key,
                          const std::set<std::string>& values) {
  if (object == nullptr || key == nullptr)
    return;
  if (!object->isNull() && !object->isObject())
    return;  // Indexing a non-object would throw.
  Json::Value array(Json::arrayValue);
  for (const std::string& value : values)
    array.append(value);
  (*object)[key] = array;
}

}  // namespace rtc
