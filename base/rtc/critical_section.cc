#include "base/rtc/critical_section.h"

#include <sched.h>
#include <time.h>

namespace rtc {

CriticalSection::CriticalSection() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&mutex_, &attr);
  pthread_mutexattr_destroy(&attr);
}

CriticalSection::~CriticalSection() {
  pthread_mutex_destroy(&mutex_);
}

void CriticalSection::Enter() const {
  pthread_mutex_lock(&mutex_);
}

bool CriticalSection::TryEnter() const {
  return pthread_mutex_trylock(&mutex_) == 0;
}

void CriticalSection::Leave() const {
  pthread_mutex_unlock(&mutex_);
}

CritScope::CritScope(const CriticalSection* cs) : cs_(cs) {
  cs_->Enter();
}

CritScope::~CritScope() {
  cs_->Leave();
}

TryLockScope::TryLockScope(const CriticalSection* cs)
    : cs_(cs), locked_(cs->TryEnter()) {}

TryLockScope::~TryLockScope() {
  if (locked_)
    cs_->Leave();
}

void StaticSpinLock::Lock() {
  int32_t expected = 0;
  while (!word_.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
    expected = 0;
    // A zero-length sleep gives the processor away to the holder.
    struct timespec zero = {0, 0};
    nanosleep(&zero, nullptr);
  }
}

void StaticSpinLock::Unlock() {
  int32_t expected = 1;
  word_.compare_exchange_strong(expected, 0, std::memory_order_release,
                                std::memory_order_relaxed);
}

}  // namespace rtc
