// The ICE agent of one transport (a media section, a BUNDLE group or a
// channel to a server node): it gathers local candidates through port
// allocator sessions, pairs its ports with the remote candidates it learns,
// schedules the connectivity checks, keeps its connections sorted, selects
// the one that carries packets, keeps an optional standby connection on
// another interface and carries multi-link copies of enhanced media over it.
// Everything runs on the network thread current at construction.
#ifndef PC_ICE_P2P_TRANSPORT_CHANNEL_H_
#define PC_ICE_P2P_TRANSPORT_CHANNEL_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/rtc/async_invoker.h"
#include "base/rtc/async_resolver.h"
#include "base/rtc/network.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/thread.h"
#include "pc/event_log/ice_event_log.h"
#include "pc/ice/ice_transport_internal.h"
#include "pc/ice/multi_link_packet.h"
#include "pc/ice/port_allocator.h"

namespace vexo {

class AsyncResolverFactory;
class Connection;
class IceMessage;
class Port;
class PortAllocator;
class PortAllocatorSession;
class PortInterface;
class RegatheringController;
class RtcEventLog;

class P2PTransportChannel : public IceTransportInternal {
 public:
  P2PTransportChannel(const std::string& transport_name,
                      int component,
                      PortAllocator* allocator,
                      AsyncResolverFactory* resolver_factory = nullptr,
                      RtcEventLog* event_log = nullptr);
  ~P2PTransportChannel() override;

  // Packet part.
  const std::string& transport_name() const override { return transport_name_; }
  bool writable() const override { return writable_; }
  bool receiving() const override { return receiving_; }
  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions& options,
                 int flags) override;
  int SetOption(rtc::Socket::Option opt, int value) override;
  bool GetOption(rtc::Socket::Option opt, int* value) override;
  int GetError() override { return error_; }
  std::optional<NetworkRoute> network_route() const override {
    return network_route_;
  }

  // ICE part.
  int32_t state() const override { return state_; }
  int32_t GetIceTransportState() const override { return standardized_state_; }
  int component() const override { return component_; }
  int32_t GetIceRole() const override { return ice_role_; }
  void SetIceRole(int32_t role) override;
  void SetIceTiebreaker(uint64_t tiebreaker) override;
  void SetIceParameters(const std::string& ufrag,
                        const std::string& pwd,
                        bool renomination) override;
  void SetRemoteIceParameters(const std::string& ufrag,
                              const std::string& pwd,
                              bool renomination) override;
  void SetRemoteIceMode(int32_t mode) override { remote_ice_mode_ = mode; }
  void SetIceConfig(const IceConfig& config) override;
  void SetFixedPingInterval(std::optional<int32_t> interval_ms) override {
    ping_interval_override_ = interval_ms;
  }
  void MaybeStartGathering() override;
  void AddRemoteCandidate(const Candidate& candidate) override;
  void RemoveRemoteCandidate(const Candidate& candidate) override;
  void RemoveAllRemoteCandidates() override;
  // Ends every connection attempt for good: the ports, their connections
  // and the remembered remote candidates go, pending checks and gathering
  // stop, and no later call starts them again. For a transport whose owner
  // stopped using it while others still hold it (a stopped connection's
  // transport that a peer connection keeps): it must not go on checking,
  // and on every network change connecting again, under the old
  // credentials.
  void StopConnecting();
  bool connecting_stopped() const { return connecting_stopped_; }
  int32_t gathering_state() const override { return gathering_state_; }
  bool GetStats(std::vector<CandidateStats>* candidate_stats,
                std::vector<ConnectionInfo>* connection_infos) override;
  std::optional<int32_t> GetRttEstimate() const override;
  const Connection* selected_connection() const override {
    return selected_connection_;
  }
  bool strong_writable() const override { return strong_writable_; }
  void SetCellularEnhancement(const CellularEnhancementConfig& config) override;
  CellularEnhancementConfig GetCellularEnhancement() const override;

  // Kept for the connection manager's channel: the network type it last
  // reported.
  virtual void OnNetworkChangeDetected(int32_t network_type) {
    last_network_type_ = network_type;
  }
  int32_t last_network_type() const { return last_network_type_; }

  const IceConfig& config() const { return config_; }
  uint64_t tiebreaker() const { return tiebreaker_; }
  const IceParameters& ice_parameters() const { return ice_parameters_; }
  const std::vector<IceParameters>& remote_ice_parameters() const {
    return remote_ice_parameters_;
  }
  const std::string& local_ufrag() const { return ice_parameters_.ufrag; }
  const std::string& remote_ufrag() const;
  const std::string& remote_pwd() const;
  const std::vector<Connection*>& connections() const { return connections_; }
  const std::vector<PortInterface*>& ports() const { return ports_; }
  const std::vector<PortInterface*>& pruned_ports() const {
    return pruned_ports_;
  }
  const Connection* standby_connection() const { return standby_connection_; }
  std::vector<Candidate> remote_candidates() const;
  int selected_pair_changes() const { return selected_pair_changes_; }
  int32_t nomination() const { return nomination_; }
  bool started_pinging() const { return started_pinging_; }
  PortAllocatorSession* allocator_session() const;
  std::string ToString() const;

  // Check scheduling.
  void MaybeStartPinging();
  void CheckAndPing();
  void PingConnection(Connection* conn);
  bool IsPingable(const Connection* conn, int64_t now) const;
  bool WritableConnectionPastPingInterval(const Connection* conn,
                                          int64_t now) const;
  Connection* FindNextPingableConnection();

  // Ordering and selection.
  void RequestSortAndStateUpdate(const std::string& reason);
  void SortConnectionsAndUpdateState(const std::string& reason);
  bool MaybeSwitchSelectedConnection(Connection* conn,
                                     const std::string& reason);
  void SwitchSelectedConnection(Connection* conn, const std::string& reason);
  void PruneConnections();
  void UpdateState();
  bool PresumedWritable(const Connection* conn) const;
  int CompareConnectionStates(const Connection* a,
                              const Connection* b,
                              std::optional<int64_t> receiving_threshold,
                              bool* missed_receiving_unchanged_threshold) const;
  int CompareConnectionCandidates(const Connection* a,
                                  const Connection* b) const;
  int CompareConnections(const Connection* a,
                         const Connection* b,
                         std::optional<int64_t> receiving_threshold,
                         bool* missed_receiving_unchanged_threshold) const;
  bool ShouldSwitchSelectedConnection(
      Connection* new_connection,
      bool* missed_receiving_unchanged_threshold) const;

  // Standby connection and multi-link packets.
  void OnCellularEnhancementChanged();

 private:
  struct RemoteCandidate {
    Candidate candidate;
    PortInterface* origin_port;
  };
  struct CellularSwitch {
    std::optional<bool> on;
    int32_t level = -1;
  };
  struct PendingResolution {
    Candidate candidate;
    rtc::HostResolver* resolver;
  };

  // Candidates, ports and connections.
  void AddAllocatorSession(std::unique_ptr<PortAllocatorSession> session);
  void OnPortReady(PortAllocatorSession* session, Port* port);
  void OnPortsPruned(PortAllocatorSession* session,
                     const std::vector<Port*>& ports);
  void OnCandidatesReady(PortAllocatorSession* session,
                         const std::vector<Candidate>& candidates);
  void OnCandidatesRemoved(PortAllocatorSession* session,
                           const std::vector<Candidate>& candidates);
  void OnCandidatesAllocationDone(PortAllocatorSession* session);
  void OnPortDestroyed(PortInterface* port);
  void OnRoleConflict(PortInterface* port);
  void OnSentPacket(const rtc::SentPacket& sent_packet);
  void OnUnknownAddress(PortInterface* port,
                        const rtc::SocketAddress& address,
                        ProtocolType proto,
                        IceMessage* stun_msg,
                        const std::string& remote_username,
                        bool port_muxed);
  uint32_t RemoteGenerationOf(const Candidate& candidate) const;
  void OnCandidateResolved(rtc::HostResolver* resolver);
  void FinishAddingRemoteCandidate(const Candidate& candidate);
  void RememberRemoteCandidate(const Candidate& candidate,
                               PortInterface* origin_port);
  bool IsDuplicateRemoteCandidate(const Candidate& candidate) const;
  bool CreateConnections(const Candidate& remote_candidate,
                         PortInterface* origin_port);
  bool CreateConnection(PortInterface* port,
                        const Candidate& remote_candidate,
                        PortInterface* origin_port);
  void AddConnection(Connection* conn);
  const IceParameters* FindRemoteIceFromUfrag(const std::string& ufrag,
                                              uint32_t* generation) const;
  void MaybeRefreshNetworks(int error);

  // Connection events.
  void OnConnectionStateChange(Connection* conn);
  void OnNominated(Connection* conn);
  void OnReadPacket(Connection* conn,
                    const char* data,
                    size_t len,
                    int64_t packet_time_us);
  void OnReadyToSend(Connection* conn);
  void OnConnectionDestroyed(Connection* conn);
  void OnUnreliableWithMedia(Connection* conn, int code, int64_t ms);
  void OnStunErrorResponse(Connection* conn, int code);
  void OnConnectionSendError(Connection* conn, int error);

  // Selection helpers.
  bool IsPortPruned(const PortInterface* port) const;
  bool IsRemoteCandidatePruned(const Candidate& candidate) const;
  bool ReadyToSend(const Connection* conn) const;
  void MarkConnectionPinged(Connection* conn);
  std::map<rtc::Network*, Connection*> GetBestConnectionByNetwork() const;
  bool IsStrong() const;
  bool MoreLikelyToWork(const Connection* a, const Connection* b) const;
  Connection* LeastRecentlyPinged(Connection* a, Connection* b) const;
  void SetStandbyConnection(Connection* conn);

  // Multi-link.
  int SendMultiLinkPacket(const char* data,
                          size_t len,
                          const rtc::PacketOptions& options);
  void ReceiveMultiLinkPacket(Connection* conn,
                              const char* data,
                              size_t len,
                              int64_t packet_time_us);

  std::string transport_name_;
  int component_;
  PortAllocator* allocator_;
  AsyncResolverFactory* resolver_factory_;
  rtc::Thread* network_thread_;
  int error_ = 0;
  std::vector<std::unique_ptr<PortAllocatorSession>> allocator_sessions_;
  std::vector<PortInterface*> ports_;
  std::vector<PortInterface*> pruned_ports_;
  std::vector<Connection*> connections_;
  std::set<Connection*> pinged_connections_;
  std::set<Connection*> unpinged_connections_;
  Connection* selected_connection_ = nullptr;
  Connection* standby_connection_ = nullptr;
  std::vector<RemoteCandidate> remote_candidates_;
  bool sort_dirty_ = false;
  bool had_connection_ = false;
  std::map<rtc::Socket::Option, int> options_;
  IceParameters ice_parameters_;
  std::vector<IceParameters> remote_ice_parameters_;
  int32_t remote_ice_mode_ = kIceModeFull;
  int32_t ice_role_ = ICEROLE_UNKNOWN;
  uint64_t tiebreaker_ = 0;
  int32_t gathering_state_ = kIceGatheringNew;
  std::unique_ptr<RegatheringController> regathering_controller_;
  int64_t last_ping_sent_ms_ = 0;
  int32_t state_ = kIceTransportInit;
  int32_t standardized_state_ = kStandardIceNew;
  IceConfig config_;
  int last_sent_packet_id_ = -1;
  bool started_pinging_ = false;
  bool connecting_stopped_ = false;
  int32_t nomination_ = 0;
  int selected_pair_changes_ = 0;
  bool writable_ = false;
  bool strong_writable_ = false;
  bool receiving_ = false;
  bool has_been_writable_ = false;
  std::optional<int32_t> ping_interval_override_;
  int64_t last_network_refresh_ms_ = 0;
  int32_t last_network_type_ = -1;
  rtc::AsyncInvoker invoker_;
  std::optional<NetworkRoute> network_route_;
  IceEventLog ice_event_log_;
  CellularSwitch cellular_[CellularEnhancementConfig::kMediaTypes];
  MultiLinkPacketWriter multi_link_writer_;
  MultiLinkReceiveWindow multi_link_window_;
  std::vector<PendingResolution> pending_resolutions_;
};

}  // namespace vexo

#endif  // PC_ICE_P2P_TRANSPORT_CHANNEL_H_
