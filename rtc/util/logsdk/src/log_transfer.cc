#include "rtc/util/logsdk/src/log_transfer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include <openssl/ssl.h>

#include "rtc/util/logsdk/proto/log_sdk_config.pb.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"

namespace vexo {
namespace {

constexpr char kTransferFile[] = "log_transfer.cc";
constexpr char kLogSdkTag[] = "RTC LOGSDK";
constexpr int32_t kTypeDenyConfig = 3;
constexpr int32_t kTypeLogText = 7;
constexpr int32_t kTypeLogRecovery = 8;
constexpr int32_t kTypeRecoveryAck = 9;
constexpr int32_t kTypeServerTime = 10;
constexpr size_t kDownSampleReportThreshold = 20;

std::string LowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The scheme and host of an absolute URL, lower-case; false when it has
// none.
bool SchemeAndHost(const std::string& url,
                   std::string* scheme,
                   std::string* host) {
  size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0)
    return false;
  *scheme = LowerCase(url.substr(0, colon));
  size_t start = colon + 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(
      start, end == std::string::npos ? std::string::npos : end - start);
  size_t at = authority.rfind('@');
  if (at != std::string::npos)
    authority = authority.substr(at + 1);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos)
      return false;
    *host = LowerCase(authority.substr(0, close + 1));
  } else {
    *host = LowerCase(authority.substr(0, authority.find(':')));
  }
  return !host->empty();
}

}  // namespace

namespace log_transfer_exit {

// No thread of the transfer may still be setting up a TLS connection (or
// loading certificates) while exit cleans the TLS library up: the upload
// thread, which outlives the last engine by a grace period, is stopped and
// joined here.
void ShutdownUploadAtExit() {
  LogTransfer::Instance().ShutdownUpload();
}

}  // namespace log_transfer_exit

LogTransfer& LogTransfer::Instance() {
  static LogTransfer* transfer = [] {
    // The TLS library registers its exit clean-up when first initialised:
    // doing it before registering ours makes ours run first.
    OPENSSL_init_ssl(0, nullptr);
    auto* made = new LogTransfer();
    std::atexit(log_transfer_exit::ShutdownUploadAtExit);
    return made;
  }();
  return *transfer;
}

void LogTransfer::ShutdownUpload() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  upload_service_.Shutdown();
  realtime_upload_running_ = false;
}

// The upload jobs resume when the report URL is first set: a resumed job
// posts only to a URL the salvage check accepts, and that check needs the
// report host.
LogTransfer::LogTransfer()
    : upload_jobs_(
          [this](const std::string& text) {
            text_log_.Write(4, kLogSdkTag, "log_upload_job_manager.cc", "0",
                            text);
          },
          [this](const std::string& url) { return UploadUrlAllowed(url); },
          false),
      record_writers_([this](const std::string& text) {
        text_log_.Write(4, kLogSdkTag, kTransferFile, "0", text);
      }) {}

int64_t LogTransfer::SteadyNowNs() {
  {
    std::lock_guard<std::mutex> lock(time_mutex_);
    if (steady_clock_)
      return steady_clock_();
  }
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void LogTransfer::SetSteadyClockForTesting(SteadyClock clock) {
  std::lock_guard<std::mutex> lock(time_mutex_);
  steady_clock_ = std::move(clock);
}

void LogTransfer::ResetForTesting() {
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    pending_records_.clear();
    pending_keys_.clear();
    batch_size_ = 20;
    app_filters_.clear();
    saved_app_filters_.clear();
    allowed_upload_hosts_.clear();
    jobs_resumed_ = false;
    batch_realtime_records_ = false;
    realtime_session_keys_.clear();
    if (realtime_upload_running_) {
      upload_service_.Stop();
      realtime_upload_running_ = false;
    }
    recovery_ids_.clear();
    recovery_handler_ = nullptr;
    record_writers_.ResetForTesting();
  }
  {
    std::lock_guard<std::mutex> lock(time_mutex_);
    time_sync_start_ = 0;
    server_time_ms_ = 0;
  }
  text_log_.ResetForTesting();
}

void LogTransfer::LogError(int line, const std::string& message) {
  text_log_.Write(4, kLogSdkTag, kTransferFile, std::to_string(line), message);
}

void LogTransfer::Record(int32_t instance_id,
                         const std::string& session_key,
                         int32_t event_key,
                         std::string record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const bool realtime = realtime_session_keys_.count(session_key) != 0;
  if (realtime) {
    WriteRealtimeRecord(event_key, record);
    if (!realtime_upload_running_.exchange(true)) {
      upload_service_.SetReceiveCallback(
          [this](int32_t type, const std::string& payload) {
            OnServerMessage(type, payload);
          });
      upload_service_.Start();
      for (const std::string& text : logsdk::TakePendingErrorMessages()) {
        upload_service_.SendMessage(kTypeLogText, 0, text);
        LogError(__LINE__, text);
      }
    }
    if (!batch_realtime_records_)
      return;
  }
  if (!task_poster_)
    return;
  auto shared = std::make_shared<std::string>(std::move(record));
  std::string key = session_key;
  task_poster_([this, realtime, key, event_key, shared, instance_id] {
    RunRecordTask(realtime, key, event_key, shared, instance_id);
  });
}

void LogTransfer::RunRecordTask(bool was_realtime,
                                const std::string& session_key,
                                int32_t event_key,
                                std::shared_ptr<std::string> record,
                                int32_t instance_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!was_realtime && realtime_session_keys_.count(session_key))
    WriteRealtimeRecord(event_key, *record);
  pending_records_.push_back({instance_id, *record});
  pending_keys_.push_back(static_cast<uint16_t>(event_key));
  if (pending_records_.size() >= batch_size_)
    HandOverBatch();
}

void LogTransfer::HandOverBatch() {
  if (batch_handler_)
    batch_handler_(pending_records_);
  pending_records_.clear();
  pending_keys_.clear();
}

void LogTransfer::Flush() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (realtime_upload_running_)
    upload_service_.SendNow();
  if (!pending_records_.empty() && task_poster_)
    task_poster_([this] { RunFlushTask(); });
}

void LogTransfer::RunFlushTask() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  HandOverBatch();
}

void LogTransfer::WriteRealtimeRecord(int32_t event_key,
                                      const std::string& record) {
  std::string realtime;
  realtime.reserve(record.size() + 2);
  realtime += static_cast<char>((event_key >> 8) & 0xff);
  realtime += static_cast<char>(event_key & 0xff);
  realtime += record;
  if (record_writers_.Write(1, realtime) == 0)
    return;
  const int code = record_writers_.WriteToMemory(realtime);
  if (code == 0)
    return;
  const std::string message =
      "RecordFile : record memory failed , reason : " + std::to_string(code) +
      " " + logsdk::LastErrorText();
  LogError(__LINE__, message);
  upload_service_.SendMessage(kTypeLogText, 0, message);
}

void LogTransfer::SetWebSocketUpload(const std::string& session_key,
                                     bool enable) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const bool present = realtime_session_keys_.count(session_key) != 0;
  if (enable == present)
    return;
  if (enable)
    realtime_session_keys_.insert(session_key);
  else
    realtime_session_keys_.erase(session_key);
  if (realtime_session_keys_.empty() && realtime_upload_running_) {
    upload_service_.Stop();
    realtime_upload_running_ = false;
  }
  if (!realtime_session_keys_.empty()) {
    size_t i = 0;
    for (const PendingRecord& pending : pending_records_) {
      WriteRealtimeRecord(i < pending_keys_.size() ? pending_keys_[i] : 0,
                          pending.record);
      ++i;
    }
  }
}

void LogTransfer::WriteLog(int32_t level,
                           const std::string& tag,
                           const std::string& file,
                           const std::string& line,
                           const std::string& message) {
  text_log_.Write(level, tag, file, line, message);
}

void LogTransfer::OnServerMessage(int32_t type, const std::string& payload) {
  switch (type) {
    case kTypeServerTime:
      ApplyServerTime(payload);
      break;
    case kTypeLogRecovery:
      ApplyLogRecovery(payload);
      break;
    case kTypeDenyConfig:
      ApplyDenyConfig(payload);
      break;
    default:
      break;
  }
}

void LogTransfer::ApplyServerTime(const std::string& payload) {
  // A payload too short for the 8-octet time carries none.
  if (payload.size() < 8)
    return;
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i)
    value = (value << 8) | static_cast<uint8_t>(payload[i]);
  if (value == 0)
    return;
  const int64_t now = SteadyNowNs();
  std::lock_guard<std::mutex> lock(time_mutex_);
  if (server_time_ms_ != 0)
    return;
  const int64_t elapsed_ms = (now - time_sync_start_) / 1000000;
  server_time_ms_ = value + static_cast<uint64_t>(elapsed_ms / 2);
  time_sync_start_ = now;
}

void LogTransfer::StartServerTimeSync() {
  const int64_t now = SteadyNowNs();
  std::lock_guard<std::mutex> lock(time_mutex_);
  if (server_time_ms_ == 0)
    time_sync_start_ = now;
}

uint64_t LogTransfer::GetServerTimeMs() {
  const int64_t now = SteadyNowNs();
  std::lock_guard<std::mutex> lock(time_mutex_);
  if (server_time_ms_ == 0)
    return 0;
  return server_time_ms_ +
         static_cast<uint64_t>((now - time_sync_start_) / 1000000);
}

void LogTransfer::ApplyDenyConfig(const std::string& payload) {
  ConfigFromServer config;
  if (!config.ParseFromString(payload)) {
    LogError(__LINE__, "parse config error");
    return;
  }
  if (!config.has_rtc_app_id())
    return;
  if (config.has_log_upload_batch()) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    batch_size_ = static_cast<uint32_t>(config.log_upload_batch());
  }
  AppFilter filter;
  for (const auto& entry : config.event_deny_config()) {
    const int32_t key = entry.first;
    const EventDenyConfig& rule = entry.second;
    if (rule.deny_type() == EventDenyConfig::EVENT) {
      text_log_.Write(2, "RTC LOGSDK DISABLE EVENT", kTransferFile,
                      std::to_string(__LINE__), std::to_string(key));
      filter.denied_events.insert(key);
    } else if (rule.deny_type() == EventDenyConfig::FIELDLIST) {
      text_log_.Write(2, "RTC LOGSDK DISABLE FIELD IN EVENT", kTransferFile,
                      std::to_string(__LINE__), std::to_string(key));
      for (const auto& field : rule.field_list()) {
        text_log_.Write(2, "RTC LOGSDK DISABLE FIELD", kTransferFile,
                        std::to_string(__LINE__), std::to_string(field.first));
        filter.denied_fields[key].insert(field.first);
      }
    }
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  AppFilter& target = app_filters_[config.rtc_app_id()];
  target.denied_events = std::move(filter.denied_events);
  target.denied_fields = std::move(filter.denied_fields);
}

bool LogTransfer::UploadUrlAllowed(const std::string& url) {
  std::string scheme, host;
  if (!SchemeAndHost(url, &scheme, &host) || scheme != "https")
    return false;
  std::string report_scheme, report_host;
  if (SchemeAndHost(LogSdkEnv::Instance().ReportUrl(), &report_scheme,
                    &report_host) &&
      host == report_host)
    return true;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (const std::string& allowed : allowed_upload_hosts_) {
    if (LowerCase(allowed) == host)
      return true;
  }
  return false;
}

void LogTransfer::ApplyLogRecovery(const std::string& payload) {
  LogRecovery recovery;
  if (!recovery.ParseFromString(payload)) {
    LogError(__LINE__, "parse log salvage failed");
    return;
  }
  // The request chooses where log archives and the device id go: only an
  // https URL on the report host or an allowed upload host is taken.
  if (recovery.upload_url().empty() ||
      UploadUrlAllowed(recovery.upload_url())) {
    upload_jobs_.SetUploadUrl(recovery.upload_url());
  } else {
    upload_jobs_.SetUploadUrl("");
    const std::string message =
        "log salvage upload url refused: " + recovery.upload_url();
    LogError(__LINE__, message);
    upload_service_.SendMessage(kTypeLogText, 0, message);
  }
  const int32_t job_id = recovery.job_id();
  if (recovery_ids_.count(job_id))
    return;
  recovery_ids_[job_id] = true;
  upload_jobs_.SetJobParameters(
      static_cast<uint32_t>(job_id), recovery.upload_type(),
      recovery.upload_type() == LogRecovery::SIZE
          ? static_cast<uint32_t>(recovery.upload_value()) * 1024
          : static_cast<uint32_t>(recovery.upload_value()));
  std::string ack(4, '\0');
  for (int i = 0; i < 4; ++i)
    ack[i] = static_cast<char>((static_cast<uint32_t>(job_id) >> (24 - 8 * i)) &
                               0xff);
  upload_service_.SendMessage(kTypeRecoveryAck, 0, ack);
  if (recovery.file_type() != LogRecovery::LOG) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (recovery_handler_) {
      recovery_handler_(job_id, static_cast<uint16_t>(recovery.file_type()),
                        recovery.parameter());
    }
    return;
  }
  text_log_.Flush(true);
  if (upload_jobs_.UploadUrl().empty())
    return;
  std::vector<std::string> files =
      upload_jobs_.CollectLogFiles(recovery.start_time(), recovery.end_time());
  upload_jobs_.StartJob(job_id, files, false);
}

void LogTransfer::SetTaskPoster(TaskPoster poster) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  task_poster_ = std::move(poster);
}

void LogTransfer::SetBatchHandler(BatchHandler handler) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  batch_handler_ = std::move(handler);
}

void LogTransfer::SetRecoveryHandler(RecoveryHandler handler) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!recovery_handler_)
    recovery_handler_ = std::move(handler);
}

void LogTransfer::SetBatchSize(int32_t size) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  batch_size_ = static_cast<uint32_t>(size);
}

void LogTransfer::SetBatchRealtimeRecords(bool on) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  batch_realtime_records_ = on;
}

void LogTransfer::SetAllowedUploadHosts(const std::vector<std::string>& hosts) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  allowed_upload_hosts_ = hosts;
}

void LogTransfer::SendCommon(int32_t,
                             const std::string& device_id,
                             const std::string& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  upload_service_.SendCommon(device_id, record);
  upload_jobs_.SetDeviceId(device_id);
}

void LogTransfer::SendEngineCreate(int32_t instance_id,
                                   const std::string& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  upload_service_.SendEngineCreate(instance_id, record);
}

void LogTransfer::SendEngineDestroy(int32_t instance_id,
                                    const std::string& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  upload_service_.SendEngineDestory(instance_id, record);
}

void LogTransfer::SetReportUrl(const std::string& url) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  LogSdkEnv::Instance().SetReportUrl(url);
  if (!url.empty() && !jobs_resumed_) {
    jobs_resumed_ = true;
    upload_jobs_.ResumePendingJobs();
  }
}

void LogTransfer::SetRecordsPerBatch(int32_t n) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  LogSdkEnv::Instance().SetRecordsPerBatch(static_cast<uint32_t>(n));
}

void LogTransfer::SetBandwidthState(int32_t state) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  LogSdkEnv::Instance().SetBandwidthState(state);
}

void LogTransfer::SetTextLogLimit(int32_t, int32_t mib) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  text_log_.SetSizeLimit(mib);
}

void LogTransfer::SetCompressor(
    std::function<std::string(const std::string&)> fn) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  LogSdkEnv::Instance().SetCompressor(std::move(fn));
}

void LogTransfer::SetLogExpiry(int32_t expire_time, int32_t expire_count) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (expire_time != 0)
    LogSdkEnv::Instance().SetExpireTime(static_cast<uint32_t>(expire_time));
  if (expire_count != 0)
    LogSdkEnv::Instance().SetExpireCount(static_cast<uint32_t>(expire_count));
  logsdk::PruneDirectory(logsdk::ReadyDir());
}

void LogTransfer::SetWebsocketProxy(const std::string& host,
                                    int32_t port,
                                    const std::string& user,
                                    const std::string& password) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  upload_service_.SetWebsocketProxy(host, port, user, password);
}

void LogTransfer::RemoveWebsocketProxy() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  upload_service_.RemoveWebsocketProxy();
}

void LogTransfer::SetCloudProxies(const std::vector<std::string>& hosts,
                                  const std::vector<int32_t>& ports) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  upload_service_.SetCloudProxies(!hosts.empty(), hosts, ports);
}

void LogTransfer::SetKeepRunning(bool keep_running) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  upload_service_.SetKeepRunning(keep_running);
}

void LogTransfer::Reconnect() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  upload_service_.Reconnect();
}

void LogTransfer::StartUploadJob(int32_t job_id,
                                 const std::vector<std::string>& files) {
  upload_jobs_.StartJob(job_id, files, true);
}

void LogTransfer::FlushTextLog() {
  text_log_.Flush(false);
}

bool LogTransfer::IsEventDenied(const std::string& app_id, int32_t event_key) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto app = app_filters_.find(app_id);
  return app != app_filters_.end() &&
         app->second.denied_events.count(event_key);
}

bool LogTransfer::IsFieldDenied(const std::string& app_id,
                                int32_t event_key,
                                int32_t field) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto app = app_filters_.find(app_id);
  if (app == app_filters_.end())
    return false;
  auto fields = app->second.denied_fields.find(event_key);
  return fields != app->second.denied_fields.end() &&
         fields->second.count(field);
}

void LogTransfer::AddApp(const std::string& app_id) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  app_filters_.emplace(app_id, AppFilter());
}

void LogTransfer::SetAllDeniedEvents(const std::set<int32_t>& keys) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  for (auto& app : app_filters_)
    app.second.denied_events =
        std::unordered_set<int32_t>(keys.begin(), keys.end());
  if (keys.size() > kDownSampleReportThreshold)
    upload_service_.SendMessage(kTypeLogText, 0, "set all down sample");
}

void LogTransfer::SaveDenyConfig() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  saved_app_filters_ = app_filters_;
}

void LogTransfer::RestoreDenyConfig() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  app_filters_ = saved_app_filters_;
}

size_t LogTransfer::PendingCount() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return pending_records_.size();
}

}  // namespace vexo
