#include "base/rtc/openssl_adapter.h"

#include <errno.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <mutex>

#include "base/rtc/checks.h"
#include "base/rtc/logging.h"
#include "base/rtc/openssl_certificate.h"
#include "base/rtc/openssl_utility.h"
#include "base/rtc/thread.h"

namespace rtc {

namespace {

// The "socket" I/O method: the TLS library reads and writes the wrapped
// socket through it (rtc::IsBlockingError comes from base/rtc/socket.h).
int SocketRead(BIO* b, char* out, int outl) {
  if (!out)
    return -1;
  Socket* socket = static_cast<Socket*>(BIO_get_data(b));
  BIO_clear_retry_flags(b);
  int result = socket->Recv(out, outl, nullptr);
  if (result > 0)
    return result;
  if (result < 0 && IsBlockingError(socket->GetError()))
    BIO_set_retry_read(b);
  return result == 0 ? 0 : -1;
}

int SocketWrite(BIO* b, const char* in, int inl) {
  if (!in)
    return -1;
  Socket* socket = static_cast<Socket*>(BIO_get_data(b));
  BIO_clear_retry_flags(b);
  int result = socket->Send(in, inl);
  if (result > 0)
    return result;
  if (IsBlockingError(socket->GetError()))
    BIO_set_retry_write(b);
  return -1;
}

long SocketCtrl(BIO* b, int cmd, long /*num*/, void* /*ptr*/) {  // NOLINT
  bool at_eof = false;
  if (cmd == BIO_CTRL_EOF) {
    Socket* socket = static_cast<Socket*>(BIO_get_data(b));
    at_eof = socket->GetState() == Socket::CS_CLOSED;
  }
  return openssl::WrapperBioCtrl(cmd, at_eof);
}

BIO* BIO_new_socket(Socket* socket) {
  // Created once per process, never freed.
  static BIO_METHOD* method = openssl::NewWrapperBioMethod(
      "socket", SocketWrite, SocketRead, SocketCtrl);
  BIO* ret = BIO_new(method);
  if (ret == nullptr)
    return nullptr;
  BIO_set_data(ret, socket);
  return ret;
}

std::string JoinNames(const std::vector<std::string>& names, char delimiter) {
  std::string joined;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i)
      joined.push_back(delimiter);
    joined += names[i];
  }
  return joined;
}

}  // namespace

std::string TransformAlpnProtocols(const std::vector<std::string>& protos) {
  std::string transformed_alpn;
  for (const std::string& proto : protos) {
    if (proto.size() == 0 || proto.size() > 0xFF) {
      RTC_LOG(LS_ERROR) << "OpenSSLAdapter::Error("
                        << "TransformAlpnProtocols received proto with size "
                        << proto.size() << ")";
      return "";
    }
    transformed_alpn += static_cast<char>(proto.size());
    transformed_alpn += proto;
    RTC_LOG(LS_VERBOSE) << "TransformAlpnProtocols: Adding proto: " << proto;
  }
  return transformed_alpn;
}

bool InitializeSSL() {
  return OPENSSL_init_ssl(
             OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS,
             nullptr) == 1;
}

bool CleanupSSL() {
  return true;
}

SSLAdapter* SSLAdapter::Create(Socket* socket) {
  return new OpenSSLAdapter(socket);
}

std::unique_ptr<SSLAdapterFactory> SSLAdapterFactory::Create() {
  return std::make_unique<OpenSSLAdapterFactory>();
}

OpenSSLAdapter::OpenSSLAdapter(Socket* socket,
                               OpenSSLSessionCache* ssl_session_cache,
                               SSLCertificateVerifier* ssl_cert_verifier)
    : SSLAdapter(socket),
      ssl_session_cache_(ssl_session_cache),
      ssl_cert_verifier_(ssl_cert_verifier) {
  // The session cache's context is shared by every adapter of the factory.
  if (ssl_session_cache_ != nullptr) {
    ssl_ctx_ = ssl_session_cache_->GetSSLContext();
    RTC_DCHECK(ssl_ctx_);
    SSL_CTX_up_ref(ssl_ctx_);
  }
}

OpenSSLAdapter::~OpenSSLAdapter() {
  Cleanup();
}

void OpenSSLAdapter::SetIgnoreBadCert(bool ignore) {
  ignore_bad_cert_ = ignore;
}

void OpenSSLAdapter::SetAlpnProtocols(const std::vector<std::string>& protos) {
  alpn_protocols_ = protos;
}

void OpenSSLAdapter::SetEllipticCurves(const std::vector<std::string>& curves) {
  elliptic_curves_ = curves;
}

void OpenSSLAdapter::SetMode(SslMode mode) {
  RTC_DCHECK(!ssl_ctx_);
  RTC_DCHECK(state_ == SSL_NONE);
  ssl_mode_ = mode;
}

void OpenSSLAdapter::SetCertVerifier(
    SSLCertificateVerifier* ssl_cert_verifier) {
  RTC_DCHECK(!ssl_ctx_);
  ssl_cert_verifier_ = ssl_cert_verifier;
}

void OpenSSLAdapter::SetIdentity(std::unique_ptr<SSLIdentity> identity) {
  RTC_DCHECK(!identity_);
  identity_.reset(static_cast<OpenSSLIdentity*>(identity.release()));
}

void OpenSSLAdapter::SetRole(SslRole role) {
  role_ = role;
}

Socket* OpenSSLAdapter::Accept(SocketAddress* paddr) {
  RTC_DCHECK(role_ == SSL_SERVER);
  Socket* socket = SSLAdapter::Accept(paddr);
  if (!socket)
    return nullptr;

  SSLAdapter* adapter = SSLAdapter::Create(socket);
  if (identity_)
    adapter->SetIdentity(identity_->Clone());
  adapter->SetRole(SSL_SERVER);
  adapter->SetIgnoreBadCert(ignore_bad_cert_);
  adapter->StartSSL("", false);
  return adapter;
}

int OpenSSLAdapter::StartSSL(const char* hostname, bool restartable) {
  if (state_ != SSL_NONE)
    return -1;

  ssl_host_name_ = hostname ? hostname : "";
  restartable_ = restartable;

  if (socket_->GetState() != Socket::CS_CONNECTED) {
    state_ = SSL_WAIT;
    return 0;
  }

  state_ = SSL_CONNECTING;
  if (int err = BeginSSL()) {
    Error("BeginSSL", err, false);
    return err;
  }

  return 0;
}

int OpenSSLAdapter::BeginSSL() {
  RTC_LOG(LS_INFO) << "OpenSSLAdapter::BeginSSL: " << ssl_host_name_;
  RTC_DCHECK(state_ == SSL_CONNECTING);

  int err = 0;
  BIO* bio = nullptr;

  // A factory-made adapter shares the cache's context; take a reference for
  // this session (also after a restart). Otherwise make a context.
  if (ssl_session_cache_ != nullptr) {
    if (!ssl_ctx_) {
      ssl_ctx_ = ssl_session_cache_->GetSSLContext();
      SSL_CTX_up_ref(ssl_ctx_);
    }
  } else if (!ssl_ctx_) {
    ssl_ctx_ = CreateContext(ssl_mode_, false);
  }
  if (!ssl_ctx_) {
    err = -1;
    goto ssl_error;
  }

  if (identity_ && !identity_->ConfigureIdentity(ssl_ctx_)) {
    err = -1;
    goto ssl_error;
  }

  bio = BIO_new_socket(socket_);
  if (!bio) {
    err = -1;
    goto ssl_error;
  }

  ssl_ = SSL_new(ssl_ctx_);
  if (!ssl_) {
    err = -1;
    goto ssl_error;
  }

  SSL_set_app_data(ssl_, this);

  SSL_set_mode(ssl_, SSL_MODE_ENABLE_PARTIAL_WRITE |
                         SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

  if (role_ == SSL_SERVER) {
    // Clients are not asked for certificates.
    SSL_set_verify(ssl_, SSL_VERIFY_NONE, nullptr);
  } else if (!ssl_host_name_.empty()) {
    // The library checks the name (or address) during verification too. An
    // address is not sent as server name (RFC 6066).
    if (openssl::IsIpLiteral(ssl_host_name_)) {
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_),
                                    ssl_host_name_.c_str());
    } else {
      SSL_set_tlsext_host_name(ssl_, ssl_host_name_.c_str());
      SSL_set1_host(ssl_, ssl_host_name_.c_str());
    }

    if (ssl_session_cache_ != nullptr) {
      SSL_SESSION* cached = ssl_session_cache_->LookupSession(ssl_host_name_);
      if (cached) {
        if (SSL_set_session(ssl_, cached) == 0) {
          RTC_LOG(LS_WARNING) << "Failed to apply SSL session from cache";
          err = -1;
          goto ssl_error;
        }
        RTC_LOG(LS_INFO) << "Attempting to resume SSL session to "
                         << ssl_host_name_;
      }
    }
  }

  if (role_ == SSL_CLIENT) {
    // Asked for, not examined.
    SSL_set_tlsext_status_type(ssl_, TLSEXT_STATUSTYPE_ocsp);
  }

  if (!alpn_protocols_.empty()) {
    std::string tls_alpn_string = TransformAlpnProtocols(alpn_protocols_);
    if (!tls_alpn_string.empty()) {
      SSL_set_alpn_protos(
          ssl_, reinterpret_cast<const unsigned char*>(tls_alpn_string.data()),
          static_cast<unsigned>(tls_alpn_string.size()));
    }
  }

  if (!elliptic_curves_.empty())
    SSL_set1_curves_list(ssl_, JoinNames(elliptic_curves_, ':').c_str());

  SSL_set_bio(ssl_, bio, bio);  // The session owns the bio now.
  bio = nullptr;

  err = ContinueSSL();
  if (err != 0)
    goto ssl_error;

  return err;

ssl_error:
  Cleanup();
  if (bio)
    BIO_free(bio);

  return err;
}

int OpenSSLAdapter::ContinueSSL() {
  RTC_DCHECK(state_ == SSL_CONNECTING);

  // A thread without a message queue (no Thread object) has no timer.
  if (Thread* thread = Thread::Current())
    thread->Clear(this, MSG_TIMEOUT);

  // The handshake step clears the error queue itself, except after a DTLS
  // time-out that failed the session, whose error must stay to be seen.
  int code = (role_ == SSL_CLIENT) ? SSL_connect(ssl_) : SSL_accept(ssl_);
  switch (SSL_get_error(ssl_, code)) {
    case SSL_ERROR_NONE:
      if (!SSLPostConnectionCheck(ssl_, ssl_host_name_)) {
        RTC_LOG(LS_ERROR) << "TLS post connection check failed";
        Cleanup();
        return -1;
      }

      state_ = SSL_CONNECTED;
      AsyncSocketAdapter::OnConnectEvent(this);
      break;

    case SSL_ERROR_WANT_READ: {
      RTC_LOG(LS_VERBOSE) << " -- error want read";
      struct timeval timeout;
      Thread* thread = Thread::Current();
      if (thread && DTLSv1_get_timeout(ssl_, &timeout)) {
        int delay = timeout.tv_sec * 1000 + timeout.tv_usec / 1000;
        thread->PostDelayed(RTC_FROM_HERE, delay, this, MSG_TIMEOUT, nullptr);
      }
      break;
    }

    case SSL_ERROR_WANT_WRITE:
      break;

    case SSL_ERROR_ZERO_RETURN:
    default: {
      RTC_LOG(LS_WARNING) << "ContinueSSL -- error " << code;
      openssl::LogSSLErrors("ContinueSSL");
      int err = SSL_get_error(ssl_, code);
      return (err != 0) ? err : -1;
    }
  }

  return 0;
}

void OpenSSLAdapter::Error(const char* context, int err, bool signal) {
  RTC_LOG(LS_WARNING) << "OpenSSLAdapter::Error(" << context << ", " << err
                      << ")";
  state_ = SSL_ERROR;
  SetError(err);
  if (signal)
    AsyncSocketAdapter::OnCloseEvent(this, err);
}

void OpenSSLAdapter::Cleanup() {
  RTC_LOG(LS_INFO) << "OpenSSLAdapter::Cleanup";

  state_ = SSL_NONE;
  ssl_read_needs_write_ = false;
  ssl_write_needs_read_ = false;
  custom_cert_verifier_status_ = false;
  pending_data_.clear();

  if (ssl_) {
    // A session ended without close-notify could not be resumed later.
    if (SSL_is_init_finished(ssl_))
      SSL_shutdown(ssl_);
    SSL_free(ssl_);
    ssl_ = nullptr;
  }

  if (ssl_ctx_) {
    SSL_CTX_free(ssl_ctx_);
    ssl_ctx_ = nullptr;
  }
  identity_.reset();

  // A thread without a message queue (no Thread object) has no timer.
  if (Thread* thread = Thread::Current())
    thread->Clear(this, MSG_TIMEOUT);
}

int OpenSSLAdapter::DoSslWrite(const void* pv, size_t cb, int* error) {
  RTC_DCHECK(error != nullptr);

  ssl_write_needs_read_ = false;
  // The classifier reads the thread's error queue: stale entries from
  // other sessions would turn a "want read" into a failure.
  ERR_clear_error();
  int ret = SSL_write(ssl_, pv, static_cast<int>(cb));
  *error = SSL_get_error(ssl_, ret);
  switch (*error) {
    case SSL_ERROR_NONE:
      return ret;
    case SSL_ERROR_WANT_READ:
      RTC_LOG(LS_INFO) << " -- error want read";
      ssl_write_needs_read_ = true;
      SetError(EWOULDBLOCK);
      break;
    case SSL_ERROR_WANT_WRITE:
      RTC_LOG(LS_INFO) << " -- error want write";
      SetError(EWOULDBLOCK);
      break;
    case SSL_ERROR_ZERO_RETURN:
      SetError(EWOULDBLOCK);
      break;
    case SSL_ERROR_SSL:
      openssl::LogFirstSslLibError();
      Error("SSL_write", ret ? ret : -1, false);
      break;
    default:
      Error("SSL_write", ret ? ret : -1, false);
      break;
  }

  return -1;
}

bool OpenSSLAdapter::FlushPendingData() {
  if (pending_data_.empty())
    return true;
  // With partial writes the library takes one record at a time: the taken
  // prefix is on its way and must not be sent again, and the rest is written
  // at once (no further write event comes while the socket takes data).
  while (!pending_data_.empty()) {
    int error;
    int ret = DoSslWrite(pending_data_.data(), pending_data_.size(), &error);
    if (ret <= 0)
      break;
    pending_data_.erase(
        pending_data_.begin(),
        pending_data_.begin() +
            std::min(static_cast<size_t>(ret), pending_data_.size()));
  }
  return pending_data_.empty();
}

int OpenSSLAdapter::Send(const void* pv, size_t cb) {
  switch (state_) {
    case SSL_NONE:
      return AsyncSocketAdapter::Send(pv, cb);
    case SSL_WAIT:
    case SSL_CONNECTING:
      SetError(ENOTCONN);
      return -1;
    case SSL_CONNECTED:
      break;
    case SSL_ERROR:
    default:
      return -1;
  }

  int ret;
  int error;

  if (!FlushPendingData()) {
    // The earlier message is still on its way; the caller tries again
    // after the write event.
    SetError(EWOULDBLOCK);
    return -1;
  }

  if (cb == 0)
    return 0;

  ret = DoSslWrite(pv, cb, &error);

  // A message the library could not take at once is kept and sent on the
  // write event; the caller sees it as sent.
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
    RTC_LOG(LS_WARNING)
        << "SSL_write couldn't write to the underlying socket; buffering data.";
    const char* data = static_cast<const char*>(pv);
    pending_data_.assign(data, data + cb);
    return static_cast<int>(cb);
  }

  return ret;
}

int OpenSSLAdapter::SendTo(const void* pv,
                           size_t cb,
                           const SocketAddress& addr) {
  if (socket_->GetState() == Socket::CS_CONNECTED &&
      addr == socket_->GetRemoteAddress()) {
    return Send(pv, cb);
  }

  SetError(ENOTCONN);
  return -1;
}

int OpenSSLAdapter::Recv(void* pv, size_t cb, int64_t* timestamp) {
  switch (state_) {
    case SSL_NONE:
      return AsyncSocketAdapter::Recv(pv, cb, timestamp);
    case SSL_WAIT:
    case SSL_CONNECTING:
      SetError(ENOTCONN);
      return -1;
    case SSL_CONNECTED:
      break;
    case SSL_ERROR:
    default:
      return -1;
  }

  if (cb == 0)
    return 0;

  ssl_read_needs_write_ = false;
  ERR_clear_error();  // See DoSslWrite.
  int code = SSL_read(ssl_, pv, static_cast<int>(cb));
  int error = SSL_get_error(ssl_, code);

  switch (error) {
    case SSL_ERROR_NONE:
      return code;
    case SSL_ERROR_WANT_READ:
      SetError(EWOULDBLOCK);
      break;
    case SSL_ERROR_WANT_WRITE:
      ssl_read_needs_write_ = true;
      SetError(EWOULDBLOCK);
      break;
    case SSL_ERROR_ZERO_RETURN:
      SetError(EWOULDBLOCK);
      break;
    case SSL_ERROR_SSL:
      openssl::LogFirstSslLibError();
      Error("SSL_read", (code ? code : -1), false);
      break;
    default:
      Error("SSL_read", (code ? code : -1), false);
      break;
  }
  return -1;
}

int OpenSSLAdapter::RecvFrom(void* pv,
                             size_t cb,
                             SocketAddress* paddr,
                             int64_t* timestamp) {
  if (socket_->GetState() == Socket::CS_CONNECTED) {
    int ret = Recv(pv, cb, timestamp);
    *paddr = GetRemoteAddress();
    return ret;
  }

  SetError(ENOTCONN);
  return -1;
}

int OpenSSLAdapter::Close() {
  Cleanup();
  state_ = restartable_ ? SSL_WAIT : SSL_NONE;
  return AsyncSocketAdapter::Close();
}

Socket::ConnState OpenSSLAdapter::GetState() const {
  ConnState state = socket_->GetState();
  if ((state == CS_CONNECTED) &&
      ((state_ == SSL_WAIT) || (state_ == SSL_CONNECTING))) {
    state = CS_CONNECTING;
  }
  return state;
}

bool OpenSSLAdapter::IsResumedSession() {
  return (ssl_ && SSL_session_reused(ssl_) == 1);
}

void OpenSSLAdapter::OnMessage(Message* msg) {
  if (MSG_TIMEOUT == msg->message_id) {
    RTC_LOG(LS_INFO) << "DTLS timeout expired";
    DTLSv1_handle_timeout(ssl_);
    if (int err = ContinueSSL())
      Error("ContinueSSL", err);
  }
}

void OpenSSLAdapter::OnConnectEvent(Socket* socket) {
  RTC_LOG(LS_INFO) << "OpenSSLAdapter::OnConnectEvent";
  if (state_ != SSL_WAIT) {
    RTC_DCHECK(state_ == SSL_NONE);
    AsyncSocketAdapter::OnConnectEvent(socket);
    return;
  }

  state_ = SSL_CONNECTING;
  if (int err = BeginSSL()) {
    // The failed handshake leaves the adapter in Error, never in None,
    // where octets would pass to the socket unencrypted.
    Error("BeginSSL", err, true);
  }
}

void OpenSSLAdapter::OnReadEvent(Socket* socket) {
  if (state_ == SSL_NONE) {
    AsyncSocketAdapter::OnReadEvent(socket);
    return;
  }

  if (state_ == SSL_CONNECTING) {
    if (int err = ContinueSSL()) {
      Error("ContinueSSL", err);
    }
    return;
  }

  if (state_ != SSL_CONNECTED)
    return;

  // A write that waited for input can go on now.
  if (ssl_write_needs_read_) {
    AsyncSocketAdapter::OnWriteEvent(socket);
  }

  AsyncSocketAdapter::OnReadEvent(socket);
}

void OpenSSLAdapter::OnWriteEvent(Socket* socket) {
  if (state_ == SSL_NONE) {
    AsyncSocketAdapter::OnWriteEvent(socket);
    return;
  }

  if (state_ == SSL_CONNECTING) {
    if (int err = ContinueSSL()) {
      Error("ContinueSSL", err);
    }
    return;
  }

  if (state_ != SSL_CONNECTED)
    return;

  if (ssl_read_needs_write_) {
    AsyncSocketAdapter::OnReadEvent(socket);
  }

  // Send what the library could not take before.
  FlushPendingData();

  AsyncSocketAdapter::OnWriteEvent(socket);
}

void OpenSSLAdapter::OnCloseEvent(Socket* socket, int err) {
  RTC_LOG(LS_INFO) << "OpenSSLAdapter::OnCloseEvent(" << err << ")";
  AsyncSocketAdapter::OnCloseEvent(socket, err);
}

bool OpenSSLAdapter::SSLPostConnectionCheck(SSL* ssl, const std::string& host) {
  if (role_ == SSL_SERVER) {
    // The server asks nothing of its clients.
    return true;
  }
  // A client needs a host name to check; an empty one never passes.
  bool is_valid_cert_name = openssl::VerifyPeerCertMatchesHost(ssl, host);
  bool ok = is_valid_cert_name && (SSL_get_verify_result(ssl) == X509_V_OK ||
                                   custom_cert_verifier_status_);

  if (!ok && ignore_bad_cert_) {
    RTC_LOG(LS_WARNING) << "Ignoring a bad certificate as configured";
    ok = true;
  }

  return ok;
}

int OpenSSLAdapter::SSLVerifyCallback(int ok, X509_STORE_CTX* store) {
  SSL* ssl = reinterpret_cast<SSL*>(
      X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));

  OpenSSLAdapter* stream =
      reinterpret_cast<OpenSSLAdapter*>(SSL_get_app_data(ssl));

  if (ok)
    return ok;

  if (!stream->ssl_cert_verifier_)
    return stream->ignore_bad_cert_ ? 1 : 0;

  RTC_LOG(LS_INFO) << "Invoking SSL Verify Callback.";
  X509* cert = X509_STORE_CTX_get_current_cert(store);
  if (cert) {
    const OpenSSLCertificate certificate(cert);
    if (stream->ssl_cert_verifier_->Verify(certificate)) {
      stream->custom_cert_verifier_status_ = true;
      RTC_LOG(LS_INFO) << "Validated certificate using custom callback";
      return 1;
    }
  }
  RTC_LOG(LS_INFO) << "Failed to verify certificate using custom callback";
  return stream->ignore_bad_cert_ ? 1 : 0;
}

int OpenSSLAdapter::NewSSLSessionCallback(SSL* ssl, SSL_SESSION* session) {
  OpenSSLAdapter* stream =
      reinterpret_cast<OpenSSLAdapter*>(SSL_get_app_data(ssl));
  RTC_DCHECK(stream->ssl_session_cache_);
  RTC_LOG(LS_INFO) << "Caching SSL session for " << stream->ssl_host_name_;
  stream->ssl_session_cache_->AddSession(stream->ssl_host_name_, session);
  return 1;  // The cache owns the session now.
}

SSL_CTX* OpenSSLAdapter::CreateContext(SslMode mode, bool enable_cache) {
  SSL_CTX* ctx =
      SSL_CTX_new(mode == SSL_MODE_DTLS ? DTLS_method() : TLS_method());
  if (ctx == nullptr) {
    unsigned long error = ERR_get_error();  // NOLINT
    RTC_LOG(LS_WARNING) << "SSL_CTX creation failed: \""
                        << ERR_reason_error_string(error)
                        << "\" (error=" << error << ")";
    return nullptr;
  }

  SSL_CTX_set_min_proto_version(
      ctx, mode == SSL_MODE_DTLS ? DTLS1_2_VERSION : TLS1_2_VERSION);

  // Servers are checked against the system's trust anchors.
  if (SSL_CTX_set_default_verify_paths(ctx) != 1)
    RTC_LOG(LS_WARNING) << "No system trust store available";

  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, SSLVerifyCallback);
  SSL_CTX_set_verify_depth(ctx, 4);
  SSL_CTX_set_cipher_list(
      ctx, "ALL:!SHA256:!SHA384:!aPSK:!ECDSA+SHA1:!ADH:!LOW:!EXP:!MD5");

  if (mode == SSL_MODE_DTLS)
    SSL_CTX_set_read_ahead(ctx, 1);

  if (enable_cache) {
    SSL_CTX_set_session_cache_mode(
        ctx, SSL_SESS_CACHE_CLIENT | SSL_SESS_CACHE_NO_INTERNAL_STORE);
    SSL_CTX_sess_set_new_cb(ctx, &OpenSSLAdapter::NewSSLSessionCallback);
  }

  return ctx;
}

OpenSSLAdapterFactory::OpenSSLAdapterFactory() = default;

OpenSSLAdapterFactory::~OpenSSLAdapterFactory() = default;

void OpenSSLAdapterFactory::SetMode(SslMode mode) {
  RTC_DCHECK(!ssl_session_cache_);
  ssl_mode_ = mode;
}

void OpenSSLAdapterFactory::SetCertVerifier(
    SSLCertificateVerifier* ssl_cert_verifier) {
  RTC_DCHECK(!ssl_session_cache_);
  ssl_cert_verifier_ = ssl_cert_verifier;
}

OpenSSLAdapter* OpenSSLAdapterFactory::CreateAdapter(Socket* socket) {
  if (ssl_session_cache_ == nullptr) {
    SSL_CTX* ssl_ctx = OpenSSLAdapter::CreateContext(ssl_mode_, true);
    if (ssl_ctx == nullptr)
      return nullptr;
    // The cache takes its own reference on the context.
    ssl_session_cache_ =
        std::make_unique<OpenSSLSessionCache>(ssl_mode_, ssl_ctx);
    SSL_CTX_free(ssl_ctx);
  }

  return new OpenSSLAdapter(socket, ssl_session_cache_.get(),
                            ssl_cert_verifier_);
}

}  // namespace rtc
