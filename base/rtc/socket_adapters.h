#ifndef BASE_RTC_SOCKET_ADAPTERS_H_
#define BASE_RTC_SOCKET_ADAPTERS_H_

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "base/rtc/crypt_string.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket.h"
#include "base/rtc/socket_address.h"

namespace rtc {

struct HttpAuthContext;

// A Socket that owns another Socket and passes every operation and event
// straight through. Lives on the wrapped socket's thread.
class AsyncSocketAdapter : public Socket, public SignalReceiver {
 public:
  // Takes ownership of |socket| (may be null until Attach).
  explicit AsyncSocketAdapter(Socket* socket);
  ~AsyncSocketAdapter() override;
  AsyncSocketAdapter(const AsyncSocketAdapter&) = delete;
  AsyncSocketAdapter& operator=(const AsyncSocketAdapter&) = delete;

  void Attach(Socket* socket);

  SocketAddress GetLocalAddress() const override;
  SocketAddress GetRemoteAddress() const override;
  int Bind(const SocketAddress& addr) override;
  int Connect(const SocketAddress& addr) override;
  int Send(const void* pv, size_t cb) override;
  int SendTo(const void* pv, size_t cb, const SocketAddress& addr) override;
  int Recv(void* pv, size_t cb, int64_t* timestamp) override;
  int RecvFrom(void* pv,
               size_t cb,
               SocketAddress* paddr,
               int64_t* timestamp) override;
  int Listen(int backlog) override;
  Socket* Accept(SocketAddress* paddr) override;
  int Close() override;
  int GetError() const override;
  void SetError(int error) override;
  ConnState GetState() const override;
  int GetOption(Option opt, int* value) override;
  int SetOption(Option opt, int value) override;
  bool RebindToNetwork() override;

 protected:
  virtual void OnConnectEvent(Socket* socket);
  virtual void OnReadEvent(Socket* socket);
  virtual void OnWriteEvent(Socket* socket);
  virtual void OnCloseEvent(Socket* socket, int err);

  Socket* GetSocket() const { return socket_; }

  Socket* socket_ = nullptr;
};

// An adapter with a private input buffer. While buffering, it reads the
// wrapped socket itself and feeds ProcessInput, hiding the octets (and
// refusing Send/Recv) from the user; proxy handshakes run in this mode.
class BufferedReadAdapter : public AsyncSocketAdapter {
 public:
  BufferedReadAdapter(Socket* socket, size_t buffer_size);
  ~BufferedReadAdapter() override;

  int Send(const void* pv, size_t cb) override;
  int Recv(void* pv, size_t cb, int64_t* timestamp) override;

 protected:
  // Sends regardless of buffering (handshake octets).
  int DirectSend(const void* pv, size_t cb) {
    return AsyncSocketAdapter::Send(pv, cb);
  }
  void BufferInput(bool on = true);
  // Consumes a prefix of |data|; on return |*len| is what remains.
  virtual void ProcessInput(char* data, size_t* len) = 0;

  void OnReadEvent(Socket* socket) override;

 private:
  char* buffer_;
  size_t buffer_size_;
  size_t data_len_ = 0;
  bool buffering_ = false;
};

// Makes a TCP connection open like a TLS connection (a fixed ClientHello,
// then a fixed ServerHello from the relay) for relays that expect it.
class AsyncPseudoTlsSocket : public BufferedReadAdapter {
 public:
  static const uint8_t kSslClientHello[72];
  static const uint8_t kSslServerHello[79];

  explicit AsyncPseudoTlsSocket(Socket* socket);

  int Connect(const SocketAddress& addr) override;

 protected:
  void OnConnectEvent(Socket* socket) override;
  void ProcessInput(char* data, size_t* len) override;
};

// A TCP tunnel through an HTTP proxy (HTTP/1.0 CONNECT) with Basic and
// Digest authentication. The user sees one connect event when the tunnel
// stands, or one close event with an error.
class AsyncHttpsProxySocket : public BufferedReadAdapter {
 public:
  AsyncHttpsProxySocket(Socket* socket,
                        const std::string& user_agent,
                        const SocketAddress& proxy,
                        const std::string& username,
                        const CryptString& password);
  ~AsyncHttpsProxySocket() override;

  // Issue CONNECT even for destination port 80.
  void SetForceConnect(bool force) { force_connect_ = force; }

  int Connect(const SocketAddress& addr) override;
  SocketAddress GetRemoteAddress() const override;
  int Close() override;
  ConnState GetState() const override;

 protected:
  void OnConnectEvent(Socket* socket) override;
  void OnCloseEvent(Socket* socket, int err) override;
  void ProcessInput(char* data, size_t* len) override;

  bool ShouldIssueConnect() const;
  void SendRequest();
  void ProcessLine(char* data, size_t len);
  void EndResponse();
  void Error(int error);

 private:
  SocketAddress proxy_, dest_;
  std::string agent_, user_, headers_;
  CryptString pass_;
  bool force_connect_ = false;
  size_t content_length_ = 0;
  int defer_error_ = 0;
  bool expect_close_ = false;
  enum ProxyState {
    kProxyInit,
    kProxyAwaitStatus,
    kProxyAuthHeaders,
    kProxySkipHeaders,
    kProxyErrorHeaders,
    kProxyTunnelHeaders,
    kProxySkipBody,
    kProxyTunnel,
    kProxyWaitClose,
    kProxyError
  } state_ = kProxyError;
  HttpAuthContext* context_ = nullptr;
  std::string unknown_mechanisms_;
  // Bumped on every Connect, so input of an abandoned connection is dropped.
  int generation_ = 0;
};

// A connection through a SOCKS5 proxy (RFC 1928) with optional user name and
// password (RFC 1929), issuing CONNECT or UDP ASSOCIATE.
class AsyncSocksProxySocket : public BufferedReadAdapter {
 public:
  enum Command { kCmdConnect = 0, kCmdBind = 1, kCmdUdpAssociate = 2 };
  enum SocksState {
    kSocksInit = 0,
    kSocksHello = 1,
    kSocksAuth = 2,
    kSocksCommand = 3,
    kSocksTunnel = 4,
    kSocksError = 5,
  };
  // Numbers handed to the network event sink.
  enum ReportState {
    kReportConnecting = 1,
    kReportHelloSent = 2,
    kReportAuthSent = 3,
    kReportCommandSent = 4,
    kReportCommandAccepted = 5,
    kReportConnectFailed = 130,
    kReportClosed = 131,
    kReportAuthRejected = 132,
    kReportCredentialsMissing = 133,
    kReportBadReply = 134,
  };

  AsyncSocksProxySocket(Socket* socket,
                        const SocketAddress& proxy,
                        const std::string& username,
                        const std::string& password,
                        int command);
  ~AsyncSocksProxySocket() override;

  int Connect(const SocketAddress& addr) override;
  SocketAddress GetRemoteAddress() const override;
  int Close() override;
  ConnState GetState() const override;

  const SocketAddress& bound_address() const { return bound_; }
  int socks_state() const { return state_; }

  // Emitted once when the command reply is accepted, with the address the
  // proxy bound (the relay endpoint for UDP ASSOCIATE). A CONNECT tunnel
  // also emits SignalConnectEvent.
  Signal<AsyncSocksProxySocket*, const SocketAddress&> SignalProxyBound;

 protected:
  void OnConnectEvent(Socket* socket) override;
  void OnCloseEvent(Socket* socket, int err) override;
  void ProcessInput(char* data, size_t* len) override;

  void SendHello();
  void SendConnect();
  void SendAuth();
  void Error(int error);
  void ReportState(int state);

 private:
  SocketAddress proxy_, dest_, bound_;
  std::string user_, pass_;
  int command_;
  SocksState state_ = kSocksError;
  int64_t start_ms_ = 0;
  bool final_reported_ = false;
};

}  // namespace rtc

#endif  // BASE_RTC_SOCKET_ADAPTERS_H_
