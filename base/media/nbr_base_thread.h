#ifndef BASE_MEDIA_NBR_BASE_THREAD_H_
#define BASE_MEDIA_NBR_BASE_THREAD_H_

#include <pthread.h>
#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace nbr {

// Scheduling levels of the media engine's threads.
enum NbrSchedulingLevel {
  kNbrLevelLow = 1,
  kNbrLevelNormal = 2,
  kNbrLevelHigh = 3,
  kNbrLevelHighest = 4,
  kNbrLevelRealtime = 5,
};
// No level applied (priority left unchanged).
constexpr int kNbrLevelNone = -100;

// The FIFO real-time priority of a level within [min_priority, max_priority]:
// 1 -> min + 1, 2 -> (min + max - 1) / 2, 3 -> max - 3, 4 -> max - 2 (both
// min + 1 when not above min), 5 -> max - 1. False for other levels or a
// range narrower than 3.
bool NbrFifoPriorityForLevel(int level,
                             int min_priority,
                             int max_priority,
                             int* priority);
// The nice value used for a level: 1 -> 10, 2 -> 0, 3 -> -5, 4 -> -10,
// 5 -> -15. False for other levels.
bool NbrNiceValueForLevel(int level, int* nice_value);

// On Linux a literal FIFO mapping would run ordinary threads at real-time
// priority, so levels are applied as nice values. Only when this is switched
// on (default off) does level 5 use the FIFO policy at its mapped priority.
// The switch is the one of rtc::PlatformThread (one for the process).
void NbrSetRealtimeSchedulingAllowed(bool allowed);
bool NbrRealtimeSchedulingAllowed();

// Applies a level to a thread. The thread must be the calling thread or one
// started by NbrBaseThread or NbrThread and still running. A change the
// system refuses (missing privilege) is logged once per process, leaves the
// thread at its priority and returns false.
bool SetThreadSchedulingLevel(int level, pthread_t thread);

// Sleeps when `ms` is positive; always true.
bool NbrSleepMs(int ms);

namespace internal {

// State shared by a media-engine thread object and its running thread, so
// that neither outlives what it touches (a detached thread may outlive its
// object).
struct NbrThreadShared {
  std::mutex mutex;
  std::condition_variable cv;
  bool started = false;  // The thread has begun.
  bool running = false;  // Between start and the end of the body.
  pid_t tid = 0;
  pthread_t handle{};
};

// Marks the calling thread as started and running and gives it its name.
void NbrThreadBegin(NbrThreadShared* shared, const std::string& name);
// Marks the calling thread as no longer running.
void NbrThreadEnd(NbrThreadShared* shared);
// Waits until the thread has begun, then applies the level while it runs;
// false when it has already ended.
bool NbrApplyLevelToThread(NbrThreadShared* shared, int level);
// Applies to a known kernel thread.
bool NbrApplyLevel(int level, pid_t tid);

}  // namespace internal

// The media engine's plain worker thread: a named POSIX thread with a chosen
// stack size that runs one body, with an optional scheduling level. The
// constructor starts it and waits up to 100 ms for it to begin. Join and
// Detach are for the owner's thread.
class NbrBaseThread {
 public:
  NbrBaseThread(std::function<void()> body,
                const char* name,
                int level,
                int stack_size);
  ~NbrBaseThread();
  NbrBaseThread(const NbrBaseThread&) = delete;
  NbrBaseThread& operator=(const NbrBaseThread&) = delete;

  bool SetPriority(int level);
  int GetPriority() const { return level_; }
  void Join();
  void Detach();

  bool created() const { return created_; }
  bool joinable() const { return joinable_; }
  const std::string& name() const { return name_; }

 private:
  std::string name_;
  int level_ = kNbrLevelNone;
  int stack_size_;
  pthread_t thread_{};
  bool created_ = false;  // A thread exists that was not joined or detached.
  bool joinable_ = false;
  std::shared_ptr<internal::NbrThreadShared> shared_;
};

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_BASE_THREAD_H_
