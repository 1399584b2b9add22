// The full ICE connection manager: construction, connect, retry and stop,
// the access caches, opening channels and the channel state events.
#include <json/json.h>

#include <algorithm>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/rtc/basic_packet_socket_factory.h"
#include "base/rtc/network.h"
#include "base/rtc/thread.h"
#include "pc/dtls_srtp/dtls_transport_internal.h"
#include "room/connection/ice_connection_manager.h"
#include "room/connection/signaling_settings.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/rtc_sdk_callback_report.h"

namespace vexo {
namespace ice_connection_manager_connect {

constexpr char kFile[] = "ice_connection_manager";
constexpr char kConnTag[] = "Conn";

const char* const kReasonNames[kConnectionEventReasonCount] = {
    "connecting",
    "connected",
    "reconnecting",
    "reconnected",
    "get_access_failed",
    "ice_failed",
    "datachannel_closed",
    "node_change",
    "timeout",
    "user_cancel",
    "stop_p2p",
    "start_p2p",
    "request_blocked",
    "stop_connect_to_invalid_ms",
    "cloud_proxy_start_change"};

std::string FirstPublicIp(const AccessNode& node) {
  return node.publicIPs.empty() ? std::string() : node.publicIPs[0].ip;
}

}  // namespace ice_connection_manager_connect

#define CONN_LOG(severity, function)                                   \
  EngineLogMessage(                                                    \
      (severity),                                                      \
      SourceLocation(ice_connection_manager_connect::kFile, __LINE__), \
      (function), ice_connection_manager_connect::kConnTag)

const char* ConnectionEventReasonName(int32_t reason) {
  if (reason < 0 || reason >= kConnectionEventReasonCount)
    return "";
  return ice_connection_manager_connect::kReasonNames[reason];
}

ICEConnectionManager::ICEConnectionManager(const EngineContextRef& engine,
                                           std::shared_ptr<TaskQueue> queue,
                                           ICEConnectionManagerDeps deps)
    : engine_(engine),
      queue_(std::move(queue)),
      codec_(std::make_unique<SignalingFrameCodec>()),
      deps_(std::make_unique<ICEConnectionManagerDeps>(std::move(deps))),
      guard_(this) {
  ice_timeout_task_id_ = TaskQueue::NextTaskId();
  monitor_task_id_ = TaskQueue::NextTaskId();
  transport_stats_task_id_ = TaskQueue::NextTaskId();
  const ClientTransportConfig config = Config();
  transport_stats_interval_ms_ =
      config.transportStatsFreq.transport_stats_freq_high;
  interrupted_threshold_ =
      config.interruptStateConfig.interrupted_state_threshold;
  connected_threshold_s_ =
      static_cast<uint32_t>(
          config.interruptStateConfig.connected_state_threshold) /
      static_cast<uint32_t>(monitor_interval_ms_);
  if (!deps_->kcp_client_factory)
    deps_->kcp_client_factory = std::make_unique<KcpGetAccessClientFactory>();
  if (!deps_->channel_factory)
    deps_->channel_factory = std::make_unique<ICEChannelFactory>();
  if (!deps_->access_cache_factory)
    deps_->access_cache_factory = std::make_unique<AccessCacheFactory>();
  InitNetworkObjects(config);
  InitAccessCaches();
  CheckUpdateAccessCache();
  InitPortAllocator();
  CreateDetectors();
  ConnectNetworkSignal();
}

void ICEConnectionManager::InitNetworkObjects(
    const ClientTransportConfig& config) {
  if (!deps_->kcp_session) {
    KcpSessionConfig kcp;
    kcp.loop_interval_ms = config.kcp.kcp_loop_interval;
    kcp.mtu = config.kcp.kcp_mtu;
    owned_kcp_session_ = std::make_unique<KcpSession>(kcp);
    deps_->kcp_session = owned_kcp_session_.get();
  }
  rtc::Thread* network = deps_->network_thread;
  if (!network || deps_->port_allocator)
    return;
  network->Invoke<void>(RTC_FROM_HERE, [this, network] {
    if (!deps_->network_manager) {
      owned_network_manager_ =
          std::make_unique<rtc::EnumeratingNetworkManager>();
      deps_->network_manager = owned_network_manager_.get();
    }
    if (!deps_->socket_factory) {
      owned_socket_factory_ =
          std::make_unique<BasicPacketSocketFactory>(network);
      deps_->socket_factory = owned_socket_factory_.get();
    }
  });
}

int64_t ICEConnectionManager::SteadyMs() const {
  return deps_ && deps_->steady_ms ? deps_->steady_ms() : SteadyNowMs();
}

int64_t ICEConnectionManager::WallMs() const {
  if (deps_ && deps_->wall_ms)
    return deps_->wall_ms();
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

void ICEConnectionManager::PostTask(std::function<void()> task) {
  if (queue_) {
    queue_->PostTask(
        SourceLocation(ice_connection_manager_connect::kFile, __LINE__),
        guard_.Guard(std::move(task)));
  }
}

void ICEConnectionManager::PostDelayed(int64_t delay_ms,
                                       int64_t task_id,
                                       std::function<void()> task) {
  std::function<void()> guarded = guard_.Guard(std::move(task));
  if (deps_ && deps_->post_delayed) {
    deps_->post_delayed(delay_ms, task_id, std::move(guarded));
    return;
  }
  if (task_id >= 0)
    queue_->CancelTask(task_id);
  queue_->PostDelayedTask(
      SourceLocation(ice_connection_manager_connect::kFile, __LINE__),
      delay_ms * 1000000, std::move(guarded), task_id);
}

void ICEConnectionManager::CancelDelayed(int64_t task_id) {
  if (deps_ && deps_->cancel_delayed) {
    deps_->cancel_delayed(task_id);
    return;
  }
  if (queue_ && task_id >= 0)
    queue_->CancelTask(task_id);
}

ClientTransportConfig ICEConnectionManager::Config() const {
  if (deps_ && deps_->config_provider)
    return deps_->config_provider();
  return ClientTransportConfig();
}

std::string ICEConnectionManager::AccessCacheKey(
    const SignalingSettings& settings,
    const std::string& suffix) {
  std::string key = settings.GetAppId() + "_";
  const std::string vendor =
      settings.GetVendorType() != 0 ? settings.GetVendorName() : std::string();
  if (!settings.GetKaChannel().empty() || !vendor.empty()) {
    key += settings.GetKaChannel() + "_" + vendor + "_";
  } else {
    key += settings.GetEnvName() + "_";
  }
  key += SignalingSettings::GetDefaultTag();
  if (!settings.GetEnableKAMedia())
    key += "_no_ka";
  return key + "_" + suffix;
}

void ICEConnectionManager::InitAccessCaches() {
  static const SignalingSettings kNoSettings;
  const SignalingSettings& settings =
      deps_->settings ? *deps_->settings : kNoSettings;
  const std::string access_key = AccessCacheKey(settings, "access_info");
  CONN_LOG(kEngineLogInfo, "InitAccessCache")
      << "Init access cache, key: " << access_key;
  access_cache_ = deps_->access_cache_factory->CreateAccessCache(access_key);
  if (access_cache_)
    access_cache_->LoadAll();
  const std::string host_key = AccessCacheKey(settings, "access_hosts");
  CONN_LOG(kEngineLogInfo, "InitAccessHostCache")
      << "Init access host cache, key: " << host_key;
  access_host_cache_ =
      deps_->access_cache_factory->CreateAccessHostCache(host_key);
  if (access_host_cache_)
    access_host_cache_->Load();
}

void ICEConnectionManager::CheckUpdateAccessCache() {
  if (!access_cache_ || !access_host_cache_ || !deps_->settings)
    return;
  const SignalingSettings& settings = *deps_->settings;
  std::vector<std::string> custom = settings.GetCustomAccessHosts();
  std::vector<std::string> cached = access_host_cache_->GetInfo().accessHosts;
  std::vector<std::string> custom_sorted = custom;
  std::sort(custom_sorted.begin(), custom_sorted.end());
  std::sort(cached.begin(), cached.end());
  if (custom_sorted == cached) {
    if (!cached.empty())
      access_host_cache_->SetAccessHosts(
          access_host_cache_->GetInfo().accessHosts);
  } else {
    CONN_LOG(kEngineLogInfo, "CheckUpdateAccessCache")
        << "Check update access cache, different access host";
    access_cache_->ClearAll();
    access_host_cache_->SetAccessHosts(custom);
  }
  const std::string custom_ip = settings.GetCustomMediaServerIP();
  const std::string cached_ip = access_host_cache_->GetMediaServer();
  if (!custom_ip.empty() && custom_ip != cached_ip) {
    CONN_LOG(kEngineLogInfo, "CheckUpdateAccessCache")
        << "Check update access cache, different media server ip"
        << ", set_media_ip: " << custom_ip
        << ", cached_media_ip: " << cached_ip;
    access_cache_->ClearAll();
    access_host_cache_->SetMediaServer(custom_ip);
    return;
  }
  if (!cached_ip.empty())
    access_host_cache_->SetMediaServer(cached_ip);
}

bool ICEConnectionManager::NodesValid() const {
  return access_cache_ && access_cache_->IsNodesValid();
}

bool ICEConnectionManager::ExpiredNodesUsable() const {
  if (!access_cache_)
    return false;
  const ClientIceConfig ice = Config().ice;
  const AccessNodeList& nodes = access_cache_->GetNodes();
  return ice.enable_try_connect_invalid_nodes && !nodes.nodes.empty() &&
         nodes.updateTs + static_cast<int64_t>(
                              ice.discard_invalid_nodes_after_last_update) >=
             WallMs() / 1000;
}

void ICEConnectionManager::CopyClientTimeouts(
    const ClientTransportConfig& config) {
  const ClientTimeoutConfig& t = config.clientTimeoutConfig;
  if (t.get_access_timeout >= 3000 && t.get_access_timeout <= 30000)
    get_access_timeout_ms_ = t.get_access_timeout;
  if (t.ice_timeout >= 5000 && t.ice_timeout <= 30000)
    ice_timeout_ms_ = t.ice_timeout;
  if (t.update_cache_timeout >= 600000)
    update_cache_timeout_ms_ = t.update_cache_timeout;
  if (t.print_stats_interval >= 1000)
    print_stats_interval_ms_ = t.print_stats_interval;
}

void ICEConnectionManager::Connect() {
  ReportPeerMode(false);
  connect_wanted_ = false;
  ++connect_count_;
  retry_pending_ = false;
  const ClientTransportConfig config = Config();
  CopyClientTimeouts(config);

  conn_session_id_ = CreateRandomHexString32();
  connect_start_ms_ = SteadyMs();
  const bool valid = NodesValid();
  is_cache_ = valid;
  is_reconnect_ = connect_count_ > 1;
  is_stale_cache_ = false;
  srtp_profile_ = config.srtpProfile;
  bool empty_key = false;
  if (access_cache_) {
    for (const AccessNode& node : access_cache_->GetNodes().nodes)
      empty_key = empty_key || node.msgKey256.empty();
  }
  if (!valid || empty_key)
    srtp_profile_ = 1;
  data_channel_type_ = 1;
  SetTelemetryConnSessionId(engine_, conn_session_id_);
  SetTelemetryConnectionKind(engine_, 2);

  LogConnectionEvent(
      connect_count_ == 1 ? kReasonConnecting : kReasonReconnecting,
      ConnectionEventReasonName(connect_count_ == 1 ? kReasonConnecting
                                                    : kReasonReconnecting),
      0);
  if (connect_count_ == 1)
    PostDelayed(update_cache_timeout_ms_, -1, [this] { AccessRefreshTask(); });

  if (valid) {
    is_cache_ = !pushed_nodes_pending_;
    is_stale_cache_ = false;
    OpenChannels();
    pushed_nodes_pending_ = false;
  } else if (pushed_nodes_pending_) {
    is_cache_ = false;
    is_stale_cache_ = false;
    OpenChannels();
    pushed_nodes_pending_ = false;
  } else if (ExpiredNodesUsable()) {
    is_cache_ = true;
    is_stale_cache_ = true;
    OpenChannels();
  }
  GetAccessFanOut(0);
  if (connection_observer_) {
    connection_observer_->RequestConfiguration();
    if (connect_count_ == 1)
      connection_observer_->OnConnecting();
    else
      connection_observer_->OnReconnecting();
  }
}

void ICEConnectionManager::AccessRefreshTask() {
  // Renews the caches when the last fan-out is at least ten minutes old.
  if (static_cast<uint32_t>(SteadyMs()) -
          static_cast<uint32_t>(get_access_start_ms_) >=
      600000u) {
    GetAccessFanOut(1);
  }
  PostDelayed(update_cache_timeout_ms_, -1, [this] { AccessRefreshTask(); });
}

void ICEConnectionManager::Disconnect() {
  int32_t reason = kReasonUserCancel;
  if (cloud_proxy_changed_) {
    cloud_proxy_changed_ = false;
    reason = kReasonCloudProxyStartChange;
  }
  if (connect_count_ != 0 && !connected_ && !conn_session_id_.empty()) {
    LogConnectionEvent(reason, ConnectionEventReasonName(reason),
                       SteadyMs() - connect_start_ms_);
  }
  for (auto& entry : report_requests_) {
    if (entry.second.client)
      entry.second.client->Stop();
  }
  report_requests_.clear();
  EndPendingRequests(reason);
  StopConnections();
  connect_wanted_ = true;
}

void ICEConnectionManager::EndPendingRequests(int32_t reason) {
  const int64_t now = SteadyMs();
  for (const auto& entry : get_access_requests_) {
    const GetAccessRequest& r = entry.second;
    LogGetAccessEvent(r.host, r.ip, r.url, r.request_id, -10012,
                      ConnectionEventReasonName(reason), now - r.send_ms,
                      r.protocol == 1 ? 5 : 1);
  }
  for (const auto& entry : kcp_get_access_requests_) {
    const KcpGetAccessRequest& r = entry.second;
    LogGetAccessEvent(r.host, std::string(), r.url, r.request_id, -10012,
                      ConnectionEventReasonName(reason), now - r.send_ms, 3);
  }
}

void ICEConnectionManager::ClearRequests() {
  for (auto& entry : get_access_requests_) {
    if (entry.second.client)
      entry.second.client->Stop();
  }
  get_access_requests_.clear();
  for (auto& entry : kcp_get_access_requests_) {
    if (entry.second.client)
      entry.second.client->ResetClient();
  }
  kcp_get_access_requests_.clear();
  std::fill(std::begin(first_answer_), std::end(first_answer_), true);
}

void ICEConnectionManager::StopConnections() {
  CONN_LOG(kEngineLogInfo, "StopConnections")
      << "ICE connect stop, conn_session_id: " << conn_session_id_;
  CancelDelayed(ice_timeout_task_id_);
  ClearRequests();
  DetachP2PSession();
  std::shared_ptr<ICEChannel> current = current_channel();
  if (current)
    current->Stop();
  SetCurrentChannel(nullptr);
  std::vector<std::shared_ptr<ICEChannel>> channels;
  channels.swap(channels_);
  for (const auto& channel : channels)
    channel->Stop();
  ResetConnectionContext();
}

void ICEConnectionManager::ResetConnectionContext() {
  conn_session_id_.clear();
  connect_start_ms_ = 0;
  is_cache_ = false;
  is_reconnect_ = false;
  is_stale_cache_ = false;
  contexts_.clear();
  pending_acks_.clear();
  connected_ = false;
  SetTelemetryMediaServerIp(engine_, std::string());
  SetTelemetryConnectionId(engine_, std::string());
  SetTelemetryConnSessionId(engine_, std::string());
  has_last_multi_link_config_ = false;
  multi_link_stopped_ = false;
  CONN_LOG(kEngineLogInfo, "ResetConnectionContext")
      << "ResetConnectionContext invoked";
  SetTelemetryMultiLinkSwitches(engine_, std::vector<int32_t>());
}

void ICEConnectionManager::Retry(int32_t reason,
                                 const std::string& message,
                                 bool immediate) {
  if (retry_pending_) {
    CONN_LOG(kEngineLogInfo, "Retry")
        << "Retry bails out, reason: " << reason << ", message: " << message;
    return;
  }
  retry_pending_ = true;
  CONN_LOG(kEngineLogInfo, "Retry")
      << "Retry connecting, reason: " << reason << ", message: " << message;
  if (!connected_)
    LogConnectionEvent(reason, message, SteadyMs() - connect_start_ms_);
  EndPendingRequests(reason);
  StopConnections();
  if (get_access_blocked_ && !NodesValid() && !ExpiredNodesUsable() &&
      !pushed_nodes_pending_) {
    retry_pending_ = false;
    connect_wanted_ = true;
    if (connection_observer_)
      connection_observer_->OnConnectionFailed();
    return;
  }
  PostDelayed(immediate ? 0 : retry_delay_ms_, -1, [this] {
    if (retry_delay_ms_ <= 1999)
      retry_delay_ms_ *= 2;
    Connect();
  });
}

void ICEConnectionManager::SetCloudProxyEnabled(bool enabled) {
  cloud_proxy_enabled_ = enabled;
  cloud_proxy_changed_ = true;
  Disconnect();
  if (connection_observer_)
    connection_observer_->OnConnectionInterrupted(3);
  if (access_cache_)
    access_cache_->ClearNodes();
}

bool ICEConnectionManager::ResumeGetAccess() {
  // A room joins: it hears the causes of the next failed attempts.
  reported_causes_.clear();
  if (!get_access_blocked_)
    return false;
  get_access_blocked_ = false;
  return !current_channel() && channels_.empty() && !retry_pending_;
}

void ICEConnectionManager::NotifyNetworkChange(int32_t network_type) {
  PostTask([this, network_type] {
    std::shared_ptr<ICEChannel> channel = current_channel();
    if (channel)
      channel->OnNetworkChangeDetected(network_type);
  });
}

int32_t ICEConnectionManager::GetSecurityMode() {
  std::lock_guard<std::recursive_mutex> lock(channel_mutex_);
  return current_channel_ ? current_channel_->GetSecurityMode() : 0;
}

std::shared_ptr<ICEChannel> ICEConnectionManager::current_channel() const {
  std::lock_guard<std::recursive_mutex> lock(channel_mutex_);
  return current_channel_;
}

void ICEConnectionManager::SetCurrentChannel(
    std::shared_ptr<ICEChannel> channel) {
  std::shared_ptr<ICEChannel> old;
  {
    std::lock_guard<std::recursive_mutex> lock(channel_mutex_);
    old = std::move(current_channel_);
    current_channel_ = std::move(channel);
  }
  // The old channel is released outside the lock.
}

std::shared_ptr<ICEChannel> ICEConnectionManager::FindChannel(
    const std::string& id) const {
  std::shared_ptr<ICEChannel> current = current_channel();
  if (current && (id.empty() || current->GetConnectionId() == id))
    return current;
  for (const auto& channel : channels_) {
    if (channel->GetConnectionId() == id)
      return channel;
  }
  return nullptr;
}

bool ICEConnectionManager::IsCurrentChannel(const std::string& id) const {
  std::shared_ptr<ICEChannel> current = current_channel();
  return current && (id.empty() || current->GetConnectionId() == id);
}

std::shared_ptr<ICEChannel> ICEConnectionManager::TakeChannel(
    const std::string& id) {
  for (auto it = channels_.begin(); it != channels_.end(); ++it) {
    if ((*it)->GetConnectionId() == id) {
      std::shared_ptr<ICEChannel> channel = *it;
      channels_.erase(it);
      return channel;
    }
  }
  return nullptr;
}

void ICEConnectionManager::OpenChannels() {
  PostDelayed(ice_timeout_ms_, ice_timeout_task_id_,
              [this] { OnIceTimeout(); });
  if (connect_count_ == 1) {
    // The statistics of the first attempt keep running for the manager's
    // life.
    PostDelayed(1000, -1, [this] { PrintStatsTask(); });
    PostDelayed(1000, transport_stats_task_id_,
                [this] { TransportStatsTask(); });
  }
  current_open_index_ = open_index_;
  ++open_index_;
  const ClientTransportConfig config = Config();
  const AccessNodeList nodes =
      access_cache_ ? access_cache_->GetNodes() : AccessNodeList();
  if (!nodes.nodes.empty()) {
    // Preset keys: 5 for profile 8, 4 for 7, 3 for 1; else DTLS-SRTP or
    // none.
    const AccessNode& first = nodes.nodes[0];
    int32_t kind = first.srtp ? 1 : 0;
    if (first.sdes) {
      kind = srtp_profile_ == 8   ? 5
             : srtp_profile_ == 7 ? 4
             : srtp_profile_ == 1 ? 3
                                  : 0;
    }
    SetTelemetryEncryptionKind(engine_, kind);
  }
  const std::string batch_id = CreateRandomHexString32();
  Json::Value conf(Json::objectValue);
  conf["sctp"] = config.sctp.ToJson();
  conf["ice"] = config.ice.ToJson();
  conf["clientTimeoutConfig"] = config.clientTimeoutConfig.ToJson();
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  const std::string conf_text = Json::writeString(writer, conf);

  const bool has_section_config = !config.multi_link.IsEmpty();
  CellularEnhancementConfig section;
  section.audio = {config.multi_link.audio.present,
                   config.multi_link.audio.value};
  section.video = {config.multi_link.video.present,
                   config.multi_link.video.value};
  section.screen_audio = {config.multi_link.screen_audio.present,
                          config.multi_link.screen_audio.value};
  section.screen_video = {config.multi_link.screen_video.present,
                          config.multi_link.screen_video.value};
  section.message = {config.multi_link.message.present,
                     config.multi_link.message.value};
  section.origin = 2;
  const bool message_multi_link =
      has_section_config && section.message.present && section.message.value;

  CONN_LOG(kEngineLogInfo, "OpenChannels")
      << "OpenChannels, nodes_are_valid: " << (NodesValid() ? 1 : 0);
  std::string proxy_server;
  if (deps_->settings) {
    if (auto proxy = deps_->settings->GetProxyInfo(2))
      proxy_server = proxy->host + ":" + std::to_string(proxy->port);
  }
  for (const AccessNode& node : nodes.nodes) {
    std::unique_ptr<ICEChannel> created = deps_->channel_factory->Create(
        port_allocator_, deps_->network_thread, queue_, deps_->kcp_session,
        node, data_channel_type_, srtp_profile_, message_multi_link);
    if (!created)
      continue;
    std::shared_ptr<ICEChannel> channel(std::move(created));
    channel->SetChannelObserver(this);
    channel->SetEngineContext(engine_);
    std::weak_ptr<ICEChannel> weak = channel;
    channel->SetMessageCallbacks(
        [this](std::vector<char> segment, int32_t kind) {
          std::shared_ptr<ICEChannel> current = current_channel();
          if (!current)
            return;
          SendOnChannel(current, "rtm",
                        std::string(segment.begin(), segment.end()),
                        kind == 2 ? 2 : (kind == 1 ? 1 : 0), nullptr, nullptr);
        },
        [this](std::shared_ptr<P2pEvent> message) {
          if (connection_observer_)
            connection_observer_->OnPushMessage(std::move(message));
        });
    channel->SetIceConfig(config.ice, false);
    channel->SetSctpConfig(config.sctp);
    channel->SetDataChannelTimeouts(
        static_cast<int32_t>(config.kcp.p2s_kcp_rcv_timeout),
        config.kcp.p2s_rtm_rcv_timeout, config.kcp.kcp_snd_max_trans);
    channels_.push_back(channel);
    ConnectionContext context;
    context.channel_id = channel->GetConnectionId();
    context.batch_id = batch_id;
    context.ip = ice_connection_manager_connect::FirstPublicIp(node);
    context.media_id = node.mediaID;
    context.is_dtls = node.srtp;
    context.is_sdes = node.sdes;
    context.start_ms = SteadyMs();
    context.key_size = static_cast<int32_t>(channel->GetMessageKey().size());
    context.proxy_server = proxy_server;
    contexts_[context.channel_id] = context;
    LogICEConnectEvent(context, 0, conf_text, 0, 0);
    channel->Start();
    channel->SetConnectParameter();
  }
  if (has_multi_link_config_ && !multi_link_config_.IsEmpty())
    SetMultiLinkConfig(multi_link_config_);
  if (has_section_config)
    SetMultiLinkConfig(section);
}

void ICEConnectionManager::OnIceTimeout() {
  std::vector<std::shared_ptr<ICEChannel>> left;
  left.swap(channels_);
  const int64_t now = SteadyMs();
  for (const auto& channel : left) {
    const std::string id = channel->GetConnectionId();
    auto context = contexts_.find(id);
    if (context != contexts_.end()) {
      LogICEConnectEvent(context->second, 7, "timeout",
                         now - context->second.start_ms,
                         now - context->second.start_ms);
    }
    AddIceFailedFeedback(channel->GetNode());
    if (context != contexts_.end())
      context->second.message = "timeout";
    if (IsCurrentChannel(id) && current_channel() == channel)
      LoseCurrentChannel(2);
  }
  if (!left.empty())
    ReportConnectionResults();
  if (current_channel())
    SendFeedback();
  else
    Retry(kReasonTimeout, "timeout", false);
}

void ICEConnectionManager::LoseCurrentChannel(int32_t interrupt_reason) {
  DetachP2PSession();
  std::shared_ptr<ICEChannel> current = current_channel();
  if (current)
    current->Stop();
  SetCurrentChannel(nullptr);
  if (connection_observer_)
    connection_observer_->OnConnectionInterrupted(interrupt_reason);
}

void ICEConnectionManager::OnDataChannelState(const std::string& id,
                                              int32_t state) {
  PostTask([this, id, state] {
    if (contexts_.find(id) == contexts_.end()) {
      CONN_LOG(kEngineLogWarning, "OnDataChannelState")
          << "OnDataChannelState, can't find connnection id, conn_id: " << id
          << ", state: " << state;
      return;
    }
    LogDataChannelState(id, state);
    if (state == 3)
      OnChannelClosed(id, kReasonDataChannelClosed);
    else if (state == 1)
      OnChannelOpened(id);
  });
}

void ICEConnectionManager::OnIceConnectionChange(const std::string& id,
                                                 int32_t state) {
  PostTask([this, id, state] {
    auto context = contexts_.find(id);
    if (context == contexts_.end()) {
      CONN_LOG(kEngineLogWarning, "operator()")
          << "OnIceConnectionChange, can't find connnection id, conn_id: " << id
          << ", state: " << state;
      return;
    }
    static const char* const kNames[] = {
        "NEW",    "CHECKING",     "CONNECTED", "COMPLETED",
        "FAILED", "DISCONNECTED", "CLOSED"};
    LogIceConnectState(id, state, state >= 0 && state < 7 ? kNames[state] : "");
    if (state == kIceChannelDisconnected) {
      // The transport may recover: only the fast statistics and the
      // network detection start.
      LogTransportStats();
      MaybeStartNetDetect();
    } else if (state == kIceChannelFailed) {
      OnChannelClosed(id, kReasonIceFailed);
    } else if (state == kIceChannelConnected && data_channel_type_ == 1) {
      context = contexts_.find(id);
      if (context != contexts_.end() && context->second.open_pending) {
        context->second.open_pending = false;
        LogDataChannelState(id, 1);
        OnChannelOpened(id);
      }
    }
  });
}

void ICEConnectionManager::OnDtlsHandshakeState(const std::string& id,
                                                int32_t state) {
  PostTask([this, id, state] {
    LogDtlsTransportState(id, state);
    // The node ended DTLS (a close alert): the data channel inside it is
    // gone, and a KCP data channel reports no close of its own. The channel
    // closes now rather than when its ICE checks finally fail.
    if (state == kDtlsClosed && !id.empty() && contexts_.count(id) &&
        FindChannel(id))
      OnChannelClosed(id, 6);
  });
}

void ICEConnectionManager::OnDtlsHandshakeError(const std::string& id,
                                                const std::string&) {
  PostTask([this, id] {
    auto context = contexts_.find(id);
    if (context == contexts_.end())
      return;
    const int64_t now = SteadyMs();
    LogICEConnectEvent(context->second, 11, "dtls_handshake_error",
                       now - context->second.dtls_connecting_ms,
                       now - context->second.start_ms);
  });
}

void ICEConnectionManager::OnMultiLinkConfigChanged(
    const std::string& id,
    const CellularEnhancementConfig& config) {
  PostTask([this, id, config] {
    std::shared_ptr<ICEChannel> channel = FindChannel(id);
    if (!channel || channel->GetConnectionId() != id) {
      CONN_LOG(kEngineLogError, "operator()")
          << "OnMultiLinkConfiChanged, not found such channel " << id;
      return;
    }
    // 1 start, 2 change, 3 stop; 0 records nothing.
    int32_t event = 0;
    const bool same =
        has_last_multi_link_config_ && last_multi_link_config_ == config;
    if (config.NoneEnabled()) {
      if (!same) {
        multi_link_stopped_ = true;
        event = 3;
      }
    } else if (!has_last_multi_link_config_) {
      event = 1;
    } else if (!same) {
      if (multi_link_stopped_) {
        multi_link_stopped_ = false;
        event = 1;
      } else {
        event = 2;
        // Switch values: 0 unset, 1 enable, 2 disable.
        std::vector<int32_t> switches;
        for (int type = 0; type < CellularEnhancementConfig::kMediaTypes;
             ++type) {
          const CellularEnhancementConfig::Switch& entry = config.at(type);
          switches.push_back(entry.present ? (entry.value ? 1 : 2) : 0);
        }
        SetTelemetryMultiLinkSwitches(engine_, switches);
      }
    }
    if (event != 0) {
      const std::string text = "origin:" + std::to_string(config.origin) +
                               ", config: " + config.ToString();
      ReportRtcMultiLinkConfig(engine_, text, event);
      CONN_LOG(kEngineLogInfo, "operator()")
          << "OnMultiLinkConfigChanged config_event: " << event
          << ", ml_config: " << config.ToString();
      has_last_multi_link_config_ = true;
      last_multi_link_config_ = config;
    }
    if (!CheckShouldInformServerOfEnhancementConfigAndRecord(id, config))
      return;
    const int64_t t0 = SteadyMs();
    CONN_LOG(kEngineLogInfo, "operator()")
        << "Send signaling message, type: MultiLinkConfig, msg: "
        << config.ToString();
    SendOnChannel(
        channel, "MultiLinkConfig", config.ToString(), 3,
        [this, t0](const std::string& body) {
          CONN_LOG(kEngineLogInfo, "operator()")
              << "Recv signaling message ack, type: MultiLinkConfig-response"
              << ", msg: " << body << ", elapse: " << SteadyMs() - t0;
        },
        nullptr);
  });
}

void ICEConnectionManager::OnMultiLinkStatusChanged(const std::string& id,
                                                    int32_t,
                                                    const std::string&) {
  PostTask([this, id] {
    if (!FindChannel(id)) {
      CONN_LOG(kEngineLogError, "operator()")
          << "OnMultiLinkStatusChanged, not found such channel " << id;
    }
  });
}

void ICEConnectionManager::OnChannelOpened(const std::string& id) {
  std::shared_ptr<ICEChannel> channel;
  for (const auto& candidate : channels_) {
    if (candidate->GetConnectionId() == id)
      channel = candidate;
  }
  if (!channel)
    return;
  CheckChannelConnectivity(channel);
  CloseSameMediaIpChannels(channel);
  if (!current_channel()) {
    SetCurrentChannel(channel);
    OnCurrentChannelSet();
  }
}

int32_t ICEConnectionManager::CloseSameMediaIpChannels(
    const std::shared_ptr<ICEChannel>& opened) {
  const std::string ip =
      ice_connection_manager_connect::FirstPublicIp(opened->GetNode());
  int32_t closed = 0;
  for (auto it = channels_.begin(); it != channels_.end();) {
    const std::shared_ptr<ICEChannel> other = *it;
    if (other == opened ||
        ice_connection_manager_connect::FirstPublicIp(other->GetNode()) != ip) {
      ++it;
      continue;
    }
    const std::string other_id = other->GetConnectionId();
    LogIceConnectState(other_id, 4, "same_media_ip_close");
    auto context = contexts_.find(other_id);
    if (context != contexts_.end())
      context->second.message = "same_media_ip_close";
    it = channels_.erase(it);
    ReportConnectionResults();
    other->Stop();
    ++closed;
  }
  return closed;
}

void ICEConnectionManager::OnCurrentChannelSet() {
  std::shared_ptr<ICEChannel> channel = current_channel();
  if (!channel)
    return;
  const std::string ip =
      ice_connection_manager_connect::FirstPublicIp(channel->GetNode());
  SetTelemetryMediaServerIp(engine_, ip);
  SetTelemetryConnectionId(engine_, channel->GetConnectionId());
  ReportRtcSdkCallback(engine_, std::string(), "onNetworkIPChanged", 0,
                       "{connection_ip:" + ip + "}");
  if (connection_observer_) {
    if (!ip.empty())
      connection_observer_->OnNetworkInfo(ip);
    if (connect_count_ == 1)
      connection_observer_->OnConnected(channel->GetConnectionId());
    else
      connection_observer_->OnReconnected(channel->GetConnectionId(), 0);
  }
  retry_delay_ms_ = 300;
  // A new connection: a later failure or loss is the application's news
  // again.
  reported_causes_.clear();
  service_loss_reported_ = false;
  SendFeedback();
  StartConnectionMonitor();
}

void ICEConnectionManager::OnChannelClosed(const std::string& id,
                                           int32_t reason) {
  std::shared_ptr<ICEChannel> taken = TakeChannel(id);
  if (taken) {
    AddIceFailedFeedback(taken->GetNode());
    auto context = contexts_.find(id);
    if (context != contexts_.end())
      context->second.message = ConnectionEventReasonName(reason);
    ReportConnectionResults();
  }
  std::shared_ptr<ICEChannel> current = current_channel();
  if (current) {
    if (current->GetConnectionId() != id) {
      if (taken)
        taken->Stop();
      SendFeedback();
      return;
    }
    LoseCurrentChannel(0);
  } else if (!channels_.empty()) {
    if (taken)
      taken->Stop();
    return;
  }
  if (taken)
    taken->Stop();
  Retry(reason, ConnectionEventReasonName(reason), false);
}

void ICEConnectionManager::AddIceFailedFeedback(const AccessNode& node) {
  for (const PublicIp& entry : node.publicIPs) {
    FeedbackRecord record;
    record.time_s = WallMs() / 1000;
    record.feedback_ip = entry.ip;
    record.feedback_media_id = node.mediaID;
    record.type = "ICE_FAILED";
    feedback_list_.Add(std::move(record));
  }
}

std::unique_ptr<ICEChannel> ICEConnectionManager::CreateChannelToCurrentNode() {
  if (!current_channel())
    return nullptr;
  std::unique_ptr<ICEChannel> result;
  auto make = [this, &result] {
    std::shared_ptr<ICEChannel> current = current_channel();
    if (!current)
      return;
    const ClientTransportConfig config = Config();
    AccessNode node = current->GetNode();
    node.srtp = false;
    node.sdes = false;
    result = deps_->channel_factory->Create(
        port_allocator_, deps_->network_thread, queue_, deps_->kcp_session,
        node, data_channel_type_, srtp_profile_, false);
    if (result) {
      result->SetEngineContext(engine_);
      result->SetIceConfig(config.ice, false);
      result->SetSctpConfig(config.sctp);
    }
  };
  if (queue_->IsCurrent())
    make();
  else
    queue_->PostTaskAndWait(
        SourceLocation(ice_connection_manager_connect::kFile, __LINE__),
        guard_.Guard(make));
  return result;
}

#undef CONN_LOG

}  // namespace vexo
