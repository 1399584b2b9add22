// ICEChannel: one connection of the ICE connection manager to one access
// node (a server node, or a peer through the P2P session). It owns an ICE
// transport and a DTLS transport that its transport factory builds on the
// network thread, protects the path with DTLS-SRTP or with SRTP keys derived
// from the node's ICE credentials, and carries a data channel: type 1, KCP
// conversations riding on the DTLS transport, or type 0, an SCTP data
// channel (no SCTP transport exists in this system, so type 0 never opens).
// Everything it learns goes to one observer.
//
// Threads: the manager calls it on the signaling queue; every transport step
// runs on the network thread by a blocking invoke; transport events arrive on
// the network thread and reach the observer from there; received messages
// come on the KCP session's worker. The connection id is fixed at
// construction.
//
// Security: a node that asks for DTLS-SRTP (srtp set, sdes not) without a
// certificate fingerprint that parses never falls back to an unprotected
// path: the channel reports the DTLS handshake failed and the connection
// FAILED.
#ifndef ROOM_CONNECTION_ICE_CHANNEL_H_
#define ROOM_CONNECTION_ICE_CHANNEL_H_

#include <netdb.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/ip_address.h"
#include "base/rtc/sigslot.h"
#include "pc/data_channel/data_channel.h"
#include "pc/dtls_srtp/dtls_transport.h"
#include "pc/ice/candidate.h"
#include "pc/ice/p2p_transport_channel.h"
#include "room/access/access_info.h"
#include "room/access/client_transport_config.h"
#include "room/connection/message_segmenter.h"
#include "room/kcp/kcp_session.h"

namespace rtc {
class Thread;
}

namespace vexo {

class KcpDataChannel;
class P2pEvent;
class P2pRequest;
class PortAllocator;
class TaskQueue;

// Connection states reported to the observer.
enum IceChannelState : int32_t {
  kIceChannelNew = 0,
  kIceChannelChecking = 1,
  kIceChannelConnected = 2,
  kIceChannelCompleted = 3,
  kIceChannelFailed = 4,
  kIceChannelDisconnected = 5,
  kIceChannelClosed = 6,
  kIceChannelMax = 7,
};

// ice_role values of a channel; 2 is a server connection (acts controlling).
constexpr int32_t kIceChannelRoleServer = 2;

class IceChannelObserver {
 public:
  virtual ~IceChannelObserver() = default;
  virtual void OnMessage(const std::string& connection_id,
                         std::shared_ptr<std::vector<char>> data) = 0;
  virtual void OnDataChannelState(const std::string& connection_id,
                                  int32_t state) = 0;
  virtual void OnIceConnectionChange(const std::string& connection_id,
                                     int32_t state) = 0;
  virtual void OnDtlsHandshakeState(const std::string& connection_id,
                                    int32_t state) = 0;
  virtual void OnDtlsHandshakeError(const std::string& connection_id,
                                    const std::string& error) = 0;
  // A local candidate the ICE transport gathered (never a peer-reflexive
  // one). Observers that do not signal candidates keep the empty body.
  virtual void OnCandidateGathered(const std::string& connection_id,
                                   const Candidate& candidate) {
    (void)connection_id;
    (void)candidate;
  }
  virtual void OnMultiLinkConfigChanged(
      const std::string& connection_id,
      const CellularEnhancementConfig& config) = 0;
  virtual void OnMultiLinkStatusChanged(const std::string& connection_id,
                                        int32_t status,
                                        const std::string& message) = 0;
};

// Builds the transports of a channel: by default a P2P ICE transport over
// the channel's port allocator and a DTLS transport over it.
class ChannelTransportFactory {
 public:
  virtual ~ChannelTransportFactory() = default;
  virtual std::unique_ptr<P2PTransportChannel> CreateIceTransport(
      const std::string& transport_name,
      int component,
      PortAllocator* allocator);
  virtual std::shared_ptr<DtlsTransport> CreateDtlsTransport(
      std::unique_ptr<P2PTransportChannel> ice_transport);
  virtual std::unique_ptr<KcpDataChannel> CreateKcpDataChannel(
      KcpSession* kcp_session,
      rtc::Thread* network_thread,
      DtlsTransport* dtls_transport,
      int32_t skip_wait,
      int32_t max_transmit);
};

// SRTP material of the preset-key mode.
struct PresetSrtpKeys {
  int32_t profile = 0;
  std::vector<uint8_t> send_key;
  std::vector<uint8_t> receive_key;
};

// The host-resolution hook of the NAT64 candidates: the shape of the
// system's getaddrinfo and freeaddrinfo.
using Nat64ResolveFunction = int (*)(const char* host,
                                     const char* service,
                                     const addrinfo* hints,
                                     addrinfo** result);
using Nat64FreeFunction = void (*)(addrinfo* result);

// One remote candidate of a node entry.
struct NodeCandidate {
  std::string protocol;  // "udp" or "tcp"
  std::string ip;
  int32_t port = 0;
  uint32_t priority = 0;
  std::string tcptype;  // "passive" for TCP.
  int32_t generation = 0;
  std::string foundation;
};

namespace ice_channel {

// The octets of a connection id before Base64: "PREC", 8 octets of the
// decoded serverIceUfrag, the 32-bit `nonce` little-endian, then the option
// pairs.
std::vector<uint8_t> ConnectionIdOctets(const AccessNode& node,
                                        int32_t data_channel_type,
                                        int32_t srtp_profile,
                                        bool message_multi_link,
                                        uint32_t nonce);
// Keys for the preset-key mode; `node.serverIceUfrag` is the connection id.
PresetSrtpKeys ComputePresetSrtpKeys(const AccessNode& node,
                                     int32_t ice_role,
                                     int32_t srtp_profile);
// The digest of "AA:BB:..." (at most 64 octets); false when it does not
// parse or is empty.
bool ParseFingerprint(const std::string& text, std::vector<uint8_t>* digest);
// The node candidates, in order; `probe` is the probe variant. Foundations
// continue from `*candidate_count`, which grows per candidate.
std::vector<NodeCandidate> BuildNodeCandidates(const AccessNode& node,
                                               bool probe,
                                               int32_t* candidate_count);
// The NAT64 prefixes to apply: the engine's "rtc.nat64" prefix when it is
// enabled, else (with enable_nat64_prefix) the configured prefixes or the
// well-known one plus the operator prefix when the default local IPv6
// address begins with the operator's match text.
std::vector<std::string> Nat64Prefixes(bool engine_nat64_enabled,
                                       const std::string& engine_nat64_prefix,
                                       const ClientIceConfig& settings,
                                       const std::string& local_ipv6);
// prefix + dotted quad, parsed (RFC 6052 /96 embedding for "64:ff9b::").
std::optional<rtc::IPAddress> Nat64Address(const std::string& prefix,
                                           const std::string& ipv4);
// The remote candidate of a node candidate: component 1, type "local",
// the node's server credentials, network id and cost 0.
Candidate ToRemoteCandidate(const NodeCandidate& node_candidate,
                            const std::string& username,
                            const std::string& password);
// A copy of the IPv4 candidate `c` at `address` (same port), its priority
// 10 lower.
Candidate Nat64Candidate(const Candidate& c, const rtc::IPAddress& address);

}  // namespace ice_channel

// The liveness guard of the closures a channel posts to the signaling
// queue: a closure runs under the read side of a writer-preferring gate and
// only while the channel lives; destruction takes the write side, so a
// closure either completes before the members go or does nothing.
using ChannelGuard = LifetimeGuard;

class ICEChannel : public DataChannelProvider,
                   public DataChannelObserver,
                   public rtc::SignalReceiver,
                   public ChannelGuard {
 public:
  ICEChannel(PortAllocator* port_allocator,
             rtc::Thread* network_thread,
             std::shared_ptr<TaskQueue> signaling_queue,
             KcpSession* kcp_session,
             const AccessNode& node,
             int32_t data_channel_type,
             int32_t srtp_profile,
             bool message_multi_link,
             std::unique_ptr<ChannelTransportFactory> factory = nullptr);
  ~ICEChannel() override;
  ICEChannel(const ICEChannel&) = delete;
  ICEChannel& operator=(const ICEChannel&) = delete;

  // 0 when started; -1 (logged) when the transports cannot be built.
  int32_t Start();
  int32_t Stop();
  void SetChannelObserver(IceChannelObserver* observer) {
    observer_ = observer;
  }
  // The engine whose telemetry the channel reports to; none by default.
  void SetEngineContext(const EngineContextRef& engine) {
    engine_ = std::make_unique<EngineContextRef>(engine);
  }
  // Installs the host-resolution hook of the NAT64 candidates; with none
  // installed nothing is resolved. Call before Start.
  void SetNat64Resolver(Nat64ResolveFunction resolve, Nat64FreeFunction free) {
    nat64_resolve_ = resolve;
    nat64_free_ = free;
  }
  void SetIceConfig(const ClientIceConfig& settings, bool apply);
  void SetIceRole(int32_t role) { ice_role_ = role; }
  void SetSctpConfig(const ClientSctpConfig& settings) {
    sctp_settings_ = settings;
  }
  void SetDataChannelTimeouts(int32_t kcp_rcv_timeout,
                              int32_t message_rcv_timeout,
                              int32_t kcp_snd_max_trans);
  const AccessNode& GetNode() const { return node_; }
  AccessNode& GetNode() { return node_; }
  // Type 1: sends on the KCP conversation of `packet_type`. Type 0: no SCTP
  // transport exists, so nothing can be sent (logged). Dropped when not
  // started.
  void SendPacket(std::vector<char> data,
                  int32_t packet_type,
                  KcpSession::CompletionFunction completion);
  std::string GetConnectionId() const { return connection_id_; }
  std::shared_ptr<DtlsTransport> GetDtlsTransport() const {
    return dtls_transport_;
  }
  // 2 SDES, 1 DTLS-SRTP, 0 none.
  int32_t GetSecurityMode() const;
  int32_t GetRttEstimate();
  std::string GetMessageKey() const;
  void OnNetworkChangeDetected(int32_t network_type);
  void SetProbeConnectParameter();
  void SetConnectParameter();
  // The ICE transport adds `candidate`; ignored without a DTLS transport.
  void AddRemoteCandidate(const Candidate& candidate);
  KcpDataChannel* GetKcpDataChannel() const { return kcp_data_channel_.get(); }
  void SetCellularEnhancement(const CellularEnhancementConfig& config);
  CellularEnhancementConfig GetCellularEnhancement();

  // Messages between users as peer message frames. Each frame a segmenter
  // cuts goes to segment_out with its delivery kind; each message the
  // segmenters put together again goes to message_in (dropped while it is
  // empty).
  using SegmentOutFunction =
      std::function<void(std::vector<char> segment, int32_t kind)>;
  using MessageInFunction = std::function<void(std::shared_ptr<P2pEvent>)>;
  void SetMessageCallbacks(SegmentOutFunction segment_out,
                           MessageInFunction message_in);
  // Delivery kind 1 (the message's mode) goes through the ordered
  // segmenter, kind 2 through the unordered one; any other kind sends
  // nothing.
  void SendMessage(const std::shared_ptr<P2pRequest>& message);
  // One received buffer of frames: frames marked foreign are ignored, those
  // of an ordered sender go to the ordered segmenter, the others to the
  // unordered one; then every complete message is handed to message_in, in
  // order.
  void OnSegmentReceived(const uint8_t* data, size_t size);

  // The data-channel provider of type 0. Without an SCTP transport every
  // operation that needs one fails with its log line.
  bool SendData(const DataSendParams& params,
                const rtc::CopyOnWriteBuffer& payload,
                DataSendResult* result) override;
  bool ConnectDataChannel(DataChannel* channel) override;
  void DisconnectDataChannel(DataChannel* channel) override;
  void AddSctpDataStream(int sid) override;
  void RemoveSctpDataStream(int sid) override;
  bool IsReadyToSend() const override { return ready_to_send_; }
  // The observer of the type-0 signaling data channel.
  void OnStateChanged() override;
  void OnMessageReceived(const DataBuffer& buffer) override;
  void OnBufferedAmountChanged(uint64_t previous_amount) override;
  DataChannel* data_channel() const { return data_channel_.get(); }

  int32_t connection_state() const { return connection_state_; }
  int32_t data_channel_type() const { return data_channel_type_; }
  // The node candidates and their NAT64 candidates handed to the ICE
  // transport so far, in order (tests and logs).
  const std::vector<Candidate>& remote_candidates() const {
    return remote_candidates_;
  }

 private:
  void CreateTransport();
  void SetLocalParameter();
  void InitDatachannel();
  void UninitDatachannel();
  void DestroyTransport();
  void ConnectParameter(bool probe);
  IceConfig BuildIceConfig() const;
  void SetConnectionState(int32_t state);
  void RecomputeTransportState();
  void FailSecurity(const char* reason);
  void AddNodeCandidate(const Candidate& candidate);
  void AddNat64CandidatesByIPv4Candidate(const Candidate& c);
  std::vector<Candidate> GetNat64CandidatesByPrefix(const Candidate& c);
  std::vector<Candidate> GetNat64CandidatesByResolve(const Candidate& c);
  void OnCandidateGathered(IceTransportInternal* transport,
                           const Candidate& candidate);

  void OnDtlsWritableState(PacketTransport* transport);
  void OnDtlsReceivingState(PacketTransport* transport);
  void OnDtlsState(DtlsTransportInternal* transport, int32_t state);
  void OnDtlsHandshakeError(int error);
  void OnIceGatheringState(IceTransportInternal* transport);
  void OnIceStateChanged(IceTransportInternal* transport);
  void OnStunError(int code);
  void OnSocketSendError(int code);
  void OnMultiLinkConfigChanged(const CellularEnhancementConfig& config);
  void OnMultiLinkStatusChanged(int status, const std::string& message);
  void OnSctpDataChannelClosed(DataChannel* channel);

  PortAllocator* port_allocator_;
  rtc::Thread* network_thread_;
  std::shared_ptr<TaskQueue> signaling_queue_;
  KcpSession* kcp_session_;
  IceChannelObserver* observer_ = nullptr;
  AccessNode node_;
  int32_t data_channel_type_;
  int32_t srtp_profile_;
  std::unique_ptr<ChannelTransportFactory> factory_;
  std::string connection_id_;
  bool started_ = false;
  ClientIceConfig ice_settings_;
  ClientSctpConfig sctp_settings_;
  int32_t kcp_rcv_timeout_ = 100;
  int32_t kcp_snd_max_trans_ = 10;
  int32_t message_rcv_timeout_ = 100;
  std::shared_ptr<DtlsTransport> dtls_transport_;
  std::unique_ptr<KcpDataChannel> kcp_data_channel_;
  int32_t connection_state_ = kIceChannelNew;
  int32_t transport_state_ = 0;
  P2PTransportChannel* ice_transport_ = nullptr;
  int32_t ice_role_ = kIceChannelRoleServer;
  int32_t candidate_count_ = 0;
  std::vector<Candidate> remote_candidates_;
  std::unique_ptr<EngineContextRef> engine_;
  Nat64ResolveFunction nat64_resolve_ = nullptr;
  Nat64FreeFunction nat64_free_ = nullptr;
  bool ready_to_send_ = false;
  std::vector<rtc::scoped_refptr<DataChannel>> sctp_data_channels_;
  std::vector<rtc::scoped_refptr<DataChannel>> data_channels_to_free_;
  rtc::scoped_refptr<DataChannel> data_channel_;
  SegmentOutFunction segment_out_;
  MessageInFunction message_in_;
  // Delivery kinds 1 (ordered) and 2 (unordered).
  std::unique_ptr<MessageSegmenter> segmenter_1_;
  std::unique_ptr<MessageSegmenter> segmenter_2_;
};

// Makes the channels of the ICE connection manager, which then sets the
// observer, the settings and the timeouts before Start.
class ICEChannelFactory {
 public:
  virtual ~ICEChannelFactory() = default;
  virtual std::unique_ptr<ICEChannel> Create(
      PortAllocator* port_allocator,
      rtc::Thread* network_thread,
      std::shared_ptr<TaskQueue> signaling_queue,
      KcpSession* kcp_session,
      const AccessNode& node,
      int32_t data_channel_type,
      int32_t srtp_profile,
      bool message_multi_link);
};

}  // namespace vexo

#endif  // ROOM_CONNECTION_ICE_CHANNEL_H_
