// The asynchronous HTTP client of the engine: one HTTP/1.0 request (GET,
// POST or download) per object over TCP or TLS, with result, phase and
// proxy-state callbacks.
//
// Calling order: create (AsyncHttpClientFactory); optionally the setters;
// one request operation; wait for the result; Stop; destroy. A second
// request while the first runs is refused with -10009 "Already started" to
// its own callback (the running request goes on); after the result, further
// requests report nothing. No operation throws or returns a status: every
// outcome reaches the result callback, completions at most once per object.
//
// Threads: request operations and setters run on the caller's thread (one
// at a time); refusals (-10009, -10010, -10019, -10020) are delivered there,
// before the operation returns, and a dotted IPv4 server reports phase 0
// there too. Every other callback runs on the I/O thread: the shared
// "rtc_http_thread" of an HttpIoThread, or the client's own
// "rtc_http_owned_thread". Stop and the destructor may be called from any
// thread; once either returned, no callback of this client runs any more,
// except one the calling thread is itself running. Callbacks run under the
// client's gate: they must not destroy their own client, nor wait for a
// thread that is stopping it.
#ifndef RTC_UTIL_LOGSDK_ASYNC_HTTP_CLIENT_H_
#define RTC_UTIL_LOGSDK_ASYNC_HTTP_CLIENT_H_

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "rtc/util/logsdk/async_http_client_impl.h"

namespace vexo {

class HttpIoThread;

class AsyncHttpClient {
 public:
  // A client with its own I/O thread "rtc_http_owned_thread"; throws the
  // standard thread-creation error (std::system_error) when that thread
  // cannot be made.
  AsyncHttpClient();
  // A client on the context of `io_thread`, which must be started; when it
  // is not (or is null), the client runs its own I/O thread instead.
  explicit AsyncHttpClient(HttpIoThread* io_thread);
  // Drops the callbacks, releases the engine and, with an own I/O thread,
  // stops and joins it (a pending request then ends without a result).
  virtual ~AsyncHttpClient();
  AsyncHttpClient(const AsyncHttpClient&) = delete;
  AsyncHttpClient& operator=(const AsyncHttpClient&) = delete;

  // POST bodies go out gzip-compressed with "Content-Encoding: gzip".
  virtual void EnablePostGzip(bool enable);
  // 1: every body piece goes at once to the result callback with -10000
  // and is neither kept nor written to a file; any other value: the body
  // is collected (the default, 0).
  virtual void SetResponseMode(int32_t mode);
  virtual void SetPhaseCallback(HttpPhaseCallback callback);
  virtual void SetProxyStateCallback(HttpProxyStateCallback callback);
  // Inserts or replaces a request header (names compare case-sensitively;
  // headers go out in character-code order of their names). A name or value
  // with a control character (CR, LF) is refused with a log line and makes
  // the next request fail with -10010.
  virtual void SetHeader(const std::string& key, const std::string& value);
  // The response's Content-Length; 0 before the headers or without one.
  virtual uint64_t GetContentLength();

  // GET of `url` ("http://", "https://" or no scheme); `timeout_ms` > 0
  // covers the whole request and gives -10011 when it passes. An empty URL,
  // a timeout not above 0 or a URL with spaces or control characters gives
  // -10010 at once.
  virtual void Get(const std::string& url,
                   HttpResultCallback callback,
                   int32_t timeout_ms);
  // POST of `body` (any octets; may be empty) to `url`; Content-Type is
  // "application/json" unless set with SetHeader.
  virtual void Post(const std::string& url,
                    const std::string& body,
                    HttpResultCallback callback,
                    int32_t timeout_ms);
  // GET of a URL whose server part is an address (or any name to connect
  // to); `host` goes into the "Host" header, the TLS server name and the
  // certificate check. An empty `host` gives -10010.
  virtual void Get(const std::string& url_with_ip,
                   const std::string& host,
                   HttpResultCallback callback,
                   int32_t timeout_ms);
  // POST in the same manner.
  virtual void Post(const std::string& url_with_ip,
                    const std::string& host,
                    const std::string& body,
                    HttpResultCallback callback,
                    int32_t timeout_ms);
  // GET whose body goes to `file_path` + ".tmp", moved to `file_path` only
  // after a complete 200 answer (-10021 when that fails); any other result
  // removes the temporary file. -10019 when the target exists (untouched),
  // -10020 when the temporary file cannot be created.
  virtual void Download(const std::string& url,
                        const std::string& file_path,
                        HttpResultCallback callback,
                        int32_t timeout_ms);
  // Ends the request: no result is delivered after it; sockets and timers
  // close on the I/O thread.
  virtual void Stop();
  // Copies the proxy record: types 1 and 3 tunnel through that HTTP proxy
  // with CONNECT and Basic credentials; every other type connects directly.
  // Credentials are never logged.
  virtual void SetProxyInfo(const EngineProxyInfo& proxy);
  // With a non-empty process-wide cloud proxy list: the request connects to
  // the pair at the current index (TLS when the URL is https or the relay's
  // port is 443).
  virtual void ApplyCloudProxy();

  // A PEM file of further trusted CAs beside the system store (private
  // deployments and tests); certificate checks are never turned off.
  void SetCaFile(const std::string& path);

 private:
  struct Callbacks;
  void Init(std::shared_ptr<boost::asio::io_context> context,
            HttpIoThread* registry);
  void Arm(HttpResultCallback callback);

  std::shared_ptr<Callbacks> callbacks_;
  std::shared_ptr<boost::asio::io_context> own_context_;
  struct OwnWork;
  std::unique_ptr<OwnWork> own_work_;
  std::thread own_thread_;
  std::shared_ptr<AsyncHttpClientImpl> impl_;
};

// Replaces the process-wide cloud proxy list (addresses and ports of the
// same length; extra entries of the longer list are dropped) and keeps the
// index. An index at or beyond the end counts as 0.
void SetCloudProxyList(const std::vector<std::string>& addresses,
                       const std::vector<uint16_t>& ports);
// Empties the list and sets the index to 0.
void ClearCloudProxyList();
// The current index into the cloud proxy list (0 for an empty list).
size_t GetCloudProxyIndex();

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_ASYNC_HTTP_CLIENT_H_
