// The upload service's websocket client: one websocketpp client endpoint
// over Asio with TLS, served by a worker thread of its own for the client's
// whole life. It connects to a wss URL directly or through an HTTP proxy
// (CONNECT, Basic credentials), adds the caller's headers to the opening
// handshake (a "host" header stands as the Host field), treats the server's
// pings as a heartbeat, sends binary messages and reports connection events
// and received messages to four callbacks.
//
// Connections: a Connect while another connection is open or still being
// set up starts a further one without closing the other; the open one stays
// current until the newer one opens. A failure is reported (state kClosed,
// fail callback) only for the connection started last or the current one:
// the late failure of an attempt a later Connect replaced is ignored, as is
// the close of a connection that is no longer current. Such an attempt that
// opens late is closed at once and not reported: it never becomes current.
//
// TLS: 1.2 at least, the server's chain checked against the system store
// (plus the HTTP clients' CA file, AsyncHttpClientFactory) and its name against
// the host the connection is meant to reach: the "host" header's host when
// one is set (a relay's address is connected to, the report host named),
// else the URL's.
//
// Threads: the callbacks run on the worker, one at a time, with result
// code 0. The operations are called from one caller thread; the current
// connection handle and the state, shared with the worker, are guarded by
// one mutex. A close (Close, ForceClose, destruction) runs on the worker.
// Destruction stops the loop, joins the worker and then frees the endpoint, so
// no handler runs afterwards.
#ifndef RTC_UTIL_LOGSDK_SRC_WEBSOCKET_CLIENT_H_
#define RTC_UTIL_LOGSDK_SRC_WEBSOCKET_CLIENT_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

namespace vexo {

class WebSocketClientImpl;

enum class WebSocketState { kIdle, kOpen, kClosing, kClosed };

struct WebSocketProxyInfo {
  // May begin with a scheme ("http://"); empty: no proxy.
  std::string host;
  uint32_t port = 0;
  std::string username;
  std::string password;
};

class WebSocketClient {
 public:
  using OpenCallback = std::function<void(int32_t)>;
  using FailCallback = std::function<void(int32_t)>;
  using CloseCallback = std::function<void(int32_t)>;
  using MessageCallback = std::function<void(int32_t, const std::string&)>;
  // Wall-clock milliseconds.
  using Clock = std::function<int64_t()>;

  // Throws when the event loop or the worker cannot be set up.
  WebSocketClient();
  virtual ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  // Stores a handshake header (replacing one of the same name); kept for
  // later connections, appended in ascending name order.
  virtual void AddHeader(const std::string& name, const std::string& value);
  // CreateConnection, then Start; true when the attempt started (the
  // outcome comes through the open or the fail callback).
  virtual bool Connect(const std::string& url);
  // Always true: a dead connection shows at the next Send.
  virtual bool CheckAlive(const std::string& url);
  // Closes the open current connection with 1000 and `reason`; true when
  // there is nothing to close or the close was started.
  virtual bool Close(const std::string& reason);
  // One binary message on the current connection; false without one, on a
  // library error, or when more than 30000 ms passed since the open or the
  // last ping (the connection is then closed).
  virtual bool Send(const std::string& data);
  // Drops the current connection without a closing handshake.
  virtual bool ForceClose(const std::string& reason);
  // Open and close handshake time-outs of later connections (5000 ms).
  virtual void SetTimeout(int64_t milliseconds);

  // Builds the connection to `url` (through the proxy when set); false for
  // a URL the library cannot use.
  bool CreateConnection(const std::string& url);
  // Appends the headers and starts the connection built last.
  bool Start();
  // Path and query of the connection built last.
  std::string GetResource();
  void SetOpenCallback(OpenCallback callback);
  void SetFailCallback(FailCallback callback);
  void SetCloseCallback(CloseCallback callback);
  void SetMessageCallback(MessageCallback callback);
  std::string GetUserAgent();
  void SetProxy(const WebSocketProxyInfo& proxy);

  WebSocketState state();
  // The proxy host as stored (with the scheme added by CreateConnection).
  std::string ProxyHost();
  // Tests: the heartbeat's clock.
  void SetClockForTesting(Clock clock);

 private:
  std::shared_ptr<WebSocketClientImpl> impl_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_WEBSOCKET_CLIENT_H_
