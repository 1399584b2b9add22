// An advisory lock file: a process holds its lock file locked (exclusive,
// non-blocking flock) for as long as it writes record files, so another
// process can tell a living writer from an ended one. Created owner-only
// (0600). Not thread-safe.
#ifndef RTC_UTIL_LOGSDK_SRC_LOCK_FILE_H_
#define RTC_UTIL_LOGSDK_SRC_LOCK_FILE_H_

#include <string>

namespace vexo {

class LockFile {
 public:
  explicit LockFile(const std::string& path);
  // Unlocks.
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Opens the file (creating it when `create`) and tries the lock; true when
  // granted, and the lock is then held until Unlock. With `create` an open
  // descriptor is closed and the file removed and made anew first; false
  // when that removal fails.
  bool TryLock(bool create);
  void Unlock();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  int fd_ = -1;
};

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_SRC_LOCK_FILE_H_
