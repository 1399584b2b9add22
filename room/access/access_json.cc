#include "room/access/access_json.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vexo {
namespace access_json {
namespace {

const Json::Value* Find(const Json::Value& object, const char* key) {
  if (!object.isObject())
    return nullptr;
  return object.find(key, key + std::char_traits<char>::length(key));
}

void WriteString(const std::string& text, std::string* out) {
  out->push_back('"');
  char buf[16];
  size_t i = 0;
  auto unicode = [&](uint32_t cp) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      std::snprintf(buf, sizeof(buf), "\\u%04x\\u%04x", 0xd800 + (cp >> 10),
                    0xdc00 + (cp & 0x3ff));
    } else {
      std::snprintf(buf, sizeof(buf), "\\u%04x", cp);
    }
    out->append(buf);
  };
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out->append("\\\"");
        ++i;
        continue;
      case '\\':
        out->append("\\\\");
        ++i;
        continue;
      case '\n':
        out->append("\\n");
        ++i;
        continue;
      case '\r':
        out->append("\\r");
        ++i;
        continue;
      case '\t':
        out->append("\\t");
        ++i;
        continue;
      case '\b':
        out->append("\\b");
        ++i;
        continue;
      case '\f':
        out->append("\\f");
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20) {
      unicode(c);
      ++i;
      continue;
    }
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // UTF-8 sequence; an invalid octet is written as its own code point.
    size_t len = c >= 0xf0 ? 4 : c >= 0xe0 ? 3 : c >= 0xc0 ? 2 : 0;
    uint32_t cp = 0;
    bool valid = len > 0 && i + len <= text.size();
    if (valid) {
      cp = c & (0xff >> (len + 1));
      for (size_t k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xc0) != 0x80) {
          valid = false;
          break;
        }
        cp = (cp << 6) | (cc & 0x3f);
      }
    }
    // Only the shortest form of a scalar value is a character: an overlong
    // form, a surrogate or a value past U+10FFFF would read back as other
    // octets, so its octets are written one by one like any invalid octet.
    static const uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (valid && (c >= 0xf8 || cp < kMinimum[len] || cp > 0x10ffff ||
                  (cp >= 0xd800 && cp <= 0xdfff)))
      valid = false;
    if (!valid) {
      unicode(c);
      ++i;
      continue;
    }
    unicode(cp);
    i += len;
  }
  out->push_back('"');
}

void WriteDouble(double value, std::string* out) {
  if (!std::isfinite(value)) {
    out->append(std::isnan(value) ? "NaN"
                                  : (value > 0 ? "Infinity" : "-Infinity"));
    return;
  }
  char buf[40];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof(buf), "%.*g", precision, value);
    if (std::strtod(buf, nullptr) == value)
      break;
  }
  std::string text = buf;
  // Exponents as Python writes them: e-05 stays, e+16 stays.
  if (text.find_first_of(".en") == std::string::npos)
    text += ".0";
  out->append(text);
}

void Write(const Json::Value& value, std::string* out) {
  switch (value.type()) {
    case Json::nullValue:
      out->append("null");
      break;
    case Json::intValue:
      out->append(std::to_string(value.asLargestInt()));
      break;
    case Json::uintValue:
      out->append(std::to_string(value.asLargestUInt()));
      break;
    case Json::realValue:
      WriteDouble(value.asDouble(), out);
      break;
    case Json::stringValue:
      WriteString(value.asString(), out);
      break;
    case Json::booleanValue:
      out->append(value.asBool() ? "true" : "false");
      break;
    case Json::arrayValue: {
      out->push_back('[');
      for (Json::ArrayIndex i = 0; i < value.size(); ++i) {
        if (i > 0)
          out->push_back(',');
        Write(value[i], out);
      }
      out->push_back(']');
      break;
    }
    case Json::objectValue: {
      std::vector<std::string> keys = value.getMemberNames();
      std::sort(keys.begin(), keys.end());
      out->push_back('{');
      bool first = true;
      for (const std::string& key : keys) {
        if (!first)
          out->push_back(',');
        first = false;
        WriteString(key, out);
        out->push_back(':');
        Write(*value.find(key.data(), key.data() + key.size()), out);
      }
      out->push_back('}');
      break;
    }
  }
}

}  // namespace

bool ParseObject(const std::string& text, Json::Value* root) {
  try {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value parsed;
    std::string errors;
    if (text.empty() ||
        !reader->parse(text.data(), text.data() + text.size(), &parsed,
                       &errors) ||
        !parsed.isObject()) {
      return false;
    }
    *root = std::move(parsed);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadString(const Json::Value& object, const char* key, std::string* out) {
  const Json::Value* v = Find(object, key);
  if (!v || !v->isString())
    return false;
  *out = v->asString();
  return true;
}

bool ReadBool(const Json::Value& object, const char* key, bool* out) {
  const Json::Value* v = Find(object, key);
  if (!v || !v->isBool())
    return false;
  *out = v->asBool();
  return true;
}

bool ReadInt32(const Json::Value& object, const char* key, int32_t* out) {
  const Json::Value* v = Find(object, key);
  if (!v || !v->isInt())
    return false;
  *out = v->asInt();
  return true;
}

bool ReadUInt32(const Json::Value& object, const char* key, uint32_t* out) {
  const Json::Value* v = Find(object, key);
  if (!v || !v->isUInt())
    return false;
  *out = v->asUInt();
  return true;
}

bool ReadInt64(const Json::Value& object, const char* key, int64_t* out) {
  const Json::Value* v = Find(object, key);
  if (!v || !v->isInt64())
    return false;
  *out = v->asInt64();
  return true;
}

bool ReadDouble(const Json::Value& object, const char* key, double* out) {
  const Json::Value* v = Find(object, key);
  if (!v || !v->isNumeric())
    return false;
  *out = v->asDouble();
  return true;
}

void AppendStrings(const Json::Value& object,
                   const char* key,
                   std::vector<std::string>* out) {
  const Json::Value* v = Find(object, key);
  if (!v || !v->isArray())
    return;
  for (Json::ArrayIndex i = 0; i < v->size(); ++i) {
    if ((*v)[i].isString())
      out->push_back((*v)[i].asString());
  }
}

void AppendInt32s(const Json::Value& object,
                  const char* key,
                  std::vector<int32_t>* out) {
  const Json::Value* v = Find(object, key);
  if (!v || !v->isArray())
    return;
  for (Json::ArrayIndex i = 0; i < v->size(); ++i) {
    if ((*v)[i].isInt())
      out->push_back((*v)[i].asInt());
  }
}

const Json::Value* Member(const Json::Value& object, const char* key) {
  const Json::Value* v = Find(object, key);
  return v && v->isObject() ? v : nullptr;
}

std::string WriteSorted(const Json::Value& value) {
  std::string out;
  try {
    Write(value, &out);
  } catch (const std::exception&) {
    out.clear();
  }
  out.push_back('\n');
  return out;
}

Json::Value StringArray(const std::vector<std::string>& items) {
  Json::Value array(Json::arrayValue);
  for (const std::string& item : items)
    array.append(item);
  return array;
}

}  // namespace access_json
}  // namespace vexo
