// P2PSession: the direct ICE path between the two users of a call, beside
// each user's path to the server node. The two peers negotiate through
// control messages relayed by the server and, once the direct path is up,
// through direct messages over it; the session measures both paths and asks
// its observer (the ICE connection manager) to move the media transport
// between them. NAT probing, telemetry and the status logs belong to it too.
//
// Threads: every operation runs on the task queue handed over at creation.
// The ICE channel, its transport and the network manager call in on their
// own threads; those entry points only post a task. Port allocator work,
// transport statistics and transport switches run on the network thread by
// blocking invokes. Every posted or delayed task goes through the session's
// alive gate, so a task that runs after destruction does nothing.
//
// Secrets: the ICE credentials and the message key are derived from the
// connection id, the user ids and a configured suffix; none of them, nor a
// candidate's user fragment or password, is ever written to a log or to
// telemetry.
#ifndef ROOM_P2P_P2P_SESSION_H_
#define ROOM_P2P_P2P_SESSION_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/sigslot.h"
#include "base/rtc/socket_address.h"
#include "pc/ice/candidate.h"
#include "room/access/client_transport_config.h"
#include "room/alive_gate.h"
#include "room/connection/ice_channel.h"
#include "room/connection/p2p_session_interface.h"
#include "stats/nat_probe/nat_prober_interface.h"

namespace Json {
class Value;
}

namespace rtc {
class NetworkManager;
class Thread;
}  // namespace rtc

namespace vexo {

class BasicPacketSocketFactory;
class Connection;
class IceTransportInternal;
class InternalCustomMessageEvent;
class KcpSession;
class PortAllocator;
class SignalingFrameCodec;
class TaskQueue;

enum P2PConnectionState : int32_t {
  kP2PStateNew = 1,
  kP2PStateChecking = 2,
  kP2PStateConnected = 3,
  kP2PStateFailed = 4,
  kP2PStateSelected = 5,
  kP2PStateClosing = 6,
  kP2PStateClosed = 7,
  kP2PStateUnselected = 8,
};

enum P2PStopReason : int32_t {
  kP2PStopUserCancel = 0,
  kP2PStopStartP2P = 1,
  kP2PStopStopP2P = 2,
  kP2PStopIceFailed = 3,
  kP2PStopPeerLeave = 4,
  kP2PStopWrongEncryption = 5,
  kP2PStopSelectTimeout = 6,
  kP2PStopBadNetwork = 7,
  kP2PStopNetworkChanged = 8,
  kP2PStopStartFailed = 9,
  kP2PStopPeerRestart = 10,
  kP2PStopUnknown = 11,
};

enum P2PRestartReason : int32_t {
  kP2PRestartUnknown = 0,
  kP2PRestartIceFailed = 1,
  kP2PRestartNetworkChanged = 2,
  kP2PRestartSelectTimeout = 3,
  kP2PRestartPeerRequest = 4,
  kP2PRestartStartFailed = 5,
};

enum P2PIceRole : int32_t {
  kP2PIceRoleControlling = 0,
  kP2PIceRoleControlled = 1,
  kP2PIceRoleUnknown = 2,
};

// Directions of SwitchTransport and of a transport holder's activation.
enum P2PSwitchDirection : int32_t {
  kP2PSwitchToP2P = 1,
  kP2PSwitchToSfu = 2,
};

// Types of direct messages.
enum P2PDirectMessageType : int32_t {
  kP2PDirectPing = 0,
  kP2PDirectPong = 1,
  kP2PDirectNotifyChange = 2,
  kP2PDirectConnectivityCheck = 3,
  kP2PDirectStartNetworkProbe = 4,
  kP2PDirectInvalid = 5,
};

// Types of control messages relayed by the server.
enum P2PControlMessageType : int32_t {
  kP2PControlIceParameters = 0,
  kP2PControlChangeToSfu = 1,
  kP2PControlTryRestart = 2,
};

// Texts of the codes; "unknown" for codes outside the tables.
const char* P2PConnectionStateText(int32_t state);
const char* P2PStopReasonText(int32_t reason);
const char* P2PRestartReasonText(int32_t reason);
const char* P2PSignalingTypeText(int32_t type);

// The built-in credential suffix; both peers must use the same one.
extern const char kP2PDefaultCredentialSuffix[];

// What the session is configured with; copied at construction.
struct P2PSessionConfig {
  P2PSwitchConfig switch_config;
  ClientKcpConfig kcp;
  ClientIceConfig ice;
  // The probe servers, also the STUN servers of the port allocator.
  std::set<rtc::SocketAddress> probe_servers;
  // Encryption of the direct path and of the P2P messages ("p2pEnableSdes").
  bool encryption_enabled = false;
  bool host_candidates_only = false;
  // Local port range of the direct path; 0 when unset.
  uint16_t start_port = 0;
  uint16_t end_port = 0;
  // The engine's application id, written into every message.
  std::string app_id;
  // Suffix of the credential derivation. Never logged. Whoever knows the
  // connection id, the user ids and this value can derive the credentials.
  std::string credential_suffix = kP2PDefaultCredentialSuffix;
};

// The ICE credentials of one connection id.
struct P2PIceCredentials {
  std::string ufrag;
  std::string password;
  std::string message_key;
};

// H(u) = lower-case hex SHA-256 of connection id + u + suffix; ufrag: 8
// characters of H(own), password: 24 characters of H(own); message key: 24
// characters of H(peer) when controlled, the own password when controlling.
P2PIceCredentials DeriveP2PIceCredentials(const std::string& connection_id,
                                          const std::string& own_user_id,
                                          const std::string& peer_user_id,
                                          bool controlled,
                                          const std::string& suffix);
// 64 lower-case hex characters of SHA-256 of the session id followed by the
// restart count in decimal.
std::string P2PRestartConnectionId(const std::string& session_id,
                                   uint32_t restart_count);
// Controlled (1) when the peer id does not compare less than the own id
// (unsigned octets), controlling (0) otherwise.
int32_t P2PIceRoleOf(const std::string& own_user_id,
                     const std::string& peer_user_id);

// The P2P candidate text: "Cand[" transport name, foundation, component,
// protocol, priority, ip, port, type, related ip, related port, user
// fragment, password, network id, network cost, generation joined by ":"
// "]", IPv6 addresses in brackets. It carries the ICE password: only for the
// peer.
std::string WriteP2PCandidateText(const Candidate& candidate);
// The same fields with user fragment and password left empty; the only form
// for logs and telemetry. `masked` hides the addresses as well.
std::string WriteP2PCandidateLogText(const Candidate& candidate,
                                     bool masked = false);
// Reads a P2P candidate text of `size` octets. A bracketed field (an IPv6
// address) counts as one field. Fewer than 15 fields, or a field that does
// not read, give a default candidate (empty protocol).
Candidate ParseP2PCandidateText(const char* data, size_t size);
// The log form of a P2P candidate text ("Cand[]" when it does not read).
std::string P2PCandidateTextForLog(const std::string& text);

// Quality of a path, 1 (best) to 11: 1 + loss band + RTT band.
int32_t P2PLinkQuality(uint32_t rtt_ms, double loss);
// 11 for none; the median of the median-of-five filtered samples.
int32_t MedianQuality(const std::vector<int32_t>& samples);
bool IsP2PStable(const std::vector<uint32_t>& bad_rounds,
                 uint32_t rounds,
                 double threshold);
// a, b, c, d: local P2P, local SFU, peer P2P, peer SFU; n: the normal level.
bool IsP2PBetter(int32_t a, int32_t b, int32_t c, int32_t d, int32_t n);
// "{[1,2,],[3,],[],[4,]}".
std::string NetworkProbeInfoText(const std::vector<int32_t>& local_p2p,
                                 const std::vector<int32_t>& local_sfu,
                                 const std::vector<int32_t>& peer_p2p,
                                 const std::vector<int32_t>& peer_sfu);

struct P2PLinkStats {
  uint32_t rtt_ms = 0;
  double lost = 0.0;
  int32_t quality = 1;
};

// The base record of every direct message.
struct P2PDirectMessage {
  virtual ~P2PDirectMessage() = default;
  // Writes all keys into `value` (made an object).
  virtual void ToJson(Json::Value* value) const;
  // Reads the keys present with the right kind; false for a non-object.
  virtual bool FromJson(const Json::Value& value);

  std::string appId;
  std::string userId;
  std::string p2pSessionId;
  std::string p2pConnectionId;
  std::string p2pMessageId;
  int32_t messageType = 0;
  uint32_t p2pVersion = 3;
  uint32_t p2pIceRole = 0;
  bool p2pEnableSmoothSwitch = false;
  bool p2pEnableSdes = false;
  bool switchP2pByNetworkQuality = false;
  bool switchSfuByNetworkQuality = false;
};

// Type 3: the sender's link statistics.
struct P2PQualityMessage : public P2PDirectMessage {
  void ToJson(Json::Value* value) const override;
  bool FromJson(const Json::Value& value) override;

  uint32_t sfuRtt = 1000;
  uint32_t p2pRtt = 0;
  double sfuLost = 1.0;
  double p2pLost = 0.0;
  uint32_t sfuQuality = 11;
  uint32_t p2pQuality = 1;
};

// "messageType" when it is an integer that fits 32 bits and is below 5;
// otherwise 5.
int32_t ReadDirectMessageType(const Json::Value& value);
// The record of a received direct message, or null (non-object, type 5 or a
// negative type).
std::unique_ptr<P2PDirectMessage> MakeDirectMessage(const Json::Value& value);

// The document of the session's telemetry events (its members are written
// in ascending order of their keys).
struct P2PEventInfo {
  virtual ~P2PEventInfo() = default;
  virtual void ToJson(Json::Value* value) const;

  uint32_t reconnect_times = 0;
  std::string reconnect_reason;
  std::string stop_reason;
  std::string p2p_session_id;
  std::string rtc_session_id;
};

// The document of a status event.
struct P2PStatusEventInfo : public P2PEventInfo {
  void ToJson(Json::Value* value) const override;

  std::string network_probe_info;
};

// The document of a close event.
struct P2PClosedEventInfo : public P2PEventInfo {
  void ToJson(Json::Value* value) const override;

  uint64_t selected_time = 0;
  uint32_t support_ipv6 = 0;
  uint32_t p2p_ipv6_connection = 0;
  uint32_t p2p_ipv4_connection = 0;
};

// What a session is made from. Pointers are not owned and must outlive the
// session. Empty clock and timer functions use the engine's wall and steady
// clocks and the task queue's delayed tasks.
struct P2PSessionParams {
  EngineContextRef engine;
  rtc::Thread* network_thread = nullptr;
  std::shared_ptr<TaskQueue> task_queue;
  rtc::NetworkManager* network_manager = nullptr;
  ICEChannelFactory* channel_factory = nullptr;
  // An optional prober; without one the session makes one through
  // `nat_prober_factory` when it first probes.
  std::unique_ptr<NatProber> nat_prober;
  std::shared_ptr<NatProberFactory> nat_prober_factory;
  KcpSession* kcp_session = nullptr;
  SignalingFrameCodec* frame_codec = nullptr;
  // The media layer's holder of a channel's transport; without it no
  // transport can be switched.
  std::function<std::shared_ptr<TransportHolder>(
      const std::shared_ptr<ICEChannel>& channel)>
      transport_holder;
  std::function<int64_t()> wall_ms;
  std::function<int64_t()> steady_ms;
  std::function<
      void(int64_t delay_ms, int64_t task_id, std::function<void()> task)>
      post_delayed;
  std::function<void(int64_t task_id)> cancel_delayed;
};

class P2PSession : public P2PSessionInterface,
                   public NatProberObserver,
                   public IceChannelObserver,
                   public AliveGate,
                   public rtc::SignalReceiver {
 public:
  P2PSession(P2PSessionParams params, const P2PSessionConfig& config);
  ~P2PSession() override;
  P2PSession(const P2PSession&) = delete;
  P2PSession& operator=(const P2PSession&) = delete;

  // P2PSessionInterface.
  void Start(const std::string& p2p_session_id,
             const std::string& p2p_connection_id,
             const std::string& room_id,
             const std::string& user_id,
             const std::string& peer_user_id,
             const std::string& rtc_session_id) override;
  void Stop(int32_t reason) override;
  bool SwitchTransport(int32_t direction) override;
  std::shared_ptr<TransportHolder> TakeTransportForSwitch() override;
  bool IsSelected() const override { return state_ == kP2PStateSelected; }
  bool IsClosed() const override {
    return state_ == kP2PStateClosing || state_ == kP2PStateClosed;
  }
  bool IsSmoothSwitchNegotiated() const override;
  std::shared_ptr<ICEChannel> GetIceChannel() const override {
    return ice_channel_;
  }
  void SetObserver(P2PSessionObserver* observer) override {
    observer_ = observer;
  }
  void SetSfuTransport(std::shared_ptr<ICEChannel> transport) override {
    sfu_transport_ = std::move(transport);
  }
  void OnSignalingMessage(const std::string& name,
                          const Json::Value& body) override;
  void SendP2PMessage(const std::string& payload,
                      const std::string& name,
                      int32_t kind,
                      const P2PMessageOptions* options) override;
  void OnConnectionCompositionChanged() override;

  // The ICE channel's callbacks; any thread, they only post.
  void OnChannelMessage(const std::string& channel_id,
                        std::shared_ptr<std::vector<char>> data);
  void OnChannelStateChange(const std::string& channel_id, int32_t state);
  void OnCandidateGathered(const std::string& channel_id,
                           const Candidate& candidate) override;

  // NatProberObserver; on the task queue.
  void OnMappingProbeSuccess(const NatProbeResult& result) override;
  void OnFilterProbeSuccess(const NatProbeResult& result) override;
  void OnProbeError(const std::string& reason) override;

  // IceChannelObserver.
  void OnMessage(const std::string& connection_id,
                 std::shared_ptr<std::vector<char>> data) override {
    OnChannelMessage(connection_id, std::move(data));
  }
  void OnDataChannelState(const std::string&, int32_t) override {}
  void OnIceConnectionChange(const std::string& connection_id,
                             int32_t state) override {
    OnChannelStateChange(connection_id, state);
  }
  void OnDtlsHandshakeState(const std::string&, int32_t) override {}
  void OnDtlsHandshakeError(const std::string&, const std::string&) override {}
  void OnMultiLinkConfigChanged(const std::string&,
                                const CellularEnhancementConfig&) override {}
  void OnMultiLinkStatusChanged(const std::string&,
                                int32_t,
                                const std::string&) override {}

  // Read-outs for the manager's logs and for tests.
  int32_t state() const { return state_; }
  int32_t ice_role() const { return ice_role_; }
  int32_t stop_reason() const { return stop_reason_; }
  int32_t restart_reason() const { return restart_reason_; }
  uint32_t restart_count() const { return restart_count_; }
  int32_t restart_delay_ms() const { return restart_delay_ms_; }
  uint32_t remote_p2p_version() const { return remote_p2p_version_; }
  bool user_cancelled() const { return user_cancelled_; }
  bool switch_requested() const { return switch_requested_; }
  bool waiting_for_nat_probe() const { return wait_nat_probe_; }
  bool support_ipv6() const { return support_ipv6_; }
  bool ipv6_connection() const { return ipv6_connection_; }
  bool ipv4_connection() const { return ipv4_connection_; }
  const std::string& p2p_session_id() const { return p2p_session_id_; }
  const std::string& p2p_connection_id() const { return p2p_connection_id_; }
  const P2PIceCredentials& credentials() const { return credentials_; }
  size_t cached_candidate_entries() const { return candidate_cache_.size(); }
  const P2PLinkStats& local_p2p_stats() const { return local_p2p_; }
  const P2PLinkStats& local_sfu_stats() const { return local_sfu_; }
  const P2PLinkStats& peer_p2p_stats() const { return peer_p2p_; }
  const P2PLinkStats& peer_sfu_stats() const { return peer_sfu_; }
  uint64_t total_selected_ms() const { return total_selected_ms_; }
  PortAllocator* port_allocator() const { return port_allocator_.get(); }
  int32_t filter_type() const { return filter_type_; }
  int32_t mapping_type() const { return mapping_type_; }

 private:
  friend class P2PSessionTestPeer;

  // Task plumbing.
  void Post(std::function<void()> task);
  void PostDelayed(int64_t delay_ms,
                   int64_t task_id,
                   std::function<void()> task);
  void CancelDelayed(int64_t task_id);
  int64_t WallMs() const;
  int64_t SteadyMs() const;
  std::string Prefix() const;

  // Lifecycle (p2p_session.cc).
  void InitPortAllocator(const std::set<rtc::SocketAddress>& stun_servers);
  void ContinueStart();
  void CreateIceChannel();
  void Close();
  void OnRestartP2P(int32_t reason);
  void RestartNow(int32_t reason);
  void MakeNewConnectionId(int32_t reason);
  void ArmSelectTimer(int64_t base_ms);
  void OnSelectTimer(const std::string& connection_id);
  void OnNetworksChangedSignal();
  std::string NetworkListKey() const;
  void OnNetworksChanged();
  bool CheckP2PNetworkFailed();
  void HandleChannelStateChange(const std::string& channel_id, int32_t state);
  void OnIceConnected();
  void OnNetworkRouteChanged(IceTransportInternal* transport,
                             const Candidate& candidate);
  void HandleCandidateGathered(const std::string& channel_id,
                               const Candidate& candidate);
  void HandleControlCandidates(const InternalCustomMessageEvent& message,
                               const std::string& text);
  void ApplyRemoteCandidates(const std::vector<std::string>& candidates);
  void ApplyCachedRemoteCandidates();
  std::string GatherRemoteCandidateType();
  void AskSwitchToP2P();
  void FallBackToSfu();
  void OnConnectionControlMessage(const Json::Value& body);
  void OnInternalCustomMessage(const Json::Value& body);
  IceTransportInternal* GetIceTransport(ICEChannel* channel) const;
  // Network thread: the selected connection of the channel's ICE
  // transport, or null.
  const Connection* GetSelectedIceConnection(ICEChannel* channel) const;
  bool BothVersionsAbove1() const {
    return local_p2p_version_ > 1 && remote_p2p_version_ > 1;
  }
  bool P2PByQualityNegotiated() const {
    return BothVersionsAbove1() && local_switch_p2p_by_quality_ &&
           peer_switch_p2p_by_quality_;
  }
  bool SfuByQualityNegotiated() const {
    return BothVersionsAbove1() && local_switch_sfu_by_quality_ &&
           peer_switch_sfu_by_quality_;
  }

  // Messages (p2p_session_messages.cc).
  void HandleChannelMessage(const std::string& channel_id,
                            std::shared_ptr<std::vector<char>> data);
  void OnP2PDirectMessage(const std::string& text);
  void OnDirectMessageRecvNotifyChange();
  void SendDirectMessage(int32_t type);
  void SendControlMessage(int32_t type,
                          const std::vector<std::string>& candidates);
  void ReportP2PEvent(const std::string& event_name,
                      const std::string& detail,
                      int32_t error_code);
  void ReportStop(int32_t reason);
  void LogP2PConnectionSignaling(int32_t event,
                                 int32_t type,
                                 const std::string& message,
                                 int32_t error_code,
                                 int32_t direction);

  // Switching and quality (p2p_session_switching.cc).
  bool NotifyJsepSwitchTransport(TransportHolder* from,
                                 TransportHolder* to,
                                 int32_t direction);
  void CompleteSwitchToP2P();
  void CompleteSwitchToSfu();
  void GetStatsAndCalculateQuality();
  void StartSfuToP2PProbe();
  void StartP2PToSfuProbe();
  void SfuToP2PProbeTick(int64_t interval_ms);
  void P2PToSfuProbeTick(int64_t interval_ms);
  void DecideSwitchToP2P();
  void DecideSwitchToSfu();
  void SetTransportProbe(bool enable, int64_t interval_ms);
  void StorePeerStats(const P2PQualityMessage& message);
  void OnStartNetworkProbeMessage();
  void ClearQualitySamples();

  // NAT probing (p2p_session_nat.cc).
  void StartNatProbe();
  bool InitNatProber();
  void OnNatProbeDone();
  void ReportNatProbe();

  // Telemetry (p2p_session_telemetry.cc).
  void SetState(int32_t state);
  void LogP2PConnectionStatus(int32_t state);
  void LogP2PConnectClosed(bool ever_selected);
  std::string RestartInfoText() const;
  // The base part of the event documents from the session.
  void FillEventInfo(P2PEventInfo* info) const;

  P2PSessionParams params_;
  // The channel factory of a session whose parameters name none.
  std::unique_ptr<ICEChannelFactory> own_channel_factory_;
  const P2PSessionConfig config_;
  P2PSessionObserver* observer_ = nullptr;

  // Identity.
  std::string p2p_session_id_;
  std::string p2p_connection_id_;
  std::string room_id_;
  std::string user_id_;
  std::string peer_user_id_;
  std::string rtc_session_id_;

  const uint32_t local_p2p_version_ = 3;
  uint32_t remote_p2p_version_ = 3;
  int32_t state_ = kP2PStateClosed;
  int32_t ice_role_ = kP2PIceRoleUnknown;
  int32_t stop_reason_ = kP2PStopUnknown;
  uint32_t restart_count_ = 0;
  int32_t restart_delay_ms_ = 300;
  int32_t restart_reason_ = kP2PRestartUnknown;
  int64_t start_time_ms_ = 0;
  int64_t selected_since_ms_ = 0;
  uint64_t total_selected_ms_ = 0;
  bool ever_selected_ = false;

  bool user_cancelled_ = true;
  bool switch_requested_ = false;
  bool pong_pending_ = false;
  bool notify_change_while_selected_ = false;
  bool remote_ice_params_pending_ = true;
  bool no_candidate_sent_ = true;
  bool wait_nat_probe_ = false;
  bool support_ipv6_ = false;
  bool ipv6_connection_ = false;
  bool ipv4_connection_ = false;

  const bool local_smooth_switch_;
  const bool local_switch_p2p_by_quality_;
  const bool local_switch_sfu_by_quality_;
  bool peer_smooth_switch_ = false;
  bool peer_switch_p2p_by_quality_ = false;
  bool peer_switch_sfu_by_quality_ = false;
  bool smooth_on_network_change_ = false;

  // Key: connection id + "_candidate_cache", or the session id.
  std::map<std::string,
           std::vector<std::shared_ptr<InternalCustomMessageEvent>>>
      candidate_cache_;
  std::string remote_candidate_type_;
  P2PIceCredentials credentials_;

  const int64_t restart_task_id_;
  const int64_t select_timer_task_id_;
  const int64_t sfu_to_p2p_task_id_;
  const int64_t p2p_to_sfu_task_id_;

  // Link statistics and quality samples.
  P2PLinkStats local_p2p_;
  P2PLinkStats local_sfu_;
  P2PLinkStats peer_p2p_;
  P2PLinkStats peer_sfu_;
  std::vector<int32_t> local_p2p_samples_;
  std::vector<int32_t> local_sfu_samples_;
  std::vector<int32_t> peer_p2p_samples_;
  std::vector<int32_t> peer_sfu_samples_;
  std::vector<uint32_t> bad_rounds_;
  uint32_t rounds_ = 0;
  int64_t probe_start_ms_ = 0;
  int64_t weak_start_ms_ = 0;
  bool weak_network_ = false;

  // NAT probe state.
  std::unique_ptr<NatProber> nat_prober_;
  int32_t filter_type_ = kNatTypeUnknown;
  int32_t mapping_type_ = kNatTypeUnknown;
  rtc::SocketAddress filter_address_;
  rtc::SocketAddress mapping_address_;
  bool filter_done_ = true;
  bool mapping_done_ = true;
  bool reprobe_wanted_ = true;

  // Collaborators.
  std::unique_ptr<BasicPacketSocketFactory> socket_factory_;
  std::unique_ptr<PortAllocator> port_allocator_;
  std::shared_ptr<ICEChannel> ice_channel_;
  std::shared_ptr<ICEChannel> sfu_transport_;
  // The ICE transport whose route signal the session follows (network
  // thread only).
  IceTransportInternal* route_transport_ = nullptr;
  // The network list last seen (network thread only).
  std::string network_list_key_;
};

// Makes the one session of an ICE connection manager.
class P2PSessionFactory {
 public:
  virtual ~P2PSessionFactory() = default;
  virtual std::unique_ptr<P2PSessionInterface> Create(
      P2PSessionParams params,
      const P2PSessionConfig& config);
};

}  // namespace vexo

#endif  // ROOM_P2P_P2P_SESSION_H_
