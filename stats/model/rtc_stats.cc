#include "stats/model/rtc_stats.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "base/rtc/string_utils.h"

namespace vexo {

namespace rtc_stats_internal {

namespace {

// "%.16g" of `value`; NaN and infinities have no JSON form and become 0.
std::string RtcStatsDoubleToJson(double value) {
  if (!std::isfinite(value))
    return "0";
  // to_chars with a precision prints exactly as "%.16g" does, without the
  // locale and format-string work of snprintf.
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof(buf), value,
                                    std::chars_format::general, 16);
  return std::string(buf, result.ptr);
}

template <typename T>
std::string RtcStatsIntegerToJson(T value) {
  char buf[32];
  const auto result = std::to_chars(buf, buf + sizeof(buf), value);
  return std::string(buf, result.ptr);
}

// "[ a,b,c]": a blank after the bracket, none after the commas.
template <typename T, typename F>
std::string RtcStatsSequenceText(const std::vector<T>& values, F element) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    text += i == 0 ? " " : ",";
    text += element(values[i]);
  }
  text += "]";
  return text;
}

template <typename T>
bool RtcStatsSequenceEquals(const std::vector<T>& a, const std::vector<T>& b) {
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (!MemberTraits<T>::Equals(a[i], b[i]))
      return false;
  }
  return true;
}

std::string RtcStatsQuotedJson(const std::string& text) {
  std::string out = "\"";
  AppendJsonEscaped(text, &out);
  out += "\"";
  return out;
}

}  // namespace

std::string MemberTraits<bool>::ToString(const bool& v) {
  return rtc::ToString(v);
}
std::string MemberTraits<bool>::ToJson(const bool& v) {
  return rtc::ToString(v);
}
bool MemberTraits<bool>::Equals(const bool& a, const bool& b) {
  return a == b;
}

std::string MemberTraits<int32_t>::ToString(const int32_t& v) {
  return rtc::ToString(static_cast<int>(v));
}
std::string MemberTraits<int32_t>::ToJson(const int32_t& v) {
  return RtcStatsIntegerToJson(v);
}
bool MemberTraits<int32_t>::Equals(const int32_t& a, const int32_t& b) {
  return a == b;
}

std::string MemberTraits<uint32_t>::ToString(const uint32_t& v) {
  return rtc::ToString(static_cast<unsigned>(v));
}
std::string MemberTraits<uint32_t>::ToJson(const uint32_t& v) {
  return RtcStatsIntegerToJson(v);
}
bool MemberTraits<uint32_t>::Equals(const uint32_t& a, const uint32_t& b) {
  return a == b;
}

std::string MemberTraits<int64_t>::ToString(const int64_t& v) {
  return rtc::ToString(static_cast<long long>(v));
}
std::string MemberTraits<int64_t>::ToJson(const int64_t& v) {
  return RtcStatsDoubleToJson(static_cast<double>(v));
}
bool MemberTraits<int64_t>::Equals(const int64_t& a, const int64_t& b) {
  return a == b;
}

std::string MemberTraits<uint64_t>::ToString(const uint64_t& v) {
  return rtc::ToString(static_cast<unsigned long long>(v));
}
std::string MemberTraits<uint64_t>::ToJson(const uint64_t& v) {
  return RtcStatsDoubleToJson(static_cast<double>(v));
}
bool MemberTraits<uint64_t>::Equals(const uint64_t& a, const uint64_t& b) {
  return a == b;
}

std::string MemberTraits<double>::ToString(const double& v) {
  return rtc::ToString(v);
}
std::string MemberTraits<double>::ToJson(const double& v) {
  return RtcStatsDoubleToJson(v);
}
bool MemberTraits<double>::Equals(const double& a, const double& b) {
  return a == b;  // NaN compares unequal to everything.
}

std::string MemberTraits<std::string>::ToString(const std::string& v) {
  return v;
}
std::string MemberTraits<std::string>::ToJson(const std::string& v) {
  // The caller adds the quotes: a string member is not a sequence.
  std::string out;
  AppendJsonEscaped(v, &out);
  return out;
}
bool MemberTraits<std::string>::Equals(const std::string& a,
                                       const std::string& b) {
  return a == b;
}

#define VEXO_STATS_NUMBER_SEQUENCE(T)                                         \
  std::string MemberTraits<std::vector<T>>::ToString(                         \
      const std::vector<T>& v) {                                              \
    return RtcStatsSequenceText(v, MemberTraits<T>::ToString);                \
  }                                                                           \
  std::string MemberTraits<std::vector<T>>::ToJson(const std::vector<T>& v) { \
    return RtcStatsSequenceText(v, MemberTraits<T>::ToJson);                  \
  }                                                                           \
  bool MemberTraits<std::vector<T>>::Equals(const std::vector<T>& a,          \
                                            const std::vector<T>& b) {        \
    return RtcStatsSequenceEquals(a, b);                                      \
  }

VEXO_STATS_NUMBER_SEQUENCE(int32_t)
VEXO_STATS_NUMBER_SEQUENCE(uint32_t)
VEXO_STATS_NUMBER_SEQUENCE(int64_t)
VEXO_STATS_NUMBER_SEQUENCE(double)

#undef VEXO_STATS_NUMBER_SEQUENCE

std::string MemberTraits<std::vector<std::string>>::ToString(
    const std::vector<std::string>& v) {
  return RtcStatsSequenceText(
      v, [](const std::string& s) { return "\"" + s + "\""; });
}
std::string MemberTraits<std::vector<std::string>>::ToJson(
    const std::vector<std::string>& v) {
  return RtcStatsSequenceText(v, RtcStatsQuotedJson);
}
bool MemberTraits<std::vector<std::string>>::Equals(
    const std::vector<std::string>& a,
    const std::vector<std::string>& b) {
  return RtcStatsSequenceEquals(a, b);
}

}  // namespace rtc_stats_internal

namespace {

// Appends `size` bytes from `data`, escaping quote, backslash and control
// characters; runs of plain bytes are copied in one piece.
void RtcStatsAppendEscaped(const char* data, size_t size, std::string* out) {
  static const char kHex[] = "0123456789abcdef";
  size_t plain_start = 0;
  for (size_t i = 0; i < size; ++i) {
    const unsigned char u = static_cast<unsigned char>(data[i]);
    if (u >= 0x20 && u != '"' && u != '\\')
      continue;
    out->append(data + plain_start, i - plain_start);
    plain_start = i + 1;
    switch (u) {
      case '"':
        out->append("\\\"");
        break;
      case '\\':
        out->append("\\\\");
        break;
      case '\b':
        out->append("\\b");
        break;
      case '\f':
        out->append("\\f");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      default: {
        const char escaped[] = {'\\', 'u',          '0',
                                '0',  kHex[u >> 4], kHex[u & 0xf]};
        out->append(escaped, sizeof(escaped));
      }
    }
  }
  out->append(data + plain_start, size - plain_start);
}

}  // namespace

void AppendJsonEscaped(const std::string& text, std::string* out) {
  RtcStatsAppendEscaped(text.data(), text.size(), out);
}

void AppendJsonEscaped(const char* text, std::string* out) {
  // A missing name writes nothing between its quotes.
  if (text)
    RtcStatsAppendEscaped(text, std::strlen(text), out);
}

std::string RTCStats::ToJson() const {
  const std::vector<const RTCStatsMemberBase*> members = Members();
  std::string json;
  json.reserve(64 + id_.size() + members.size() * 8);
  json += "{\"type\":\"";
  AppendJsonEscaped(type(), &json);
  json += "\",\"id\":\"";
  AppendJsonEscaped(id_, &json);
  json += "\"";
  // A few types carry two members of one name, and the stream header info
  // a member named like the object's own "timestamp". JSON keys must be
  // unique, so a name is written once: by the last defined member that has
  // it (the value a reader keeping the later of two equal keys would see);
  // the object's own timestamp gives way to a defined "timestamp" member.
  std::unordered_map<std::string_view, size_t> last_defined;
  last_defined.reserve(members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i]->is_defined())
      last_defined[members[i]->name()] = i;
  }
  if (last_defined.find("timestamp") == last_defined.end()) {
    json += ",\"timestamp\":";
    json += rtc::ToString(static_cast<long long>(timestamp_us_));
  }
  for (size_t i = 0; i < members.size(); ++i) {
    const RTCStatsMemberBase* member = members[i];
    if (!member->is_defined() || last_defined[member->name()] != i)
      continue;
    json += ",\"";
    AppendJsonEscaped(member->name(), &json);
    json += "\":";
    if (member->is_string()) {
      json += "\"";
      json += member->ValueToJson();
      json += "\"";
    } else {
      json += member->ValueToJson();
    }
  }
  json += "}";
  return json;
}

}  // namespace vexo
