#include "room/connection/signaling_manager.h"

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <utility>

#include "base/engine/bus_param_makers.h"
#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "room/access/client_config.h"
#include "room/manager/room_manager.h"
#include "room/room_bus_params.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_event.h"
#include "room/signaling/signaling_message.h"
#include "room/signaling/signaling_request.h"
#include "room/signaling/signaling_secret_mask.h"
#include "stats/traces/room_telemetry.h"

namespace vexo {
namespace signaling_manager {

constexpr char kSourceFile[] = "signaling_manager";
constexpr char kSignalingTag[] = "Signaling";
constexpr char kConnTag[] = "Conn";
constexpr int64_t kDefaultLossTimeoutMs = 10000;
// The notice kind (sig_name) of a connection declared lost.
constexpr int32_t kConnectionLostNotice = 10;
constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kRttWaitMs = 1000;

// Request kind -> acknowledgement kind.
constexpr int32_t kAckTable[][2] = {
    {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 5},   {6, 6},   {7, 7},
    {8, 8},   {9, 9},   {10, 11}, {11, 12}, {13, 13}, {14, 14}, {20, 15},
    {21, 16}, {22, 17}, {23, 18}, {24, 19}, {27, 22}, {28, 23}, {29, 24},
    {30, 25}, {31, 26}, {32, 27}, {33, 28}, {41, 29},
};

struct PushRow {
  const char* name;
  int32_t kind;
};
constexpr PushRow kPushTable[] = {
    {"onAddStream", 7},
    {"onAddStreamList", 8},
    {"onPushStream", 9},
    {"onRemoveStream", 10},
    {"onRemoveStreamList", 11},
    {"userConnection", 1},
    {"userConnectionList", 2},
    {"userDisconnection", 3},
    {"userDisconnectionList", 5},
    {"onUserTokenWillExpire", 4},
    {"onUpdateStreamAttributes", 14},
    {"onUpdateRoomAttributes", 15},
    {"onUpdateUserAttributes", 6},
    {"streamFailed", 13},
    {"onPushTrack", 16},
    {"onRemoveTrack", 17},
    {"postProcessingMessage", 19},
    {"engineControlMessage", 20},
    {"onCustomMessage", 21},
    {"p2p", 22},
    {"onStreamChannelChange", 23},
    {"onSceneConfig", 27},
    {"onForwardDstRoomUserKick", 29},
    {"streamControlMessage", 12},
    {"onStreamPushedByOther", 32},
    {"onPushClientConfig", 33},
};

// Credentials by member name, masked in logged copies.
std::mutex g_reader_mutex;
SignalingEngineSettingsReader g_reader;

std::string HostsText(const std::vector<std::string>& hosts) {
  std::string text;
  for (const std::string& host : hosts)
    text += host + ";";
  return text;
}

std::string ProxyText(const RtcProxyInfo* info) {
  if (!info)
    return std::string();
  std::string text =
      "type:" + std::to_string(info->type) + ", host: " + info->host +
      ", port: " + std::to_string(info->port) +
      ", auto_config_url: " + info->auto_config_url +
      ", auto_detect: " + (info->auto_detect ? "1" : "0") +
      ", bypass_list: " + info->bypass_list +
      ", user_name: " + info->user_name + ", password: ***" +
      ", auto_fallback: " + (info->auto_fallback ? "1" : "0") +
      ", enable_dual_proxy: " + (info->enable_dual_proxy ? "1" : "0");
  return text;
}

std::shared_ptr<BusParam> ObjectParam(std::shared_ptr<void> object) {
  return std::make_shared<BusParam>(std::move(object),
                                    std::make_shared<std::string>("Obj"));
}

}  // namespace signaling_manager

#define SIGNALING_LOG(severity, function, tag)                               \
  EngineLogMessage((severity),                                               \
                   SourceLocation(signaling_manager::kSourceFile, __LINE__), \
                   (function), (tag))
#define SIGNALING_HERE SourceLocation(signaling_manager::kSourceFile, __LINE__)

SignalingManager::SignalingManager(
    const EngineContextRef& engine,
    rtc::Thread* network,
    std::unique_ptr<ICEConnectionManagerFactory> ice_factory)
    : guard_(this),
      network_(network),
      ice_factory_(ice_factory ? std::move(ice_factory)
                               : MakeDefaultICEConnectionManagerFactory()),
      queue_(std::make_shared<TaskQueue>(-1, "rtc_signaling_queue")),
      interruption_timer_id_(TaskQueue::NextTaskId()),
      loss_timer_id_(TaskQueue::NextTaskId()),
      engine_(engine) {
  InitAckHandlers();
  InitPushEventHandlers();
  SubscribeBus();
}

SignalingManager::~SignalingManager() {
  // No handler or task runs from here on; a running one finishes first.
  guard_.Reset();
  queue_->Stop(true);
  ice_.reset();
}

void SignalingManager::SubscribeBus() {
  SharedObserverRef ref = guard_.Share();
  auto guarded =
      [ref](std::function<void(SignalingManager*, const BusMessage&)> body) {
        return [ref, body = std::move(body)](const BusMessage& message) {
          auto lock = SharedObserver::ReadLock<SignalingManager>(ref);
          if (SignalingManager* self = lock.get())
            body(self, message);
        };
      };
  MessageBus::SubscribeAnonymous(
      kConnectRequestType,
      guarded([](SignalingManager* self, const BusMessage&) {
        self->OnConnectRequest();
      }),
      engine_);
  const std::pair<int32_t, int32_t> request_types[] = {
      {kRequestType, 0},
      {kRequestMode0Type, 0},
      {kRequestMode2Type, 2},
      {kRequestMode1Type, 1},
  };
  for (const auto& entry : request_types) {
    const int32_t mode = entry.second;
    MessageBus::SubscribeAnonymous(
        entry.first,
        guarded([mode](SignalingManager* self, const BusMessage& message) {
          self->OnRequestBusMessage(message, mode);
        }),
        engine_);
  }
  MessageBus::SubscribeAnonymous(
      kRtmRequestType,
      guarded([](SignalingManager* self, const BusMessage& message) {
        self->OnRtmRequestBusMessage(message);
      }),
      engine_);
  MessageBus::SubscribeAnonymous(
      kRegisterAckObserverType,
      guarded([](SignalingManager* self, const BusMessage& message) {
        self->OnRegisterAckObserver(message);
      }),
      engine_);
  MessageBus::SubscribeAnonymous(
      kRegisterPushObserverType,
      guarded([](SignalingManager* self, const BusMessage& message) {
        self->OnRegisterPushObserver(message);
      }),
      engine_);
}

void SetSignalingEngineSettingsReader(SignalingEngineSettingsReader reader) {
  std::lock_guard<std::mutex> lock(signaling_manager::g_reader_mutex);
  signaling_manager::g_reader = std::move(reader);
}

void SignalingManager::InitSignalingManager() {
  SIGNALING_LOG(kEngineLogInfo, "InitSignalingManager", "RtcApiCall")
      << "InitSignalingManager";
  SignalingEngineSettingsReader reader;
  {
    std::lock_guard<std::mutex> lock(signaling_manager::g_reader_mutex);
    reader = signaling_manager::g_reader;
  }
  SignalingEngineSettings engine_settings;
  if (reader) {
    engine_settings = reader(engine_);
  } else {
    engine_settings.app_id = engine_.app_id();
  }
  ApplyEngineSettings(engine_settings);
}

void SignalingManager::ApplyEngineSettings(const SignalingEngineSettings& e) {
  SetAppId(e.app_id);
  SetDeviceId(e.default_device_id);
  SetRtcSid(e.device_id);
  SetEnv(e.env == 2 ? 2 : (e.env == 1 ? 1 : 0));
  if (!e.config_hosts.empty())
    SetCustomConfigHosts(e.config_hosts);
  if (!e.debug_access_host.empty())
    SetDebugAccessHost(e.debug_access_host);
  if (!e.custom_media_server_ip.empty())
    SetCustomMediaServerIP(e.custom_media_server_ip);
  if (!e.access_hosts.empty())
    SetCustomAccessHosts(e.access_hosts);
  const std::pair<const std::shared_ptr<const RtcProxyInfo>*, int32_t>
      proxies[] = {{&e.http_proxy, kRtcProxyTypeHttp},
                   {&e.https_proxy, kRtcProxyTypeHttps},
                   {&e.socks5_proxy, kRtcProxyTypeSocks5}};
  for (const auto& proxy : proxies) {
    if (*proxy.first)
      SetProxyInfo(*proxy.first);
    else
      RemoveProxyInfo(proxy.second);
  }
  SetKaChannel(e.ka_channel);
  SetEnableKAMedia(e.enable_ka_media);
  SetVendorType(e.vendor_type);
  if (e.post_processing_info) {
    SetPostProcessingInfo(e.post_processing_info->role,
                          e.post_processing_info->room_id,
                          e.post_processing_info->user_id);
  }
  if (!e.expected_idc.empty())
    SetExpectedIdc(e.expected_idc);
}

bool SignalingManager::BeginSetter(const char* method,
                                   const std::string& log_text,
                                   const std::string& value) {
  const bool started = started_.load();
  SIGNALING_LOG(kEngineLogInfo, method, signaling_manager::kSignalingTag)
      << log_text << value << ", started_: " << (started ? 1 : 0);
  if (started)
    return false;
  ReportRtcInvokeStatus(engine_, RoomKey(), value, 0,
                        std::string("SignalingManager::") + method,
                        std::string(), 0);
  return true;
}

int32_t SignalingManager::SetCustomMediaServerIP(const std::string& ip) {
  if (!BeginSetter("SetCustomMediaServerIP",
                   "SetCustomMediaServerIP mediaServerIP: ", ip))
    return -1;
  signaling_settings_->SetCustomMediaServerIP(ip);
  return 0;
}

int32_t SignalingManager::SetCustomAccessHosts(
    const std::vector<std::string>& hosts) {
  if (!BeginSetter("SetCustomAccessHosts", "SetCustomAccessHosts hosts: ",
                   signaling_manager::HostsText(hosts)))
    return -1;
  signaling_settings_->SetCustomAccessHosts(hosts);
  return 0;
}

int32_t SignalingManager::SetProxyInfo(
    std::shared_ptr<const RtcProxyInfo> info) {
  if (!BeginSetter("SetProxyInfo", "SetProxyInfo info: ",
                   signaling_manager::ProxyText(info.get())))
    return -1;
  signaling_settings_->SetProxyInfo(std::move(info));
  return 0;
}

int32_t SignalingManager::SetEnv(int32_t env) {
  if (!BeginSetter("SetEnv", "SetEnv env: ", SignalingSettings::EnvNameOf(env)))
    return -1;
  signaling_settings_->SetEnv(env);
  return 0;
}

int32_t SignalingManager::SetCustomConfigHosts(
    const std::vector<std::string>& hosts) {
  if (!BeginSetter("SetCustomConfigHosts", "SetCustomConfigHosts hosts: ",
                   signaling_manager::HostsText(hosts)))
    return -1;
  signaling_settings_->SetCustomConfigHosts(hosts);
  return 0;
}

int32_t SignalingManager::SetDebugAccessHost(const std::string& host) {
  if (!BeginSetter("SetDebugAccessHost", "SetDebugAccessHost hosts: ", host))
    return -1;
  signaling_settings_->SetDebugAccessHost(host);
  return 0;
}

int32_t SignalingManager::SetKaChannel(const std::string& channel) {
  if (!BeginSetter("SetKaChannel", "SetKaChannel channel: ", channel))
    return -1;
  signaling_settings_->SetKaChannel(channel);
  return 0;
}

int32_t SignalingManager::SetEnableKAMedia(bool enable) {
  if (!BeginSetter("SetEnableKAMedia",
                   "SetEnableKAMedia: ", enable ? "1" : "0"))
    return -1;
  signaling_settings_->SetEnableKAMedia(enable);
  return 0;
}

int32_t SignalingManager::SetRtcSid(const std::string& rtc_sid) {
  if (!BeginSetter("SetRtcSid", "SetRtcSid rtcSid: ", rtc_sid))
    return -1;
  signaling_settings_->SetRtcSid(rtc_sid);
  return 0;
}

int32_t SignalingManager::SetDeviceId(const std::string& device_id) {
  if (!BeginSetter("SetDeviceId", "SetDeviceId deviceId: ", device_id))
    return -1;
  signaling_settings_->SetDeviceId(device_id);
  return 0;
}

int32_t SignalingManager::SetAppId(const std::string& app_id) {
  if (!BeginSetter("SetAppId", "SetAppId appId: ", app_id))
    return -1;
  signaling_settings_->SetAppId(app_id);
  return 0;
}

int32_t SignalingManager::SetPostProcessingInfo(const std::string& role,
                                                const std::string& room_id,
                                                const std::string& user_id) {
  if (!BeginSetter(
          "SetPostProcessingInfo", "SetPostProcessingInfo info: ",
          "role: " + role + ", room_id: " + room_id + ", user_id:" + user_id))
    return -1;
  PostProcessingInfo info;
  info.role = role;
  info.room_id = room_id;
  info.user_id = user_id;
  signaling_settings_->SetPostProcessingInfo(&info);
  return 0;
}

int32_t SignalingManager::SetVendorType(int32_t type) {
  const bool started = started_.load();
  if (started || type < 2 || type > 255) {
    SIGNALING_LOG(kEngineLogError, "SetVendorType",
                  signaling_manager::kSignalingTag)
        << "SetVendorType failed, type: " << type
        << ", started_: " << (started ? 1 : 0);
    return -1;
  }
  SIGNALING_LOG(kEngineLogInfo, "SetVendorType",
                signaling_manager::kSignalingTag)
      << "SetVendorType, type: " << SignalingSettings::VendorNameOf(type);
  ReportRtcInvokeStatus(engine_, RoomKey(), std::to_string(type), 0,
                        "SignalingManager::SetVendorType", std::string(), 0);
  signaling_settings_->SetVendorType(type);
  return 0;
}

void SignalingManager::RemoveProxyInfo(int32_t type) {
  SIGNALING_LOG(kEngineLogInfo, "RemoveProxyInfo",
                signaling_manager::kSignalingTag)
      << "RemoveProxyInfo type: " << type;
  signaling_settings_->RemoveProxyInfo(type);
}

int32_t SignalingManager::SetExpectedIdc(const std::string& idc) {
  if (started_.load())
    return -1;
  signaling_settings_->SetExpectedIdc(idc);
  return 0;
}

void SignalingManager::Startup() {
  SIGNALING_LOG(kEngineLogInfo, "Startup", signaling_manager::kSignalingTag)
      << "Signaling manager startup";
  if (!queue_->IsStarted())
    queue_->Start();
  StartConfigRequests();
  SyncConfigHosts();
  PostGuardedTask(SIGNALING_HERE, [this] { StartTask(); });
}

void SignalingManager::SyncConfigHosts() {
  if (!config_host_store_)
    return;
  std::vector<std::string> custom = signaling_settings_->GetCustomConfigHosts();
  std::vector<std::string> stored = config_host_store_->Get();
  if (!SameHostMultiset(custom, stored))
    config_host_store_->Set(custom);
  else if (!stored.empty())
    config_host_store_->Set(stored);
}

bool SignalingManager::SameHostMultiset(std::vector<std::string> a,
                                        std::vector<std::string> b) {
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  return a == b;
}

void SignalingManager::StartTask() {
  if (started_.load())
    return;
  ice_.reset();
  ICEConnectionManagerDeps deps;
  deps.settings = signaling_settings_.get();
  deps.config_provider = [this] { return GetClientConfig(); };
  deps.network_thread = network_;
  deps.http_client_factory = http_client_factory_.get();
  deps.http_client_context = http_io_thread_.get();
  ice_ = ice_factory_->Create(engine_, queue_, std::move(deps));
  if (!ice_) {
    // The factory makes no manager without a network thread: requests are
    // still taken, nothing is sent.
    SIGNALING_LOG(kEngineLogError, "Startup", signaling_manager::kSignalingTag)
        << "connect failed: no connection manager (no network thread)";
    started_.store(true);
    return;
  }
  ice_->SetObserver(this);
  has_ice_.store(true);
  if (multi_link_present_)
    ice_->SetMultiLinkConfig(multi_link_);
  ice_->Connect();
  started_.store(true);
}

void SignalingManager::Stop() {
  SIGNALING_LOG(kEngineLogInfo, "Stop", signaling_manager::kSignalingTag)
      << "Signaling manager stop";
  const bool ran = queue_->PostTaskAndWait(SIGNALING_HERE, [this] {
    if (ice_)
      ice_->Disconnect();
    CancelConfigRequestsForStop();
    started_.store(false);
  });
  if (!ran)
    started_.store(false);
}

void SignalingManager::Shutdown() {
  SIGNALING_LOG(kEngineLogInfo, "Shutdown", signaling_manager::kSignalingTag)
      << "Signaling manager shutdown";
  queue_->PostTaskAndWait(SIGNALING_HERE, [this] {
    has_ice_.store(false);
    ice_.reset();
    DropConfigRequests();
  });
  started_.store(false);
  http_io_thread_->Stop();
  queue_->Stop(false);
}

bool SignalingManager::started() {
  if (queue_->IsStarted() && !queue_->IsCurrent())
    queue_->PostTaskAndWait(SIGNALING_HERE, [] {});
  return started_.load();
}

void SignalingManager::PostGuardedTask(const SourceLocation& location,
                                       std::function<void()> task) {
  queue_->PostTask(location, guard_.Guard(std::move(task)));
}

void SignalingManager::PostGuardedDelayedTask(const SourceLocation& location,
                                              int64_t delay_ns,
                                              std::function<void()> task,
                                              int64_t task_id) {
  std::function<void()> guarded = guard_.Guard(std::move(task));
  DelayHook hook;
  {
    std::lock_guard<std::mutex> lock(seam_mutex_);
    hook = delay_hook_;
  }
  if (hook) {
    hook(delay_ns / signaling_manager::kNsPerMs, task_id, std::move(guarded));
    return;
  }
  queue_->PostDelayedTask(location, delay_ns, std::move(guarded), task_id);
}

void SignalingManager::CancelDelayedTask(int64_t task_id) {
  CancelHook hook;
  {
    std::lock_guard<std::mutex> lock(seam_mutex_);
    hook = cancel_hook_;
  }
  if (hook) {
    hook(task_id);
    return;
  }
  queue_->CancelTask(task_id);
}

int64_t SignalingManager::SteadyNs() {
  std::function<int64_t()> clock;
  {
    std::lock_guard<std::mutex> lock(seam_mutex_);
    clock = clock_;
  }
  return clock ? clock() : SteadyNowNs();
}

void SignalingManager::SetDelayHookForTesting(DelayHook post,
                                              CancelHook cancel) {
  std::lock_guard<std::mutex> lock(seam_mutex_);
  delay_hook_ = std::move(post);
  cancel_hook_ = std::move(cancel);
}

void SignalingManager::SetClockForTesting(std::function<int64_t()> steady_ns) {
  std::lock_guard<std::mutex> lock(seam_mutex_);
  clock_ = std::move(steady_ns);
}

void SignalingManager::UpdateSignalingTimeout(int64_t interrupt_ms,
                                              int64_t lost_ms) {
  if (interrupt_ms != 0 && interrupt_ms != interruption_timeout_ms_.load())
    interruption_timeout_ms_.store(interrupt_ms);
  if (lost_ms != 0 && lost_ms != loss_timeout_ms_.load())
    loss_timeout_ms_.store(lost_ms);
}

void SignalingManager::SetMultiLinkConfig(
    const CellularEnhancementConfig& config) {
  PostGuardedTask(SIGNALING_HERE, [this, config] {
    multi_link_ = config;
    multi_link_present_ = true;
    if (started_.load() && ice_)
      ice_->SetMultiLinkConfig(config);
  });
}

int32_t SignalingManager::GetDataChannelType() {
  int32_t type = 0;
  queue_->PostTaskAndWait(SIGNALING_HERE, [this, &type] {
    type = ice_ ? ice_->GetDataChannelType() : 0;
  });
  return type;
}

int32_t SignalingManager::AskIceConnectionManager(
    const char* operation,
    std::function<int32_t(ICEConnectionManager*)> ask) {
  if (queue_->IsCurrent())
    return ice_ ? ask(ice_.get()) : 0;
  if (!has_ice_.load())
    return 0;
  struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool ready = false;
    int32_t value = 0;
  };
  auto answer = std::make_shared<Answer>();
  PostGuardedTask(SIGNALING_HERE, [this, answer, ask] {
    const int32_t value = ice_ ? ask(ice_.get()) : 0;
    std::lock_guard<std::mutex> lock(answer->mutex);
    answer->value = value;
    answer->ready = true;
    answer->done.notify_all();
  });
  // The signaling queue may be busy or stopping: the caller gets 0 rather
  // than waiting for ever.
  std::unique_lock<std::mutex> lock(answer->mutex);
  if (!answer->done.wait_for(
          lock, std::chrono::milliseconds(signaling_manager::kRttWaitMs),
          [&answer] { return answer->ready; })) {
    SIGNALING_LOG(kEngineLogWarning, operation, signaling_manager::kConnTag)
        << operation << " timeout";
    return 0;
  }
  return answer->value;
}

int32_t SignalingManager::GetRttEstimate() {
  return AskIceConnectionManager(
      "GetRttEstimate",
      [](ICEConnectionManager* ice) { return ice->GetRttEstimate(); });
}

int32_t SignalingManager::GetConnectionMode() {
  return AskIceConnectionManager(
      "GetConnectionMode",
      [](ICEConnectionManager* ice) { return ice->GetSecurityMode(); });
}

std::unique_ptr<ICEChannel> SignalingManager::CreateChannelToCurrentNode() {
  std::unique_ptr<ICEChannel> channel;
  queue_->PostTaskAndWait(SIGNALING_HERE, [this, &channel] {
    if (ice_)
      channel = ice_->CreateChannelToCurrentNode();
  });
  return channel;
}

std::shared_ptr<DtlsTransportInternal> SignalingManager::GetSignalingTransport(
    const std::string& connection_id) {
  if (queue_->IsCurrent())
    return ice_ ? ice_->GetSignalingTransport(connection_id) : nullptr;
  if (!has_ice_.load())
    return nullptr;
  struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool ready = false;
    std::shared_ptr<DtlsTransportInternal> transport;
  };
  auto answer = std::make_shared<Answer>();
  PostGuardedTask(SIGNALING_HERE, [this, answer, connection_id] {
    std::shared_ptr<DtlsTransportInternal> transport =
        ice_ ? ice_->GetSignalingTransport(connection_id) : nullptr;
    std::lock_guard<std::mutex> lock(answer->mutex);
    answer->transport = std::move(transport);
    answer->ready = true;
    answer->done.notify_all();
  });
  // The caller may be the network thread, which a task of the signaling
  // queue may be waiting for: a bounded wait, never a deadlock.
  std::unique_lock<std::mutex> lock(answer->mutex);
  if (!answer->done.wait_for(
          lock, std::chrono::milliseconds(signaling_manager::kRttWaitMs),
          [&answer] { return answer->ready; })) {
    SIGNALING_LOG(kEngineLogWarning, "GetSignalingTransport",
                  signaling_manager::kConnTag)
        << "GetSignalingTransport timeout";
    return nullptr;
  }
  return answer->transport;
}

std::unique_ptr<IceTransportInternal> SignalingManager::CreateIceTransport(
    const std::string& /*transport_name*/,
    int /*component*/) {
  return nullptr;
}

std::shared_ptr<DtlsTransportInternal> SignalingManager::CreateDtlsTransport(
    std::unique_ptr<IceTransportInternal> /*ice_transport*/,
    const CryptoOptions& /*crypto_options*/,
    const std::string& conn_id) {
  if (!started_.load() || !has_ice_.load())
    return nullptr;
  return GetSignalingTransport(conn_id);
}

int32_t SignalingManager::GetIceRole() const {
  return started_.load() && has_ice_.load() ? 0 : 2;
}

void SignalingManager::OnConnectRequest() {
  connect_requests_.fetch_add(1);
  PostGuardedTask(SIGNALING_HERE, [this] {
    if (!ice_)
      return;
    // A room joins: an access block of the service is lifted, and a
    // connection that ended is started again.
    const bool resume = ice_->ResumeGetAccess();
    if (resume || ice_->NeedsConnect())
      ice_->Connect();
  });
}

void SignalingManager::OnRequestBusMessage(const BusMessage& message,
                                           int32_t mode) {
  std::shared_ptr<SignalingRequest> request =
      std::static_pointer_cast<SignalingRequest>(
          BusMessage::GetParam(message, "request_obj"));
  if (!request)
    return;
  {
    std::lock_guard<std::mutex> lock(journal_mutex_);
    journal_.push_back(request);
    while (journal_.size() > kRequestJournalSize)
      journal_.pop_front();
  }
  SendSignalingMessageImpl(std::move(request), mode);
}

std::vector<std::shared_ptr<SignalingRequest>> SignalingManager::requests() {
  std::lock_guard<std::mutex> lock(journal_mutex_);
  return std::vector<std::shared_ptr<SignalingRequest>>(journal_.begin(),
                                                        journal_.end());
}

void SignalingManager::ClearRequests() {
  std::lock_guard<std::mutex> lock(journal_mutex_);
  journal_.clear();
}

int32_t SignalingManager::SendSignalingMessageImpl(
    std::shared_ptr<SignalingRequest> request,
    int32_t mode) {
  if (!request || !started_.load())
    return -1;
  request->sendTime = SteadyNs();
  request->elapse = GetRttEstimate() / 2;
  PostGuardedTask(SIGNALING_HERE, [this, request = std::move(request), mode] {
    SendTask(request, mode);
  });
  return 0;
}

void SignalingManager::SendTask(
    const std::shared_ptr<SignalingRequest>& request,
    int32_t mode) {
  if (!ice_)
    return;
  if (!request->connectionId.empty()) {
    const std::string current = ice_->GetConnectionId();
    if (current != request->connectionId) {
      const std::string text =
          "message connection id: " + request->connectionId +
          ", current connection id: " + current;
      ReportRtcInvokeStatus(engine_, RoomKey(), text, 0,
                            "SendSignalingMessageImpl", std::string(), 0);
      SIGNALING_LOG(kEngineLogError, "SendSignalingMessageImpl",
                    signaling_manager::kSignalingTag)
          << "Signaling message send error, message: " << text;
      return;
    }
  }
  const std::string body = JsonToText(request->ToJson());
  const std::string name = request->Name();
  LogSendSignalingMsg(name, body);
  ice_->SendSignalingMsg(name, body, MakeAckCallback(request), mode,
                         MakeSendResultCallback(request));
}

void SignalingManager::OnRtmRequestBusMessage(const BusMessage& message) {
  const auto& params = message.params();
  if (params.size() < 2 || !params[0].second || !params[1].second ||
      !params[0].second->value || !params[1].second->value)
    return;
  const int32_t channel_type =
      *static_cast<const int32_t*>(params[0].second->value.get());
  const int32_t peer_version =
      *static_cast<const int32_t*>(params[1].second->value.get());
  std::shared_ptr<SignalingRequest> request =
      std::static_pointer_cast<SignalingRequest>(
          BusMessage::GetParam(message, "request_obj"));
  if (!request)
    return;
  PostGuardedTask(SIGNALING_HERE, [this, channel_type, peer_version,
                                   request = std::move(request)] {
    if (ice_)
      ice_->SendRtmMsg(channel_type, peer_version, request);
  });
}

void SignalingManager::OnRegisterAckObserver(const BusMessage& message) {
  const auto& params = message.params();
  if (params.empty() || !params[0].second || !params[0].second->value)
    return;
  const int32_t kind =
      *static_cast<const int32_t*>(params[0].second->value.get());
  std::lock_guard<std::mutex> lock(observer_mutex_);
  ack_observer_kinds_.insert(static_cast<uint32_t>(kind));
}

void SignalingManager::OnRegisterPushObserver(const BusMessage& message) {
  const auto& params = message.params();
  if (params.empty() || !params[0].second || !params[0].second->value)
    return;
  const std::string name =
      *static_cast<const std::string*>(params[0].second->value.get());
  std::lock_guard<std::mutex> lock(observer_mutex_);
  push_observer_names_.insert(name);
}

// ---------------------------------------------------------------------------
// Requests and acknowledgements.

void SignalingManager::InitAckHandlers() {
  for (const auto& row : signaling_manager::kAckTable) {
    const int32_t ack_kind = row[1];
    ack_handlers_[row[0]] =
        [this, ack_kind](const std::string& body,
                         const std::shared_ptr<SignalingRequest>& request) {
          OnSignalingAck(ack_kind, body, request);
        };
  }
}

std::function<void(const std::string&)> SignalingManager::MakeAckCallback(
    const std::shared_ptr<SignalingRequest>& request) {
  auto found = ack_handlers_.find(request->Kind());
  if (found == ack_handlers_.end())
    return nullptr;
  AckHandler handler = found->second;
  return [this, handler, request](const std::string& body) {
    LogRecvSignalingMsgAck(request->Name(), body, request->sendTime);
    handler(body, request);
    NotifyAckObservers(static_cast<uint32_t>(request->Kind()), body);
  };
}

ICEConnectionManager::SendResultCallback
SignalingManager::MakeSendResultCallback(
    const std::shared_ptr<SignalingRequest>& request) {
  if (request->Kind() != kRequestJoinRoom)
    return nullptr;
  return [this, request](bool sent, int32_t first, int32_t second,
                         int32_t message_id) {
    ReportRtcSendSignaling(
        engine_, JoinWithUnderscore(request->roomId, request->sessionId), 1,
        sent ? 2 : 1, first, second, message_id);
  };
}

void SignalingManager::OnSignalingAck(
    int32_t ack_kind,
    const std::string& body,
    const std::shared_ptr<SignalingRequest>& request) {
  std::shared_ptr<SignalingAck> ack = MakeSignalingAck(ack_kind);
  Json::Value root;
  if (!ack || !ParseJsonObject(body.data(), body.size(), &root)) {
    SIGNALING_LOG(kEngineLogError, "OnSignalingAck",
                  signaling_manager::kSignalingTag)
        << "Signaling message receive invalid ack, message: "
        << MaskSignalingText(body);
    return;
  }
  // Posted with whatever the acknowledgement could read.
  ack->Parse(root);
  PublishSignalingAck(engine_, ack, request);
}

void SignalingManager::LogSendSignalingMsg(const std::string& name,
                                           const std::string& body) {
  if (name == "customMessage" || name == "p2p")
    return;
  SIGNALING_LOG(kEngineLogInfo, "LogSendSignalingMsg",
                signaling_manager::kSignalingTag)
      << "Signaling message send, type: " << name
      << ", message: " << MaskSignalingText(body);
}

void SignalingManager::LogRecvSignalingMsgAck(const std::string& name,
                                              const std::string& body,
                                              int64_t send_time_ns) {
  if (name == "customMessage")
    return;
  const int64_t elapse_ms =
      (SteadyNs() - send_time_ns) / signaling_manager::kNsPerMs;
  SIGNALING_LOG(kEngineLogInfo, "LogRecvSignalingMsgAck",
                signaling_manager::kSignalingTag)
      << "Signaling message ack, type: " << name
      << ", message: " << MaskSignalingText(body) << ", elapse: " << elapse_ms;
}

void SignalingManager::NotifyAckObservers(uint32_t kind,
                                          const std::string& body) {
  {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    if (ack_observer_kinds_.count(kind) == 0)
      return;
  }
  BusMessage message(kAckObserverCopyType, SIGNALING_HERE);
  message.AddParam("sig_name",
                   roomparam::MakeIntParam(static_cast<int32_t>(kind)));
  message.AddParam("push_name", roomparam::MakeTextParam(body));
  message.Post(engine_);
}

// ---------------------------------------------------------------------------
// Pushed events and media messages.

void SignalingManager::InitPushEventHandlers() {
  push_event_handlers_.clear();
  for (const auto& row : signaling_manager::kPushTable) {
    const int32_t kind = row.kind;
    push_event_handlers_[row.name] = [this, kind](const std::string& body,
                                                  int32_t channel_type) {
      OnSignalingEvent(kind, body, channel_type);
    };
  }
}

void SignalingManager::OnDataChannelMessage(const std::string& name,
                                            const std::string& body,
                                            int32_t channel_type) {
  LogRecvSignalingEvent(name, body);
  NotifyPushObservers(name, body);
  if (name == "NBRMediaMsg") {
    OnReceivedMediaMsgFunction(body);
    return;
  }
  auto found = push_event_handlers_.find(name);
  if (found == push_event_handlers_.end())
    return;
  found->second(body, channel_type);
}

void SignalingManager::OnSignalingEvent(int32_t kind,
                                        const std::string& body,
                                        int32_t channel_type) {
  std::shared_ptr<SignalingEvent> event = MakeSignalingEvent(kind);
  Json::Value root;
  if (!event || !ParseJsonObject(body.data(), body.size(), &root)) {
    SIGNALING_LOG(kEngineLogError, "OnSignalingEvent",
                  signaling_manager::kSignalingTag)
        << "Signaling message receive invalid event, message: "
        << MaskSignalingText(body);
    return;
  }
  event->Parse(root);
  PublishSignalingEvent(engine_, event, channel_type);
}

void SignalingManager::OnSignalingMessage(const std::string& name,
                                          const std::string& body,
                                          int32_t channel_type) {
  OnDataChannelMessage(name, body, channel_type);
}

void SignalingManager::OnPushMessage(std::shared_ptr<P2pEvent> message) {
  if (message)
    OnParsedSignalingEvent(std::move(message));
}

void SignalingManager::OnParsedSignalingEvent(
    std::shared_ptr<SignalingEvent> event) {
  if (event)
    PublishSignalingEvent(engine_, event, 1);
}

void SignalingManager::RequestConfiguration() {
  GetConfig();
}

void SignalingManager::LogRecvSignalingEvent(const std::string& name,
                                             const std::string& body) {
  if (name == "onCustomMessage" || name == "p2p")
    return;
  SIGNALING_LOG(kEngineLogInfo, "LogRecvSignalingEvent",
                signaling_manager::kSignalingTag)
      << "Signaling message event receive, type: " << name
      << ", message: " << MaskSignalingText(body);
}

void SignalingManager::NotifyPushObservers(const std::string& name,
                                           const std::string& body) {
  {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    if (push_observer_names_.count(name) == 0)
      return;
  }
  BusMessage message(kPushObserverCopyType, SIGNALING_HERE);
  message.AddParam("sig_name", roomparam::MakeTextParam(name));
  message.AddParam("push_name", roomparam::MakeTextParam(body));
  message.Post(engine_);
}

void SignalingManager::OnReceivedMediaMsgFunction(const std::string& body) {
  std::function<void(const std::string&)> callback;
  {
    std::lock_guard<std::mutex> lock(media_callback_mutex_);
    callback = nbr_media_msg_callback_;
  }
  if (callback) {
    callback(body);
    return;
  }
  SIGNALING_LOG(kEngineLogWarning, "OnReceivedMediaMsgFunction",
                signaling_manager::kConnTag)
      << "OnDataChannelMessage. nbr_media_msg_callback_ not set";
}

void SignalingManager::SendMediaMsg(
    const std::string& message,
    std::function<void(const std::string& body)> callback) {
  PostGuardedTask(SIGNALING_HERE, [this, message, callback] {
    if (!started_.load() || !ice_)
      return;
    ice_->SendSignalingMsg("NBRMediaMsg", message, callback, 1, nullptr);
  });
}

void SignalingManager::SetMediaMsgCallback(
    std::function<void(const std::string& body)> on_func) {
  SIGNALING_LOG(kEngineLogInfo, "SetMediaMsgCallback",
                signaling_manager::kConnTag)
      << (on_func ? "SignalingManager::SetMediaMsgCallback. onFunc is not "
                    "nullptr"
                  : "SignalingManager::SetMediaMsgCallback. onFunc is nullptr");
  if (!started_.load() || !has_ice_.load())
    return;
  std::lock_guard<std::mutex> lock(media_callback_mutex_);
  nbr_media_msg_callback_ = std::move(on_func);
}

// ---------------------------------------------------------------------------
// Connection notices.

void SignalingManager::PublishNotice(int32_t sig_name,
                                     const char* param_name,
                                     std::shared_ptr<BusParam> param) {
  BusMessage message(kSignalNoticeType, SIGNALING_HERE);
  message.AddParam("sig_name", roomparam::MakeOpaqueIntParam(sig_name));
  if (param_name)
    message.AddParam(param_name, param);
  message.Post(engine_);
}

void SignalingManager::PublishCallback(int32_t callback_id,
                                       int32_t interval_ms) {
  BusMessage message(kCallbackRecordType, SIGNALING_HERE);
  message.AddParam("callback_name",
                   roomparam::MakeCallbackNameParam(callback_id));
  if (interval_ms >= 0)
    message.AddParam("interval", roomparam::MakeIntParam(interval_ms));
  message.Post(engine_);
}

void SignalingManager::PublishP2PState(int32_t state,
                                       const char* name,
                                       bool value) {
  BusMessage message(kP2PStateType, SIGNALING_HERE);
  message.AddParam("p2p_state_notify", roomparam::MakeOpaqueIntParam(state));
  message.AddParam(name, roomparam::MakeBoolParam(value));
  message.Post(engine_);
}

void SignalingManager::OnConnecting() {
  PublishNotice(0);
  PublishCallback(34);
  connection_state_.store(1);
}

void SignalingManager::OnReconnecting() {
  PublishNotice(1);
  PublishCallback(35);
  connection_state_.store(2);
}

void SignalingManager::OnConnected(const std::string& connection_id) {
  PublishNotice(2, "conn_id", roomparam::MakeTextParam(connection_id));
  PublishCallback(36);
  CancelPendingReports();
  connection_state_.store(3);
}

void SignalingManager::OnReconnected(const std::string& connection_id,
                                     int64_t interval) {
  (void)interval;
  PublishNotice(3, "conn_id", roomparam::MakeTextParam(connection_id));
  PublishCallback(37);
  if (cloud_proxy_changing_.load() && cloud_proxy_on_.load()) {
    const int64_t interval = SteadyNs() / signaling_manager::kNsPerMs -
                             cloud_proxy_change_time_ms_.load();
    PublishCallback(42, static_cast<int32_t>(interval));
    cloud_proxy_changing_.store(false);
  }
  CancelPendingReports();
  connection_state_.store(4);
}

void SignalingManager::CancelPendingReports() {
  if (interruption_notified_) {
    CancelDelayedTask(interruption_timer_id_);
    interruption_notified_ = false;
  }
  if (loss_notified_) {
    CancelDelayedTask(loss_timer_id_);
    loss_notified_ = false;
  }
}

int64_t SignalingManager::IceTimeoutMs() {
  return GetClientConfig().ice.ice_timeout;
}

void SignalingManager::OnConnectionInterrupted(int32_t reason) {
  SIGNALING_LOG(kEngineLogWarning, "OnConnectionInterrupted",
                signaling_manager::kConnTag)
      << "Connection interrupted, reason: " << reason;
  PublishNotice(4, "reason", roomparam::MakeIntParam(reason));
  connection_state_.store(0);
  int64_t interruption_delay = interruption_timeout_ms_.load();
  int64_t loss_delay = loss_timeout_ms_.load();
  if (loss_delay == 0)
    loss_delay = signaling_manager::kDefaultLossTimeoutMs;
  if (reason != 0) {
    const int64_t ice_timeout = IceTimeoutMs();
    interruption_delay += ice_timeout;
    loss_delay += ice_timeout;
  }
  if (interruption_delay == 0) {
    ReportConnectionInterrupted(reason);
  } else if (!interruption_notified_) {
    PostGuardedDelayedTask(
        SIGNALING_HERE, interruption_delay * signaling_manager::kNsPerMs,
        [this, reason] { ReportConnectionInterrupted(reason); },
        interruption_timer_id_);
    interruption_notified_ = true;
  }
  if (!loss_notified_) {
    PostGuardedDelayedTask(
        SIGNALING_HERE, loss_delay * signaling_manager::kNsPerMs,
        [this] { OnConnectionLost(); }, loss_timer_id_);
    loss_notified_ = true;
  }
}

void SignalingManager::ReportConnectionInterrupted(int32_t reason) {
  SIGNALING_LOG(kEngineLogWarning, "OnConnectionInterrupted",
                signaling_manager::kConnTag)
      << "Connection interrupted callback, reason: " << reason;
  PublishCallback(38);
}

void SignalingManager::OnConnectionLost() {
  SIGNALING_LOG(kEngineLogWarning, "OnConnectionLost",
                signaling_manager::kConnTag)
      << "Connection lost callback";
  // The rooms end their remote users' streams; the application hears the
  // state "lost".
  PublishNotice(signaling_manager::kConnectionLostNotice);
  PublishCallback(39);
}

void SignalingManager::OnConnectionFailed() {
  SIGNALING_LOG(kEngineLogWarning, "OnConnectionFailed",
                signaling_manager::kConnTag)
      << "Connection failed callback";
  PublishNotice(5);
  PublishCallback(40);
  connection_state_.store(5);
}

void SignalingManager::OnP2PStopNotice(int32_t reason) {
  (void)reason;
  PublishP2PState(0, "is_p2p_stopped", true);
}

void SignalingManager::OnP2PStarted() {
  PublishP2PState(1, "is_p2p", true);
}

void SignalingManager::OnP2PStopped() {
  PublishP2PState(1, "is_p2p", false);
}

void SignalingManager::OnNetworkInfo(const std::string& ip) {
  PublishNotice(7, "network", roomparam::MakeTextParam(ip));
}

void SignalingManager::OnInterruptedStateChanged(bool interrupted) {
  SetInterrupted(interrupted);
}

bool SignalingManager::SetInterrupted(bool interrupted) {
  PublishNotice(9, "interrupted", roomparam::MakeBoolParam(interrupted));
  return interrupted_.exchange(interrupted);
}

void SignalingManager::SetNetworkType(int32_t type) {
  PublishNotice(8, "network", MakeIntTextParam(type));
  SIGNALING_LOG(kEngineLogWarning, "SetNetworkType",
                signaling_manager::kConnTag)
      << "Set network type, type: " << type;
  PostGuardedTask(SIGNALING_HERE, [this, type] {
    if (ice_)
      ice_->NotifyNetworkChange(type);
  });
}

void SignalingManager::ChangeCloudProxy(bool on, int64_t change_time_ms) {
  cloud_proxy_on_.store(on);
  cloud_proxy_change_time_ms_.store(change_time_ms);
  cloud_proxy_changing_.store(true);
  SIGNALING_LOG(kEngineLogInfo, "ChangeCloudProxy",
                signaling_manager::kSignalingTag)
      << "Signaling manager change cloud proxy";
  queue_->PostTaskAndWait(SIGNALING_HERE, [this, on] {
    if (ice_)
      ice_->SetCloudProxyEnabled(on);
    ResetConfigForCloudProxyChange();
    if (ice_)
      ice_->Connect();
  });
}

std::string SignalingManager::RoomKey() {
  if (std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_).lock())
    return rooms->room_key();
  return std::string();
}

// ---------------------------------------------------------------------------
// Component hooks and bus helpers.

void CreateSignalingManager(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotSignalingManager))
    return;
  std::shared_ptr<rtc::Thread> network =
      engine.GetComponentAs<rtc::Thread>(kSlotNetworkThread);
  if (!network)
    return;
  auto manager = std::make_shared<SignalingManager>(engine, network.get());
  manager->InitSignalingManager();
  engine.SetComponent(kSlotSignalingManager, manager);
}

void StartSignalingManager(const EngineContextRef& engine) {
  if (std::shared_ptr<SignalingManager> manager = GetSignalingManager(engine))
    manager->Startup();
}

void StopSignalingManager(const EngineContextRef& engine) {
  if (std::shared_ptr<SignalingManager> manager = GetSignalingManager(engine))
    manager->Stop();
}

void DestroySignalingManager(const EngineContextRef& engine) {
  std::shared_ptr<SignalingManager> manager = GetSignalingManager(engine);
  if (!manager)
    return;
  manager->Shutdown();
  engine.RemoveComponent(kSlotSignalingManager);
}

std::shared_ptr<SignalingManager> GetSignalingManager(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<SignalingManager>(kSlotSignalingManager);
}

void PublishSignalingAck(const EngineContextRef& engine,
                         const std::shared_ptr<SignalingAck>& ack,
                         const std::shared_ptr<SignalingRequest>& request) {
  BusMessage message(SignalingManager::kAckType, SIGNALING_HERE);
  message.AddParam("ack_name", signaling_manager::ObjectParam(ack));
  message.AddParam("request_obj", signaling_manager::ObjectParam(request));
  message.Post(engine);
}

void PublishSignalingEvent(const EngineContextRef& engine,
                           const std::shared_ptr<SignalingEvent>& event,
                           int32_t channel_type) {
  BusMessage message(SignalingManager::kPushType, SIGNALING_HERE);
  message.AddParam("push_name", signaling_manager::ObjectParam(event));
  message.AddParam("channel_type", roomparam::MakeIntParam(channel_type));
  message.Post(engine);
}

#undef SIGNALING_LOG
#undef SIGNALING_HERE

}  // namespace vexo
