#include "rtc/util/logsdk/src/upload_progress_registry.h"

#include "rtc/util/logsdk/src/event_tracking_handler.h"
#include "rtc/util/logsdk/src/log_directories.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"

namespace vexo {

UploadProgressRegistry& UploadProgressRegistry::Instance() {
  static UploadProgressRegistry* registry = new UploadProgressRegistry();
  return *registry;
}

void UploadProgressRegistry::SetFileEnd(const std::string& path, uint32_t end) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto found = entries_.find(path);
  if (found == entries_.end()) {
    entries_[path].end = end;
    EnforceLimitLocked();
    return;
  }
  found->second.end = end;
}

uint32_t UploadProgressRegistry::FileEnd(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  return it == entries_.end() ? 0 : it->second.end;
}

void UploadProgressRegistry::MarkFull(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  if (it != entries_.end())
    it->second.full = true;
}

bool UploadProgressRegistry::IsFull(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  return it != entries_.end() && it->second.full;
}

void UploadProgressRegistry::SetConfirmed(const std::string& path,
                                          uint32_t position) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_[path].confirmed = position;
}

uint32_t UploadProgressRegistry::Confirmed(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  return it == entries_.end() ? 0 : it->second.confirmed;
}

bool UploadProgressRegistry::HasConfirmed(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  return it != entries_.end() && it->second.confirmed != 0;
}

void UploadProgressRegistry::SetAcknowledged(const std::string& path,
                                             uint32_t position) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  if (it != entries_.end())
    it->second.acknowledged = position;
}

uint32_t UploadProgressRegistry::Acknowledged(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  return it == entries_.end() ? 0 : it->second.acknowledged;
}

void UploadProgressRegistry::SetMessagePosition(const std::string& path,
                                                int32_t id,
                                                uint32_t position) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  if (it != entries_.end())
    it->second.messages[id] = position;
}

uint32_t UploadProgressRegistry::MessagePosition(const std::string& path,
                                                 int32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  return it == entries_.end() ? 0 : it->second.messages[id];
}

bool UploadProgressRegistry::HasMessage(const std::string& path, int32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  return it != entries_.end() && it->second.messages.count(id);
}

std::string UploadProgressRegistry::PathOfMessage(int32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& entry : entries_) {
    if (entry.second.messages.count(id))
      return entry.first;
  }
  return std::string();
}

bool UploadProgressRegistry::Has(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.count(path) != 0;
}

bool UploadProgressRegistry::IsComplete(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = entries_.find(path);
  if (it == entries_.end())
    return true;
  return it->second.full && it->second.confirmed == it->second.end;
}

std::vector<std::string> UploadProgressRegistry::AllPaths() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> paths;
  for (const auto& entry : entries_)
    paths.push_back(entry.first);
  return paths;
}

void UploadProgressRegistry::SetCurrentWritePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  current_write_path_ = path;
}

std::string UploadProgressRegistry::CurrentWritePath() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_write_path_;
}

void UploadProgressRegistry::SetCurrentOwnFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  current_own_file_ = path;
}

void UploadProgressRegistry::SetCurrentOldFile(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  current_old_file_ = path;
}

void UploadProgressRegistry::DeleteLocked(
    std::map<std::string, Entry>::iterator entry) {
  EventTrackingHandler::Instance().CloseFile(entry->first);
  logsdk::RemoveFile(entry->first);
  entries_.erase(entry);
}

void UploadProgressRegistry::AcknowledgeUpTo(int32_t id) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> done;
  for (auto& entry : entries_) {
    Entry& e = entry.second;
    if (e.messages.empty())
      continue;
    auto upper = e.messages.upper_bound(id);
    if (upper == e.messages.begin())
      continue;
    const uint32_t f = std::prev(upper)->second;
    e.acknowledged = f;
    if (e.confirmed < f)
      e.confirmed = f;
    if (entry.first != current_write_path_ && f == e.confirmed && f == e.end)
      done.push_back(entry.first);
  }
  for (const std::string& path : done)
    DeleteLocked(entries_.find(path));
  for (auto& entry : entries_) {
    auto& messages = entry.second.messages;
    messages.erase(messages.begin(), messages.lower_bound(id));
  }
}

void UploadProgressRegistry::EnforceLimitLocked() {
  if (entries_.size() <= LogSdkEnv::Instance().ExpireCount())
    return;
  auto it = entries_.begin();
  while (it != entries_.end()) {
    if (it->first == current_own_file_ || it->first == current_old_file_) {
      ++it;
      continue;
    }
    auto next = std::next(it);
    DeleteLocked(it);
    if (next == entries_.end() || !logsdk::IsExpired(next->first))
      break;
    auto after = std::next(next);
    DeleteLocked(next);
    if (after == entries_.end())
      break;
    it = std::next(after);
  }
  logsdk::ClearDirectory(logsdk::ReadyDir());
}

}  // namespace vexo
