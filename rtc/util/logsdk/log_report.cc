#include "rtc/util/logsdk/log_report.h"

#include <json/json.h>
#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/icmp_ping_report.h"
#include "base/engine/message_bus.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/process_parameter_table.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "rtc/util/logsdk/default_hosts.h"
#include "rtc/util/logsdk/log_report_service.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_transfer.h"

namespace vexo {
namespace log_report {

constexpr char kFile[] = "log_report.cc";
constexpr char kTag[] = "Talv";
// The common header's operating system on this platform (COMMON_OS_LINUX).
constexpr int32_t kCommonOsLinux = 5;
constexpr char kSdkVersion[] = "3.45.114";
// Source revisions of the SDK and of its log SDK, as the report server
// expects them: 40 hexadecimal characters each.
constexpr char kRtcSdkGitCommit[] = "5d1c0f3e8a9b27c64e0d13f5a8b9c2d7e6f40a31";
constexpr char kLogSdkGitCommit[] = "9e4b7a20c1d35f86a0b9c8d7e6f5a4b3c2d1e0f9";
constexpr char kWebSocketUrlCacheKey[] = "log_websocket_url";
constexpr char kWebRtcMonitorLog[] = "live_webrtc_monitor_log";
constexpr int kLogLocationLine = 711;

EngineLogMessage Log(int32_t severity, int line, const char* function) {
  return EngineLogMessage(severity, SourceLocation(kFile, line), function,
                          kTag);
}

std::string FirstLineOr(const char* path, const char* fallback) {
  std::ifstream file(path);
  std::string line;
  if (!file || !std::getline(file, line) || line.empty())
    return fallback;
  return line;
}

std::string OsVersion() {
  struct utsname name;
  if (uname(&name) != 0)
    return std::string();
  return name.release;
}

const std::string& DeviceModel() {
  static const std::string model =
      FirstLineOr("/sys/class/dmi/id/product_name", "unknown");
  return model;
}

const std::string& DeviceBrand() {
  static const std::string brand =
      FirstLineOr("/sys/class/dmi/id/sys_vendor", "unknown");
  return brand;
}

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// "name: text" of one record parameter.
std::string FormatRecordParam(const BusMessage::Param& param) {
  std::string text = param.first + ": ";
  if (param.second && param.second->text)
    text += *param.second->text;
  return text;
}

// "{" + the parameters from `first` (0-based) on, joined with ", " + "}".
std::string JoinRecordParams(const BusMessage& record, size_t first) {
  std::string text = "{";
  const auto& params = record.params();
  for (size_t i = first; i < params.size(); ++i) {
    if (i > first)
      text += ", ";
    text += FormatRecordParam(params[i]);
  }
  return text + "}";
}

// The text form of parameter `index` (0-based).
std::string ParamTextAt(const BusMessage& record, size_t index) {
  const auto& params = record.params();
  if (index >= params.size() || !params[index].second ||
      !params[index].second->text)
    return std::string();
  return *params[index].second->text;
}

// The text form of the first parameter called `name`; false when absent.
bool ParamText(const BusMessage& record,
               const std::string& name,
               std::string* text) {
  for (const BusMessage::Param& param : record.params()) {
    if (param.first != name)
      continue;
    text->clear();
    if (param.second && param.second->text)
      *text = *param.second->text;
    return true;
  }
  return false;
}

void WarnShortRecord(const BusMessage& record) {
  char type[16];
  snprintf(type, sizeof(type), "0x%x", static_cast<unsigned>(record.type_id()));
  Log(kEngineLogWarning, __LINE__, "OnRecord")
      << "record of type " << type << " with " << record.params().size()
      << " parameters dropped";
}

// Records the ICMP ping task's results as "RtcIcmpPingEventMessage" events
// of the engine's log report.
void WriteIcmpPingEvent(const std::shared_ptr<void>& log_report,
                        const IcmpPingEvent& ping) {
  static_cast<LogReport*>(log_report.get())
      ->GetEventWriter()
      ->WriteRtcIcmpPingEvent(ping.state, ping.host, ping.ping_ip, ping.rtt_ms,
                              ping.loss_rate);
}

std::string CacheRecordValue(const std::string& key, const std::string& value) {
  static const char* const kSecretKeySuffixes[] = {
      "access_info", "access_hosts",    "_domains",     "_kcp_nodes",
      "_nodes",      "_report_domains", "_stun_servers"};
  for (const char* suffix : kSecretKeySuffixes) {
    if (EndsWith(key, suffix))
      return "******";
  }
  return value;
}

}  // namespace log_report

namespace lr = log_report;

LogReport::LogReport(const EngineContextRef& engine)
    : engine_(engine),
      engine_id_(engine.engine_id()),
      writer_(MakeTelemetryEventWriter(static_cast<int32_t>(engine_id_))),
      engine_session_id_(CreateRandomHexString32()),
      subscriber_name_([this] {
        char name[32];
        snprintf(name, sizeof(name), "0x%016lx",
                 static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
        return std::string(name);
      }()) {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  FillIdentityHeader();
  writer_->SetAppId(properties ? properties->GetAppId() : engine_.app_id());
  writer_->SetEngineSessionId(engine_session_id_);
  writer_->SetRtcSdkVersion(lr::kSdkVersion);
  writer_->SetRomVersion(std::string());
  // Without a limit the text log keeps only its first 500 octets: every new
  // process would delete the log files of the runs before it.
  LogTransfer::Instance().SetTextLogLimit(0, kTextLogSizeLimitMiB);
  ApplyHttpProxy();
  if (properties)
    properties->SetLogReportTraceActive(true);
  ApplyWebSocketUrl();
  const std::string expiry = properties ? properties->GetLogExpireParams() : "";
  if (!expiry.empty())
    ApplyLogExpireParams(expiry);
  StartWebSocketUpload();
  writer_->ReportEngineCreate();
  FillVersionHeader();
  const int32_t env = properties ? properties->GetEnvType() : 0;
  writer_->SetRtcEnvType(env >= 0 && env <= 2 ? env + 1 : 0);

  LogReportService::Instance().RegisterHook(
      engine_id_, Wrap([this](const std::vector<std::string>& records) {
        OnMonitorRecords(records);
      }));

  const struct {
    int32_t type;
    BusHandler handler;
  } handlers[] = {
      {kEngineApiCallRecord,
       Wrap([this](const BusMessage& m) { OnApiCallRecord(m, false); })},
      {kEngineCallbackRecord,
       Wrap([this](const BusMessage& m) { OnCallbackRecord(m, false); })},
      {kRoomApiCallRecord,
       Wrap([this](const BusMessage& m) { OnApiCallRecord(m, true); })},
      {kRoomCallbackRecord,
       Wrap([this](const BusMessage& m) { OnCallbackRecord(m, true); })},
      {kCacheGetRecord, Wrap([this](const BusMessage& m) {
         OnPersistentCacheRecord(m, false);
       })},
      {kCacheSetRecord,
       Wrap([this](const BusMessage& m) { OnPersistentCacheRecord(m, true); })},
      {kLogLineRecord, Wrap([this](const BusMessage& m) { OnLogMessage(m); })},
  };
  for (const auto& entry : handlers)
    MessageBus::Subscribe(entry.type, entry.handler, subscriber_name_, engine_);

  const std::string location =
      properties ? properties->GetLogLocation() : std::string();
  if (!location.empty()) {
    LogTransfer::Instance().WriteLog(kEngineLogInfo, "RTC LOGSDK", lr::kFile,
                                     std::to_string(lr::kLogLocationLine),
                                     location);
    LogSdkEnv::Instance().SetRootDir(location);
  }
  LogTransfer::Instance().AddApp(properties ? properties->GetAppId()
                                            : engine_.app_id());
  if (std::shared_ptr<EngineVpaasDispatcher> dispatcher =
          GetEngineVpaasDispatcher(engine_).lock())
    dispatcher->AddObserver(this);
}

LogReport::~LogReport() {
  if (std::shared_ptr<EngineVpaasDispatcher> dispatcher =
          GetEngineVpaasDispatcher(engine_).lock())
    dispatcher->RemoveObserver(this);
  for (int32_t type :
       {kEngineApiCallRecord, kEngineCallbackRecord, kRoomApiCallRecord,
        kRoomCallbackRecord, kCacheGetRecord, kCacheSetRecord, kLogLineRecord})
    MessageBus::Unsubscribe(type, subscriber_name_, engine_);
  if (trace_upload_enabled())
    writer_->ReportEngineDestroy();
  lr::Log(kEngineLogInfo, __LINE__, "~LogReport")
      << " ~log report, unregister instance id: " << engine_id_;
  LogReportService::Instance().UnregisterHook(engine_id_);
  Invalidate();
}

void LogReport::FillIdentityHeader() {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  std::shared_ptr<const std::string> default_device_id = GetDefaultDeviceId();
  writer_->SetDeviceId(default_device_id ? *default_device_id : std::string());
  writer_->SetOs(lr::kCommonOsLinux);
  writer_->SetRtcSid(properties ? properties->GetDeviceId() : GetDeviceId());
  writer_->SetAid(properties ? properties->GetTelemetryAppId()
                             : std::string("1303"));
  writer_->SetDeviceModel(lr::DeviceModel());
  writer_->SetDeviceBrand(lr::DeviceBrand());
}

void LogReport::FillVersionHeader() {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  writer_->SetProjectKey(properties ? properties->GetReserved21()
                                    : std::string());
  writer_->SetLogSdkGitCommit(lr::kLogSdkGitCommit);
  writer_->SetRtcSdkVersion(lr::kSdkVersion);
  writer_->SetRtcSdkGitCommit(lr::kRtcSdkGitCommit);
  writer_->SetCommonField12(0);
  writer_->SetCommonField13(0);
  writer_->SetCommonExtraInfo(properties ? properties->GetCommonExtraInfo()
                                         : std::string());
  writer_->SetOsVersion(lr::OsVersion());
}

void LogReport::ApplyHttpProxy() {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  std::shared_ptr<const ParameterProxyInfo> proxy =
      properties ? properties->GetHttpProxyInfo() : nullptr;
  if (proxy && !proxy->ip.empty()) {
    LogTransfer::Instance().SetWebsocketProxy(proxy->ip, proxy->port,
                                              proxy->username, proxy->password);
  } else {
    LogTransfer::Instance().RemoveWebsocketProxy();
  }
}

void LogReport::ApplyWebSocketUrl() {
  const std::string host = DefaultHostProvider::Instance().GetLogReportHost();
  std::string url = host.empty() ? std::string() : "wss://" + host + "/report";
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  if (properties && !properties->GetLogSdkWebsocketUrl().empty())
    url = properties->GetLogSdkWebsocketUrl();
  const std::string app_id =
      properties ? properties->GetAppId() : engine_.app_id();
  const std::string cached =
      persistentcache_get_value(app_id + lr::kWebSocketUrlCacheKey);
  if (!cached.empty())
    url = cached;
  LogTransfer::Instance().SetReportUrl(url);
  std::lock_guard<std::mutex> lock(mutex_);
  websocket_url_ = url;
}

void LogReport::StartWebSocketUpload() {
  std::string url;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    url = websocket_url_;
  }
  // Without an address the upload would have nowhere to go: the records
  // stay on the batch road.
  if (url.empty()) {
    lr::Log(kEngineLogInfo, __LINE__, "SetWebSocketUpload")
        << "no websocket upload address, upload stays off";
    return;
  }
  SetWebSocketUpload(writer_->GetEngineSessionId(), true);
}

void LogReport::ApplyCloudProxies() {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  if (!properties) {
    LogTransfer::Instance().SetCloudProxies({}, {});
    return;
  }
  LogTransfer::Instance().SetCloudProxies(properties->GetCloudProxyList(),
                                          properties->GetCloudProxyPorts());
}

void LogReport::SetTraceUploadEnabled(bool on) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on == trace_upload_)
      return;
    trace_upload_ = on;
  }
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  if (properties)
    properties->SetLogReportTraceActive(on);
  writer_->RunLocked([this, on, &properties] {
    const std::string session = writer_->GetEngineSessionId();
    if (on) {
      const std::string expiry =
          properties ? properties->GetLogExpireParams() : "";
      if (!expiry.empty())
        ApplyLogExpireParams(expiry);
      StartWebSocketUpload();
      writer_->ReportEngineCreate();
      FillVersionHeader();
    } else {
      writer_->ReportEngineDestroy();
      FillIdentityHeader();
      SetWebSocketUpload(session, false);
    }
  });
}

bool LogReport::trace_upload_enabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return trace_upload_;
}

void LogReport::SetServerConfig(bool enable_abort_deadlock,
                                int32_t abort_after_deadlock_times) {
  std::lock_guard<std::mutex> lock(mutex_);
  server_config_.enable_abort_deadlock = enable_abort_deadlock;
  if (abort_after_deadlock_times < 0) {
    lr::Log(kEngineLogWarning, __LINE__, "SetServerConfig")
        << "abort_after_deadlock_times " << abort_after_deadlock_times
        << " refused, keeping " << server_config_.abort_after_deadlock_times;
    return;
  }
  server_config_.abort_after_deadlock_times = abort_after_deadlock_times;
}

LogReportServerConfig LogReport::server_config() {
  std::lock_guard<std::mutex> lock(mutex_);
  return server_config_;
}

std::string LogReport::RoomKey() {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  return properties ? properties->GetRoomKey() : std::string();
}

void LogReport::OnApiCallRecord(const BusMessage& record, bool room_record) {
  const size_t needed = room_record ? 3 : 1;
  if (record.params().size() < needed) {
    lr::WarnShortRecord(record);
    return;
  }
  const std::string name = lr::ParamTextAt(record, 0);
  const std::string key = room_record
                              ? JoinWithUnderscore(lr::ParamTextAt(record, 1),
                                                   lr::ParamTextAt(record, 2))
                              : RoomKey();
  writer_->WriteRtcSdkApiCall(key, name, 0,
                              lr::JoinRecordParams(record, needed));
}

void LogReport::OnCallbackRecord(const BusMessage& record, bool room_record) {
  const size_t needed = room_record ? 3 : 1;
  if (record.params().size() < needed) {
    lr::WarnShortRecord(record);
    return;
  }
  const std::string name = lr::ParamTextAt(record, 0);
  const std::string key = room_record
                              ? JoinWithUnderscore(lr::ParamTextAt(record, 1),
                                                   lr::ParamTextAt(record, 2))
                              : RoomKey();
  writer_->WriteRtcSdkCallback(key, name, 0,
                               lr::JoinRecordParams(record, needed));
}

void LogReport::OnPersistentCacheRecord(const BusMessage& record, bool write) {
  std::string key;
  std::string value;
  if (!lr::ParamText(record, "key", &key) ||
      !lr::ParamText(record, "value", &value)) {
    lr::WarnShortRecord(record);
    return;
  }
  // Written without escaping, as the report server reads these messages.
  const std::string message =
      "{\"" + key + "\":\"" + lr::CacheRecordValue(key, value) + "\"}";
  writer_->WriteRtcInvokeStatus(
      RoomKey(), message, 0,
      write ? "PersistentCacheSetValue" : "PersistentCacheGetValue",
      std::string(), 0);
}

void LogReport::OnLogMessage(const BusMessage& record) {
  if (!LogSdkEnv::Instance().SdkLogEnabled())
    return;
  std::string type;
  std::string content;
  lr::ParamText(record, "log_type", &type);
  lr::ParamText(record, "log_content", &content);
  if (type == lr::kWebRtcMonitorLog)
    return;
  std::string level;
  const int32_t severity = lr::ParamText(record, "log_level", &level)
                               ? LogLevelFromLetter(level)
                               : kEngineLogTrace;
  LogTransfer::Instance().WriteLog(severity, type, std::string(), std::string(),
                                   content);
}

void LogReport::OnMonitorRecords(const std::vector<std::string>&) {}

void CreateLogReportComponent(const EngineContextRef& engine) {
  static std::once_flag writer_installed;
  std::call_once(writer_installed,
                 [] { SetIcmpPingEventWriter(&lr::WriteIcmpPingEvent); });
  if (!engine.HasComponent(kSlotLogReport))
    engine.SetComponent(kSlotLogReport, std::make_shared<LogReport>(engine));
}

void DestroyLogReportComponent(const EngineContextRef& engine) {
  if (engine.HasComponent(kSlotLogReport))
    engine.RemoveComponent(kSlotLogReport);
}

std::shared_ptr<LogReport> GetLogReportComponent(
    const EngineContextRef& engine) {
  return engine.GetComponentAs<LogReport>(kSlotLogReport);
}

void ApplyLogExpireParams(const std::string& json) {
  int32_t time = 0;
  int32_t count = 0;
  {
    LogReportService& service = LogReportService::Instance();
    GateWriteScope write(service.gate());
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    bool parsed = false;
    try {
      parsed =
          reader->parse(json.data(), json.data() + json.size(), &root, &errors);
    } catch (const std::exception&) {
      parsed = false;
    }
    if (parsed && root.isObject()) {
      if (root["log_expire_time"].isInt())
        time = root["log_expire_time"].asInt();
      if (root["log_expire_nums"].isInt())
        count = root["log_expire_nums"].asInt();
    }
  }
  // Outside the gate: the log transfer's lock comes before it.
  LogTransfer::Instance().SetLogExpiry(time, count);
}

void SetWebSocketUpload(const std::string& session_id, bool enable) {
  lr::Log(kEngineLogInfo, __LINE__, "SetWebSocketUpload")
      << "SetWebSocketUpload enable_websocket: " << (enable ? 1 : 0);
  LogTransfer::Instance().SetWebSocketUpload(session_id, enable);
}

void FlushLogSdk() {
  LogTransfer::Instance().Flush();
}

void WakeLogUpload() {
  LogTransfer& transfer = LogTransfer::Instance();
  if (transfer.realtime_upload_running())
    transfer.upload_service().SendNow();
}

bool IsAbortOnDeadlockEnabled() {
  LogServerSettings settings;
  return LogReportService::Instance().FirstSettings(&settings) &&
         settings.enable_abort_deadlock;
}

int32_t GetAbortAfterDeadlockTimes() {
  LogServerSettings settings;
  if (!LogReportService::Instance().FirstSettings(&settings))
    return LogServerSettings().abort_after_deadlock_times;
  return settings.abort_after_deadlock_times;
}

}  // namespace vexo
