// The log SDK's own text log: lines are queued cheaply from any thread and
// written by Flush to files of the log directory (LogSdkEnv::LogDir), named
// by their opening time ("YYYY-MM-DD_hhmmss.log"). A line that would take a
// file past 2 MiB starts a new file, and every new file prunes the
// directory's ".log" files to the size budget, newest kept first.
//
// Thread-safety: Write formats outside any lock and holds the queue lock only
// to append; Flush holds the queue lock to take the lines and then the file
// lock for the disk work (never both). Once a write or close error leaves the
// stream failed, the log stays silent for the rest of the process.
#ifndef RTC_UTIL_LOGSDK_SRC_SDK_TEXT_LOG_H_
#define RTC_UTIL_LOGSDK_SRC_SDK_TEXT_LOG_H_

#include <stdint.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace vexo {

class SdkTextLog {
 public:
  static constexpr uint32_t kMaxFileSize = 2097152;

  // Wall-clock milliseconds since 1970; the line times and file names.
  using Clock = std::function<int64_t()>;

  SdkTextLog();
  // Flushes and closes.
  ~SdkTextLog();
  SdkTextLog(const SdkTextLog&) = delete;
  SdkTextLog& operator=(const SdkTextLog&) = delete;

  // Queues one line: "hh:mm:ss.mmm[tag][letter][thread](file:line): message"
  // (only the time and the message when `file` is empty), ending in "\n".
  void Write(int level,
             const std::string& tag,
             const std::string& file,
             const std::string& line,
             const std::string& message);
  // Writes the queued lines; with `close` the file is closed afterwards.
  // Nothing happens when no line is queued.
  void Flush(bool close);
  // The total size the directory's text log files keep after pruning, in
  // MiB (values of 4096 and more keep the largest 32-bit budget).
  void SetSizeLimit(int mib);
  // Replaces the clock (tests).
  void SetClockForTesting(Clock clock);
  // Path of the file open now, empty when none.
  std::string CurrentFileForTesting();
  // Tests only: drops the queued lines and closes the file; the next Flush
  // opens a new file in the log directory LogSdkEnv names then.
  void ResetForTesting();

 private:
  std::string FormatLine(int level,
                         const std::string& tag,
                         const std::string& file,
                         const std::string& line,
                         const std::string& message);
  std::string NewFileName();
  bool OpenNewFile(const std::string& path);
  void Prune();
  int64_t NowMs();

  std::string dir_;
  const std::map<int, std::string> level_letters_;
  std::ofstream stream_;
  bool failed_ = false;
  std::string current_path_;
  std::mutex queue_mutex_;
  std::mutex file_mutex_;
  std::atomic<uint32_t> size_budget_{500};
  uint32_t current_size_ = 0;
  std::list<std::string> pending_;
  Clock clock_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_SDK_TEXT_LOG_H_
