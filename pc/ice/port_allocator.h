// The port allocator base: the configuration holder and session factory of
// candidate gathering. It keeps the STUN and TURN servers, the port range,
// proxy settings, the candidate filter and the pool of pre-started
// gathering sessions, and creates one session per ICE transport; the
// allocator kind supplies the sessions. Also the description of one relay
// (TURN) server. Everything runs on the network thread; nothing locks.
#ifndef PC_ICE_PORT_ALLOCATOR_H_
#define PC_ICE_PORT_ALLOCATOR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/rtc/proxy_info.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket_address.h"
#include "pc/ice/candidate.h"

namespace rtc {
class NetworkManager;
}

namespace vexo {

class BasicPacketSocketFactory;
class Port;

// Transports of a relay server address.
enum ProtocolType {
  PROTO_UDP = 0,
  PROTO_TCP = 1,
  PROTO_SSLTCP = 2,
  PROTO_TLS = 3
};

// "udp", "tcp", "ssltcp" or "tls"; "" for a value outside the four.
const char* ProtoToString(ProtocolType proto);
// The protocol named by `text`, ignoring ASCII case; false (and `proto`
// unchanged) for any other text.
bool StringToProto(const std::string& text, ProtocolType* proto);
// The same reading under the name the ICE server parser uses.
inline bool ProtoFromString(const std::string& text, ProtocolType* proto) {
  return StringToProto(text, proto);
}

enum PortAllocatorFlags : uint32_t {
  kPortAllocatorDisableUdp = 0x1,
  kPortAllocatorDisableStun = 0x2,
  kPortAllocatorDisableRelay = 0x4,
  kPortAllocatorDisableTcp = 0x8,
  kPortAllocatorEnableIpv6 = 0x40,
  kPortAllocatorEnableSharedSocket = 0x100,
  // Every port of the session carries the retransmit-count attribute.
  kPortAllocatorEnableStunRetransmitAttribute = 0x200,
  kPortAllocatorDisableAdapterEnumeration = 0x400,
  kPortAllocatorDisableDefaultLocalCandidate = 0x800,
  // TURN server addresses reached over UDP get no relay port.
  kPortAllocatorDisableUdpRelay = 0x1000,
  // Networks costing more than 10 above the cheapest one are left out.
  kPortAllocatorDisableCostlyNetworks = 0x2000,
  kPortAllocatorEnableIpv6OnWifi = 0x4000,
  // The any-address networks are used even when real ones exist.
  kPortAllocatorEnableAnyAddressPorts = 0x8000,
  kPortAllocatorDisableLinkLocalNetworks = 0x10000,
  // IPv6 networks of the cellular adapter type get no ports.
  kPortAllocatorDisableIpv6OnCellular = 0x20000,
};

// Phase flags of a gathering pass that mean "nothing left to gather".
constexpr uint32_t kPortAllocatorDisableAllPhases =
    kPortAllocatorDisableUdp | kPortAllocatorDisableStun |
    kPortAllocatorDisableRelay | kPortAllocatorDisableTcp;

// Which candidate kinds a session signals.
enum CandidateFilter : uint32_t {
  CF_NONE = 0x0,
  CF_HOST = 0x1,
  CF_REFLEXIVE = 0x2,
  CF_RELAY = 0x4,
  CF_ALL = 0x7,
};

struct ProtocolAddress {
  ProtocolAddress(const rtc::SocketAddress& a, ProtocolType p)
      : address(a), proto(p) {}
  bool operator==(const ProtocolAddress& o) const {
    return address == o.address && proto == o.proto;
  }
  rtc::SocketAddress address;
  ProtocolType proto;
};

struct RelayCredentials {
  RelayCredentials() = default;
  RelayCredentials(const std::string& u, const std::string& p)
      : username(u), password(p) {}
  bool operator==(const RelayCredentials& o) const {
    return username == o.username && password == o.password;
  }
  std::string username;
  std::string password;
};

// Relay types: the legacy relay server and TURN.
enum RelayType : int32_t { RELAY_LEGACY = 0, RELAY_TURN = 1 };

// One relay server: its addresses with their transports, credentials and
// TLS settings.
struct RelayServerConfig {
  explicit RelayServerConfig(int32_t type);
  RelayServerConfig(const rtc::SocketAddress& address,
                    const std::string& username,
                    const std::string& password,
                    ProtocolType proto);
  RelayServerConfig(const std::string& address,
                    int port,
                    const std::string& username,
                    const std::string& password,
                    ProtocolType proto);
  // A secure tcp entry becomes tls.
  RelayServerConfig(const std::string& address,
                    int port,
                    const std::string& username,
                    const std::string& password,
                    ProtocolType proto,
                    bool secure);
  RelayServerConfig(const RelayServerConfig&);
  RelayServerConfig& operator=(const RelayServerConfig&);
  ~RelayServerConfig();

  // Type, ports, credentials and priority; the TLS fields do not count.
  bool SameServer(const RelayServerConfig& o) const;

  int32_t type;
  std::vector<ProtocolAddress> ports;
  RelayCredentials credentials;
  int32_t priority = 0;
  int32_t tls_cert_policy = 0;
  std::vector<std::string> tls_alpn_protocols;
  std::vector<std::string> tls_elliptic_curves;
  void* tls_cert_verifier = nullptr;  // Not owned.
};

// STUN binding figures of a port that talks to STUN servers.
struct StunStats {
  int stun_binding_requests_sent = 0;
  int stun_binding_responses_received = 0;
  double stun_binding_rtt_ms_total = 0;
  double stun_binding_rtt_ms_squared_total = 0;
};

struct CandidateStats {
  CandidateStats();
  explicit CandidateStats(const Candidate& c);
  CandidateStats(const CandidateStats&);
  ~CandidateStats();
  Candidate candidate;
  std::optional<StunStats> stun_stats;
};

// The gathering of one ICE transport (or a pooled one waiting for it). The
// session kind supplies the gathering itself.
class PortAllocatorSession : public rtc::SignalReceiver {
 public:
  PortAllocatorSession(const std::string& content_name,
                       int component,
                       const std::string& ice_ufrag,
                       const std::string& ice_pwd,
                       uint32_t flags);
  ~PortAllocatorSession() override;

  uint32_t flags() const { return flags_; }
  void set_flags(uint32_t flags) { flags_ = flags; }
  const std::string& content_name() const { return content_name_; }
  int component() const { return component_; }
  const std::string& ice_ufrag() const { return ice_ufrag_; }
  const std::string& ice_pwd() const { return ice_pwd_; }
  bool pooled() const { return pooled_; }

  virtual void SetCandidateFilter(uint32_t filter) = 0;
  virtual void StartGettingPorts() = 0;
  virtual void StopGettingPorts() = 0;
  virtual void ClearGettingPorts() = 0;
  virtual std::vector<Port*> ReadyPorts() const = 0;
  virtual std::vector<Candidate> ReadyCandidates() const = 0;
  virtual bool CandidatesAllocationDone() const = 0;

  // For every candidate of every ready port: the candidate and the port's
  // STUN statistics.
  virtual void GetCandidateStatsFromReadyPorts(
      std::vector<CandidateStats>* stats) const;
  virtual uint32_t generation() { return generation_; }
  virtual void set_generation(uint32_t generation) { generation_ = generation; }
  virtual bool IsGettingPorts() { return false; }
  virtual bool IsCleared() const { return false; }
  virtual void RegatherOnFailedNetworks() {}
  virtual void RegatherOnAllNetworks() {}
  virtual void SetStunKeepaliveIntervalForReadyPorts(
      const std::optional<int>& /*interval*/) {}
  virtual void PruneAllPorts() {}
  // Stored by the session kind, which hands it to every port it adopts as
  // the port's destroy-on-last-connection switch; nothing here.
  virtual void set_ice_switch_fast_when_net_changed(bool /*value*/) {}
  virtual bool ice_switch_fast_when_net_changed() const { return false; }
  virtual bool IsStopped() const { return false; }

  rtc::Signal<PortAllocatorSession*, Port*> SignalPortReady;
  rtc::Signal<PortAllocatorSession*, const std::vector<Port*>&>
      SignalPortsPruned;
  rtc::Signal<PortAllocatorSession*, const std::vector<Candidate>&>
      SignalCandidatesReady;
  rtc::Signal<PortAllocatorSession*, const std::vector<Candidate>&>
      SignalCandidatesRemoved;
  rtc::Signal<PortAllocatorSession*> SignalCandidatesAllocationDone;
  rtc::Signal<PortAllocatorSession*, int> SignalIceRegathering;
  rtc::Signal<PortAllocatorSession*> SignalPortError;

 protected:
  virtual void UpdateIceParametersInternal() {}

 private:
  friend class PortAllocator;
  void SetIceParameters(const std::string& content_name,
                        int component,
                        const std::string& ice_ufrag,
                        const std::string& ice_pwd);
  void set_pooled(bool value) { pooled_ = value; }

  uint32_t flags_;
  uint32_t generation_ = 0;
  std::string content_name_;
  int component_;
  std::string ice_ufrag_;
  std::string ice_pwd_;
  bool pooled_ = false;
};

class PortAllocator : public rtc::SignalReceiver {
 public:
  PortAllocator(rtc::NetworkManager* network_manager,
                BasicPacketSocketFactory* socket_factory);
  ~PortAllocator() override;

  virtual void Initialize() { initialized_ = true; }
  virtual void set_restrict_ice_credentials_change(bool value) {
    restrict_ice_credentials_change_ = value;
  }
  virtual void SetNetworkIgnoreMask(int /*mask*/) {}
  virtual void GetCandidateStatsFromPooledSessions(
      std::vector<CandidateStats>* stats);

  bool initialized() const { return initialized_; }
  rtc::NetworkManager* network_manager() const { return network_manager_; }
  BasicPacketSocketFactory* socket_factory() const { return socket_factory_; }
  uint32_t flags() const { return flags_; }
  void set_flags(uint32_t flags) { flags_ = flags; }
  int min_port() const { return min_port_; }
  int max_port() const { return max_port_; }
  void SetPortRange(int min_port, int max_port) {
    min_port_ = min_port;
    max_port_ = max_port;
  }
  // The user-agent text given with the proxy, and the proxy its ports
  // connect through.
  const std::string& proxy_agent() const { return proxy_agent_; }
  const rtc::ProxyInfo& proxy() const { return proxy_; }
  // Copies the user-agent text and every field of the proxy record; nothing
  // is checked.
  void SetProxy(const std::string& agent, const rtc::ProxyInfo& proxy) {
    proxy_agent_ = agent;
    proxy_ = proxy;
  }
  int max_ipv6_networks() const { return max_ipv6_networks_; }
  void set_max_ipv6_networks(int n) { max_ipv6_networks_ = n; }
  uint32_t step_delay() const { return step_delay_; }
  void set_step_delay(uint32_t delay) { step_delay_ = delay; }
  bool allow_tcp_listen() const { return allow_tcp_listen_; }
  void set_allow_tcp_listen(bool allow) { allow_tcp_listen_ = allow; }
  uint32_t candidate_filter() const { return candidate_filter_; }
  void set_candidate_filter(uint32_t filter) { candidate_filter_ = filter; }
  const std::string& origin() const { return origin_; }
  void set_origin(const std::string& origin) { origin_ = origin; }
  const std::set<rtc::SocketAddress>& stun_servers() const {
    return stun_servers_;
  }
  const std::vector<RelayServerConfig>& turn_servers() const {
    return turn_servers_;
  }
  int candidate_pool_size() const { return candidate_pool_size_; }
  size_t pooled_session_count() const { return pooled_sessions_.size(); }
  bool prune_turn_ports() const { return prune_turn_ports_; }
  void* turn_customizer() const { return turn_customizer_; }
  const std::optional<int>& stun_candidate_keepalive_interval() const {
    return stun_candidate_keepalive_interval_;
  }
  bool restrict_ice_credentials_change() const {
    return restrict_ice_credentials_change_;
  }

  // False for a negative pool size, or a changed size once the pool is
  // frozen (the servers are stored in both cases).
  bool SetConfiguration(const std::set<rtc::SocketAddress>& stun_servers,
                        const std::vector<RelayServerConfig>& turn_servers,
                        int candidate_pool_size,
                        bool prune_turn_ports,
                        void* turn_customizer = nullptr,
                        const std::optional<int>&
                            stun_candidate_keepalive_interval = std::nullopt);

  // Owned by the caller.
  std::unique_ptr<PortAllocatorSession> CreateSession(
      const std::string& content_name,
      int component,
      const std::string& ice_ufrag,
      const std::string& ice_pwd);
  // A pooled session now owned by the caller, or null.
  std::unique_ptr<PortAllocatorSession> TakePooledSession(
      const std::string& content_name,
      int component,
      const std::string& ice_ufrag,
      const std::string& ice_pwd);
  // The session TakePooledSession would take (credentials as ufrag and
  // password, or none), without taking it.
  const PortAllocatorSession* GetPooledSession(
      const std::pair<std::string, std::string>* credentials = nullptr) const;
  void FreezeCandidatePool() { candidate_pool_frozen_ = true; }
  void DiscardCandidatePool() { pooled_sessions_.clear(); }
  // Appends the candidate statistics of every pooled session's ready ports,
  // in pool order.
  void GetCandidateStatsFromPooledSessions(
      std::vector<CandidateStats>* stats) const;
  // (ufrag, password) of every pooled session in pool order.
  std::vector<std::pair<std::string, std::string>> GetPooledIceCredentials()
      const;

 protected:
  virtual std::unique_ptr<PortAllocatorSession> CreateSessionInternal(
      const std::string& content_name,
      int component,
      const std::string& ice_ufrag,
      const std::string& ice_pwd) = 0;

 private:
  std::vector<std::unique_ptr<PortAllocatorSession>>::const_iterator
  FindPooledSession(
      const std::pair<std::string, std::string>* credentials) const;

  rtc::NetworkManager* network_manager_;
  BasicPacketSocketFactory* socket_factory_;
  bool initialized_ = false;
  uint32_t flags_ = 0;
  std::string proxy_agent_;
  rtc::ProxyInfo proxy_;
  int min_port_ = 0;
  int max_port_ = 0;
  int max_ipv6_networks_ = 5;
  uint32_t step_delay_ = 1000;
  bool allow_tcp_listen_ = false;
  uint32_t candidate_filter_ = CF_ALL;
  std::string origin_;
  std::set<rtc::SocketAddress> stun_servers_;
  std::vector<RelayServerConfig> turn_servers_;
  int candidate_pool_size_ = 0;
  std::vector<std::unique_ptr<PortAllocatorSession>> pooled_sessions_;
  bool candidate_pool_frozen_ = false;
  bool prune_turn_ports_ = false;
  void* turn_customizer_ = nullptr;  // Not owned.
  std::optional<int> stun_candidate_keepalive_interval_;
  bool restrict_ice_credentials_change_ = false;
};

}  // namespace vexo

#endif  // PC_ICE_PORT_ALLOCATOR_H_
