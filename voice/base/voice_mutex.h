/*
 * Thin lock wrappers of the voice library: recursive pthread mutexes (a
 * module may take its own lock again on the same thread), scoped lock and
 * try-lock guards over a borrowed mutex, and a spin lock for very short
 * sections.
 */
#ifndef VOICE_BASE_VOICE_MUTEX_H_
#define VOICE_BASE_VOICE_MUTEX_H_

#include <pthread.h>
#include <stdint.h>

#include <atomic>

namespace nimbra {

// Initialises `mutex` as a recursive mutex; returns the pthread result.
int InitRecursiveMutex(pthread_mutex_t* mutex);
int DestroyMutex(pthread_mutex_t* mutex);
int LockMutex(pthread_mutex_t* mutex);
int UnlockMutex(pthread_mutex_t* mutex);
// True when the lock was taken.
bool TryLockMutex(pthread_mutex_t* mutex);

// Locks the mutex for its lifetime.
class ScopedMutexLock {
 public:
  explicit ScopedMutexLock(pthread_mutex_t* mutex) : mutex_(mutex) {
    LockMutex(mutex_);
  }
  ~ScopedMutexLock() { UnlockMutex(mutex_); }
  ScopedMutexLock(const ScopedMutexLock&) = delete;
  ScopedMutexLock& operator=(const ScopedMutexLock&) = delete;

 private:
  pthread_mutex_t* mutex_;
};

// Tries the mutex once; unlocks on destruction only when the try succeeded.
class ScopedMutexTryLock {
 public:
  explicit ScopedMutexTryLock(pthread_mutex_t* mutex)
      : mutex_(mutex), locked_(TryLockMutex(mutex)) {}
  ~ScopedMutexTryLock() {
    if (locked_)
      UnlockMutex(mutex_);
  }
  ScopedMutexTryLock(const ScopedMutexTryLock&) = delete;
  ScopedMutexTryLock& operator=(const ScopedMutexTryLock&) = delete;

  bool locked() const { return locked_; }

 private:
  pthread_mutex_t* mutex_;
  bool locked_;
};

// One word, 0 free and 1 held. Lock yields between attempts by sleeping for
// a zero-length interval.
class SpinLock {
 public:
  SpinLock() { Init(); }
  SpinLock(const SpinLock&) = delete;
  SpinLock& operator=(const SpinLock&) = delete;

  void Init() { word_.store(0, std::memory_order_release); }
  void Lock();
  void Unlock();

 private:
  std::atomic<int32_t> word_{0};
};

class ScopedSpinLock {
 public:
  explicit ScopedSpinLock(SpinLock* lock) : lock_(lock) { lock_->Lock(); }
  ~ScopedSpinLock() { lock_->Unlock(); }
  ScopedSpinLock(const ScopedSpinLock&) = delete;
  ScopedSpinLock& operator=(const ScopedSpinLock&) = delete;

 private:
  SpinLock* lock_;
};

}  // namespace nimbra

#endif  // VOICE_BASE_VOICE_MUTEX_H_
