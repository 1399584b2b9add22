#include "base/rtc/event.h"

#include <time.h>

namespace rtc {

namespace {

// Deadlines are taken on the monotonic clock so that a change of the system
// time neither shortens nor stretches a wait.
timespec DeadlineAfter(int timeout_ms) {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  ts.tv_sec += timeout_ms / 1000;
  ts.tv_nsec += static_cast<long>(timeout_ms % 1000) * 1000000L;
  if (ts.tv_nsec > 999999999L) {
    ++ts.tv_sec;
    ts.tv_nsec -= 1000000000L;
  }
  return ts;
}

}  // namespace

Event::Event() : Event(false, false) {}

Event::Event(bool manual_reset, bool initially_signaled)
    : manual_reset_(manual_reset), signaled_(initially_signaled) {
  pthread_mutex_init(&mutex_, nullptr);
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond_, &attr);
  pthread_condattr_destroy(&attr);
}

Event::~Event() {
  pthread_mutex_destroy(&mutex_);
  pthread_cond_destroy(&cond_);
}

void Event::Set() {
  pthread_mutex_lock(&mutex_);
  signaled_ = true;
  pthread_cond_broadcast(&cond_);
  pthread_mutex_unlock(&mutex_);
}

void Event::Reset() {
  pthread_mutex_lock(&mutex_);
  signaled_ = false;
  pthread_mutex_unlock(&mutex_);
}

bool Event::Wait(int timeout_ms) {
  if (timeout_ms == kWaitForever) {
    pthread_mutex_lock(&mutex_);
    while (!signaled_) {
      if (pthread_cond_wait(&cond_, &mutex_) != 0) {
        pthread_mutex_unlock(&mutex_);
        return false;
      }
    }
  } else {
    const timespec deadline = DeadlineAfter(timeout_ms < 0 ? 0 : timeout_ms);
    pthread_mutex_lock(&mutex_);
    while (!signaled_) {
      if (pthread_cond_timedwait(&cond_, &mutex_, &deadline) != 0) {
        // Time-out: one last look, a Set() may have raced the deadline.
        if (signaled_)
          break;
        pthread_mutex_unlock(&mutex_);
        return false;
      }
    }
  }
  if (!manual_reset_)
    signaled_ = false;
  pthread_mutex_unlock(&mutex_);
  return true;
}

}  // namespace rtc
