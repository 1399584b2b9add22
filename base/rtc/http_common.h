#ifndef BASE_RTC_HTTP_COMMON_H_
#define BASE_RTC_HTTP_COMMON_H_

#include <stddef.h>

#include <string>
#include <utility>
#include <vector>

namespace rtc {

class CryptString;
class SocketAddress;

// Answering "Proxy-Authenticate:" challenges of HTTP proxies (Basic and
// Digest, RFC 2617).

enum HttpAuthResult {
  kHttpAuthResponse = 0,     // A response was built.
  kHttpAuthIgnore = 1,       // The challenge is not answered.
  kHttpAuthCredentials = 2,  // Credentials are missing or were rejected.
  kHttpAuthError = 3,
};

// Remembers the scheme already answered on one connection. Owned by the
// caller of HttpAuthenticate.
struct HttpAuthContext {
  explicit HttpAuthContext(const std::string& auth) : auth_method(auth) {}
  virtual ~HttpAuthContext() {}
  std::string auth_method;
};

typedef std::pair<std::string, std::string> HttpAttribute;
typedef std::vector<HttpAttribute> HttpAttributeList;

// Splits a challenge into (name, value) pairs; never reads past |len|.
void HttpParseAttributes(const char* data,
                         size_t len,
                         HttpAttributeList& attributes);
// First attribute named exactly |name|; its value goes to |value| if given.
bool HttpHasAttribute(const HttpAttributeList& attributes,
                      const std::string& name,
                      std::string* value);
// |str| in double quotes with '"' and '\' escaped.
std::string QuoteHttpValue(const std::string& str);

// Builds the "Proxy-Authorization:" value for |challenge|. |server| is not
// used. |context| is created on the first answer and tells later calls which
// scheme was answered already.
HttpAuthResult HttpAuthenticate(const char* challenge,
                                size_t len,
                                const SocketAddress& server,
                                const std::string& method,
                                const std::string& uri,
                                const std::string& username,
                                const CryptString& password,
                                HttpAuthContext*& context,
                                std::string& response,
                                std::string& auth_method);

// The Digest client nonce comes from the secure random generator. Tests may
// install a fixed source; nullptr restores the default.
typedef std::string (*HttpCnonceSource)();
void SetHttpAuthCnonceSourceForTesting(HttpCnonceSource source);

}  // namespace rtc

#endif  // BASE_RTC_HTTP_COMMON_H_
