#include "voice/base/voice_mutex.h"

#include <time.h>

namespace nimbra {

int InitRecursiveMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attr;
  int result = pthread_mutexattr_init(&attr);
  if (result != 0)
    return result;
  result = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  if (result == 0)
    result = pthread_mutex_init(mutex, &attr);
  pthread_mutexattr_destroy(&attr);
  return result;
}

int DestroyMutex(pthread_mutex_t* mutex) {
  return pthread_mutex_destroy(mutex);
}

int LockMutex(pthread_mutex_t* mutex) {
  return pthread_mutex_lock(mutex);
}

int UnlockMutex(pthread_mutex_t* mutex) {
  return pthread_mutex_unlock(mutex);
}

bool TryLockMutex(pthread_mutex_t* mutex) {
  return pthread_mutex_trylock(mutex) == 0;
}

void SpinLock::Lock() {
  int32_t expected = 0;
  while (!word_.compare_exchange_weak(expected, 1, std::memory_order_acquire,
                                      std::memory_order_relaxed)) {
    expected = 0;
    const struct timespec zero = {0, 0};
    nanosleep(&zero, nullptr);
  }
}

void SpinLock::Unlock() {
  int32_t expected = 1;
  word_.compare_exchange_strong(expected, 0, std::memory_order_release,
                                std::memory_order_relaxed);
}

}  // namespace nimbra
