#include "base/rtc/rw_lock_wrapper.h"

#include <pthread.h>

namespace rtc {

namespace {

class RWLockPosix : public RWLockWrapper {
 public:
  RWLockPosix() = default;
  ~RWLockPosix() override {
    if (initialized_)
      pthread_rwlock_destroy(&lock_);
  }

  bool Init() {
    initialized_ = pthread_rwlock_init(&lock_, nullptr) == 0;
    return initialized_;
  }

  void LockExclusive() override { pthread_rwlock_wrlock(&lock_); }
  void UnlockExclusive() override { pthread_rwlock_unlock(&lock_); }
  void LockShared() override { pthread_rwlock_rdlock(&lock_); }
  void UnlockShared() override { pthread_rwlock_unlock(&lock_); }

 private:
  pthread_rwlock_t lock_;
  bool initialized_ = false;
};

}  // namespace

RWLockWrapper* RWLockWrapper::CreateRWLock() {
  RWLockPosix* lock = new RWLockPosix();
  if (!lock->Init()) {
    delete lock;
    return nullptr;
  }
  return lock;
}

}  // namespace rtc
