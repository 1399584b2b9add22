// The basic port allocator, in its least form: it holds the network manager
// and the packet socket factory it is made with, its flags and its port
// range, and is handed unchanged to the ICE channels' transport factory.
// Allocation sessions come with the ICE ports.
#ifndef PC_PORT_ALLOCATOR_H_
#define PC_PORT_ALLOCATOR_H_

#include <cstdint>
#include <string>

namespace rtc {
class NetworkManager;
}

namespace vexo {

class BasicPacketSocketFactory;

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

enum PortAllocatorFlags : uint32_t {
  kPortAllocatorDisableUdp = 0x1,
  kPortAllocatorDisableStun = 0x2,
  kPortAllocatorDisableRelay = 0x4,
  kPortAllocatorDisableTcp = 0x8,
  kPortAllocatorEnableIpv6 = 0x40,
  kPortAllocatorEnableSharedSocket = 0x100,
  kPortAllocatorDisableAdapterEnumeration = 0x400,
  kPortAllocatorDisableDefaultLocalCandidate = 0x800,
  kPortAllocatorEnableIpv6OnWifi = 0x4000,
  kPortAllocatorDisableCostlyNetworks = 0x20000,
};

class PortAllocator {
 public:
  PortAllocator(rtc::NetworkManager* network_manager,
                BasicPacketSocketFactory* socket_factory)
      : network_manager_(network_manager), socket_factory_(socket_factory) {}
  virtual ~PortAllocator() = default;

  void Initialize() { initialized_ = true; }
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

 private:
  rtc::NetworkManager* network_manager_;
  BasicPacketSocketFactory* socket_factory_;
  bool initialized_ = false;
  uint32_t flags_ = 0;
  int min_port_ = 0;
  int max_port_ = 0;
};

}  // namespace vexo

#endif  // PC_PORT_ALLOCATOR_H_
