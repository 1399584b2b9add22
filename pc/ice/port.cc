#include "pc/ice/port.h"

#include <sys/socket.h>

#include <utility>

#include "base/rtc/byte_buffer.h"
#include "base/rtc/crc32.h"
#include "base/rtc/helpers.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/logging.h"
#include "base/rtc/string_encode.h"
#include "base/rtc/time_utils.h"
#include "pc/ice/connection.h"

namespace vexo {

const char UDP_PROTOCOL_NAME[] = "udp";
const char TCP_PROTOCOL_NAME[] = "tcp";
const char SSLTCP_PROTOCOL_NAME[] = "ssltcp";
const char TLS_PROTOCOL_NAME[] = "tls";

namespace port_internal {

constexpr size_t kPortUfragLength = 16;
constexpr size_t kPortPasswordLength = 24;
// Packet type of connectivity-check responses in the packet info.
constexpr int kPortPacketTypeCheckResponse = 3;

std::string HexId(const void* object) {
  char buf[16];
  snprintf(buf, sizeof(buf), "%x",
           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)));
  return buf;
}

}  // namespace port_internal

#define PORT_LOG(sev) RTC_LOG_M(LM_WEBRTC, sev) << ToString() << ": "

std::string ComputeFoundation(const std::string& type,
                              const std::string& protocol,
                              const std::string& relay_protocol,
                              const rtc::SocketAddress& base_address) {
  std::string text =
      type + base_address.ipaddr().ToString() + protocol + relay_protocol;
  return std::to_string(rtc::ComputeCrc32(text));
}

Port::Port(rtc::Thread* thread,
           const std::string& type,
           BasicPacketSocketFactory* factory,
           rtc::Network* network,
           const std::string& username_fragment,
           const std::string& password)
    : thread_(thread),
      factory_(factory),
      type_(type),
      network_(network),
      min_port_(0),
      max_port_(0),
      ice_username_fragment_(username_fragment),
      password_(password),
      shared_socket_(true) {
  Construct();
}

Port::Port(rtc::Thread* thread,
           const std::string& type,
           BasicPacketSocketFactory* factory,
           rtc::Network* network,
           uint16_t min_port,
           uint16_t max_port,
           const std::string& username_fragment,
           const std::string& password)
    : thread_(thread),
      factory_(factory),
      type_(type),
      network_(network),
      min_port_(min_port),
      max_port_(max_port),
      ice_username_fragment_(username_fragment),
      password_(password),
      shared_socket_(false) {
  Construct();
}

void Port::Construct() {
  if (ice_username_fragment_.empty()) {
    ice_username_fragment_ =
        rtc::CreateRandomString(port_internal::kPortUfragLength);
    password_ = rtc::CreateRandomString(port_internal::kPortPasswordLength);
  }
  network_->SignalTypeChanged.Connect(this, &Port::OnNetworkTypeChanged);
  network_cost_ = static_cast<uint16_t>(network_->GetCost());
  PostDestroyIfDead(timeout_delay_ms_);
  PORT_LOG(LS_INFO) << "Port created with network cost " << network_cost_;
}

Port::~Port() {
  // Connections unregister themselves through SignalDestroyed; take the map
  // first so that nothing edits it while it is walked.
  std::map<rtc::SocketAddress, Connection*> doomed;
  doomed.swap(connections_);
  for (auto& entry : doomed) {
    entry.second->SignalDestroyed.Disconnect(this);
    delete entry.second;
  }
}

void Port::SetIceTiebreaker(uint64_t tiebreaker) {
  if (tiebreaker_ != tiebreaker) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO) << "SetIceTiebreaker to " << tiebreaker;
  }
  tiebreaker_ = tiebreaker;
}

void Port::set_proxy(const std::string& user_agent,
                     const rtc::ProxyInfo& proxy,
                     bool first_flag) {
  user_agent_ = user_agent;
  proxy_ = proxy;
  proxy_first_flag_ = first_flag;
}

void Port::SetIceParameters(int component,
                            const std::string& username_fragment,
                            const std::string& password) {
  component_ = component;
  ice_username_fragment_ = username_fragment;
  password_ = password;
  for (Candidate& c : candidates_) {
    c.set_component(component);
    c.set_username(username_fragment);
    c.set_password(password);
  }
}

Connection* Port::GetConnection(const rtc::SocketAddress& remote) {
  auto it = connections_.find(remote);
  return it == connections_.end() ? nullptr : it->second;
}

void Port::AddAddress(const rtc::SocketAddress& address,
                      const rtc::SocketAddress& base_address,
                      const rtc::SocketAddress& related_address,
                      const std::string& protocol,
                      const std::string& relay_protocol,
                      const std::string& tcptype,
                      const std::string& type,
                      uint32_t type_preference,
                      uint32_t relay_preference,
                      bool is_final) {
  AddAddress(address, base_address, related_address, protocol, relay_protocol,
             tcptype, type, type_preference, relay_preference, "", is_final);
}

void Port::AddAddress(const rtc::SocketAddress& address,
                      const rtc::SocketAddress& base_address,
                      const rtc::SocketAddress& related_address,
                      const std::string& protocol,
                      const std::string& relay_protocol,
                      const std::string& tcptype,
                      const std::string& type,
                      uint32_t type_preference,
                      uint32_t relay_preference,
                      const std::string& url,
                      bool is_final) {
  std::string foundation =
      ComputeFoundation(type, protocol, relay_protocol, base_address);
  Candidate c(component_, protocol, address, 0, ice_username_fragment_,
              password_, type, generation_, foundation, network_->id(),
              network_cost_);
  c.set_priority(
      c.GetPriority(type_preference, network_->preference(), relay_preference));
  c.set_relay_protocol(relay_protocol);
  c.set_tcptype(tcptype);
  c.set_network_name(network_->name());
  c.set_network_type(network_->type());
  c.set_url(url);
  c.set_related_address(related_address);
  // The network layer offers no mDNS responder, so host candidates keep
  // their IP address.
  FinishAddingAddress(c, is_final);
}

void Port::FinishAddingAddress(const Candidate& c, bool is_final) {
  candidates_.push_back(c);
  SignalCandidateReady(this, c);
  PostAddAddress(is_final);
}

void Port::PostAddAddress(bool is_final) {
  if (is_final)
    SignalPortComplete(this);
}

size_t Port::AddPrflxCandidate(const Candidate& local) {
  candidates_.push_back(local);
  return candidates_.size() - 1;
}

void Port::AddOrReplaceConnection(Connection* conn) {
  auto ret = connections_.insert(
      std::make_pair(conn->remote_candidate().address(), conn));
  if (!ret.second && ret.first->second != conn) {
    PORT_LOG(LS_WARNING)
        << "A new connection was created on an existing remote address. "
           "New remote candidate: "
        << conn->remote_candidate().ToSensitiveString();
    ret.first->second->SignalDestroyed.Disconnect(this);
    ret.first->second->Destroy();
    ret.first->second = conn;
  }
  conn->SignalDestroyed.Connect(this, &Port::OnConnectionDestroyed);
  SignalConnectionCreated(this, conn);
}

void Port::OnReadPacket(const char* data,
                        size_t size,
                        const rtc::SocketAddress& addr,
                        ProtocolType proto) {
  if (enable_port_packets_) {
    SignalReadPacket(this, data, size, addr);
    return;
  }
  std::unique_ptr<IceMessage> msg;
  std::string remote_username;
  if (!GetStunMessage(data, size, addr, &msg, &remote_username)) {
    PORT_LOG(LS_ERROR) << "Received non-STUN packet from unknown address: "
                       << addr.ToSensitiveString();
    return;
  }
  if (!msg)
    return;
  if (msg->type() == STUN_BINDING_REQUEST) {
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "Received STUN ping id=" << rtc::hex_encode(msg->transaction_id())
        << " from unknown address " << addr.ToSensitiveString();
    SignalUnknownAddress(this, addr, proto, msg.get(), remote_username, false);
    if (!MaybeIceRoleConflict(addr, msg.get(), remote_username)) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << "Received conflicting role from the peer.";
    }
  } else if (msg->type() == STUN_BINDING_RESPONSE) {
    // A late answer to a connection that is gone: nothing to do.
  } else {
    PORT_LOG(LS_ERROR) << "Received unexpected STUN message type: "
                       << msg->type()
                       << " from unknown address: " << addr.ToSensitiveString();
  }
}

bool Port::GetStunMessage(const char* data,
                          size_t size,
                          const rtc::SocketAddress& addr,
                          std::unique_ptr<IceMessage>* out_msg,
                          std::string* out_username) {
  out_msg->reset();
  out_username->clear();
  if (!StunMessage::ValidateFingerprint(data, size))
    return false;
  std::unique_ptr<IceMessage> msg(new IceMessage());
  rtc::BufferReader reader(data, size);
  if (!msg->Read(&reader) || reader.Length() != 0)
    return false;

  if (msg->type() == STUN_BINDING_REQUEST) {
    if (!msg->GetByteString(STUN_ATTR_USERNAME) ||
        !msg->GetByteString(STUN_ATTR_MESSAGE_INTEGRITY)) {
      PORT_LOG(LS_ERROR) << "Received STUN request without username/M-I from: "
                         << addr.ToSensitiveString();
      SendBindingErrorResponse(msg.get(), addr, STUN_ERROR_BAD_REQUEST,
                               STUN_ERROR_REASON_BAD_REQUEST);
      return true;
    }
    std::string local_ufrag;
    std::string remote_ufrag;
    if (!ParseStunUsername(msg.get(), &local_ufrag, &remote_ufrag) ||
        local_ufrag != ice_username_fragment_) {
      PORT_LOG(LS_ERROR) << "Received STUN request with bad local username "
                         << local_ufrag << " from " << addr.ToSensitiveString();
      SendBindingErrorResponse(msg.get(), addr, STUN_ERROR_UNAUTHORIZED,
                               "Unauthorized");
      return true;
    }
    if (!StunMessage::ValidateMessageIntegrity(data, size, password_)) {
      PORT_LOG(LS_ERROR) << "Received STUN request with bad M-I from "
                         << addr.ToSensitiveString();
      SendBindingErrorResponse(msg.get(), addr, STUN_ERROR_UNAUTHORIZED,
                               "Unauthorized");
      return true;
    }
    *out_username = remote_ufrag;
  } else if (msg->type() == STUN_BINDING_RESPONSE ||
             msg->type() == STUN_BINDING_ERROR_RESPONSE) {
    if (msg->type() == STUN_BINDING_ERROR_RESPONSE) {
      const StunErrorCodeAttribute* error = msg->GetErrorCode();
      if (!error) {
        PORT_LOG(LS_ERROR)
            << "Received STUN binding error without a error code from "
            << addr.ToSensitiveString();
        return true;
      }
      PORT_LOG(LS_ERROR) << "Received STUN binding error: class="
                         << error->eclass() << " number=" << error->number()
                         << " reason='" << error->reason() << "' from "
                         << addr.ToSensitiveString();
    }
  } else if (msg->type() == STUN_BINDING_INDICATION) {
    PORT_LOG(LS_VERBOSE) << "Received STUN binding indication: from "
                         << addr.ToSensitiveString();
  } else {
    PORT_LOG(LS_ERROR) << "Received STUN packet with invalid type ("
                       << msg->type() << ") from " << addr.ToSensitiveString();
    return true;
  }
  *out_msg = std::move(msg);
  return true;
}

bool Port::ParseStunUsername(const StunMessage* msg,
                             std::string* local_username,
                             std::string* remote_username) const {
  local_username->clear();
  remote_username->clear();
  const StunOctetStringAttribute* attr = msg->GetByteString(STUN_ATTR_USERNAME);
  if (!attr)
    return false;
  std::string username = attr->GetString();
  size_t colon = username.find(':');
  if (colon == std::string::npos)
    return false;
  *local_username = username.substr(0, colon);
  *remote_username = username.substr(colon + 1);
  return true;
}

bool Port::MaybeIceRoleConflict(const rtc::SocketAddress& addr,
                                IceMessage* stun_msg,
                                const std::string& remote_ufrag) {
  IceRole remote_role = ICEROLE_UNKNOWN;
  uint64_t remote_tiebreaker = 0;
  if (const StunUInt64Attribute* attr =
          stun_msg->GetUInt64(STUN_ATTR_ICE_CONTROLLING)) {
    remote_role = ICEROLE_CONTROLLING;
    remote_tiebreaker = attr->value();
    // Our own request looped back (same agent): no conflict.
    if (remote_ufrag == ice_username_fragment_ &&
        remote_tiebreaker == tiebreaker_) {
      return true;
    }
  }
  if (const StunUInt64Attribute* attr =
          stun_msg->GetUInt64(STUN_ATTR_ICE_CONTROLLED)) {
    remote_role = ICEROLE_CONTROLLED;
    remote_tiebreaker = attr->value();
  }
  if (ice_role_ == ICEROLE_CONTROLLING && remote_role == ICEROLE_CONTROLLING) {
    if (remote_tiebreaker >= tiebreaker_) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << "SignalRoleConflict ICEROLE_CONTROLLING remote_tiebreaker:"
          << remote_tiebreaker << ", tiebreaker_:" << tiebreaker_;
      SignalRoleConflict(this);
      return true;
    }
    RTC_LOG_M(LM_WEBRTC, LS_INFO)
        << "SendBindingErrorResponse ICEROLE_CONTROLLING remote_tiebreaker:"
        << remote_tiebreaker << ", tiebreaker_:" << tiebreaker_;
    SendBindingErrorResponse(stun_msg, addr, STUN_ERROR_ROLE_CONFLICT,
                             STUN_ERROR_REASON_ROLE_CONFLICT);
    return false;
  }
  if (ice_role_ == ICEROLE_CONTROLLED && remote_role == ICEROLE_CONTROLLED) {
    if (remote_tiebreaker < tiebreaker_) {
      RTC_LOG_M(LM_WEBRTC, LS_INFO)
          << "SignalRoleConflict ICEROLE_CONTROLLED remote_tiebreaker:"
          << remote_tiebreaker << ", tiebreaker_:" << tiebreaker_;
      SignalRoleConflict(this);
      return true;
    }
    SendBindingErrorResponse(stun_msg, addr, STUN_ERROR_ROLE_CONFLICT,
                             STUN_ERROR_REASON_ROLE_CONFLICT);
    return false;
  }
  return true;
}

std::string Port::CreateStunUsername(const std::string& remote_username) const {
  return remote_username + ":" + ice_username_fragment_;
}

bool Port::StandbyResponseWanted(const rtc::SocketAddress& addr) {
  Connection* conn = GetConnection(addr);
  return conn && conn->standby() && !conn->selected();
}

void Port::SendStunResponse(StunMessage* response,
                            StunMessage* request,
                            const rtc::SocketAddress& addr) {
  rtc::BufferWriter buf;
  if (!response->Write(&buf))
    return;
  rtc::PacketOptions options(StunDscpValue());
  options.info_signaled_after_sent.packet_type =
      port_internal::kPortPacketTypeCheckResponse;
  CopyPortInformationToPacketInfo(&options.info_signaled_after_sent);
  int err = SendTo(buf.Data(), buf.Length(), addr, options, false);
  if (response->type() == STUN_BINDING_ERROR_RESPONSE)
    return;
  const std::string id = rtc::hex_encode(request->transaction_id());
  if (err < 0) {
    PORT_LOG(LS_ERROR) << "Failed to send STUN ping response, to="
                       << addr.ToSensitiveString() << ", err=" << err
                       << ", id=" << id;
    return;
  }
  PORT_LOG(LS_VERBOSE) << "Sent STUN ping response, to="
                       << addr.ToSensitiveString() << ", id=" << id;
  if (Connection* conn = GetConnection(addr)) {
    ++conn->stats_.sent_ping_responses;
    conn->LogCandidatePairEvent(kIceCheckResponseSent,
                                request->reduced_transaction_id());
  }
}

void Port::SendBindingResponse(StunMessage* request,
                               const rtc::SocketAddress& addr) {
  if (!request->GetByteString(STUN_ATTR_USERNAME))
    return;
  IceMessage response;
  response.SetType(STUN_BINDING_RESPONSE);
  response.SetTransactionID(request->transaction_id());
  if (const StunUInt32Attribute* retransmit =
          request->GetUInt32(STUN_ATTR_RETRANSMIT_COUNT)) {
    response.AddAttribute(std::make_unique<StunUInt32Attribute>(
        STUN_ATTR_RETRANSMIT_COUNT, retransmit->value()));
    if (retransmit->value() > 5) {
      PORT_LOG(LS_WARNING) << "Received a remote ping with high retransmit "
                              "count: "
                           << retransmit->value();
    }
  }
  response.AddAttribute(std::make_unique<StunXorAddressAttribute>(
      STUN_ATTR_XOR_MAPPED_ADDRESS, addr));
  if (StandbyResponseWanted(addr)) {
    response.AddAttribute(
        std::make_unique<StunOctetStringAttribute>(STUN_ATTR_STANDBY));
  }
  // A response without integrity would be refused by the peer: send none.
  if (!response.AddMessageIntegrity(password_) || !response.AddFingerprint())
    return;
  SendStunResponse(&response, request, addr);
}

void Port::SendBindingErrorResponse(StunMessage* request,
                                    const rtc::SocketAddress& addr,
                                    int error_code,
                                    const std::string& reason) {
  IceMessage response;
  response.SetType(STUN_BINDING_ERROR_RESPONSE);
  response.SetTransactionID(request->transaction_id());
  auto error = StunAttribute::CreateErrorCode();
  error->SetCode(error_code);
  error->SetReason(reason);
  response.AddAttribute(std::move(error));
  if (StandbyResponseWanted(addr)) {
    response.AddAttribute(
        std::make_unique<StunOctetStringAttribute>(STUN_ATTR_STANDBY));
  }
  // The peer cannot check integrity when it is the credentials that failed.
  if (error_code != STUN_ERROR_BAD_REQUEST &&
      error_code != STUN_ERROR_UNAUTHORIZED) {
    if (!response.AddMessageIntegrity(password_))
      return;
  }
  if (!response.AddFingerprint())
    return;
  SendStunResponse(&response, request, addr);
  PORT_LOG(LS_INFO) << "Sending STUN binding error: reason=" << reason << " to "
                    << addr.ToSensitiveString();
}

bool Port::IsCompatibleAddress(const rtc::SocketAddress& addr) const {
  const rtc::IPAddress ip = network_->GetBestIP();
  const rtc::SocketAddress& proxy_addr = proxy_.address;
  const bool has_proxy = !proxy_addr.IsNil();
  const int proxy_family = proxy_addr.ipaddr().family();
  if (addr.family() != ip.family()) {
    if (!has_proxy)
      return false;
    if ((proxy_family == AF_INET6 && ip.family() == AF_INET) ||
        (proxy_family == AF_INET && ip.family() == AF_INET6)) {
      return false;
    }
  }
  if (has_proxy && !proxy_first_flag_) {
    if (proxy_family == AF_INET6 && ip.family() == AF_INET)
      return false;
    if (proxy_family == AF_INET)
      return ip.family() != AF_INET6;
  }
  if (ip.family() != AF_INET6)
    return true;
  if (rtc::IPIsLinkLocal(ip) == rtc::IPIsLinkLocal(addr.ipaddr()))
    return true;
  if (!has_proxy)
    return false;
  if (proxy_addr.IsUnresolvedIP())
    return true;
  return rtc::IPIsLinkLocal(ip) == rtc::IPIsLinkLocal(proxy_addr.ipaddr());
}

void Port::OnReadyToSend() {
  for (auto& entry : connections_)
    entry.second->OnReadyToSend();
}

void Port::KeepAliveUntilPruned() {
  if (state_ == State::INIT)
    state_ = State::KEEP_ALIVE_UNTIL_PRUNED;
}

void Port::Prune() {
  state_ = State::PRUNED;
  PostDestroyIfDead(0);
}

void Port::Destroy() {
  PORT_LOG(LS_INFO) << "Port deleted";
  SignalDestroyed(this);
  delete this;
}

void Port::PostDestroyIfDead(int delay_ms) {
  if (delay_ms <= 0)
    thread_->Post(RTC_FROM_HERE, this, kPortMsgDestroyIfDead);
  else
    thread_->PostDelayed(RTC_FROM_HERE, delay_ms, this, kPortMsgDestroyIfDead);
}

void Port::OnMessage(rtc::Message* msg) {
  if (msg->message_id == kPortMsgDestroyIfDead)
    DestroyIfDead();
  else if (msg->message_id == kPortMsgDestroyUnused && connections_.empty())
    Destroy();
}

void Port::DestroyIfDead() {
  if (state_ == State::KEEP_ALIVE_UNTIL_PRUNED || !connections_.empty())
    return;
  if (rtc::TimeMillis() - last_time_all_connections_removed_ <
      timeout_delay_ms_) {
    return;
  }
  Destroy();
}

void Port::OnConnectionDestroyed(Connection* conn) {
  auto it = connections_.find(conn->remote_candidate().address());
  if (it != connections_.end() && it->second == conn)
    connections_.erase(it);
  HandleConnectionDestroyed(conn);
  if (!connections_.empty())
    return;
  last_time_all_connections_removed_ = rtc::TimeMillis();
  if (destroy_on_last_connection_) {
    // The connection's destroyed signal is still being raised: receivers
    // after this one read the connection, and through it this port, so the
    // port goes right after the signal instead of in the middle of it.
    thread_->Post(RTC_FROM_HERE, this, kPortMsgDestroyUnused);
    return;
  }
  PostDestroyIfDead(timeout_delay_ms_);
}

void Port::OnNetworkTypeChanged(const rtc::Network* network) {
  const uint16_t new_cost = static_cast<uint16_t>(network->GetCost());
  if (new_cost == network_cost_)
    return;
  RTC_LOG_M(LM_WEBRTC, LS_INFO)
      << "Network cost changed from " << network_cost_ << " to " << new_cost
      << ". Number of candidates created: " << candidates_.size()
      << ". Number of connections created: " << connections_.size();
  network_cost_ = new_cost;
  for (Candidate& c : candidates_)
    c.set_network_cost(new_cost);
  for (auto& entry : connections_)
    entry.second->SignalStateChange(entry.second);
}

void Port::CopyPortInformationToPacketInfo(rtc::PacketInfo* info) const {
  const int proto = GetProtocol();
  info->protocol = proto < 4 ? proto + 1 : 0;
  info->network_id = static_cast<uint8_t>(network_->id());
}

std::string Port::ToString() const {
  return "Port[" + port_internal::HexId(this) + ":" + content_name_ + ":" +
         std::to_string(component_) + ":" + std::to_string(generation_) + ":" +
         type_ + ":" + network_->ToString() + "]";
}

#undef PORT_LOG

}  // namespace vexo
