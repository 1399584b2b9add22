// The NAT type prober as its user sees it: the configuration record, the
// result of one probe, the observer that receives the results and the prober
// with its factory. The P2P session is the only user; the prober itself runs
// its STUN work on the network thread it is given and delivers every result
// on the task queue it was made with.
#ifndef STATS_NAT_PROBE_NAT_PROBER_INTERFACE_H_
#define STATS_NAT_PROBE_NAT_PROBER_INTERFACE_H_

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

// The two probe server addresses: two distinct IPs and two distinct ports.
struct ProbeServerInfo {
  std::string primary_ip;
  std::string alternate_ip;
  uint16_t primary_port = 0;
  uint16_t alternate_port = 0;
};

struct NatProbeConfig {
  ProbeServerInfo server;
  // Bounds of the local ports of the probe sockets; 0 as minimum: any port.
  uint16_t min_port = 0;
  uint16_t max_port = 0;
  // A mode value the P2P session sets to 2; read by the prober only.
  int32_t probe_mode = 0;
  // Each probe gives up after this many milliseconds.
  int32_t timeout_ms = 0;
};

// Both IPs and both ports set.
inline bool IsValidNatProbeConfig(const NatProbeConfig& config) {
  return !config.server.primary_ip.empty() &&
         !config.server.alternate_ip.empty() &&
         config.server.primary_port != 0 && config.server.alternate_port != 0;
}

// "NatProbeConfig: {Probe server info: {IPs: [a,b], Ports: [p,q]}, port
// range: [min,max], probe timeout: t}".
inline std::string NatProbeConfigText(const NatProbeConfig& config) {
  return "NatProbeConfig: {Probe server info: {IPs: [" +
         config.server.primary_ip + "," + config.server.alternate_ip +
         "], Ports: [" + std::to_string(config.server.primary_port) + "," +
         std::to_string(config.server.alternate_port) + "]}, port range: [" +
         std::to_string(config.min_port) + "," +
         std::to_string(config.max_port) +
         "], probe timeout: " + std::to_string(config.timeout_ms) + "}";
}

// Values shared by the filtering and the mapping result.
enum NatType : int32_t {
  kNatTypeUnknown = 0,
  kNatTypeNone = 1,
  kNatTypeEndpointIndependent = 2,
  kNatTypeAddressDependent = 3,
  kNatTypeAddressPortDependent = 4,
};

inline const char* NatTypeName(int32_t type) {
  switch (type) {
    case kNatTypeNone:
      return "None";
    case kNatTypeEndpointIndependent:
      return "EndpointIndependent";
    case kNatTypeAddressDependent:
      return "AddressDependent";
    case kNatTypeAddressPortDependent:
      return "AddressPortDependent";
    default:
      return "Unknown";
  }
}

struct NatProbeResult {
  int32_t type = kNatTypeUnknown;
  // The local address of the probe socket that produced the result.
  rtc::SocketAddress local_address;
};

// Receives the prober's results on the prober's task queue.
class NatProberObserver {
 public:
  virtual ~NatProberObserver() = default;
  virtual void OnMappingProbeSuccess(const NatProbeResult& result) = 0;
  virtual void OnFilterProbeSuccess(const NatProbeResult& result) = 0;
  virtual void OnProbeError(const std::string& reason) = 0;
};

class NatProber {
 public:
  virtual ~NatProber() = default;
  // Initializes from the last configuration and starts both probes; a
  // failure reaches the observer as OnProbeError.
  virtual void Start() = 0;
  // Ends both probes and releases the sockets.
  virtual void Stop() = 0;
  // Takes effect at the next Start.
  virtual void SetConfig(const NatProbeConfig& config) = 0;
  // Not owned; set before Start.
  virtual void SetObserver(NatProberObserver* observer) = 0;
};

class NatProberFactory {
 public:
  virtual ~NatProberFactory() = default;
  // None of the arguments is owned; all must outlive the prober.
  virtual std::unique_ptr<NatProber> Create(
      std::shared_ptr<TaskQueue> task_queue,
      rtc::Thread* network_thread,
      rtc::NetworkManager* network_manager,
      BasicPacketSocketFactory* socket_factory) = 0;
};

}  // namespace vexo

#endif  // STATS_NAT_PROBE_NAT_PROBER_INTERFACE_H_
