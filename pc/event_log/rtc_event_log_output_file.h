// The event-log sink that writes to a file, up to an optional maximum size.
// Active from a successful open until the first refused or failed write; an
// inactive sink never writes again. No lock: used by the thread of the log it
// was handed to.
#ifndef PC_EVENT_LOG_RTC_EVENT_LOG_OUTPUT_FILE_H_
#define PC_EVENT_LOG_RTC_EVENT_LOG_OUTPUT_FILE_H_

#include <stddef.h>
#include <stdio.h>

#include <string>

#include "base/rtc/platform_file.h"
#include "pc/event_log/rtc_event_log.h"

namespace vexo {

class RtcEventLogOutputFile final : public RtcEventLogOutput {
 public:
  // 0 is no limit.
  static constexpr size_t kMaxReasonableFileSize = 0;

  // Opens (creating or truncating, mode 0600) the file.
  explicit RtcEventLogOutputFile(const std::string& file_name);
  RtcEventLogOutputFile(const std::string& file_name, size_t max_size_bytes);
  // Takes the descriptor (-1 leaves the sink inactive).
  explicit RtcEventLogOutputFile(rtc::PlatformFile file);
  RtcEventLogOutputFile(rtc::PlatformFile file, size_t max_size_bytes);
  ~RtcEventLogOutputFile() override;
  RtcEventLogOutputFile(const RtcEventLogOutputFile&) = delete;
  RtcEventLogOutputFile& operator=(const RtcEventLogOutputFile&) = delete;

  bool IsActive() const override { return file_ != nullptr; }
  // False, and inactive from then on, when the text would pass the maximum
  // size or cannot be written whole.
  bool Write(const std::string& output) override;

  size_t written_bytes() const { return written_bytes_; }

 private:
  void Open(rtc::PlatformFile file);
  void CloseStream();

  const size_t max_size_bytes_;
  size_t written_bytes_ = 0;
  FILE* file_ = nullptr;
};

}  // namespace vexo

#endif  // PC_EVENT_LOG_RTC_EVENT_LOG_OUTPUT_FILE_H_
