#include "base/rtc/http_common.h"

#include <ctype.h>
#include <string.h>
#include <strings.h>

#include <atomic>
#include <memory>

#include "base/rtc/base64.h"
#include "base/rtc/crypt_string.h"
#include "base/rtc/helpers.h"
#include "base/rtc/message_digest.h"
#include "base/rtc/socket_address.h"
#include "base/rtc/string_encode.h"
#include "base/rtc/zero_memory.h"

namespace rtc {

namespace {

std::atomic<HttpCnonceSource> g_cnonce_source{nullptr};

bool IsSpace(char c) {
  return isspace(static_cast<unsigned char>(c)) != 0;
}

// 128 random bits as 32 lower-case hex digits.
std::string DefaultCnonce() {
  std::string random;
  if (!CreateRandomData(16, &random))
    return std::string();
  return hex_encode(random);
}

std::string MakeCnonce() {
  HttpCnonceSource source = g_cnonce_source.load();
  return source ? source() : DefaultCnonce();
}

// A heap buffer that is wiped before it is freed; it holds passwords.
class SecretBuffer {
 public:
  explicit SecretBuffer(size_t size) : size_(size), data_(new char[size]) {
    memset(data_.get(), 0, size_);
  }
  ~SecretBuffer() { ExplicitZeroMemory(data_.get(), size_); }
  char* get() { return data_.get(); }

 private:
  size_t size_;
  std::unique_ptr<char[]> data_;
};

}  // namespace

void SetHttpAuthCnonceSourceForTesting(HttpCnonceSource source) {
  g_cnonce_source.store(source);
}

void HttpParseAttributes(const char* data,
                         size_t len,
                         HttpAttributeList& attributes) {
  size_t pos = 0;
  while (true) {
    while (pos < len && IsSpace(data[pos]))
      ++pos;
    if (pos >= len)
      return;

    // The name ends at white space, or at an "=" followed by something other
    // than white space or "=" (so Base64 tokens ending in "=" stay whole).
    size_t start = pos;
    while (pos < len && !IsSpace(data[pos])) {
      if (data[pos] == '=' && pos + 1 < len && !IsSpace(data[pos + 1]) &&
          data[pos + 1] != '=')
        break;
      ++pos;
    }
    attributes.push_back(
        HttpAttribute(std::string(data + start, data + pos), std::string()));
    std::string& value = attributes.back().second;

    if (pos < len && data[pos] == '=') {
      ++pos;
      if (pos < len && data[pos] == '"') {
        while (++pos < len) {
          if (data[pos] == '"') {
            ++pos;
            break;
          }
          if (data[pos] == '\\' && pos + 1 < len)
            ++pos;
          value.append(1, data[pos]);
        }
      } else {
        while (pos < len && !IsSpace(data[pos]) && data[pos] != ',')
          value.append(1, data[pos++]);
      }
    }

    if (pos < len && data[pos] == ',')
      ++pos;
  }
}

bool HttpHasAttribute(const HttpAttributeList& attributes,
                      const std::string& name,
                      std::string* value) {
  for (const auto& attribute : attributes) {
    if (attribute.first == name) {
      if (value)
        *value = attribute.second;
      return true;
    }
  }
  return false;
}

std::string QuoteHttpValue(const std::string& str) {
  std::string result;
  result.reserve(str.size() + 2);
  result.push_back('"');
  for (char c : str) {
    if (c == '"' || c == '\\')
      result.push_back('\\');
    result.push_back(c);
  }
  result.push_back('"');
  return result;
}

HttpAuthResult HttpAuthenticate(const char* challenge,
                                size_t len,
                                const SocketAddress& /*server*/,
                                const std::string& method,
                                const std::string& uri,
                                const std::string& username,
                                const CryptString& password,
                                HttpAuthContext*& context,
                                std::string& response,
                                std::string& auth_method) {
  HttpAttributeList args;
  HttpParseAttributes(challenge, len, args);
  auth_method = args.empty() ? std::string() : args[0].first;

  if (context && context->auth_method != auth_method)
    return kHttpAuthIgnore;

  if (strcasecmp(auth_method.c_str(), "basic") == 0) {
    if (context)
      return kHttpAuthCredentials;  // Bad credentials.
    if (username.empty())
      return kHttpAuthCredentials;  // Missing credentials.

    context = new HttpAuthContext(auth_method);

    // username + ":" + password, cut at the password's first zero octet.
    size_t len = username.size() + password.GetLength() + 2;
    SecretBuffer sensitive(len);
    size_t pos = username.size();
    memcpy(sensitive.get(), username.data(), pos);
    sensitive.get()[pos++] = ':';
    password.CopyTo(sensitive.get() + pos, true);

    std::string encoded;
    Base64::EncodeFromArray(sensitive.get(), strlen(sensitive.get()), &encoded);
    response = auth_method;
    response.append(" ");
    response.append(encoded);
    ExplicitZeroMemory(&encoded[0], encoded.size());
    return kHttpAuthResponse;
  }

  if (strcasecmp(auth_method.c_str(), "digest") == 0) {
    if (context)
      return kHttpAuthCredentials;  // Bad credentials.
    if (username.empty())
      return kHttpAuthCredentials;  // Missing credentials.

    context = new HttpAuthContext(auth_method);

    std::string cnonce = MakeCnonce();
    std::string ncount = "00000001";
    std::string realm, nonce, qop, opaque;
    HttpHasAttribute(args, "realm", &realm);
    HttpHasAttribute(args, "nonce", &nonce);
    bool has_qop = HttpHasAttribute(args, "qop", &qop);
    bool has_opaque = HttpHasAttribute(args, "opaque", &opaque);

    // HA1 = MD5(username:realm:password); the buffer is wiped after use.
    size_t len = username.size() + realm.size() + password.GetLength() + 3;
    SecretBuffer sensitive(len);
    size_t pos = 0;
    memcpy(sensitive.get() + pos, username.data(), username.size());
    pos += username.size();
    sensitive.get()[pos++] = ':';
    memcpy(sensitive.get() + pos, realm.data(), realm.size());
    pos += realm.size();
    sensitive.get()[pos++] = ':';
    password.CopyTo(sensitive.get() + pos, true);
    unsigned char ha1_digest[16];
    size_t ha1_len =
        ComputeDigest(kDigestMd5, sensitive.get(), strlen(sensitive.get()),
                      ha1_digest, sizeof(ha1_digest));
    std::string HA1 =
        hex_encode(reinterpret_cast<const char*>(ha1_digest), ha1_len);

    std::string A2 = method + ":" + uri;
    std::string HA2 = ComputeDigest(kDigestMd5, A2);

    std::string middle;
    if (has_qop) {
      qop = "auth";
      middle = nonce + ":" + ncount + ":" + cnonce + ":" + qop;
    } else {
      middle = nonce;
    }
    std::string dig_response =
        ComputeDigest(kDigestMd5, HA1 + ":" + middle + ":" + HA2);

    std::string ss = auth_method;
    ss += " username=" + QuoteHttpValue(username);
    ss += ", realm=" + QuoteHttpValue(realm);
    ss += ", nonce=" + QuoteHttpValue(nonce);
    ss += ", uri=" + QuoteHttpValue(uri);
    if (has_qop) {
      ss += ", qop=" + qop;
      ss += ", nc=" + ncount;
      ss += ", cnonce=" + QuoteHttpValue(cnonce);
    }
    ss += ", response=\"" + dig_response + "\"";
    if (has_opaque)
      ss += ", opaque=" + QuoteHttpValue(opaque);
    response = ss;
    return kHttpAuthResponse;
  }

  return kHttpAuthIgnore;
}

}  // namespace rtc
