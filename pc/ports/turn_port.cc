#include "pc/ports/turn_port.h"

#include <errno.h>
#include <string.h>

#include <utility>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/byte_buffer.h"
#include "base/rtc/field_trial.h"
#include "base/rtc/helpers.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/logging.h"
#include "base/rtc/string_encode.h"
#include "base/rtc/time_utils.h"
#include "pc/ice/connection.h"

namespace vexo {

namespace turn_port_internal {

// Packet type "TURN message" of the packet info.
constexpr int kTurnPortPacketTypeTurn = 5;
// REQUESTED-TRANSPORT value: UDP (17) in the first octet.
constexpr uint32_t kTurnPortTransportUdp = 17u << 24;
// Lifetimes at or below this many seconds refresh at half the lifetime.
constexpr uint32_t kTurnPortShortLifetimeS = 119;
// Lifetimes above this many seconds are cut to one hour.
constexpr uint32_t kTurnPortLongLifetimeS = 3600;
// Refresh this long before the allocation expires.
constexpr uint32_t kTurnPortRefreshMarginMs = 60000;
// The ChannelData header.
constexpr size_t kTurnPortChannelHeaderSize = 4;
constexpr size_t kTurnPortTransactionIdLength = 12;

bool TurnPortNetworkHasIp(const rtc::Network* network,
                          const rtc::IPAddress& ip) {
  for (const rtc::InterfaceAddress& address : network->GetAddresses()) {
    if (static_cast<const rtc::IPAddress&>(address) == ip)
      return true;
  }
  return false;
}

// The leading decimal number of `text` (optional sign); 0 without one.
int TurnPortLeadingNumber(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  long long value = 0;
  bool digits = false;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    digits = true;
    if (value < 1000000000)
      value = value * 10 + (text[i] - '0');
    ++i;
  }
  if (!digits)
    return 0;
  return static_cast<int>(negative ? -value : value);
}

uint16_t TurnPortReadU16(const char* data) {
  return static_cast<uint16_t>((static_cast<uint8_t>(data[0]) << 8) |
                               static_cast<uint8_t>(data[1]));
}

std::string TurnPortHexId(const StunRequest* request) {
  return rtc::hex_encode(request->id());
}

}  // namespace turn_port_internal

#define TURN_PORT_LOG(sev) RTC_LOG_M(LM_WEBRTC, sev) << ToString() << ": "

// Requests
// ---------------------------------------------------------------------

class TurnAllocateRequest : public StunRequest {
 public:
  explicit TurnAllocateRequest(TurnPort* port)
      : StunRequest(new TurnMessage()), port_(port) {
    const int limit = turn_port_internal::TurnPortLeadingNumber(
        rtc::FieldTrial::FindFullName("WebRTC-TurnAllocateRetrans"));
    if (limit > 0) {
      max_retransmissions_ = limit;
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << "GetTurnAllocateRetrans set to " << limit;
    }
  }

  void Prepare(StunMessage* request) override {
    request->SetType(STUN_ALLOCATE_REQUEST);
    request->AddAttribute(std::make_unique<StunUInt32Attribute>(
        STUN_ATTR_REQUESTED_TRANSPORT,
        turn_port_internal::kTurnPortTransportUdp));
    if (!port_->hash().empty())
      port_->AddRequestAuthInfo(request);
    port_->TurnCustomizerMaybeModifyOutgoingStunMessage(request);
  }

  void OnSent() override {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << port_->ToString() << ": TURN allocate request sent, id="
        << turn_port_internal::TurnPortHexId(this);
    if (max_retransmissions_ <= 0) {
      StunRequest::OnSent();
      return;
    }
    if (count_ >= max_retransmissions_)
      timeout_ = true;
    count_ += 1;
  }

  void OnResponse(StunMessage* response) override {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << port_->ToString() << ": TURN allocate requested successfully, id="
        << turn_port_internal::TurnPortHexId(this)
        << ", code=0, rtt=" << Elapsed();
    const StunAddressAttribute* mapped =
        response->GetAddress(STUN_ATTR_XOR_MAPPED_ADDRESS);
    if (!mapped) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << port_->ToString()
          << ": Missing STUN_ATTR_XOR_MAPPED_ADDRESS attribute in allocate "
             "success response";
      return;
    }
    const StunAddressAttribute* relayed =
        response->GetAddress(STUN_ATTR_XOR_RELAYED_ADDRESS);
    if (!relayed) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << port_->ToString()
          << ": Missing STUN_ATTR_XOR_RELAYED_ADDRESS attribute in allocate "
             "success response";
      return;
    }
    const StunUInt32Attribute* lifetime =
        response->GetUInt32(STUN_ATTR_TURN_LIFETIME);
    if (!lifetime) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << port_->ToString()
          << ": Missing STUN_ATTR_TURN_LIFETIME attribute in allocate success "
             "response";
      return;
    }
    port_->OnAllocateSuccess(relayed->GetAddress(), mapped->GetAddress());
    port_->ScheduleRefresh(lifetime->value());
  }

  void OnErrorResponse(StunMessage* response) override {
    const int code = response->GetErrorCodeValue();
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << port_->ToString() << ": Received TURN allocate error response, id="
        << turn_port_internal::TurnPortHexId(this) << ", code=" << code
        << ", rtt=" << Elapsed();
    switch (code) {
      case STUN_ERROR_UNAUTHORIZED:
        OnAuthChallenge(response);
        break;
      case STUN_ERROR_TRY_ALTERNATE:
        OnTryAlternate(response);
        break;
      case STUN_ERROR_ALLOCATION_MISMATCH:
        // The socket is replaced outside the socket's own handler.
        port_->thread()->Post(RTC_FROM_HERE_WITH_FUNCTION("OnErrorResponse"),
                              port_, MSG_ALLOCATE_MISMATCH);
        break;
      default:
        RTC_LOG_M(LM_WEBRTC, LS_WARNING)
            << port_->ToString()
            << ": Received TURN allocate error response, id="
            << turn_port_internal::TurnPortHexId(this) << ", code=" << code
            << ", rtt=" << Elapsed();
        port_->OnAllocateError();
    }
  }

  void OnTimeout() override {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << port_->ToString() << ": TURN allocate request "
        << turn_port_internal::TurnPortHexId(this) << " timeout";
    port_->OnAllocateRequestTimeout();
  }

 private:
  void OnAuthChallenge(StunMessage* response) {
    if (!port_->hash().empty()) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << port_->ToString()
          << ": Failed to authenticate with the server after challenge.";
      port_->OnAllocateError();
      return;
    }
    const StunOctetStringAttribute* realm =
        response->GetByteString(STUN_ATTR_REALM);
    if (!realm) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << port_->ToString()
          << ": Missing STUN_ATTR_REALM attribute in allocate unauthorized "
             "response.";
      return;
    }
    port_->set_realm(realm->GetString());
    const StunOctetStringAttribute* nonce =
        response->GetByteString(STUN_ATTR_NONCE);
    if (!nonce) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << port_->ToString()
          << ": Missing STUN_ATTR_NONCE attribute in allocate unauthorized "
             "response.";
      return;
    }
    port_->set_nonce(nonce->GetString());
    port_->request_manager().Send(new TurnAllocateRequest(port_));
  }

  void OnTryAlternate(StunMessage* response) {
    const StunAddressAttribute* alternate =
        response->GetAddress(STUN_ATTR_ALTERNATE_SERVER);
    if (!alternate) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << port_->ToString()
          << ": Missing STUN_ATTR_ALTERNATE_SERVER attribute in try alternate "
             "error response";
      port_->OnAllocateError();
      return;
    }
    if (!port_->SetAlternateServer(alternate->GetAddress())) {
      port_->OnAllocateError();
      return;
    }
    if (const StunOctetStringAttribute* realm =
            response->GetByteString(STUN_ATTR_REALM)) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << port_->ToString()
          << ": Applying STUN_ATTR_REALM attribute in try alternate error "
             "response.";
      port_->set_realm(realm->GetString());
    }
    if (const StunOctetStringAttribute* nonce =
            response->GetByteString(STUN_ATTR_NONCE)) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << port_->ToString()
          << ": Applying STUN_ATTR_NONCE attribute in try alternate error "
             "response.";
      port_->set_nonce(nonce->GetString());
    }
    port_->thread()->Post(RTC_FROM_HERE_WITH_FUNCTION("OnTryAlternate"), port_,
                          MSG_TRY_ALTERNATE_SERVER);
  }

  TurnPort* port_;
  int max_retransmissions_ = 0;
};

class TurnRefreshRequest : public StunRequest {
 public:
  explicit TurnRefreshRequest(TurnPort* port, int lifetime = -1)
      : StunRequest(new TurnMessage()), port_(port), lifetime_(lifetime) {}

  void Prepare(StunMessage* request) override {
    request->SetType(TURN_REFRESH_REQUEST);
    if (lifetime_ > -1) {
      request->AddAttribute(std::make_unique<StunUInt32Attribute>(
          STUN_ATTR_TURN_LIFETIME, static_cast<uint32_t>(lifetime_)));
    }
    port_->AddRequestAuthInfo(request);
    port_->TurnCustomizerMaybeModifyOutgoingStunMessage(request);
  }

  void OnSent() override {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << port_->ToString() << ": TURN refresh request sent, id="
        << turn_port_internal::TurnPortHexId(this);
    StunRequest::OnSent();
  }

  void OnResponse(StunMessage* response) override {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << port_->ToString() << ": TURN refresh requested successfully, id="
        << turn_port_internal::TurnPortHexId(this)
        << ", code=0, rtt=" << Elapsed();
    const StunUInt32Attribute* lifetime =
        response->GetUInt32(STUN_ATTR_TURN_LIFETIME);
    if (!lifetime) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << port_->ToString()
          << ": Missing STUN_ATTR_TURN_LIFETIME attribute in refresh success "
             "response.";
      return;
    }
    if (lifetime->value() > 0) {
      port_->ScheduleRefresh(lifetime->value());
    } else {
      port_->thread()->Post(RTC_FROM_HERE_WITH_FUNCTION("OnResponse"), port_,
                            MSG_ALLOCATION_RELEASED);
    }
    port_->SignalTurnRefreshResult(port_, 0);
  }

  void OnErrorResponse(StunMessage* response) override {
    const int code = response->GetErrorCodeValue();
    if (code == STUN_ERROR_STALE_NONCE) {
      if (port_->UpdateNonce(response))
        port_->request_manager().Send(new TurnRefreshRequest(port_));
      return;
    }
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << port_->ToString() << ": Received TURN refresh error response, id="
        << turn_port_internal::TurnPortHexId(this) << ", code=" << code
        << ", rtt=" << Elapsed();
    port_->OnRefreshError();
    port_->SignalTurnRefreshResult(port_, code);
  }

  void OnTimeout() override {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << port_->ToString() << ": TURN refresh timeout "
        << turn_port_internal::TurnPortHexId(this);
    port_->OnRefreshError();
  }

 private:
  TurnPort* port_;
  int lifetime_;
};

// The entry of a permission or binding request may go before its answer
// does; the request then only logs.
class TurnEntryRequest : public StunRequest, public rtc::SignalReceiver {
 public:
  TurnEntryRequest(TurnPort* port,
                   TurnEntry* entry,
                   const rtc::SocketAddress& ext_addr)
      : StunRequest(new TurnMessage()),
        port_(port),
        entry_(entry),
        ext_addr_(ext_addr) {
    entry_->SignalDestroyed.Connect(this, &TurnEntryRequest::OnEntryDestroyed);
  }

 protected:
  void OnEntryDestroyed(TurnEntry* entry) {
    entry->SignalDestroyed.Disconnect(this);
    entry_ = nullptr;
  }

  TurnPort* port_;
  TurnEntry* entry_;
  rtc::SocketAddress ext_addr_;
};

class TurnCreatePermissionRequest : public TurnEntryRequest {
 public:
  TurnCreatePermissionRequest(TurnPort* port,
                              TurnEntry* entry,
                              const rtc::SocketAddress& ext_addr)
      : TurnEntryRequest(port, entry, ext_addr) {}

  void Prepare(StunMessage* request) override {
    request->SetType(TURN_CREATE_PERMISSION_REQUEST);
    request->AddAttribute(std::make_unique<StunXorAddressAttribute>(
        STUN_ATTR_XOR_PEER_ADDRESS, ext_addr_));
    port_->AddRequestAuthInfo(request);
    port_->TurnCustomizerMaybeModifyOutgoingStunMessage(request);
  }

  void OnSent() override {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << port_->ToString() << ": TURN create permission request sent, id="
        << turn_port_internal::TurnPortHexId(this);
    StunRequest::OnSent();
  }

  void OnResponse(StunMessage* /*response*/) override {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << port_->ToString() << ": TURN permission requested successfully, id="
        << turn_port_internal::TurnPortHexId(this)
        << ", code=0, rtt=" << Elapsed();
    if (entry_)
      entry_->OnCreatePermissionSuccess();
  }

  void OnErrorResponse(StunMessage* response) override {
    const int code = response->GetErrorCodeValue();
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << port_->ToString()
        << ": Received TURN create permission error response, id="
        << turn_port_internal::TurnPortHexId(this) << ", code=" << code
        << ", rtt=" << Elapsed();
    if (entry_)
      entry_->OnCreatePermissionError(response, code);
  }

  void OnTimeout() override {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << port_->ToString() << ": TURN create permission timeout "
        << turn_port_internal::TurnPortHexId(this);
    if (entry_)
      entry_->OnCreatePermissionTimeout();
  }
};

class TurnChannelBindRequest : public TurnEntryRequest {
 public:
  TurnChannelBindRequest(TurnPort* port,
                         TurnEntry* entry,
                         int channel_id,
                         const rtc::SocketAddress& ext_addr)
      : TurnEntryRequest(port, entry, ext_addr), channel_id_(channel_id) {}

  void Prepare(StunMessage* request) override {
    request->SetType(TURN_CHANNEL_BIND_REQUEST);
    request->AddAttribute(std::make_unique<StunUInt32Attribute>(
        STUN_ATTR_CHANNEL_NUMBER, static_cast<uint32_t>(channel_id_) << 16));
    request->AddAttribute(std::make_unique<StunXorAddressAttribute>(
        STUN_ATTR_XOR_PEER_ADDRESS, ext_addr_));
    port_->AddRequestAuthInfo(request);
    port_->TurnCustomizerMaybeModifyOutgoingStunMessage(request);
  }

  void OnSent() override {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << port_->ToString() << ": TURN channel bind request sent, id="
        << turn_port_internal::TurnPortHexId(this);
    StunRequest::OnSent();
  }

  void OnResponse(StunMessage* /*response*/) override {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << port_->ToString()
        << ": TURN channel bind requested successfully, id="
        << turn_port_internal::TurnPortHexId(this)
        << ", code=0, rtt=" << Elapsed();
    if (entry_)
      entry_->OnChannelBindSuccess();
  }

  void OnErrorResponse(StunMessage* response) override {
    const int code = response->GetErrorCodeValue();
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << port_->ToString()
        << ": Received TURN channel bind error response, id="
        << turn_port_internal::TurnPortHexId(this) << ", code=" << code
        << ", rtt=" << Elapsed();
    if (entry_)
      entry_->OnChannelBindError(response, code);
  }

  void OnTimeout() override {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << port_->ToString() << ": TURN channel bind timeout "
        << turn_port_internal::TurnPortHexId(this);
    if (entry_)
      entry_->OnChannelBindTimeout();
  }

 private:
  int channel_id_;
};

// TurnPort
// ---------------------------------------------------------------------

TurnPort::TurnPort(rtc::Thread* thread,
                   BasicPacketSocketFactory* factory,
                   rtc::Network* network,
                   rtc::AsyncPacketSocket* socket,
                   const std::string& username,
                   const std::string& password,
                   const ProtocolAddress& server_address,
                   const RelayCredentials& credentials,
                   int server_priority,
                   const std::string& origin,
                   TurnCustomizer* customizer)
    : Port(thread, RELAY_PORT_TYPE, factory, network, username, password),
      server_address_(server_address),
      credentials_(credentials),
      socket_(socket),
      request_manager_(thread),
      server_priority_(server_priority),
      customizer_(customizer) {
  request_manager_.set_origin(origin);
  Construct();
}

TurnPort::TurnPort(rtc::Thread* thread,
                   BasicPacketSocketFactory* factory,
                   rtc::Network* network,
                   uint16_t min_port,
                   uint16_t max_port,
                   const std::string& username,
                   const std::string& password,
                   const ProtocolAddress& server_address,
                   const RelayCredentials& credentials,
                   int server_priority,
                   const std::string& origin,
                   const std::vector<std::string>& tls_alpn_protocols,
                   const std::vector<std::string>& tls_elliptic_curves,
                   TurnCustomizer* customizer,
                   void* tls_cert_verifier)
    : Port(thread,
           RELAY_PORT_TYPE,
           factory,
           network,
           min_port,
           max_port,
           username,
           password),
      server_address_(server_address),
      tls_alpn_protocols_(tls_alpn_protocols),
      tls_elliptic_curves_(tls_elliptic_curves),
      tls_cert_verifier_(tls_cert_verifier),
      credentials_(credentials),
      request_manager_(thread),
      server_priority_(server_priority),
      customizer_(customizer) {
  request_manager_.set_origin(origin);
  Construct();
}

void TurnPort::Construct() {
  request_manager_.SignalSendPacket.Connect(this, &TurnPort::OnSendStunPacket);
}

TurnPort::~TurnPort() {
  if (state_ == STATE_READY)
    Release();
  while (!entries_.empty())
    DestroyEntry(entries_.front());
  if (resolver_) {
    resolver_->Destroy(false);
    resolver_ = nullptr;
  }
  // Pending requests refer to this port.
  request_manager_.Clear();
  if (!SharedSocket())
    delete socket_;
  socket_ = nullptr;
}

bool TurnPort::SupportsProtocol(const std::string& protocol) const {
  return protocol == UDP_PROTOCOL_NAME;
}

void TurnPort::PrepareAddress() {
  if (credentials_.username.empty() || credentials_.password.empty()) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Allocation can't be started without setting the TURN server "
           "credentials for the user.";
    OnAllocateError();
    return;
  }
  if (server_address_.address.port() == 0)
    server_address_.address.SetPort(kTurnDefaultPort);
  if (server_address_.address.IsUnresolvedIP()) {
    ResolveTurnAddress(server_address_.address);
    return;
  }
  if (!IsCompatibleAddress(server_address_.address)) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "IP address family does not match. server: "
        << server_address_.address.family()
        << " local: " << Network()->GetBestIP().family();
    OnAllocateError();
    return;
  }
  attempted_server_addresses_.insert(server_address_.address);
  TURN_PORT_LOG(LS_INFO) << "Trying to connect to TURN server via "
                         << ProtoToString(server_address_.proto) << " @ "
                         << server_address_.address.ToSensitiveString();
  if (!CreateTurnClientSocket()) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "Failed to create TURN client socket";
    OnAllocateError();
    return;
  }
  if (server_address_.proto == PROTO_UDP)
    SendAllocateRequest();
}

void TurnPort::SendAllocateRequest() {
  request_manager_.Send(new TurnAllocateRequest(this));
}

bool TurnPort::CreateTurnClientSocket() {
  if (server_address_.proto == PROTO_UDP && !SharedSocket()) {
    socket_ = socket_factory()
                  ? socket_factory()->CreateUdpSocket(
                        rtc::SocketAddress(Network()->GetBestIP(), 0),
                        min_port(), max_port())
                  : nullptr;
  } else if (server_address_.proto == PROTO_TCP ||
             server_address_.proto == PROTO_TLS) {
    int opts = OPT_STUN;
    if (server_address_.proto == PROTO_TLS) {
      if (tls_cert_policy_ == TLS_CERT_POLICY_INSECURE_NO_CHECK &&
          allow_insecure_tls_) {
        opts |= OPT_TLS_INSECURE;
      } else {
        if (tls_cert_policy_ == TLS_CERT_POLICY_INSECURE_NO_CHECK) {
          TURN_PORT_LOG(LS_WARNING)
              << "Insecure TLS policy not allowed; verifying the certificate.";
        }
        opts |= OPT_TLS;
      }
    }
    PacketSocketTcpOptions tcp_options(opts);
    tcp_options.tls_alpn_protocols = tls_alpn_protocols_;
    tcp_options.tls_elliptic_curves = tls_elliptic_curves_;
    tcp_options.tls_cert_verifier =
        static_cast<rtc::SSLCertificateVerifier*>(tls_cert_verifier_);
    socket_ =
        socket_factory()
            ? socket_factory()->CreateClientTcpSocket(
                  rtc::SocketAddress(Network()->GetBestIP(), 0),
                  server_address_.address, proxy(), user_agent(), tcp_options)
            : nullptr;
  }
  if (!socket_) {
    error_ = -1;
    return false;
  }
  for (const auto& option : socket_options_)
    socket_->SetOption(option.first, option.second);
  if (!SharedSocket())
    socket_->SignalReadPacket.Connect(this, &TurnPort::OnReadPacket);
  socket_->SignalReadyToSend.Connect(this, &TurnPort::OnReadyToSend);
  socket_->SignalSentPacket.Connect(this, &TurnPort::OnSentPacket);
  if (server_address_.proto == PROTO_TCP ||
      server_address_.proto == PROTO_TLS) {
    socket_->SignalConnect.Connect(this, &TurnPort::OnSocketConnect);
    socket_->SignalClose.Connect(this, &TurnPort::OnSocketClose);
  } else {
    state_ = STATE_CONNECTED;
  }
  return true;
}

void TurnPort::OnSocketConnect(rtc::AsyncPacketSocket* socket) {
  const rtc::IPAddress local_ip = socket->GetLocalAddress().ipaddr();
  rtc::Network* network = Network();
  if (!turn_port_internal::TurnPortNetworkHasIp(network, local_ip)) {
    if (rtc::IPIsLoopback(local_ip)) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << "Socket is bound to the address:" << local_ip.ToSensitiveString()
          << ", rather than an address associated with network:"
          << network->ToString() << ". Still allowing it since it's localhost.";
    } else if (rtc::IPIsAny(network->GetBestIP())) {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << "Socket is bound to the address:" << local_ip.ToSensitiveString()
          << ", rather than an address associated with network:"
          << network->ToString()
          << ". Still allowing it since it's the 'any' address, possibly "
             "caused by multiple_routes being disabled.";
    } else {
      RTC_LOG_M(LM_WEBRTC, LS_WARNING)
          << "Socket is bound to the address:" << local_ip.ToSensitiveString()
          << ", rather than an address associated with network:"
          << network->ToString() << ". Discarding TURN port.";
      OnAllocateError();
      return;
    }
  }
  state_ = STATE_CONNECTED;
  if (server_address_.address.IsUnresolvedIP())
    server_address_.address = socket->GetRemoteAddress();
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "TurnPort connected to "
      << socket->GetRemoteAddress().ToSensitiveString() << " using tcp.";
  SendAllocateRequest();
}

void TurnPort::OnSocketClose(rtc::AsyncPacketSocket* /*socket*/, int error) {
  TURN_PORT_LOG(LS_WARNING)
      << "Connection with server failed with error: " << error;
  Close();
}

void TurnPort::ResolveTurnAddress(const rtc::SocketAddress& address) {
  if (resolver_ || !socket_factory())
    return;
  TURN_PORT_LOG(LS_INFO) << "Starting TURN host lookup for "
                         << address.ToSensitiveString();
  resolver_ = socket_factory()->CreateAsyncResolver();
  resolver_->SignalResolved.Connect(this, &TurnPort::OnResolveResult);
  resolver_->Start(address);
}

void TurnPort::OnResolveResult(rtc::HostResolver* resolver) {
  const int error = resolver->GetError();
  if (error != 0 && (server_address_.proto == PROTO_TCP ||
                     server_address_.proto == PROTO_TLS)) {
    // A proxy may still resolve the name.
    if (!CreateTurnClientSocket())
      OnAllocateError();
    return;
  }
  rtc::SocketAddress resolved;
  if (error != 0 || !resolver->GetResolvedAddress(
                        Network()->GetBestIP().family(), &resolved)) {
    TURN_PORT_LOG(LS_WARNING) << "TURN host lookup received error " << error;
    error_ = error;
    OnAllocateError();
    return;
  }
  SignalResolvedServerAddress(this, server_address_.address, resolved);
  // The name stays with the address for the TLS host check.
  rtc::SocketAddress with_name(server_address_.address.hostname(),
                               resolved.port());
  with_name.SetResolvedIP(resolved.ipaddr());
  server_address_.address = with_name;
  PrepareAddress();
}

Connection* TurnPort::CreateConnection(const Candidate& remote,
                                       CandidateOrigin /*origin*/) {
  if (!SupportsProtocol(remote.protocol()))
    return nullptr;
  if (state_ == STATE_DISCONNECTED || state_ == STATE_RECEIVEONLY)
    return nullptr;
  const std::vector<Candidate>& candidates = Candidates();
  for (size_t index = 0; index < candidates.size(); ++index) {
    const Candidate& local = candidates[index];
    if (local.type() != RELAY_PORT_TYPE ||
        local.address().family() != remote.address().family()) {
      continue;
    }
    TurnEntry* entry = FindEntry(remote.address());
    if (!entry) {
      entries_.push_back(
          new TurnEntry(this, next_channel_number_++, remote.address()));
    } else if (entry->destruction_timestamp()) {
      entry->reset_destruction_timestamp();
    }
    auto* conn = new ProxyConnection(this, index, remote);
    AddOrReplaceConnection(conn);
    return conn;
  }
  return nullptr;
}

int TurnPort::SetOption(rtc::Socket::Option opt, int value) {
  if (opt == rtc::Socket::OPT_DSCP)
    stun_dscp_value_ = value;
  if (!socket_) {
    socket_options_[opt] = value;
    return 0;
  }
  return socket_->SetOption(opt, value);
}

int TurnPort::GetOption(rtc::Socket::Option opt, int* value) {
  if (socket_)
    return socket_->GetOption(opt, value);
  auto it = socket_options_.find(opt);
  if (it == socket_options_.end())
    return -1;
  *value = it->second;
  return 0;
}

int TurnPort::SendTo(const void* data,
                     size_t size,
                     const rtc::SocketAddress& addr,
                     const rtc::PacketOptions& options,
                     bool payload) {
  TurnEntry* entry = FindEntry(addr);
  if (!entry) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "Did not find the TurnEntry for address "
                                   << addr.ToSensitiveString();
    return 0;
  }
  if (state_ != STATE_READY) {
    error_ = ENOTCONN;
    return -1;
  }
  rtc::PacketOptions modified(options);
  CopyPortInformationToPacketInfo(&modified.info_signaled_after_sent);
  const int sent = entry->Send(data, size, payload, modified);
  if (sent <= 0)
    return -1;
  return static_cast<int>(size);
}

bool TurnPort::CanHandleIncomingPacketsFrom(
    const rtc::SocketAddress& remote) const {
  return server_address_.address == remote;
}

void TurnPort::OnReadPacket(rtc::AsyncPacketSocket* socket,
                            const char* data,
                            size_t size,
                            const rtc::SocketAddress& remote,
                            int64_t packet_time_us) {
  HandleIncomingPacket(socket, data, size, remote, packet_time_us);
}

bool TurnPort::HandleIncomingPacket(rtc::AsyncPacketSocket* socket,
                                    const char* data,
                                    size_t size,
                                    const rtc::SocketAddress& remote,
                                    int64_t packet_time_us) {
  if (socket != socket_)
    return false;
  if (remote != server_address_.address) {
    TURN_PORT_LOG(LS_WARNING)
        << "Discarding TURN message from unknown address: "
        << remote.ToSensitiveString()
        << " server_address_: " << server_address_.address.ToSensitiveString();
    return false;
  }
  if (size < turn_port_internal::kTurnPortChannelHeaderSize) {
    TURN_PORT_LOG(LS_WARNING) << "Received TURN message that was too short";
    return false;
  }
  if (state_ == STATE_DISCONNECTED) {
    TURN_PORT_LOG(LS_WARNING)
        << "Received TURN message while the TURN port is disconnected";
    return false;
  }
  const uint16_t msg_type = turn_port_internal::TurnPortReadU16(data);
  if ((msg_type & 0xC000) == 0x4000) {
    HandleChannelData(msg_type, data, size, packet_time_us);
    return true;
  }
  if (msg_type == TURN_DATA_INDICATION) {
    HandleDataIndication(data, size, packet_time_us);
    return true;
  }
  if (SharedSocket() && (msg_type == STUN_BINDING_RESPONSE ||
                         msg_type == STUN_BINDING_ERROR_RESPONSE)) {
    TURN_PORT_LOG(LS_VERBOSE)
        << "Ignoring STUN binding response message on shared socket.";
    return false;
  }
  if (IsStunSuccessResponseType(msg_type) &&
      !StunMessage::ValidateMessageIntegrity(data, size, hash_)) {
    TURN_PORT_LOG(LS_WARNING)
        << "Received TURN message with invalid message integrity, msg_type: "
        << msg_type;
    return true;
  }
  // A redirect moves the port to another server: it is trusted only when it
  // answers an ALLOCATE sent without credentials, or when its integrity
  // verifies with the long-term key. Otherwise the request retransmits.
  if (msg_type == STUN_ALLOCATE_ERROR_RESPONSE && !hash_.empty()) {
    TurnMessage response;
    rtc::BufferReader reader(data, size);
    if (response.Read(&reader) &&
        response.GetErrorCodeValue() == STUN_ERROR_TRY_ALTERNATE &&
        !StunMessage::ValidateMessageIntegrity(data, size, hash_)) {
      TURN_PORT_LOG(LS_WARNING)
          << "Dropping TURN redirect without valid message integrity.";
      return true;
    }
  }
  request_manager_.CheckResponse(data, size);
  return true;
}

void TurnPort::HandleChannelData(int channel_id,
                                 const char* data,
                                 size_t size,
                                 int64_t packet_time_us) {
  const size_t len = turn_port_internal::TurnPortReadU16(data + 2);
  if (len > size - turn_port_internal::kTurnPortChannelHeaderSize) {
    TURN_PORT_LOG(LS_WARNING)
        << "Received TURN channel data message with incorrect length, len: "
        << len;
    return;
  }
  TurnEntry* entry = FindEntry(channel_id);
  if (!entry) {
    TURN_PORT_LOG(LS_WARNING)
        << "Received TURN channel data message for invalid channel, "
           "channel_id: "
        << channel_id;
    return;
  }
  DispatchPacket(data + turn_port_internal::kTurnPortChannelHeaderSize, len,
                 entry->address(), packet_time_us);
}

void TurnPort::HandleDataIndication(const char* data,
                                    size_t size,
                                    int64_t packet_time_us) {
  TurnMessage msg;
  rtc::BufferReader reader(data, size);
  if (!msg.Read(&reader)) {
    TURN_PORT_LOG(LS_WARNING) << "Received invalid TURN data indication";
    return;
  }
  const StunAddressAttribute* addr_attr =
      msg.GetAddress(STUN_ATTR_XOR_PEER_ADDRESS);
  if (!addr_attr) {
    TURN_PORT_LOG(LS_WARNING)
        << "Missing STUN_ATTR_XOR_PEER_ADDRESS attribute in data indication.";
    return;
  }
  const StunOctetStringAttribute* data_attr = msg.GetByteString(STUN_ATTR_DATA);
  if (!data_attr) {
    TURN_PORT_LOG(LS_WARNING)
        << "Missing STUN_ATTR_DATA attribute in data indication.";
    return;
  }
  const rtc::SocketAddress ext_addr = addr_attr->GetAddress();
  // Only peers this port gave a permission to may reach it (RFC 5766,
  // section 10.4).
  if (!HasPermission(ext_addr.ipaddr())) {
    TURN_PORT_LOG(LS_WARNING)
        << "Received TURN data indication with unknown peer address, addr: "
        << ext_addr.ToSensitiveString();
    return;
  }
  DispatchPacket(data_attr->bytes(), data_attr->length(), ext_addr,
                 packet_time_us);
}

void TurnPort::DispatchPacket(const char* data,
                              size_t size,
                              const rtc::SocketAddress& remote,
                              int64_t packet_time_us) {
  if (Connection* conn = GetConnection(remote))
    conn->OnReadPacket(data, size, packet_time_us);
  else
    Port::OnReadPacket(data, size, remote, PROTO_UDP);
}

void TurnPort::OnReadyToSend(rtc::AsyncPacketSocket* /*socket*/) {
  if (state_ == STATE_READY)
    Port::OnReadyToSend();
}

void TurnPort::OnSentPacket(rtc::AsyncPacketSocket* /*socket*/,
                            const rtc::SentPacket& sent) {
  SignalSentPacket(sent);
}

void TurnPort::OnSendStunPacket(const void* data,
                                size_t size,
                                StunRequest* /*request*/) {
  rtc::PacketOptions options(StunDscpValue());
  options.info_signaled_after_sent.packet_type =
      turn_port_internal::kTurnPortPacketTypeTurn;
  CopyPortInformationToPacketInfo(&options.info_signaled_after_sent);
  if (Send(data, size, options) < 0) {
    TURN_PORT_LOG(LS_ERROR) << "Failed to send TURN message, error: "
                            << (socket_ ? socket_->GetError() : -1);
  }
}

int TurnPort::Send(const void* data,
                   size_t size,
                   const rtc::PacketOptions& options) {
  if (!socket_)
    return -1;
  return socket_->SendTo(data, size, server_address_.address, options);
}

void TurnPort::OnAllocateSuccess(const rtc::SocketAddress& address,
                                 const rtc::SocketAddress& stun_address) {
  state_ = STATE_READY;
  uint32_t type_preference = ICE_TYPE_PREFERENCE_RELAY_UDP;
  if (server_address_.proto == PROTO_TCP)
    type_preference = ICE_TYPE_PREFERENCE_RELAY_TCP;
  else if (server_address_.proto == PROTO_TLS)
    type_preference = ICE_TYPE_PREFERENCE_RELAY_TLS;
  AddAddress(address, address, stun_address, UDP_PROTOCOL_NAME,
             ProtoToString(server_address_.proto), "", RELAY_PORT_TYPE,
             type_preference, static_cast<uint32_t>(server_priority_),
             ReconstructedServerUrl(), true);
}

std::string TurnPort::ReconstructedServerUrl() const {
  std::string scheme = "turn";
  std::string transport = "tcp";
  switch (server_address_.proto) {
    case PROTO_SSLTCP:
    case PROTO_TLS:
      scheme = "turns";
      break;
    case PROTO_UDP:
      transport = "udp";
      break;
    case PROTO_TCP:
      break;
  }
  return scheme + ":" + server_address_.address.ipaddr().ToString() + ":" +
         std::to_string(server_address_.address.port()) +
         "?transport=" + transport;
}

void TurnPort::OnAllocateError() {
  thread()->Post(RTC_FROM_HERE_WITH_FUNCTION("OnAllocateError"), this,
                 MSG_ALLOCATE_ERROR);
}

void TurnPort::OnAllocateRequestTimeout() {
  OnAllocateError();
}

void TurnPort::OnRefreshError() {
  thread()->Post(RTC_FROM_HERE_WITH_FUNCTION("OnRefreshError"), this,
                 MSG_REFRESH_ERROR);
}

void TurnPort::HandleRefreshError() {
  request_manager_.Clear();
  state_ = STATE_RECEIVEONLY;
  // Copy: pruning may change the map's connections.
  std::vector<Connection*> conns;
  for (const auto& entry : connections())
    conns.push_back(entry.second);
  for (Connection* conn : conns)
    conn->FailAndPrune();
}

void TurnPort::OnAllocateMismatch() {
  if (allocate_mismatch_retries_ >= kTurnMaxAllocateMismatchRetries) {
    TURN_PORT_LOG(LS_WARNING)
        << "Giving up on the port after " << allocate_mismatch_retries_
        << " retries for STUN_ERROR_ALLOCATION_MISMATCH";
    OnAllocateError();
    return;
  }
  TURN_PORT_LOG(LS_INFO)
      << "Allocating a new socket after STUN_ERROR_ALLOCATION_MISMATCH, "
         "retry: "
      << allocate_mismatch_retries_ + 1;
  if (SharedSocket())
    set_shared_socket(false);
  else
    delete socket_;
  socket_ = nullptr;
  hash_.clear();
  nonce_.clear();
  realm_.clear();
  PrepareAddress();
  ++allocate_mismatch_retries_;
}

bool TurnPort::SetAlternateServer(const rtc::SocketAddress& address) {
  if (attempted_server_addresses_.count(address)) {
    TURN_PORT_LOG(LS_WARNING)
        << "Redirection to [" << address.ToSensitiveString()
        << "] ignored, allocation failed.";
    return false;
  }
  if (!IsCompatibleAddress(address)) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING)
        << "Server IP address family does not match with local host address "
           "family type";
    return false;
  }
  if (address.IsLoopbackIP()) {
    TURN_PORT_LOG(LS_WARNING)
        << "Blocking attempted redirect to loopback address.";
    return false;
  }
  TURN_PORT_LOG(LS_INFO) << "Redirecting from TURN server ["
                         << server_address_.address.ToSensitiveString()
                         << "] to TURN server [" << address.ToSensitiveString()
                         << "]";
  server_address_ = ProtocolAddress(address, server_address_.proto);
  attempted_server_addresses_.insert(address);
  return true;
}

uint32_t TurnPort::RefreshDelayMs(uint32_t lifetime) {
  if (lifetime <= turn_port_internal::kTurnPortShortLifetimeS)
    return lifetime * 1000 / 2;
  if (lifetime <= turn_port_internal::kTurnPortLongLifetimeS)
    return lifetime * 1000 - turn_port_internal::kTurnPortRefreshMarginMs;
  return turn_port_internal::kTurnPortLongLifetimeS * 1000 -
         turn_port_internal::kTurnPortRefreshMarginMs;
}

void TurnPort::ScheduleRefresh(uint32_t lifetime) {
  if (lifetime <= turn_port_internal::kTurnPortShortLifetimeS) {
    TURN_PORT_LOG(LS_WARNING)
        << "Received response with short lifetime: " << lifetime << " seconds.";
  } else if (lifetime > turn_port_internal::kTurnPortLongLifetimeS) {
    TURN_PORT_LOG(LS_WARNING)
        << "Received response with long lifetime: " << lifetime << " seconds.";
  }
  const uint32_t delay = RefreshDelayMs(lifetime);
  request_manager_.SendDelayed(new TurnRefreshRequest(this),
                               static_cast<int>(delay));
  TURN_PORT_LOG(LS_INFO) << "Scheduled refresh in " << delay << "ms.";
}

void TurnPort::set_realm(const std::string& realm) {
  if (realm == realm_)
    return;
  realm_ = realm;
  if (!ComputeStunCredentialHash(credentials_.username, realm_,
                                 credentials_.password, &hash_)) {
    hash_.clear();
  }
}

bool TurnPort::UpdateNonce(StunMessage* response) {
  const StunOctetStringAttribute* realm =
      response->GetByteString(STUN_ATTR_REALM);
  if (!realm) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Missing STUN_ATTR_REALM attribute in stale nonce error response.";
    return false;
  }
  set_realm(realm->GetString());
  const StunOctetStringAttribute* nonce =
      response->GetByteString(STUN_ATTR_NONCE);
  if (!nonce) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Missing STUN_ATTR_NONCE attribute in stale nonce error response.";
    return false;
  }
  set_nonce(nonce->GetString());
  return true;
}

void TurnPort::AddRequestAuthInfo(StunMessage* msg) {
  msg->AddAttribute(std::make_unique<StunOctetStringAttribute>(
      STUN_ATTR_USERNAME, credentials_.username));
  msg->AddAttribute(
      std::make_unique<StunOctetStringAttribute>(STUN_ATTR_REALM, realm_));
  msg->AddAttribute(
      std::make_unique<StunOctetStringAttribute>(STUN_ATTR_NONCE, nonce_));
  if (!msg->AddMessageIntegrity(hash_.data(), hash_.size()))
    TURN_PORT_LOG(LS_ERROR) << "Failed to add message integrity.";
}

void TurnPort::TurnCustomizerMaybeModifyOutgoingStunMessage(
    StunMessage* message) {
  if (customizer_)
    customizer_->MaybeModifyOutgoingStunMessage(this, message);
}

bool TurnPort::TurnCustomizerAllowChannelData(const void* data,
                                              size_t size,
                                              bool payload) {
  return !customizer_ ||
         customizer_->AllowChannelData(this, data, size, payload);
}

void TurnPort::OnMessage(rtc::Message* msg) {
  switch (msg->message_id) {
    case MSG_ALLOCATE_ERROR:
      SignalPortError(this);
      break;
    case MSG_ALLOCATE_MISMATCH:
      OnAllocateMismatch();
      break;
    case MSG_TRY_ALTERNATE_SERVER:
      if (server_address_.proto == PROTO_UDP) {
        SendAllocateRequest();
      } else {
        ResetSocket();
        PrepareAddress();
      }
      break;
    case MSG_REFRESH_ERROR:
      HandleRefreshError();
      break;
    case MSG_ALLOCATION_RELEASED:
      Close();
      break;
    default:
      Port::OnMessage(msg);
  }
}

void TurnPort::ResetSocket() {
  if (!SharedSocket())
    delete socket_;
  socket_ = nullptr;
}

void TurnPort::Release() {
  request_manager_.Clear();
  request_manager_.Send(new TurnRefreshRequest(this, 0));
  state_ = STATE_RECEIVEONLY;
}

void TurnPort::Close() {
  // A socket may report its end more than once (an error, then the close);
  // the port closes, and reports, once.
  if (state_ == STATE_DISCONNECTED)
    return;
  if (state_ != STATE_READY)
    OnAllocateError();
  request_manager_.Clear();
  state_ = STATE_DISCONNECTED;
  std::vector<Connection*> conns;
  for (const auto& entry : connections())
    conns.push_back(entry.second);
  for (Connection* conn : conns)
    conn->Destroy();
  SignalTurnPortClosed(this);
}

TurnEntry* TurnPort::FindEntry(const rtc::SocketAddress& addr) const {
  for (TurnEntry* entry : entries_) {
    if (entry->address() == addr)
      return entry;
  }
  return nullptr;
}

TurnEntry* TurnPort::FindEntry(int channel_id) const {
  for (TurnEntry* entry : entries_) {
    if (entry->channel_id() == channel_id)
      return entry;
  }
  return nullptr;
}

bool TurnPort::HasPermission(const rtc::IPAddress& ip) const {
  for (TurnEntry* entry : entries_) {
    if (entry->address().ipaddr() == ip)
      return true;
  }
  return false;
}

bool TurnPort::EntryExists(TurnEntry* entry) const {
  for (TurnEntry* e : entries_) {
    if (e == entry)
      return true;
  }
  return false;
}

bool TurnPort::SetEntryChannelId(const rtc::SocketAddress& address,
                                 int channel_id) {
  TurnEntry* entry = FindEntry(address);
  if (!entry)
    return false;
  entry->set_channel_id(channel_id);
  return true;
}

void TurnPort::HandleConnectionDestroyed(Connection* conn) {
  TurnEntry* entry = FindEntry(conn->remote_candidate().address());
  if (entry)
    ScheduleEntryDestruction(entry);
}

void TurnPort::ScheduleEntryDestruction(TurnEntry* entry) {
  const int64_t timestamp = rtc::TimeMillis();
  entry->set_destruction_timestamp(timestamp);
  invoker_.AsyncInvokeDelayed<void>(
      RTC_FROM_HERE_WITH_FUNCTION("ScheduleEntryDestruction"), thread(),
      [this, entry, timestamp] {
        DestroyEntryIfNotCancelled(entry, timestamp);
      },
      kTurnEntryDestructionTimeoutMs);
}

void TurnPort::DestroyEntryIfNotCancelled(TurnEntry* entry, int64_t timestamp) {
  if (!EntryExists(entry))
    return;
  const std::optional<int64_t> stamp = entry->destruction_timestamp();
  if (!stamp || *stamp != timestamp)
    return;
  DestroyEntry(entry);
}

void TurnPort::DestroyEntry(TurnEntry* entry) {
  entry->SignalDestroyed(entry);
  entries_.remove(entry);
  delete entry;
}

// TurnEntry
// --------------------------------------------------------------------

TurnEntry::TurnEntry(TurnPort* port,
                     int channel_id,
                     const rtc::SocketAddress& ext_addr)
    : port_(port), channel_id_(channel_id), ext_addr_(ext_addr) {
  SendCreatePermissionRequest(0);
}

void TurnEntry::SendCreatePermissionRequest(int delay) {
  port_->request_manager().SendDelayed(
      new TurnCreatePermissionRequest(port_, this, ext_addr_), delay);
}

void TurnEntry::SendChannelBindRequest(int delay) {
  port_->request_manager().SendDelayed(
      new TurnChannelBindRequest(port_, this, channel_id_, ext_addr_), delay);
}

int TurnEntry::Send(const void* data,
                    size_t size,
                    bool payload,
                    const rtc::PacketOptions& options) {
  rtc::BufferWriter buf;
  if (state_ != STATE_BOUND ||
      !port_->TurnCustomizerAllowChannelData(data, size, payload)) {
    TurnMessage msg;
    msg.SetType(TURN_SEND_INDICATION);
    msg.SetTransactionID(rtc::CreateRandomString(
        turn_port_internal::kTurnPortTransactionIdLength));
    msg.AddAttribute(std::make_unique<StunXorAddressAttribute>(
        STUN_ATTR_XOR_PEER_ADDRESS, ext_addr_));
    msg.AddAttribute(
        std::make_unique<StunOctetStringAttribute>(STUN_ATTR_DATA, data, size));
    port_->TurnCustomizerMaybeModifyOutgoingStunMessage(&msg);
    if (!msg.Write(&buf))
      return -1;
    if (state_ == STATE_UNBOUND && payload) {
      SendChannelBindRequest(0);
      state_ = STATE_BINDING;
    }
  } else {
    const uint8_t header[4] = {
        static_cast<uint8_t>(channel_id_ >> 8),
        static_cast<uint8_t>(channel_id_ & 0xFF),
        static_cast<uint8_t>(size >> 8),
        static_cast<uint8_t>(size & 0xFF),
    };
    buf.WriteOctets(reinterpret_cast<const char*>(header), sizeof(header));
    buf.WriteOctets(static_cast<const char*>(data), size);
  }
  rtc::PacketOptions modified(options);
  modified.info_signaled_after_sent.turn_overhead_octets =
      static_cast<int64_t>(buf.Length()) - static_cast<int64_t>(size);
  return port_->Send(buf.Data(), buf.Length(), modified);
}

void TurnEntry::OnCreatePermissionSuccess() {
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << port_->ToString() << ": Create permission for "
      << ext_addr_.ToSensitiveString() << " succeeded";
  port_->SignalCreatePermissionResult(port_, ext_addr_, 0);
  if (state_ != STATE_BOUND) {
    SendCreatePermissionRequest(kTurnPermissionRefreshMs);
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << port_->ToString() << ": Scheduled create-permission-request in "
        << kTurnPermissionRefreshMs << "ms.";
  }
}

void TurnEntry::OnCreatePermissionError(StunMessage* response, int code) {
  if (code == STUN_ERROR_STALE_NONCE) {
    if (port_->UpdateNonce(response))
      SendCreatePermissionRequest(0);
    return;
  }
  if (Connection* conn = port_->GetConnection(ext_addr_)) {
    conn->FailAndPrune();
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Received TURN CreatePermission error response, code=" << code
        << "; pruned connection.";
  }
  port_->SignalCreatePermissionResult(port_, ext_addr_, code);
}

void TurnEntry::OnCreatePermissionTimeout() {
  if (Connection* conn = port_->GetConnection(ext_addr_))
    conn->FailAndPrune();
}

void TurnEntry::OnChannelBindSuccess() {
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << port_->ToString() << ": Successful channel bind for "
      << ext_addr_.ToSensitiveString();
  state_ = STATE_BOUND;
  SendChannelBindRequest(kTurnPermissionRefreshMs);
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << port_->ToString() << ": Scheduled channel bind in "
      << kTurnPermissionRefreshMs << "ms.";
}

void TurnEntry::OnChannelBindError(StunMessage* response, int code) {
  if (code == STUN_ERROR_STALE_NONCE) {
    if (port_->UpdateNonce(response))
      SendChannelBindRequest(0);
    return;
  }
  state_ = STATE_UNBOUND;
  if (Connection* conn = port_->GetConnection(ext_addr_))
    conn->FailAndPrune();
}

void TurnEntry::OnChannelBindTimeout() {
  state_ = STATE_UNBOUND;
  if (Connection* conn = port_->GetConnection(ext_addr_))
    conn->FailAndPrune();
}

#undef TURN_PORT_LOG

}  // namespace vexo
