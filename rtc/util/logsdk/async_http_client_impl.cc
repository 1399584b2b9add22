#include "rtc/util/logsdk/async_http_client_impl.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>

#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <map>
#include <mutex>
#include <vector>

#include "base/engine/engine_log.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "rtc/util/logsdk/http_response_parser.h"

namespace vexo {
namespace async_http_client_impl {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr size_t kMaxResponseBody = 8 * 1024 * 1024;
constexpr int32_t kDefaultTimeoutMs = 30000;
constexpr size_t kReadChunk = 16 * 1024;
constexpr size_t kMaxProxyHead = 16 * 1024;
// The two causes of a refused server certificate, as the failure message
// names them.
constexpr char kCertificateNotTrusted[] = "certificate not trusted: ";
constexpr char kCertificateOtherHost[] = "certificate does not match the host ";

std::atomic<int32_t> g_next_client_id{1};

std::string Base64(const std::string& text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

bool IsIpLiteral(const std::string& host) {
  boost::system::error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// "host:port", with brackets around an IPv6 literal.
std::string HostPort(const std::string& host, uint16_t port) {
  if (host.find(':') != std::string::npos)
    return "[" + host + "]:" + std::to_string(port);
  return host + ":" + std::to_string(port);
}

// The last TLS failure logged per "host:port", so that a series of attempts
// that fail the same way writes its cause once; a handshake that succeeds
// ends the series.
std::mutex g_tls_failure_mutex;
std::map<std::string, std::string>& TlsFailures() {
  static auto* failures = new std::map<std::string, std::string>();
  return *failures;
}

// True when `message` is news for `peer` (and remembers it).
bool NewTlsFailure(const std::string& peer, const std::string& message) {
  std::lock_guard<std::mutex> lock(g_tls_failure_mutex);
  std::string& last = TlsFailures()[peer];
  if (last == message)
    return false;
  last = message;
  return true;
}

void EndTlsFailureSeries(const std::string& peer) {
  std::lock_guard<std::mutex> lock(g_tls_failure_mutex);
  TlsFailures().erase(peer);
}

// The subject of a certificate as one line, for the log.
std::string SubjectText(X509* certificate) {
  if (!certificate)
    return std::string();
  char buffer[256];
  X509_NAME_oneline(X509_get_subject_name(certificate), buffer, sizeof(buffer));
  return buffer;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// An HTTP token: the characters a header name may hold.
bool IsHeaderName(const std::string& name) {
  if (name.empty())
    return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) ||
          std::string("!#$%&'*+-.^_`|~").find(c) != std::string::npos))
      return false;
  }
  return true;
}

// A header value may not end the header line or start another.
bool IsHeaderValue(const std::string& value) {
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && u != '\t') || u == 0x7f)
      return false;
  }
  return true;
}

}  // namespace async_http_client_impl

bool IsCertificateRejection(int32_t code, const std::string& message) {
  return code == kHttpErrorTls &&
         (message.find(async_http_client_impl::kCertificateNotTrusted) !=
              std::string::npos ||
          message.find(async_http_client_impl::kCertificateOtherHost) !=
              std::string::npos);
}

bool ParseHttpUrl(const std::string& url, HttpUrl* out) {
  HttpUrl result;
  size_t pos;
  if (url.compare(0, 8, "https://") == 0) {
    result.tls = true;
    pos = 8;
  } else if (url.compare(0, 7, "http://") == 0) {
    pos = 7;
  } else {
    return false;
  }
  size_t authority_end = url.find_first_of("/?#", pos);
  if (authority_end == std::string::npos)
    authority_end = url.size();
  std::string authority = url.substr(pos, authority_end - pos);
  if (authority.empty() || authority.find('@') != std::string::npos)
    return false;
  std::string port_text;
  if (authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos)
      return false;
    result.host = authority.substr(1, close - 1);
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':')
        return false;
      port_text = authority.substr(close + 2);
      if (port_text.empty())
        return false;
    }
  } else {
    size_t colon = authority.find(':');
    result.host = authority.substr(0, colon);
    if (colon != std::string::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty())
        return false;
    }
  }
  if (result.host.empty())
    return false;
  for (char c : result.host) {
    // Host names, IPv4 and IPv6 literals only: nothing that could change
    // the request line or the headers.
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
          c == '_' || c == ':'))
      return false;
  }
  result.port = result.tls ? 443 : 80;
  if (!port_text.empty()) {
    if (port_text.size() > 5)
      return false;
    uint32_t port = 0;
    for (char c : port_text) {
      if (c < '0' || c > '9')
        return false;
      port = port * 10 + static_cast<uint32_t>(c - '0');
    }
    if (port == 0 || port > 65535)
      return false;
    result.port = static_cast<uint16_t>(port);
  }
  size_t fragment = url.find('#', authority_end);
  result.target = url.substr(authority_end, fragment == std::string::npos
                                                ? std::string::npos
                                                : fragment - authority_end);
  if (result.target.empty() || result.target[0] == '?')
    result.target = "/" + result.target;
  for (char c : result.target) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
      return false;
  }
  *out = result;
  return true;
}

// The request's state on the I/O thread. Held by the client and by every
// pending handler; the gate serialises callbacks with Cancel.
class AsyncHttpClientImpl::Session
    : public HttpIoObject,
      public std::enable_shared_from_this<AsyncHttpClientImpl::Session> {
 public:
  struct Settings {
    int32_t client_id = 0;
    HttpUrl url;
    // The server's name when it differs from the URL's host (the address
    // connected to); empty otherwise.
    std::string host_name;
    // "POST" with the JSON body, or "GET" without one.
    bool get = false;
    std::string body;
    // Extra request headers, in ascending name order.
    std::map<std::string, std::string> headers;
    std::string ca_file;
    std::shared_ptr<const RtcProxyInfo> proxy;
    int32_t timeout_ms = 0;
    ResponseCallback response;
    TransportEventCallback event;
    ProxyStateCallback proxy_state;
  };

  Session(std::shared_ptr<boost::asio::io_context> io, Settings settings)
      : io_(std::move(io)), settings_(std::move(settings)) {}

  // Both on the I/O thread.
  void Start();
  void Close();
  void ReleaseIo() override;

  // Ends the request at once (I/O thread).
  void Finish(int32_t code, const std::string& body);

  void MarkCancelled() {
    std::lock_guard<std::recursive_mutex> lock(gate_);
    cancelled_ = true;
  }

 private:
  using Tcp = boost::asio::ip::tcp;

  bool proxied() const { return settings_.proxy != nullptr; }
  int64_t Elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - start_)
        .count();
  }
  void Event(int32_t event, const std::string& message);
  void ProxyState(int32_t state);
  void Fail(int32_t code, const std::string& message);

  void OnResolved(const boost::system::error_code& ec,
                  Tcp::resolver::results_type results);
  void OnConnected(const boost::system::error_code& ec);
  void SendConnect();
  void OnProxyAnswer(const boost::system::error_code& ec, size_t size);
  void StartTarget();
  void SendRequest();
  void ReadResponse();
  void OnRead(const boost::system::error_code& ec, size_t size);

  std::shared_ptr<boost::asio::io_context> io_;
  Settings settings_;
  std::recursive_mutex gate_;
  bool cancelled_ = false;  // under gate_
  bool done_ = false;       // I/O thread
  bool got_response_ = false;
  std::chrono::steady_clock::time_point start_;
  std::unique_ptr<Tcp::resolver> resolver_;
  std::unique_ptr<boost::asio::steady_timer> timer_;
  std::unique_ptr<boost::asio::ssl::context> tls_context_;
  std::unique_ptr<boost::asio::ssl::stream<Tcp::socket>> stream_;
  // Why the peer's certificate was refused (I/O thread); empty when it was
  // not, or the refusal came from elsewhere.
  std::string certificate_problem_;
  std::string out_;
  std::string proxy_in_;
  std::vector<char> chunk_;
  std::string in_;
};

void AsyncHttpClientImpl::Session::Event(int32_t event,
                                         const std::string& message) {
  std::lock_guard<std::recursive_mutex> lock(gate_);
  if (!cancelled_ && settings_.event)
    settings_.event(settings_.client_id, event, Elapsed(), message);
}

void AsyncHttpClientImpl::Session::ProxyState(int32_t state) {
  std::lock_guard<std::recursive_mutex> lock(gate_);
  if (!cancelled_ && settings_.proxy_state)
    settings_.proxy_state(state);
}

void AsyncHttpClientImpl::Session::Fail(int32_t code,
                                        const std::string& message) {
  if (done_)
    return;
  const std::string peer =
      async_http_client_impl::HostPort(settings_.url.host, settings_.url.port);
  // A TLS failure's cause is a warning the first time in a series of
  // attempts; its repetitions are kept at debug level.
  const int32_t severity =
      code != kHttpErrorTls ||
              async_http_client_impl::NewTlsFailure(peer, message)
          ? kEngineLogWarning
          : kEngineLogDebug;
  VEXO_ENGINE_LOG(severity, "Http")
      << "request to " << peer << " failed, code: " << code
      << ", message: " << message;
  Finish(code, message);
}

void AsyncHttpClientImpl::Session::Finish(int32_t code,
                                          const std::string& body) {
  if (done_)
    return;
  Close();
  ResponseCallback callback;
  std::lock_guard<std::recursive_mutex> lock(gate_);
  callback.swap(settings_.response);
  if (!cancelled_ && callback)
    callback(code, body);
}

void AsyncHttpClientImpl::Session::Close() {
  done_ = true;
  boost::system::error_code ignored;
  if (timer_)
    timer_->cancel();
  if (resolver_)
    resolver_->cancel();
  if (stream_)
    stream_->next_layer().close(ignored);
}

void AsyncHttpClientImpl::Session::ReleaseIo() {
  done_ = true;
  stream_.reset();
  tls_context_.reset();
  resolver_.reset();
  timer_.reset();
  io_.reset();
}

void AsyncHttpClientImpl::Session::Start() {
  namespace asio = boost::asio;
  if (!io_ || done_)
    return;
  start_ = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::recursive_mutex> lock(gate_);
    if (cancelled_) {
      done_ = true;
      return;
    }
  }
  try {
    tls_context_ =
        std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  } catch (const std::exception& e) {
    Fail(kHttpErrorTls, std::string("no TLS context: ") + e.what());
    return;
  }
  SSL_CTX_set_min_proto_version(tls_context_->native_handle(), TLS1_2_VERSION);
  boost::system::error_code ec;
  tls_context_->set_default_verify_paths(ec);
  if (!settings_.ca_file.empty()) {
    tls_context_->load_verify_file(settings_.ca_file, ec);
    if (ec) {
      Fail(kHttpErrorTls, "cannot read the CA file: " + ec.message());
      return;
    }
  }
  tls_context_->set_verify_mode(asio::ssl::verify_peer, ec);
  resolver_ = std::make_unique<Tcp::resolver>(*io_);
  timer_ = std::make_unique<asio::steady_timer>(*io_);
  stream_ =
      std::make_unique<asio::ssl::stream<Tcp::socket>>(*io_, *tls_context_);

  auto self = shared_from_this();
  timer_->expires_after(std::chrono::milliseconds(settings_.timeout_ms));
  timer_->async_wait([self](const boost::system::error_code& error) {
    if (!error)
      self->Fail(kHttpErrorTimeout, "request timed out");
  });

  std::string host = settings_.url.host;
  uint16_t port = settings_.url.port;
  if (proxied()) {
    ProxyState(kHttpProxyStateInit);
    Event(kHttpEventProxyConnecting, "proxy connecting");
    host = settings_.proxy->host;
    port = static_cast<uint16_t>(settings_.proxy->port);
  }
  resolver_->async_resolve(host, std::to_string(port),
                           [self](const boost::system::error_code& error,
                                  Tcp::resolver::results_type results) {
                             self->OnResolved(error, std::move(results));
                           });
}

void AsyncHttpClientImpl::Session::OnResolved(
    const boost::system::error_code& ec,
    Tcp::resolver::results_type results) {
  if (done_)
    return;
  if (ec) {
    if (proxied()) {
      Event(kHttpEventProxyFailed, "proxy host not resolved");
      ProxyState(kHttpProxyStateError);
      Fail(kHttpErrorProxy, "proxy host not resolved: " + ec.message());
    } else {
      Fail(kHttpErrorResolve, "host not resolved: " + ec.message());
    }
    return;
  }
  if (!proxied())
    Event(kHttpEventDnsResolved, "dns resolved");
  else
    ProxyState(kHttpProxyStateConnect);
  auto self = shared_from_this();
  boost::asio::async_connect(
      stream_->next_layer(), results,
      [self](const boost::system::error_code& error, const Tcp::endpoint&) {
        self->OnConnected(error);
      });
}

void AsyncHttpClientImpl::Session::OnConnected(
    const boost::system::error_code& ec) {
  if (done_)
    return;
  if (ec) {
    if (proxied()) {
      Event(kHttpEventProxyFailed, "proxy not reachable");
      ProxyState(kHttpProxyStateError);
      Fail(kHttpErrorProxy, "proxy not reachable: " + ec.message());
    } else {
      Fail(kHttpErrorConnect, "connection failed: " + ec.message());
    }
    return;
  }
  if (proxied()) {
    Event(kHttpEventProxyConnected, "proxy connected");
    SendConnect();
  } else {
    Event(kHttpEventTcpConnected, "tcp connected");
    StartTarget();
  }
}

void AsyncHttpClientImpl::Session::SendConnect() {
  std::string target =
      async_http_client_impl::HostPort(settings_.url.host, settings_.url.port);
  out_ = "CONNECT " + target + " HTTP/1.1\r\nHost: " + target + "\r\n";
  if (!settings_.proxy->user_name.empty()) {
    out_ += "Proxy-Authorization: Basic " +
            async_http_client_impl::Base64(settings_.proxy->user_name + ":" +
                                           settings_.proxy->password) +
            "\r\n";
  }
  out_ += "\r\n";
  auto self = shared_from_this();
  boost::asio::async_write(
      stream_->next_layer(), boost::asio::buffer(out_),
      [self](const boost::system::error_code& error, size_t) {
        if (self->done_)
          return;
        if (error) {
          self->Event(kHttpEventProxyFailed, "proxy write failed");
          self->ProxyState(kHttpProxyStateError);
          self->Fail(kHttpErrorProxy, "proxy write failed: " + error.message());
          return;
        }
        boost::asio::async_read_until(
            self->stream_->next_layer(),
            boost::asio::dynamic_buffer(self->proxy_in_,
                                        async_http_client_impl::kMaxProxyHead),
            "\r\n\r\n",
            [self](const boost::system::error_code& read_error, size_t size) {
              self->OnProxyAnswer(read_error, size);
            });
      });
}

void AsyncHttpClientImpl::Session::OnProxyAnswer(
    const boost::system::error_code& ec,
    size_t size) {
  if (done_)
    return;
  int32_t status =
      ec ? -1 : ParseHttpStatusLine(proxy_in_.data(), proxy_in_.size());
  // Octets after the proxy's answer would belong to the server, which
  // speaks only after our TLS hello: anything there is a broken proxy.
  if (status != 200 || size != proxy_in_.size()) {
    std::string line = proxy_in_.substr(0, proxy_in_.find('\r'));
    if (line.size() > 200)
      line.resize(200);
    std::string message = ec ? "proxy answer not read: " + ec.message()
                             : "proxy refused the tunnel: " + line;
    Event(kHttpEventProxyFailed, message);
    ProxyState(kHttpProxyStateError);
    Fail(kHttpErrorProxy, message);
    return;
  }
  Event(kHttpEventProxyTunnelComplete, "proxy tunnel complete");
  ProxyState(kHttpProxyStateConnected);
  StartTarget();
}

void AsyncHttpClientImpl::Session::StartTarget() {
  if (!settings_.url.tls) {
    SendRequest();
    return;
  }
  const std::string& host =
      settings_.host_name.empty() ? settings_.url.host : settings_.host_name;
  if (!async_http_client_impl::IsIpLiteral(host))
    SSL_set_tlsext_host_name(stream_->native_handle(), host.c_str());
  boost::system::error_code ec;
  // The chain's verification error, or the host mismatch, is kept for the
  // failure message: OpenSSL's own result does not tell a name mismatch.
  stream_->set_verify_callback(
      [this, host, check = boost::asio::ssl::host_name_verification(host)](
          bool preverified, boost::asio::ssl::verify_context& context) {
        X509_STORE_CTX* store = context.native_handle();
        const int depth = X509_STORE_CTX_get_error_depth(store);
        if (!preverified) {
          if (certificate_problem_.empty()) {
            certificate_problem_ =
                std::string(async_http_client_impl::kCertificateNotTrusted) +
                X509_verify_cert_error_string(X509_STORE_CTX_get_error(store)) +
                " (depth " + std::to_string(depth) + ", " +
                async_http_client_impl::SubjectText(
                    X509_STORE_CTX_get_current_cert(store)) +
                ")";
          }
          return false;
        }
        const bool matches = check(preverified, context);
        if (!matches && certificate_problem_.empty())
          certificate_problem_ =
              std::string(async_http_client_impl::kCertificateOtherHost) +
              "\"" + host + "\"";
        return matches;
      },
      ec);
  auto self = shared_from_this();
  stream_->async_handshake(
      boost::asio::ssl::stream_base::client,
      [self](const boost::system::error_code& error) {
        if (self->done_)
          return;
        if (error) {
          long verify = SSL_get_verify_result(self->stream_->native_handle());
          std::string message = "TLS handshake failed: " + error.message();
          if (!self->certificate_problem_.empty())
            message += " (" + self->certificate_problem_ + ")";
          else if (verify != X509_V_OK)
            message +=
                std::string(" (") + X509_verify_cert_error_string(verify) + ")";
          self->Fail(kHttpErrorTls, message);
          return;
        }
        async_http_client_impl::EndTlsFailureSeries(
            async_http_client_impl::HostPort(self->settings_.url.host,
                                             self->settings_.url.port));
        self->Event(kHttpEventTlsHandshaked, "tls handshaked");
        self->SendRequest();
      });
}

void AsyncHttpClientImpl::Session::SendRequest() {
  const HttpUrl& url = settings_.url;
  const std::string& name =
      settings_.host_name.empty() ? url.host : settings_.host_name;
  bool default_port = url.port == (url.tls ? 443 : 80);
  std::string host =
      default_port
          ? (name.find(':') != std::string::npos ? "[" + name + "]" : name)
          : async_http_client_impl::HostPort(name, url.port);
  if (settings_.get) {
    out_ = "GET " + url.target + " HTTP/1.1\r\nHost: " + host +
           "\r\nAccept: */*\r\nConnection: close\r\n\r\n";
  } else {
    std::string extra;
    bool content_type = false;
    for (const auto& header : settings_.headers) {
      if (async_http_client_impl::LowerAscii(header.first) == "content-type")
        content_type = true;
      extra += header.first + ": " + header.second + "\r\n";
    }
    if (!content_type)
      extra += "Content-Type: application/json\r\n";
    out_ = "POST " + url.target + " HTTP/1.1\r\nHost: " + host + "\r\n" +
           extra + "Content-Length: " + std::to_string(settings_.body.size()) +
           "\r\nAccept: */*\r\nConnection: close\r\n\r\n" + settings_.body;
  }
  auto self = shared_from_this();
  auto on_written = [self](const boost::system::error_code& error, size_t) {
    if (self->done_)
      return;
    if (error) {
      self->Fail(kHttpErrorIo, "sending failed: " + error.message());
      return;
    }
    self->Event(kHttpEventContentSent, "content sent");
    self->ReadResponse();
  };
  if (url.tls)
    boost::asio::async_write(*stream_, boost::asio::buffer(out_), on_written);
  else
    boost::asio::async_write(stream_->next_layer(), boost::asio::buffer(out_),
                             on_written);
}

void AsyncHttpClientImpl::Session::ReadResponse() {
  chunk_.resize(async_http_client_impl::kReadChunk);
  auto self = shared_from_this();
  auto on_read = [self](const boost::system::error_code& error, size_t size) {
    self->OnRead(error, size);
  };
  if (settings_.url.tls)
    stream_->async_read_some(boost::asio::buffer(chunk_), on_read);
  else
    stream_->next_layer().async_read_some(boost::asio::buffer(chunk_), on_read);
}

void AsyncHttpClientImpl::Session::OnRead(const boost::system::error_code& ec,
                                          size_t size) {
  if (done_)
    return;
  if (size > 0) {
    if (!got_response_) {
      got_response_ = true;
      Event(kHttpEventServerResponse, "server response");
    }
    in_.append(chunk_.data(), size);
  }
  // A peer that closes without TLS close_notify ends the stream the same
  // way as a plain close: the framing decides whether the answer is whole.
  bool at_eof = ec == boost::asio::error::eof ||
                ec == boost::asio::ssl::error::stream_truncated;
  if (ec && !at_eof) {
    Fail(kHttpErrorIo, "reading failed: " + ec.message());
    return;
  }
  HttpResponse response;
  switch (ParseHttpResponse(in_.data(), in_.size(), at_eof,
                            async_http_client_impl::kMaxResponseBody,
                            &response)) {
    case HttpParseResult::kComplete:
      Finish(response.status, response.body);
      return;
    case HttpParseResult::kError:
      Fail(kHttpErrorBadResponse, "invalid HTTP answer");
      return;
    case HttpParseResult::kNeedMore:
      if (at_eof) {
        Fail(kHttpErrorBadResponse, "connection closed before the answer");
        return;
      }
      ReadResponse();
      return;
  }
}

AsyncHttpClientImpl::AsyncHttpClientImpl(HttpIoThread* io_thread)
    : io_thread_(io_thread),
      id_(async_http_client_impl::g_next_client_id.fetch_add(1)) {}

AsyncHttpClientImpl::~AsyncHttpClientImpl() {
  Cancel();
}

void AsyncHttpClientImpl::SetCaFile(const std::string& path) {
  ca_file_ = path;
}

void AsyncHttpClientImpl::SetProxyInfo(
    std::shared_ptr<const RtcProxyInfo> proxy) {
  proxy_ = std::move(proxy);
}

void AsyncHttpClientImpl::SetTransportEventCallback(
    TransportEventCallback callback) {
  event_callback_ = std::move(callback);
}

void AsyncHttpClientImpl::SetProxyStateCallback(ProxyStateCallback callback) {
  proxy_state_callback_ = std::move(callback);
}

void AsyncHttpClientImpl::SetHostName(const std::string& name) {
  host_name_ = name;
}

void AsyncHttpClientImpl::SetHeader(const std::string& key,
                                    const std::string& value) {
  if (!async_http_client_impl::IsHeaderName(key) ||
      !async_http_client_impl::IsHeaderValue(value)) {
    VEXO_ENGINE_LOG(kEngineLogWarning, "Http")
        << "Http header refused, key: " << key;
    return;
  }
  VEXO_ENGINE_LOG(kEngineLogInfo, "Http")
      << "Http set header, key: " << key << ", value: " << value;
  headers_[key] = value;
}

void AsyncHttpClientImpl::Post(const std::string& url,
                               const std::string& body,
                               ResponseCallback callback,
                               int32_t timeout_ms) {
  StartRequest(false, url, body, std::move(callback), timeout_ms);
}

void AsyncHttpClientImpl::Get(const std::string& url,
                              const std::string& host,
                              ResponseCallback callback,
                              int32_t timeout_ms) {
  // A plain name differing from the URL's host names the server; a host
  // with a port (as the URL carries it) adds nothing.
  bool plain = !host.empty();
  for (char c : host) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' ||
          c == '_'))
      plain = false;
  }
  if (plain)
    SetHostName(host);
  StartRequest(true, url, std::string(), std::move(callback), timeout_ms);
}

void AsyncHttpClientImpl::StartRequest(bool get,
                                       const std::string& url,
                                       const std::string& body,
                                       ResponseCallback callback,
                                       int32_t timeout_ms) {
  if (cancelled_)
    return;
  std::shared_ptr<boost::asio::io_context> io =
      io_thread_ ? io_thread_->context() : nullptr;
  if (!io || posted_) {
    VEXO_ENGINE_LOG(4, "Http")
        << (get ? "GET" : "POST") << " not started: "
        << (posted_ ? "already posted" : "no running I/O thread");
    if (callback)
      callback(kHttpErrorNotRunning, "http client not running");
    return;
  }
  posted_ = true;
  Session::Settings settings;
  settings.client_id = id_;
  settings.get = get;
  settings.body = body;
  settings.headers = headers_;
  settings.ca_file = ca_file_;
  settings.proxy = proxy_;
  if (proxy_ &&
      (proxy_->host.empty() || proxy_->port <= 0 || proxy_->port > 65535 ||
       (proxy_->type != kRtcProxyTypeHttp &&
        proxy_->type != kRtcProxyTypeHttps))) {
    VEXO_ENGINE_LOG(3, "Http")
        << "proxy of type " << proxy_->type << " not usable, going direct";
    settings.proxy = nullptr;
  }
  settings.timeout_ms =
      timeout_ms > 0 ? timeout_ms : async_http_client_impl::kDefaultTimeoutMs;
  settings.response = std::move(callback);
  settings.event = event_callback_;
  settings.proxy_state = proxy_state_callback_;
  bool valid_url = ParseHttpUrl(url, &settings.url);
  if (!host_name_.empty()) {
    // Only a plain host name: it goes into a header and the TLS check.
    for (char c : host_name_) {
      if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '.' ||
            c == '-' || c == '_'))
        valid_url = false;
    }
    settings.host_name = host_name_;
  }
  session_ = std::make_shared<Session>(io, std::move(settings));
  io_thread_->Register(session_);
  std::shared_ptr<Session> session = session_;
  if (!valid_url) {
    boost::asio::post(
        *io, [session] { session->Finish(kHttpErrorBadUrl, "invalid url"); });
    return;
  }
  boost::asio::post(*io, [session] { session->Start(); });
}

void AsyncHttpClientImpl::Cancel() {
  cancelled_ = true;
  std::shared_ptr<Session> session = std::move(session_);
  if (!session)
    return;
  session->MarkCancelled();
  std::shared_ptr<boost::asio::io_context> io =
      io_thread_ ? io_thread_->context() : nullptr;
  if (io)
    boost::asio::post(*io, [session] { session->Close(); });
}

}  // namespace vexo
