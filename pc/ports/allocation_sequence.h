// The gathering of one network for one allocator session: three phases,
// "Udp" (UDP and STUN ports), "Relay" (TURN and legacy relay ports) and
// "Tcp" (TCP ports), each one message on the session's network thread,
// posted without delay as soon as the previous phase has run. Every port it
// makes is handed to the session, which owns it.
//
// With the shared-socket flag the sequence owns one UDP socket that the UDP
// port and the UDP TURN ports share; it hands that socket's packets to them.
// When the configuration names a SOCKS5 proxy it also owns the proxy's UDP
// ASSOCIATE control connection and, once the proxy reports its relay
// endpoint, sends the shared socket's traffic through it.
//
// Everything runs on the session's network thread; nothing locks. The
// session destroys the sequence; pending phase messages go with it.
#ifndef PC_PORTS_ALLOCATION_SEQUENCE_H_
#define PC_PORTS_ALLOCATION_SEQUENCE_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket_address.h"

namespace rtc {
class AsyncSocksProxySocket;
class Network;
class Socket;
}  // namespace rtc

namespace vexo {

class AllocationConfig;
class BasicPortAllocatorSession;
class Port;
class PortInterface;
class TurnPort;
class UDPPort;
struct RelayServerConfig;

// Message id of a phase; the session's own messages use the other ids.
constexpr uint32_t kAllocationSequenceMsgPhase = 3;

class AllocationSequence : public rtc::MessageHandler,
                           public rtc::SignalReceiver {
 public:
  enum State {
    kInit = 0,
    kRunning = 1,
    kStopped = 2,
    kCompleted = 3,
  };
  enum Phase { kPhaseUdp = 0, kPhaseRelay = 1, kPhaseTcp = 2 };

  // Neither pointer is owned; `config` may be null (no servers).
  AllocationSequence(BasicPortAllocatorSession* session,
                     rtc::Network* network,
                     AllocationConfig* config,
                     uint32_t flags);
  ~AllocationSequence() override;

  // With the shared-socket flag: makes the shared UDP socket and, with a
  // SOCKS5 proxy configured, the proxy's UDP ASSOCIATE connection. Nothing
  // when the factory gives no socket.
  void OpenSharedSocket();
  // Runs the phases from the first one, each as its own message.
  void Start();
  // A running sequence stops; its pending phases are dropped.
  void Stop();
  // Marks the network failed and stops.
  void OnNetworkFailed();
  // Only the mark: the sequence keeps running.
  void set_network_failed() { network_failed_ = true; }
  // Forgets the UDP port and the TURN ports over the shared socket (the
  // session is about to destroy them).
  void Clear();

  // Adds to `*flags` the phases this sequence already covers for `network`
  // with `config`: all of them while it runs; once done, UDP and TCP when
  // its ports of those protocols did not fail, STUN when the STUN servers
  // are the same, relay when it had relay servers.
  void DisableEquivalentPhases(rtc::Network* network,
                               AllocationConfig* config,
                               uint32_t* flags);

  void OnMessage(rtc::Message* msg) override;

  State state() const { return state_; }
  rtc::Network* network() const { return network_; }
  bool network_failed() const { return network_failed_; }
  uint32_t flags() const { return flags_; }
  int phase() const { return phase_; }
  UDPPort* udp_port() const { return udp_port_; }
  const std::vector<TurnPort*>& relay_ports() const { return relay_ports_; }
  rtc::AsyncPacketSocket* shared_udp_socket() const {
    return udp_socket_.get();
  }
  rtc::Socket* socks5_udp_socket() const { return socks5_udp_socket_.get(); }

  // The proxy's UDP ASSOCIATE reply: points the shared socket at the relay
  // endpoint (the proxy's own IP with the reported port under dual proxy).
  void OnSocks5UdpBound(rtc::AsyncSocksProxySocket* socket,
                        const rtc::SocketAddress& relay_address);

  // Raised once, after the last phase ran or when a running sequence is
  // found stopped between phases.
  rtc::Signal<AllocationSequence*> SignalPortAllocationComplete;

 private:
  void CreateUDPPorts();
  void CreateStunPorts();
  void CreateRelayPorts();
  void CreateTCPPorts();
  void CreateTurnPorts(const RelayServerConfig& config);
  void CreateLegacyRelayPort(const RelayServerConfig& config);

  void OnReadPacket(rtc::AsyncPacketSocket* socket,
                    const char* data,
                    size_t size,
                    const rtc::SocketAddress& remote,
                    int64_t packet_time_us);
  void OnPortDestroyed(PortInterface* port);

  BasicPortAllocatorSession* session_;
  bool network_failed_ = false;
  rtc::Network* network_;
  rtc::IPAddress previous_best_ip_;
  AllocationConfig* config_;
  State state_ = kInit;
  uint32_t flags_;
  std::unique_ptr<rtc::AsyncPacketSocket> udp_socket_;
  UDPPort* udp_port_ = nullptr;
  std::vector<TurnPort*> relay_ports_;
  int phase_ = kPhaseUdp;
  std::unique_ptr<rtc::Socket> socks5_udp_socket_;
};

}  // namespace vexo

#endif  // PC_PORTS_ALLOCATION_SEQUENCE_H_
