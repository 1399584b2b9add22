// Process-wide settings of the log SDK: its directories, the upload pacing,
// the expiry limits of the record files, the record-file size, the memory
// upload state, the report URL and the compressor of upload payloads.
//
// The object does no work of its own: parameter handlers, the log report and
// the log transfer set values; the text log, the record stores and writers
// and the upload service read them. Every operation takes the object's mutex
// for its whole run; the mutex is a leaf lock (taken while a caller may hold
// the log transfer's lock, never the other way round). A numeric setting
// that holds 0 is not set and reads as its default.
#ifndef RTC_UTIL_LOGSDK_SRC_LOG_SDK_ENV_H_
#define RTC_UTIL_LOGSDK_SRC_LOG_SDK_ENV_H_

#include <stdint.h>

#include <functional>
#include <mutex>
#include <string>

namespace vexo {

class LogSdkEnv {
 public:
  using Compressor = std::function<std::string(const std::string&)>;

  // The process's settings, built on first use and never destroyed. The root
  // directory starts as MonitorLogDir().
  static LogSdkEnv& Instance();

  // Empty paths are ignored; otherwise the root becomes `path`, which is
  // created and excluded from backups (failures are left to later writers).
  void SetRootDir(const std::string& path);
  std::string RootDir();
  // The engine parameter "rtc.log_path": a non-empty path turns the text log
  // on in `path`/rtc-sdk; an empty one turns it off and keeps the directory.
  void SetLogPath(const std::string& path);
  // The text log's and upload jobs' directory: RootDir()/Logs unless set,
  // fixed at its first read.
  std::string LogDir();
  // LogDir()/other: scratch files of other components.
  std::string OtherDir();
  bool SdkLogEnabled();

  void SetReportUrl(const std::string& url);
  std::string ReportUrl();

  void SetRecordsPerBatch(uint32_t n);
  uint32_t RecordsPerBatch();  // default 30
  uint32_t AckTimeoutMs();     // default 30000
  uint32_t IdleWaitCapMs();    // default 1000
  uint32_t SendIntervalMs();   // default 20
  // Upload pacing for the network's bandwidth state 0 (good), 1 or 2 (poor);
  // any other state reads as 0.
  void SetBandwidthState(int state);

  // Size of each record file and the largest record accepted; default 1 MiB.
  uint32_t MemoryBufferSize();
  // Age after which the upload jobs delete a file of the log directory;
  // default 604800 s.
  uint32_t FileMaxAgeSeconds();
  // Age limit of the record files; 0 is ignored. Default 172800 s.
  void SetExpireTime(uint32_t seconds);
  uint32_t ExpireTime();
  // Count limit of the record files and upload progress entries; 0 is
  // ignored. Default 512.
  void SetExpireCount(uint32_t n);
  uint32_t ExpireCount();

  // Whether the record writers keep records in the memory upload buffer.
  void SetMemoryUploadActive(bool active);
  bool MemoryUploadActive();
  // Name of the memory upload buffer; default "rtc_memory_upload".
  std::string MemoryUploadName();

  // Replaces the transform of upload payloads (empty: none).
  void SetCompressor(Compressor compressor);
  // Applies the compressor, when one is set, to `text` in place. The
  // compressor runs outside the lock.
  void Compress(std::string* text);

 private:
  LogSdkEnv();

  std::string LogDirLocked();

  Compressor compressor_;
  uint32_t records_per_batch_ = 0;
  uint32_t memory_buffer_size_ = 0;
  uint32_t ack_timeout_ms_ = 0;
  uint32_t idle_wait_cap_ms_ = 0;
  uint32_t file_max_age_s_ = 0;
  uint32_t send_interval_ms_ = 0;
  bool sdk_log_enabled_ = true;
  bool memory_upload_active_ = false;
  std::string root_dir_;
  std::string report_url_;
  std::string log_dir_;
  std::string memory_upload_name_;
  std::mutex mutex_;
  uint32_t expire_time_s_ = 0;
  uint32_t expire_count_ = 0;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_LOG_SDK_ENV_H_
