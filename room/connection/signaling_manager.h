// The signaling manager of an engine (context slot 29). It owns the queue
// "rtc_signaling_queue" and, from each start until shutdown, the ICE
// connection manager that carries signaling frames to the server node.
//
// Requests: rooms, stream objects and the messaging manager post request
// objects on the engine's bus (0x1000c, 0x1001a to 0x1001d); the manager
// stamps them, sends them on its queue through the ICE connection manager
// and publishes every acknowledgement as 0x1000d ("ack_name",
// "request_obj"). Pushed messages become event objects on 0x1000f
// ("push_name", "channel_type"); connection notices go out as 0x1000e,
// callback records as 0x10002 and peer-path notices as 0x10017.
//
// Threads: construction, Startup, Stop and Shutdown run on the component
// manager's thread; bus handlers run on the publisher's thread and only
// stamp and post; everything else runs on the signaling queue. Every task
// and bus handler is guarded: none runs once destruction has begun, and
// destruction waits for the one that is running. The observer mutex guards
// only the two observer sets; started_, interrupted_ and the time-outs are
// atomics.
//
// Logs never carry credentials: logged bodies have "Authorization",
// "token", "Token", "dstToken", "signature", "a=ice-pwd" values and
// "a=crypto" inline keys replaced by "******"; what is sent is unchanged.
#ifndef ROOM_CONNECTION_SIGNALING_MANAGER_H_
#define ROOM_CONNECTION_SIGNALING_MANAGER_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/engine/source_location.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "pc/ice/p2p_transport_channel.h"
#include "pc/transport/pre_ice_transport_provider.h"
#include "room/access/client_config.h"
#include "room/connection/ice_connection_manager.h"
#include "room/connection/signaling_settings.h"
#include "room/shared_observer.h"
#include "rtc/util/logsdk/async_http_client.h"
#include "rtc/util/logsdk/http_client_factory.h"
#include "rtc/util/logsdk/http_io_thread.h"
#include "rtc/util/logsdk/rtc_proxy_info.h"

namespace vexo {

class BusMessage;
class SignalingRequest;
class SignalingAck;
class SignalingEvent;
class TaskQueue;

// The channel of "NBRMediaMsg" messages that the manager offers to the
// media layer.
class MediaMsgChannel {
 public:
  virtual ~MediaMsgChannel() = default;
  virtual void SendMediaMsg(
      const std::string& message,
      std::function<void(const std::string& body)> callback) = 0;
  virtual void SetMediaMsgCallback(
      std::function<void(const std::string& body)> on_func) = 0;
};

// The engine's settings that InitSignalingManager applies (engine
// properties 0, 1, 2, 8, 9, 11, 12, 13, 28 to 30, 34, 39, 41 and 52).
struct SignalingEngineSettings {
  std::string app_id;
  std::string default_device_id;
  std::string device_id;
  int32_t env = 0;
  std::vector<std::string> config_hosts;
  std::string debug_access_host;
  std::string custom_media_server_ip;
  std::vector<std::string> access_hosts;
  std::shared_ptr<const RtcProxyInfo> http_proxy;
  std::shared_ptr<const RtcProxyInfo> https_proxy;
  std::shared_ptr<const RtcProxyInfo> socks5_proxy;
  std::string ka_channel;
  bool enable_ka_media = true;
  int32_t vendor_type = 0;
  std::shared_ptr<const PostProcessingInfo> post_processing_info;
  std::string expected_idc;
};
// Reads the settings of an engine; the engine layer installs it (its
// property store is out of this library's reach). Without one only the
// engine's app id is known.
using SignalingEngineSettingsReader =
    std::function<SignalingEngineSettings(const EngineContextRef& engine)>;
void SetSignalingEngineSettingsReader(SignalingEngineSettingsReader reader);

class SignalingManager : public ConnectionObserver,
                         public MediaMsgChannel,
                         public PreIceTransportProvider {
 public:
  // Bus message types the manager serves and publishes.
  enum BusType : int32_t {
    kCallbackRecordType = 0x10002,
    kRequestType = 0x1000c,
    kAckType = 0x1000d,
    kSignalNoticeType = 0x1000e,
    kPushType = 0x1000f,
    kP2PStateType = 0x10017,
    kRequestMode0Type = 0x1001a,
    kRequestMode1Type = 0x1001b,
    kRequestMode2Type = 0x1001c,
    kRtmRequestType = 0x1001d,
    kConnectRequestType = 0x1002a,
    kRegisterAckObserverType = 0x20001,
    kRegisterPushObserverType = 0x20002,
    kAckObserverCopyType = 0x20003,
    kPushObserverCopyType = 0x20004,
  };

  // Delayed tasks of the manager (the interruption and loss reports) go
  // through this seam when a test installs it: (delay in ms, task id, the
  // guarded task). The cancel hook takes the task id.
  using DelayHook = std::function<
      void(int64_t delay_ms, int64_t task_id, std::function<void()> task)>;
  using CancelHook = std::function<void(int64_t task_id)>;

  // `network` is the engine's network thread (not owned; the ICE
  // connection manager runs its sockets there); a null `ice_factory` gives
  // the built-in one.
  explicit SignalingManager(
      const EngineContextRef& engine,
      rtc::Thread* network = nullptr,
      std::unique_ptr<ICEConnectionManagerFactory> ice_factory = nullptr);
  ~SignalingManager() override;
  SignalingManager(const SignalingManager&) = delete;
  SignalingManager& operator=(const SignalingManager&) = delete;

  // Applies the engine's settings through the setters (results ignored).
  void InitSignalingManager();
  void ApplyEngineSettings(const SignalingEngineSettings& engine_settings);

  // Setters: -1 and nothing changed while started, else 0. Each logs its
  // value and records the call in telemetry.
  int32_t SetEnv(int32_t env);
  int32_t SetDeviceId(const std::string& device_id);
  int32_t SetAppId(const std::string& app_id);
  int32_t SetRtcSid(const std::string& rtc_sid);
  int32_t SetKaChannel(const std::string& channel);
  int32_t SetEnableKAMedia(bool enable);
  int32_t SetCustomConfigHosts(const std::vector<std::string>& hosts);
  int32_t SetDebugAccessHost(const std::string& host);
  int32_t SetPostProcessingInfo(const std::string& role,
                                const std::string& room_id,
                                const std::string& user_id);
  int32_t SetCustomMediaServerIP(const std::string& ip);
  int32_t SetCustomAccessHosts(const std::vector<std::string>& hosts);
  // The password is logged as "***".
  int32_t SetProxyInfo(std::shared_ptr<const RtcProxyInfo> info);
  // Also refuses types outside 2..255.
  int32_t SetVendorType(int32_t type);
  // Also while started; no telemetry.
  void RemoveProxyInfo(int32_t type);
  // No log, no telemetry.
  int32_t SetExpectedIdc(const std::string& idc);
  // The settings, for the configuration request and tests; written only by
  // the setters, before start.
  const SignalingSettings& settings() const { return *signaling_settings_; }
  // Starts the queue and posts the start task (ICE connection manager,
  // multi-link record, Connect, started_).
  void Startup();
  // Disconnects on the queue and waits; the ICE connection manager stays.
  void Stop();
  // Destroys the ICE connection manager on the queue and stops the queue.
  void Shutdown();

  // Whether the start task has run (and no stop since). Waits for the tasks
  // already queued, so a caller sees the effect of its own Startup or Stop.
  bool started();
  int32_t GetConnectionState() const { return connection_state_.load(); }
  int32_t connection_state() const { return connection_state_.load(); }
  void set_connection_state(int32_t state) { connection_state_.store(state); }
  bool IsInterrupted() const { return interrupted_.load(); }
  std::shared_ptr<TaskQueue> GetSignalingQueue() const { return queue_; }

  // (interruption ms, loss ms): each non-zero value that differs replaces
  // its time-out.
  void UpdateSignalingTimeout(int64_t interrupt_ms, int64_t lost_ms);
  int64_t interruption_timeout_ms() const {
    return interruption_timeout_ms_.load();
  }
  int64_t loss_timeout_ms() const { return loss_timeout_ms_.load(); }
  void SetMultiLinkConfig(const CellularEnhancementConfig& config);

  int32_t GetDataChannelType();
  int32_t GetRttEstimate();
  // The security mode of the current connection (1 DTLS-SRTP, 2 SDES), 0
  // without one.
  int32_t GetConnectionMode();
  // A new unstarted channel to the node of the current connection; null
  // without one.
  std::unique_ptr<ICEChannel> CreateChannelToCurrentNode();
  // The DTLS transport the media should run over (the ICE connection
  // manager's GetSignalingTransport, asked on the signaling queue); null
  // without a manager.
  std::shared_ptr<DtlsTransportInternal> GetSignalingTransport(
      const std::string& connection_id);

  // What the session mux hands to the peer connections it makes: media
  // runs over the DTLS transport of the signaling connection whose id the
  // peer connection carries, so the peer connection builds no ICE or DTLS
  // transport of its own. Called on the peer connection's network thread.
  PreIceTransportProvider* GetPeerConnectionSignaling() { return this; }
  // No ICE transport of its own: null.
  std::unique_ptr<IceTransportInternal> CreateIceTransport(
      const std::string& transport_name,
      int component) override;
  // The signaling connection's DTLS transport for `conn_id` while the
  // manager runs; null otherwise. The ICE transport handed in is not kept.
  std::shared_ptr<DtlsTransportInternal> CreateDtlsTransport(
      std::unique_ptr<IceTransportInternal> ice_transport,
      const CryptoOptions& crypto_options,
      const std::string& conn_id) override;
  // 0 while the manager runs with an ICE connection manager, else 2.
  int32_t GetIceRole() const override;
  // The media messages of the connection have no observer here.
  std::shared_ptr<nbr::NBRReliableMessageObserver>
  CreateReliableMessageObserver() override {
    return nullptr;
  }

  // Requests (bus intake runs on the poster's thread). 0 when the send task
  // was posted, -1 when not started.
  int32_t SendSignalingMessageImpl(std::shared_ptr<SignalingRequest> request,
                                   int32_t mode);

  // ConnectionObserver.
  void OnConnecting() override;
  void OnReconnecting() override;
  void OnConnected(const std::string& connection_id) override;
  void OnReconnected(const std::string& connection_id,
                     int64_t interval) override;
  // Publishes the interruption and arms the interruption and loss reports.
  void OnConnectionInterrupted(int32_t reason) override;
  void OnConnectionFailed() override;
  // The peer path stopped ("is_p2p_stopped").
  void OnP2PStopNotice(int32_t reason) override;
  // Messages move to ("is_p2p" true) or from ("is_p2p" false) the peer path.
  void OnP2PStarted() override;
  void OnP2PStopped() override;
  // The IP of the server node the connection uses.
  void OnNetworkInfo(const std::string& ip) override;
  void OnSignalingMessage(const std::string& name,
                          const std::string& body,
                          int32_t channel_type) override;
  // A message of the peer path that its channel decoded itself: published
  // through OnParsedSignalingEvent.
  void OnPushMessage(std::shared_ptr<P2pEvent> message) override;
  // Publishes an event object built elsewhere (type 0x1000f, channel type 1)
  // as it is: not parsed, logged or copied to observers.
  void OnParsedSignalingEvent(std::shared_ptr<SignalingEvent> event);
  void RequestConfiguration() override;
  void OnInterruptedStateChanged(bool interrupted) override;

  // Hands a received message to the media-message callback or the handler
  // of its name.
  void OnDataChannelMessage(const std::string& name,
                            const std::string& body,
                            int32_t channel_type);
  // Publishes the interruption state; returns the previous value.
  bool SetInterrupted(bool interrupted);

  // MediaMsgChannel.
  void SendMediaMsg(
      const std::string& message,
      std::function<void(const std::string& body)> callback) override;
  void SetMediaMsgCallback(
      std::function<void(const std::string& body)> on_func) override;
  MediaMsgChannel* GetMediaMsgChannel() { return this; }

  // Inputs from the engine kit.
  void SetNetworkType(int32_t type);
  // (on, steady-clock ms of the change; 0 when switching off).
  void ChangeCloudProxy(bool on, int64_t change_time_ms);

  // Configuration request
  // One HTTPS POST to "/decision/v1/multi" on every configuration host at
  // each connection attempt; the first good answer becomes the client
  // configuration in force and is persisted ("<prefix>_config_info"). Runs
  // on the signaling queue; the HTTP clients call back on "rtc_http_thread"
  // and only post the handling to the queue (dropped once the manager is
  // gone).
  struct PendingConfigRequest {
    std::string host;
    std::string url;
    std::unique_ptr<AsyncHttpClient> client;
    std::string config_id;
    int64_t start = 0;  // steady ms, taken just before the POST
  };
  // What the request reads of the engine's properties: "rtc.ab_label" and
  // the hosts of the https and http proxy records.
  struct GetConfigEngineInfo {
    std::string ab_label;
    std::string https_proxy_host;
    std::string http_proxy_host;
  };
  using GetConfigEngineInfoReader =
      std::function<GetConfigEngineInfo(const EngineContextRef& engine)>;
  // Installed once by the engine layer (which owns the property store);
  // without it the label and proxy servers read empty.
  static void SetGetConfigEngineInfoReader(GetConfigEngineInfoReader reader);
  // The process-wide default switches (the C exports set them; never back).
  static void SetDefaultEnableQuicGetAccess();
  static void SetDefaultEnableKcpGetAccess();
  static void SetDefaultEnableKcpDataChannel();

  // Replace the built-in factories; before Startup.
  void SetClientConfigStoreFactory(
      std::unique_ptr<ClientConfigStoreFactory> factory);
  void SetHttpClientFactory(std::unique_ptr<AsyncHttpClientFactory> factory);
  // Written by the setters before start, read on the queue after it.
  SignalingSettings* signaling_settings() { return signaling_settings_.get(); }
  // Start-up steps, on the caller's thread before the start task: starts
  // the HTTP I/O thread, loads the configuration ("config_info") and the
  // host list ("config_host"). GetConfig runs them itself when they have
  // not run.
  void StartConfigRequests();
  void LoadClientConfig();
  void LoadConfigHosts();
  // The cache key prefix and the keys.
  std::string ConfigCacheKeyPrefix() const;
  // The configuration in force (the model's defaults before the load).
  ClientConfig GetClientConfig();
  std::vector<std::string> GetCachedConfigHosts();
  // Started at each connection attempt (signaling queue).
  void GetConfig();
  void SendGetConfigRequests();
  // HTTP I/O thread callbacks: each only posts its handling to the
  // signaling queue, guarded so that it is dropped once the manager is
  // gone. They touch no member (and take no lock of the manager), so a
  // callback never waits for the manager's destruction.
  struct ConfigCallbackTarget {
    std::weak_ptr<TaskQueue> queue;
    SharedObserverRef guard;
  };
  static void OnGetConfigResponse(const ConfigCallbackTarget& target,
                                  const std::string& config_id,
                                  int32_t code,
                                  const std::string& body);
  static void OnGetConfigPhase(const ConfigCallbackTarget& target,
                               const std::string& config_id,
                               int32_t event,
                               int64_t elapsed_ms,
                               const std::string& message);
  static void OnGetConfigProxyState(const ConfigCallbackTarget& target,
                                    const std::string& config_id,
                                    int32_t code);
  // Queue steps.
  void HandleGetConfigResponse(const std::string& config_id,
                               int32_t code,
                               const std::string& body,
                               int64_t end_time_ms);
  void HandleGetConfigPhase(const std::string& config_id,
                            int32_t event,
                            int64_t elapsed_ms,
                            const std::string& message);
  void ReportGetConfigProxyState(int32_t code);
  void ApplyClientConfig(const std::string& host, const ClientConfig& config);
  void NotifyConfigNetwork(const std::string& host);
  void LogGetConfigRequest(const PendingConfigRequest& request,
                           const std::string& body);
  void LogGetConfigResult(const PendingConfigRequest& request,
                          const std::string& message,
                          int32_t code,
                          int64_t end_time_ms);
  void LogGetConfigPhase(const PendingConfigRequest& request,
                         int32_t event,
                         int64_t elapsed_ms,
                         const std::string& message);
  // The stop task's part: logs every pending request with -1 "user_cancel"
  // and cancels it; the entries stay until their answers or the next
  // shutdown.
  void CancelConfigRequestsForStop();
  // The shutdown task's part: drops the pending requests without logs.
  void DropConfigRequests();
  // The cloud-proxy change's part: logs every pending request with -1
  // "cloud_proxy_start_change", cancels and removes it, and stores the
  // model's default configuration.
  void ResetConfigForCloudProxyChange();
  // For tests (signaling queue): the ids in flight and the time-out.
  std::vector<std::string> PendingConfigIds();
  int32_t config_request_timeout_ms() const {
    return config_request_timeout_ms_;
  }
  bool awaiting_config() const { return awaiting_config_; }

 private:
  int64_t ConfigNowMs();
  GetConfigEngineInfo ReadGetConfigEngineInfo();

  // Declared before the pending requests so that their clients go first.
  std::unique_ptr<SignalingSettings> signaling_settings_ =
      std::make_unique<SignalingSettings>();
  std::unique_ptr<ClientConfigStoreFactory> store_factory_ =
      std::make_unique<ClientConfigStoreFactory>();
  std::unique_ptr<AsyncHttpClientFactory> http_client_factory_ =
      std::make_unique<AsyncHttpClientFactory>();
  std::unique_ptr<HttpIoThread> http_io_thread_ =
      std::make_unique<HttpIoThread>();
  // Queue-only (and the start-up steps before the start task).
  std::unique_ptr<ClientConfigStore> client_config_store_;
  std::unique_ptr<ConfigHostStore> config_host_store_;
  std::map<std::string, PendingConfigRequest> pending_config_requests_;
  bool awaiting_config_ = true;
  int32_t config_request_timeout_ms_ = 6000;
  // Set by the stop step: the entries it left are cancelled and will never
  // be answered, so the next GetConfig drops them instead of waiting.
  bool config_requests_cancelled_ = false;

 public:
  // End of the configuration request block.

  // The requests taken from the bus, oldest first, at most the last
  // kRequestJournalSize of them; for diagnostics and tests.
  static constexpr size_t kRequestJournalSize = 256;
  std::vector<std::shared_ptr<SignalingRequest>> requests();
  void ClearRequests();
  // Connect requests (0x1002a) taken.
  int32_t connect_requests() const { return connect_requests_.load(); }

  // Test seams: the delayed-task hooks and the steady clock (nanoseconds);
  // install before Startup. Empty functions restore the defaults.
  void SetDelayHookForTesting(DelayHook post, CancelHook cancel);
  void SetClockForTesting(std::function<int64_t()> steady_ns);
  // The ICE connection manager, for tests; null outside start..shutdown.
  // Use only on the signaling queue.
  ICEConnectionManager* ice_connection_manager_for_testing() {
    return ice_.get();
  }
  // The delayed-task ids of the interruption and loss reports.
  int64_t interruption_timer_id() const { return interruption_timer_id_; }
  int64_t loss_timer_id() const { return loss_timer_id_; }

 private:
  using AckHandler =
      std::function<void(const std::string& body,
                         const std::shared_ptr<SignalingRequest>& request)>;
  using PushHandler =
      std::function<void(const std::string& body, int32_t channel_type)>;

  void SubscribeBus();
  void OnConnectRequest();
  void OnRequestBusMessage(const BusMessage& message, int32_t mode);
  void OnRtmRequestBusMessage(const BusMessage& message);
  void OnRegisterAckObserver(const BusMessage& message);
  void OnRegisterPushObserver(const BusMessage& message);

  void PostGuardedTask(const SourceLocation& location,
                       std::function<void()> task);
  void PostGuardedDelayedTask(const SourceLocation& location,
                              int64_t delay_ns,
                              std::function<void()> task,
                              int64_t task_id);
  void CancelDelayedTask(int64_t task_id);
  int64_t SteadyNs();

  void StartTask();
  void SendTask(const std::shared_ptr<SignalingRequest>& request, int32_t mode);

  // Requests and acknowledgements.
  void InitAckHandlers();
  std::function<void(const std::string&)> MakeAckCallback(
      const std::shared_ptr<SignalingRequest>& request);
  // Runs `ask` on the ICE connection manager from the signaling queue; any
  // thread, waits at most the RTT wait.
  int32_t AskIceConnectionManager(
      const char* operation,
      std::function<int32_t(ICEConnectionManager*)> ask);
  ICEConnectionManager::SendResultCallback MakeSendResultCallback(
      const std::shared_ptr<SignalingRequest>& request);
  void OnSignalingAck(int32_t ack_kind,
                      const std::string& body,
                      const std::shared_ptr<SignalingRequest>& request);
  void LogSendSignalingMsg(const std::string& name, const std::string& body);
  void LogRecvSignalingMsgAck(const std::string& name,
                              const std::string& body,
                              int64_t send_time_ns);
  void NotifyAckObservers(uint32_t kind, const std::string& body);

  // Pushed events.
  void InitPushEventHandlers();
  void OnSignalingEvent(int32_t kind,
                        const std::string& body,
                        int32_t channel_type);
  void LogRecvSignalingEvent(const std::string& name, const std::string& body);
  void NotifyPushObservers(const std::string& name, const std::string& body);
  void OnReceivedMediaMsgFunction(const std::string& body);

  // Connection notices.
  void PublishNotice(int32_t sig_name,
                     const char* param_name = nullptr,
                     std::shared_ptr<struct BusParam> param = nullptr);
  void PublishCallback(int32_t callback_id, int32_t interval_ms = -1);
  void PublishP2PState(int32_t state, const char* name, bool value);
  void CancelPendingReports();
  void ReportConnectionInterrupted(int32_t reason);
  void OnConnectionLost();
  int64_t IceTimeoutMs();

  std::string RoomKey();
  // Start-up: the configuration host store follows the custom hosts unless
  // both lists hold the same hosts (as multisets).
  void SyncConfigHosts();
  static bool SameHostMultiset(std::vector<std::string> a,
                               std::vector<std::string> b);
  // The common step of the setters: log, refuse while started, record.
  bool BeginSetter(const char* method,
                   const std::string& log_text,
                   const std::string& value);

  SharedObserver guard_;
  std::atomic<bool> started_{false};
  rtc::Thread* network_;
  std::unique_ptr<ICEConnectionManagerFactory> ice_factory_;
  std::shared_ptr<TaskQueue> queue_;
  // Queue-only from the start task until Shutdown.
  std::unique_ptr<ICEConnectionManager> ice_;
  // Whether ice_ is set, for readers off the queue.
  std::atomic<bool> has_ice_{false};
  std::map<int32_t, AckHandler> ack_handlers_;
  std::map<std::string, PushHandler> push_event_handlers_;

  // Queue-only report state.
  bool interruption_notified_ = false;
  int64_t interruption_timer_id_;
  std::atomic<int64_t> interruption_timeout_ms_{0};
  bool loss_notified_ = false;
  int64_t loss_timer_id_;
  std::atomic<int64_t> loss_timeout_ms_{0};

  std::mutex media_callback_mutex_;
  std::function<void(const std::string&)> nbr_media_msg_callback_;

  std::mutex observer_mutex_;
  std::set<uint32_t> ack_observer_kinds_;
  std::set<std::string> push_observer_names_;

  std::atomic<int32_t> connection_state_{0};
  std::atomic<bool> cloud_proxy_on_{false};
  std::atomic<int64_t> cloud_proxy_change_time_ms_{0};
  std::atomic<bool> cloud_proxy_changing_{false};
  // Queue-only.
  bool multi_link_present_ = false;
  CellularEnhancementConfig multi_link_;

  EngineContextRef engine_;
  std::atomic<bool> interrupted_{true};

  std::mutex journal_mutex_;
  std::deque<std::shared_ptr<SignalingRequest>> journal_;
  std::atomic<int32_t> connect_requests_{0};

  std::mutex seam_mutex_;
  DelayHook delay_hook_;
  CancelHook cancel_hook_;
  std::function<int64_t()> clock_;
};

// The component hooks of slot 29. Create does nothing when the slot is
// taken or when there is no network component (slot 26); the others do
// nothing when the slot is empty. Destroy shuts the manager down and empties
// the slot; pointers obtained earlier keep the object alive.
void CreateSignalingManager(const EngineContextRef& engine);
void StartSignalingManager(const EngineContextRef& engine);
void StopSignalingManager(const EngineContextRef& engine);
void DestroySignalingManager(const EngineContextRef& engine);
// The manager of slot 29; empty when there is none or the engine is gone.
std::shared_ptr<SignalingManager> GetSignalingManager(
    const EngineContextRef& engine);

// Posts an acknowledgement of `request` (type 0x1000d) on the engine's bus.
void PublishSignalingAck(const EngineContextRef& engine,
                         const std::shared_ptr<SignalingAck>& ack,
                         const std::shared_ptr<SignalingRequest>& request);
// Posts a pushed event (type 0x1000f) on the engine's bus; `channel_type` 0
// from the server node, 1 from the direct peer path.
void PublishSignalingEvent(const EngineContextRef& engine,
                           const std::shared_ptr<SignalingEvent>& event,
                           int32_t channel_type = 0);

}  // namespace vexo

#endif  // ROOM_CONNECTION_SIGNALING_MANAGER_H_
