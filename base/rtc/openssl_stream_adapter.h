#ifndef BASE_RTC_OPENSSL_STREAM_ADAPTER_H_
#define BASE_RTC_OPENSSL_STREAM_ADAPTER_H_

#include <openssl/ossl_typ.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/openssl_identity.h"
#include "base/rtc/ssl_stream_adapter.h"

namespace rtc {

// SSLStreamAdapter over the TLS library. Minimum protocol versions are
// TLS 1.2 and DTLS 1.2. The peer is verified only by the digest of its leaf
// certificate (no trust anchors): until that digest has been given and has
// matched, reads and writes block and the stream is not open.
class OpenSSLStreamAdapter final : public SSLStreamAdapter {
 public:
  explicit OpenSSLStreamAdapter(StreamInterface* stream);
  ~OpenSSLStreamAdapter() override;

  void SetIdentity(std::unique_ptr<SSLIdentity> identity) override;
  void SetRole(SslRole role) override;
  void SetMode(SslMode mode) override;
  void SetMaxVersion(SslProtocolVersion version) override;
  void SetInitialRetransmitTimeout(int timeout_ms) override;

  int StartHandshake() override;

  bool SetPeerCertificateDigest(const std::string& digest_alg,
                                const unsigned char* digest_val,
                                size_t digest_len,
                                PeerDigestError* error = nullptr) override;
  std::unique_ptr<SSLCertChain> GetPeerCertChain() const override;

  StreamResult Read(void* data,
                    size_t data_len,
                    size_t* read,
                    int* error) override;
  StreamResult Write(const void* data,
                     size_t data_len,
                     size_t* written,
                     int* error) override;
  void Close() override;
  StreamState GetState() const override;

  bool GetCipherSuite(int* cipher) override;
  int GetProtocolVersion() const override;
  bool ExportKeyingMaterial(const std::string& label,
                            const uint8_t* context,
                            size_t context_len,
                            bool use_context,
                            uint8_t* result,
                            size_t result_len) override;
  bool SetSrtpCryptoSuites(const std::vector<int>& crypto_suites) override;
  bool GetSelectedSrtpCryptoSuite(int* crypto_suite) override;
  bool IsConnected() const override;

  // Message id of the DTLS retransmission timer.
  static const int kDtlsTimeoutMessageId = MSG_POST_EVENT + 1;

 protected:
  void OnEvent(StreamInterface* stream, int events, int err) override;

 private:
  enum SslState {
    SSL_NONE,        // No TLS yet: data and events pass through.
    SSL_WAIT,        // Waiting for the wrapped stream to open.
    SSL_CONNECTING,  // Handshake running.
    SSL_CONNECTED,
    SSL_ERROR,
    SSL_CLOSED
  };

  int BeginSSL();
  int ContinueSSL();
  void Error(const char* context, int err, uint8_t alert, bool signal);
  void Cleanup(uint8_t alert);
  void OnMessage(Message* msg) override;
  SSL_CTX* SetupSslContext();
  bool VerifyPeerCertificate();
  bool WaitingToVerifyPeerCertificate() const {
    return client_auth_enabled() && !peer_certificate_verified_;
  }
  bool HasPeerCertificateDigest() const {
    return !peer_certificate_digest_algorithm_.empty() &&
           !peer_certificate_digest_value_.empty();
  }
  void FlushInput(unsigned int left);

  static int CertVerifyCallback(X509_STORE_CTX* store, void* arg);

  SslState state_ = SSL_NONE;
  SslRole role_ = SSL_CLIENT;
  int ssl_error_code_ = 0;
  bool ssl_read_needs_write_ = false;
  bool ssl_write_needs_read_ = false;
  SSL* ssl_ = nullptr;
  SSL_CTX* ssl_ctx_ = nullptr;
  std::unique_ptr<OpenSSLIdentity> identity_;
  std::unique_ptr<SSLCertChain> peer_cert_chain_;
  bool peer_certificate_verified_ = false;
  std::vector<uint8_t> peer_certificate_digest_value_;
  std::string peer_certificate_digest_algorithm_;
  std::string srtp_ciphers_;
  SslMode ssl_mode_ = SSL_MODE_TLS;
  SslProtocolVersion ssl_max_version_ = SSL_PROTOCOL_TLS_12;
  int dtls_handshake_timeout_ms_ = 50;
};

}  // namespace rtc

#endif  // BASE_RTC_OPENSSL_STREAM_ADAPTER_H_
