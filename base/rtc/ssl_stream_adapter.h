#ifndef BASE_RTC_SSL_STREAM_ADAPTER_H_
#define BASE_RTC_SSL_STREAM_ADAPTER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/sigslot.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/ssl_certificate.h"
#include "base/rtc/ssl_identity.h"
#include "base/rtc/stream.h"

namespace rtc {

enum SslMode { SSL_MODE_TLS = 0, SSL_MODE_DTLS = 1 };

enum SslProtocolVersion {
  SSL_PROTOCOL_TLS_10 = 0,
  SSL_PROTOCOL_TLS_11 = 1,
  SSL_PROTOCOL_TLS_12 = 2,
  SSL_PROTOCOL_DTLS_10 = SSL_PROTOCOL_TLS_11,
  SSL_PROTOCOL_DTLS_12 = SSL_PROTOCOL_TLS_12,
};

enum class PeerDigestError {
  kNone = 0,
  kUnknownAlgorithm = 1,
  kInvalidLength = 2,
  kVerificationFailed = 3,
};

enum class HandshakeErrorKind {
  kUnknown = 0,
  kIncompatibleCipherSuite = 1,
};

// Returned by Read in DTLS mode when the caller's buffer was smaller than
// the record; the rest of the record is dropped.
constexpr int kStreamMessageTruncated = 0xFF0001;

// TLS or DTLS over another stream; itself a stream. The peer is trusted only
// when its certificate digest equals the one given by
// SetPeerCertificateDigest: until then the stream is not open and passes no
// application data. Used on the thread of its wrapped stream.
class SSLStreamAdapter : public StreamAdapterInterface {
 public:
  // A new adapter that owns |stream|.
  static std::unique_ptr<SSLStreamAdapter> Create(StreamInterface* stream);

  explicit SSLStreamAdapter(StreamInterface* stream);
  ~SSLStreamAdapter() override;

  // Takes ownership of |identity|.
  virtual void SetIdentity(std::unique_ptr<SSLIdentity> identity) = 0;
  virtual void SetRole(SslRole role) = 0;
  virtual void SetMode(SslMode mode) = 0;
  // Versions below 1.2 are not negotiated; see the implementation.
  virtual void SetMaxVersion(SslProtocolVersion version) = 0;
  virtual void SetInitialRetransmitTimeout(int timeout_ms) = 0;

  // 0 or an error code; -1 when already started.
  virtual int StartHandshake() = 0;

  // The expected digest of the peer's leaf certificate.
  virtual bool SetPeerCertificateDigest(const std::string& digest_alg,
                                        const unsigned char* digest_val,
                                        size_t digest_len,
                                        PeerDigestError* error = nullptr) = 0;
  virtual std::unique_ptr<SSLCertChain> GetPeerCertChain() const = 0;

  virtual bool GetCipherSuite(int* cipher_suite);
  virtual int GetProtocolVersion() const = 0;
  // RFC 5705 keying-material exporter.
  virtual bool ExportKeyingMaterial(const std::string& label,
                                    const uint8_t* context,
                                    size_t context_len,
                                    bool use_context,
                                    uint8_t* result,
                                    size_t result_len);
  // Suites to offer, in order of preference (only before StartHandshake).
  virtual bool SetSrtpCryptoSuites(const std::vector<int>& crypto_suites);
  virtual bool GetSelectedSrtpCryptoSuite(int* crypto_suite);
  virtual bool IsConnected() const = 0;

  static bool IsBoringSslBuild();
  static bool IsAcceptableCipherSuite(int cipher, KeyType key_type);
  static bool IsAcceptableCipherSuite(const std::string& cipher,
                                      KeyType key_type);
  // The library's standard name of |cipher_suite|, or empty.
  static std::string CipherSuiteToName(int cipher_suite);
  static void EnableTestClock();

  // Raised when the handshake fails: the kind and the library's reason.
  Signal<HandshakeErrorKind, int> SignalHandshakeError;

 protected:
  bool client_auth_enabled() const { return client_auth_enabled_; }

 private:
  // The peer must present a certificate whose digest matches.
  bool client_auth_enabled_ = true;
};

}  // namespace rtc

#endif  // BASE_RTC_SSL_STREAM_ADAPTER_H_
