#include "rtc/util/logsdk/log_sdk_env.h"

namespace vexo {

LogSdkEnv& LogSdkEnv::Instance() {
  static LogSdkEnv* env = new LogSdkEnv();
  return *env;
}

void LogSdkEnv::SetLogPath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_path_ = path;
}

std::string LogSdkEnv::log_path() {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_path_;
}

void LogSdkEnv::SetBandwidthState(int state) {
  std::lock_guard<std::mutex> lock(mutex_);
  bandwidth_state_ = state;
}

int LogSdkEnv::bandwidth_state() {
  std::lock_guard<std::mutex> lock(mutex_);
  return bandwidth_state_;
}

}  // namespace vexo
