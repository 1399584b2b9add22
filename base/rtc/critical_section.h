#ifndef BASE_RTC_CRITICAL_SECTION_H_
#define BASE_RTC_CRITICAL_SECTION_H_

#include <pthread.h>

#include <atomic>
#include <cstdint>

namespace rtc {

// A recursive mutex: the thread that holds it may enter it again, and must
// leave it as many times as it entered. Safe to use from any thread.
class CriticalSection {
 public:
  CriticalSection();
  ~CriticalSection();
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() const;
  // Non-blocking enter: true when acquired, also when the calling thread
  // already holds the section (then it must be left once more).
  bool TryEnter() const;
  void Leave() const;

 private:
  mutable pthread_mutex_t mutex_;
};

// Enters a critical section for the lifetime of the scope.
class CritScope {
 public:
  explicit CritScope(const CriticalSection* cs);
  ~CritScope();
  CritScope(const CritScope&) = delete;
  CritScope& operator=(const CritScope&) = delete;

 private:
  const CriticalSection* const cs_;
};

// Tries to enter a critical section without blocking; leaves it on destruction
// only when the enter succeeded.
class TryLockScope {
 public:
  explicit TryLockScope(const CriticalSection* cs);
  ~TryLockScope();
  TryLockScope(const TryLockScope&) = delete;
  TryLockScope& operator=(const TryLockScope&) = delete;

  bool locked() const { return locked_; }

 private:
  const CriticalSection* const cs_;
  const bool locked_;
};

// A spin lock that is valid when zero-filled, so one with static storage works
// before any constructor has run. Not re-entrant; meant for a few
// instructions (for instance an initialisation counter).
class StaticSpinLock {
 public:
  constexpr StaticSpinLock() : word_(0) {}
  void Lock();
  void Unlock();

 private:
  std::atomic<int32_t> word_;  // 0 free, 1 held.
};

class StaticSpinLockScope {
 public:
  explicit StaticSpinLockScope(StaticSpinLock* lock) : lock_(lock) {
    lock_->Lock();
  }
  ~StaticSpinLockScope() { lock_->Unlock(); }
  StaticSpinLockScope(const StaticSpinLockScope&) = delete;
  StaticSpinLockScope& operator=(const StaticSpinLockScope&) = delete;

 private:
  StaticSpinLock* const lock_;
};

}  // namespace rtc

#endif  // BASE_RTC_CRITICAL_SECTION_H_
