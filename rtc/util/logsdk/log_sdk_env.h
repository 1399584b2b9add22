// Process-wide settings of the log SDK that a parameters text can change
// before or while engines run.
#ifndef RTC_UTIL_LOGSDK_LOG_SDK_ENV_H_
#define RTC_UTIL_LOGSDK_LOG_SDK_ENV_H_

#include <mutex>
#include <string>

namespace vexo {

class LogSdkEnv {
 public:
  // The process's settings, built on first use and never destroyed.
  static LogSdkEnv& Instance();

  // The directory the log SDK writes its files to; empty means the default
  // log directory.
  void SetLogPath(const std::string& path);
  std::string log_path();
  // The network's bandwidth state (0 best to 3 worst); the upload service
  // paces its uploads by it.
  void SetBandwidthState(int state);
  int bandwidth_state();

 private:
  LogSdkEnv() = default;

  std::mutex mutex_;
  std::string log_path_;
  int bandwidth_state_ = 0;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_LOG_SDK_ENV_H_
