#include "base/rtc/socket_adapters.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/checks.h"
#include "base/rtc/http_common.h"
#include "base/rtc/logging.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/time_utils.h"
#include "base/rtc/zero_memory.h"

namespace rtc {

AsyncSocketAdapter::AsyncSocketAdapter(Socket* socket) {
  Attach(socket);
}

AsyncSocketAdapter::~AsyncSocketAdapter() {
  delete socket_;
}

void AsyncSocketAdapter::Attach(Socket* socket) {
  RTC_DCHECK(!socket_);
  socket_ = socket;
  if (socket_) {
    socket_->SignalConnectEvent.Connect(this,
                                        &AsyncSocketAdapter::OnConnectEvent);
    socket_->SignalReadEvent.Connect(this, &AsyncSocketAdapter::OnReadEvent);
    socket_->SignalWriteEvent.Connect(this, &AsyncSocketAdapter::OnWriteEvent);
    socket_->SignalCloseEvent.Connect(this, &AsyncSocketAdapter::OnCloseEvent);
  }
}

SocketAddress AsyncSocketAdapter::GetLocalAddress() const {
  return socket_->GetLocalAddress();
}

SocketAddress AsyncSocketAdapter::GetRemoteAddress() const {
  return socket_->GetRemoteAddress();
}

int AsyncSocketAdapter::Bind(const SocketAddress& addr) {
  return socket_->Bind(addr);
}

int AsyncSocketAdapter::Connect(const SocketAddress& addr) {
  return socket_->Connect(addr);
}

int AsyncSocketAdapter::Send(const void* pv, size_t cb) {
  return socket_->Send(pv, cb);
}

int AsyncSocketAdapter::SendTo(const void* pv,
                               size_t cb,
                               const SocketAddress& addr) {
  return socket_->SendTo(pv, cb, addr);
}

int AsyncSocketAdapter::Recv(void* pv, size_t cb, int64_t* timestamp) {
  return socket_->Recv(pv, cb, timestamp);
}

int AsyncSocketAdapter::RecvFrom(void* pv,
                                 size_t cb,
                                 SocketAddress* paddr,
                                 int64_t* timestamp) {
  return socket_->RecvFrom(pv, cb, paddr, timestamp);
}

int AsyncSocketAdapter::Listen(int backlog) {
  return socket_->Listen(backlog);
}

Socket* AsyncSocketAdapter::Accept(SocketAddress* paddr) {
  return socket_->Accept(paddr);
}

int AsyncSocketAdapter::Close() {
  return socket_->Close();
}

int AsyncSocketAdapter::GetError() const {
  return socket_->GetError();
}

void AsyncSocketAdapter::SetError(int error) {
  return socket_->SetError(error);
}

Socket::ConnState AsyncSocketAdapter::GetState() const {
  return socket_->GetState();
}

int AsyncSocketAdapter::GetOption(Option opt, int* value) {
  return socket_->GetOption(opt, value);
}

int AsyncSocketAdapter::SetOption(Option opt, int value) {
  return socket_->SetOption(opt, value);
}

bool AsyncSocketAdapter::RebindToNetwork() {
  return socket_->RebindToNetwork();
}

void AsyncSocketAdapter::OnConnectEvent(Socket* /*socket*/) {
  SignalConnectEvent(this);
}

void AsyncSocketAdapter::OnReadEvent(Socket* /*socket*/) {
  SignalReadEvent(this);
}

void AsyncSocketAdapter::OnWriteEvent(Socket* /*socket*/) {
  SignalWriteEvent(this);
}

void AsyncSocketAdapter::OnCloseEvent(Socket* /*socket*/, int err) {
  SignalCloseEvent(this, err);
}

///////////////////////////////////////////////////////////////////////////////

BufferedReadAdapter::BufferedReadAdapter(Socket* socket, size_t size)
    : AsyncSocketAdapter(socket), buffer_(new char[size]), buffer_size_(size) {}

BufferedReadAdapter::~BufferedReadAdapter() {
  delete[] buffer_;
}

int BufferedReadAdapter::Send(const void* buffer, size_t len) {
  if (buffering_) {
    // Nothing may pass before the handshake has finished.
    socket_->SetError(EWOULDBLOCK);
    return -1;
  }
  return AsyncSocketAdapter::Send(buffer, len);
}

int BufferedReadAdapter::Recv(void* buffer, size_t len, int64_t* timestamp) {
  if (buffering_) {
    socket_->SetError(EWOULDBLOCK);
    return -1;
  }

  size_t read = 0;
  if (data_len_) {
    read = std::min(len, data_len_);
    memcpy(buffer, buffer_, read);
    data_len_ -= read;
    if (data_len_ > 0)
      memmove(buffer_, buffer_ + read, data_len_);
    buffer = static_cast<char*>(buffer) + read;
    len -= read;
  }

  // Read the wrapped socket too, even with no room left, so that its
  // readiness is re-armed.
  int res = AsyncSocketAdapter::Recv(buffer, len, timestamp);
  if (res >= 0)
    return res + static_cast<int>(read);
  if (read > 0)
    return static_cast<int>(read);
  return res;
}

void BufferedReadAdapter::BufferInput(bool on) {
  buffering_ = on;
}

void BufferedReadAdapter::OnReadEvent(Socket* socket) {
  RTC_DCHECK(socket == socket_);

  if (!buffering_) {
    AsyncSocketAdapter::OnReadEvent(socket);
    return;
  }

  if (data_len_ >= buffer_size_) {
    RTC_LOG(LS_ERROR) << "Input buffer overflow";
    data_len_ = 0;
  }

  int len =
      socket_->Recv(buffer_ + data_len_, buffer_size_ - data_len_, nullptr);
  if (len < 0) {
    RTC_LOG_ERR(LS_INFO) << "Recv";
    return;
  }

  data_len_ += len;

  ProcessInput(buffer_, &data_len_);
}

///////////////////////////////////////////////////////////////////////////////

// SSL 2.0 record with a CLIENT-HELLO for version 3.1: 15 cipher specs, no
// session id, a 16-octet challenge.
const uint8_t AsyncPseudoTlsSocket::kSslClientHello[72] = {
    0x80, 0x46,                                            // record length 70
    0x01,                                                  // CLIENT-HELLO
    0x03, 0x01,                                            // version 3.1
    0x00, 0x2d,                                            // cipher specs 45
    0x00, 0x00,                                            // session id 0
    0x00, 0x10,                                            // challenge 16
    0x01, 0x00, 0x80, 0x03, 0x00, 0x80, 0x07, 0x00, 0xc0,  // cipher specs
    0x06, 0x00, 0x40, 0x02, 0x00, 0x80, 0x04, 0x00, 0x80,  //
    0x00, 0x00, 0x04, 0x00, 0xfe, 0xff, 0x00, 0x00, 0x0a,  //
    0x00, 0xfe, 0xfe, 0x00, 0x00, 0x09, 0x00, 0x00, 0x64,  //
    0x00, 0x00, 0x62, 0x00, 0x00, 0x03, 0x00, 0x00, 0x06,  //
    0x1f, 0x17, 0x0c, 0xa6, 0x2f, 0x00, 0x78, 0xfc,        // challenge
    0x46, 0x55, 0x2e, 0xb1, 0x83, 0x39, 0xf1, 0xea,        //
};

// TLS 1.0 handshake record holding a ServerHello: fixed random and session
// id, cipher suite 0x0004, no compression.
const uint8_t AsyncPseudoTlsSocket::kSslServerHello[79] = {
    0x16,                                            // handshake record
    0x03, 0x01,                                      // version 3.1
    0x00, 0x4a,                                      // record length 74
    0x02,                                            // ServerHello
    0x00, 0x00, 0x46,                                // length 70
    0x03, 0x01,                                      // version 3.1
    0x42, 0x85, 0x45, 0xa7, 0x27, 0xa9, 0x5d, 0xa0,  // random
    0xb3, 0xc5, 0xe7, 0x53, 0xda, 0x48, 0x2b, 0x3f,  //
    0xc6, 0x5a, 0xca, 0x89, 0xc1, 0x58, 0x52, 0xa1,  //
    0x78, 0x3c, 0x5b, 0x17, 0x46, 0x00, 0x85, 0x3f,  //
    0x20,                                            // session id length 32
    0x0e, 0xd3, 0x06, 0x72, 0x5b, 0x5b, 0x1b, 0x5f,  // session id
    0x15, 0xac, 0x13, 0xf9, 0x88, 0x53, 0x9d, 0x9b,  //
    0xe8, 0x3d, 0x7b, 0x0c, 0x30, 0x32, 0x6e, 0x38,  //
    0x4d, 0xa2, 0x75, 0x57, 0x41, 0x6c, 0x34, 0x5c,  //
    0x00, 0x04,                                      // cipher suite
    0x00,                                            // compression
};

AsyncPseudoTlsSocket::AsyncPseudoTlsSocket(Socket* socket)
    : BufferedReadAdapter(socket, 1024) {}

int AsyncPseudoTlsSocket::Connect(const SocketAddress& addr) {
  // Nothing may pass before the handshake has finished.
  BufferInput(true);
  return BufferedReadAdapter::Connect(addr);
}

void AsyncPseudoTlsSocket::OnConnectEvent(Socket* socket) {
  RTC_DCHECK(socket == socket_);
  // The user's connect event waits for the ServerHello.
  DirectSend(kSslClientHello, sizeof(kSslClientHello));
}

void AsyncPseudoTlsSocket::ProcessInput(char* data, size_t* len) {
  if (*len < sizeof(kSslServerHello))
    return;

  if (memcmp(kSslServerHello, data, sizeof(kSslServerHello)) != 0) {
    Close();
    SignalCloseEvent(this, 0);
    return;
  }

  *len -= sizeof(kSslServerHello);
  if (*len > 0)
    memmove(data, data + sizeof(kSslServerHello), *len);

  bool remainder = (*len > 0);
  BufferInput(false);
  SignalConnectEvent(this);

  // Octets that came with the ServerHello are read by the user.
  if (remainder)
    SignalReadEvent(this);
}

///////////////////////////////////////////////////////////////////////////////

namespace {

// Logged once per process: the explanation after "Oops!".
bool g_unsupported_auth_logged = false;

bool StartsWithNoCase(const char* data, size_t len, const char* prefix) {
  size_t n = strlen(prefix);
  return len >= n && strncasecmp(data, prefix, n) == 0;
}

// A decimal number; anything after the digits is ignored.
size_t ParseContentLength(const char* text) {
  while (*text == ' ' || *text == '\t')
    ++text;
  size_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    size_t digit = static_cast<size_t>(*text - '0');
    if (value > (SIZE_MAX - digit) / 10)
      return SIZE_MAX;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

AsyncHttpsProxySocket::AsyncHttpsProxySocket(Socket* socket,
                                             const std::string& user_agent,
                                             const SocketAddress& proxy,
                                             const std::string& username,
                                             const CryptString& password)
    : BufferedReadAdapter(socket, 1024),
      proxy_(proxy),
      agent_(user_agent),
      user_(username),
      pass_(password) {}

AsyncHttpsProxySocket::~AsyncHttpsProxySocket() {
  delete context_;
  if (!headers_.empty())
    ExplicitZeroMemory(&headers_[0], headers_.size());
}

int AsyncHttpsProxySocket::Connect(const SocketAddress& addr) {
  RTC_LOG(LS_VERBOSE) << "AsyncHttpsProxySocket::Connect("
                      << proxy_.ToSensitiveString() << ")";
  ++generation_;
  dest_ = addr;
  state_ = kProxyInit;
  if (ShouldIssueConnect())
    BufferInput(true);
  return BufferedReadAdapter::Connect(proxy_);
}

SocketAddress AsyncHttpsProxySocket::GetRemoteAddress() const {
  return dest_;
}

int AsyncHttpsProxySocket::Close() {
  headers_.clear();
  state_ = kProxyError;
  dest_.Clear();
  delete context_;
  context_ = nullptr;
  return BufferedReadAdapter::Close();
}

Socket::ConnState AsyncHttpsProxySocket::GetState() const {
  if (state_ < kProxyTunnel)
    return CS_CONNECTING;
  if (state_ == kProxyTunnel)
    return CS_CONNECTED;
  return CS_CLOSED;
}

void AsyncHttpsProxySocket::OnConnectEvent(Socket* socket) {
  RTC_LOG(LS_VERBOSE) << "AsyncHttpsProxySocket::OnConnectEvent";
  if (!ShouldIssueConnect()) {
    // Plain relay: the proxy connection is the connection.
    state_ = kProxyTunnel;
    BufferedReadAdapter::OnConnectEvent(socket);
    return;
  }
  SendRequest();
}

void AsyncHttpsProxySocket::OnCloseEvent(Socket* socket, int err) {
  RTC_LOG(LS_VERBOSE) << "AsyncHttpsProxySocket::OnCloseEvent(" << err << ")";
  if (state_ == kProxyWaitClose && err == 0) {
    // The proxy closed after a challenge: reconnect and answer it. A
    // reconnection that fails at once must reach the user, who waits.
    state_ = kProxyError;
    if (Connect(dest_) < 0)
      Error(GetError());
  } else {
    BufferedReadAdapter::OnCloseEvent(socket, err);
  }
}

void AsyncHttpsProxySocket::ProcessInput(char* data, size_t* len) {
  const int generation = generation_;
  size_t start = 0;
  for (size_t pos = start; state_ < kProxyTunnel && pos < *len;) {
    if (state_ == kProxySkipBody) {
      size_t consume = std::min(*len - pos, content_length_);
      pos += consume;
      start = pos;
      content_length_ -= consume;
      if (content_length_ == 0)
        EndResponse();
      if (generation != generation_)
        break;
      continue;
    }

    if (data[pos++] != '\n')
      continue;

    size_t line_len = pos - start - 1;
    if (line_len > 0 && data[start + line_len - 1] == '\r')
      --line_len;
    data[start + line_len] = 0;
    ProcessLine(data + start, line_len);
    start = pos;
    if (generation != generation_)
      break;
  }

  if (generation != generation_) {
    // The connection was replaced; what it sent is of no use.
    *len = 0;
    return;
  }

  *len -= start;
  if (*len > 0)
    memmove(data, data + start, *len);

  if (state_ != kProxyTunnel)
    return;

  bool remainder = (*len > 0);
  BufferInput(false);
  SignalConnectEvent(this);

  // Tunnel octets that followed the proxy's headers.
  if (remainder)
    SignalReadEvent(this);
}

bool AsyncHttpsProxySocket::ShouldIssueConnect() const {
  return force_connect_ || (dest_.port() != 80);
}

void AsyncHttpsProxySocket::SendRequest() {
  std::string request = "CONNECT " + dest_.ToString() + " HTTP/1.0\r\n";
  request += "User-Agent: " + agent_ + "\r\n";
  request += "Host: " + dest_.HostAsURIString() + "\r\n";
  request += "Content-Length: 0\r\n";
  request += "Proxy-Connection: Keep-Alive\r\n";
  std::string loggable = request;
  if (!headers_.empty()) {
    request += headers_;
    loggable += "Proxy-Authorization: <omitted>\r\n";
  }
  request += "\r\n";
  loggable += "\r\n";
  DirectSend(request.data(), request.size());
  ExplicitZeroMemory(&request[0], request.size());
  state_ = kProxyAwaitStatus;
  expect_close_ = true;
  content_length_ = 0;
  if (!headers_.empty())
    ExplicitZeroMemory(&headers_[0], headers_.size());
  headers_.clear();

  RTC_LOG(LS_VERBOSE) << "AsyncHttpsProxySocket >> " << loggable;
}

void AsyncHttpsProxySocket::ProcessLine(char* data, size_t len) {
  RTC_LOG(LS_VERBOSE) << "AsyncHttpsProxySocket << " << data;

  if (len == 0) {
    if (state_ == kProxyTunnelHeaders) {
      state_ = kProxyTunnel;
    } else if (state_ == kProxyErrorHeaders) {
      Error(defer_error_);
      return;
    } else if (state_ == kProxySkipHeaders) {
      if (content_length_) {
        state_ = kProxySkipBody;
      } else {
        EndResponse();
        return;
      }
    } else {
      if (!unknown_mechanisms_.empty() && !g_unsupported_auth_logged) {
        g_unsupported_auth_logged = true;
        RTC_LOG(LS_ERROR)
            << "Oops!\n\n"
               "The HTTP proxy asked for an authentication scheme this "
               "program does not support. Please report the proxy's "
               "unsupported authentication schemes: "
            << unknown_mechanisms_;
      }
      // Unexpected end of headers.
      Error(0);
      return;
    }
  } else if (state_ == kProxyAwaitStatus) {
    unsigned int code;
    if (sscanf(data, "HTTP/%*u.%*u %u", &code) != 1) {
      Error(0);
      return;
    }
    switch (code) {
      case 200:
        state_ = kProxyTunnelHeaders;
        return;
      case 407:  // Proxy Authentication Required.
        state_ = kProxyAuthHeaders;
        return;
      default:
        defer_error_ = 0;
        state_ = kProxyErrorHeaders;
        return;
    }
  } else if (state_ == kProxyAuthHeaders &&
             StartsWithNoCase(data, len, "Proxy-Authenticate:")) {
    std::string response, auth_method;
    switch (HttpAuthenticate(data + 19, len - 19, proxy_, "CONNECT", "/", user_,
                             pass_, context_, response, auth_method)) {
      case kHttpAuthIgnore:
        RTC_LOG(LS_VERBOSE) << "Ignoring Proxy-Authenticate: " << auth_method;
        if (!unknown_mechanisms_.empty())
          unknown_mechanisms_.append(", ");
        unknown_mechanisms_.append(auth_method);
        break;
      case kHttpAuthResponse:
        headers_ = "Proxy-Authorization: ";
        headers_.append(response);
        headers_.append("\r\n");
        ExplicitZeroMemory(&response[0], response.size());
        state_ = kProxySkipHeaders;
        unknown_mechanisms_.clear();
        break;
      case kHttpAuthCredentials:
        defer_error_ = EACCES;
        state_ = kProxyErrorHeaders;
        unknown_mechanisms_.clear();
        break;
      case kHttpAuthError:
        defer_error_ = 0;
        state_ = kProxyErrorHeaders;
        unknown_mechanisms_.clear();
        break;
    }
  } else if (StartsWithNoCase(data, len, "Content-Length:")) {
    content_length_ = ParseContentLength(data + 15);
  } else if (StartsWithNoCase(data, len, "Proxy-Connection: Keep-Alive")) {
    expect_close_ = false;
  }
}

void AsyncHttpsProxySocket::EndResponse() {
  if (!expect_close_) {
    SendRequest();
    return;
  }

  // The proxy closes the connection after this response: close it ourselves
  // and reconnect with the authorization line.
  state_ = kProxyWaitClose;
  BufferedReadAdapter::Close();
  OnCloseEvent(this, 0);
}

void AsyncHttpsProxySocket::Error(int error) {
  BufferInput(false);
  Close();
  SetError(error);
  SignalCloseEvent(this, error);
}

///////////////////////////////////////////////////////////////////////////////

namespace {

const char* SocksCommandReportName(int command) {
  switch (command) {
    case AsyncSocksProxySocket::kCmdConnect:
      return "CONNECT";
    case AsyncSocksProxySocket::kCmdBind:
      return "BIND";
    case AsyncSocksProxySocket::kCmdUdpAssociate:
      return "UDP_ASSOCIATE";
    default:
      return "";
  }
}

}  // namespace

AsyncSocksProxySocket::AsyncSocksProxySocket(Socket* socket,
                                             const SocketAddress& proxy,
                                             const std::string& username,
                                             const std::string& password,
                                             int command)
    : BufferedReadAdapter(socket, 2048),
      proxy_(proxy),
      user_(username),
      pass_(password),
      command_(command) {}

AsyncSocksProxySocket::~AsyncSocksProxySocket() {
  if (state_ <= kSocksCommand && !final_reported_)
    ReportState(kReportClosed);
  if (!pass_.empty())
    ExplicitZeroMemory(&pass_[0], pass_.size());
}

int AsyncSocksProxySocket::Connect(const SocketAddress& addr) {
  dest_ = addr;
  state_ = kSocksInit;
  start_ms_ = TimeMillis();
  final_reported_ = false;
  ReportState(kReportConnecting);
  BufferInput(true);
  int ret = BufferedReadAdapter::Connect(proxy_);
  RTC_LOG(LS_INFO) << "Socks5 proxy tcp connect start " << proxy_.ToString();
  if (ret < 0) {
    Close();
    ReportState(kReportConnectFailed);
    RTC_LOG(LS_WARNING) << "Socks5 proxy tcp connect fail, ret " << ret
                        << ", proxy address: " << proxy_.ToString();
  }
  return ret;
}

SocketAddress AsyncSocksProxySocket::GetRemoteAddress() const {
  return dest_;
}

int AsyncSocksProxySocket::Close() {
  RTC_LOG(LS_INFO) << "Close socks5 proxy socket";
  state_ = kSocksError;
  dest_.Clear();
  return BufferedReadAdapter::Close();
}

Socket::ConnState AsyncSocksProxySocket::GetState() const {
  if (state_ < kSocksTunnel)
    return CS_CONNECTING;
  if (state_ == kSocksTunnel)
    return CS_CONNECTED;
  return CS_CLOSED;
}

void AsyncSocksProxySocket::ReportState(int state) {
  RTC_LOG(LS_INFO) << "Socks5, send connect event, connect state:" << state;
  if (state >= kReportCommandAccepted)
    final_reported_ = true;
  NetEventSink* sink = NetEventSink::Current();
  if (sink) {
    sink->OnProxyEvent(proxy_.ToString(), GetLocalAddress().ToString(),
                       dest_.ToString(), SocksCommandReportName(command_),
                       state, TimeMillis() - start_ms_);
  }
}

void AsyncSocksProxySocket::OnConnectEvent(Socket* /*socket*/) {
  SendHello();
}

void AsyncSocksProxySocket::OnCloseEvent(Socket* socket, int err) {
  if (state_ == kSocksTunnel && command_ == kCmdConnect) {
    // The tunnel stands: its end is the user's business, clean or not.
    BufferedReadAdapter::OnCloseEvent(socket, err);
    return;
  }
  if (command_ == kCmdConnect && state_ < kSocksTunnel) {
    // A CONNECT user waits for the connect event: a proxy connection that
    // ends before the tunnel stands, refused or hung up, must reach it as a
    // close, or it would wait forever.
    Close();
    RTC_LOG(LS_WARNING) << "Socks5 OnCloseEvent (" << strerror(err) << ")";
    ReportState(kReportClosed);
    SignalCloseEvent(this, err);
    return;
  }
  if (err == 0)
    return;
  Close();
  RTC_LOG(LS_WARNING) << "Socks5 OnCloseEvent (" << strerror(err) << ")";
  ReportState(kReportClosed);
}

void AsyncSocksProxySocket::ProcessInput(char* data, size_t* len) {
  RTC_DCHECK(state_ < kSocksTunnel);

  BufferReader response(data, *len, ORDER_NETWORK);

  if (state_ == kSocksHello) {
    uint8_t ver, method;
    if (!response.ReadUInt8(&ver) || !response.ReadUInt8(&method)) {
      RTC_LOG(LS_ERROR) << "Socks5 hello ack illegal format";
      ReportState(kReportBadReply);
      return;
    }
    if (ver != 5) {
      Error(0);
      ReportState(kReportBadReply);
      RTC_LOG(LS_ERROR) << "Socks5 hello ack error version:"
                        << static_cast<int>(ver);
      return;
    }
    if (method == 0) {
      SendConnect();
    } else if (method == 2) {
      if (user_.empty() || pass_.empty()) {
        Error(0);
        ReportState(kReportCredentialsMissing);
        RTC_LOG(LS_ERROR) << "Socks5 user or password is null";
        return;
      }
      SendAuth();
    } else {
      Error(0);
      ReportState(kReportBadReply);
      RTC_LOG(LS_ERROR) << "Socks5 hello ack error method:"
                        << static_cast<int>(method);
      return;
    }
  } else if (state_ == kSocksAuth) {
    uint8_t ver, status;
    if (!response.ReadUInt8(&ver) || !response.ReadUInt8(&status)) {
      ReportState(kReportBadReply);
      RTC_LOG(LS_ERROR) << "Socks5 auth ack illegal format";
      return;
    }
    if (ver != 1 || status != 0) {
      Error(EACCES);
      ReportState(kReportAuthRejected);
      RTC_LOG(LS_ERROR) << "Socks5 auth ack fail status:"
                        << static_cast<int>(status)
                        << ", ver:" << static_cast<int>(ver);
      return;
    }
    SendConnect();
  } else if (state_ == kSocksCommand) {
    uint8_t ver, rep, rsv, atyp;
    if (!response.ReadUInt8(&ver) || !response.ReadUInt8(&rep) ||
        !response.ReadUInt8(&rsv) || !response.ReadUInt8(&atyp)) {
      RTC_LOG(LS_ERROR) << "Socks5 connect ack illegal format";
      ReportState(kReportBadReply);
      return;
    }
    if (ver != 5 || rep != 0) {
      ReportState(kReportBadReply);
      RTC_LOG(LS_ERROR) << "Socks5 connect ack fail rep:"
                        << static_cast<int>(rep)
                        << ", ver:" << static_cast<int>(ver);
      Error(0);
      return;
    }

    uint16_t port;
    if (atyp == 1) {
      uint32_t addr;
      if (!response.ReadUInt32(&addr) || !response.ReadUInt16(&port)) {
        ReportState(kReportBadReply);
        RTC_LOG(LS_ERROR) << "Socks5 connect ack addr illegal format";
        return;
      }
      bound_ = SocketAddress(addr, port);
      RTC_LOG(LS_INFO) << "Socks5 udp bind success, addr: "
                       << bound_.ToString();
    } else if (atyp == 3) {
      uint8_t length;
      std::string addr;
      if (!response.ReadUInt8(&length) || !response.ReadString(&addr, length) ||
          !response.ReadUInt16(&port)) {
        ReportState(kReportBadReply);
        RTC_LOG(LS_ERROR) << "Socks5 connect ack illegal addr or port";
        return;
      }
      RTC_LOG(LS_VERBOSE) << "Bound on " << addr << ":" << port;
      bound_ = SocketAddress(addr, port);
    } else if (atyp == 4) {
      in6_addr addr;
      if (!response.ReadOctets(reinterpret_cast<char*>(&addr), sizeof(addr)) ||
          !response.ReadUInt16(&port)) {
        ReportState(kReportBadReply);
        RTC_LOG(LS_ERROR) << "Socks5 connect ack illegal addr or port";
        return;
      }
      RTC_LOG(LS_VERBOSE) << "Bound on <IPV6>:" << port;
      bound_ = SocketAddress(IPAddress(addr), port);
    } else {
      Error(0);
      ReportState(kReportBadReply);
      RTC_LOG(LS_ERROR) << "Socks5 connect ack invalid atype: "
                        << static_cast<int>(atyp);
      return;
    }

    state_ = kSocksTunnel;
  }

  // Consume parsed data.
  *len = response.Length();
  memmove(data, response.Data(), *len);

  if (state_ != kSocksTunnel)
    return;

  BufferInput(false);
  SignalProxyBound(this, bound_);
  ReportState(kReportCommandAccepted);
  // Octets that followed the reply stay buffered for the next Recv; a
  // CONNECT tunnel is now an ordinary connected socket to its user.
  if (command_ == kCmdConnect && state_ == kSocksTunnel) {
    SignalConnectEvent(this);
    if (*len > 0)
      SignalReadEvent(this);
  }
}

void AsyncSocksProxySocket::SendHello() {
  std::string request;
  request.push_back(5);  // Version.
  if (user_.empty()) {
    request.push_back(1);  // One method.
    request.push_back(0);  // No authentication.
  } else {
    request.push_back(2);  // Two methods.
    request.push_back(0);  // No authentication.
    request.push_back(2);  // User name and password.
  }
  DirectSend(request.data(), request.size());
  RTC_LOG(LS_INFO) << "send hello to proxy server " << proxy_.ToString();
  state_ = kSocksHello;
  ReportState(kReportHelloSent);
}

void AsyncSocksProxySocket::SendAuth() {
  // Lengths are one octet each.
  size_t user_len = std::min<size_t>(user_.size(), 255);
  size_t pass_len = std::min<size_t>(pass_.size(), 255);
  std::string request;
  request.reserve(3 + user_len + pass_len);
  request.push_back(1);  // Version.
  request.push_back(static_cast<char>(user_len));
  request.append(user_, 0, user_len);
  request.push_back(static_cast<char>(pass_len));
  request.append(pass_, 0, pass_len);
  DirectSend(request.data(), request.size());
  ExplicitZeroMemory(&request[0], request.size());
  RTC_LOG(LS_INFO) << "send auth to proxy server " << proxy_.ToString()
                   << ", user: " << user_;
  state_ = kSocksAuth;
  ReportState(kReportAuthSent);
}

void AsyncSocksProxySocket::SendConnect() {
  std::string request;
  request.push_back(5);  // Version.
  const char* name;
  if (command_ == kCmdConnect) {
    name = "CONNECT";
    request.push_back(1);
    request.push_back(0);  // Reserved.
    if (dest_.IsUnresolvedIP()) {
      std::string hostname = dest_.hostname().substr(0, 255);
      request.push_back(3);
      request.push_back(static_cast<char>(hostname.size()));
      request.append(hostname);
    } else if (dest_.ipaddr().family() == AF_INET6) {
      in6_addr addr = dest_.ipaddr().ipv6_address();
      request.push_back(4);
      request.append(reinterpret_cast<const char*>(&addr), sizeof(addr));
    } else {
      uint32_t ip = dest_.ipaddr().v4AddressAsHostOrderInteger();
      request.push_back(1);
      request.push_back(static_cast<char>(ip >> 24));
      request.push_back(static_cast<char>(ip >> 16));
      request.push_back(static_cast<char>(ip >> 8));
      request.push_back(static_cast<char>(ip));
    }
    request.push_back(static_cast<char>(dest_.port() >> 8));
    request.push_back(static_cast<char>(dest_.port() & 0xFF));
  } else if (command_ == kCmdUdpAssociate) {
    name = "UDP ASSOCIATE";
    request.push_back(3);
    request.push_back(0);  // Reserved.
    int family = GetLocalAddress().ipaddr().family();
    if (family == AF_INET) {
      request.push_back(1);
      request.append(4, '\0');
    } else if (family == AF_INET6) {
      request.push_back(4);
      request.append(16, '\0');
    }
    request.append(2, '\0');  // Port 0.
  } else if (command_ == kCmdBind) {
    RTC_LOG(LS_ERROR) << "not supported cmd: " << command_;
    Error(0);
    return;
  } else {
    RTC_LOG(LS_ERROR) << "invalid socks cmd: " << command_;
    Error(0);
    return;
  }
  DirectSend(request.data(), request.size());
  RTC_LOG(LS_INFO) << "send cmd [" << name << "] to proxy server "
                   << proxy_.ToString();
  state_ = kSocksCommand;
  ReportState(kReportCommandSent);
}

void AsyncSocksProxySocket::Error(int error) {
  RTC_LOG(LS_ERROR) << "socks5 proxy socket error: " << error;
  state_ = kSocksError;
  BufferInput(false);
  Close();
  SetError(EACCES);
  SignalCloseEvent(this, error);
}

}  // namespace rtc
