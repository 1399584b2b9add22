// A port: the source of local ICE candidates on one network interface for
// one kind of transport (host UDP, server-reflexive, TCP or relayed). It
// builds its candidates (priority and foundation), owns the connections that
// start from them (one per remote address), answers binding requests from
// addresses without a connection, settles ICE role conflicts by tie-breaker,
// sends the binding responses of all its connections, and deletes itself
// once it has been without connections for longer than its timeout.
//
// `Port` is abstract: the port kinds supply the socket work (PrepareAddress,
// CreateConnection, SendTo, options). Every call, signal and delayed message
// runs on the network thread given at construction; nothing here locks.
// A port deletes itself (after raising SignalDestroyed); owners never delete
// it directly but call Destroy.
#ifndef PC_ICE_PORT_H_
#define PC_ICE_PORT_H_

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/rtc/async_packet_socket.h"
#include "base/rtc/message_queue.h"
#include "base/rtc/network.h"
#include "base/rtc/proxy_info.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket.h"
#include "base/rtc/socket_address.h"
#include "base/rtc/stun.h"
#include "base/rtc/thread.h"
#include "pc/ice/candidate.h"
#include "pc/ice/p2p_transport_channel.h"
#include "pc/ice/port_allocator.h"

namespace vexo {

class BasicPacketSocketFactory;
class Connection;

extern const char UDP_PROTOCOL_NAME[];     // "udp"
extern const char TCP_PROTOCOL_NAME[];     // "tcp"
extern const char SSLTCP_PROTOCOL_NAME[];  // "ssltcp"
extern const char TLS_PROTOCOL_NAME[];     // "tls"

// Type preferences of the candidate priority formula.
enum IcePriorityValue : uint32_t {
  ICE_TYPE_PREFERENCE_RELAY_TLS = 0,
  ICE_TYPE_PREFERENCE_RELAY_TCP = 1,
  ICE_TYPE_PREFERENCE_RELAY_UDP = 2,
  ICE_TYPE_PREFERENCE_PRFLX_TCP = 80,
  ICE_TYPE_PREFERENCE_HOST_TCP = 90,
  ICE_TYPE_PREFERENCE_SRFLX = 100,
  ICE_TYPE_PREFERENCE_PRFLX = 110,
  ICE_TYPE_PREFERENCE_HOST = 126,
};

// How long a port without connections lives on.
constexpr int kPortTimeoutDelayMs = 44750;
// Message id of the destroy-if-dead check on the port's thread.
constexpr uint32_t kPortMsgDestroyIfDead = 0;
// Destroys a port whose last connection went away once the connection's
// destroyed signal has reached every receiver.
constexpr uint32_t kPortMsgDestroyUnused = 1;

// The candidate foundation: CRC-32 of type, base IP, protocol and relay
// protocol written one after the other, as decimal text.
std::string ComputeFoundation(const std::string& type,
                              const std::string& protocol,
                              const std::string& relay_protocol,
                              const rtc::SocketAddress& base_address);

// The abstract port as the ICE channel sees it.
class PortInterface {
 public:
  virtual ~PortInterface() = default;

  virtual const std::string& Type() const = 0;
  virtual rtc::Network* Network() const = 0;
  virtual void SetIceRole(IceRole role) = 0;
  virtual IceRole GetIceRole() const = 0;
  virtual void SetIceTiebreaker(uint64_t tiebreaker) = 0;
  virtual uint64_t IceTiebreaker() const = 0;
  virtual bool SharedSocket() const = 0;
  virtual bool SupportsProtocol(const std::string& protocol) const = 0;
  virtual void PrepareAddress() = 0;
  virtual Connection* GetConnection(const rtc::SocketAddress& remote) = 0;
  // CreateConnection's origin: where the remote candidate came from.
  enum CandidateOrigin { ORIGIN_THIS_PORT, ORIGIN_OTHER_PORT, ORIGIN_MESSAGE };
  virtual Connection* CreateConnection(const Candidate& remote,
                                       CandidateOrigin origin) = 0;
  virtual int SetOption(rtc::Socket::Option opt, int value) = 0;
  virtual int GetOption(rtc::Socket::Option opt, int* value) = 0;
  virtual int GetError() = 0;
  virtual ProtocolType GetProtocol() const = 0;
  virtual const std::vector<Candidate>& Candidates() const = 0;
  // Sends `size` octets to `addr`; `payload` tells data from STUN. Returns
  // the octets sent or a negative value (GetError tells why).
  virtual int SendTo(const void* data,
                     size_t size,
                     const rtc::SocketAddress& addr,
                     const rtc::PacketOptions& options,
                     bool payload) = 0;
  virtual void SendBindingResponse(StunMessage* request,
                                   const rtc::SocketAddress& addr) = 0;
  virtual void SendBindingErrorResponse(StunMessage* request,
                                        const rtc::SocketAddress& addr,
                                        int error_code,
                                        const std::string& reason) = 0;
  virtual void EnablePortPackets() = 0;
  virtual std::string ToString() const = 0;

  // (port, remote address, protocol, request, remote ufrag, port-muxed).
  rtc::Signal<PortInterface*,
              const rtc::SocketAddress&,
              ProtocolType,
              IceMessage*,
              const std::string&,
              bool>
      SignalUnknownAddress;
  rtc::Signal<PortInterface*> SignalDestroyed;
  rtc::Signal<PortInterface*> SignalRoleConflict;
  rtc::Signal<PortInterface*, const char*, size_t, const rtc::SocketAddress&>
      SignalReadPacket;
  rtc::Signal<const rtc::SentPacket&> SignalSentPacket;
};

class Port : public PortInterface,
             public rtc::MessageHandler,
             public rtc::SignalReceiver {
 public:
  enum class State { INIT = 0, KEEP_ALIVE_UNTIL_PRUNED = 1, PRUNED = 2 };
  enum MdnsNameRegistrationStatus {
    kNotStarted = 0,
    kInProgress = 1,
    kCompleted = 2
  };

  // A port on a socket shared with other ports (no port range).
  Port(rtc::Thread* thread,
       const std::string& type,
       BasicPacketSocketFactory* factory,
       rtc::Network* network,
       const std::string& username_fragment,
       const std::string& password);
  // A port with its own local port range.
  Port(rtc::Thread* thread,
       const std::string& type,
       BasicPacketSocketFactory* factory,
       rtc::Network* network,
       uint16_t min_port,
       uint16_t max_port,
       const std::string& username_fragment,
       const std::string& password);
  // Deletes the connections still in the map.
  ~Port() override;

  const std::string& Type() const override { return type_; }
  rtc::Network* Network() const override { return network_; }
  void SetIceRole(IceRole role) override { ice_role_ = role; }
  IceRole GetIceRole() const override { return ice_role_; }
  void SetIceTiebreaker(uint64_t tiebreaker) override;
  uint64_t IceTiebreaker() const override { return tiebreaker_; }
  bool SharedSocket() const override { return shared_socket_; }
  Connection* GetConnection(const rtc::SocketAddress& remote) override;
  const std::vector<Candidate>& Candidates() const override {
    return candidates_;
  }
  void SendBindingResponse(StunMessage* request,
                           const rtc::SocketAddress& addr) override;
  void SendBindingErrorResponse(StunMessage* request,
                                const rtc::SocketAddress& addr,
                                int error_code,
                                const std::string& reason) override;
  void EnablePortPackets() override { enable_port_packets_ = true; }
  std::string ToString() const override;
  // Filled by the kinds that talk to STUN servers; nothing here.
  virtual void GetStunStats(std::optional<StunStats>* /*stats*/) const {}
  virtual int64_t GetSocketQueryValue() const { return 0; }
  virtual bool HandleIncomingPacket(rtc::AsyncPacketSocket* /*socket*/,
                                    const char* /*data*/,
                                    size_t /*size*/,
                                    const rtc::SocketAddress& /*remote*/,
                                    int64_t /*packet_time_us*/) {
    return false;
  }
  virtual bool CanHandleIncomingPacketsFrom(
      const rtc::SocketAddress& /*remote*/) const {
    return false;
  }
  void OnMessage(rtc::Message* msg) override;
  virtual void OnSentPacket(rtc::AsyncPacketSocket* /*socket*/,
                            const rtc::SentPacket& /*sent*/) {}
  virtual void OnNetworkTypeChanged(const rtc::Network* network);
  // Raises SignalPortComplete when `is_final`; kinds may do more.
  virtual void PostAddAddress(bool is_final);
  // DSCP for STUN packets; -1 leaves the marking unchanged.
  virtual int StunDscpValue() const { return -1; }
  virtual void HandleConnectionDestroyed(Connection* /*conn*/) {}

  rtc::Thread* thread() const { return thread_; }
  BasicPacketSocketFactory* socket_factory() const { return factory_; }
  uint16_t min_port() const { return min_port_; }
  uint16_t max_port() const { return max_port_; }
  const std::string& content_name() const { return content_name_; }
  void set_content_name(const std::string& name) { content_name_ = name; }
  int component() const { return component_; }
  void set_component(int component) { component_ = component; }
  uint32_t generation() const { return generation_; }
  void set_generation(uint32_t generation) { generation_ = generation; }
  const std::string& username_fragment() const {
    return ice_username_fragment_;
  }
  const std::string& password() const { return password_; }
  bool send_retransmit_count_attribute() const {
    return send_retransmit_count_attribute_;
  }
  void set_send_retransmit_count_attribute(bool enable) {
    send_retransmit_count_attribute_ = enable;
  }
  const std::string& user_agent() const { return user_agent_; }
  const rtc::ProxyInfo& proxy() const { return proxy_; }
  // `first_flag` is the first of the proxy settings' trailing flags; it
  // only affects IsCompatibleAddress.
  void set_proxy(const std::string& user_agent,
                 const rtc::ProxyInfo& proxy,
                 bool first_flag = false);
  uint16_t network_cost() const { return network_cost_; }
  State state() const { return state_; }
  int timeout_delay_ms() const { return timeout_delay_ms_; }
  void set_timeout_delay(int delay_ms) { timeout_delay_ms_ = delay_ms; }
  bool destroy_on_last_connection() const {
    return destroy_on_last_connection_;
  }
  void set_destroy_on_last_connection(bool value) {
    destroy_on_last_connection_ = value;
  }
  MdnsNameRegistrationStatus mdns_name_registration_status() const {
    return mdns_name_registration_status_;
  }
  const std::map<rtc::SocketAddress, Connection*>& connections() const {
    return connections_;
  }

  // Stores the credentials and rewrites those of every gathered candidate.
  void SetIceParameters(int component,
                        const std::string& username_fragment,
                        const std::string& password);

  // Appends a peer-reflexive local candidate; returns its index.
  size_t AddPrflxCandidate(const Candidate& local);

  // Checks a packet from `addr`. False: not STUN (a data packet). True
  // without `*out_msg`: the STUN packet was answered or dropped here. True
  // with `*out_msg`: a checked message for the caller.
  bool GetStunMessage(const char* data,
                      size_t size,
                      const rtc::SocketAddress& addr,
                      std::unique_ptr<IceMessage>* out_msg,
                      std::string* out_username);
  // USERNAME "local:remote"; false without USERNAME or colon.
  bool ParseStunUsername(const StunMessage* msg,
                         std::string* local_username,
                         std::string* remote_username) const;
  // False when the conflict was answered with 487, true otherwise.
  bool MaybeIceRoleConflict(const rtc::SocketAddress& addr,
                            IceMessage* stun_msg,
                            const std::string& remote_ufrag);
  // remote ufrag ":" own ufrag.
  std::string CreateStunUsername(const std::string& remote_username) const;

  bool IsCompatibleAddress(const rtc::SocketAddress& addr) const;
  // Every connection raises its ready-to-send signal.
  void OnReadyToSend();

  void KeepAliveUntilPruned();
  void Prune();
  // Raises SignalDestroyed and deletes the port at once.
  void Destroy();

  // Protocol and network id of packets this port sends.
  void CopyPortInformationToPacketInfo(rtc::PacketInfo* info) const;

  rtc::Signal<Port*, const Candidate&> SignalCandidateReady;
  rtc::Signal<Port*> SignalPortComplete;
  rtc::Signal<Port*> SignalPortError;
  rtc::Signal<Port*, Connection*> SignalConnectionCreated;

 protected:
  // Builds and announces one candidate.
  void AddAddress(const rtc::SocketAddress& address,
                  const rtc::SocketAddress& base_address,
                  const rtc::SocketAddress& related_address,
                  const std::string& protocol,
                  const std::string& relay_protocol,
                  const std::string& tcptype,
                  const std::string& type,
                  uint32_t type_preference,
                  uint32_t relay_preference,
                  const std::string& url,
                  bool is_final);
  void AddAddress(const rtc::SocketAddress& address,
                  const rtc::SocketAddress& base_address,
                  const rtc::SocketAddress& related_address,
                  const std::string& protocol,
                  const std::string& relay_protocol,
                  const std::string& tcptype,
                  const std::string& type,
                  uint32_t type_preference,
                  uint32_t relay_preference,
                  bool is_final);
  void AddOrReplaceConnection(Connection* conn);
  // Packets whose remote address has no connection.
  void OnReadPacket(const char* data,
                    size_t size,
                    const rtc::SocketAddress& addr,
                    ProtocolType proto);
  void set_type(const std::string& type) { type_ = type; }
  // A port that leaves the shared socket for one of its own.
  void set_shared_socket(bool shared) { shared_socket_ = shared; }

 private:
  void Construct();
  void PostDestroyIfDead(int delay_ms);
  void DestroyIfDead();
  void OnConnectionDestroyed(Connection* conn);
  void FinishAddingAddress(const Candidate& c, bool is_final);
  void SendStunResponse(StunMessage* response,
                        StunMessage* request,
                        const rtc::SocketAddress& addr);
  bool StandbyResponseWanted(const rtc::SocketAddress& addr);

  rtc::Thread* thread_;
  BasicPacketSocketFactory* factory_;
  std::string type_;
  bool send_retransmit_count_attribute_ = false;
  rtc::Network* network_;
  uint16_t min_port_;
  uint16_t max_port_;
  std::string content_name_;
  int component_ = 1;
  uint32_t generation_ = 0;
  std::string ice_username_fragment_;
  std::string password_;
  std::vector<Candidate> candidates_;
  std::map<rtc::SocketAddress, Connection*> connections_;
  int timeout_delay_ms_ = kPortTimeoutDelayMs;
  bool enable_port_packets_ = false;
  IceRole ice_role_ = ICEROLE_UNKNOWN;
  uint64_t tiebreaker_ = 0;
  bool shared_socket_;
  std::string user_agent_;
  rtc::ProxyInfo proxy_;
  bool proxy_first_flag_ = false;
  uint16_t network_cost_ = 0;
  State state_ = State::INIT;
  int64_t last_time_all_connections_removed_ = 0;
  MdnsNameRegistrationStatus mdns_name_registration_status_ = kNotStarted;
  bool destroy_on_last_connection_ = false;

  friend class Connection;
};

}  // namespace vexo

#endif  // PC_ICE_PORT_H_
