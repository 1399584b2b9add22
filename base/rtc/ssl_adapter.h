#ifndef BASE_RTC_SSL_ADAPTER_H_
#define BASE_RTC_SSL_ADAPTER_H_

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/socket_adapters.h"
#include "base/rtc/ssl_certificate.h"
#include "base/rtc/ssl_identity.h"
#include "base/rtc/ssl_stream_adapter.h"

namespace rtc {

// Accepts or refuses a peer certificate that the trust store did not
// verify. Implemented by the application.
class SSLCertificateVerifier {
 public:
  virtual ~SSLCertificateVerifier() = default;
  virtual bool Verify(const SSLCertificate& certificate) = 0;
};

class SSLAdapter;

// Makes adapters that share one TLS context and one client session cache.
// Its adapters must run on one thread.
class SSLAdapterFactory {
 public:
  virtual ~SSLAdapterFactory() {}
  virtual void SetMode(SslMode mode) = 0;
  // Not owned; must outlive the adapters.
  virtual void SetCertVerifier(SSLCertificateVerifier* ssl_cert_verifier) = 0;
  // Takes ownership of |socket|; null on failure.
  virtual SSLAdapter* CreateAdapter(Socket* socket) = 0;
  static std::unique_ptr<SSLAdapterFactory> Create();
};

// TLS between a user and an asynchronous socket. As a client it verifies the
// server's certificate against the system trust store (or an installed
// verifier) and its host name; SetIgnoreBadCert(true) turns that off and is
// meant for tests only. As a server (accepted connections) it presents its
// identity and asks nothing of the client. Runs on its socket's thread.
class SSLAdapter : public AsyncSocketAdapter {
 public:
  explicit SSLAdapter(Socket* socket) : AsyncSocketAdapter(socket) {}

  // Off by default.
  virtual void SetIgnoreBadCert(bool ignore) = 0;
  virtual void SetAlpnProtocols(const std::vector<std::string>& protos) = 0;
  virtual void SetEllipticCurves(const std::vector<std::string>& curves) = 0;
  virtual void SetMode(SslMode mode) = 0;
  // Not owned.
  virtual void SetCertVerifier(SSLCertificateVerifier* ssl_cert_verifier) = 0;
  virtual void SetIdentity(std::unique_ptr<SSLIdentity> identity) = 0;
  virtual void SetRole(SslRole role) = 0;
  // Starts TLS now (connected socket) or on the connect event. |hostname|
  // is sent as server name and checked against the certificate. A
  // restartable adapter runs a new handshake after Close and Connect.
  virtual int StartSSL(const char* hostname, bool restartable) = 0;
  virtual bool IsResumedSession() = 0;

  // An adapter without session cache or verifier; owns |socket|.
  static SSLAdapter* Create(Socket* socket);
};

// Initialises the TLS library; false on failure.
bool InitializeSSL();
bool CleanupSSL();

}  // namespace rtc

#endif  // BASE_RTC_SSL_ADAPTER_H_
