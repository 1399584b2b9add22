#include "base/rtc/platform_thread.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "base/rtc/event.h"
#include "base/rtc/logging.h"

namespace rtc {

namespace {

constexpr size_t kThreadStackSize = 1024 * 1024;

std::atomic<bool> g_realtime_allowed{false};
std::atomic<bool> g_refusal_logged{false};

struct StartRecord {
  PlatformThread* thread;
  Event* started;
};

}  // namespace

int GetCurrentThreadNumber() {
  // Not cached: a cached value would be wrong in a forked child.
  return static_cast<int>(syscall(SYS_gettid));
}

PlatformThreadId CurrentThreadId() {
  return static_cast<PlatformThreadId>(GetCurrentThreadNumber());
}

PlatformThreadRef GetCurrentThreadHandle() {
  return pthread_self();
}

PlatformThreadRef CurrentThreadRef() {
  return pthread_self();
}

bool IsSameThreadHandle(const PlatformThreadRef& a,
                        const PlatformThreadRef& b) {
  return pthread_equal(a, b) != 0;
}

bool IsThreadRefEqual(const PlatformThreadRef& a, const PlatformThreadRef& b) {
  return IsSameThreadHandle(a, b);
}

void SetCurrentThreadName(const char* name) {
  if (name)
    prctl(PR_SET_NAME, reinterpret_cast<unsigned long>(name));  // NOLINT
}

int FifoPriorityForLevel(int level, int min_priority, int max_priority) {
  if (min_priority == -1 || max_priority == -1 ||
      max_priority - min_priority < 3)
    return -1;
  switch (level) {
    case kLowPriority:
      return min_priority + 1;
    case kNormalPriority:
      return (min_priority + max_priority - 1) / 2;
    case kHighPriority:
      return max_priority - 3 > min_priority ? max_priority - 3
                                             : min_priority + 1;
    case kHighestPriority:
      return max_priority - 2 > min_priority ? max_priority - 2
                                             : min_priority + 1;
    case kRealtimePriority:
      return max_priority - 1;
    default:
      return -1;
  }
}

int NiceValueForLevel(int level) {
  switch (level) {
    case kLowPriority:
      return 10;
    case kNormalPriority:
      return 0;
    case kHighPriority:
      return -5;
    case kHighestPriority:
      return -10;
    case kRealtimePriority:
      return -15;
    default:
      return 0;
  }
}

void SetRealtimeSchedulingAllowed(bool allowed) {
  g_realtime_allowed.store(allowed, std::memory_order_relaxed);
}

bool RealtimeSchedulingAllowed() {
  return g_realtime_allowed.load(std::memory_order_relaxed);
}

bool ApplyThreadSchedulingLevel(int level, PlatformThreadId tid) {
  if (level < kLowPriority || level > kRealtimePriority)
    return false;
  if (tid == 0)
    tid = CurrentThreadId();

  int result = 0;
  if (level == kRealtimePriority && RealtimeSchedulingAllowed()) {
    const int priority =
        FifoPriorityForLevel(level, sched_get_priority_min(SCHED_FIFO),
                             sched_get_priority_max(SCHED_FIFO));
    if (priority < 0)
      return false;
    sched_param param = {};
    param.sched_priority = priority;
    result = sched_setscheduler(tid, SCHED_FIFO, &param);
  } else {
    // A thread that was put on the FIFO policy goes back to the normal one.
    if (sched_getscheduler(tid) != SCHED_OTHER) {
      sched_param param = {};
      sched_setscheduler(tid, SCHED_OTHER, &param);
    }
    // On Linux the nice value of a kernel thread id is per thread.
    result = setpriority(PRIO_PROCESS, static_cast<id_t>(tid),
                         NiceValueForLevel(level));
  }
  if (result != 0) {
    const int err = errno;
    if (!g_refusal_logged.exchange(true)) {
      RTC_LOG_ERR_EX(LS_WARNING, err)
          << "thread scheduling level " << level << " refused for thread "
          << tid << "; threads keep their priority";
    }
    return false;
  }
  return true;
}

PlatformThread::PlatformThread(ThreadLoopFunction func,
                               void* obj,
                               std::string_view name)
    : loop_function_(func), obj_(obj), level_(kNormalPriority), name_(name) {}

PlatformThread::PlatformThread(ThreadRunFunction func,
                               void* obj,
                               std::string_view name,
                               int level)
    : run_function_(func), obj_(obj), level_(level), name_(name) {}

PlatformThread::PlatformThread(std::function<void()> func,
                               std::string_view name,
                               int level)
    : run_callable_(std::move(func)), level_(level), name_(name) {}

PlatformThread::~PlatformThread() {
  Stop();
}

void PlatformThread::Start() {
  if (IsRunning())
    return;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kThreadStackSize);
  Event started;
  StartRecord record{this, &started};
  pthread_t handle = 0;
  const int result =
      pthread_create(&handle, &attr, &PlatformThread::StartThread, &record);
  pthread_attr_destroy(&attr);
  if (result != 0) {
    RTC_LOG(LS_ERROR) << "thread " << name_ << " could not be created, error "
                      << result;
    return;
  }
  handle_ = handle;
  // The thread publishes its kernel id before it runs anything, so that
  // SetPriority() works right after Start().
  started.Wait(Event::kWaitForever);
}

void* PlatformThread::StartThread(void* param) {
  StartRecord* record = static_cast<StartRecord*>(param);
  PlatformThread* thread = record->thread;
  thread->tid_.store(CurrentThreadId(), std::memory_order_release);
  record->started->Set();  // `record` is gone after this.
  thread->Run();
  return nullptr;
}

void PlatformThread::Run() {
  SetCurrentThreadName(name_.c_str());
  if (!loop_function_) {
    if (level_ != kPriorityUnchanged)
      SetPriority(level_);
    if (run_function_)
      run_function_(obj_);
    else if (run_callable_)
      run_callable_();
    return;
  }
  while (loop_function_(obj_)) {
    sched_yield();
    if (stop_flag_.load(std::memory_order_acquire) != 0)
      break;
  }
}

void PlatformThread::Stop() {
  if (!IsRunning())
    return;
  if (loop_function_)
    stop_flag_.fetch_add(1, std::memory_order_release);
  pthread_join(handle_, nullptr);
  if (loop_function_)
    stop_flag_.store(0, std::memory_order_release);
  handle_ = 0;
  tid_.store(0, std::memory_order_release);
}

bool PlatformThread::SetPriority(int level) {
  if (level == kPriorityUnchanged)
    return false;
  // The kernel id is known from Start() until Stop(); it is also readable on
  // the thread itself before the owner has stored the handle.
  const PlatformThreadId tid = GetThreadId();
  if (tid == 0)
    return false;
  return ApplyThreadSchedulingLevel(level, tid);
}

bool AccessRaceChecker::Acquire() {
  const PlatformThreadRef current = CurrentThreadRef();
  if (access_count_.fetch_add(1) == 0)
    accessing_thread_.store(current);
  return IsThreadRefEqual(accessing_thread_.load(), current);
}

void AccessRaceChecker::Release() {
  access_count_.fetch_sub(1);
}

}  // namespace rtc
