// The configuration request of the signaling manager: one HTTPS POST per
// configuration host at each connection attempt, the first good answer
// applied and persisted, logs, telemetry and proxy-state reports.
#include <json/json.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "room/connection/signaling_manager.h"
#include "room/room_bus_params.h"
#include "rtc/util/logsdk/get_config_report.h"
#include "rtc/util/logsdk/src/upload_service.h"

namespace vexo {
namespace signaling_manager_config {

constexpr char kConfigSourceFile[] = "signaling_manager_config";
constexpr char kConfigTag[] = "Conn";
constexpr char kConfigPath[] = "/decision/v1/multi";
constexpr char kConfigSdkVersion[] = "3.45.114";
constexpr char kConfigProductPlatform[] = "Corvane";
constexpr int32_t kProxyStatsCallbackId = 79;  // "OnHttpProxyStats"
constexpr int32_t kConfigNetworkNotice = 6;
constexpr int32_t kMinConfigTimeoutMs = 3000;
constexpr int32_t kMaxConfigTimeoutMs = 30000;

std::atomic<bool> g_default_quic_get_access{false};
std::atomic<bool> g_default_kcp_get_access{false};
std::atomic<bool> g_default_kcp_data_channel{false};

std::mutex g_reader_mutex;
SignalingManager::GetConfigEngineInfoReader& EngineInfoReader() {
  static auto* reader = new SignalingManager::GetConfigEngineInfoReader();
  return *reader;
}

int32_t PhaseProxyState(int32_t event) {
  switch (event) {
    case 9:
      return RTCGETCONFIGPHASE_PROXYSTATE_INIT;
    case 10:
      return RTCGETCONFIGPHASE_PROXYSTATE_CONNECT;
    case 11:
      return RTCGETCONFIGPHASE_PROXYSTATE_CONNECTED;
    case 12:
      return RTCGETCONFIGPHASE_PROXYSTATE_ERROR;
    default:
      return RTCGETCONFIGPHASE_PROXYSTATE_UNKNOWN;
  }
}

}  // namespace signaling_manager_config

#define CONFIG_LOG(severity, function)                                       \
  EngineLogMessage(                                                          \
      (severity),                                                            \
      SourceLocation(signaling_manager_config::kConfigSourceFile, __LINE__), \
      (function), signaling_manager_config::kConfigTag)

void SignalingManager::SetGetConfigEngineInfoReader(
    GetConfigEngineInfoReader reader) {
  std::lock_guard<std::mutex> lock(signaling_manager_config::g_reader_mutex);
  signaling_manager_config::EngineInfoReader() = std::move(reader);
}

void SignalingManager::SetDefaultEnableQuicGetAccess() {
  signaling_manager_config::g_default_quic_get_access.store(true);
}

void SignalingManager::SetDefaultEnableKcpGetAccess() {
  signaling_manager_config::g_default_kcp_get_access.store(true);
}

void SignalingManager::SetDefaultEnableKcpDataChannel() {
  signaling_manager_config::g_default_kcp_data_channel.store(true);
}

SignalingManager::GetConfigEngineInfo
SignalingManager::ReadGetConfigEngineInfo() {
  GetConfigEngineInfoReader reader;
  {
    std::lock_guard<std::mutex> lock(signaling_manager_config::g_reader_mutex);
    reader = signaling_manager_config::EngineInfoReader();
  }
  return reader ? reader(engine_) : GetConfigEngineInfo();
}

void SignalingManager::SetClientConfigStoreFactory(
    std::unique_ptr<ClientConfigStoreFactory> factory) {
  store_factory_ = factory ? std::move(factory)
                           : std::make_unique<ClientConfigStoreFactory>();
}

void SignalingManager::SetHttpClientFactory(
    std::unique_ptr<AsyncHttpClientFactory> factory) {
  http_client_factory_ =
      factory ? std::move(factory) : std::make_unique<AsyncHttpClientFactory>();
}

int64_t SignalingManager::ConfigNowMs() {
  return SteadyNs() / 1000000;
}

std::string SignalingManager::ConfigCacheKeyPrefix() const {
  const SignalingSettings& settings = *signaling_settings_;
  std::string prefix = settings.GetAppId();
  const std::string vendor = settings.GetVendorName();
  if (!settings.GetKaChannel().empty() || !vendor.empty())
    prefix += "_" + settings.GetKaChannel() + "_" + vendor;
  else
    prefix += "_" + settings.GetEnvName();
  prefix += "_" + settings.GetDefaultTag();
  if (!settings.GetEnableKAMedia())
    prefix += "_no_ka";
  return prefix;
}

void SignalingManager::StartConfigRequests() {
  http_io_thread_->Start();
  LoadClientConfig();
  LoadConfigHosts();
}

void SignalingManager::LoadClientConfig() {
  namespace smc = signaling_manager_config;
  client_config_store_.reset();
  client_config_store_ = store_factory_->CreateClientConfigStore(
      ConfigCacheKeyPrefix() + "_config_info");
  if (!client_config_store_)
    return;
  client_config_store_->Load();
  if (smc::g_default_quic_get_access.load())
    client_config_store_->EnableHttpQuic();
  if (smc::g_default_kcp_get_access.load())
    client_config_store_->EnableEdgeGetAccess();
  client_config_store_->EnableNetworkDetect();
  if (smc::g_default_kcp_data_channel.load())
    client_config_store_->EnableKcpDataChannel();
}

void SignalingManager::LoadConfigHosts() {
  config_host_store_.reset();
  config_host_store_ = store_factory_->CreateConfigHostStore(
      ConfigCacheKeyPrefix() + "_config_host");
  if (config_host_store_)
    config_host_store_->Load();
}

ClientConfig SignalingManager::GetClientConfig() {
  return client_config_store_ ? client_config_store_->Get() : ClientConfig();
}

std::vector<std::string> SignalingManager::GetCachedConfigHosts() {
  return config_host_store_ ? config_host_store_->Get()
                            : std::vector<std::string>();
}

void SignalingManager::GetConfig() {
  namespace smc = signaling_manager_config;
  if (config_requests_cancelled_) {
    config_requests_cancelled_ = false;
    pending_config_requests_.clear();
  }
  if (!pending_config_requests_.empty())
    return;
  if (!client_config_store_ || !http_io_thread_->running())
    StartConfigRequests();
  const int32_t timeout =
      GetClientConfig().clientTimeoutConfig.get_config_timeout;
  if (timeout >= smc::kMinConfigTimeoutMs &&
      timeout <= smc::kMaxConfigTimeoutMs)
    config_request_timeout_ms_ = timeout;
  awaiting_config_ = true;

  const std::vector<std::string> hosts = signaling_settings_->GetConfigHosts();
  std::shared_ptr<const RtcProxyInfo> proxy =
      signaling_settings_->GetProxyInfo(kRtcProxyTypeHttp);
  if (!proxy)
    proxy = signaling_settings_->GetProxyInfo(kRtcProxyTypeHttps);

  const ConfigCallbackTarget target{queue_, guard_.Share()};
  for (const std::string& host : hosts) {
    PendingConfigRequest request;
    request.host = host;
    request.url = "https://" + host + smc::kConfigPath;
    request.config_id = CreateRandomHexString32();
    request.client = http_client_factory_->Create(http_io_thread_.get());
    if (!request.client)
      continue;
    const std::string id = request.config_id;
    if (proxy) {
      request.client->SetProxyInfo(*proxy);
      request.client->SetProxyStateCallback([target, id](int32_t code) {
        OnGetConfigProxyState(target, id, code);
      });
    }
    request.client->SetPhaseCallback(
        [target, id](const std::string&, int32_t event, int64_t elapsed_ms,
                     const std::string& message) {
          OnGetConfigPhase(target, id, event, elapsed_ms, message);
        });
    pending_config_requests_[id] = std::move(request);
  }
  SendGetConfigRequests();
}

void SignalingManager::SendGetConfigRequests() {
  namespace smc = signaling_manager_config;
  const SignalingSettings& settings = *signaling_settings_;
  const std::string ab_label = ReadGetConfigEngineInfo().ab_label;
  const ConfigCallbackTarget target{queue_, guard_.Share()};
  for (auto& entry : pending_config_requests_) {
    PendingConfigRequest& request = entry.second;
    if (request.start != 0 || !request.client)
      continue;
    Json::Value body(Json::objectValue);
    body["deviceType"] = GetOsName();
    body["deviceID"] = settings.GetDeviceId();
    body["rtcSID"] = settings.GetRtcSid();
    body["appID"] = settings.GetAppId();
    body["configID"] = request.config_id;
    body["sdkVersion"] = smc::kConfigSdkVersion;
    body["rtcAbLabel"] = ab_label;
    body["productPlatform"] = smc::kConfigProductPlatform;
    Json::Value keys(Json::arrayValue);
    for (const char* key :
         {"clientTimeoutConfig", "sctp", "kcp", "ice", "p2pSwitchConfig",
          "interruptStateConfig", "transportStatsFreq", "dataChannelType",
          "srtpProfile", "edgeGetAccess", "enableHttpQuic",
          "enableNetworkDetect", "netDetectInfo", "lanNetDetectInfo",
          "multi_link"})
      keys.append(key);
    body["keys"] = keys;
    const std::string text = JsonToText(body);
    request.start = ConfigNowMs();
    LogGetConfigRequest(request, text);
    const std::string id = request.config_id;
    request.client->Post(
        request.url, text,
        [target, id](int32_t code, const std::string& answer) {
          OnGetConfigResponse(target, id, code, answer);
        },
        config_request_timeout_ms_);
  }
}

void SignalingManager::OnGetConfigResponse(const ConfigCallbackTarget& target,
                                           const std::string& config_id,
                                           int32_t code,
                                           const std::string& body) {
  std::shared_ptr<TaskQueue> queue = target.queue.lock();
  if (!queue)
    return;
  queue->PostTask(
      SourceLocation(signaling_manager_config::kConfigSourceFile, __LINE__),
      [guard = target.guard, config_id, code, body] {
        auto lock = SharedObserver::ReadLock<SignalingManager>(guard);
        if (SignalingManager* self = lock.get())
          self->HandleGetConfigResponse(config_id, code, body,
                                        self->ConfigNowMs());
      });
}

void SignalingManager::OnGetConfigPhase(const ConfigCallbackTarget& target,
                                        const std::string& config_id,
                                        int32_t event,
                                        int64_t elapsed_ms,
                                        const std::string& message) {
  std::shared_ptr<TaskQueue> queue = target.queue.lock();
  if (!queue)
    return;
  queue->PostTask(
      SourceLocation(signaling_manager_config::kConfigSourceFile, __LINE__),
      [guard = target.guard, config_id, event, elapsed_ms, message] {
        auto lock = SharedObserver::ReadLock<SignalingManager>(guard);
        if (SignalingManager* self = lock.get())
          self->HandleGetConfigPhase(config_id, event, elapsed_ms, message);
      });
}

void SignalingManager::OnGetConfigProxyState(const ConfigCallbackTarget& target,
                                             const std::string&,
                                             int32_t code) {
  std::shared_ptr<TaskQueue> queue = target.queue.lock();
  if (!queue)
    return;
  queue->PostTask(
      SourceLocation(signaling_manager_config::kConfigSourceFile, __LINE__),
      [guard = target.guard, code] {
        auto lock = SharedObserver::ReadLock<SignalingManager>(guard);
        if (SignalingManager* self = lock.get())
          self->ReportGetConfigProxyState(code);
      });
}

void SignalingManager::HandleGetConfigResponse(const std::string& config_id,
                                               int32_t code,
                                               const std::string& body,
                                               int64_t end_time_ms) {
  auto it = pending_config_requests_.find(config_id);
  if (it == pending_config_requests_.end()) {
    CONFIG_LOG(kEngineLogWarning, "operator()")
        << "Get config callback, can't find conn_id:" << config_id;
    return;
  }
  if (code == 200) {
    ClientConfig config;
    if (ParseClientConfig(body.data(), body.size(), &config))
      ApplyClientConfig(it->second.host, config);
  }
  LogGetConfigResult(it->second, body, code, end_time_ms);
  // Destroying the client here is safe: it is not in one of its callbacks.
  pending_config_requests_.erase(it);
}

void SignalingManager::HandleGetConfigPhase(const std::string& config_id,
                                            int32_t event,
                                            int64_t elapsed_ms,
                                            const std::string& message) {
  auto it = pending_config_requests_.find(config_id);
  if (it != pending_config_requests_.end())
    LogGetConfigPhase(it->second, event, elapsed_ms, message);
}

void SignalingManager::ReportGetConfigProxyState(int32_t code) {
  BusMessage message(
      kCallbackRecordType,
      SourceLocation(signaling_manager_config::kConfigSourceFile, __LINE__));
  message.AddParam("callback_name",
                   roomparam::MakeCallbackNameParam(
                       signaling_manager_config::kProxyStatsCallbackId));
  message.AddParam("code", roomparam::MakeIntMessageValue(code));
  message.AddParam("phase", roomparam::MakeTextParam("GetConfig"));
  message.Post(engine_);
}

void SignalingManager::ApplyClientConfig(const std::string& host,
                                         const ClientConfig& config) {
  if (!awaiting_config_)
    return;
  awaiting_config_ = false;
  if (client_config_store_)
    client_config_store_->Set(config);
  const MediaTypeSwitches& links = config.multi_link;
  if (!links.IsEmpty()) {
    CellularEnhancementConfig multi_link;
    multi_link.audio = {links.audio.present, links.audio.value};
    multi_link.video = {links.video.present, links.video.value};
    multi_link.screen_audio = {links.screen_audio.present,
                               links.screen_audio.value};
    multi_link.screen_video = {links.screen_video.present,
                               links.screen_video.value};
    multi_link.message = {links.message.present, links.message.value};
    multi_link.origin = 3;
    SetMultiLinkConfig(multi_link);
  }
  // The connection manager's configuration-changed step does nothing.
  NotifyConfigNetwork(host);
}

void SignalingManager::NotifyConfigNetwork(const std::string& host) {
  PublishNotice(signaling_manager_config::kConfigNetworkNotice, "network",
                roomparam::MakeTextParam(host));
}

void SignalingManager::LogGetConfigRequest(const PendingConfigRequest& request,
                                           const std::string& body) {
  CONFIG_LOG(kEngineLogInfo, "LogGetConfigRequest")
      << "Get config request, url: " << request.url << ", message: " << body;
  RtcGetConfigMessage report;
  report.code = 0;
  report.message = body;
  report.elapsed_ms = 0;
  report.host = request.host;
  report.type = RTCGETCONFIG_TYPE_REQUEST;
  report.config_id = request.config_id;
  report.cloud_proxy = cloud_proxy_on_.load();
  ReportRtcGetConfig(engine_, report);
}

void SignalingManager::LogGetConfigResult(const PendingConfigRequest& request,
                                          const std::string& message,
                                          int32_t code,
                                          int64_t end_time_ms) {
  const int64_t elapsed = end_time_ms - request.start;
  {
    EngineLogMessage line = CONFIG_LOG(kEngineLogInfo, "LogGetConfigResult");
    line << "Get config response, url: " << request.url
         << ", elapse: " << elapsed << ", code: " << code;
    if (code != 404)
      line << ", message: " << message;
  }
  RtcGetConfigMessage report;
  report.code = code;
  report.message = message;
  report.elapsed_ms = elapsed;
  report.host = request.host;
  report.type = RTCGETCONFIG_TYPE_RESPONSE;
  report.config_id = request.config_id;
  report.cloud_proxy = cloud_proxy_on_.load();
  ReportRtcGetConfig(engine_, report);
}

void SignalingManager::LogGetConfigPhase(const PendingConfigRequest& request,
                                         int32_t event,
                                         int64_t elapsed_ms,
                                         const std::string& message) {
  namespace smc = signaling_manager_config;
  CONFIG_LOG(kEngineLogInfo, "LogGetConfigPhase")
      << "Get config phase, url: " << request.url
      << ", phase: " << GetHttpPhaseName(event) << ", elapse: " << elapsed_ms
      << ", message: " << message;
  GetConfigEngineInfo info = ReadGetConfigEngineInfo();
  RtcGetConfigPhaseMessage report;
  report.event = event;
  report.message = message;
  report.host = request.host;
  report.elapsed_ms = elapsed_ms;
  report.config_id = request.config_id;
  report.proxy_server = !info.https_proxy_host.empty() ? info.https_proxy_host
                                                       : info.http_proxy_host;
  report.proxy_state = report.proxy_server.empty()
                           ? RTCGETCONFIGPHASE_PROXYSTATE_UNKNOWN
                           : smc::PhaseProxyState(event);
  report.cloud_proxy = cloud_proxy_on_.load();
  ReportRtcGetConfigPhase(engine_, report);
}

void SignalingManager::CancelConfigRequestsForStop() {
  const int64_t now = ConfigNowMs();
  for (auto& entry : pending_config_requests_) {
    LogGetConfigResult(entry.second, "user_cancel", -1, now);
    if (entry.second.client)
      entry.second.client->Stop();
  }
  config_requests_cancelled_ = !pending_config_requests_.empty();
}

void SignalingManager::DropConfigRequests() {
  pending_config_requests_.clear();
  config_requests_cancelled_ = false;
}

void SignalingManager::ResetConfigForCloudProxyChange() {
  const int64_t now = ConfigNowMs();
  for (auto& entry : pending_config_requests_) {
    LogGetConfigResult(entry.second, "cloud_proxy_start_change", -1, now);
    if (entry.second.client)
      entry.second.client->Stop();
  }
  pending_config_requests_.clear();
  config_requests_cancelled_ = false;
  if (client_config_store_)
    client_config_store_->Set(ClientConfig());
}

std::vector<std::string> SignalingManager::PendingConfigIds() {
  std::vector<std::string> ids;
  for (const auto& entry : pending_config_requests_)
    ids.push_back(entry.first);
  return ids;
}

#undef CONFIG_LOG

}  // namespace vexo
