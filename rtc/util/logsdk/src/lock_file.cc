#include "rtc/util/logsdk/src/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vexo {

LockFile::LockFile(const std::string& path) : path_(path) {}

LockFile::~LockFile() {
  Unlock();
}

bool LockFile::TryLock(bool create) {
  if (fd_ != -1 && create) {
    close(fd_);
    fd_ = -1;
    if (unlink(path_.c_str()) != 0)
      return false;
  }
  if (fd_ == -1) {
    int flags = O_WRONLY | O_CLOEXEC | (create ? O_CREAT : 0);
    fd_ = open(path_.c_str(), flags, 0600);
    if (fd_ < 0) {
      fd_ = -1;
      return false;
    }
  }
  return flock(fd_, LOCK_EX | LOCK_NB) == 0;
}

void LockFile::Unlock() {
  if (fd_ == -1)
    return;
  flock(fd_, LOCK_UN);
  close(fd_);
  fd_ = -1;
}

}  // namespace vexo
