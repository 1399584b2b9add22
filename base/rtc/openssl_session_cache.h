#ifndef BASE_RTC_OPENSSL_SESSION_CACHE_H_
#define BASE_RTC_OPENSSL_SESSION_CACHE_H_

#include <openssl/ssl.h>

#include <map>
#include <string>

#include "base/rtc/ssl_stream_adapter.h"

namespace rtc {

// Client sessions by host name, over one TLS context (one reference held).
// Not thread-safe: its adapters share one thread.
class OpenSSLSessionCache final {
 public:
  OpenSSLSessionCache(SslMode ssl_mode, SSL_CTX* ssl_ctx);
  ~OpenSSLSessionCache();
  OpenSSLSessionCache(const OpenSSLSessionCache&) = delete;
  OpenSSLSessionCache& operator=(const OpenSSLSessionCache&) = delete;

  // Not owned by the caller; null when none.
  SSL_SESSION* LookupSession(const std::string& hostname) const;
  // Takes ownership of |session|, replacing an earlier one of |hostname|.
  void AddSession(const std::string& hostname, SSL_SESSION* session);
  SSL_CTX* GetSSLContext() const { return ssl_ctx_; }
  SslMode GetSSLMode() const { return ssl_mode_; }

 private:
  SslMode ssl_mode_;
  SSL_CTX* ssl_ctx_;
  std::map<std::string, SSL_SESSION*> sessions_;
};

}  // namespace rtc

#endif  // BASE_RTC_OPENSSL_SESSION_CACHE_H_
