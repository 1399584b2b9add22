#include "rtc/util/logsdk/src/websocket_client.h"

#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_client.hpp>

#include "rtc/util/logsdk/http_client_factory.h"

namespace vexo {
namespace websocket_client {

bool IsHostField(const std::string& name) {
  if (name.size() != 4)
    return false;
  std::string lower = name;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "host";
}

// The handshake request: a Host field the caller added stays; the library
// fills it from the URL only when there is none.
class PinnedHostRequest : public websocketpp::http::parser::request {
 public:
  void replace_header(const std::string& key, const std::string& value) {
    if (IsHostField(key) && !get_header("Host").empty())
      return;
    websocketpp::http::parser::request::replace_header(key, value);
  }
};

struct UploadClientConfig : public websocketpp::config::core_client {
  typedef UploadClientConfig type;
  typedef websocketpp::config::core_client base;
  typedef base::concurrency_type concurrency_type;
  typedef PinnedHostRequest request_type;
  typedef base::response_type response_type;
  typedef base::message_type message_type;
  typedef base::con_msg_manager_type con_msg_manager_type;
  typedef base::endpoint_msg_manager_type endpoint_msg_manager_type;
  typedef base::alog_type alog_type;
  typedef base::elog_type elog_type;
  typedef base::rng_type rng_type;

  struct transport_config : public base::transport_config {
    typedef type::concurrency_type concurrency_type;
    typedef type::alog_type alog_type;
    typedef type::elog_type elog_type;
    typedef type::request_type request_type;
    typedef type::response_type response_type;
    typedef websocketpp::transport::asio::tls_socket::endpoint socket_type;
  };
  typedef websocketpp::transport::asio::endpoint<transport_config>
      transport_type;
};

using Endpoint = websocketpp::client<UploadClientConfig>;
using Handle = websocketpp::connection_hdl;
using Connection = Endpoint::connection_ptr;
using TlsContext = boost::asio::ssl::context;

constexpr int64_t kHeartbeatLimitMs = 30000;
constexpr char kUserAgent[] = "WebSocket++/0.8.1";

int64_t WallNowMs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
             .count() /
         1000;
}

std::string HostOfHeader(const std::string& value) {
  // "name" or "name:port"; a bracketed IPv6 literal keeps its brackets off.
  if (!value.empty() && value[0] == '[') {
    const size_t close = value.find(']');
    return close == std::string::npos ? value : value.substr(1, close - 1);
  }
  return value.substr(0, value.find(':'));
}

}  // namespace websocket_client

namespace wsc = websocket_client;

class WebSocketClientImpl {
 public:
  WebSocketClientImpl();
  ~WebSocketClientImpl();

  void AddHeader(const std::string& name, const std::string& value);
  bool CreateConnection(const std::string& url);
  bool Start();
  std::string GetResource();
  bool Close(const std::string& reason, websocketpp::close::status::value s);
  bool Send(const std::string& data);
  bool ForceClose();
  // Closes `handle` on the worker (at once when called there); true when
  // the close was started or handed to the worker.
  bool CloseOnWorker(wsc::Handle handle,
                     websocketpp::close::status::value status,
                     const std::string& reason);
  void SetTimeout(int64_t ms);
  std::string GetUserAgent();
  void SetProxy(const WebSocketProxyInfo& proxy);
  WebSocketState state();
  std::string ProxyHost();

  void SetCallbacks(WebSocketClient::OpenCallback* open,
                    WebSocketClient::FailCallback* fail,
                    WebSocketClient::CloseCallback* close,
                    WebSocketClient::MessageCallback* message);
  void SetClock(WebSocketClient::Clock clock);

 private:
  int64_t Now();
  bool SameConnection(wsc::Handle handle);
  // Under mutex_: whether `handle` is the connection started last or the
  // current one; any other is an attempt a later Start abandoned.
  bool CurrentAttempt(wsc::Handle handle);
  void HandleOpen(wsc::Handle handle);
  void HandleFail(wsc::Handle handle);
  void HandleClose(wsc::Handle handle);
  void HandleMessage(wsc::Handle handle, wsc::Endpoint::message_ptr message);
  bool HandlePing(wsc::Handle handle, std::string payload);
  std::shared_ptr<wsc::TlsContext> HandleTlsInit(wsc::Handle handle);
  // After the transport set the URL's host as the TLS server name: the
  // name of the host meant instead (see VerifiedHost).
  void HandleTcpPreInit(wsc::Handle handle);
  // The host the certificate must name and the server name sent: the
  // "host" header's (the report host when a relay's address is connected
  // to), else the URL's.
  std::string VerifiedHost();

  // Shared with the worker thread, which holds it until its run returns:
  // when the client is destroyed on the worker (from a callback), the
  // endpoint and its I/O service outlive the handler that destroyed it.
  std::shared_ptr<wsc::Endpoint> endpoint_ = std::make_shared<wsc::Endpoint>();
  std::thread worker_;
  // Guards the connection, the current handle, the state, the headers, the
  // proxy and the clock.
  std::mutex mutex_;
  wsc::Connection connection_;
  wsc::Handle current_;
  // The connection Start started last (its fail event is not stale).
  wsc::Handle started_;
  WebSocketState state_ = WebSocketState::kIdle;
  std::map<std::string, std::string> headers_;
  WebSocketProxyInfo proxy_;
  // The host of the URL of the connection being built.
  std::string url_host_;
  WebSocketClient::Clock clock_;
  std::atomic<int64_t> last_heartbeat_{0};
  // The callbacks: replaced from the caller's thread, called on the worker.
  std::mutex callback_mutex_;
  WebSocketClient::OpenCallback open_callback_;
  WebSocketClient::FailCallback fail_callback_;
  WebSocketClient::CloseCallback close_callback_;
  WebSocketClient::MessageCallback message_callback_;
};

void WebSocketClientImpl::SetCallbacks(
    WebSocketClient::OpenCallback* open,
    WebSocketClient::FailCallback* fail,
    WebSocketClient::CloseCallback* close,
    WebSocketClient::MessageCallback* message) {
  std::lock_guard<std::mutex> lock(callback_mutex_);
  if (open)
    open_callback_ = std::move(*open);
  if (fail)
    fail_callback_ = std::move(*fail);
  if (close)
    close_callback_ = std::move(*close);
  if (message)
    message_callback_ = std::move(*message);
}

WebSocketClientImpl::WebSocketClientImpl() {
  endpoint_->clear_access_channels(websocketpp::log::alevel::all);
  endpoint_->clear_error_channels(websocketpp::log::elevel::all);
  endpoint_->init_asio();
  endpoint_->start_perpetual();
  endpoint_->set_user_agent(wsc::kUserAgent);
  endpoint_->set_open_handshake_timeout(5000);
  endpoint_->set_close_handshake_timeout(5000);
  using std::placeholders::_1;
  using std::placeholders::_2;
  endpoint_->set_ping_handler(
      std::bind(&WebSocketClientImpl::HandlePing, this, _1, _2));
  endpoint_->set_open_handler(
      std::bind(&WebSocketClientImpl::HandleOpen, this, _1));
  endpoint_->set_fail_handler(
      std::bind(&WebSocketClientImpl::HandleFail, this, _1));
  endpoint_->set_close_handler(
      std::bind(&WebSocketClientImpl::HandleClose, this, _1));
  endpoint_->set_message_handler(
      std::bind(&WebSocketClientImpl::HandleMessage, this, _1, _2));
  endpoint_->set_tls_init_handler(
      std::bind(&WebSocketClientImpl::HandleTlsInit, this, _1));
  endpoint_->set_tcp_pre_init_handler(
      std::bind(&WebSocketClientImpl::HandleTcpPreInit, this, _1));
  // The worker holds the endpoint, never this object: the handlers it runs
  // after a stop are none (the stopped service returns from run at the end
  // of the handler under way).
  worker_ = std::thread([endpoint = endpoint_] { endpoint->run(); });
}

WebSocketClientImpl::~WebSocketClientImpl() {
  wsc::Handle current;
  bool open = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current = current_;
    open = state_ == WebSocketState::kOpen;
  }
  if (open)
    CloseOnWorker(current, websocketpp::close::status::going_away, "");
  endpoint_->stop_perpetual();
  endpoint_->stop();
  if (worker_.joinable()) {
    // Destroyed from a callback on the worker: joining would wait for
    // itself. The worker is detached instead; it holds the endpoint by
    // shared pointer, leaves run once the callback's handler returns (the
    // handlers' last step is the callback, so they touch nothing of this
    // object after it) and frees the endpoint as it ends.
    if (worker_.get_id() == std::this_thread::get_id())
      worker_.detach();
    else
      worker_.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = WebSocketState::kClosed;
  connection_.reset();
  current_.reset();
  started_.reset();
}

void WebSocketClientImpl::SetClock(WebSocketClient::Clock clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

int64_t WebSocketClientImpl::Now() {
  WebSocketClient::Clock clock;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    clock = clock_;
  }
  return clock ? clock() : wsc::WallNowMs();
}

void WebSocketClientImpl::AddHeader(const std::string& name,
                                    const std::string& value) {
  std::lock_guard<std::mutex> lock(mutex_);
  headers_[name] = value;
}

bool WebSocketClientImpl::CreateConnection(const std::string& url) {
  {
    // The TLS context is made inside get_connection, before the
    // connection knows its URL.
    websocketpp::uri parsed(url);
    std::lock_guard<std::mutex> lock(mutex_);
    url_host_ = parsed.get_valid() ? parsed.get_host() : std::string();
  }
  websocketpp::lib::error_code ec;
  wsc::Connection connection = endpoint_->get_connection(url, ec);
  std::lock_guard<std::mutex> lock(mutex_);
  if (!ec && connection && !proxy_.host.empty()) {
    // A bare proxy name gets the scheme once; the stored host keeps it.
    if (proxy_.host.find("http") == std::string::npos)
      proxy_.host = "http://" + proxy_.host;
    const std::string proxy_url =
        proxy_.host + ":" + std::to_string(proxy_.port);
    connection->set_proxy(proxy_url, ec);
    if (!ec && (!proxy_.username.empty() || !proxy_.password.empty()))
      connection->set_proxy_basic_auth(proxy_.username, proxy_.password, ec);
  }
  connection_ = ec ? wsc::Connection() : connection;
  return !ec && connection_;
}

bool WebSocketClientImpl::Start() {
  wsc::Connection connection;
  std::map<std::string, std::string> headers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connection = connection_;
    headers = headers_;
  }
  if (!connection)
    return true;
  for (const auto& header : headers)
    connection->append_header(header.first, header.second);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = connection->get_handle();
  }
  endpoint_->connect(connection);
  return true;
}

std::string WebSocketClientImpl::GetResource() {
  std::lock_guard<std::mutex> lock(mutex_);
  return connection_ ? connection_->get_resource() : std::string();
}

bool WebSocketClientImpl::Close(const std::string& reason,
                                websocketpp::close::status::value status) {
  wsc::Handle current;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_.expired() || state_ != WebSocketState::kOpen)
      return true;
    state_ = WebSocketState::kClosing;
    current = current_;
  }
  return CloseOnWorker(current, status, reason);
}

bool WebSocketClientImpl::CloseOnWorker(
    wsc::Handle handle,
    websocketpp::close::status::value status,
    const std::string& reason) {
  // The library's connection is not safe to close from one thread while
  // the worker runs its handlers (the close handshake's timer is set here
  // and cancelled there). On the worker the close runs at once; from any
  // other thread it runs on the worker as its next handler.
  websocketpp::lib::error_code ec;
  if (worker_.get_id() == std::this_thread::get_id()) {
    endpoint_->close(handle, status, reason, ec);
    return !ec;
  }
  endpoint_->get_io_service().post(
      [endpoint = endpoint_, handle, status, reason] {
        websocketpp::lib::error_code ignored;
        endpoint->close(handle, status, reason, ignored);
      });
  return true;
}

bool WebSocketClientImpl::ForceClose() {
  wsc::Handle current;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_.expired() || state_ != WebSocketState::kOpen)
      return true;
    state_ = WebSocketState::kClosing;
    current = current_;
  }
  websocketpp::lib::error_code ec;
  wsc::Connection connection = endpoint_->get_con_from_hdl(current, ec);
  if (ec || !connection)
    return false;
  // Closing the socket on the worker ends the connection at once; the
  // library then reports it through the close handler.
  endpoint_->get_io_service().post([connection] {
    boost::system::error_code ignored;
    connection->get_socket().lowest_layer().close(ignored);
  });
  return true;
}

bool WebSocketClientImpl::Send(const std::string& data) {
  const int64_t heartbeat = last_heartbeat_;
  if (heartbeat != 0 && Now() - heartbeat > wsc::kHeartbeatLimitMs) {
    Close("", websocketpp::close::status::normal);
    return false;
  }
  wsc::Handle current;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    current = current_;
  }
  websocketpp::lib::error_code ec;
  endpoint_->send(current, data, websocketpp::frame::opcode::binary, ec);
  return !ec;
}

void WebSocketClientImpl::SetTimeout(int64_t ms) {
  endpoint_->set_open_handshake_timeout(ms);
  endpoint_->set_close_handshake_timeout(ms);
}

std::string WebSocketClientImpl::GetUserAgent() {
  return endpoint_->get_user_agent();
}

void WebSocketClientImpl::SetProxy(const WebSocketProxyInfo& proxy) {
  std::lock_guard<std::mutex> lock(mutex_);
  proxy_ = proxy;
}

WebSocketState WebSocketClientImpl::state() {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

std::string WebSocketClientImpl::ProxyHost() {
  std::lock_guard<std::mutex> lock(mutex_);
  return proxy_.host;
}

bool WebSocketClientImpl::SameConnection(wsc::Handle handle) {
  // Under mutex_.
  std::shared_ptr<void> theirs = handle.lock();
  std::shared_ptr<void> ours = current_.lock();
  if (ours)
    return theirs == ours;
  return !theirs;
}

void WebSocketClientImpl::HandleOpen(wsc::Handle handle) {
  bool abandoned;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    abandoned = !CurrentAttempt(handle);
    if (!abandoned) {
      current_ = handle;
      state_ = WebSocketState::kOpen;
    }
  }
  // A late open of an attempt that a newer Connect replaced: the newer one
  // (or the connection already open) stays current; the late one is closed
  // and not reported (its close is not the current connection's either).
  if (abandoned) {
    websocketpp::lib::error_code ignored;
    endpoint_->close(handle, websocketpp::close::status::going_away,
                     "abandoned", ignored);
    return;
  }
  last_heartbeat_ = Now();
  WebSocketClient::OpenCallback callback;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback = open_callback_;
  }
  if (callback)
    callback(0);
}

bool WebSocketClientImpl::CurrentAttempt(wsc::Handle handle) {
  std::shared_ptr<void> theirs = handle.lock();
  if (!theirs)
    return false;
  return theirs == started_.lock() || theirs == current_.lock();
}

void WebSocketClientImpl::HandleFail(wsc::Handle handle) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A late failure of an attempt that a newer Connect replaced says
    // nothing about the connection in use: no state change, no callback.
    if (!CurrentAttempt(handle))
      return;
    current_.reset();
    state_ = WebSocketState::kClosed;
  }
  WebSocketClient::FailCallback callback;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback = fail_callback_;
  }
  if (callback)
    callback(0);
}

void WebSocketClientImpl::HandleClose(wsc::Handle handle) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!SameConnection(handle))
      return;
    state_ = WebSocketState::kClosed;
    current_.reset();
  }
  WebSocketClient::CloseCallback callback;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback = close_callback_;
  }
  if (callback)
    callback(0);
}

void WebSocketClientImpl::HandleMessage(wsc::Handle,
                                        wsc::Endpoint::message_ptr message) {
  const std::string payload = message ? message->get_payload() : std::string();
  WebSocketClient::MessageCallback callback;
  {
    std::lock_guard<std::mutex> lock(callback_mutex_);
    callback = message_callback_;
  }
  if (callback)
    callback(0, payload);
}

bool WebSocketClientImpl::HandlePing(wsc::Handle handle, std::string) {
  bool same;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    same = SameConnection(handle);
  }
  if (same)
    last_heartbeat_ = Now();
  return true;
}

std::shared_ptr<wsc::TlsContext> WebSocketClientImpl::HandleTlsInit(
    wsc::Handle) {
  HoldTlsLibraryForProcess();
  auto context = std::make_shared<wsc::TlsContext>(wsc::TlsContext::tls_client);
  SSL_CTX* native = context->native_handle();
  // No report server needs less than TLS 1.2.
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(native, TLS1_3_VERSION);
  boost::system::error_code ignored;
  context->set_default_verify_paths(ignored);
  const std::string ca_file = AsyncHttpClientFactory::DefaultCaFile();
  if (!ca_file.empty())
    context->load_verify_file(ca_file, ignored);
  context->set_verify_mode(boost::asio::ssl::verify_peer);
  context->set_verify_callback(
      boost::asio::ssl::host_name_verification(VerifiedHost()), ignored);
  return context;
}

std::string WebSocketClientImpl::VerifiedHost() {
  std::string host;
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& header : headers_) {
    if (wsc::IsHostField(header.first) && !header.second.empty())
      host = wsc::HostOfHeader(header.second);
  }
  if (host.empty())
    host = url_host_;
  return host;
}

void WebSocketClientImpl::HandleTcpPreInit(wsc::Handle handle) {
  websocketpp::lib::error_code ec;
  wsc::Endpoint::connection_ptr connection =
      endpoint_->get_con_from_hdl(handle, ec);
  if (ec || !connection)
    return;
  const std::string host = VerifiedHost();
  boost::system::error_code parse_error;
  boost::asio::ip::make_address(host, parse_error);
  // An address is never sent as a server name.
  if (!host.empty() && parse_error)
    SSL_set_tlsext_host_name(connection->get_socket().native_handle(),
                             host.c_str());
}

WebSocketClient::WebSocketClient()
    : impl_(std::make_shared<WebSocketClientImpl>()) {}

WebSocketClient::~WebSocketClient() = default;

void WebSocketClient::AddHeader(const std::string& name,
                                const std::string& value) {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  impl->AddHeader(name, value);
}

bool WebSocketClient::Connect(const std::string& url) {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  if (!impl->CreateConnection(url))
    return false;
  impl->Start();
  return true;
}

bool WebSocketClient::CheckAlive(const std::string&) {
  return true;
}

bool WebSocketClient::Close(const std::string& reason) {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  return impl->Close(reason, websocketpp::close::status::normal);
}

bool WebSocketClient::Send(const std::string& data) {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  return impl->Send(data);
}

bool WebSocketClient::ForceClose(const std::string&) {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  return impl->ForceClose();
}

void WebSocketClient::SetTimeout(int64_t milliseconds) {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  impl->SetTimeout(milliseconds);
}

bool WebSocketClient::CreateConnection(const std::string& url) {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  return impl->CreateConnection(url);
}

bool WebSocketClient::Start() {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  return impl->Start();
}

std::string WebSocketClient::GetResource() {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  return impl->GetResource();
}

void WebSocketClient::SetOpenCallback(OpenCallback callback) {
  impl_->SetCallbacks(&callback, nullptr, nullptr, nullptr);
}

void WebSocketClient::SetFailCallback(FailCallback callback) {
  impl_->SetCallbacks(nullptr, &callback, nullptr, nullptr);
}

void WebSocketClient::SetCloseCallback(CloseCallback callback) {
  impl_->SetCallbacks(nullptr, nullptr, &callback, nullptr);
}

void WebSocketClient::SetMessageCallback(MessageCallback callback) {
  impl_->SetCallbacks(nullptr, nullptr, nullptr, &callback);
}

std::string WebSocketClient::GetUserAgent() {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  return impl->GetUserAgent();
}

void WebSocketClient::SetProxy(const WebSocketProxyInfo& proxy) {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  impl->SetProxy(proxy);
}

WebSocketState WebSocketClient::state() {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  return impl->state();
}

std::string WebSocketClient::ProxyHost() {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  return impl->ProxyHost();
}

void WebSocketClient::SetClockForTesting(Clock clock) {
  std::shared_ptr<WebSocketClientImpl> impl = impl_;
  impl->SetClock(std::move(clock));
}

}  // namespace vexo
