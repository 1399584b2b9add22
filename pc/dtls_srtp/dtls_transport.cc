#include "pc/dtls_srtp/dtls_transport.h"

#include <errno.h>

#include <algorithm>
#include <utility>

#include "base/rtc/logging.h"
#include "base/rtc/net_event_sink.h"
#include "base/rtc/srtp_crypto_suites.h"
#include "base/rtc/time_utils.h"
#include "base/rtc/zero_memory.h"
#include "pc/event_log/rtc_event_log.h"

#define DTLS_LOG(sev) RTC_LOG_M(LM_WEBRTC, sev) << ToString() << ": "

namespace vexo {

namespace dtls_transport_impl {

// Media type index of the packets the adapter writes: a message.
constexpr int kDtlsPacketKind = 4;
constexpr int kMinHandshakeTimeoutMs = 50;
constexpr int kMaxHandshakeTimeoutMs = 3000;

// What RFC 7983 calls an RTP/RTCP packet: 12 octets or more, version 2.
bool LooksLikeSrtp(const char* data, size_t len) {
  return data && len >= 12 && (static_cast<uint8_t>(data[0]) & 0xC0) == 0x80;
}

void WipeAndClear(std::vector<uint8_t>* key) {
  if (!key->empty())
    rtc::ExplicitZeroMemory(key->data(), key->size());
  key->clear();
}

}  // namespace dtls_transport_impl

// StreamInterfaceChannel

StreamInterfaceChannel::StreamInterfaceChannel(
    IceTransportInternal* ice_transport)
    : ice_transport_(ice_transport),
      packets_(1, DtlsTransport::kMaxDtlsPacketLen) {}

StreamInterfaceChannel::~StreamInterfaceChannel() = default;

bool StreamInterfaceChannel::OnPacketReceived(const char* data, size_t size) {
  // A longer packet would be cut short in the queue; DTLS packets from the
  // ICE transport fit in one slot.
  if (size > DtlsTransport::kMaxDtlsPacketLen)
    return false;
  size_t written = 0;
  if (!packets_.WriteBack(data, size, &written))
    return false;
  SignalEvent(this, rtc::SE_READ, 0);
  return true;
}

rtc::StreamState StreamInterfaceChannel::GetState() const {
  return state_;
}

void StreamInterfaceChannel::Close() {
  packets_.Clear();
  state_ = rtc::SS_CLOSED;
}

rtc::StreamResult StreamInterfaceChannel::Read(void* buffer,
                                               size_t buffer_len,
                                               size_t* read,
                                               int* /*error*/) {
  if (state_ == rtc::SS_CLOSED)
    return rtc::SR_EOS;
  if (state_ == rtc::SS_OPENING)
    return rtc::SR_BLOCK;
  size_t n = 0;
  if (!packets_.ReadFront(buffer, buffer_len, &n))
    return rtc::SR_BLOCK;
  if (read)
    *read = n;
  return rtc::SR_SUCCESS;
}

rtc::StreamResult StreamInterfaceChannel::Write(const void* data,
                                                size_t data_len,
                                                size_t* written,
                                                int* /*error*/) {
  rtc::PacketOptions options;
  options.packet_kind = dtls_transport_impl::kDtlsPacketKind;
  // The transport is unreliable: a lost write is the handshake's to repeat.
  ice_transport_->SendPacket(static_cast<const char*>(data), data_len, options,
                             0);
  if (written)
    *written = data_len;
  return rtc::SR_SUCCESS;
}

// DtlsTransport

DtlsTransport::DtlsTransport(
    std::unique_ptr<IceTransportInternal> ice_transport,
    const CryptoOptions& crypto_options,
    RtcEventLog* event_log)
    : ice_(std::move(ice_transport)),
      srtp_ciphers_(crypto_options.SupportedSrtpSuites()),
      crypto_options_(crypto_options),
      event_log_(event_log) {
  if (!ice_) {
    // Nothing to run over: the transport stays new, never writable, and
    // sends nothing.
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "DtlsTransport without an ICE transport: it sends nothing.";
    return;
  }
  transport_name_ = ice_->transport_name();
  component_ = ice_->component();
  ice_->SignalWritableState.Connect(this, &DtlsTransport::OnWritableState);
  ice_->SignalReadPacket.Connect(this, &DtlsTransport::OnReadPacket);
  ice_->SignalSentPacket.Connect(this, &DtlsTransport::OnSentPacket);
  ice_->SignalReadyToSend.Connect(this, &DtlsTransport::OnReadyToSend);
  ice_->SignalReceivingState.Connect(this, &DtlsTransport::OnReceivingState);
  ice_->SignalNetworkRouteChanged.Connect(
      this, &DtlsTransport::OnNetworkRouteChanged);
}

DtlsTransport::~DtlsTransport() {
  RTC_LOG_M(LM_WEBRTC, LS_INFO) << "DtlsTransport destructor";
  SignalDestroyed(this);
  dtls_transport_impl::WipeAndClear(&external_send_key_);
  dtls_transport_impl::WipeAndClear(&external_receive_key_);
  cached_client_hello_.clear();
  remote_fingerprint_algorithm_.clear();
  remote_fingerprint_value_.clear();
  local_certificate_ = nullptr;
  srtp_ciphers_.clear();
  // The adapter owns the downward channel, which points at the ICE
  // transport: it goes first.
  DisconnectAll();
  dtls_.reset();
  downward_ = nullptr;
  ice_.reset();
}

std::string DtlsTransport::ToString() const {
  std::string text = "DtlsTransport[" + transport_name_ + "|" +
                     std::to_string(component_) + "|";
  text += receiving_ ? "R" : "_";
  text += writable_ ? "W" : "_";
  text += "]";
  return text;
}

const std::string& DtlsTransport::transport_name() const {
  return transport_name_;
}

bool DtlsTransport::writable() const {
  return writable_;
}

bool DtlsTransport::receiving() const {
  return receiving_;
}

int DtlsTransport::SetOption(rtc::Socket::Option opt, int value) {
  return ice_ ? ice_->SetOption(opt, value) : -1;
}

bool DtlsTransport::GetOption(rtc::Socket::Option opt, int* value) {
  return ice_ && ice_->GetOption(opt, value);
}

int DtlsTransport::GetError() {
  return ice_ ? ice_->GetError() : ENOTCONN;
}

std::optional<NetworkRoute> DtlsTransport::network_route() const {
  return ice_ ? ice_->network_route() : std::nullopt;
}

const CryptoOptions& DtlsTransport::crypto_options() const {
  return crypto_options_;
}

int32_t DtlsTransport::dtls_state() const {
  return dtls_state_;
}

bool DtlsTransport::strong_writable() const {
  return writable_ && ice_ && ice_->strong_writable();
}

int DtlsTransport::component() const {
  return component_;
}

bool DtlsTransport::IsDtlsActive() const {
  return dtls_active_;
}

bool DtlsTransport::GetDtlsRole(int32_t* role) const {
  if (!dtls_role_)
    return false;
  *role = *dtls_role_;
  return true;
}

bool DtlsTransport::SetDtlsRole(int32_t role) {
  if (dtls_) {
    if (!dtls_role_ || *dtls_role_ != role) {
      RTC_LOG_M(LM_WEBRTC, LS_ERROR)
          << "SSL Role can't be reversed after the session is setup.";
      return false;
    }
    return true;
  }
  dtls_role_ = role;
  return true;
}

bool DtlsTransport::GetSrtpCryptoSuite(int* cipher) {
  if (dtls_state_ != kDtlsConnected || !dtls_)
    return false;
  return dtls_->GetSelectedSrtpCryptoSuite(cipher);
}

bool DtlsTransport::GetSslCipherSuite(int* cipher) {
  if (dtls_state_ != kDtlsConnected || !dtls_)
    return false;
  return dtls_->GetCipherSuite(cipher);
}

rtc::scoped_refptr<rtc::RTCCertificate> DtlsTransport::GetLocalCertificate()
    const {
  return local_certificate_;
}

bool DtlsTransport::SetLocalCertificate(
    const rtc::scoped_refptr<rtc::RTCCertificate>& certificate) {
  if (dtls_active_) {
    if (certificate == local_certificate_) {
      DTLS_LOG(LS_INFO) << "Ignoring identical DTLS identity";
      return true;
    }
    DTLS_LOG(LS_ERROR) << "Can't change DTLS local identity in this state";
    return false;
  }
  if (certificate) {
    local_certificate_ = certificate;
    dtls_active_ = true;
    return true;
  }
  DTLS_LOG(LS_INFO) << "NULL DTLS identity supplied. Not doing DTLS";
  return true;
}

std::unique_ptr<rtc::SSLCertChain> DtlsTransport::GetRemoteSSLCertChain()
    const {
  if (!dtls_)
    return nullptr;
  return dtls_->GetPeerCertChain();
}

bool DtlsTransport::ExportKeyingMaterial(const std::string& label,
                                         const uint8_t* context,
                                         size_t context_len,
                                         bool use_context,
                                         uint8_t* result,
                                         size_t result_len) {
  if (!dtls_)
    return false;
  return dtls_->ExportKeyingMaterial(label, context, context_len, use_context,
                                     result, result_len);
}

bool DtlsTransport::SetRemoteFingerprint(const std::string& digest_alg,
                                         const uint8_t* digest,
                                         size_t digest_len) {
  std::vector<uint8_t> value;
  if (digest && digest_len)
    value.assign(digest, digest + digest_len);

  if (dtls_active_ && !digest_alg.empty() &&
      value == remote_fingerprint_value_) {
    DTLS_LOG(LS_INFO) << "Ignoring identical remote DTLS fingerprint";
    return true;
  }

  if (digest_alg.empty()) {
    // With a certificate, a peer that offers no fingerprint would turn the
    // media into plaintext; that happens only when explicitly allowed.
    if (dtls_active_ && !plaintext_fallback_allowed_) {
      DTLS_LOG(LS_ERROR) << "Other side didn't support DTLS; plaintext "
                            "fallback is not allowed.";
      set_dtls_state(kDtlsFailed, "no remote fingerprint");
      return false;
    }
    DTLS_LOG(LS_INFO) << "Other side didn't support DTLS.";
    dtls_active_ = false;
    return true;
  }

  if (!dtls_active_) {
    DTLS_LOG(LS_ERROR) << "Can't set DTLS remote settings in this state.";
    return false;
  }

  const bool changing = !remote_fingerprint_value_.empty();
  remote_fingerprint_value_ = std::move(value);
  remote_fingerprint_algorithm_ = digest_alg;

  if (dtls_ && !changing) {
    // The adapter was made early (a ClientHello came first): it checks the
    // peer's certificate against the digest now.
    rtc::PeerDigestError error = rtc::PeerDigestError::kNone;
    if (!dtls_->SetPeerCertificateDigest(
            remote_fingerprint_algorithm_, remote_fingerprint_value_.data(),
            remote_fingerprint_value_.size(), &error)) {
      DTLS_LOG(LS_ERROR) << "Couldn't set DTLS certificate digest.";
      set_dtls_state(kDtlsFailed, "set certificate digest failed");
      // A well-formed digest that does not match is the peer's fault, not
      // the description's.
      return error == rtc::PeerDigestError::kVerificationFailed;
    }
    return true;
  }

  if (dtls_ && changing) {
    dtls_.reset();
    downward_ = nullptr;
    set_dtls_state(kDtlsNew, "normal");
    set_writable(false);
  }

  if (!SetupDtls()) {
    set_dtls_state(kDtlsFailed, "setup dtls failed");
    return false;
  }
  return true;
}

bool DtlsTransport::SetSslMaxProtocolVersion(int32_t version) {
  if (dtls_active_) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Not changing max. protocol version while DTLS is negotiating";
    return false;
  }
  ssl_max_version_ = version;
  return true;
}

int32_t DtlsTransport::client_hello_count() const {
  return stats_.counters[DtlsHandshakeStats::kClientHello];
}

int32_t DtlsTransport::server_hello_count() const {
  return stats_.counters[DtlsHandshakeStats::kServerHello];
}

int32_t DtlsTransport::client_key_exchange_count() const {
  return stats_.counters[DtlsHandshakeStats::kClientKeyExchange];
}

int32_t DtlsTransport::server_key_exchange_count() const {
  return stats_.counters[DtlsHandshakeStats::kServerKeyExchange];
}

int32_t DtlsTransport::session_ticket_count() const {
  return stats_.counters[DtlsHandshakeStats::kNewSessionTicket];
}

void DtlsTransport::EnableExternalSrtpKeys(bool enable) {
  external_srtp_keys_enabled_ = enable;
}

bool DtlsTransport::HasExternalSrtpKeys() const {
  return external_srtp_keys_enabled_;
}

void DtlsTransport::SetExternalSrtpKeys(
    int32_t suite,
    const std::vector<uint8_t>& send_key,
    const std::vector<uint8_t>& receive_key) {
  if (!external_srtp_keys_enabled_)
    return;
  dtls_transport_impl::WipeAndClear(&external_send_key_);
  dtls_transport_impl::WipeAndClear(&external_receive_key_);
  external_srtp_suite_ = suite;
  external_send_key_ = send_key;
  external_receive_key_ = receive_key;
}

bool DtlsTransport::GetExternalSrtpKeys(
    int32_t* suite,
    std::vector<uint8_t>* send_key,
    std::vector<uint8_t>* receive_key) const {
  if (!external_srtp_keys_enabled_)
    return false;
  *suite = external_srtp_suite_;
  *send_key = external_send_key_;
  *receive_key = external_receive_key_;
  return true;
}

bool DtlsTransport::SetSrtpPresetKeys(int32_t profile,
                                      const std::vector<uint8_t>& send_key,
                                      const std::vector<uint8_t>& receive_key) {
  if (!external_srtp_keys_enabled_)
    return false;
  SetExternalSrtpKeys(profile, send_key, receive_key);
  return true;
}

void DtlsTransport::RequestDtlsTransportSwitch(
    std::shared_ptr<DtlsTransportInternal> new_transport) {
  SignalSwitchRequested(this, std::move(new_transport));
}

void DtlsTransport::NotifyRtpTransportSwitched(int32_t kind) {
  SignalPathSwitched(kind);
  if (kind == 1)
    writable_events_suppressed_ = true;
}

bool DtlsTransport::SetupDtls() {
  if (!ice_) {
    DTLS_LOG(LS_ERROR) << "Failed to create DTLS adapter.";
    return false;
  }
  auto channel = std::make_unique<StreamInterfaceChannel>(ice_.get());
  StreamInterfaceChannel* channel_ptr = channel.get();
  dtls_.reset();
  downward_ = nullptr;
  dtls_ = rtc::SSLStreamAdapter::Create(channel.release());
  if (!dtls_) {
    DTLS_LOG(LS_ERROR) << "Failed to create DTLS adapter.";
    delete channel_ptr;
    return false;
  }
  downward_ = channel_ptr;

  dtls_->SetIdentity(local_certificate_->identity()->Clone());
  dtls_->SetMode(rtc::SSL_MODE_DTLS);
  dtls_->SetMaxVersion(static_cast<rtc::SslProtocolVersion>(ssl_max_version_));
  dtls_->SetRole(
      static_cast<rtc::SslRole>(dtls_role_.value_or(rtc::SSL_CLIENT)));
  dtls_->SignalEvent.Connect(this, &DtlsTransport::OnDtlsEvent);
  dtls_->SignalHandshakeError.Connect(this,
                                      &DtlsTransport::OnDtlsHandshakeError);

  if (!remote_fingerprint_value_.empty() &&
      !dtls_->SetPeerCertificateDigest(remote_fingerprint_algorithm_,
                                       remote_fingerprint_value_.data(),
                                       remote_fingerprint_value_.size())) {
    DTLS_LOG(LS_ERROR) << "Couldn't set DTLS certificate digest.";
    return false;
  }

  if (!srtp_ciphers_.empty()) {
    if (!dtls_->SetSrtpCryptoSuites(srtp_ciphers_)) {
      DTLS_LOG(LS_ERROR) << "Couldn't set DTLS-SRTP ciphers.";
      return false;
    }
  } else {
    DTLS_LOG(LS_INFO) << "Not using DTLS-SRTP.";
  }

  DTLS_LOG(LS_INFO) << "DTLS setup complete.";
  MaybeStartDtls();
  return true;
}

void DtlsTransport::ConfigureHandshakeTimeout() {
  std::optional<int32_t> rtt = ice_->GetRttEstimate();
  if (rtt) {
    // Twice the round trip, first capped, then raised to the floor.
    int64_t timeout = 2 * static_cast<int64_t>(*rtt);
    timeout =
        std::min<int64_t>(timeout, dtls_transport_impl::kMaxHandshakeTimeoutMs);
    timeout =
        std::max<int64_t>(timeout, dtls_transport_impl::kMinHandshakeTimeoutMs);
    DTLS_LOG(LS_INFO) << "configuring DTLS handshake timeout " << timeout
                      << " based on ICE RTT " << *rtt;
    dtls_->SetInitialRetransmitTimeout(static_cast<int>(timeout));
  } else {
    DTLS_LOG(LS_INFO) << "no RTT estimate - using default DTLS handshake "
                         "timeout";
  }
}

void DtlsTransport::MaybeStartDtls() {
  if (!dtls_ || !ice_ || !ice_->writable())
    return;
  ConfigureHandshakeTimeout();
  if (dtls_->StartHandshake() != 0) {
    DTLS_LOG(LS_ERROR) << "Couldn't start DTLS handshake";
    set_dtls_state(kDtlsFailed, "start ssl failed");
    return;
  }
  DTLS_LOG(LS_INFO) << "DtlsTransport: Started DTLS handshake";
  set_dtls_state(kDtlsConnecting, "normal");

  if (!cached_client_hello_.empty()) {
    if (dtls_role_ && *dtls_role_ == rtc::SSL_SERVER) {
      DTLS_LOG(LS_INFO) << "Handling cached DTLS ClientHello packet.";
      std::vector<uint8_t> hello;
      hello.swap(cached_client_hello_);
      if (!HandleDtlsPacket(reinterpret_cast<const char*>(hello.data()),
                            hello.size())) {
        DTLS_LOG(LS_ERROR) << "Failed to handle DTLS packet.";
      }
    } else {
      DTLS_LOG(LS_WARNING) << "Discarding cached DTLS ClientHello packet "
                              "because we don't have the server role.";
    }
    cached_client_hello_.clear();
  }
}

int DtlsTransport::SendPacket(const char* data,
                              size_t len,
                              const rtc::PacketOptions& options,
                              int flags) {
  // Without an ICE transport nothing can leave (the constructor logged it);
  // GetError answers ENOTCONN.
  if (!ice_)
    return -1;
  if (!dtls_active_)
    return ice_->SendPacket(data, len, options, 0);
  if (dtls_state_ != kDtlsConnected)
    return -1;
  if (flags & kPacketFlagSrtpBypass) {
    if (!dtls_transport_impl::LooksLikeSrtp(data, len))
      return -1;
    return ice_->SendPacket(data, len, options, 0);
  }
  size_t written = 0;
  int error = 0;
  if (dtls_->WriteAll(data, len, &written, &error) == rtc::SR_SUCCESS)
    return static_cast<int>(len);
  return -1;
}

void DtlsTransport::OnReadPacket(PacketTransport* /*transport*/,
                                 const char* data,
                                 size_t size,
                                 int64_t packet_time_us,
                                 int /*flags*/) {
  if (!dtls_active_) {
    SignalReadPacket(this, data, size, packet_time_us, 0);
    return;
  }
  switch (dtls_state_) {
    case kDtlsNew:
      if (dtls_) {
        DTLS_LOG(LS_INFO) << "Packet received before DTLS started.";
      } else {
        DTLS_LOG(LS_WARNING) << "Packet received before we know if we are "
                                "doing DTLS or not.";
      }
      if (IsDtlsClientHelloPacket(data, size)) {
        DTLS_LOG(LS_INFO) << "Caching DTLS ClientHello packet until DTLS is "
                             "started.";
        cached_client_hello_.assign(data, data + size);
        // The peer is the client, so this side serves; the fingerprint that
        // arrives later is checked by the adapter made here.
        if (!dtls_ && local_certificate_) {
          SetDtlsRole(rtc::SSL_SERVER);
          SetupDtls();
        }
      } else {
        DTLS_LOG(LS_INFO) << "Not a DTLS ClientHello packet; dropping.";
      }
      break;
    case kDtlsConnecting:
    case kDtlsConnected:
      if (IsDtlsPacket(data, size)) {
        if (!HandleDtlsPacket(data, size))
          DTLS_LOG(LS_ERROR) << "Failed to handle DTLS packet.";
      } else if (dtls_state_ == kDtlsConnecting) {
        DTLS_LOG(LS_ERROR) << "Received non-DTLS packet before DTLS "
                              "complete.";
      } else if (dtls_transport_impl::LooksLikeSrtp(data, size)) {
        SignalReadPacket(this, data, size, packet_time_us,
                         kPacketFlagSrtpBypass);
      } else {
        DTLS_LOG(LS_ERROR) << "Received unexpected non-DTLS packet.";
      }
      break;
    default:
      // Closed and failed transports drop everything.
      break;
  }
}

bool DtlsTransport::HandleDtlsPacket(const char* data, size_t size) {
  if (!CountDtlsHandshakeRecords(data, size, &stats_))
    return false;
  if (int event = PickDtlsHandshakeEvent(&stats_)) {
    Json::Value body(Json::objectValue);
    if (dtls_role_)
      body["dtls_role"] = rtc::SslRoleName(*dtls_role_);
    rtc::NetEventSink::Report(event, body);
  }
  if (!downward_)
    return false;
  return downward_->OnPacketReceived(data, size);
}

void DtlsTransport::OnSentPacket(PacketTransport* /*transport*/,
                                 const rtc::SentPacket& sent) {
  SignalSentPacket(this, sent);
}

void DtlsTransport::OnReadyToSend(PacketTransport* /*transport*/) {
  if (writable_)
    SignalReadyToSend(this);
}

void DtlsTransport::OnWritableState(PacketTransport* /*transport*/) {
  DTLS_LOG(LS_INFO) << "ice_transport writable state changed to "
                    << ice_->writable();
  if (!dtls_active_ || dtls_state_ == kDtlsConnected)
    set_writable(ice_->writable());
  if (dtls_active_ && dtls_state_ == kDtlsNew)
    MaybeStartDtls();
}

void DtlsTransport::OnReceivingState(PacketTransport* /*transport*/) {
  DTLS_LOG(LS_INFO) << "ice_transport receiving state changed to "
                    << ice_->receiving();
  if (!dtls_active_ || dtls_state_ == kDtlsConnected)
    set_receiving(ice_->receiving());
}

void DtlsTransport::OnNetworkRouteChanged(std::optional<NetworkRoute> route) {
  SignalNetworkRouteChanged(route);
}

void DtlsTransport::OnDtlsEvent(rtc::StreamInterface* /*stream*/,
                                int events,
                                int error) {
  if (events & rtc::SE_OPEN) {
    DTLS_LOG(LS_INFO) << "DTLS handshake complete.";
    if (dtls_->GetState() == rtc::SS_OPEN) {
      set_dtls_state(kDtlsConnected, "normal");
      set_writable(true);
    }
  }
  if (events & rtc::SE_READ) {
    char buffer[kMaxDtlsPacketLen];
    size_t read = 0;
    int read_error = 0;
    rtc::StreamResult result = rtc::SR_BLOCK;
    while (dtls_ && (result = dtls_->Read(buffer, sizeof(buffer), &read,
                                          &read_error)) == rtc::SR_SUCCESS) {
      SignalReadPacket(this, buffer, read, rtc::TimeMicros(), 0);
    }
    if (!dtls_) {
      // A listener dropped the adapter; nothing more to read.
    } else if (result == rtc::SR_ERROR) {
      DTLS_LOG(LS_INFO) << "DTLS transport error, code=" << read_error;
      set_writable(false);
      set_dtls_state(kDtlsFailed,
                     "transport error=" + std::to_string(read_error));
    } else if (result == rtc::SR_EOS) {
      DTLS_LOG(LS_INFO) << "DTLS transport closed";
      set_writable(false);
      set_dtls_state(kDtlsClosed, "remote close");
    }
  }
  if (events & rtc::SE_CLOSE) {
    set_writable(false);
    if (error) {
      DTLS_LOG(LS_INFO) << "DTLS transport error, code=" << error;
      set_dtls_state(kDtlsFailed, "transport error=" + std::to_string(error));
    } else {
      DTLS_LOG(LS_INFO) << "DTLS transport closed";
      set_dtls_state(kDtlsClosed, "local close");
    }
  }
}

void DtlsTransport::OnDtlsHandshakeError(rtc::HandshakeErrorKind kind,
                                         int /*reason*/) {
  const int error = static_cast<int>(kind);
  SignalDtlsHandshakeError(error);
  Json::Value body(Json::objectValue);
  FillEventBody(&body);
  body["cur_state"] = DtlsTransportStateName(dtls_state_);
  body["err_code"] = error;
  rtc::NetEventSink::Report(rtc::NET_EVENT_DTLS_HANDSHAKE_ERROR, body);
}

void DtlsTransport::FillEventBody(Json::Value* body) const {
  if (dtls_role_)
    (*body)["dtls_role"] = rtc::SslRoleName(*dtls_role_);
  (*body)["chello_cnt"] = client_hello_count();
  (*body)["shello_cnt"] = server_hello_count();
  (*body)["ckey_cnt"] = client_key_exchange_count();
  (*body)["skey_cnt"] = server_key_exchange_count();
  (*body)["ticket_cnt"] = session_ticket_count();
}

void DtlsTransport::set_dtls_state(int32_t state, const std::string& reason) {
  if (state == dtls_state_)
    return;
  if (event_log_)
    event_log_->Log(std::make_unique<DtlsTransportStateRecord>(state));
  DTLS_LOG(LS_INFO) << "set_dtls_state from:" << dtls_state_ << " to " << state;
  Json::Value body(Json::objectValue);
  FillEventBody(&body);
  const char* current = DtlsTransportStateName(state);
  const char* previous = DtlsTransportStateName(dtls_state_);
  body["cur_state"] = current ? current : "";
  body["prev_state"] = previous ? previous : "";
  body["reason"] = reason;
  rtc::NetEventSink::Report(rtc::NET_EVENT_DTLS_STATE_CHANGE, body);
  dtls_state_ = state;
  SignalDtlsState(this, state);
}

void DtlsTransport::set_writable(bool writable) {
  if (writable == writable_)
    return;
  if (event_log_)
    event_log_->Log(std::make_unique<DtlsWritableStateRecord>(writable));
  DTLS_LOG(LS_INFO) << "set_writable to: " << (writable ? 1 : 0);
  writable_ = writable;
  if (writable_)
    SignalReadyToSend(this);
  if (!writable_events_suppressed_)
    SignalWritableState(this);
}

void DtlsTransport::set_receiving(bool receiving) {
  if (receiving == receiving_)
    return;
  receiving_ = receiving;
  SignalReceivingState(this);
}

}  // namespace vexo

#undef DTLS_LOG
