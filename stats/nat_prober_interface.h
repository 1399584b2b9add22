// What the P2P session sees of the NAT type prober: the probe configuration,
// the two results, the observer it implements and the factory that makes the
// prober.
//
// The prober runs two STUN probes side by side against a pair of probe server
// addresses: a filtering probe (which remote addresses may send to a mapped
// address) and a mapping probe (whether the mapped address changes with the
// destination). Each ends with one NatProbeResult. The STUN exchanges run on
// the network thread; the prober's operations and every observer callback run
// on the task queue the prober was made with.
#ifndef STATS_NAT_PROBER_INTERFACE_H_
#define STATS_NAT_PROBER_INTERFACE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/rtc/socket_address.h"

namespace rtc {
class NetworkManager;
class Thread;
}  // namespace rtc

namespace vexo {

class BasicPacketSocketFactory;
class TaskQueue;

// The two probe server addresses: answers may come from either IP on either
// port. The alternate IP differs from the primary one, and so do the ports.
struct ProbeServerInfo {
  std::string primary_ip;
  std::string alternate_ip;
  uint16_t primary_port = 0;
  uint16_t alternate_port = 0;

  // "Probe server info: {IPs: [<primary>,<alternate>], Ports: [<primary>,
  // <alternate>]}"
  std::string ToString() const;
};

// The record the P2P session fills. An invalid config is all empty and zero;
// the prober does not check validity, the caller refuses invalid configs.
struct NatProbeConfig {
  ProbeServerInfo server_info;
  // Bounds of the probe sockets' local ports; 0 as the minimum means any
  // port. A non-zero minimum equal to the maximum is a single fixed port:
  // both probes then share one socket.
  uint16_t min_port = 0;
  uint16_t max_port = 0;
  // Set to 2 by the P2P session; the prober does not read it.
  int32_t reserved = 0;
  // Each probe gives up after this time.
  int32_t probe_timeout_ms = 0;

  // Both IP texts non-empty and both ports non-zero.
  bool IsValid() const;
  // A non-zero minimum port equal to the maximum port.
  bool IsSinglePort() const;
  // "NatProbeConfig: {" + server info text + ", port range: [<min>,<max>],
  // probe timeout: <timeout>}"
  std::string ToString() const;
};

// Values of a filtering result. Shares its numbers and names with
// NatMappingType.
enum NatFilterType : int32_t {
  kNatFilterUnknown = 0,               // No answer to the first request.
  kNatFilterNone = 1,                  // Not behind a NAT.
  kNatFilterEndpointIndependent = 2,   // The alternate IP's answer arrived.
  kNatFilterAddressDependent = 3,      // Only the alternate port's answer.
  kNatFilterAddressPortDependent = 4,  // Neither changed-address answer.
};

// Values of a mapping result.
enum NatMappingType : int32_t {
  kNatMappingUnknown = 0,  // Timed out before a decision.
  kNatMappingNone = 1,     // Not behind a NAT.
  // The alternate address saw the first mapped address.
  kNatMappingEndpointIndependent = 2,
  // The primary IP with the alternate port saw the first mapped address.
  kNatMappingAddressDependent = 3,
  // Both later destinations saw other mapped addresses.
  kNatMappingAddressPortDependent = 4,
};

// "None", "EndpointIndependent", "AddressDependent", "AddressPortDependent"
// for 1 to 4, "Unknown" for any other value.
const char* NatTypeName(int32_t type);

struct NatProbeResult {
  // A NatFilterType or NatMappingType value.
  int32_t type = 0;
  // The local address of the probe socket the session used.
  rtc::SocketAddress local_address;
};

// Implemented by the P2P session. Called on the prober's task queue.
class NatProberObserver {
 public:
  virtual ~NatProberObserver() = default;
  virtual void OnMappingProbeSuccess(const NatProbeResult& result) = 0;
  virtual void OnFilterProbeSuccess(const NatProbeResult& result) = 0;
  // The probe could not start; the reason is "Create socket failed" when no
  // probe socket could be bound in the port range.
  virtual void OnProbeError(const std::string& reason) = 0;
};

// The NAT type prober. Every operation runs on the prober's task queue, and
// so does its destruction, while the network thread still runs: the probe
// sockets are released there. An observer may call Stop (or drop the prober)
// from inside any of its callbacks.
class NatProberInterface {
 public:
  virtual ~NatProberInterface() = default;
  // Binds the probe sockets and starts both probes, the filtering probe
  // first. Always starts from scratch: a running probe is replaced and only
  // the new probes report. A failure reaches the observer as OnProbeError.
  virtual void Start() = 0;
  // Ends both probes (nothing more is reported) and releases the sockets.
  virtual void Stop() = 0;
  // Copies the config; it takes effect at the next Start.
  virtual void SetConfig(const NatProbeConfig& config) = 0;
  // Not owned; must be set before Start and outlive the prober's probes.
  virtual void SetObserver(NatProberObserver* observer) = 0;
};

class NatProberFactory {
 public:
  virtual ~NatProberFactory() = default;
  // A new prober whose tasks and results run on `task_queue` and whose
  // sockets live on `network_thread`. None of the arguments is owned; all
  // must outlive the prober.
  virtual std::unique_ptr<NatProberInterface> Create(
      TaskQueue* task_queue,
      rtc::Thread* network_thread,
      rtc::NetworkManager* network_manager,
      BasicPacketSocketFactory* socket_factory);
};

std::unique_ptr<NatProberFactory> CreateNatProberFactory();

}  // namespace vexo

#endif  // STATS_NAT_PROBER_INTERFACE_H_
