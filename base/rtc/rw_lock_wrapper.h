#ifndef BASE_RTC_RW_LOCK_WRAPPER_H_
#define BASE_RTC_RW_LOCK_WRAPPER_H_

#include <memory>

namespace rtc {

// A reader/writer lock: many shared holders or one exclusive holder.
class RWLockWrapper {
 public:
  // A new lock, or null when the platform cannot initialise one.
  static RWLockWrapper* CreateRWLock();
  static std::unique_ptr<RWLockWrapper> Create() {
    return std::unique_ptr<RWLockWrapper>(CreateRWLock());
  }

  virtual ~RWLockWrapper() {}
  virtual void LockExclusive() = 0;
  virtual void UnlockExclusive() = 0;
  virtual void LockShared() = 0;
  virtual void UnlockShared() = 0;
};

// Holds the lock shared for the lifetime of the scope.
class ReadLockScoped {
 public:
  explicit ReadLockScoped(RWLockWrapper& lock) : lock_(lock) {
    lock_.LockShared();
  }
  ~ReadLockScoped() { lock_.UnlockShared(); }
  ReadLockScoped(const ReadLockScoped&) = delete;
  ReadLockScoped& operator=(const ReadLockScoped&) = delete;

 private:
  RWLockWrapper& lock_;
};

// Holds the lock exclusively for the lifetime of the scope.
class WriteLockScoped {
 public:
  explicit WriteLockScoped(RWLockWrapper& lock) : lock_(lock) {
    lock_.LockExclusive();
  }
  ~WriteLockScoped() { lock_.UnlockExclusive(); }
  WriteLockScoped(const WriteLockScoped&) = delete;
  WriteLockScoped& operator=(const WriteLockScoped&) = delete;

 private:
  RWLockWrapper& lock_;
};

}  // namespace rtc

#endif  // BASE_RTC_RW_LOCK_WRAPPER_H_
