#include "rtc/util/logsdk/src/log_sdk_env.h"

#include "rtc/util/logsdk/src/log_directories.h"

namespace vexo {
namespace {

struct PacingRow {
  uint32_t first;
  uint32_t second;
};

// Upload pacing by bandwidth state: records per message and the wait after
// a send (also the acknowledgement and idle limits of the poorer states).
constexpr PacingRow kPacingTable[] = {{30, 20}, {1, 3000}, {1, 120000}};

uint32_t ReadOrDefault(uint32_t* value, uint32_t fallback) {
  if (*value == 0)
    *value = fallback;
  return *value;
}

}  // namespace

LogSdkEnv& LogSdkEnv::Instance() {
  static LogSdkEnv* env = new LogSdkEnv();
  return *env;
}

LogSdkEnv::LogSdkEnv() : root_dir_(logsdk::MonitorLogDir()) {}

void LogSdkEnv::SetRootDir(const std::string& path) {
  if (path.empty())
    return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    root_dir_ = path;
  }
  // Outside the lock: the directory helpers may log, and the engine log's
  // sink reads this object.
  logsdk::MakeDirectories(path);
  logsdk::ExcludeFromBackup(path);
}

std::string LogSdkEnv::RootDir() {
  std::lock_guard<std::mutex> lock(mutex_);
  return root_dir_;
}

void LogSdkEnv::SetLogPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (path.empty()) {
    sdk_log_enabled_ = false;
    return;
  }
  sdk_log_enabled_ = true;
  log_dir_ = path + "/" + "rtc-sdk";
}

std::string LogSdkEnv::LogDirLocked() {
  if (log_dir_.empty())
    log_dir_ = root_dir_ + "/" + "Logs";
  return log_dir_;
}

std::string LogSdkEnv::LogDir() {
  std::lock_guard<std::mutex> lock(mutex_);
  return LogDirLocked();
}

std::string LogSdkEnv::OtherDir() {
  std::lock_guard<std::mutex> lock(mutex_);
  return LogDirLocked() + "/" + "other";
}

bool LogSdkEnv::SdkLogEnabled() {
  std::lock_guard<std::mutex> lock(mutex_);
  return sdk_log_enabled_;
}

void LogSdkEnv::SetReportUrl(const std::string& url) {
  std::lock_guard<std::mutex> lock(mutex_);
  report_url_ = url;
}

std::string LogSdkEnv::ReportUrl() {
  std::lock_guard<std::mutex> lock(mutex_);
  return report_url_;
}

void LogSdkEnv::SetRecordsPerBatch(uint32_t n) {
  std::lock_guard<std::mutex> lock(mutex_);
  records_per_batch_ = n;
}

uint32_t LogSdkEnv::RecordsPerBatch() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadOrDefault(&records_per_batch_, kPacingTable[0].first);
}

uint32_t LogSdkEnv::AckTimeoutMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadOrDefault(&ack_timeout_ms_, 30000);
}

uint32_t LogSdkEnv::IdleWaitCapMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadOrDefault(&idle_wait_cap_ms_, 1000);
}

uint32_t LogSdkEnv::SendIntervalMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadOrDefault(&send_interval_ms_, kPacingTable[0].second);
}

void LogSdkEnv::SetBandwidthState(int state) {
  std::lock_guard<std::mutex> lock(mutex_);
  PacingRow row{0, 0};
  if (state >= 0 && state < 3)
    row = kPacingTable[state];
  records_per_batch_ = row.first;
  send_interval_ms_ = row.second;
  ack_timeout_ms_ = state == 2 ? row.second : 30000;
  idle_wait_cap_ms_ = state == 0 ? 1000 : row.second;
}

uint32_t LogSdkEnv::MemoryBufferSize() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadOrDefault(&memory_buffer_size_, 1048576);
}

uint32_t LogSdkEnv::FileMaxAgeSeconds() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadOrDefault(&file_max_age_s_, 604800);
}

void LogSdkEnv::SetExpireTime(uint32_t seconds) {
  if (seconds == 0)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  expire_time_s_ = seconds;
}

uint32_t LogSdkEnv::ExpireTime() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadOrDefault(&expire_time_s_, 172800);
}

void LogSdkEnv::SetExpireCount(uint32_t n) {
  if (n == 0)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  expire_count_ = n;
}

uint32_t LogSdkEnv::ExpireCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ReadOrDefault(&expire_count_, 512);
}

void LogSdkEnv::SetMemoryUploadActive(bool active) {
  std::lock_guard<std::mutex> lock(mutex_);
  memory_upload_active_ = active;
}

bool LogSdkEnv::MemoryUploadActive() {
  std::lock_guard<std::mutex> lock(mutex_);
  return memory_upload_active_;
}

std::string LogSdkEnv::MemoryUploadName() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (memory_upload_name_.empty())
    memory_upload_name_ = "rtc_memory_upload";
  return memory_upload_name_;
}

void LogSdkEnv::SetCompressor(Compressor compressor) {
  std::lock_guard<std::mutex> lock(mutex_);
  compressor_ = std::move(compressor);
}

void LogSdkEnv::Compress(std::string* text) {
  Compressor compressor;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    compressor = compressor_;
  }
  if (compressor && text)
    *text = compressor(*text);
}

}  // namespace vexo
