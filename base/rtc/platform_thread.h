#ifndef BASE_RTC_PLATFORM_THREAD_H_
#define BASE_RTC_PLATFORM_THREAD_H_

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace rtc {

// Scheduling levels shared by every thread object that takes a priority.
enum ThreadPriority {
  kLowPriority = 1,
  kNormalPriority = 2,
  kHighPriority = 3,
  kHighestPriority = 4,
  kRealtimePriority = 5,
};
// Leave the priority as it is.
constexpr int kPriorityUnchanged = -100;

using PlatformThreadId = pid_t;
using PlatformThreadRef = pthread_t;

// The calling thread's kernel thread number (gettid), printed as the thread id
// of log lines.
int GetCurrentThreadNumber();
PlatformThreadId CurrentThreadId();
// The calling thread's POSIX handle.
PlatformThreadRef GetCurrentThreadHandle();
PlatformThreadRef CurrentThreadRef();
bool IsSameThreadHandle(const PlatformThreadRef& a, const PlatformThreadRef& b);
bool IsThreadRefEqual(const PlatformThreadRef& a, const PlatformThreadRef& b);
// Names the calling thread (the kernel keeps the first 15 characters).
void SetCurrentThreadName(const char* name);

// The FIFO real-time priority of a level for a policy range [min, max]:
// 1 -> min + 1; 2 -> (min + max - 1) / 2; 3 -> max - 3; 4 -> max - 2 (each
// min + 1 when not above min); 5 -> max - 1. -1 for any other level or when
// the range is narrower than 3.
int FifoPriorityForLevel(int level, int min_priority, int max_priority);

// The nice value a level maps to when real-time scheduling is not used:
// 1 -> 10, 2 -> 0, 3 -> -5, 4 -> -10, 5 -> -15; 0 for other levels.
int NiceValueForLevel(int level);

// Ordinary threads never run at real-time priority: levels map to nice
// values. Only when this is switched on does level 5 use the FIFO policy.
void SetRealtimeSchedulingAllowed(bool allowed);
bool RealtimeSchedulingAllowed();

// Applies a level (1 to 5) to the thread with kernel id `tid` (0: the calling
// thread). False for a level outside 1 to 5 or when the system refuses; a
// refusal is logged once per process, and the thread keeps running at its
// previous priority.
bool ApplyThreadSchedulingLevel(int level, PlatformThreadId tid = 0);

// A plain thread that runs one function once (run form) or calls a function
// until it returns false or Stop() is requested (loop form). Threads get
// 1 MiB stacks. Start() and Stop() belong to the owner's thread.
class PlatformThread {
 public:
  // Returns true to be called again.
  using ThreadLoopFunction = bool (*)(void*);
  using ThreadRunFunction = void (*)(void*);

  // Loop form, normal level.
  PlatformThread(ThreadLoopFunction func, void* obj, std::string_view name);
  // Run form.
  PlatformThread(ThreadRunFunction func,
                 void* obj,
                 std::string_view name,
                 int level = kNormalPriority);
  // Run form with a function object.
  PlatformThread(std::function<void()> func,
                 std::string_view name,
                 int level = kNormalPriority);
  // Stops (joins) a running thread.
  virtual ~PlatformThread();
  PlatformThread(const PlatformThread&) = delete;
  PlatformThread& operator=(const PlatformThread&) = delete;

  // Creates the thread; a creation failure is logged and leaves it not running.
  void Start();
  bool IsRunning() const { return handle_ != 0; }
  // Loop form: asks the loop to end after the current call. Both forms: waits
  // for the thread. Nothing when not running.
  void Stop();
  // False for kPriorityUnchanged, before Start() or for a level outside 1-5.
  bool SetPriority(int level);
  pthread_t GetHandle() const { return handle_; }
  const std::string& name() const { return name_; }
  // The kernel id of the running thread (0 when not running).
  PlatformThreadId GetThreadId() const {
    return tid_.load(std::memory_order_acquire);
  }

 private:
  static void* StartThread(void* param);
  void Run();

  ThreadLoopFunction loop_function_ = nullptr;
  ThreadRunFunction run_function_ = nullptr;
  std::function<void()> run_callable_;
  void* obj_ = nullptr;
  int level_ = kNormalPriority;
  std::string name_;
  std::atomic<int32_t> stop_flag_{0};
  pthread_t handle_ = 0;
  std::atomic<PlatformThreadId> tid_{0};
};

using PosixThread = PlatformThread;

// A debugging aid that notices when two threads are inside the same section.
class AccessRaceChecker {
 public:
  // Returns false when another thread is inside.
  bool Acquire();
  void Release();

 private:
  std::atomic<int> access_count_{0};
  std::atomic<PlatformThreadRef> accessing_thread_{};
};

class AccessRaceScope {
 public:
  explicit AccessRaceScope(AccessRaceChecker* checker)
      : checker_(checker), race_detected_(!checker->Acquire()) {}
  ~AccessRaceScope() { checker_->Release(); }
  AccessRaceScope(const AccessRaceScope&) = delete;
  AccessRaceScope& operator=(const AccessRaceScope&) = delete;

  bool RaceDetected() const { return race_detected_; }

 private:
  AccessRaceChecker* const checker_;
  const bool race_detected_;
};

}  // namespace rtc

#endif  // BASE_RTC_PLATFORM_THREAD_H_
