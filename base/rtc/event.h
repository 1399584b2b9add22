#ifndef BASE_RTC_EVENT_H_
#define BASE_RTC_EVENT_H_

#include <pthread.h>

namespace rtc {

// A signal that threads wait for. An auto-reset event releases exactly one
// waiter per Set() and clears itself; a manual-reset event releases every
// current and later waiter until Reset(). Safe to use from any thread.
class Event {
 public:
  // Wait time meaning "no limit".
  static constexpr int kWaitForever = -1;
  static constexpr int kForever = kWaitForever;

  // Auto-reset, not signalled.
  Event();
  Event(bool manual_reset, bool initially_signaled);
  ~Event();
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void Set();
  void Reset();

  // Waits until the event is signalled or `timeout_ms` has passed; true when
  // signalled. 0 tests without blocking. Negative values other than
  // kWaitForever are treated as 0.
  bool Wait(int timeout_ms);

 private:
  pthread_mutex_t mutex_;
  pthread_cond_t cond_;
  const bool manual_reset_;
  bool signaled_;
};

}  // namespace rtc

#endif  // BASE_RTC_EVENT_H_
