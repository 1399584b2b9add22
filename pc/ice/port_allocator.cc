#include "pc/ice/port_allocator.h"

#include <utility>

#include "absl/strings/match.h"
#include "base/rtc/helpers.h"
#include "base/rtc/logging.h"
#include "pc/ice/port.h"

namespace vexo {

namespace {

constexpr const char* kProtocolNames[] = {"udp", "tcp", "ssltcp", "tls"};

}  // namespace

const char* ProtoToString(ProtocolType proto) {
  const int index = static_cast<int>(proto);
  if (index < 0 || index > PROTO_TLS)
    return "";
  return kProtocolNames[index];
}

bool StringToProto(const std::string& text, ProtocolType* proto) {
  for (int i = PROTO_UDP; i <= PROTO_TLS; ++i) {
    if (absl::EqualsIgnoreCase(text, kProtocolNames[i])) {
      if (proto)
        *proto = static_cast<ProtocolType>(i);
      return true;
    }
  }
  return false;
}

// RelayServerConfig ----------------------------------------------------------

RelayServerConfig::RelayServerConfig(int32_t type) : type(type) {}

RelayServerConfig::RelayServerConfig(const rtc::SocketAddress& address,
                                     const std::string& username,
                                     const std::string& password,
                                     ProtocolType proto)
    : type(RELAY_TURN), credentials(username, password) {
  ports.push_back(ProtocolAddress(address, proto));
}

RelayServerConfig::RelayServerConfig(const std::string& address,
                                     int port,
                                     const std::string& username,
                                     const std::string& password,
                                     ProtocolType proto)
    : RelayServerConfig(rtc::SocketAddress(address, port),
                        username,
                        password,
                        proto) {}

RelayServerConfig::RelayServerConfig(const std::string& address,
                                     int port,
                                     const std::string& username,
                                     const std::string& password,
                                     ProtocolType proto,
                                     bool secure)
    : RelayServerConfig(address,
                        port,
                        username,
                        password,
                        (proto == PROTO_TCP && secure) ? PROTO_TLS : proto) {}

RelayServerConfig::RelayServerConfig(const RelayServerConfig&) = default;
RelayServerConfig& RelayServerConfig::operator=(const RelayServerConfig&) =
    default;
RelayServerConfig::~RelayServerConfig() = default;

bool RelayServerConfig::SameServer(const RelayServerConfig& o) const {
  return type == o.type && ports == o.ports && credentials == o.credentials &&
         priority == o.priority;
}

CandidateStats::CandidateStats() = default;
CandidateStats::CandidateStats(const Candidate& c) : candidate(c) {}
CandidateStats::CandidateStats(const CandidateStats&) = default;
CandidateStats::~CandidateStats() = default;

// PortAllocatorSession -------------------------------------------------------

PortAllocatorSession::PortAllocatorSession(const std::string& content_name,
                                           int component,
                                           const std::string& ice_ufrag,
                                           const std::string& ice_pwd,
                                           uint32_t flags)
    : flags_(flags),
      content_name_(content_name),
      component_(component),
      ice_ufrag_(ice_ufrag),
      ice_pwd_(ice_pwd) {}

PortAllocatorSession::~PortAllocatorSession() = default;

void PortAllocatorSession::SetIceParameters(const std::string& content_name,
                                            int component,
                                            const std::string& ice_ufrag,
                                            const std::string& ice_pwd) {
  content_name_ = content_name;
  component_ = component;
  ice_ufrag_ = ice_ufrag;
  ice_pwd_ = ice_pwd;
  UpdateIceParametersInternal();
}

void PortAllocatorSession::GetCandidateStatsFromReadyPorts(
    std::vector<CandidateStats>* stats) const {
  for (Port* port : ReadyPorts()) {
    std::optional<StunStats> stun_stats;
    port->GetStunStats(&stun_stats);
    // The network layer has no mDNS responder: candidates are copied plain.
    for (const Candidate& candidate : port->Candidates()) {
      CandidateStats entry(candidate);
      entry.stun_stats = stun_stats;
      stats->push_back(entry);
    }
  }
}

// PortAllocator --------------------------------------------------------------

PortAllocator::PortAllocator(rtc::NetworkManager* network_manager,
                             BasicPacketSocketFactory* socket_factory)
    : network_manager_(network_manager), socket_factory_(socket_factory) {}

PortAllocator::~PortAllocator() = default;

bool PortAllocator::SetConfiguration(
    const std::set<rtc::SocketAddress>& stun_servers,
    const std::vector<RelayServerConfig>& turn_servers,
    int candidate_pool_size,
    bool prune_turn_ports,
    void* turn_customizer,
    const std::optional<int>& stun_candidate_keepalive_interval) {
  bool turn_same = turn_servers_.size() == turn_servers.size();
  for (size_t i = 0; turn_same && i < turn_servers.size(); ++i)
    turn_same = turn_servers_[i].SameServer(turn_servers[i]);
  const bool servers_changed = stun_servers_ != stun_servers || !turn_same;
  stun_servers_ = stun_servers;
  turn_servers_ = turn_servers;
  prune_turn_ports_ = prune_turn_ports;

  if (candidate_pool_frozen_) {
    if (candidate_pool_size != candidate_pool_size_) {
      RTC_LOG_M(LM_WEBRTC, LS_ERROR)
          << "Trying to change candidate pool size after pool was frozen.";
      return false;
    }
    return true;
  }
  if (candidate_pool_size < 0) {
    RTC_LOG_M(LM_WEBRTC, LS_ERROR) << "Can't set negative pool size.";
    return false;
  }
  candidate_pool_size_ = candidate_pool_size;
  if (servers_changed)
    pooled_sessions_.clear();
  turn_customizer_ = turn_customizer;
  while (static_cast<int>(pooled_sessions_.size()) > candidate_pool_size_)
    pooled_sessions_.pop_back();
  stun_candidate_keepalive_interval_ = stun_candidate_keepalive_interval;
  for (auto& session : pooled_sessions_) {
    session->SetStunKeepaliveIntervalForReadyPorts(
        stun_candidate_keepalive_interval_);
  }
  while (static_cast<int>(pooled_sessions_.size()) < candidate_pool_size_) {
    std::unique_ptr<PortAllocatorSession> session = CreateSessionInternal(
        "", 0, rtc::CreateRandomString(16), rtc::CreateRandomString(24));
    if (!session)
      break;
    session->set_pooled(true);
    session->StartGettingPorts();
    pooled_sessions_.push_back(std::move(session));
  }
  return true;
}

std::unique_ptr<PortAllocatorSession> PortAllocator::CreateSession(
    const std::string& content_name,
    int component,
    const std::string& ice_ufrag,
    const std::string& ice_pwd) {
  std::unique_ptr<PortAllocatorSession> session =
      CreateSessionInternal(content_name, component, ice_ufrag, ice_pwd);
  if (session)
    session->SetCandidateFilter(candidate_filter_);
  return session;
}

std::vector<std::unique_ptr<PortAllocatorSession>>::const_iterator
PortAllocator::FindPooledSession(
    const std::pair<std::string, std::string>* credentials) const {
  for (auto it = pooled_sessions_.begin(); it != pooled_sessions_.end(); ++it) {
    if (!credentials || ((*it)->ice_ufrag() == credentials->first &&
                         (*it)->ice_pwd() == credentials->second)) {
      return it;
    }
  }
  return pooled_sessions_.end();
}

std::unique_ptr<PortAllocatorSession> PortAllocator::TakePooledSession(
    const std::string& content_name,
    int component,
    const std::string& ice_ufrag,
    const std::string& ice_pwd) {
  if (pooled_sessions_.empty())
    return nullptr;
  const std::pair<std::string, std::string> credentials(ice_ufrag, ice_pwd);
  auto found = FindPooledSession(restrict_ice_credentials_change_ ? &credentials
                                                                  : nullptr);
  if (found == pooled_sessions_.end())
    return nullptr;
  auto it = pooled_sessions_.begin() + (found - pooled_sessions_.cbegin());
  std::unique_ptr<PortAllocatorSession> session = std::move(*it);
  pooled_sessions_.erase(it);
  session->SetIceParameters(content_name, component, ice_ufrag, ice_pwd);
  session->set_pooled(false);
  session->SetCandidateFilter(candidate_filter_);
  return session;
}

const PortAllocatorSession* PortAllocator::GetPooledSession(
    const std::pair<std::string, std::string>* credentials) const {
  auto found = FindPooledSession(credentials);
  return found == pooled_sessions_.end() ? nullptr : found->get();
}

std::vector<std::pair<std::string, std::string>>
PortAllocator::GetPooledIceCredentials() const {
  std::vector<std::pair<std::string, std::string>> result;
  for (const auto& session : pooled_sessions_)
    result.emplace_back(session->ice_ufrag(), session->ice_pwd());
  return result;
}

void PortAllocator::GetCandidateStatsFromPooledSessions(
    std::vector<CandidateStats>* stats) {
  for (const auto& session : pooled_sessions_)
    session->GetCandidateStatsFromReadyPorts(stats);
}

void PortAllocator::GetCandidateStatsFromPooledSessions(
    std::vector<CandidateStats>* stats) const {
  for (const auto& session : pooled_sessions_)
    session->GetCandidateStatsFromReadyPorts(stats);
}

}  // namespace vexo
