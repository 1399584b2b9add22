#ifndef BASE_MEDIA_NBR_FILE_LOG_H_
#define BASE_MEDIA_NBR_FILE_LOG_H_

#include <cstdio>
#include <mutex>
#include <string>

#include "base/rtc/logging.h"

namespace nbr {

// A sink of the base-layer log that writes every line, prefixed with the
// local date and time, to "nimbra.log" in the folder `name` under the media
// engine's resource folder. The file is emptied by the first line written and
// moved to "nimbra.log.bak" (replacing an older one) when it has reached the
// size limit or a write failed. Lines are flushed one by one. Lines may come
// from any thread.
class NbrFileLog : public ::rtc::LogSink {
 public:
  static constexpr long kMaxFileSize = 10 * 1024 * 1024;

  explicit NbrFileLog(const std::string& name = std::string(),
                      long max_file_size = kMaxFileSize);
  ~NbrFileLog() override;

  using ::rtc::LogSink::OnLogLine;
  void OnLogLine(const std::string& text) override { Write(text); }
  void Write(const std::string& text);

  const std::string& path() const { return path_; }

 private:
  // Closes the file and moves it to the ".bak" name; false when the move
  // failed.
  bool RotateLocked();

  std::mutex mutex_;
  FILE* file_ = nullptr;
  const std::string name_;
  const std::string path_;
  const long max_file_size_;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_FILE_LOG_H_
