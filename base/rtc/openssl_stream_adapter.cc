#include "base/rtc/openssl_stream_adapter.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/tls1.h>
#include <openssl/x509v3.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "base/rtc/checks.h"
#include "base/rtc/logging.h"
#include "base/rtc/message_digest.h"
#include "base/rtc/openssl_certificate.h"
#include "base/rtc/openssl_digest.h"
#include "base/rtc/openssl_utility.h"
#include "base/rtc/thread.h"

namespace rtc {

namespace {

// The bad_certificate alert.
constexpr uint8_t kAlertBadCertificate = 42;
// The library's limit on the retransmission interval.
constexpr unsigned int kMaxDtlsTimeoutUs = 60 * 1000 * 1000;

struct SrtpCipherMapEntry {
  const char* internal_name;
  const int id;
};

// Suites that may be offered, with the library's profile names.
constexpr SrtpCipherMapEntry kSrtpCipherMap[] = {
    {"SRTP_AES128_CM_SHA1_80", kSrtpAes128CmSha1_80},
    {"SRTP_AES128_CM_SHA1_32", kSrtpAes128CmSha1_32},
    {"SRTP_AEAD_AES_128_GCM", kSrtpAeadAes128Gcm},
    {"SRTP_AEAD_AES_256_GCM", kSrtpAeadAes256Gcm}};

struct CipherSuiteName {
  int id;
  const char* name;
};

constexpr CipherSuiteName kAcceptableRsaCiphers[] = {
    {0xC013, "TLS_ECDHE_RSA_WITH_AES_128_CBC_SHA"},
    {0xC014, "TLS_ECDHE_RSA_WITH_AES_256_CBC_SHA"},
    {0xC02F, "TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"},
    {0xCCA8, "TLS_ECDHE_RSA_WITH_CHACHA20_POLY1305_SHA256"},
};

constexpr CipherSuiteName kAcceptableEcdsaCiphers[] = {
    {0xC009, "TLS_ECDHE_ECDSA_WITH_AES_128_CBC_SHA"},
    {0xC00A, "TLS_ECDHE_ECDSA_WITH_AES_256_CBC_SHA"},
    {0xC02B, "TLS_ECDHE_ECDSA_WITH_AES_128_GCM_SHA256"},
    {0xCCA9, "TLS_ECDHE_ECDSA_WITH_CHACHA20_POLY1305_SHA256"},
};

bool g_use_test_clock = false;

// The "stream" I/O method: the TLS library reads and writes the wrapped
// stream through it.
int StreamRead(BIO* b, char* out, int outl) {
  if (!out)
    return -1;
  StreamInterface* stream = static_cast<StreamInterface*>(BIO_get_data(b));
  BIO_clear_retry_flags(b);
  size_t read;
  int error;
  StreamResult result = stream->Read(out, outl, &read, &error);
  if (result == SR_SUCCESS)
    return static_cast<int>(read);
  if (result == SR_BLOCK)
    BIO_set_retry_read(b);
  return -1;
}

int StreamWrite(BIO* b, const char* in, int inl) {
  if (!in)
    return -1;
  StreamInterface* stream = static_cast<StreamInterface*>(BIO_get_data(b));
  BIO_clear_retry_flags(b);
  size_t written;
  int error;
  StreamResult result = stream->Write(in, inl, &written, &error);
  if (result == SR_SUCCESS)
    return static_cast<int>(written);
  if (result == SR_BLOCK)
    BIO_set_retry_write(b);
  return -1;
}

long StreamCtrl(BIO* b, int cmd, long /*num*/, void* /*ptr*/) {  // NOLINT
  bool at_eof = false;
  if (cmd == BIO_CTRL_EOF) {
    StreamInterface* stream = static_cast<StreamInterface*>(BIO_get_data(b));
    at_eof = stream->GetState() == SS_CLOSED;
  }
  return openssl::WrapperBioCtrl(cmd, at_eof);
}

BIO* BIO_new_stream(StreamInterface* stream) {
  // Created once per process, never freed.
  static BIO_METHOD* method = openssl::NewWrapperBioMethod(
      "stream", StreamWrite, StreamRead, StreamCtrl);
  BIO* ret = BIO_new(method);
  if (ret == nullptr)
    return nullptr;
  BIO_set_data(ret, stream);
  return ret;
}

int g_timeout_index = -1;

// The library's DTLS timer: starts at the configured interval and doubles on
// each expiry up to the library's usual limit of 60 s.
unsigned int DtlsTimer(SSL* ssl, unsigned int previous_us) {
  if (previous_us == 0) {
    intptr_t initial_ms =
        reinterpret_cast<intptr_t>(SSL_get_ex_data(ssl, g_timeout_index));
    return static_cast<unsigned int>(initial_ms) * 1000;
  }
  return std::min(previous_us * 2, kMaxDtlsTimeoutUs);
}

int TimeoutIndex() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_timeout_index =
        SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  });
  return g_timeout_index;
}

}  // namespace

///////////////////////////////////////////////////////////////////////////////
// SSLStreamAdapter

std::unique_ptr<SSLStreamAdapter> SSLStreamAdapter::Create(
    StreamInterface* stream) {
  return std::make_unique<OpenSSLStreamAdapter>(stream);
}

SSLStreamAdapter::SSLStreamAdapter(StreamInterface* stream)
    : StreamAdapterInterface(stream) {}

SSLStreamAdapter::~SSLStreamAdapter() = default;

bool SSLStreamAdapter::GetCipherSuite(int* /*cipher_suite*/) {
  return false;
}

bool SSLStreamAdapter::ExportKeyingMaterial(const std::string& /*label*/,
                                            const uint8_t* /*context*/,
                                            size_t /*context_len*/,
                                            bool /*use_context*/,
                                            uint8_t* /*result*/,
                                            size_t /*result_len*/) {
  return false;
}

bool SSLStreamAdapter::SetSrtpCryptoSuites(
    const std::vector<int>& /*crypto_suites*/) {
  return false;
}

bool SSLStreamAdapter::GetSelectedSrtpCryptoSuite(int* /*crypto_suite*/) {
  return false;
}

bool SSLStreamAdapter::IsBoringSslBuild() {
  // Built on OpenSSL.
  return false;
}

bool SSLStreamAdapter::IsAcceptableCipherSuite(int cipher, KeyType key_type) {
  if (key_type == KT_RSA) {
    for (const auto& c : kAcceptableRsaCiphers) {
      if (c.id == cipher)
        return true;
    }
  } else if (key_type == KT_ECDSA) {
    for (const auto& c : kAcceptableEcdsaCiphers) {
      if (c.id == cipher)
        return true;
    }
  }
  return false;
}

bool SSLStreamAdapter::IsAcceptableCipherSuite(const std::string& cipher,
                                               KeyType key_type) {
  if (key_type == KT_RSA) {
    for (const auto& c : kAcceptableRsaCiphers) {
      if (cipher == c.name)
        return true;
    }
  } else if (key_type == KT_ECDSA) {
    for (const auto& c : kAcceptableEcdsaCiphers) {
      if (cipher == c.name)
        return true;
    }
  }
  return false;
}

std::string SSLStreamAdapter::CipherSuiteToName(int cipher_suite) {
  if (cipher_suite < 0 || cipher_suite > 0xFFFF)
    return std::string();
  SSL_CTX* ctx = SSL_CTX_new(TLS_method());
  if (!ctx)
    return std::string();
  SSL* ssl = SSL_new(ctx);
  std::string name;
  if (ssl) {
    // Every suite the library knows, including those disabled by default.
    SSL_set_security_level(ssl, 0);
    SSL_set_cipher_list(ssl, "ALL:COMPLEMENTOFALL");
    const unsigned char bytes[2] = {
        static_cast<unsigned char>(cipher_suite >> 8),
        static_cast<unsigned char>(cipher_suite & 0xFF)};
    const SSL_CIPHER* cipher = SSL_CIPHER_find(ssl, bytes);
    if (cipher) {
      const char* std_name = SSL_CIPHER_standard_name(cipher);
      if (std_name)
        name = std_name;
    }
    SSL_free(ssl);
  }
  SSL_CTX_free(ctx);
  return name;
}

void SSLStreamAdapter::EnableTestClock() {
  // The library offers no per-context time source to replace; the switch is
  // kept so callers work unchanged, and certificates are checked by digest
  // only, so no validity period depends on the clock here.
  g_use_test_clock = true;
}

///////////////////////////////////////////////////////////////////////////////
// OpenSSLStreamAdapter

OpenSSLStreamAdapter::OpenSSLStreamAdapter(StreamInterface* stream)
    : SSLStreamAdapter(stream) {}

OpenSSLStreamAdapter::~OpenSSLStreamAdapter() {
  Cleanup(0);
}

void OpenSSLStreamAdapter::SetIdentity(std::unique_ptr<SSLIdentity> identity) {
  // A later identity replaces an earlier one.
  identity_.reset(static_cast<OpenSSLIdentity*>(identity.release()));
}

void OpenSSLStreamAdapter::SetRole(SslRole role) {
  role_ = role;
}

void OpenSSLStreamAdapter::SetMode(SslMode mode) {
  RTC_DCHECK(state_ == SSL_NONE);
  ssl_mode_ = mode;
}

void OpenSSLStreamAdapter::SetMaxVersion(SslProtocolVersion version) {
  RTC_DCHECK(ssl_ctx_ == nullptr);
  ssl_max_version_ = version;
}

void OpenSSLStreamAdapter::SetInitialRetransmitTimeout(int timeout_ms) {
  RTC_DCHECK(ssl_ctx_ == nullptr);
  dtls_handshake_timeout_ms_ = timeout_ms;
}

bool OpenSSLStreamAdapter::SetPeerCertificateDigest(
    const std::string& digest_alg,
    const unsigned char* digest_val,
    size_t digest_len,
    PeerDigestError* error) {
  if (error)
    *error = PeerDigestError::kNone;

  size_t expected_len;
  if (!OpenSSLDigest::GetDigestSize(digest_alg, &expected_len)) {
    RTC_LOG(LS_WARNING) << "Unknown digest algorithm: " << digest_alg;
    if (error)
      *error = PeerDigestError::kUnknownAlgorithm;
    return false;
  }
  if (expected_len != digest_len) {
    if (error)
      *error = PeerDigestError::kInvalidLength;
    return false;
  }

  peer_certificate_digest_value_.assign(digest_val, digest_val + digest_len);
  peer_certificate_digest_algorithm_ = digest_alg;

  if (!peer_cert_chain_) {
    // The usual case: the digest arrives before the handshake.
    return true;
  }

  if (!VerifyPeerCertificate()) {
    Error("SetPeerCertificateDigest", -1, kAlertBadCertificate, false);
    if (error)
      *error = PeerDigestError::kVerificationFailed;
    return false;
  }

  if (state_ == SSL_CONNECTED) {
    // Listeners learn of it from the queue, after this call has returned.
    PostEvent(SE_OPEN | SE_READ | SE_WRITE, 0);
  }
  return true;
}

std::unique_ptr<SSLCertChain> OpenSSLStreamAdapter::GetPeerCertChain() const {
  return peer_cert_chain_ ? peer_cert_chain_->Clone() : nullptr;
}

bool OpenSSLStreamAdapter::GetCipherSuite(int* cipher_suite) {
  if (state_ != SSL_CONNECTED)
    return false;
  const SSL_CIPHER* current_cipher = SSL_get_current_cipher(ssl_);
  if (current_cipher == nullptr)
    return false;
  *cipher_suite = SSL_CIPHER_get_protocol_id(current_cipher);
  return true;
}

int OpenSSLStreamAdapter::GetProtocolVersion() const {
  if (state_ != SSL_CONNECTED)
    return -1;
  int ssl_version = SSL_version(ssl_);
  if (ssl_mode_ == SSL_MODE_DTLS) {
    if (ssl_version == DTLS1_VERSION)
      return SSL_PROTOCOL_DTLS_10;
    if (ssl_version == DTLS1_2_VERSION)
      return SSL_PROTOCOL_DTLS_12;
  } else {
    switch (ssl_version) {
      case TLS1_VERSION:
        return SSL_PROTOCOL_TLS_10;
      case TLS1_1_VERSION:
        return SSL_PROTOCOL_TLS_11;
      case TLS1_2_VERSION:
        return SSL_PROTOCOL_TLS_12;
    }
  }
  return -1;
}

bool OpenSSLStreamAdapter::ExportKeyingMaterial(const std::string& label,
                                                const uint8_t* context,
                                                size_t context_len,
                                                bool use_context,
                                                uint8_t* result,
                                                size_t result_len) {
  if (state_ != SSL_CONNECTED || !ssl_)
    return false;
  return SSL_export_keying_material(ssl_, result, result_len, label.c_str(),
                                    label.length(), context, context_len,
                                    use_context ? 1 : 0) == 1;
}

bool OpenSSLStreamAdapter::SetSrtpCryptoSuites(
    const std::vector<int>& ciphers) {
  if (state_ != SSL_NONE)
    return false;

  std::string internal_ciphers;
  for (const int cipher : ciphers) {
    bool found = false;
    for (const auto& entry : kSrtpCipherMap) {
      if (cipher == entry.id) {
        found = true;
        if (!internal_ciphers.empty())
          internal_ciphers += ":";
        internal_ciphers += entry.internal_name;
        break;
      }
    }
    if (!found) {
      RTC_LOG(LS_ERROR) << "Could not find cipher: " << cipher;
      return false;
    }
  }

  if (internal_ciphers.empty())
    return false;

  srtp_ciphers_ = internal_ciphers;
  return true;
}

bool OpenSSLStreamAdapter::GetSelectedSrtpCryptoSuite(int* crypto_suite) {
  if (state_ != SSL_CONNECTED)
    return false;
  const SRTP_PROTECTION_PROFILE* srtp_profile =
      SSL_get_selected_srtp_profile(ssl_);
  if (!srtp_profile)
    return false;
  *crypto_suite = static_cast<int>(srtp_profile->id);
  return true;
}

bool OpenSSLStreamAdapter::IsConnected() const {
  return state_ == SSL_CONNECTED;
}

int OpenSSLStreamAdapter::StartHandshake() {
  if (state_ != SSL_NONE)
    return -1;

  if (StreamAdapterInterface::GetState() != SS_OPEN) {
    state_ = SSL_WAIT;
    return 0;
  }

  state_ = SSL_CONNECTING;
  if (int err = BeginSSL()) {
    Error("BeginSSL", err, 0, false);
    return err;
  }
  return 0;
}

StreamResult OpenSSLStreamAdapter::Write(const void* data,
                                         size_t data_len,
                                         size_t* written,
                                         int* error) {
  RTC_LOG(LS_VERBOSE) << "OpenSSLStreamAdapter::Write(" << data_len << ")";

  switch (state_) {
    case SSL_NONE:
      return StreamAdapterInterface::Write(data, data_len, written, error);
    case SSL_WAIT:
    case SSL_CONNECTING:
      return SR_BLOCK;
    case SSL_CONNECTED:
      if (WaitingToVerifyPeerCertificate())
        return SR_BLOCK;
      break;
    case SSL_ERROR:
    case SSL_CLOSED:
    default:
      if (error)
        *error = ssl_error_code_;
      return SR_ERROR;
  }

  if (data_len == 0) {
    if (written)
      *written = 0;
    return SR_SUCCESS;
  }

  ssl_write_needs_read_ = false;

  // The classifier reads the thread's error queue: stale entries from
  // other sessions would turn a "want read" into a failure.
  ERR_clear_error();
  int code = SSL_write(ssl_, data, static_cast<int>(data_len));
  int ssl_error = SSL_get_error(ssl_, code);
  switch (ssl_error) {
    case SSL_ERROR_NONE:
      RTC_LOG(LS_VERBOSE) << " -- success";
      RTC_DCHECK_GT(code, 0);
      RTC_DCHECK_LE(code, static_cast<int>(data_len));
      if (written)
        *written = code;
      return SR_SUCCESS;
    case SSL_ERROR_WANT_READ:
      RTC_LOG(LS_VERBOSE) << " -- error want read";
      ssl_write_needs_read_ = true;
      return SR_BLOCK;
    case SSL_ERROR_WANT_WRITE:
      RTC_LOG(LS_VERBOSE) << " -- error want write";
      return SR_BLOCK;
    case SSL_ERROR_ZERO_RETURN:
    default:
      Error("SSL_write", (ssl_error ? ssl_error : -1), 0, false);
      if (error)
        *error = ssl_error_code_;
      return SR_ERROR;
  }
}

StreamResult OpenSSLStreamAdapter::Read(void* data,
                                        size_t data_len,
                                        size_t* read,
                                        int* error) {
  RTC_LOG(LS_VERBOSE) << "OpenSSLStreamAdapter::Read(" << data_len << ")";
  switch (state_) {
    case SSL_NONE:
      return StreamAdapterInterface::Read(data, data_len, read, error);
    case SSL_WAIT:
    case SSL_CONNECTING:
      return SR_BLOCK;
    case SSL_CONNECTED:
      if (WaitingToVerifyPeerCertificate())
        return SR_BLOCK;
      break;
    case SSL_CLOSED:
      return SR_EOS;
    case SSL_ERROR:
    default:
      if (error)
        *error = ssl_error_code_;
      return SR_ERROR;
  }

  if (data_len == 0) {
    if (read)
      *read = 0;
    return SR_SUCCESS;
  }

  ssl_read_needs_write_ = false;

  ERR_clear_error();  // See Write.
  const int code = SSL_read(ssl_, data, static_cast<int>(data_len));
  const int ssl_error = SSL_get_error(ssl_, code);

  switch (ssl_error) {
    case SSL_ERROR_NONE:
      RTC_LOG(LS_VERBOSE) << " -- success";
      RTC_DCHECK_GT(code, 0);
      RTC_DCHECK_LE(code, static_cast<int>(data_len));
      if (read)
        *read = code;

      if (ssl_mode_ == SSL_MODE_DTLS) {
        // A datagram is read whole or not at all: drop the rest.
        unsigned int pending = SSL_pending(ssl_);
        if (pending) {
          RTC_LOG(LS_INFO) << " -- short DTLS read. flushing";
          FlushInput(pending);
          if (error)
            *error = kStreamMessageTruncated;
          return SR_ERROR;
        }
      }
      return SR_SUCCESS;
    case SSL_ERROR_WANT_READ:
      RTC_LOG(LS_VERBOSE) << " -- error want read";
      return SR_BLOCK;
    case SSL_ERROR_WANT_WRITE:
      RTC_LOG(LS_VERBOSE) << " -- error want write";
      ssl_read_needs_write_ = true;
      return SR_BLOCK;
    case SSL_ERROR_ZERO_RETURN:
      RTC_LOG(LS_VERBOSE) << " -- remote side closed";
      Close();
      return SR_EOS;
    default:
      Error("SSL_read", (ssl_error ? ssl_error : -1), 0, false);
      if (error)
        *error = ssl_error_code_;
      return SR_ERROR;
  }
}

void OpenSSLStreamAdapter::FlushInput(unsigned int left) {
  unsigned char buf[2048];

  while (left) {
    const int toread = std::min<unsigned int>(left, sizeof(buf));
    ERR_clear_error();
    const int code = SSL_read(ssl_, buf, toread);
    const int ssl_error = SSL_get_error(ssl_, code);

    if (ssl_error != SSL_ERROR_NONE) {
      RTC_LOG(LS_VERBOSE) << " -- error " << code;
      Error("SSL_read", (ssl_error ? ssl_error : -1), 0, false);
      return;
    }

    RTC_LOG(LS_VERBOSE) << " -- flushed " << code << " bytes";
    left -= code;
  }
}

void OpenSSLStreamAdapter::Close() {
  Cleanup(0);
  StreamAdapterInterface::Close();
}

StreamState OpenSSLStreamAdapter::GetState() const {
  switch (state_) {
    case SSL_WAIT:
    case SSL_CONNECTING:
      return SS_OPENING;
    case SSL_CONNECTED:
      if (WaitingToVerifyPeerCertificate())
        return SS_OPENING;
      return SS_OPEN;
    default:
      return SS_CLOSED;
  }
}

void OpenSSLStreamAdapter::OnEvent(StreamInterface* stream,
                                   int events,
                                   int err) {
  int events_to_signal = 0;
  int signal_error = 0;
  RTC_DCHECK(stream == this->stream());

  if ((events & SE_OPEN)) {
    RTC_LOG(LS_VERBOSE) << "OpenSSLStreamAdapter::OnEvent SE_OPEN";
    if (state_ != SSL_WAIT) {
      events_to_signal |= SE_OPEN;
    } else {
      state_ = SSL_CONNECTING;
      if (int error = BeginSSL()) {
        Error("BeginSSL", error, 0, true);
        return;
      }
    }
  }

  if ((events & (SE_READ | SE_WRITE))) {
    RTC_LOG(LS_VERBOSE) << "OpenSSLStreamAdapter::OnEvent"
                        << ((events & SE_READ) ? " SE_READ" : "")
                        << ((events & SE_WRITE) ? " SE_WRITE" : "");
    if (state_ == SSL_NONE) {
      events_to_signal |= events & (SE_READ | SE_WRITE);
    } else if (state_ == SSL_CONNECTING) {
      if (int error = ContinueSSL()) {
        Error("ContinueSSL", error, 0, true);
        return;
      }
    } else if (state_ == SSL_CONNECTED) {
      if (((events & SE_READ) && ssl_write_needs_read_) ||
          (events & SE_WRITE)) {
        RTC_LOG(LS_VERBOSE) << " -- onStreamWriteable";
        events_to_signal |= SE_WRITE;
      }
      if (((events & SE_WRITE) && ssl_read_needs_write_) ||
          (events & SE_READ)) {
        RTC_LOG(LS_VERBOSE) << " -- onStreamReadable";
        events_to_signal |= SE_READ;
      }
    }
  }

  if ((events & SE_CLOSE)) {
    RTC_LOG(LS_VERBOSE) << "OpenSSLStreamAdapter::OnEvent(SE_CLOSE, " << err
                        << ")";
    Cleanup(0);
    events_to_signal |= SE_CLOSE;
    signal_error = err;
  }

  if (events_to_signal)
    StreamAdapterInterface::OnEvent(stream, events_to_signal, signal_error);
}

int OpenSSLStreamAdapter::BeginSSL() {
  RTC_DCHECK(state_ == SSL_CONNECTING);
  RTC_LOG(LS_INFO) << "BeginSSL with peer.";

  BIO* bio = nullptr;

  RTC_DCHECK(ssl_ctx_ == nullptr);
  ssl_ctx_ = SetupSslContext();
  if (!ssl_ctx_)
    return -1;

  bio = BIO_new_stream(static_cast<StreamInterface*>(stream()));
  if (!bio)
    return -1;

  ssl_ = SSL_new(ssl_ctx_);
  if (!ssl_) {
    BIO_free(bio);
    return -1;
  }

  SSL_set_app_data(ssl_, this);
  SSL_set_bio(ssl_, bio, bio);  // The session owns the bio now.
  if (ssl_mode_ == SSL_MODE_DTLS) {
    // The library's twin of an initial retransmission time-out setting.
    SSL_set_ex_data(ssl_, TimeoutIndex(),
                    reinterpret_cast<void*>(
                        static_cast<intptr_t>(dtls_handshake_timeout_ms_)));
    DTLS_set_timer_cb(ssl_, &DtlsTimer);
  }

  SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE |
                         SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

  return ContinueSSL();
}

int OpenSSLStreamAdapter::ContinueSSL() {
  RTC_LOG(LS_VERBOSE) << "ContinueSSL";
  RTC_DCHECK(state_ == SSL_CONNECTING);

  // A thread without a message queue (no Thread object) has no timer.
  if (Thread* thread = Thread::Current())
    thread->Clear(this, kDtlsTimeoutMessageId);

  // The handshake step clears the error queue itself, except after a DTLS
  // time-out that failed the session, whose error must stay to be seen.
  const int code = (role_ == SSL_CLIENT) ? SSL_connect(ssl_) : SSL_accept(ssl_);
  const int ssl_error = SSL_get_error(ssl_, code);

  switch (ssl_error) {
    case SSL_ERROR_NONE:
      RTC_LOG(LS_VERBOSE) << " -- success";
      // With client authentication the library has refused a peer without
      // a certificate.
      RTC_DCHECK(peer_cert_chain_ || !client_auth_enabled());

      state_ = SSL_CONNECTED;
      if (!WaitingToVerifyPeerCertificate()) {
        // The peer is verified already; otherwise SetPeerCertificateDigest
        // announces the open stream later.
        StreamAdapterInterface::OnEvent(stream(), SE_OPEN | SE_READ | SE_WRITE,
                                        0);
      }
      break;

    case SSL_ERROR_WANT_READ: {
      RTC_LOG(LS_VERBOSE) << " -- error want read";
      struct timeval timeout;
      Thread* thread = Thread::Current();
      if (thread && DTLSv1_get_timeout(ssl_, &timeout)) {
        int delay = timeout.tv_sec * 1000 + timeout.tv_usec / 1000;
        thread->PostDelayed(RTC_FROM_HERE, delay, this, kDtlsTimeoutMessageId,
                            nullptr);
      }
    } break;

    case SSL_ERROR_WANT_WRITE:
      RTC_LOG(LS_VERBOSE) << " -- error want write";
      break;

    case SSL_ERROR_ZERO_RETURN:
    default: {
      RTC_LOG(LS_VERBOSE) << " -- error " << code;
      unsigned long err = ERR_peek_last_error();  // NOLINT
      int reason = ERR_GET_REASON(err);
      HandshakeErrorKind kind =
          reason == SSL_R_NO_SHARED_CIPHER
              ? HandshakeErrorKind::kIncompatibleCipherSuite
              : HandshakeErrorKind::kUnknown;
      SignalHandshakeError(kind, reason);
      return (ssl_error != 0) ? ssl_error : -1;
    }
  }

  return 0;
}

void OpenSSLStreamAdapter::Error(const char* context,
                                 int err,
                                 uint8_t alert,
                                 bool signal) {
  RTC_LOG(LS_WARNING) << "OpenSSLStreamAdapter::Error(" << context << ", "
                      << err << ", " << static_cast<int>(alert) << ")";
  state_ = SSL_ERROR;
  ssl_error_code_ = err;
  Cleanup(alert);
  if (signal)
    StreamAdapterInterface::OnEvent(stream(), SE_CLOSE, err);
}

void OpenSSLStreamAdapter::Cleanup(uint8_t alert) {
  RTC_LOG(LS_INFO) << "Cleanup";

  if (state_ != SSL_ERROR) {
    state_ = SSL_CLOSED;
    ssl_error_code_ = 0;
  }

  if (ssl_) {
    if (alert) {
      // The library has no public call that sends a chosen fatal alert; the
      // session is ended with close-notify instead, so the peer still learns
      // that it is over.
      RTC_LOG(LS_WARNING) << "SSL_send_fatal_alert failed, error = "
                          << "unsupported, alert " << static_cast<int>(alert);
    }
    ERR_clear_error();
    int ret = SSL_shutdown(ssl_);
    if (ret < 0) {
      RTC_LOG(LS_WARNING) << "SSL_shutdown failed, error = "
                          << SSL_get_error(ssl_, ret);
    }
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  if (ssl_ctx_) {
    SSL_CTX_free(ssl_ctx_);
    ssl_ctx_ = nullptr;
  }
  identity_.reset();
  peer_cert_chain_.reset();

  // A thread without a message queue (no Thread object) has no timer.
  if (Thread* thread = Thread::Current())
    thread->Clear(this, kDtlsTimeoutMessageId);
}

void OpenSSLStreamAdapter::OnMessage(Message* msg) {
  if (kDtlsTimeoutMessageId == msg->message_id) {
    RTC_LOG(LS_INFO) << "DTLS timeout expired";
    DTLSv1_handle_timeout(ssl_);
    // A handshake that ran out of retransmissions fails here; its listeners
    // must hear of it.
    if (int err = ContinueSSL())
      Error("ContinueSSL", err, 0, true);
  } else {
    StreamInterface::OnMessage(msg);
  }
}

SSL_CTX* OpenSSLStreamAdapter::SetupSslContext() {
  SSL_CTX* ctx =
      SSL_CTX_new(ssl_mode_ == SSL_MODE_DTLS ? DTLS_method() : TLS_method());
  if (ctx == nullptr)
    return nullptr;

  // Nothing below TLS 1.2 / DTLS 1.2 is negotiated.
  SSL_CTX_set_min_proto_version(
      ctx, ssl_mode_ == SSL_MODE_DTLS ? DTLS1_2_VERSION : TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(
      ctx, ssl_mode_ == SSL_MODE_DTLS ? DTLS1_2_VERSION : TLS1_2_VERSION);
  if (ssl_max_version_ != SSL_PROTOCOL_TLS_12) {
    RTC_LOG(LS_WARNING) << "Maximum version " << ssl_max_version_
                        << " is below the minimum; using 1.2";
  }

  if (identity_ && !identity_->ConfigureIdentity(ctx)) {
    SSL_CTX_free(ctx);
    return nullptr;
  }

  int mode = SSL_VERIFY_PEER;
  if (client_auth_enabled()) {
    // Require a certificate from the client.
    mode |= SSL_VERIFY_FAIL_IF_NO_PEER_CERT;
  }
  // The whole chain verification is replaced: the peer is trusted by its
  // certificate digest only.
  SSL_CTX_set_verify(ctx, mode, nullptr);
  SSL_CTX_set_cert_verify_callback(ctx, CertVerifyCallback, nullptr);

  SSL_CTX_set_cipher_list(
      ctx, "DEFAULT:!NULL:!aNULL:!SHA256:!SHA384:!aECDH:!AESGCM+AES256:!aPSK");

  if (!srtp_ciphers_.empty()) {
    if (SSL_CTX_set_tlsext_use_srtp(ctx, srtp_ciphers_.c_str())) {
      SSL_CTX_free(ctx);
      return nullptr;
    }
  }

  return ctx;
}

bool OpenSSLStreamAdapter::VerifyPeerCertificate() {
  if (!HasPeerCertificateDigest() || !peer_cert_chain_ ||
      !peer_cert_chain_->GetSize()) {
    RTC_LOG(LS_WARNING) << "Missing digest or peer certificate.";
    return false;
  }

  unsigned char digest[kMaxDigestSize];
  size_t digest_length;
  if (!peer_cert_chain_->Get(0).ComputeDigest(
          peer_certificate_digest_algorithm_, digest, sizeof(digest),
          &digest_length)) {
    RTC_LOG(LS_WARNING) << "Failed to compute peer cert digest.";
    return false;
  }

  if (digest_length != peer_certificate_digest_value_.size() ||
      memcmp(digest, peer_certificate_digest_value_.data(), digest_length) !=
          0) {
    RTC_LOG(LS_WARNING)
        << "Rejected peer certificate due to mismatched digest.";
    return false;
  }
  RTC_LOG(LS_INFO) << "Accepted peer certificate.";
  peer_certificate_verified_ = true;
  return true;
}

int OpenSSLStreamAdapter::CertVerifyCallback(X509_STORE_CTX* store,
                                             void* /*arg*/) {
  SSL* ssl = reinterpret_cast<SSL*>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
  OpenSSLStreamAdapter* stream =
      reinterpret_cast<OpenSSLStreamAdapter*>(SSL_get_app_data(ssl));

  // The peer's chain as it was sent, leaf first.
  std::vector<std::unique_ptr<SSLCertificate>> cert_chain;
  STACK_OF(X509)* chain = X509_STORE_CTX_get0_untrusted(store);
  if (chain && sk_X509_num(chain) > 0) {
    for (int i = 0; i < sk_X509_num(chain); ++i)
      cert_chain.emplace_back(new OpenSSLCertificate(sk_X509_value(chain, i)));
  } else if (X509* leaf = X509_STORE_CTX_get0_cert(store)) {
    cert_chain.emplace_back(new OpenSSLCertificate(leaf));
  }
  stream->peer_cert_chain_.reset(new SSLCertChain(std::move(cert_chain)));

  // Without a digest yet the handshake goes on; no data passes until the
  // digest has arrived and matched.
  if (stream->peer_certificate_digest_algorithm_.empty()) {
    RTC_LOG(LS_INFO) << "Waiting to verify certificate until digest is known.";
    return 1;
  }

  if (!stream->VerifyPeerCertificate()) {
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
  }

  return 1;
}

}  // namespace rtc
