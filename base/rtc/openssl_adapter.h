#ifndef BASE_RTC_OPENSSL_ADAPTER_H_
#define BASE_RTC_OPENSSL_ADAPTER_H_

#include <openssl/ssl.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/message_queue.h"
#include "base/rtc/openssl_identity.h"
#include "base/rtc/openssl_session_cache.h"
#include "base/rtc/ssl_adapter.h"

namespace rtc {

// SSLAdapter over the TLS library. Minimum versions TLS 1.2 and DTLS 1.2.
class OpenSSLAdapter final : public SSLAdapter, public MessageHandler {
 public:
  // Takes ownership of |socket|; |ssl_session_cache| and
  // |ssl_cert_verifier| (either may be null) are not owned.
  explicit OpenSSLAdapter(Socket* socket,
                          OpenSSLSessionCache* ssl_session_cache = nullptr,
                          SSLCertificateVerifier* ssl_cert_verifier = nullptr);
  ~OpenSSLAdapter() override;

  void SetIgnoreBadCert(bool ignore) override;
  void SetAlpnProtocols(const std::vector<std::string>& protos) override;
  void SetEllipticCurves(const std::vector<std::string>& curves) override;
  void SetMode(SslMode mode) override;
  void SetCertVerifier(SSLCertificateVerifier* ssl_cert_verifier) override;
  void SetIdentity(std::unique_ptr<SSLIdentity> identity) override;
  void SetRole(SslRole role) override;
  int StartSSL(const char* hostname, bool restartable) override;
  bool IsResumedSession() override;

  int Send(const void* pv, size_t cb) override;
  int SendTo(const void* pv, size_t cb, const SocketAddress& addr) override;
  int Recv(void* pv, size_t cb, int64_t* timestamp) override;
  int RecvFrom(void* pv,
               size_t cb,
               SocketAddress* paddr,
               int64_t* timestamp) override;
  Socket* Accept(SocketAddress* paddr) override;
  int Close() override;
  ConnState GetState() const override;

  // A context for |mode|, optionally with client session caching; null on
  // failure.
  static SSL_CTX* CreateContext(SslMode mode, bool enable_cache);

 protected:
  void OnConnectEvent(Socket* socket) override;
  void OnReadEvent(Socket* socket) override;
  void OnWriteEvent(Socket* socket) override;
  void OnCloseEvent(Socket* socket, int err) override;

 private:
  enum SslAdapterState {
    SSL_NONE,
    SSL_WAIT,
    SSL_CONNECTING,
    SSL_CONNECTED,
    SSL_ERROR
  };
  enum { MSG_TIMEOUT = 0 };

  int BeginSSL();
  int ContinueSSL();
  void Error(const char* context, int err, bool signal = true);
  void Cleanup();
  int DoSslWrite(const void* pv, size_t cb, int* error);
  // Writes the pending data; true when none is left.
  bool FlushPendingData();
  void OnMessage(Message* msg) override;
  bool SSLPostConnectionCheck(SSL* ssl, const std::string& host);

  static int SSLVerifyCallback(int ok, X509_STORE_CTX* store);
  static int NewSSLSessionCallback(SSL* ssl, SSL_SESSION* session);

  OpenSSLSessionCache* ssl_session_cache_ = nullptr;
  SSLCertificateVerifier* ssl_cert_verifier_ = nullptr;
  SslAdapterState state_ = SSL_NONE;
  std::unique_ptr<OpenSSLIdentity> identity_;
  SslRole role_ = SSL_CLIENT;
  bool ssl_read_needs_write_ = false;
  bool ssl_write_needs_read_ = false;
  bool restartable_ = false;
  std::vector<char> pending_data_;
  SSL* ssl_ = nullptr;
  SSL_CTX* ssl_ctx_ = nullptr;
  std::string ssl_host_name_;
  SslMode ssl_mode_ = SSL_MODE_TLS;
  bool ignore_bad_cert_ = false;
  std::vector<std::string> alpn_protocols_;
  std::vector<std::string> elliptic_curves_;
  bool custom_cert_verifier_status_ = false;
};

// The ALPN wire form: each protocol as a length octet and its octets. Empty
// when a protocol is empty or longer than 255 octets.
std::string TransformAlpnProtocols(const std::vector<std::string>& protos);

class OpenSSLAdapterFactory final : public SSLAdapterFactory {
 public:
  OpenSSLAdapterFactory();
  ~OpenSSLAdapterFactory() override;

  void SetMode(SslMode mode) override;
  void SetCertVerifier(SSLCertificateVerifier* ssl_cert_verifier) override;
  OpenSSLAdapter* CreateAdapter(Socket* socket) override;

 private:
  SslMode ssl_mode_ = SSL_MODE_TLS;
  std::unique_ptr<OpenSSLSessionCache> ssl_session_cache_;
  SSLCertificateVerifier* ssl_cert_verifier_ = nullptr;
};

}  // namespace rtc

#endif  // BASE_RTC_OPENSSL_ADAPTER_H_
