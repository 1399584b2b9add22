// One asynchronous HTTP(S) POST on the HTTP I/O thread, optionally through an
// HTTP proxy (CONNECT tunnel, Basic authentication).
//
// HTTPS verifies the server's certificate chain against the system trust
// store (plus the CA file given by SetCaFile) and the certificate's name or
// address against the URL's host; TLS 1.2 is the lowest version offered.
//
// Threads: the setters, Post, Cancel and the destructor are called from one
// thread at a time (any thread); every callback runs on the I/O thread. Once
// Cancel (or the destructor, which cancels) returns, no callback of this
// client runs any more, except one that the calling thread is itself running
// (a callback may destroy its client). Callbacks run under the client's gate,
// so they must not wait for a thread that may be cancelling this client.
// The client must be destroyed before its HttpIoThread.
#ifndef RTC_UTIL_LOGSDK_ASYNC_HTTP_CLIENT_IMPL_H_
#define RTC_UTIL_LOGSDK_ASYNC_HTTP_CLIENT_IMPL_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "rtc/util/logsdk/rtc_proxy_info.h"

namespace vexo {

class HttpIoThread;

// Failure codes given to the response callback in place of an HTTP status.
enum HttpClientError : int32_t {
  kHttpErrorBadUrl = -100,       // not "http://" or "https://" host[:port]
  kHttpErrorResolve = -101,      // the host name does not resolve
  kHttpErrorConnect = -102,      // no TCP connection
  kHttpErrorProxy = -103,        // proxy unreachable or tunnel refused
  kHttpErrorTls = -104,          // handshake or certificate check failed
  kHttpErrorTimeout = -105,      // the time-out passed before the answer
  kHttpErrorIo = -106,           // reading or writing failed
  kHttpErrorBadResponse = -107,  // the answer is not valid HTTP
  kHttpErrorNotRunning = -108,   // no I/O thread, or a second Post
};

// Transport events (the first argument is the client's id).
enum HttpTransportEvent : int32_t {
  kHttpEventDnsResolved = 0,
  kHttpEventTcpConnected = 1,
  kHttpEventTlsHandshaked = 2,
  kHttpEventContentSent = 3,
  kHttpEventServerResponse = 4,
  kHttpEventProxyConnecting = 9,
  kHttpEventProxyConnected = 10,
  kHttpEventProxyTunnelComplete = 11,
  kHttpEventProxyFailed = 12,
};

// Proxy connection states.
enum HttpProxyState : int32_t {
  kHttpProxyStateInit = 1,
  kHttpProxyStateConnect = 4,
  kHttpProxyStateConnected = 5,
  kHttpProxyStateError = 6,
};

class AsyncHttpClientImpl {
 public:
  using ResponseCallback =
      std::function<void(int32_t code, const std::string& body)>;
  using TransportEventCallback =
      std::function<void(int32_t client_id,
                         int32_t event,
                         int64_t elapsed_ms,
                         const std::string& message)>;
  using ProxyStateCallback = std::function<void(int32_t state)>;

  explicit AsyncHttpClientImpl(HttpIoThread* io_thread);
  ~AsyncHttpClientImpl();
  AsyncHttpClientImpl(const AsyncHttpClientImpl&) = delete;
  AsyncHttpClientImpl& operator=(const AsyncHttpClientImpl&) = delete;

  // A PEM file of further trusted CAs (beside the system store).
  void SetCaFile(const std::string& path);
  // An http proxy record (type 3, or type 1 naming an HTTP CONNECT proxy):
  // the request goes through a CONNECT tunnel of that proxy.
  void SetProxyInfo(std::shared_ptr<const RtcProxyInfo> proxy);
  void SetTransportEventCallback(TransportEventCallback callback);
  void SetProxyStateCallback(ProxyStateCallback callback);
  // Posting to an address: the connection goes to the URL's host (usually
  // an IP address learned beforehand), while `name` is the server named in
  // the Host header, the TLS server name and the certificate check, so the
  // certificate is still verified against the name. `name` is a plain host
  // name (letters, digits, '.', '-', '_'); anything else fails the request
  // with kHttpErrorBadUrl. Empty: the URL's host everywhere (the default).
  void SetHostName(const std::string& name);

  // Adds a header to the request (or replaces the value of one set
  // before); headers go out in ascending name order. A name that is not a
  // plain token, or a value with a line break or other control character,
  // is refused with a log line. A "Content-Type" set here replaces the
  // default.
  void SetHeader(const std::string& key, const std::string& value);

  // Starts the POST of `body` (Content-Type application/json unless set by
  // SetHeader; any octets) to `url` with the headers set before.
  // `callback` runs once on the I/O thread with the HTTP status and body, or
  // a negative HttpClientError and a message; `timeout_ms` <= 0 means 30 s.
  // Without a running I/O thread, or for a second Post, the callback runs at
  // once on the calling thread with kHttpErrorNotRunning.
  void Post(const std::string& url,
            const std::string& body,
            ResponseCallback callback,
            int32_t timeout_ms);
  // Starts a GET of `url` with the same callback rules as Post; `host`, when
  // a plain name, is the server named in the Host header and the TLS check.
  // Transport events report the phases as for a POST.
  void Get(const std::string& url,
           const std::string& host,
           ResponseCallback callback,
           int32_t timeout_ms);
  // Marks the request cancelled (no callback runs afterwards) and closes its
  // connection on the I/O thread.
  void Cancel();

  int32_t id() const { return id_; }

 private:
  class Session;
  void StartRequest(bool get,
                    const std::string& url,
                    const std::string& body,
                    ResponseCallback callback,
                    int32_t timeout_ms);

  HttpIoThread* io_thread_;
  const int32_t id_;
  std::string ca_file_;
  std::string host_name_;
  std::map<std::string, std::string> headers_;
  std::shared_ptr<const RtcProxyInfo> proxy_;
  TransportEventCallback event_callback_;
  ProxyStateCallback proxy_state_callback_;
  std::shared_ptr<Session> session_;
  bool posted_ = false;
  bool cancelled_ = false;
};

// The parts of an http(s) URL; false when it is not one.
struct HttpUrl {
  bool tls = false;
  std::string host;  // without brackets for IPv6 literals
  uint16_t port = 0;
  std::string target;  // path and query, "/" when empty
};
bool ParseHttpUrl(const std::string& url, HttpUrl* out);

// True for a failure that Post's callback reported because the server's
// certificate was refused: its chain is not trusted, or it does not name
// the host. Such a failure repeats on every attempt until the trust store or
// the host changes, unlike a refused connection or a timeout.
bool IsCertificateRejection(int32_t code, const std::string& message);

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_ASYNC_HTTP_CLIENT_IMPL_H_
