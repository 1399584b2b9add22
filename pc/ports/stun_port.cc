#include "pc/ports/stun_port.h"

#include <string.h>
#include <sys/socket.h>

#include <utility>

#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/logging.h"
#include "base/rtc/time_utils.h"
#include "pc/ice/connection.h"

namespace vexo {

namespace stun_port_internal {

// Packet type "STUN message" of the packet info.
constexpr int kStunPortPacketTypeStun = 4;
// Send failures logged per run of consecutive failures.
constexpr int kStunPortMaxSendErrorLogs = 5;
// Networks of this cost or more limit the keepalive chain.
constexpr int kStunPortHighCost = 900;

}  // namespace stun_port_internal

#define UDP_PORT_LOG(sev) RTC_LOG_M(LM_WEBRTC, sev) << ToString() << ": "

// One binding request of a chain to one STUN server.
class StunBindingRequest : public StunRequest {
 public:
  StunBindingRequest(UDPPort* port,
                     const rtc::SocketAddress& addr,
                     int64_t start_time)
      : port_(port), server_addr_(addr), start_time_(start_time) {}

  const rtc::SocketAddress& server_addr() const { return server_addr_; }

 protected:
  void Prepare(StunMessage* request) override {
    request->SetType(STUN_BINDING_REQUEST);
  }

  void OnResponse(StunMessage* response) override {
    const StunAddressAttribute* addr =
        response->GetAddress(STUN_ATTR_MAPPED_ADDRESS);
    if (!addr) {
      RTC_LOG_M(LM_WEBRTC, LS_ERROR)
          << "Binding response missing mapped address.";
    } else if (addr->family() != STUN_ADDRESS_IPV4 &&
               addr->family() != STUN_ADDRESS_IPV6) {
      RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "Binding address has bad family";
    } else {
      port_->OnStunBindingRequestSucceeded(Elapsed(), server_addr_,
                                           addr->GetAddress());
    }
    // Keep the binding alive whether or not the answer was usable.
    if (WithinLifetime(rtc::TimeMillis())) {
      port_->requests_.SendDelayed(
          new StunBindingRequest(port_, server_addr_, start_time_),
          port_->stun_keepalive_delay());
    }
  }

  void OnErrorResponse(StunMessage* response) override {
    const StunErrorCodeAttribute* attr = response->GetErrorCode();
    if (!attr) {
      RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "Missing binding response error code.";
    } else {
      RTC_LOG_M(LM_WEBRTC, LS_ERROR)
          << "Binding error response: class=" << attr->eclass()
          << " number=" << attr->number() << " reason=" << attr->reason();
    }
    port_->OnStunBindingOrResolveRequestFailed(server_addr_);
    const int64_t now = rtc::TimeMillis();
    if (WithinLifetime(now) && now - start_time_ < kStunRetryOnErrorWindowMs) {
      port_->requests_.SendDelayed(
          new StunBindingRequest(port_, server_addr_, start_time_),
          port_->stun_keepalive_delay());
    }
  }

  void OnTimeout() override {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "Binding request timed out from "
        << (port_->socket() ? port_->socket()->GetLocalAddress()
                            : rtc::SocketAddress())
               .ToSensitiveString()
        << " (" << port_->Network()->name() << ")";
    port_->OnStunBindingOrResolveRequestFailed(server_addr_);
  }

 private:
  bool WithinLifetime(int64_t now) const {
    const int lifetime = port_->stun_keepalive_lifetime();
    return lifetime < 0 || now - start_time_ <= lifetime;
  }

  UDPPort* port_;
  const rtc::SocketAddress server_addr_;
  int64_t start_time_;
};

// StunAddressResolver ---------------------------------------------------------

StunAddressResolver::StunAddressResolver(BasicPacketSocketFactory* factory)
    : factory_(factory) {}

StunAddressResolver::~StunAddressResolver() {
  for (auto& entry : resolvers_)
    entry.second->Destroy(false);
}

void StunAddressResolver::Resolve(const rtc::SocketAddress& address) {
  if (resolvers_.count(address) || !factory_)
    return;
  rtc::HostResolver* resolver = factory_->CreateAsyncResolver();
  resolvers_.insert(std::make_pair(address, resolver));
  resolver->SignalResolved.Connect(this, &StunAddressResolver::OnResolveResult);
  resolver->Start(address);
}

bool StunAddressResolver::GetResolvedAddress(const rtc::SocketAddress& input,
                                             int family,
                                             rtc::SocketAddress* output) const {
  auto it = resolvers_.find(input);
  if (it == resolvers_.end())
    return false;
  return it->second->GetResolvedAddress(family, output);
}

void StunAddressResolver::OnResolveResult(rtc::HostResolver* resolver) {
  for (auto& entry : resolvers_) {
    if (entry.second == resolver) {
      SignalDone(entry.first, resolver->GetError());
      return;
    }
  }
}

// UDPPort ---------------------------------------------------------------------

UDPPort::UDPPort(rtc::Thread* thread,
                 BasicPacketSocketFactory* factory,
                 rtc::Network* network,
                 rtc::AsyncPacketSocket* socket,
                 const std::string& username,
                 const std::string& password,
                 const std::string& origin,
                 bool emit_local_for_anyaddress)
    : Port(thread, LOCAL_PORT_TYPE, factory, network, username, password),
      requests_(thread),
      socket_(socket),
      emit_local_for_anyaddress_(emit_local_for_anyaddress) {
  requests_.set_origin(origin);
}

UDPPort::UDPPort(rtc::Thread* thread,
                 BasicPacketSocketFactory* factory,
                 rtc::Network* network,
                 uint16_t min_port,
                 uint16_t max_port,
                 const std::string& username,
                 const std::string& password,
                 const std::string& origin,
                 bool emit_local_for_anyaddress)
    : Port(thread,
           LOCAL_PORT_TYPE,
           factory,
           network,
           min_port,
           max_port,
           username,
           password),
      requests_(thread),
      emit_local_for_anyaddress_(emit_local_for_anyaddress) {
  requests_.set_origin(origin);
}

UDPPort::~UDPPort() {
  // Pending requests refer to this port.
  requests_.Clear();
  if (!SharedSocket())
    delete socket_;
}

void UDPPort::ComputeKeepaliveLifetime() {
  stun_keepalive_lifetime_ =
      network_cost() >= stun_port_internal::kStunPortHighCost
          ? kHighCostStunKeepaliveLifetimeMs
          : -1;
}

bool UDPPort::Init() {
  ComputeKeepaliveLifetime();
  if (!SharedSocket()) {
    socket_ = socket_factory()
                  ? socket_factory()->CreateUdpSocket(
                        rtc::SocketAddress(Network()->GetBestIP(), 0),
                        min_port(), max_port())
                  : nullptr;
    if (!socket_) {
      UDP_PORT_LOG(LS_WARNING) << "UDP socket creation failed";
      return false;
    }
    socket_->SignalReadPacket.Connect(this, &UDPPort::OnReadPacket);
  }
  socket_->SignalSentPacket.Connect(this, &UDPPort::OnSentPacket);
  socket_->SignalReadyToSend.Connect(this, &UDPPort::OnReadyToSendSocket);
  socket_->SignalAddressReady.Connect(this, &UDPPort::OnLocalAddressReady);
  requests_.SignalSendPacket.Connect(this, &UDPPort::OnSendPacket);
  return true;
}

bool UDPPort::SupportsProtocol(const std::string& protocol) const {
  return protocol == UDP_PROTOCOL_NAME;
}

void UDPPort::PrepareAddress() {
  if (socket_ && socket_->GetState() == rtc::AsyncPacketSocket::STATE_BOUND)
    OnLocalAddressReady(socket_, socket_->GetLocalAddress());
}

void UDPPort::OnLocalAddressReady(rtc::AsyncPacketSocket* /*socket*/,
                                  const rtc::SocketAddress& address) {
  // The network layer offers no default-local-address provider, so an
  // any-address stays as it is.
  AddAddress(address, address, rtc::SocketAddress(), UDP_PROTOCOL_NAME, "", "",
             LOCAL_PORT_TYPE, ICE_TYPE_PREFERENCE_HOST, 0, "", false);
  SendStunBindingRequests();
}

void UDPPort::SendStunBindingRequests() {
  if (server_addresses_.empty()) {
    MaybeSetPortCompleteOrError();
    return;
  }
  // A request may change the set (a resolved name replaces its entry).
  const std::set<rtc::SocketAddress> servers = server_addresses_;
  for (const rtc::SocketAddress& server : servers)
    SendStunBindingRequest(server);
}

void UDPPort::SendStunBindingRequest(const rtc::SocketAddress& server) {
  if (server.IsUnresolvedIP()) {
    ResolveStunAddress(server);
    return;
  }
  if (!socket_ || socket_->GetState() != rtc::AsyncPacketSocket::STATE_BOUND)
    return;
  if (!IsCompatibleAddress(server)) {
    RTC_LOG_M(LM_WEBRTC, LS_WARNING) << "STUN server address is incompatible.";
    OnStunBindingOrResolveRequestFailed(server);
    return;
  }
  requests_.SendDelayed(new StunBindingRequest(this, server, rtc::TimeMillis()),
                        0);
}

void UDPPort::ResolveStunAddress(const rtc::SocketAddress& address) {
  if (!resolver_) {
    resolver_ = std::make_unique<StunAddressResolver>(socket_factory());
    resolver_->SignalDone.Connect(this, &UDPPort::OnResolveResult);
  }
  UDP_PORT_LOG(LS_INFO) << "Starting STUN host lookup for "
                        << address.ToSensitiveString();
  resolver_->Resolve(address);
}

void UDPPort::OnResolveResult(const rtc::SocketAddress& input, int error) {
  rtc::SocketAddress resolved;
  if (error != 0 || !resolver_->GetResolvedAddress(
                        input, Network()->GetBestIP().family(), &resolved)) {
    UDP_PORT_LOG(LS_WARNING)
        << "StunPort: stun host lookup received error " << error;
    OnStunBindingOrResolveRequestFailed(input);
    return;
  }
  server_addresses_.erase(input);
  if (server_addresses_.insert(resolved).second)
    SendStunBindingRequest(resolved);
}

Connection* UDPPort::CreateConnection(const Candidate& address,
                                      CandidateOrigin /*origin*/) {
  if (!SupportsProtocol(address.protocol()))
    return nullptr;
  if (!IsCompatibleAddress(address.address()))
    return nullptr;
  if (SharedSocket() &&
      (Candidates().empty() || Candidates()[0].type() != LOCAL_PORT_TYPE)) {
    return nullptr;
  }
  auto* conn = new ProxyConnection(this, 0, address);
  AddOrReplaceConnection(conn);
  return conn;
}

int UDPPort::SendTo(const void* data,
                    size_t size,
                    const rtc::SocketAddress& addr,
                    const rtc::PacketOptions& options,
                    bool /*payload*/) {
  if (!socket_)
    return -1;
  rtc::PacketOptions modified(options);
  CopyPortInformationToPacketInfo(&modified.info_signaled_after_sent);
  int sent = socket_->SendTo(data, size, addr, modified);
  if (sent < 0) {
    error_ = socket_->GetError();
    if (send_error_count_ < stun_port_internal::kStunPortMaxSendErrorLogs) {
      ++send_error_count_;
      UDP_PORT_LOG(LS_ERROR)
          << "UDP send of " << size << " bytes failed with error " << error_
          << ", message: " << strerror(error_);
    }
  } else {
    send_error_count_ = 0;
  }
  return sent;
}

int UDPPort::SetOption(rtc::Socket::Option opt, int value) {
  if (opt == rtc::Socket::OPT_DSCP)
    dscp_ = value;
  return socket_ ? socket_->SetOption(opt, value) : -1;
}

int UDPPort::GetOption(rtc::Socket::Option opt, int* value) {
  return socket_ ? socket_->GetOption(opt, value) : -1;
}

void UDPPort::GetStunStats(std::optional<StunStats>* stats) const {
  *stats = stats_;
}

bool UDPPort::HandleIncomingPacket(rtc::AsyncPacketSocket* socket,
                                   const char* data,
                                   size_t size,
                                   const rtc::SocketAddress& remote,
                                   int64_t packet_time_us) {
  OnReadPacket(socket, data, size, remote, packet_time_us);
  return true;
}

void UDPPort::OnReadPacket(rtc::AsyncPacketSocket* /*socket*/,
                           const char* data,
                           size_t size,
                           const rtc::SocketAddress& remote,
                           int64_t packet_time_us) {
  if (server_addresses_.count(remote)) {
    // May answer a retransmission whose request is already gone.
    requests_.CheckResponse(data, size);
    return;
  }
  if (Connection* conn = GetConnection(remote)) {
    conn->OnReadPacket(data, size, packet_time_us);
  } else {
    Port::OnReadPacket(data, size, remote, PROTO_UDP);
  }
}

void UDPPort::OnSentPacket(rtc::AsyncPacketSocket* /*socket*/,
                           const rtc::SentPacket& sent) {
  SignalSentPacket(sent);
}

void UDPPort::OnReadyToSendSocket(rtc::AsyncPacketSocket* /*socket*/) {
  Port::OnReadyToSend();
}

void UDPPort::OnNetworkTypeChanged(const rtc::Network* network) {
  Port::OnNetworkTypeChanged(network);
  ComputeKeepaliveLifetime();
}

void UDPPort::OnSendPacket(const void* data,
                           size_t size,
                           StunRequest* request) {
  auto* binding = static_cast<StunBindingRequest*>(request);
  rtc::PacketOptions options(StunDscpValue());
  options.info_signaled_after_sent.packet_type =
      stun_port_internal::kStunPortPacketTypeStun;
  CopyPortInformationToPacketInfo(&options.info_signaled_after_sent);
  if (socket_ &&
      socket_->SendTo(data, size, binding->server_addr(), options) < 0) {
    const int err = socket_->GetError();
    RTC_LOG_M(LM_WEBRTC, LS_ERROR)
        << "sendto: error " << err << " (" << strerror(err) << ")";
  }
  ++stats_.stun_binding_requests_sent;
}

bool UDPPort::HasCandidateWithAddress(const rtc::SocketAddress& addr) const {
  for (const Candidate& c : Candidates()) {
    if (c.address() == addr)
      return true;
  }
  return false;
}

void UDPPort::OnStunBindingRequestSucceeded(int rtt_ms,
                                            const rtc::SocketAddress& server,
                                            const rtc::SocketAddress& mapped) {
  ++stats_.stun_binding_responses_received;
  stats_.stun_binding_rtt_ms_total += rtt_ms;
  stats_.stun_binding_rtt_ms_squared_total +=
      static_cast<double>(rtt_ms) * rtt_ms;
  if (bind_request_succeeded_servers_.count(server))
    return;
  bind_request_succeeded_servers_.insert(server);
  const rtc::SocketAddress local = socket_->GetLocalAddress();
  if ((SharedSocket() && mapped == local) || HasCandidateWithAddress(mapped)) {
    MaybeSetPortCompleteOrError();
    return;
  }
  const std::string url = "stun:" + server.ipaddr().ToString() + ":" +
                          std::to_string(server.port());
  AddAddress(mapped, local, local, UDP_PROTOCOL_NAME, "", "", STUN_PORT_TYPE,
             ICE_TYPE_PREFERENCE_SRFLX, 0, url, false);
  MaybeSetPortCompleteOrError();
}

void UDPPort::OnStunBindingOrResolveRequestFailed(
    const rtc::SocketAddress& server) {
  if (bind_request_failed_servers_.count(server))
    return;
  bind_request_failed_servers_.insert(server);
  MaybeSetPortCompleteOrError();
}

void UDPPort::PostAddAddress(bool /*is_final*/) {
  MaybeSetPortCompleteOrError();
}

void UDPPort::MaybeSetPortCompleteOrError() {
  if (mdns_name_registration_status() == kInProgress || ready_)
    return;
  const size_t answered = bind_request_succeeded_servers_.size() +
                          bind_request_failed_servers_.size();
  if (answered < server_addresses_.size())
    return;
  ready_ = true;
  if (!server_addresses_.empty() && bind_request_succeeded_servers_.empty() &&
      !SharedSocket()) {
    SignalPortError(this);
  } else {
    SignalPortComplete(this);
  }
}

// StunPort --------------------------------------------------------------------

StunPort* StunPort::Create(rtc::Thread* thread,
                           BasicPacketSocketFactory* factory,
                           rtc::Network* network,
                           uint16_t min_port,
                           uint16_t max_port,
                           const std::string& username,
                           const std::string& password,
                           const std::set<rtc::SocketAddress>& servers,
                           const std::string& origin,
                           std::optional<int> stun_keepalive_interval) {
  StunPort* port = new StunPort(thread, factory, network, min_port, max_port,
                                username, password, servers, origin);
  port->set_stun_keepalive_delay(stun_keepalive_interval);
  if (!port->Init()) {
    delete port;
    return nullptr;
  }
  return port;
}

StunPort::StunPort(rtc::Thread* thread,
                   BasicPacketSocketFactory* factory,
                   rtc::Network* network,
                   uint16_t min_port,
                   uint16_t max_port,
                   const std::string& username,
                   const std::string& password,
                   const std::set<rtc::SocketAddress>& servers,
                   const std::string& origin)
    : UDPPort(thread,
              factory,
              network,
              min_port,
              max_port,
              username,
              password,
              origin,
              false) {
  set_type(STUN_PORT_TYPE);
  set_server_addresses(servers);
}

StunPort::~StunPort() = default;

void StunPort::PrepareAddress() {
  SendStunBindingRequests();
}

#undef UDP_PORT_LOG

}  // namespace vexo
