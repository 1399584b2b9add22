#include "room/signaling_secret_mask.h"

#include "room/signaling_message.h"
#include "room/signaling_request.h"

namespace vexo {
namespace signaling_secret_mask {

constexpr char kMask[] = "******";

bool StartsWith(const std::string& text, const char* prefix) {
  return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

bool IsTokenKey(const std::string& key) {
  return key == "Authorization" || key == "token" || key == "Token" ||
         key == "dstToken";
}

// Replaces, after every occurrence of `marker`, the text up to the first
// character of `stop` (or the end) with the mask.
std::string MaskAfter(const std::string& text,
                      const std::string& marker,
                      const char* stop) {
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t found = text.find(marker, pos);
    if (found == std::string::npos) {
      out.append(text, pos, std::string::npos);
      return out;
    }
    size_t value = found + marker.size();
    out.append(text, pos, value - pos);
    size_t end = text.find_first_of(stop, value);
    if (end != value)
      out += kMask;
    pos = end == std::string::npos ? text.size() : end;
  }
}

void MaskTree(Json::Value* value) {
  if (value->isObject()) {
    for (const std::string& name : value->getMemberNames()) {
      Json::Value& member = (*value)[name];
      if (IsTokenKey(name) && member.isString())
        member = MaskAuthorizationValue(member.asString());
      else
        MaskTree(&member);
    }
  } else if (value->isArray()) {
    for (Json::Value& item : *value)
      MaskTree(&item);
  } else if (value->isString()) {
    const std::string text = value->asString();
    if (text.find("a=ice-pwd:") != std::string::npos ||
        text.find("a=crypto:") != std::string::npos)
      *value = MaskSdpSecrets(text);
  }
}

}  // namespace signaling_secret_mask

std::string MaskAuthorizationValue(const std::string& value) {
  if (value.empty())
    return value;
  if (signaling_secret_mask::StartsWith(value, "Bearer "))
    return std::string("Bearer ") + signaling_secret_mask::kMask;
  if (signaling_secret_mask::StartsWith(value, "Basic "))
    return std::string("Basic ") + signaling_secret_mask::kMask;
  return signaling_secret_mask::kMask;
}

std::string MaskSdpSecrets(const std::string& sdp) {
  std::string out =
      signaling_secret_mask::MaskAfter(sdp, "a=ice-pwd:", " \t\r\n");
  // a=crypto:<tag> <suite> inline:<key>[|lifetime][|mki]
  std::string result;
  size_t pos = 0;
  while (true) {
    size_t line = out.find("a=crypto:", pos);
    if (line == std::string::npos) {
      result.append(out, pos, std::string::npos);
      return result;
    }
    size_t end = out.find_first_of("\r\n", line);
    if (end == std::string::npos)
      end = out.size();
    result.append(out, pos, line - pos);
    result += signaling_secret_mask::MaskAfter(out.substr(line, end - line),
                                               "inline:", "| \t");
    pos = end;
  }
}

Json::Value MaskSignalingBody(const Json::Value& body) {
  Json::Value copy = body;
  signaling_secret_mask::MaskTree(&copy);
  return copy;
}

std::string MaskedRequestText(const SignalingRequest& request) {
  return CompactJsonText(MaskSignalingBody(request.ToJson()));
}

}  // namespace vexo
