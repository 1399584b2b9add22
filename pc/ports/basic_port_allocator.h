// The allocator that gathers on the machine's own networks: UDP, STUN,
// relay and TCP ports per usable network, through a packet socket factory
// and a network manager given by its owner.
#ifndef PC_PORTS_BASIC_PORT_ALLOCATOR_H_
#define PC_PORTS_BASIC_PORT_ALLOCATOR_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/message_queue.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "pc/ice/port_allocator.h"
#include "pc/ports/allocation_config.h"
#include "pc/ports/turn_port_creator.h"

namespace vexo {

class AllocationSequence;
class BasicPortAllocatorSession;
class Port;
class PortInterface;
class TurnCustomizer;

// The networks a gathering session may use, in their given order: with
// kPortAllocatorDisableLinkLocalNetworks the link-local ones go, then every
// network whose adapter type shares a bit with `ignored_adapter_mask`, then
// with kPortAllocatorDisableCostlyNetworks every network that costs more
// than 10 above the cheapest one whose address is not link-local; last,
// IPv6 networks beyond the first `max_ipv6_networks`. Each removal is logged
// and reported as a "filter_local_candidate" network event.
std::vector<rtc::Network*> FilterUsableNetworks(
    std::vector<rtc::Network*> networks,
    uint32_t flags,
    int ignored_adapter_mask,
    int max_ipv6_networks);

class BasicPortAllocator : public PortAllocator {
 public:
  // Networks of the loopback adapter type are left out by default.
  static constexpr int kDefaultIgnoredAdapterMask = 16;

  // A null `creator` makes the allocator use a default creator of its own.
  // Sets an empty configuration carrying `customizer`.
  BasicPortAllocator(rtc::NetworkManager* network_manager,
                     BasicPacketSocketFactory* socket_factory,
                     TurnCustomizer* customizer,
                     TurnPortCreator* creator);
  // No socket factory and no configuration.
  explicit BasicPortAllocator(rtc::NetworkManager* network_manager);
  BasicPortAllocator(rtc::NetworkManager* network_manager,
                     BasicPacketSocketFactory* socket_factory,
                     const ServerAddresses& stun_servers);
  // One legacy relay server with the relay addresses that are not nil:
  // UDP, TCP and SSL-TCP in that order.
  BasicPortAllocator(rtc::NetworkManager* network_manager,
                     const ServerAddresses& stun_servers,
                     const rtc::SocketAddress& relay_udp,
                     const rtc::SocketAddress& relay_tcp,
                     const rtc::SocketAddress& relay_ssl);
  ~BasicPortAllocator() override;

  void SetNetworkIgnoreMask(int mask) override { ignored_adapter_mask_ = mask; }
  // A new gathering session, owned by the caller (CreateSession does the
  // same and applies the candidate filter).
  std::unique_ptr<BasicPortAllocatorSession> CreateBasicSession(
      const std::string& content_name,
      int component,
      const std::string& ice_ufrag,
      const std::string& ice_pwd);
  int ignored_adapter_mask() const { return ignored_adapter_mask_; }

  TurnPortCreator* turn_port_creator() const { return turn_port_creator_; }

  // Appends one TURN server, keeping the rest of the configuration.
  void AddTurnServer(const RelayServerConfig& turn_server);

 protected:
  std::unique_ptr<PortAllocatorSession> CreateSessionInternal(
      const std::string& content_name,
      int component,
      const std::string& ice_ufrag,
      const std::string& ice_pwd) override;

 private:
  int ignored_adapter_mask_ = kDefaultIgnoredAdapterMask;
  std::unique_ptr<DefaultTurnPortCreator> default_turn_port_creator_;
  TurnPortCreator* turn_port_creator_;
};

// One ICE component's gathering: enumerates and filters the machine's
// networks, runs one AllocationSequence per usable network, owns every port
// the sequences make, decides which of their candidates may be paired and
// announced, prunes ports that are no longer wanted, tells when gathering is
// done and gathers again when networks change or the ICE channel asks.
//
// Lives on the thread that constructed it (the network thread): every
// operation is called there, every message of the session and of its
// sequences runs there and the network manager reports there. Nothing locks.
// Destroying the session destroys its sequences, configurations and ports.
class BasicPortAllocatorSession : public PortAllocatorSession,
                                  public rtc::MessageHandler {
 public:
  enum State { kGathering = 0, kCleared = 1, kStopped = 2 };
  // Ids of the session's own messages; the phases of its sequences use 3.
  enum {
    kMsgConfigStart = 0,
    kMsgConfigReady = 1,
    kMsgAllocate = 2,
    kMsgSequenceObjectsCreated = 4,
    kMsgConfigStop = 5,
  };
  // Why the session gathers again.
  enum RegatherReason {
    kNetworkChange = 0,
    kNetworkFailure = 1,
    kOccasionalRefresh = 2,
  };

  // One adopted port and what the session knows of it.
  struct AllocatedPort {
    enum State { kInProgress = 0, kComplete = 1, kError = 2, kPruned = 3 };
    AllocatedPort(Port* p, AllocationSequence* s) : port(p), sequence(s) {}
    bool ready() const {
      return has_pairable_candidate && state != kError && state != kPruned;
    }
    Port* port;
    AllocationSequence* sequence;  // Not owned.
    bool has_pairable_candidate = false;
    State state = kInProgress;
  };

  BasicPortAllocatorSession(BasicPortAllocator* allocator,
                            const std::string& content_name,
                            int component,
                            const std::string& ice_ufrag,
                            const std::string& ice_pwd);
  ~BasicPortAllocatorSession() override;

  // Stores `filter` (CF_* bits); ports whose candidates no longer pass it
  // stop counting as ready. Announces and withdraws nothing.
  void ApplyCandidateFilter(uint32_t filter);
  void SetCandidateFilter(uint32_t filter) override {
    ApplyCandidateFilter(filter);
  }
  void StartGettingPorts() override;
  void StopGettingPorts() override;
  void ClearGettingPorts() override;
  bool IsGettingPorts() override { return state_ == kGathering; }
  bool IsCleared() const override { return state_ == kCleared; }
  bool IsStopped() const override { return state_ == kStopped; }
  void RegatherOnFailedNetworks() override;
  void RegatherOnAllNetworks() override;
  void SetStunKeepaliveIntervalForReadyPorts(
      const std::optional<int>& interval) override;
  void set_ice_switch_fast_when_net_changed(bool value) override {
    ice_switch_fast_when_net_changed_ = value;
  }
  bool ice_switch_fast_when_net_changed() const override {
    return ice_switch_fast_when_net_changed_;
  }
  std::vector<Port*> ReadyPorts() const override;
  std::vector<Candidate> ReadyCandidates() const override;
  // Sequences made, none running and no port still gathering.
  bool GatheringDone() const;
  bool CandidatesAllocationDone() const override { return GatheringDone(); }
  // Every port is pruned; no event.
  void PruneAllPorts() override;

  BasicPortAllocator* allocator() const { return allocator_; }
  rtc::Thread* network_thread() const { return network_thread_; }
  BasicPacketSocketFactory* socket_factory() const { return socket_factory_; }
  uint32_t candidate_filter() const { return candidate_filter_; }
  State state() const { return state_; }
  const std::vector<AllocatedPort>& ports() const { return ports_; }
  const std::vector<AllocationSequence*>& sequences() const {
    return sequences_;
  }
  // The usable networks after the filters, enumeration permission honoured.
  std::vector<rtc::Network*> GetNetworks();

  // Takes ownership of `port`, made by `seq`; prepares its address when
  // `prepare_address`.
  void AddAllocatedPort(Port* port,
                        AllocationSequence* seq,
                        bool prepare_address);
  void OnMessage(rtc::Message* msg) override;

 protected:
  void UpdateIceParametersInternal() override;

 private:
  void GetPortConfigurations();
  void ConfigReady(AllocationConfig* config);
  void OnConfigStop();
  void DoAllocate(bool disable_equivalent_phases);
  void OnNetworksChanged();
  void Regather(const std::vector<rtc::Network*>& networks,
                bool disable_equivalent_phases,
                RegatherReason reason);
  void OnCandidateReady(Port* port, const Candidate& c);
  void OnPortComplete(Port* port);
  void OnPortError(Port* port);
  void OnPortDestroyed(PortInterface* port);
  void OnSequenceComplete(AllocationSequence* seq);
  void MaybeSignalCandidatesAllocationDone();
  bool PruneTurnPorts(Port* newly_pairable_turn_port);
  void PrunePortsAndRemoveCandidates(
      const std::vector<AllocatedPort*>& port_data);
  std::vector<AllocatedPort*> GetUnprunedPorts(
      const std::vector<rtc::Network*>& networks);
  std::vector<rtc::Network*> GetFailedNetworks();
  AllocatedPort* FindPort(Port* port);
  bool CheckCandidateFilter(const Candidate& c) const;
  bool CandidatePairable(const Candidate& c, const Port* port) const;
  Candidate SanitizeCandidate(const Candidate& c) const;
  std::vector<Candidate> GetFilteredCandidates(const Port* port) const;

  BasicPortAllocator* allocator_;
  rtc::Thread* network_thread_;
  std::unique_ptr<BasicPacketSocketFactory> owned_socket_factory_;
  BasicPacketSocketFactory* socket_factory_;
  bool allocation_started_ = false;
  bool network_manager_started_ = false;
  bool allocation_sequences_created_ = false;
  std::vector<std::unique_ptr<AllocationConfig>> configs_;
  std::vector<AllocationSequence*> sequences_;  // Owned.
  std::vector<AllocatedPort> ports_;
  uint32_t candidate_filter_ = CF_ALL;
  bool prune_turn_ports_;
  State state_ = kCleared;
  bool ice_switch_fast_when_net_changed_ = false;
};

}  // namespace vexo

#endif  // PC_PORTS_BASIC_PORT_ALLOCATOR_H_
