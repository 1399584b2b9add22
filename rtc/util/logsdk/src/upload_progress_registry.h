// The upload bookkeeping of the record stores (record file paths and the
// memory upload name): how far each store is written and confirmed, and at
// which store position each sent message ends. An acknowledgement of a
// message id moves the confirmed positions; a store completely written and
// confirmed is closed and deleted. The number of tracked stores is bounded
// by LogSdkEnv::ExpireCount().
//
// Thread-safety: one mutex around every operation, also while files are
// closed in the event tracking handler (registry first, then handler; the
// handler never calls the registry with its own lock held).
#ifndef RTC_UTIL_LOGSDK_SRC_UPLOAD_PROGRESS_REGISTRY_H_
#define RTC_UTIL_LOGSDK_SRC_UPLOAD_PROGRESS_REGISTRY_H_

#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace vexo {

class UploadProgressRegistry {
 public:
  static UploadProgressRegistry& Instance();

  // Creates the entry when absent (then bounds the count) and sets its end.
  void SetFileEnd(const std::string& path, uint32_t end);
  uint32_t FileEnd(const std::string& path);
  void MarkFull(const std::string& path);
  bool IsFull(const std::string& path);
  void SetConfirmed(const std::string& path, uint32_t position);
  uint32_t Confirmed(const std::string& path);
  // Tracked with a confirmed position other than 0.
  bool HasConfirmed(const std::string& path);
  void SetAcknowledged(const std::string& path, uint32_t position);
  uint32_t Acknowledged(const std::string& path);
  void SetMessagePosition(const std::string& path,
                          int32_t id,
                          uint32_t position);
  uint32_t MessagePosition(const std::string& path, int32_t id);
  bool HasMessage(const std::string& path, int32_t id);
  std::string PathOfMessage(int32_t id);
  bool Has(const std::string& path);
  // True for an untracked path; else full and confirmed up to its end.
  bool IsComplete(const std::string& path);
  std::vector<std::string> AllPaths();
  void SetCurrentWritePath(const std::string& path);
  std::string CurrentWritePath();
  void SetCurrentOwnFile(const std::string& path);
  void SetCurrentOldFile(const std::string& path);
  // The server has the messages up to `id`: confirmed positions move, and
  // completely confirmed stores (but the one being written) are deleted.
  void AcknowledgeUpTo(int32_t id);

 private:
  struct Entry {
    bool full = false;
    uint32_t end = 0;
    uint32_t confirmed = 0;
    uint32_t acknowledged = 0;
    std::map<int32_t, uint32_t> messages;
  };

  UploadProgressRegistry() = default;
  void EnforceLimitLocked();
  void DeleteLocked(std::map<std::string, Entry>::iterator entry);

  std::mutex mutex_;
  std::string current_write_path_;
  std::string current_own_file_;
  std::string current_old_file_;
  std::map<std::string, Entry> entries_;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_UPLOAD_PROGRESS_REGISTRY_H_
