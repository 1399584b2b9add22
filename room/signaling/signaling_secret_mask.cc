#include "room/signaling/signaling_secret_mask.h"

#include "room/signaling/signaling_message.h"
#include "room/signaling/signaling_request.h"

#include <iterator>
#include <vector>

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

// The members whose string values are masked in every copy: the
// authorization texts, the login signature and the transcoding body's
// application auth text.
constexpr const char* kSecretKeys[] = {
    "Authorization", "token", "Token", "dstToken", "signature", "authInfo"};

// The members that carry push addresses, whose paths (often a stream key)
// are masked.
bool IsPushUrlKey(const std::string& key) {
  return key == "url" || key == "pushURL" || key == "transcode_url";
}

// The masked form of one quoted value in a text that is no JSON document.
std::string MaskQuotedValue(const std::string& key, const std::string& value) {
  if (IsPushUrlKey(key))
    return MaskPushUrl(value);
  return kMask;
}

// Masks the quoted value after every `"key"` followed by a colon, in a text
// that is no JSON document.
std::string MaskQuotedValues(const std::string& text) {
  std::string out = text;
  std::vector<std::string> keys(std::begin(kSecretKeys), std::end(kSecretKeys));
  keys.insert(keys.end(), {"url", "pushURL", "transcode_url"});
  for (const std::string& key : keys) {
    const std::string quoted = "\"" + key + "\"";
    size_t pos = 0;
    while ((pos = out.find(quoted, pos)) != std::string::npos) {
      size_t i = pos + quoted.size();
      while (i < out.size() && (out[i] == ' ' || out[i] == '\t'))
        ++i;
      if (i >= out.size() || out[i] != ':') {
        pos = i;
        continue;
      }
      ++i;
      while (i < out.size() && (out[i] == ' ' || out[i] == '\t'))
        ++i;
      if (i >= out.size() || out[i] != '"') {
        pos = i;
        continue;
      }
      size_t start = i + 1;
      size_t end = start;
      while (end < out.size() && out[end] != '"') {
        if (out[end] == '\\' && end + 1 < out.size())
          ++end;
        ++end;
      }
      const std::string masked =
          MaskQuotedValue(key, out.substr(start, end - start));
      out.replace(start, end - start, masked);
      pos = start + masked.size();
    }
  }
  return out;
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
      else if (name == "signature" && member.isString() &&
               !member.asString().empty())
        member = kMask;
      else if (name == "authInfo" && !member.isNull() &&
               !(member.isString() && member.asString().empty()))
        member = kMask;
      else if (IsPushUrlKey(name) && member.isString())
        member = MaskPushUrl(member.asString());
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

std::string MaskPushUrl(const std::string& url) {
  if (url.empty())
    return url;
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string::npos || scheme_end == 0)
    return signaling_secret_mask::kMask;
  const size_t authority = scheme_end + 3;
  size_t authority_end = url.find_first_of("/?#", authority);
  if (authority_end == std::string::npos)
    authority_end = url.size();
  // User information before the host is a secret of its own: dropped.
  size_t host = url.rfind('@', authority_end);
  host = host == std::string::npos || host < authority ? authority : host + 1;
  return url.substr(0, authority) + url.substr(host, authority_end - host) +
         "/" + signaling_secret_mask::kMask;
}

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

std::string MaskSignalingText(const std::string& body) {
  Json::Value root;
  if (ParseJsonObject(body.data(), body.size(), &root))
    return CompactJsonText(MaskSignalingBody(root));
  return signaling_secret_mask::MaskQuotedValues(MaskSdpSecrets(body));
}

}  // namespace vexo
