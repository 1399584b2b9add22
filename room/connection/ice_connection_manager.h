// ICEConnectionManager: the signaling manager's connection to the service.
// It gets access information (server nodes with their keys, dispatch, KCP
// and report domains) from the access endpoints over HTTPS and KCP, keeps it
// in persistent caches, opens one ICE channel per server node through its
// channel factory and keeps the first whose data channel opens as the
// signaling channel, confirmed by a connectivity check. Outgoing signaling
// messages get their frame parameters (category, compression, encryption,
// message id), are encoded and handed to the current channel or to the P2P
// session; received frames are decoded, matched with the acknowledgement
// callbacks of earlier requests or handed to its ConnectionObserver (the
// signaling manager), and answered when they ask for it. It retries with
// back-off, watches the connection and reports what it does.
//
// Threads: every operation runs on the signaling queue given at
// construction ("rtc_signaling_queue"), except GetSecurityMode,
// GetRttEstimate, GetConnectionId, GetDataChannelType and
// CreateChannelToCurrentNode, which any thread may call (GetRttEstimate
// asks the queue and waits up to 1000 ms). Channel, HTTP and KCP events
// reach the manager as tasks on that queue; a task posted before the manager
// is destroyed does not run afterwards. The observer is called only from
// the queue.
//
// Failure: an operation that needs a current server channel does nothing
// without one (the callbacks are never called). A frame that cannot be
// encoded is not sent, its acknowledgement callback is never stored, the
// codec's result is logged and the send-result callback hears "not sent".
#ifndef ROOM_CONNECTION_ICE_CONNECTION_MANAGER_H_
#define ROOM_CONNECTION_ICE_CONNECTION_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "pc/ice/p2p_transport_channel.h"
#include "room/access/access_cache.h"
#include "room/access/client_transport_config.h"
#include "room/connection/connection_observer.h"
#include "room/connection/feedback_list.h"
#include "room/connection/ice_channel.h"
#include "room/connection/p2p_session_interface.h"
#include "room/kcp/kcp_get_access_client.h"
#include "room/shared_observer.h"
#include "room/signaling/signaling_frame_codec.h"
#include "rtc/util/logsdk/async_http_client.h"
#include "stats/detectors/network_detector.h"

namespace Json {
class Value;
}

namespace rtc {
class NetworkManager;
}

namespace vexo {

class BasicPacketSocketFactory;
class DtlsTransportInternal;
class AsyncHttpClientFactory;
class HttpIoThread;
class SignalingEvent;
class SignalingRequest;
class SignalingSettings;
class TaskQueue;

// The kinds of get-access events; the value is the index into the table of
// names (GetAccessEventTypeName) and the telemetry value.
enum GetAccessEventType : int32_t {
  kHttpRequestEvent = 0,
  kHttpResponseEvent = 1,
  kKcpRequestEvent = 2,
  kKcpResponseEvent = 3,
  kQuicRequestEvent = 4,
  kQuicResponseEvent = 5,
  kGetAccessEventTypeCount = 6,
};

// "http request" .. "quic response"; empty text out of range.
const char* GetAccessEventTypeName(int32_t type);

// The kinds of events of one ICE channel to a server node; the value is the
// index into the table of names (IceConnectEventKindName) and the telemetry
// value.
enum IceConnectEventKind : int32_t {
  kIceStartEvent = 0,
  kIceConnectedEvent = 1,
  kDataChannelOpenedEvent = 2,
  kDataChannelSendPingEvent = 3,
  kDataChannelRecvPongEvent = 4,
  kIceFailedEvent = 5,
  kDataChannelClosedEvent = 6,
  kTimeoutEvent = 7,
  kNodeChangeEvent = 8,
  kDtlsConnectedEvent = 9,
  kDtlsConnectingEvent = 10,
  kDtlsHandshakeErrorEvent = 11,
  kDtlsFailedEvent = 12,
  kRequestBlockedEvent = 13,
  kIceConnectEventKindCount = 14,
};

// "ice_start" .. "request_blocked"; empty text out of range.
const char* IceConnectEventKindName(int32_t kind);

// One opened ICE channel to a server node; times are steady milliseconds,
// 0 until set.
struct ConnectionContext {
  std::string channel_id;
  std::string batch_id;
  std::string ip;
  std::string media_id;
  int32_t ice_state = 0;
  int32_t dc_state = 0;
  bool open_pending = true;
  int64_t start_ms = 0;
  int64_t ice_connected_ms = 0;
  int64_t dc_open_ms = 0;
  int64_t check_sent_ms = 0;
  std::string message;
  int64_t dtls_connecting_ms = 0;
  bool is_dtls = false;
  bool is_sdes = false;
  bool has_enhancement_config = false;
  CellularEnhancementConfig enhancement_config;
  int32_t key_size = 0;
  std::string proxy_server;
};

// One HTTPS access request (also the record of a connection-result report).
struct GetAccessRequest {
  std::string request_id;
  std::string connect_session_id;
  uint8_t refresh = 0;
  std::string host;
  std::string ip;
  std::string url;
  // The domain's name when the URL carries an address: the Host header and
  // the certificate's name.
  std::string host_name;
  std::string proxy;
  int64_t send_ms = 0;
  int32_t protocol = 0;  // 0 HTTPS, 1 QUIC.
  std::unique_ptr<AsyncHttpClient> client;
};

// One access request over KCP.
struct KcpGetAccessRequest {
  std::string request_id;
  std::string connect_session_id;
  std::string host;
  int32_t port = -1;
  std::string url;
  std::string token;
  std::string msg_key;
  int64_t send_ms = 0;
  std::unique_ptr<KcpGetAccessClient> client;
};

// What a P2P session is made from (signaling queue). Pointers are the
// manager's and live as long as it does.
struct P2PSessionArgs {
  EngineContextRef engine;
  ICEChannelFactory* channel_factory = nullptr;
  rtc::NetworkManager* network_manager = nullptr;
  std::shared_ptr<TaskQueue> signaling_queue;
  rtc::Thread* network_thread = nullptr;
  KcpSession* kcp_session = nullptr;
  SignalingFrameCodec* frame_codec = nullptr;
  // STUN servers of the access cache: server → port.
  std::map<std::string, int32_t> stun_servers;
  P2PSwitchConfig p2p_switch_config;
  ClientKcpConfig kcp;
  ClientIceConfig ice;
  // Whether the first cached node asks for SRTP or SDES.
  bool node_secure = false;
  // The engine's require-P2P switch (host candidates only on the peer
  // path) and the local port range of the peer path (0 when unset).
  bool host_candidates_only = false;
  uint16_t start_port = 0;
  uint16_t end_port = 0;
  std::string app_id;
  // The manager's clocks and delayed tasks (empty: the session's own).
  std::function<int64_t()> steady_ms;
  std::function<int64_t()> wall_ms;
  std::function<
      void(int64_t delay_ms, int64_t task_id, std::function<void()> task)>
      post_delayed;
  std::function<void(int64_t task_id)> cancel_delayed;
};

using P2PSessionFactoryFunction =
    std::function<std::unique_ptr<P2PSessionInterface>(
        const P2PSessionArgs& args)>;

// Makes the real P2P session from the manager's arguments: the ICE
// channels' transport holders for the switches and a NAT prober made by the
// built-in prober factory when the session first probes.
P2PSessionFactoryFunction MakeDefaultP2PSessionFactory();

// What the full manager is built from. Pointers are not owned and must
// outlive the manager; the factories are owned. Empty clock and timer
// functions use the steady and wall clocks and the signaling queue's
// delayed tasks; an empty `send_packet` hands frames to
// ICEChannel::SendPacket.
struct ICEConnectionManagerDeps {
  SignalingSettings* settings = nullptr;
  std::function<ClientTransportConfig()> config_provider;
  rtc::Thread* network_thread = nullptr;
  AsyncHttpClientFactory* http_client_factory = nullptr;
  // The object the factory makes its clients with.
  HttpIoThread* http_client_context = nullptr;
  std::unique_ptr<AccessCacheFactory> access_cache_factory;
  std::unique_ptr<KcpGetAccessClientFactory> kcp_client_factory;
  std::unique_ptr<ICEChannelFactory> channel_factory;
  KcpSession* kcp_session = nullptr;
  // The networks the manager follows and its channels gather on, and the
  // sockets they use; the manager builds its own port allocator over them
  // on the network thread. A given `port_allocator` is used as it is (not
  // owned) and none is built.
  rtc::NetworkManager* network_manager = nullptr;
  BasicPacketSocketFactory* socket_factory = nullptr;
  PortAllocator* port_allocator = nullptr;
  // Makes the network detectors; empty: the built-in factory.
  std::unique_ptr<NetworkDetectorFactory> detector_factory;
  std::function<int64_t()> steady_ms;
  std::function<int64_t()> wall_ms;
  std::function<
      void(int64_t delay_ms, int64_t task_id, std::function<void()> task)>
      post_delayed;
  std::function<void(int64_t task_id)> cancel_delayed;
  std::function<void(ICEChannel* channel,
                     std::vector<char> octets,
                     int32_t packet_type,
                     KcpSession::CompletionFunction completion)>
      send_packet;
  // Reads the last receive time (steady ms) and the last send error of the
  // channel's selected ICE connection; empty: read from its transports on
  // the network thread. False when the channel has no such connection.
  std::function<
      bool(ICEChannel* channel, int64_t* last_received_ms, int32_t* error)>
      read_reception;
  // Makes the P2P session of the direct peer path when the server first
  // sends a control message for it; empty: no P2P session can be made (the
  // control messages are logged as not available). The built-in manager
  // factory fills in MakeDefaultP2PSessionFactory when it is empty.
  P2PSessionFactoryFunction p2p_session_factory;
};

class ICEConnectionManager : public IceChannelObserver,
                             public P2PSessionObserver {
 public:
  using AckCallback = std::function<void(const std::string& body)>;
  // (sent, first channel value, second channel value, message id).
  using SendResultCallback =
      std::function<void(bool, int32_t, int32_t, int32_t)>;

  // Gets access from the access endpoints, opens ICE channels to the server
  // nodes through `deps.channel_factory` and keeps the first one that opens.
  // Built and destroyed on `queue`, which runs all the manager's work.
  ICEConnectionManager(const EngineContextRef& engine,
                       std::shared_ptr<TaskQueue> queue,
                       ICEConnectionManagerDeps deps);
  ~ICEConnectionManager() override;
  ICEConnectionManager(const ICEConnectionManager&) = delete;
  ICEConnectionManager& operator=(const ICEConnectionManager&) = delete;

  void SetObserver(ConnectionObserver* observer) {
    connection_observer_ = observer;
  }

  // Starts a connection attempt.
  void Connect();
  // Stops the attempt or the connection; the next connect request of the
  // room layer connects again (NeedsConnect).
  void Disconnect();
  // True once after an attempt ended without a new one (Disconnect, giving
  // up) while no channel is open or pending and no retry waits.
  bool NeedsConnect();
  void SetMultiLinkConfig(const CellularEnhancementConfig& config);
  // Any thread: the data channel type of the current channel (0 SCTP, 1
  // KCP), 0 without one.
  int32_t GetDataChannelType();
  int32_t GetRttEstimate();
  std::string GetConnectionId();

  // Sends one message. Channel type 0 (and -1) sends to the server node, 1
  // to the peer when the P2P session is connected and else to the server
  // node, any other type to the peer only. With `on_ack` a server frame asks
  // for an acknowledgement under the next message id and `on_ack` runs once
  // when it arrives (dropped unrun when the connections stop). The message
  // id given to `on_sent` is -1 for a frame without one and for a frame that
  // could not be encoded.
  void SendSignalingMsg(const std::string& name,
                        const std::string& body,
                        AckCallback on_ack,
                        int32_t mode,
                        SendResultCallback on_sent);
  // Sends a peer message of the messaging layer (a P2pRequest; any other
  // request is ignored), routed by `channel_type` as SendSignalingMsg does.
  // It travels raw through the channel's message segmenters when the
  // server path takes unreliable messages ("kcp_enable_p2s_unreliable_msg")
  // or the peer reads them (`peer_rtm_version` above 2, or kind 100), else as
  // the JSON text of a "p2p" message with a binary payload in Base64.
  void SendRtmMsg(int32_t channel_type,
                  int32_t peer_rtm_version,
                  std::shared_ptr<SignalingRequest> request);
  // Closes the channels and drops every stored acknowledgement callback.
  void StopConnections();

  // The acknowledgement callbacks waiting, for tests and diagnostics.
  size_t PendingAckCount() const;

  // Frame parameters of a message name.
  static int32_t CategoryOf(const std::string& name);
  static bool IsCompressed(const std::string& name);
  // Whether a message of `name` is encrypted when the channel asks for it.
  static bool IsEncryptable(const std::string& name);

  // Further operations (signaling queue unless said otherwise).
  void NotifyNetworkChange(int32_t network_type);
  // Any thread: 2 SDES, 1 DTLS-SRTP, 0 none or no channel.
  int32_t GetSecurityMode();
  void SetCloudProxyEnabled(bool enabled);
  // A room joins: lifts an access block and forgets the connection causes
  // already reported, so that the room hears them; true when the caller
  // should connect again.
  bool ResumeGetAccess();
  // Any thread: a new unstarted channel to the current node, with its
  // security switched off; null without a current channel.
  std::unique_ptr<ICEChannel> CreateChannelToCurrentNode();
  // Any thread: the DTLS transport the media should run over. The P2P
  // session's when it has asked to move the media to the peer (the peer
  // mode is reported on), else the current channel's when `connection_id`
  // is its id (a controller already on it hears that its path is the
  // server's), else null. Off the signaling queue it waits up to 1000 ms
  // for the P2P session's answer.
  std::shared_ptr<DtlsTransportInternal> GetSignalingTransport(
      const std::string& connection_id);
  // (reason index, message, at once).
  void Retry(int32_t reason, const std::string& message, bool immediate);

  // IceChannelObserver: any thread; each posts its work to the queue.
  void OnMessage(const std::string& connection_id,
                 std::shared_ptr<std::vector<char>> data) override;
  void OnDataChannelState(const std::string& connection_id,
                          int32_t state) override;
  void OnIceConnectionChange(const std::string& connection_id,
                             int32_t state) override;
  void OnDtlsHandshakeState(const std::string& connection_id,
                            int32_t state) override;
  void OnDtlsHandshakeError(const std::string& connection_id,
                            const std::string& error) override;
  void OnMultiLinkConfigChanged(
      const std::string& connection_id,
      const CellularEnhancementConfig& config) override;
  void OnMultiLinkStatusChanged(const std::string& connection_id,
                                int32_t status,
                                const std::string& message) override;
  // Server nodes are reached through the candidates the channel adds
  // itself: a gathered local candidate needs nothing here.
  void OnCandidateGathered(const std::string& connection_id,
                           const Candidate& candidate) override;

  // P2P session observer (signaling queue). The session's requests reach
  // the manager's operations of the same slots below.
  void OnP2PStopped(int32_t reason) override;
  void RequestSwitchToP2P() override { OnP2PSwitchedToPeer(); }
  void RequestSwitchToSfu() override { OnP2PSwitchedToServer(); }
  void OnIceChannelCreated(std::shared_ptr<ICEChannel> channel) override {
    OnRtmEndpointReady(std::move(channel));
  }
  void SendSignalingMessage(const std::string& name,
                            const std::string& text,
                            std::function<void(int32_t)> completion) override {
    SendSignalingForP2P(name, text, std::move(completion));
  }
  void OnP2PChannelMessage(const P2PChannelMessage& message) override {
    OnP2PMessage(message);
  }
  void OnServerStopP2P() override { OnP2PPathLost(); }
  void OnServerStartP2P(const Json::Value& message) override {
    OnP2PPathRestored(message);
  }
  // Moves the media to the peer path (kind 1) or back to the server (kind
  // 2) through the session; on success the peer mode is reported on or off.
  void OnP2PSwitchedToPeer();
  void OnP2PSwitchedToServer();
  // Gives the peer path's channel its messaging callbacks: segments go out
  // as RTM messages over the P2P session, reassembled messages reach the
  // observer's OnPushMessage.
  void OnRtmEndpointReady(std::shared_ptr<ICEChannel> endpoint);
  // A message of the peer path that is not one of the session's own.
  void OnP2PMessage(const P2PChannelMessage& message);
  // Any thread: sends on the server channel (channel type 0); from another
  // thread it posts itself to the queue first. `completion` hears the
  // answer's "code".
  void SendSignalingForP2P(const std::string& name,
                           const std::string& body,
                           std::function<void(int32_t)> completion);
  // The server stopped the peer path: the channel counts as lost and the
  // observer hears OnP2PStopNotice.
  void OnP2PPathLost();
  // The server started the peer path again: the session gets the current
  // server channel.
  void OnP2PPathRestored(const Json::Value& value);
  P2PSessionInterface* p2p_session() const { return p2p_session_.get(); }
  bool p2p_channel_lost() const { return p2p_channel_lost_; }

  // Network change and detection (signaling queue unless said otherwise).
  // The handler of the network manager's networks-changed signal (network
  // thread).
  void OnNetworksChanged2();
  void PrintNetworkStats();
  // Starts the network detectors that exist.
  void MaybeStartNetDetect();
  // Switches the transport statistics to their high frequency and writes
  // them at once, unless already fast.
  void LogTransportStats();
  // Channel statistics, on the network thread.
  void PrintChannelStats(ICEChannel* channel);
  void LogChannelTransportStats(ICEChannel* channel);

  // State readers for tests and diagnostics (signaling queue).
  const std::map<std::string, ConnectionContext>& contexts() const {
    return contexts_;
  }
  const std::map<std::string, GetAccessRequest>& get_access_requests() const {
    return get_access_requests_;
  }
  const std::map<std::string, KcpGetAccessRequest>& kcp_get_access_requests()
      const {
    return kcp_get_access_requests_;
  }
  size_t channel_count() const { return channels_.size(); }
  bool connected() const { return connected_; }
  bool retry_pending() const { return retry_pending_; }
  int32_t retry_delay_ms() const { return retry_delay_ms_; }
  bool get_access_blocked() const { return get_access_blocked_; }
  int32_t code_201_streak() const { return code_201_streak_; }
  int32_t open_index() const { return open_index_; }
  int32_t srtp_profile() const { return srtp_profile_; }
  int32_t get_access_timeout_ms() const { return get_access_timeout_ms_; }
  int32_t ice_timeout_ms() const { return ice_timeout_ms_; }
  const std::string& conn_session_id() const { return conn_session_id_; }
  AccessCache* access_cache() { return access_cache_.get(); }
  AccessHostCache* access_host_cache() { return access_host_cache_.get(); }
  FeedbackList& feedback_list() { return feedback_list_; }
  bool pushed_nodes_pending() const { return pushed_nodes_pending_; }

  // The cache key of `settings` with `suffix` ("access_info",
  // "access_hosts").
  static std::string AccessCacheKey(const SignalingSettings& settings,
                                    const std::string& suffix);
  // The interrupt reason of a socket send error: EINVAL 1, ENOTCONN 2,
  // ENETUNREACH 3, EHOSTUNREACH 4, EADDRNOTAVAIL 5, anything else 0.
  static int32_t InterruptReasonOf(int32_t error);
  // The public connection cause (vexortc::ConnectionErrorCode) of one failed
  // access answer: the HTTP client's (code, body) of a refused connection,
  // a timeout, a failed lookup, a refused certificate, or anything else that
  // brought no server nodes (an HTTP status outside 200..299, a reset or
  // unreachable network); 0 for an answer of 200..299.
  static int32_t AccessFailureCause(int32_t code, const std::string& body);
  // The causes reported to the application since the last connection or
  // join, in report order (tests and diagnostics).
  const std::vector<int32_t>& reported_causes() const {
    return reported_causes_;
  }
  int32_t monitor_state() const { return monitor_state_; }
  bool multi_link_stopped() const { return multi_link_stopped_; }
  int32_t interrupt_count() const { return interrupt_count_; }
  PortAllocator* port_allocator() const { return port_allocator_; }
  HttpsDetector* https_detector() const { return https_detector_.get(); }
  LanTracerouteDetector* lan_detector() const { return lan_detector_.get(); }
  // The task ids reserved at construction for the ICE timeout, the
  // connection monitor and the transport statistics.
  int64_t ice_timeout_task_id() const { return ice_timeout_task_id_; }
  int64_t monitor_task_id() const { return monitor_task_id_; }
  int64_t transport_stats_task_id() const { return transport_stats_task_id_; }
  // Connect calls since construction (more than 1: reconnecting).
  int64_t connect_count() const { return connect_count_; }
  int64_t connect_start_ms() const { return connect_start_ms_; }
  // open_index when the current OpenChannels call began.
  int32_t current_open_index() const { return current_open_index_; }
  // Whether the next get-access answer of a section is the first one:
  // 0 dispatch domains, 1 KCP nodes, 2 nodes, 3 report domains, 4 STUN
  // servers.
  bool first_answer(size_t section) const {
    return section < kAnswerSections && first_answer_[section];
  }
  uint32_t next_message_id() const { return next_message_id_; }
  int32_t rtm_log_count() const { return rtm_log_count_; }
  const std::map<std::string, GetAccessRequest>& report_requests() const {
    return report_requests_;
  }
  const std::map<uint64_t, AckCallback>& pending_acks() const {
    return pending_acks_;
  }
  // Guards the current channel against readers on other threads; a holder
  // keeps the current channel from changing.
  std::recursive_mutex& channel_mutex() const { return channel_mutex_; }
  int32_t monitor_interval_ms() const { return monitor_interval_ms_; }
  int64_t interrupted_threshold() const { return interrupted_threshold_; }
  int32_t recovery_count() const { return recovery_count_; }
  uint32_t connected_threshold_s() const { return connected_threshold_s_; }
  int64_t last_state_change_ms() const { return last_state_change_ms_; }
  const std::vector<int32_t>& access_status_codes() const {
    return access_status_codes_;
  }
  bool is_cache() const { return is_cache_; }
  bool is_reconnect() const { return is_reconnect_; }
  bool is_stale_cache() const { return is_stale_cache_; }
  int32_t update_cache_timeout_ms() const { return update_cache_timeout_ms_; }
  int32_t print_stats_interval_ms() const { return print_stats_interval_ms_; }
  int64_t get_access_start_ms() const { return get_access_start_ms_; }
  bool cloud_proxy_enabled() const { return cloud_proxy_enabled_; }
  bool cloud_proxy_changed() const { return cloud_proxy_changed_; }
  // The application's multi-link configuration and the last one recorded
  // for the connection; null when there is none.
  const CellularEnhancementConfig* multi_link_config() const {
    return has_multi_link_config_ ? &multi_link_config_ : nullptr;
  }
  const CellularEnhancementConfig* last_multi_link_config() const {
    return has_last_multi_link_config_ ? &last_multi_link_config_ : nullptr;
  }
  // The object the HTTP client factory needs to make clients.
  HttpIoThread* http_client_context() const {
    return deps_->http_client_context;
  }
  int32_t transport_stats_interval_ms() const {
    return transport_stats_interval_ms_;
  }
  bool transport_stats_started() const { return transport_stats_started_; }
  bool state_change_valid() const { return state_change_valid_; }
  std::shared_ptr<ICEChannel> current_channel_for_testing() const {
    return current_channel();
  }

 private:
  int64_t SteadyMs() const;
  int64_t WallMs() const;
  void PostDelayed(int64_t delay_ms,
                   int64_t task_id,
                   std::function<void()> task);
  void CancelDelayed(int64_t task_id);
  ClientTransportConfig Config() const;
  void AccessRefreshTask();
  void StartConnectionMonitor();
  void MonitorTask();
  bool ReadReception(int64_t* last_received_ms, int32_t* error);
  void ReportInterruptState(int32_t state, int32_t error);
  void ResetConnectionContext();
  void EndPendingRequests(int32_t reason);
  void ClearRequests();
  bool NodesValid() const;
  bool ExpiredNodesUsable() const;
  void CopyClientTimeouts(const ClientTransportConfig& config);
  void InitNetworkObjects(const ClientTransportConfig& config);
  void InitPortAllocator();
  void CreateDetectors();
  void ConnectNetworkSignal();
  void DisconnectNetworkSignal();
  void TransportStatsTask();
  void PrintStatsTask();
  // Writes the transport statistics of every channel (network thread).
  void WriteAllTransportStats();
  void InitAccessCaches();
  void CheckUpdateAccessCache();

  // Channels.
  void OpenChannels();
  std::shared_ptr<ICEChannel> FindChannel(const std::string& id) const;
  bool IsCurrentChannel(const std::string& id) const;
  std::shared_ptr<ICEChannel> TakeChannel(const std::string& id);
  std::shared_ptr<ICEChannel> current_channel() const;
  void SetCurrentChannel(std::shared_ptr<ICEChannel> channel);
  void OnIceTimeout();
  void OnChannelOpened(const std::string& id);
  int32_t CloseSameMediaIpChannels(const std::shared_ptr<ICEChannel>& opened);
  void OnCurrentChannelSet();
  void OnChannelClosed(const std::string& id, int32_t reason);
  void AddIceFailedFeedback(const AccessNode& node);
  void LoseCurrentChannel(int32_t interrupt_reason);

  // Frames.
  void SendOnChannel(const std::shared_ptr<ICEChannel>& channel,
                     const std::string& name,
                     const std::string& body,
                     int32_t packet_type,
                     AckCallback ack_callback,
                     SendResultCallback send_callback);
  void EncodeAndSend(const std::shared_ptr<ICEChannel>& channel,
                     const SignalingFrameMessage& record,
                     int32_t packet_type,
                     SendResultCallback send_callback);
  void OnReceivedFrame(const std::string& id, const std::vector<char>& data);
  void SendSummaryAck(const SignalingFrameMessage& frame,
                      const std::string& body);
  void LogSignalingMsgError(int32_t reason, const std::string& content);
  void CheckChannelConnectivity(const std::shared_ptr<ICEChannel>& channel);
  void OnCheckConnectivityAck(const std::string& id, const std::string& body);
  bool CheckShouldInformServerOfEnhancementConfigAndRecord(
      const std::string& id,
      const CellularEnhancementConfig& config);
  void LogConnectedEvent();
  void SendFeedback();
  void OnNodeChange(const std::string& id,
                    const std::string& body_text,
                    const Json::Value& message);
  void AddNodeChangedFeedback(const AccessNode& node,
                              const std::string& server_status,
                              const std::vector<std::string>& detail);
  void ReportConnectionResults();

  // Access.
  void GetAccessFanOut(uint8_t refresh);
  void CreateHttpsRequest(const std::string& host,
                          const std::string& ip,
                          const std::string& url,
                          int32_t protocol);
  void PrepareDomainRequests(size_t limit);
  void GetAccessFromServer();
  std::string BuildAccessBody(Json::Value* body);
  void OnHttpGetAccessAnswer(const std::string& request_id,
                             int64_t answer_ms,
                             int32_t code,
                             const std::string& body);
  void OnKcpGetAccessAnswer(const std::string& request_id,
                            int64_t answer_ms,
                            int32_t code,
                            const std::string& body);
  void OnConnectionResultAnswer(const std::string& request_id, int32_t code);
  // A transport phase of the access request `request_id`: reported and
  // logged when the request is still pending.
  void OnHttpGetAccessPhase(const std::string& request_id,
                            int32_t phase,
                            int64_t elapsed_ms,
                            const std::string& message);
  void LogHttpGetAccessPhase(const GetAccessRequest& request,
                             int32_t phase,
                             int64_t elapsed_ms,
                             const std::string& message);
  // Publishes a proxy state of an access request as the callback record
  // "OnHttpProxyStats" with the phase "GetAccess".
  void OnHttpProxyState(int32_t code);
  void OnGetAccessResponse(int32_t status,
                           const std::string& body,
                           bool refresh);
  void UpdateAccessStatus(const Json::Value& answer, bool refresh);
  void OnGetAccessNodesInfo(const AccessNodeList& nodes, bool refresh);
  void RetryIfAccessFailed(const std::string& body);
  // Counts an answer of the current fan-out as a certificate rejection or
  // not; see access_certificate_rejections_.
  void CountAccessAnswer(int32_t code, const std::string& body);
  // Tells the application that the service's certificate was refused and
  // stops asking for access until the next join.
  void GiveUpOnCertificate();
  // Tells the application, through an engine warning, each cause of the
  // fan-out that just failed that it has not heard since the last
  // connection or join.
  void ReportAccessFailureCauses();
  // One engine warning (callback "OnWarning") or error ("OnError") record
  // with `code`.
  void PostEngineReport(bool error, int32_t code);
  // Reports kConnectionErrorServiceLost once per connection.
  void ReportServiceLost();

  // Logs and telemetry.
  void LogGetAccessEvent(const std::string& host,
                         const std::string& ip,
                         const std::string& url,
                         const std::string& request_id,
                         int32_t code,
                         const std::string& message,
                         int64_t elapsed_ms,
                         int32_t type);
  void LogConnectionEvent(int32_t reason,
                          const std::string& message,
                          int64_t elapsed_ms);
  void LogICEConnectEvent(const ConnectionContext& context,
                          int32_t kind,
                          const std::string& message,
                          int64_t elapsed_ms,
                          int64_t total_elapsed_ms);
  void LogIceConnectState(const std::string& id,
                          int32_t state,
                          const std::string& message);
  void LogDataChannelState(const std::string& id, int32_t state);
  void LogDtlsTransportState(const std::string& id, int32_t state);

  void PostTask(std::function<void()> task);

  // P2P path.
  void InitP2PSession();
  bool PeerReady() const;
  // Stops the session's use of the lost server channel.
  void DetachP2PSession();
  // Sends on the peer path with the frame parameters of `name`.
  void SendToPeer(const std::string& name,
                  const std::string& body,
                  int32_t packet_type);
  // The P2P session's transport when it asked for the switch to the peer.
  std::shared_ptr<DtlsTransportInternal> TakeP2PTransport();
  // Peer mode on (the peer path carries the messages) or off.
  void ReportPeerMode(bool on);
  // The P2P retry: the observer hears the interruption, then a retry.
  void PostP2PRetry(const std::string& message);

  EngineContextRef engine_;
  std::shared_ptr<TaskQueue> queue_;
  std::unique_ptr<SignalingFrameCodec> codec_;
  uint32_t next_message_id_ = 0;
  // SendRtmMsg calls, to thin out their log lines.
  int32_t rtm_log_count_ = 0;
  // Set when an attempt ends without a new one (Disconnect, giving up).
  bool connect_wanted_ = false;

  // State of the signaling queue, except the channel slot.
  ConnectionObserver* connection_observer_ = nullptr;
  std::unique_ptr<ICEConnectionManagerDeps> deps_;
  std::unique_ptr<AccessCache> access_cache_;
  std::unique_ptr<AccessHostCache> access_host_cache_;
  FeedbackList feedback_list_;
  int64_t ice_timeout_task_id_ = -1;
  int64_t connect_count_ = 0;
  int32_t open_index_ = 0;
  int32_t current_open_index_ = 0;
  int32_t retry_delay_ms_ = 300;
  bool connected_ = false;
  bool retry_pending_ = false;
  // Dispatch domains, KCP nodes, nodes, report domains, STUN servers.
  static constexpr size_t kAnswerSections = 5;
  bool first_answer_[kAnswerSections] = {true, true, true, true, true};
  std::map<std::string, GetAccessRequest> get_access_requests_;
  std::map<std::string, KcpGetAccessRequest> kcp_get_access_requests_;
  std::map<std::string, GetAccessRequest> report_requests_;
  std::map<uint64_t, AckCallback> pending_acks_;
  int32_t code_201_streak_ = 0;
  std::vector<int32_t> access_status_codes_;
  bool get_access_blocked_ = false;
  // Answers of the current fan-out refused for the server's certificate, and
  // all the others: when every answer was such a refusal, retrying cannot
  // help until the trust store or the host changes.
  int32_t access_certificate_rejections_ = 0;
  int32_t access_other_answers_ = 0;
  // The causes of the current fan-out's failed answers, in arrival order
  // (AccessFailureCause), and the causes already reported since the last
  // connection or join; each cause reaches the application once.
  std::vector<int32_t> access_failure_causes_;
  std::vector<int32_t> reported_causes_;
  // Whether the loss of the current connection was reported.
  bool service_loss_reported_ = false;
  mutable std::recursive_mutex channel_mutex_;
  std::shared_ptr<ICEChannel> current_channel_;
  std::vector<std::shared_ptr<ICEChannel>> channels_;
  std::string conn_session_id_;
  int64_t connect_start_ms_ = 0;
  int32_t data_channel_type_ = 0;
  int32_t srtp_profile_ = 1;
  bool is_cache_ = false;
  bool is_reconnect_ = false;
  bool is_stale_cache_ = false;
  std::map<std::string, ConnectionContext> contexts_;
  int32_t get_access_timeout_ms_ = 6000;
  int32_t ice_timeout_ms_ = 10000;
  int32_t update_cache_timeout_ms_ = 1800000;
  int32_t print_stats_interval_ms_ = 2000;
  int64_t get_access_start_ms_ = 0;
  bool pushed_nodes_pending_ = false;
  bool cloud_proxy_enabled_ = false;
  bool cloud_proxy_changed_ = false;
  bool has_multi_link_config_ = false;
  CellularEnhancementConfig multi_link_config_;
  // The last recorded multi-link report of the connection, and whether it
  // was all off.
  bool has_last_multi_link_config_ = false;
  CellularEnhancementConfig last_multi_link_config_;
  bool multi_link_stopped_ = false;
  // Connection monitor.
  int64_t monitor_task_id_ = -1;
  int64_t last_received_ms_ = 0;
  int32_t interrupt_count_ = 0;
  int32_t monitor_state_ = 0;  // 0 not started, 1 connected, 2 interrupted.
  int32_t monitor_interval_ms_ = 1000;
  int64_t interrupted_threshold_ = 3000;
  int32_t recovery_count_ = 0;
  uint32_t connected_threshold_s_ = 3;
  int64_t last_state_change_ms_ = 0;
  bool state_change_valid_ = false;
  // Statistics tasks.
  int64_t transport_stats_task_id_ = -1;
  int32_t transport_stats_interval_ms_ = 1000;
  bool transport_stats_started_ = true;
  // Port allocator (built here unless given) and network detection.
  std::unique_ptr<PortAllocator> owned_port_allocator_;
  // Made here when the deps give a network thread but no network manager,
  // socket factory or KCP session.
  std::unique_ptr<rtc::NetworkManager> owned_network_manager_;
  std::unique_ptr<BasicPacketSocketFactory> owned_socket_factory_;
  std::unique_ptr<KcpSession> owned_kcp_session_;
  PortAllocator* port_allocator_ = nullptr;
  std::unique_ptr<HttpsDetector> https_detector_;
  std::unique_ptr<LanTracerouteDetector> lan_detector_;
  class NetworkSignalListener;
  std::shared_ptr<NetworkSignalListener> network_listener_;
  std::unique_ptr<P2PSessionInterface> p2p_session_;
  bool p2p_channel_lost_ = true;

  // Last member: its reset in the destructor stops queued tasks first.
  SharedObserver guard_;
};

// Creates the ICE connection manager of each start of the signaling manager.
// `deps` holds what the signaling manager gives (settings, configuration,
// network thread, HTTP client factory and thread); a factory may add to it.
class ICEConnectionManagerFactory {
 public:
  virtual ~ICEConnectionManagerFactory() = default;
  virtual std::unique_ptr<ICEConnectionManager> Create(
      const EngineContextRef& engine,
      std::shared_ptr<TaskQueue> queue,
      ICEConnectionManagerDeps deps) = 0;
};

// The built-in factory: the manager with its built-in channel, cache, KCP
// access and P2P session factories; none without a network thread.
std::unique_ptr<ICEConnectionManagerFactory>
MakeDefaultICEConnectionManagerFactory();

}  // namespace vexo

#endif  // ROOM_CONNECTION_ICE_CONNECTION_MANAGER_H_
