// The UDP port: the host candidate of one UDP socket on one network and,
// with STUN servers configured, the server-reflexive candidates learnt from
// binding requests to each server, whose NAT bindings it then keeps open
// with periodic binding requests. The STUN port is a UDP port on a socket of
// its own that gathers only the server-reflexive candidates.
//
// Everything runs on the port's network thread. The port owns its socket
// unless it was given the allocator's shared socket, its address resolver
// with every lookup, and its request manager with every pending request.
#ifndef PC_PORTS_STUN_PORT_H_
#define PC_PORTS_STUN_PORT_H_

#include <stdint.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/async_resolver.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/stun_request.h"
#include "pc/ice/port.h"

namespace vexo {

class BasicPacketSocketFactory;

// Keepalive binding requests every this many ms unless configured.
constexpr int kStunKeepaliveDelayMs = 10000;
// On networks of this cost or more the keepalive chain ends after
// kHighCostStunKeepaliveLifetimeMs.
constexpr int kHighCostStunKeepaliveLifetimeMs = 120000;
// An error answer is retried for this long after the chain started.
constexpr int kStunRetryOnErrorWindowMs = 50000;

// Resolves STUN server host names, one lookup per address.
class StunAddressResolver : public rtc::SignalReceiver {
 public:
  explicit StunAddressResolver(BasicPacketSocketFactory* factory);
  ~StunAddressResolver() override;

  void Resolve(const rtc::SocketAddress& address);
  bool GetResolvedAddress(const rtc::SocketAddress& input,
                          int family,
                          rtc::SocketAddress* output) const;

  // (input address, error code; 0 on success)
  rtc::Signal<const rtc::SocketAddress&, int> SignalDone;

 private:
  void OnResolveResult(rtc::HostResolver* resolver);

  BasicPacketSocketFactory* factory_;
  std::map<rtc::SocketAddress, rtc::HostResolver*> resolvers_;
};

class UDPPort : public Port {
 public:
  // A port on the allocator's shared socket (not owned).
  UDPPort(rtc::Thread* thread,
          BasicPacketSocketFactory* factory,
          rtc::Network* network,
          rtc::AsyncPacketSocket* socket,
          const std::string& username,
          const std::string& password,
          const std::string& origin,
          bool emit_local_for_anyaddress);
  // A port with a socket of its own in [min_port, max_port].
  UDPPort(rtc::Thread* thread,
          BasicPacketSocketFactory* factory,
          rtc::Network* network,
          uint16_t min_port,
          uint16_t max_port,
          const std::string& username,
          const std::string& password,
          const std::string& origin,
          bool emit_local_for_anyaddress);
  ~UDPPort() override;

  // Called right after construction; false (the creator then discards the
  // port) when the socket cannot be created.
  bool Init();

  void set_server_addresses(const std::set<rtc::SocketAddress>& addresses) {
    server_addresses_ = addresses;
  }
  const std::set<rtc::SocketAddress>& server_addresses() const {
    return server_addresses_;
  }
  void set_stun_keepalive_delay(const std::optional<int>& delay) {
    stun_keepalive_delay_ = delay.value_or(kStunKeepaliveDelayMs);
  }
  int stun_keepalive_delay() const { return stun_keepalive_delay_; }
  int stun_keepalive_lifetime() const { return stun_keepalive_lifetime_; }
  rtc::AsyncPacketSocket* socket() const { return socket_; }
  StunRequestManager& requests() { return requests_; }
  bool ready() const { return ready_; }

  bool SupportsProtocol(const std::string& protocol) const override;
  void PrepareAddress() override;
  Connection* CreateConnection(const Candidate& address,
                               CandidateOrigin origin) override;
  int SetOption(rtc::Socket::Option opt, int value) override;
  int GetOption(rtc::Socket::Option opt, int* value) override;
  int GetError() override { return error_; }
  ProtocolType GetProtocol() const override { return PROTO_UDP; }
  int SendTo(const void* data,
             size_t size,
             const rtc::SocketAddress& addr,
             const rtc::PacketOptions& options,
             bool payload) override;
  void GetStunStats(std::optional<StunStats>* stats) const override;
  int64_t GetSocketQueryValue() const override { return 0; }
  bool HandleIncomingPacket(rtc::AsyncPacketSocket* socket,
                            const char* data,
                            size_t size,
                            const rtc::SocketAddress& remote,
                            int64_t packet_time_us) override;
  void OnSentPacket(rtc::AsyncPacketSocket* socket,
                    const rtc::SentPacket& sent) override;
  void OnNetworkTypeChanged(const rtc::Network* network) override;
  void PostAddAddress(bool is_final) override;
  int StunDscpValue() const override { return dscp_; }

  // Binding request bookkeeping, called by the requests.
  void OnStunBindingRequestSucceeded(int rtt_ms,
                                     const rtc::SocketAddress& server,
                                     const rtc::SocketAddress& mapped);
  void OnStunBindingOrResolveRequestFailed(const rtc::SocketAddress& server);
  bool HasCandidateWithAddress(const rtc::SocketAddress& addr) const;

 protected:
  void OnLocalAddressReady(rtc::AsyncPacketSocket* socket,
                           const rtc::SocketAddress& address);
  void SendStunBindingRequests();
  void SendStunBindingRequest(const rtc::SocketAddress& server);

 private:
  friend class StunBindingRequest;

  void ComputeKeepaliveLifetime();
  void OnReadPacket(rtc::AsyncPacketSocket* socket,
                    const char* data,
                    size_t size,
                    const rtc::SocketAddress& remote,
                    int64_t packet_time_us);
  void OnReadyToSendSocket(rtc::AsyncPacketSocket* socket);
  void OnSendPacket(const void* data, size_t size, StunRequest* request);
  void ResolveStunAddress(const rtc::SocketAddress& address);
  void OnResolveResult(const rtc::SocketAddress& input, int error);
  void MaybeSetPortCompleteOrError();

  std::set<rtc::SocketAddress> server_addresses_;
  std::set<rtc::SocketAddress> bind_request_succeeded_servers_;
  std::set<rtc::SocketAddress> bind_request_failed_servers_;
  StunRequestManager requests_;
  rtc::AsyncPacketSocket* socket_ = nullptr;
  int error_ = 0;
  int send_error_count_ = 0;
  std::unique_ptr<StunAddressResolver> resolver_;
  bool ready_ = false;
  int stun_keepalive_delay_ = kStunKeepaliveDelayMs;
  int stun_keepalive_lifetime_ = -1;
  int dscp_ = -1;
  StunStats stats_;
  bool emit_local_for_anyaddress_;
};

class StunPort : public UDPPort {
 public:
  // Null when the socket cannot be created.
  static StunPort* Create(rtc::Thread* thread,
                          BasicPacketSocketFactory* factory,
                          rtc::Network* network,
                          uint16_t min_port,
                          uint16_t max_port,
                          const std::string& username,
                          const std::string& password,
                          const std::set<rtc::SocketAddress>& servers,
                          const std::string& origin,
                          std::optional<int> stun_keepalive_interval);
  ~StunPort() override;

  // Sends the binding requests at once; no host candidate.
  void PrepareAddress() override;

 private:
  StunPort(rtc::Thread* thread,
           BasicPacketSocketFactory* factory,
           rtc::Network* network,
           uint16_t min_port,
           uint16_t max_port,
           const std::string& username,
           const std::string& password,
           const std::set<rtc::SocketAddress>& servers,
           const std::string& origin);
};

}  // namespace vexo

#endif  // PC_PORTS_STUN_PORT_H_
