#include "rtc/util/logsdk/async_http_client_impl.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <zlib.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/rtc/platform_thread.h"
#include "rtc/util/logsdk/http_client_factory.h"

namespace vexo {
namespace async_http_client_impl {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

constexpr char kTag[] = "Http";
constexpr int32_t kResolvePollMs = 10;
constexpr size_t kReadBufferSize = 16 * 1024;
constexpr size_t kGzipChunk = 131072;
// A body collected in memory stops here (downloads and pieces have no
// limit): a server cannot make the client hold without end.
constexpr size_t kMaxBodyInMemory = 64 * 1024 * 1024;
constexpr size_t kMaxProxyResponse = 16 * 1024;
constexpr char kSslErrorCode[] = ", ssl error code: ";

#define HTTP_LOG(severity, function)                               \
  ::vexo::EngineLogMessage((severity), VEXO_FROM_HERE, (function), \
                           ::vexo::async_http_client_impl::kTag)

const char* const kPhaseNames[] = {
    "dns resolved",     "tcp connected",           "tls handshaked",
    "content sent",     "server response",         "quic connecting",
    "quic connected",   "quic connected zero rtt", "quic zero rtt failed",
    "proxy connecting", "proxy connnected",        "proxy tunnel complete",
    "proxy failed"};

std::string Base64(const std::string& text) {
  std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]),
                      reinterpret_cast<const unsigned char*>(text.data()),
                      static_cast<int>(text.size()));
  out.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return out;
}

// The classic address parser's dotted IPv4 form; 255.255.255.255 is its
// failure value and is not taken.
bool ParseDottedIpv4(const std::string& host, std::string* address) {
  if (host.empty())
    return false;
  const in_addr_t value = inet_addr(host.c_str());
  if (value == INADDR_NONE)
    return false;
  in_addr parsed;
  parsed.s_addr = value;
  char text[INET_ADDRSTRLEN];
  if (!inet_ntop(AF_INET, &parsed, text, sizeof(text)))
    return false;
  *address = text;
  return true;
}

bool IsIpLiteral(const std::string& host) {
  unsigned char buffer[sizeof(in6_addr)];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

// The trust stores of the TLS contexts: the platform's store (plus an extra
// CA file) parsed once per process and shared by every context, instead of
// parsing the whole system bundle for each request. Keyed by the extra file
// and the environment's certificate locations, which the default paths read.
struct TrustStores {
  std::mutex mutex;
  std::map<std::string, X509_STORE*> stores;
};

TrustStores& Stores() {
  static TrustStores* stores = new TrustStores;
  return *stores;
}

// A new reference to the store for `ca_file` (empty: the platform's store
// alone); null when it cannot be made. `ca_error` is set when the extra
// file could not be read.
X509_STORE* SharedTrustStore(const std::string& ca_file, bool* ca_error) {
  const char* cert_file = getenv("SSL_CERT_FILE");
  const char* cert_dir = getenv("SSL_CERT_DIR");
  const std::string key = ca_file + '\n' + (cert_file ? cert_file : "") + '\n' +
                          (cert_dir ? cert_dir : "");
  TrustStores& stores = Stores();
  std::lock_guard<std::mutex> lock(stores.mutex);
  auto found = stores.stores.find(key);
  if (found == stores.stores.end()) {
    X509_STORE* store = X509_STORE_new();
    if (!store)
      return nullptr;
    X509_STORE_set_default_paths(store);
    if (!ca_file.empty() &&
        X509_STORE_load_locations(store, ca_file.c_str(), nullptr) != 1) {
      // Not kept: a file written later is read at the next request.
      *ca_error = true;
      return store;
    }
    found = stores.stores.emplace(key, store).first;
  }
  X509_STORE_up_ref(found->second);
  return found->second;
}

int64_t ElapsedPhaseMs(int64_t* clock_ms) {
  const int64_t now = MonotonicNowMs();
  const int64_t elapsed = now - *clock_ms;
  *clock_ms = now;
  return elapsed;
}

bool IsHeaderName(const std::string& name) {
  if (name.empty())
    return false;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u >= 0x7f || c == ':')
      return false;
  }
  return true;
}

bool IsHeaderValue(const std::string& value) {
  for (char c : value) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f)
      return false;
  }
  return true;
}

}  // namespace async_http_client_impl

namespace ahci = async_http_client_impl;

std::string GetHttpPhaseName(int32_t phase) {
  if (phase < 0 || phase > kHttpPhaseProxyFailed)
    return std::string();
  return ahci::kPhaseNames[phase];
}

HttpRequestUrl ParseRequestUrl(const std::string& url) {
  HttpRequestUrl result;
  std::string rest;
  if (url.compare(0, 7, "http://") == 0) {
    rest = url.substr(7);
  } else if (url.compare(0, 8, "https://") == 0) {
    rest = url.substr(8);
    result.port = 443;
    result.tls = true;
  } else {
    rest = url;
  }
  const size_t slash = rest.find('/');
  std::string server_part;
  if (slash == std::string::npos) {
    result.path = "/";
    server_part = rest;
  } else {
    result.path = rest.substr(slash);
    server_part = rest.substr(0, slash);
  }
  const size_t colon = server_part.find(':');
  if (colon == std::string::npos) {
    result.server = server_part;
    return result;
  }
  result.server = server_part.substr(0, colon);
  const std::string port_text = server_part.substr(colon + 1);
  // A whole decimal number that fits a signed 32-bit integer; kept in 16
  // bits as the socket takes it.
  bool whole = !port_text.empty();
  int64_t value = 0;
  size_t pos = 0;
  if (whole && (port_text[0] == '-' || port_text[0] == '+'))
    pos = 1;
  if (pos == port_text.size())
    whole = false;
  for (; whole && pos < port_text.size(); ++pos) {
    const char c = port_text[pos];
    if (c < '0' || c > '9') {
      whole = false;
      break;
    }
    value = value * 10 + (c - '0');
    if (value > std::numeric_limits<int32_t>::max())
      whole = false;
  }
  if (whole) {
    if (port_text[0] == '-')
      value = -value;
    result.port = static_cast<uint16_t>(static_cast<int32_t>(value));
  }
  return result;
}

bool IsSafeRequestText(const std::string& text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u <= ' ' || u == 0x7f)
      return false;
  }
  return true;
}

std::string GzipCompress(const std::string& body) {
  z_stream stream{};
  const int init = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31,
                                8, Z_DEFAULT_STRATEGY);
  if (init != Z_OK) {
    HTTP_LOG(kEngineLogError, "GzipCompress")
        << "Http gzip compress init failed, code: " << init;
    return std::string();
  }
  std::string out;
  std::vector<unsigned char> chunk(ahci::kGzipChunk);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
  stream.avail_in = static_cast<uInt>(body.size());
  int flush = Z_NO_FLUSH;
  while (true) {
    if (stream.avail_in == 0)
      flush = Z_FINISH;
    stream.next_out = chunk.data();
    stream.avail_out = static_cast<uInt>(chunk.size());
    const int ret = deflate(&stream, flush);
    out.append(reinterpret_cast<const char*>(chunk.data()),
               chunk.size() - stream.avail_out);
    if (ret == Z_STREAM_END || ret == Z_STREAM_ERROR)
      break;
  }
  deflateEnd(&stream);
  return out;
}

std::string ComposeHttpRequest(bool post,
                               const std::string& path,
                               const std::string& body,
                               bool gzip,
                               std::map<std::string, std::string>* headers) {
  std::string content;
  if (post) {
    if (gzip) {
      content = GzipCompress(body);
      (*headers)["Content-Encoding"] = "gzip";
    } else {
      content = body;
    }
    (*headers)["Content-Length"] = std::to_string(content.size());
    if (headers->find("Content-Type") == headers->end())
      (*headers)["Content-Type"] = "application/json";
  }
  std::string text =
      std::string(post ? "POST " : "GET ") + path + " HTTP/1.0\r\n";
  for (const auto& header : *headers)
    text += header.first + ": " + header.second + "\r\n";
  text += "\r\n";
  if (post)
    text += content;
  return text;
}

bool IsCertificateRejection(int32_t code, const std::string& message) {
  if (code <= 0)
    return false;
  const size_t at = message.rfind(ahci::kSslErrorCode);
  if (at == std::string::npos)
    return false;
  const std::string result =
      message.substr(at + sizeof(ahci::kSslErrorCode) - 1);
  return !result.empty() && result != "0";
}

// The lookup of one host on its own thread.
struct AsyncHttpClientImpl::ResolveState {
  std::atomic<int32_t> state{0};  // 0 pending, 1 resolved, 2 failed
  int32_t error = 0;
  std::string message;
  std::vector<Endpoint> endpoints;
};

struct AsyncHttpClientImpl::Io {
  explicit Io(boost::asio::io_context& context)
      : overall_timer(context), resolve_timer(context), proxy_timer(context) {}
  std::unique_ptr<boost::asio::ssl::context> ssl_context;
  std::unique_ptr<boost::asio::ssl::stream<ahci::tcp::socket>> stream;
  std::unique_ptr<ahci::tcp::socket> socket;
  boost::asio::steady_timer overall_timer;
  boost::asio::steady_timer resolve_timer;
  boost::asio::steady_timer proxy_timer;

  ahci::tcp::socket& lowest() {
    return stream ? stream->next_layer() : *socket;
  }
};

AsyncHttpClientImpl::AsyncHttpClientImpl(
    std::shared_ptr<boost::asio::io_context> io)
    : io_(std::move(io)) {
  headers_["Accept"] = "*/*";
  headers_["Connection"] = "close";
}

AsyncHttpClientImpl::~AsyncHttpClientImpl() {
  if (io_objects_) {
    boost::system::error_code ignored;
    io_objects_->lowest().close(ignored);
  }
  if (file_.is_open())
    file_.close();
}

void AsyncHttpClientImpl::SetHeader(const std::string& key,
                                    const std::string& value) {
  if (!ahci::IsHeaderName(key) || !ahci::IsHeaderValue(value)) {
    // A line break would end the header line and start another: the header
    // is refused and the next request fails with -10010.
    HTTP_LOG(kEngineLogError, "SetHeader")
        << "Http set header refused, key or value holds a control character";
    header_refused_ = true;
    return;
  }
  HTTP_LOG(kEngineLogInfo, "SetHeader")
      << "Http set header, key: " << key << ", value: " << value;
  headers_[key] = value;
}

void AsyncHttpClientImpl::SetProxyInfo(const EngineProxyInfo& proxy) {
  proxy_ = proxy;
}

void AsyncHttpClientImpl::SetCloudProxyInfo(const std::string& address,
                                            int32_t port) {
  cloud_proxy_address_ = address;
  cloud_proxy_port_ = port;
  cloud_proxy_enabled_ = true;
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "SetCloudProxyInfo", "Conn")
      << "Http set cloud proxy info, ip: " << address << ", port: " << port;
}

void AsyncHttpClientImpl::EnablePostGzip(bool enable) {
  post_gzip_ = enable;
}

void AsyncHttpClientImpl::SetResponseMode(int32_t mode) {
  response_mode_.store(mode);
}

void AsyncHttpClientImpl::SetCaFile(const std::string& path) {
  ca_file_ = path;
}

uint64_t AsyncHttpClientImpl::GetContentLength() const {
  return content_length_.load();
}

bool AsyncHttpClientImpl::proxy_path_configured() const {
  return proxy_.type == kRtcProxyTypeHttps || proxy_.type == kRtcProxyTypeHttp;
}

void AsyncHttpClientImpl::Refuse(int32_t code, const std::string& data) {
  result_signal_.Emit(code, data);
}

bool AsyncHttpClientImpl::BeginRequest(const char* function,
                                       const std::string& log_suffix) {
  if (delivered_.load()) {
    // One request per client: after its result nothing more is reported.
    HTTP_LOG(kEngineLogWarning, function)
        << "Http client already completed, url: " << log_suffix;
    return false;
  }
  if (started_.load()) {
    HTTP_LOG(kEngineLogError, function)
        << "Http already started, url: " << log_suffix;
    Refuse(kHttpResultAlreadyStarted, "Already started");
    return false;
  }
  return true;
}

void AsyncHttpClientImpl::Get(const std::string& url, int32_t timeout_ms) {
  if (!BeginRequest("Get", url))
    return;
  if (url.empty() || timeout_ms <= 0 || header_refused_ ||
      !IsSafeRequestText(url) || ParseRequestUrl(url).server.empty()) {
    HTTP_LOG(kEngineLogError, "Get")
        << "Http invalid param, url: " << url << ", timeout: " << timeout_ms;
    Refuse(kHttpResultInvalidParam, "Invalid param");
    return;
  }
  if (started_.exchange(true)) {
    Refuse(kHttpResultAlreadyStarted, "Already started");
    return;
  }
  timeout_ms_ = timeout_ms;
  GetImpl(url, std::string(), false, true);
}

void AsyncHttpClientImpl::Post(const std::string& url,
                               const std::string& body,
                               int32_t timeout_ms) {
  if (!BeginRequest("Post", url))
    return;
  if (url.empty() || timeout_ms <= 0 || header_refused_ ||
      !IsSafeRequestText(url) || ParseRequestUrl(url).server.empty()) {
    HTTP_LOG(kEngineLogError, "Post")
        << "Http invalid param, url: " << url << ", timeout: " << timeout_ms;
    Refuse(kHttpResultInvalidParam, "Invalid param");
    return;
  }
  if (started_.exchange(true)) {
    Refuse(kHttpResultAlreadyStarted, "Already started");
    return;
  }
  timeout_ms_ = timeout_ms;
  PostImpl(url, std::string(), false, body);
}

void AsyncHttpClientImpl::Get(const std::string& url_with_ip,
                              const std::string& host,
                              int32_t timeout_ms) {
  if (!BeginRequest("Get", url_with_ip + ", host: " + host))
    return;
  if (url_with_ip.empty() || host.empty() || timeout_ms <= 0 ||
      header_refused_ || !IsSafeRequestText(url_with_ip) ||
      !IsSafeRequestText(host) || ParseRequestUrl(url_with_ip).server.empty()) {
    HTTP_LOG(kEngineLogError, "Get")
        << "Http invalid param, url_with_ip: " << url_with_ip
        << ", host: " << host << ", timeout: " << timeout_ms;
    Refuse(kHttpResultInvalidParam, "Invalid param");
    return;
  }
  if (started_.exchange(true)) {
    Refuse(kHttpResultAlreadyStarted, "Already started");
    return;
  }
  timeout_ms_ = timeout_ms;
  GetImpl(url_with_ip, host, true, true);
}

void AsyncHttpClientImpl::Post(const std::string& url_with_ip,
                               const std::string& host,
                               const std::string& body,
                               int32_t timeout_ms) {
  if (!BeginRequest("Post", url_with_ip + ", host: " + host))
    return;
  if (url_with_ip.empty() || host.empty() || timeout_ms <= 0 ||
      header_refused_ || !IsSafeRequestText(url_with_ip) ||
      !IsSafeRequestText(host) || ParseRequestUrl(url_with_ip).server.empty()) {
    HTTP_LOG(kEngineLogError, "Post")
        << "Http invalid param, url_with_ip: " << url_with_ip
        << ", host: " << host << ", timeout: " << timeout_ms;
    Refuse(kHttpResultInvalidParam, "Invalid param");
    return;
  }
  if (started_.exchange(true)) {
    Refuse(kHttpResultAlreadyStarted, "Already started");
    return;
  }
  timeout_ms_ = timeout_ms;
  PostImpl(url_with_ip, host, true, body);
}

void AsyncHttpClientImpl::Download(const std::string& url,
                                   const std::string& file_path,
                                   int32_t timeout_ms) {
  if (!BeginRequest("Download", url + ", file_path: " + file_path))
    return;
  if (url.empty() || file_path.empty() || timeout_ms <= 0 || header_refused_ ||
      !IsSafeRequestText(url) || ParseRequestUrl(url).server.empty()) {
    HTTP_LOG(kEngineLogError, "Download")
        << "Http invalid param, url: " << url << ", file_path: " << file_path
        << ", timeout: " << timeout_ms;
    Refuse(kHttpResultInvalidParam, "Invalid param");
    return;
  }
  {
    std::ifstream existing(file_path, std::ios::binary);
    if (existing.is_open()) {
      const std::string message = "file already exist, file: " + file_path;
      HTTP_LOG(kEngineLogError, "Download")
          << "Http download, error_msg: " << message;
      Finish(kHttpResultFileExists, message);
      return;
    }
  }
  const std::string temporary = file_path + ".tmp";
  file_.open(temporary, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!file_.is_open()) {
    const std::string message = "create file failed, file: " + temporary;
    HTTP_LOG(kEngineLogError, "Download")
        << "Http download, error_msg: " << message;
    Finish(kHttpResultCreateFileFailed, message);
    return;
  }
  if (started_.exchange(true)) {
    file_.close();
    Refuse(kHttpResultAlreadyStarted, "Already started");
    return;
  }
  downloading_ = true;
  target_path_ = file_path;
  temporary_path_ = temporary;
  timeout_ms_ = timeout_ms;
  GetImpl(url, std::string(), false, false);
}

void AsyncHttpClientImpl::SetTarget(const std::string& url,
                                    const std::string& host,
                                    bool address_form) {
  url_ = url;
  const HttpRequestUrl parsed = ParseRequestUrl(url);
  tls_ = parsed.tls;
  if (cloud_proxy_enabled_) {
    // The relay speaks TLS on 443; an https:// URL is never sent in plain
    // text, whatever port the relay listens on.
    tls_ = parsed.tls || cloud_proxy_port_ == 443;
  }
  server_ = parsed.server;
  port_ = parsed.port;
  path_ = parsed.path;
  host_ = address_form ? host : parsed.server;
  headers_["Host"] = host_;
}

void AsyncHttpClientImpl::GetImpl(const std::string& url,
                                  const std::string& host,
                                  bool address_form,
                                  bool log_start) {
  SetTarget(url, host, address_form);
  request_ = ComposeHttpRequest(false, path_, std::string(), false, &headers_);
  if (log_start) {
    HTTP_LOG(kEngineLogInfo, "GetImpl")
        << "Http start get, url: " << url_ << ", server: " << server_
        << ", host: " << host_ << ", port: " << port_ << ", path: " << path_;
  }
  StartConnect();
}

void AsyncHttpClientImpl::PostImpl(const std::string& url,
                                   const std::string& host,
                                   bool address_form,
                                   const std::string& body) {
  SetTarget(url, host, address_form);
  request_ = ComposeHttpRequest(true, path_, body, post_gzip_, &headers_);
  HTTP_LOG(kEngineLogInfo, "PostImpl")
      << "Http start post, url: " << url_ << ", server: " << server_
      << ", host: " << host_ << ", port: " << port_ << ", path: " << path_;
  StartConnect();
}

void AsyncHttpClientImpl::PrepareSockets() {
  namespace asio = boost::asio;
  io_objects_ = std::make_unique<Io>(*io_);
  if (!tls_) {
    io_objects_->socket = std::make_unique<ahci::tcp::socket>(*io_);
    return;
  }
  // A new context per request: TLS 1.2 at least, the peer verified.
  HoldTlsLibraryForProcess();
  io_objects_->ssl_context =
      std::make_unique<asio::ssl::context>(asio::ssl::context::tls_client);
  SSL_CTX* ctx = io_objects_->ssl_context->native_handle();
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(ctx, TLS1_3_VERSION);
  boost::system::error_code ec;
  bool ca_error = false;
  X509_STORE* store = ahci::SharedTrustStore(ca_file_, &ca_error);
  if (store)
    SSL_CTX_set_cert_store(ctx, store);  // takes the reference
  if (ca_error) {
    HTTP_LOG(kEngineLogError, "PrepareSockets")
        << "Http CA file not read, file: " << ca_file_;
  }
  io_objects_->ssl_context->set_verify_mode(asio::ssl::verify_peer, ec);
  io_objects_->stream = std::make_unique<asio::ssl::stream<ahci::tcp::socket>>(
      *io_, *io_objects_->ssl_context);
}

void AsyncHttpClientImpl::StartConnect() {
  namespace asio = boost::asio;
  phase_clock_ms_ = MonotonicNowMs();
  auto self = shared_from_this();
  std::string host = cloud_proxy_enabled_ ? cloud_proxy_address_ : server_;
  uint16_t port =
      cloud_proxy_enabled_ ? static_cast<uint16_t>(cloud_proxy_port_) : port_;
  const bool proxy = proxy_path_configured();
  if (proxy) {
    // ProxyConnect: an IPv6 literal in brackets is looked up bare.
    host = proxy_.host;
    if (!host.empty() && host.front() == '[') {
      host.erase(0, 1);
      if (!host.empty() && host.back() == ']')
        host.pop_back();
    }
    port = static_cast<uint16_t>(proxy_.port);
    proxy_state_signal_.Emit(kHttpProxyStateConnecting);
    proxy_path_ = true;
  }
  // ResolveHost: a dotted IPv4 address needs no lookup and reports its
  // phase here, on the caller's thread.
  std::string literal;
  const bool is_literal = ahci::ParseDottedIpv4(host, &literal);
  std::shared_ptr<std::vector<Endpoint>> endpoints;
  std::shared_ptr<ResolveState> state;
  std::string thread_error;
  if (is_literal) {
    endpoints = std::make_shared<std::vector<Endpoint>>();
    endpoints->push_back(Endpoint{literal, port, host});
    std::string text = literal + ":" + std::to_string(port) + ";";
    HTTP_LOG(kEngineLogInfo, "HandleResolve")
        << "Http host resolve result, url: " << url_ << ", result: " << text;
    ReportPhase(proxy_path_ ? kHttpPhaseProxyConnecting : kHttpPhaseDnsResolved,
                proxy_path_ ? proxy_.host : text);
  } else {
    state = std::make_shared<ResolveState>();
    try {
      std::thread([state, host, port] {
        rtc::SetCurrentThreadName("rtc_host_resolve_thread");
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_ADDRCONFIG | AI_CANONNAME | AI_NUMERICSERV;
        addrinfo* list = nullptr;
        const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(),
                                   &hints, &list);
        if (rc != 0) {
          state->error = rc;
          state->message = gai_strerror(rc);
          state->state.store(2);
          return;
        }
        const std::string canonical =
            list && list->ai_canonname ? list->ai_canonname : host;
        for (addrinfo* item = list; item; item = item->ai_next) {
          char text[INET6_ADDRSTRLEN] = {0};
          if (item->ai_family == AF_INET) {
            inet_ntop(AF_INET,
                      &reinterpret_cast<sockaddr_in*>(item->ai_addr)->sin_addr,
                      text, sizeof(text));
          } else if (item->ai_family == AF_INET6) {
            inet_ntop(
                AF_INET6,
                &reinterpret_cast<sockaddr_in6*>(item->ai_addr)->sin6_addr,
                text, sizeof(text));
          } else {
            continue;
          }
          state->endpoints.push_back(Endpoint{text, port, canonical});
        }
        freeaddrinfo(list);
        state->state.store(1);
      }).detach();
    } catch (const std::system_error& e) {
      thread_error =
          "Create thread failed, code: " + std::to_string(e.code().value());
      state.reset();
    }
  }
  // Sockets and timers live on the I/O thread from here on.
  asio::post(*io_, [self, proxy, endpoints, state, thread_error] {
    if (!self->Alive("StartConnect"))
      return;
    self->PrepareSockets();
    Io& io = *self->io_objects_;
    io.overall_timer.expires_after(
        std::chrono::milliseconds(self->timeout_ms_));
    io.overall_timer.async_wait([self](const boost::system::error_code& ec) {
      if (ec || self->delivered_.load())
        return;
      HTTP_LOG(kEngineLogError, "operator()")
          << "Http request timeout, url: " << self->url_
          << ", timeout: " << self->timeout_ms_;
      self->Finish(kHttpResultTimeout, "Async http client timeout!\n");
    });
    if (proxy) {
      io.proxy_timer.expires_after(
          std::chrono::milliseconds(self->timeout_ms_ / 2));
      io.proxy_timer.async_wait([self](const boost::system::error_code& ec) {
        if (ec)
          return;
        self->OnProxyFailed(kHttpResultTimeout, "proxy timeout");
      });
    }
    if (endpoints) {
      self->ConnectEndpoints(endpoints, 0, 0, std::string());
    } else if (!state) {
      self->HandleResolveFailed(thread_error);
    } else {
      self->PollResolve(state);
    }
  });
}

void AsyncHttpClientImpl::PollResolve(std::shared_ptr<ResolveState> state) {
  auto self = shared_from_this();
  io_objects_->resolve_timer.expires_after(
      std::chrono::milliseconds(ahci::kResolvePollMs));
  io_objects_->resolve_timer.async_wait(
      [self, state](const boost::system::error_code& ec) {
        if (ec)
          return;
        switch (state->state.load()) {
          case 0:
            if (self->Alive("PollResolve"))
              self->PollResolve(state);
            return;
          case 1:
            self->HandleResolve(state->endpoints);
            return;
          default:
            self->HandleResolveFailed(
                "Host resolve failed, code: " + std::to_string(state->error) +
                ", message: " + state->message);
            return;
        }
      });
}

void AsyncHttpClientImpl::HandleResolve(std::vector<Endpoint> endpoints) {
  if (cancelled_.load() || !started_.load()) {
    HTTP_LOG(kEngineLogWarning, "HandleResolve")
        << "Http client stopped, url: " << url_
        << ", canceled: " << (cancelled_.load() ? 1 : 0)
        << ", started: " << (started_.load() ? 1 : 0);
    return;
  }
  std::string text;
  for (const Endpoint& endpoint : endpoints)
    text += endpoint.address + ":" + std::to_string(endpoint.port) + ";";
  HTTP_LOG(kEngineLogInfo, "HandleResolve")
      << "Http host resolve result, url: " << url_ << ", result: " << text;
  ReportPhase(proxy_path_ ? kHttpPhaseProxyConnecting : kHttpPhaseDnsResolved,
              proxy_path_ ? proxy_.host : text);
  ConnectEndpoints(
      std::make_shared<std::vector<Endpoint>>(std::move(endpoints)), 0, 0,
      std::string());
}

void AsyncHttpClientImpl::HandleResolveFailed(const std::string& reason) {
  HTTP_LOG(kEngineLogError, "HandleResolveFailed")
      << "Http host resolve, reason: " << reason;
  if (proxy_path_)
    OnProxyFailed(kHttpResultResolveFailed, reason);
  else
    Finish(kHttpResultResolveFailed, reason);
}

void AsyncHttpClientImpl::ConnectEndpoints(
    std::shared_ptr<std::vector<Endpoint>> endpoints,
    size_t index,
    int32_t last_error,
    std::string last_message) {
  const char* function = proxy_path_ ? "HandleProxyConnect" : "HandleConnect";
  if (!Alive(function))
    return;
  if (index >= endpoints->size()) {
    if (last_error == 0) {
      last_error = static_cast<int32_t>(boost::asio::error::host_not_found);
      last_message = "no address to connect to";
    }
    if (proxy_path_)
      OnProxyFailed(last_error, "connect err: " + last_message);
    else
      Finish(last_error, last_message);
    return;
  }
  boost::system::error_code ec;
  const auto address =
      boost::asio::ip::make_address((*endpoints)[index].address, ec);
  if (ec) {
    ConnectEndpoints(endpoints, index + 1, ec.value(), ec.message());
    return;
  }
  ahci::tcp::socket& socket = io_objects_->lowest();
  socket.close(ec);
  auto self = shared_from_this();
  socket.async_connect(
      ahci::tcp::endpoint(address, (*endpoints)[index].port),
      [self, endpoints, index](const boost::system::error_code& error) {
        if (error && error != boost::asio::error::operation_aborted) {
          self->ConnectEndpoints(endpoints, index + 1, error.value(),
                                 error.message());
          return;
        }
        if (error) {
          self->Alive(self->proxy_path_ ? "HandleProxyConnect"
                                        : "HandleConnect");
          return;
        }
        if (self->proxy_path_)
          self->HandleProxyConnect();
        else
          self->HandleConnect();
      });
}

bool AsyncHttpClientImpl::Alive(const char* function) {
  if (!cancelled_.load() && started_.load())
    return true;
  HTTP_LOG(kEngineLogWarning, function)
      << "Http client already stopped, url: " << url_
      << ", canceled: " << (cancelled_.load() ? 1 : 0)
      << ", started: " << (started_.load() ? 1 : 0);
  return false;
}

void AsyncHttpClientImpl::ReportPhase(int32_t phase,
                                      const std::string& detail) {
  const int64_t elapsed = ahci::ElapsedPhaseMs(&phase_clock_ms_);
  phase_signal_.Emit(url_, phase, elapsed, detail);
}

void AsyncHttpClientImpl::HandleConnect() {
  if (!Alive("HandleConnect"))
    return;
  ReportPhase(kHttpPhaseTcpConnected, std::string());
  if (!tls_) {
    HandleHandshake(0, std::string());
    return;
  }
  SSL* ssl = io_objects_->stream->native_handle();
  // The certificate must name the host of the "Host" header, which also
  // goes out as the server name (an address is checked as an address and
  // sends no server name).
  if (ahci::IsIpLiteral(host_)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host_.c_str());
  } else {
    SSL_set_tlsext_host_name(ssl, host_.c_str());
    SSL_set1_host(ssl, host_.c_str());
  }
  boost::system::error_code ignored;
  io_objects_->lowest().set_option(ahci::tcp::no_delay(true), ignored);
  auto self = shared_from_this();
  io_objects_->stream->async_handshake(
      boost::asio::ssl::stream_base::client,
      [self](const boost::system::error_code& ec) {
        self->HandleHandshake(ec ? ec.value() : 0,
                              ec ? ec.message() : std::string());
      });
}

void AsyncHttpClientImpl::HandleHandshake(int32_t error,
                                          const std::string& message) {
  if (!Alive("HandleHandshake"))
    return;
  if (error != 0) {
    const long verify =
        SSL_get_verify_result(io_objects_->stream->native_handle());
    const std::string text =
        message + ahci::kSslErrorCode + std::to_string(verify);
    // The cause in words: the certificate's verification result when it was
    // the certificate that failed, else the TLS layer's message.
    std::string cause;
    if (verify == X509_V_ERR_HOSTNAME_MISMATCH ||
        verify == X509_V_ERR_IP_ADDRESS_MISMATCH) {
      cause = "certificate does not match the host " + host_;
    } else if (verify != X509_V_OK) {
      cause = std::string("certificate not trusted: ") +
              X509_verify_cert_error_string(verify);
    } else {
      cause = "handshake refused: " + message;
    }
    HTTP_LOG(kEngineLogError, "HandleHandshake")
        << "Http handshake failed, url: " << url_ << ", " << cause
        << ", code: " << error << ", message: " << text;
    Finish(error, text);
    return;
  }
  ReportPhase(kHttpPhaseTlsHandshaked, std::string());
  auto self = shared_from_this();
  auto written = [self](const boost::system::error_code& ec, size_t) {
    if (!self->Alive("HandleWriteRequest"))
      return;
    if (ec) {
      self->Finish(ec.value(), ec.message());
      return;
    }
    self->HandleWriteRequest();
  };
  if (tls_)
    boost::asio::async_write(*io_objects_->stream,
                             boost::asio::buffer(request_), written);
  else
    boost::asio::async_write(*io_objects_->socket,
                             boost::asio::buffer(request_), written);
}

void AsyncHttpClientImpl::HandleWriteRequest() {
  ReportPhase(kHttpPhaseContentSent, std::string());
  reader_ = std::make_unique<HttpResponseReader>(this);
  read_buffer_.resize(ahci::kReadBufferSize);
  ReadSome();
}

void AsyncHttpClientImpl::ReadSome() {
  auto self = shared_from_this();
  auto on_read = [self](const boost::system::error_code& ec, size_t size) {
    const bool end = ec == boost::asio::error::eof ||
                     ec == boost::asio::ssl::error::stream_truncated;
    self->HandleRead(ec && !end ? ec.value() : 0,
                     ec ? ec.message() : std::string(), end, size);
  };
  if (tls_)
    io_objects_->stream->async_read_some(boost::asio::buffer(read_buffer_),
                                         on_read);
  else
    io_objects_->socket->async_read_some(boost::asio::buffer(read_buffer_),
                                         on_read);
}

void AsyncHttpClientImpl::HandleRead(int32_t error,
                                     const std::string& message,
                                     bool end_of_stream,
                                     size_t size) {
  const char* function =
      reader_->in_body() ? "HandleReadContent" : "HandleReadHeaders";
  if (!Alive(function))
    return;
  // After the result (a timeout) nothing more is read; the connection stays
  // open until Stop.
  if (delivered_.load())
    return;
  if (size > 0) {
    reader_->Feed(read_buffer_.data(), size);
    if (reader_->done())
      return;
  }
  if (end_of_stream) {
    // A body without Content-Length, or shorter than announced, ends with
    // the connection; before the headers the end is a read error.
    if (!reader_->End())
      Finish(static_cast<int32_t>(boost::asio::error::eof), message);
    return;
  }
  if (error != 0) {
    Finish(error, message);
    return;
  }
  ReadSome();
}

void AsyncHttpClientImpl::OnStatusLine() {
  ReportPhase(kHttpPhaseServerResponse, std::string());
}

bool AsyncHttpClientImpl::OnBody(const char* data, size_t size) {
  content_length_.store(reader_->content_length());
  if (response_mode_.load() == 1) {
    result_signal_.Emit(kHttpResultPiece, std::string(data, size));
    return true;
  }
  if (downloading_) {
    file_.write(data, static_cast<std::streamsize>(size));
    return true;
  }
  if (body_.size() + size > ahci::kMaxBodyInMemory) {
    HTTP_LOG(kEngineLogError, "HandleReadContent")
        << "Http response body too large, url: " << url_;
    Finish(kHttpResultBadResponse, "response body too large");
    return false;
  }
  body_.append(data, size);
  return true;
}

void AsyncHttpClientImpl::OnComplete(int32_t status) {
  content_length_.store(reader_->content_length());
  Finish(status, body_);
}

void AsyncHttpClientImpl::OnInvalid(const std::string& data) {
  HTTP_LOG(kEngineLogError, reader_->status() == 0 ? "HandleReadStatusLine"
                                                   : "HandleReadHeaders")
      << "Http invalid response, url: " << url_;
  Finish(kHttpResultBadResponse, data);
}

void AsyncHttpClientImpl::HandleProxyConnect() {
  if (!Alive("HandleProxyConnect"))
    return;
  ReportPhase(kHttpPhaseProxyConnected, proxy_.host);
  const std::string target = host_ + ":" + std::to_string(port_);
  proxy_request_ = "CONNECT " + target + " HTTP/1.1\r\n";
  proxy_request_ += "Host: " + target + "\r\n";
  proxy_request_ += "User-Agent: vexortc_sdk/1.0\r\n";
  proxy_request_ += "Proxy-Authorization: Basic " +
                    ahci::Base64(proxy_.user_name + ":" + proxy_.password) +
                    "\r\n";
  proxy_request_ += "\r\n";
  HTTP_LOG(kEngineLogInfo, "HandleProxyConnect")
      << "Http proxy write start, host: " << host_ << ", port: " << port_;
  auto self = shared_from_this();
  boost::asio::async_write(
      io_objects_->lowest(), boost::asio::buffer(proxy_request_),
      [self](const boost::system::error_code& ec, size_t) {
        if (!self->Alive("HandleProxyWrite"))
          return;
        if (ec) {
          self->OnProxyFailed(ec.value(), "write err: " + ec.message());
          return;
        }
        self->HandleProxyWrite();
      });
}

void AsyncHttpClientImpl::HandleProxyWrite() {
  auto self = shared_from_this();
  boost::asio::async_read_until(
      io_objects_->lowest(),
      boost::asio::dynamic_buffer(proxy_response_, ahci::kMaxProxyResponse),
      "\r\n\r\n", [self](const boost::system::error_code& ec, size_t) {
        if (!self->Alive("HandleProxyRead"))
          return;
        if (ec) {
          self->OnProxyFailed(ec.value(), "resp err: " + ec.message());
          return;
        }
        self->HandleProxyRead();
      });
}

void AsyncHttpClientImpl::HandleProxyRead() {
  std::string version;
  int32_t status = 0;
  const size_t line_end = proxy_response_.find("\r\n");
  HttpResponseReader::ReadStatusLine(proxy_response_.substr(0, line_end),
                                     &version, &status);
  if (status != 200) {
    OnProxyFailed(0, "resp code:" + std::to_string(status));
    return;
  }
  boost::system::error_code ignored;
  io_objects_->proxy_timer.cancel(ignored);
  ReportPhase(kHttpPhaseProxyTunnelComplete, proxy_.host);
  HandleConnect();
  proxy_state_signal_.Emit(kHttpProxyStateUp);
}

void AsyncHttpClientImpl::OnProxyFailed(int32_t code,
                                        const std::string& message) {
  HTTP_LOG(kEngineLogError, "OnProxyFailed")
      << "Http proxy failed, url: " << url_ << ", code: " << code
      << ", message: " << message;
  std::call_once(proxy_failed_once_, [&] {
    ReportPhase(kHttpPhaseProxyFailed, message);
    // The state goes out before the result: the owner may release the
    // client on the result (from its own thread, at once), which drops
    // every subscriber, and the "failed" state would then be lost.
    proxy_state_signal_.Emit(kHttpProxyStateFailed);
    Finish(code, message);
  });
}

void AsyncHttpClientImpl::Finish(int32_t code, const std::string& data) {
  if (downloading_) {
    if (file_.is_open()) {
      file_.flush();
      file_.close();
    }
    downloading_ = false;
    if (code == 200) {
      if (std::rename(temporary_path_.c_str(), target_path_.c_str()) != 0) {
        std::remove(temporary_path_.c_str());
        HTTP_LOG(kEngineLogError, "Finish")
            << "Http download, error_msg: move failed, file: "
            << temporary_path_;
        code = kHttpResultMoveFileFailed;
      }
    } else {
      std::remove(temporary_path_.c_str());
    }
  }
  if (io_objects_) {
    boost::system::error_code ignored;
    io_objects_->overall_timer.cancel(ignored);
    io_objects_->resolve_timer.cancel(ignored);
  }
  if (delivered_.exchange(true))
    return;
  result_signal_.Emit(code,
                      code == kHttpResultMoveFileFailed ? std::string() : data);
}

void AsyncHttpClientImpl::Stop() {
  cancelled_.store(true);
  delivered_.store(true);
  if (!io_)
    return;
  auto self = shared_from_this();
  boost::asio::post(*io_, [self] { self->Close(); });
}

void AsyncHttpClientImpl::Close() {
  if (io_objects_) {
    boost::system::error_code ignored;
    io_objects_->overall_timer.cancel(ignored);
    io_objects_->resolve_timer.cancel(ignored);
    io_objects_->proxy_timer.cancel(ignored);
    if (io_objects_->stream)
      io_objects_->stream->next_layer().close(ignored);
    if (io_objects_->socket)
      io_objects_->socket->close(ignored);
  }
  started_.store(false);
}

void AsyncHttpClientImpl::ReleaseIo() {
  cancelled_.store(true);
  delivered_.store(true);
  io_objects_.reset();
  io_.reset();
}

}  // namespace vexo
