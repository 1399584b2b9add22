// The request engine of the asynchronous HTTP client: one HTTP/1.0 GET,
// POST or download over TCP or TLS on a Boost.Asio I/O context, optionally
// through a CONNECT tunnel of an HTTP proxy.
//
// Ownership: the client object (AsyncHttpClient) holds the engine by shared
// pointer; every pending network operation holds a further strong
// reference, so the engine lives until its last operation ended.
//
// Threads: a request operation runs on the caller's thread up to the start
// of the host lookup (for a dotted IPv4 address up to the phase 0 report);
// sockets, timers and every later step run on the I/O context's single
// thread. Stop may be called from any thread. Refusals are reported on the
// caller's thread, before the request operation returns.
//
// Results go out through the result signal at most once per engine (the
// delivered mark is never cleared); body pieces (response mode 1) and
// refusals of a second request bypass that mark.
//
// TLS: version 1.2 at least, the chain verified against the system trust
// store plus an optional CA file, and the certificate checked against the
// host of the "Host" header (also sent as SNI).
#ifndef RTC_UTIL_LOGSDK_ASYNC_HTTP_CLIENT_IMPL_H_
#define RTC_UTIL_LOGSDK_ASYNC_HTTP_CLIENT_IMPL_H_

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "rtc/util/logsdk/http_io_thread.h"
#include "rtc/util/logsdk/http_response_parser.h"
#include "rtc/util/logsdk/rtc_proxy_info.h"

namespace boost {
namespace asio {
class io_context;
}  // namespace asio
}  // namespace boost

namespace vexo {

// Result codes of the client besides HTTP statuses and positive socket or
// TLS error values.
enum HttpResultCode : int32_t {
  kHttpResultPiece = -10000,             // one body piece (response mode 1)
  kHttpResultAlreadyStarted = -10009,    // "Already started"
  kHttpResultInvalidParam = -10010,      // "Invalid param"
  kHttpResultTimeout = -10011,           // overall or proxy timeout
  kHttpResultResolveFailed = -10015,     // host lookup failed
  kHttpResultBadResponse = -10018,       // status line or headers invalid
  kHttpResultFileExists = -10019,        // download target exists
  kHttpResultCreateFileFailed = -10020,  // download temporary file
  kHttpResultMoveFileFailed = -10021,    // download not moved to its target
};

// Phases of a request, reported through the phase signal.
enum HttpPhase : int32_t {
  kHttpPhaseDnsResolved = 0,
  kHttpPhaseTcpConnected = 1,
  kHttpPhaseTlsHandshaked = 2,
  kHttpPhaseContentSent = 3,
  kHttpPhaseServerResponse = 4,
  kHttpPhaseQuicConnecting = 5,
  kHttpPhaseQuicConnected = 6,
  kHttpPhaseQuicConnectedZeroRtt = 7,
  kHttpPhaseQuicZeroRttFailed = 8,
  kHttpPhaseProxyConnecting = 9,
  kHttpPhaseProxyConnected = 10,
  kHttpPhaseProxyTunnelComplete = 11,
  kHttpPhaseProxyFailed = 12,
};

// States of an HTTP proxy tunnel.
enum HttpProxyState : int32_t {
  kHttpProxyStateConnecting = 0,
  kHttpProxyStateUp = 1,
  kHttpProxyStateFailed = 2,
};

// The name of a phase ("dns resolved" ... "proxy failed"); empty outside
// 0..12.
std::string GetHttpPhaseName(int32_t phase);

// Completion (code, data): an HTTP status with the body, a negative
// HttpResultCode, or a positive error value with its message.
using HttpResultCallback =
    std::function<void(int32_t code, const std::string& data)>;
// (url, phase, milliseconds since the previous phase, detail text).
using HttpPhaseCallback = std::function<void(const std::string& url,
                                             int32_t phase,
                                             int64_t elapsed_ms,
                                             const std::string& detail)>;
// 0 tunnel being set up, 1 tunnel up, 2 proxy failed.
using HttpProxyStateCallback = std::function<void(int32_t state)>;

// A URL as the client reads it: "http://" (port 80), "https://" (port 443,
// TLS) or no scheme at all (port 80); the path from the first "/" (query
// included, "/" when there is none); a decimal port after the first ":" of
// the server part when it reads as a whole 32-bit number.
struct HttpRequestUrl {
  bool tls = false;
  std::string server;
  uint16_t port = 80;
  std::string path = "/";
};
HttpRequestUrl ParseRequestUrl(const std::string& url);
// False for text that would change the request line or a header line when
// written there: control characters (CR, LF included), spaces and DEL.
bool IsSafeRequestText(const std::string& text);

// The request text: "GET|POST " + path + " HTTP/1.0", the header lines in
// map order, an empty line and (POST) the body. POST first completes the
// map: "Content-Length" (of the gzip stream when `gzip`), "Content-Encoding"
// when `gzip`, and "Content-Type: application/json" unless a header of that
// exact name is set.
std::string ComposeHttpRequest(bool post,
                               const std::string& path,
                               const std::string& body,
                               bool gzip,
                               std::map<std::string, std::string>* headers);
// A gzip stream of `body` (zlib deflate, level -1, window bits 31, memory
// level 8, default strategy); empty when zlib cannot be initialised.
std::string GzipCompress(const std::string& body);

// True for a completion whose TLS handshake failed because the server's
// certificate was refused (its chain is not trusted, or it does not name
// the host): such a failure repeats on every attempt until the trust store
// or the host changes, unlike a refused connection or a timeout.
bool IsCertificateRejection(int32_t code, const std::string& message);

// Subscribers of one kind of engine report. Connect and DisconnectAll may
// be called from any thread; Emit calls the subscribers present when it
// starts, on the emitting thread, outside the signal's lock.
template <typename... Args>
class HttpSignal {
 public:
  using Slot = std::function<void(Args...)>;
  void Connect(Slot slot) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.push_back(std::move(slot));
  }
  void DisconnectAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.clear();
  }
  void Emit(Args... args) {
    std::vector<Slot> slots;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots = slots_;
    }
    for (const Slot& slot : slots)
      slot(args...);
  }

 private:
  std::mutex mutex_;
  std::vector<Slot> slots_;
};

class AsyncHttpClientImpl
    : public HttpIoObject,
      public HttpResponseReader::Sink,
      public std::enable_shared_from_this<AsyncHttpClientImpl> {
 public:
  // Runs on `io`, which must be running (or about to run) on one thread.
  explicit AsyncHttpClientImpl(std::shared_ptr<boost::asio::io_context> io);
  ~AsyncHttpClientImpl() override;
  AsyncHttpClientImpl(const AsyncHttpClientImpl&) = delete;
  AsyncHttpClientImpl& operator=(const AsyncHttpClientImpl&) = delete;

  HttpSignal<int32_t, const std::string&>& result_signal() {
    return result_signal_;
  }
  HttpSignal<const std::string&, int32_t, int64_t, const std::string&>&
  phase_signal() {
    return phase_signal_;
  }
  HttpSignal<int32_t>& proxy_state_signal() { return proxy_state_signal_; }

  // The request operations; AsyncHttpClient documents their contract.
  void Get(const std::string& url, int32_t timeout_ms);
  void Post(const std::string& url,
            const std::string& body,
            int32_t timeout_ms);
  void Get(const std::string& url_with_ip,
           const std::string& host,
           int32_t timeout_ms);
  void Post(const std::string& url_with_ip,
            const std::string& host,
            const std::string& body,
            int32_t timeout_ms);
  void Download(const std::string& url,
                const std::string& file_path,
                int32_t timeout_ms);

  void SetHeader(const std::string& key, const std::string& value);
  void SetProxyInfo(const EngineProxyInfo& proxy);
  // Connects to this address and port instead of the URL's server.
  void SetCloudProxyInfo(const std::string& address, int32_t port);
  void EnablePostGzip(bool enable);
  void SetResponseMode(int32_t mode);
  void SetCaFile(const std::string& path);
  uint64_t GetContentLength() const;

  // Ends the request: no result after it; Close runs on the I/O thread.
  void Stop();
  // Cancels the timers and closes the sockets (I/O thread).
  void Close();
  // HttpIoObject: drops every I/O object and the context (the I/O thread
  // has been joined).
  void ReleaseIo() override;

 private:
  struct ResolveState;
  struct Endpoint {
    std::string address;
    uint16_t port = 0;
    std::string host_name;
  };

  // HttpResponseReader::Sink
  void OnStatusLine() override;
  bool OnBody(const char* data, size_t size) override;
  void OnComplete(int32_t status) override;
  void OnInvalid(const std::string& data) override;

  bool BeginRequest(const char* function, const std::string& log_suffix);
  void Refuse(int32_t code, const std::string& data);
  void GetImpl(const std::string& url,
               const std::string& host,
               bool address_form,
               bool log_start);
  void PostImpl(const std::string& url,
                const std::string& host,
                bool address_form,
                const std::string& body);
  void SetTarget(const std::string& url,
                 const std::string& host,
                 bool address_form);
  void StartConnect();
  void PrepareSockets();
  void ResolveHost(const std::string& host, uint16_t port);
  void StartResolveThread(const std::string& host, uint16_t port);
  void PollResolve(std::shared_ptr<ResolveState> state);
  void HandleResolve(std::vector<Endpoint> endpoints);
  void HandleResolveFailed(const std::string& reason);
  void ConnectEndpoints(std::shared_ptr<std::vector<Endpoint>> endpoints,
                        size_t index,
                        int32_t last_error,
                        std::string last_message);
  void HandleConnect();
  void HandleHandshake(int32_t error, const std::string& message);
  void HandleWriteRequest();
  void ReadSome();
  void HandleRead(int32_t error,
                  const std::string& message,
                  bool end_of_stream,
                  size_t size);
  void ProxyConnect();
  void HandleProxyConnect();
  void HandleProxyWrite();
  void HandleProxyRead();
  void OnProxyFailed(int32_t code, const std::string& message);
  void Finish(int32_t code, const std::string& data);
  // False (with the warning line) when the request was stopped.
  bool Alive(const char* function);
  void ReportPhase(int32_t phase, const std::string& detail);
  bool proxy_path_configured() const;

  HttpSignal<int32_t, const std::string&> result_signal_;
  HttpSignal<const std::string&, int32_t, int64_t, const std::string&>
      phase_signal_;
  HttpSignal<int32_t> proxy_state_signal_;

  std::shared_ptr<boost::asio::io_context> io_;
  std::atomic<bool> started_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> delivered_{false};
  bool tls_ = false;
  bool post_gzip_ = false;
  std::atomic<int32_t> response_mode_{0};
  std::string url_;
  std::string host_;
  uint16_t port_ = 80;
  std::string server_;
  std::string path_;
  std::map<std::string, std::string> headers_;
  // A header refused by SetHeader fails the next request with -10010.
  bool header_refused_ = false;
  std::string ca_file_;

  int64_t phase_clock_ms_ = 0;
  int32_t timeout_ms_ = 0;
  std::once_flag proxy_failed_once_;
  std::atomic<uint64_t> content_length_{0};
  std::string body_;

  EngineProxyInfo proxy_;
  std::string cloud_proxy_address_;
  int32_t cloud_proxy_port_ = 0;
  bool cloud_proxy_enabled_ = false;

  std::string request_;
  std::string proxy_request_;
  std::string proxy_response_;
  std::vector<char> read_buffer_;

  bool downloading_ = false;
  std::string target_path_;
  std::string temporary_path_;
  std::ofstream file_;

  struct Io;
  std::unique_ptr<Io> io_objects_;
  std::unique_ptr<HttpResponseReader> reader_;
  bool proxy_path_ = false;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_ASYNC_HTTP_CLIENT_IMPL_H_
