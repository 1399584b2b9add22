// Upload bookkeeping of the record stores: the end of each store's written
// data, the stores that are full, and the store being written now. The
// acknowledgement side (message positions, confirmation and removal of
// finished files) comes with the upload service. Thread-safe.
#ifndef RTC_UTIL_LOGSDK_SRC_UPLOAD_PROGRESS_REGISTRY_H_
#define RTC_UTIL_LOGSDK_SRC_UPLOAD_PROGRESS_REGISTRY_H_

#include <stdint.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace vexo {

class UploadProgressRegistry {
 public:
  static UploadProgressRegistry& Instance();

  void SetFileEnd(const std::string& path, uint32_t end);
  uint32_t FileEnd(const std::string& path);
  void MarkFull(const std::string& path);
  bool IsFull(const std::string& path);
  void SetCurrentWritePath(const std::string& path);
  std::string CurrentWritePath();

 private:
  UploadProgressRegistry() = default;

  std::mutex mutex_;
  std::map<std::string, uint32_t> file_ends_;
  std::set<std::string> full_;
  std::string current_write_path_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_UPLOAD_PROGRESS_REGISTRY_H_
