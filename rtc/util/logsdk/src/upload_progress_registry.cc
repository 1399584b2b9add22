#include "rtc/util/logsdk/src/upload_progress_registry.h"

namespace vexo {

UploadProgressRegistry& UploadProgressRegistry::Instance() {
  static UploadProgressRegistry* registry = new UploadProgressRegistry();
  return *registry;
}

void UploadProgressRegistry::SetFileEnd(const std::string& path, uint32_t end) {
  std::lock_guard<std::mutex> lock(mutex_);
  file_ends_[path] = end;
}

uint32_t UploadProgressRegistry::FileEnd(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = file_ends_.find(path);
  return it == file_ends_.end() ? 0 : it->second;
}

void UploadProgressRegistry::MarkFull(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  full_.insert(path);
}

bool UploadProgressRegistry::IsFull(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return full_.count(path) != 0;
}

void UploadProgressRegistry::SetCurrentWritePath(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  current_write_path_ = path;
}

std::string UploadProgressRegistry::CurrentWritePath() {
  std::lock_guard<std::mutex> lock(mutex_);
  return current_write_path_;
}

}  // namespace vexo
