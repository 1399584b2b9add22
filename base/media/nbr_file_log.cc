#include "base/media/nbr_file_log.h"

#include "base/media/nbr_resource_dirs.h"
#include "base/media/nbr_time_format.h"

namespace nbr {

namespace {
// Set while this thread reports a failed rotation, so that a line coming back
// into the file log cannot start another report (a full disk would loop).
thread_local bool g_reporting_rename_failure = false;
}  // namespace

NbrFileLog::NbrFileLog(const std::string& name, long max_file_size)
    : name_(name),
      path_(MediaLogFilePath(name)),
      max_file_size_(max_file_size > 0 ? max_file_size : kMaxFileSize) {}

NbrFileLog::~NbrFileLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (file_)
    fclose(file_);
  file_ = nullptr;
}

bool NbrFileLog::RotateLocked() {
  if (file_) {
    fclose(file_);
    file_ = nullptr;
  }
  const std::string backup = path_ + ".bak";
  return rename(path_.c_str(), backup.c_str()) == 0;
}

void NbrFileLog::Write(const std::string& text) {
  bool rename_failed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (file_) {
      if (fseek(file_, 0, SEEK_END) != 0 || ftell(file_) >= max_file_size_)
        rename_failed = !RotateLocked();
    }
    if (!file_)
      file_ = fopen(path_.c_str(), "w+");
    if (file_) {
      std::string line = FormatLocalDateTime();
      line += ' ';
      line += text;
      size_t written = fwrite(line.data(), 1, line.size(), file_);
      if (written == 0 || fflush(file_) != 0)
        rename_failed = !RotateLocked() || rename_failed;
    }
  }
  // Reported without the mutex: the line comes back into this log.
  if (rename_failed && !g_reporting_rename_failure) {
    g_reporting_rename_failure = true;
    RTC_LOG(LS_WARNING) << "nimbra logging file rename to bak failed";
    g_reporting_rename_failure = false;
  }
}

}  // namespace nbr
