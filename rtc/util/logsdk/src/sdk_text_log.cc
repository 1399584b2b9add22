#include "rtc/util/logsdk/src/sdk_text_log.h"

#include <stdio.h>
#include <time.h>

#include <algorithm>
#include <vector>

#include "base/rtc/platform_thread.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"

namespace vexo {
namespace {

bool EndsWithLogSuffix(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".log") == 0;
}

struct tm LocalTimeOf(int64_t ms) {
  time_t seconds = static_cast<time_t>(ms / 1000);
  struct tm local;
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

SdkTextLog::SdkTextLog()
    : level_letters_{{0, "D"}, {1, "T"}, {2, "I"},
                     {3, "W"}, {4, "E"}, {5, "N"}} {}

SdkTextLog::~SdkTextLog() {
  Flush(true);
}

void SdkTextLog::SetClockForTesting(Clock clock) {
  std::lock_guard<std::mutex> lock(file_mutex_);
  std::lock_guard<std::mutex> queue_lock(queue_mutex_);
  clock_ = std::move(clock);
}

void SdkTextLog::ResetForTesting() {
  std::lock_guard<std::mutex> lock(file_mutex_);
  {
    std::lock_guard<std::mutex> queue_lock(queue_mutex_);
    pending_.clear();
  }
  if (stream_.is_open())
    stream_.close();
  stream_.clear();
  failed_ = false;
  current_path_.clear();
  current_size_ = 0;
  dir_.clear();
}

int64_t SdkTextLog::NowMs() {
  return clock_ ? clock_() : logsdk::NowMs();
}

std::string SdkTextLog::FormatLine(int level,
                                   const std::string& tag,
                                   const std::string& file,
                                   const std::string& line,
                                   const std::string& message) {
  int64_t now;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    now = NowMs();
  }
  struct tm local = LocalTimeOf(now);
  char time_text[32];
  snprintf(time_text, sizeof(time_text), "%02d:%02d:%02d.%03d", local.tm_hour,
           local.tm_min, local.tm_sec, static_cast<int>(now % 1000));
  std::string text = time_text;
  if (!file.empty()) {
    auto letter = level_letters_.find(level);
    text += "[" + tag + "][" +
            (letter == level_letters_.end() ? std::string() : letter->second) +
            "][" + std::to_string(::rtc::CurrentThreadId()) + "](" + file +
            ":" + line + "): ";
  }
  text += message;
  if (text.empty() || text.back() != '\n')
    text += '\n';
  return text;
}

void SdkTextLog::Write(int level,
                       const std::string& tag,
                       const std::string& file,
                       const std::string& line,
                       const std::string& message) {
  std::string text = FormatLine(level, tag, file, line, message);
  std::lock_guard<std::mutex> lock(queue_mutex_);
  pending_.push_back(std::move(text));
}

void SdkTextLog::SetSizeLimit(int mib) {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  const uint64_t bytes = static_cast<uint64_t>(std::max(mib, 0)) * 1048576u;
  size_budget_ = static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX));
}

std::string SdkTextLog::NewFileName() {
  struct tm local = LocalTimeOf(NowMs());
  char stamp[32];
  snprintf(stamp, sizeof(stamp), "%04d-%02d-%02d_%02d%02d%02d",
           local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
           local.tm_min, local.tm_sec);
  std::string path = dir_ + "/" + stamp + ".log";
  // A second file within the same second must not truncate the first.
  for (int n = 1; path == current_path_ || logsdk::FileExists(path); ++n)
    path = dir_ + "/" + stamp + "_" + std::to_string(n) + ".log";
  return path;
}

void SdkTextLog::Flush(bool close) {
  std::list<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    if (pending_.empty())
      return;
    lines.swap(pending_);
  }
  std::lock_guard<std::mutex> lock(file_mutex_);
  if (dir_.empty()) {
    dir_ = LogSdkEnv::Instance().LogDir();
    if (!logsdk::IsDirectory(dir_))
      logsdk::MakeDirectories(dir_);
  }
  if (failed_ || !stream_.is_open()) {
    if (!OpenNewFile(NewFileName()))
      return;
  }
  for (const std::string& text : lines) {
    // A fresh file takes even a line longer than the limit.
    if (current_size_ > 0 && text.size() + current_size_ > kMaxFileSize) {
      if (!OpenNewFile(NewFileName()))
        return;
    }
    current_size_ += static_cast<uint32_t>(text.size());
    stream_.write(text.data(), text.size());
  }
  stream_.flush();
  if (!stream_)
    failed_ = true;
  if (close && stream_.is_open()) {
    stream_.close();
    if (!stream_)
      failed_ = true;
    current_path_.clear();
  }
}

bool SdkTextLog::OpenNewFile(const std::string& path) {
  Prune();
  current_size_ = 0;
  if (!failed_ && stream_.is_open()) {
    stream_.close();
    if (!stream_)
      failed_ = true;
  }
  if (stream_.is_open()) {
    failed_ = true;
    return false;
  }
  stream_.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
  if (stream_.is_open()) {
    stream_.clear();
    failed_ = false;
    current_path_ = path;
  } else {
    failed_ = true;
    current_path_.clear();
  }
  return !failed_ && stream_.is_open();
}

void SdkTextLog::Prune() {
  if (dir_.empty() || !logsdk::IsDirectory(dir_))
    return;
  // Only the text log's own files count and go: upload job archives, their
  // descriptions and lock files share the directory.
  std::vector<std::string> names;
  for (const std::string& name :
       logsdk::ListDirectory(dir_, logsdk::kListFiles)) {
    if (EndsWithLogSuffix(name))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end(), std::greater<std::string>());
  const uint32_t budget = size_budget_;
  uint32_t total = 0;
  size_t first_removed = names.size();
  for (size_t i = 0; i < names.size(); ++i) {
    total += static_cast<uint32_t>(logsdk::FileSize(dir_ + "/" + names[i]));
    if (total > budget) {
      first_removed = i;
      break;
    }
  }
  for (size_t i = first_removed; i < names.size(); ++i)
    logsdk::RemoveFile(dir_ + "/" + names[i]);
}

std::string SdkTextLog::CurrentFileForTesting() {
  std::lock_guard<std::mutex> lock(file_mutex_);
  return stream_.is_open() ? current_path_ : std::string();
}

}  // namespace vexo
