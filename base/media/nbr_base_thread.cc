#include "base/media/nbr_base_thread.h"

#include <errno.h>
#include <limits.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "base/media/nbr_checks.h"
#include "base/rtc/logging.h"
#include "base/rtc/platform_thread.h"

namespace nbr {

namespace {

pid_t CurrentTid() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

unsigned long HandleValue(pthread_t handle) {
  return static_cast<unsigned long>(handle);
}

// Running media-engine threads by handle, so that a level can be applied to
// another thread through its handle.
std::mutex& RegistryMutex() {
  static std::mutex* mutex = new std::mutex();
  return *mutex;
}
std::map<unsigned long, internal::NbrThreadShared*>& Registry() {
  static auto* registry =
      new std::map<unsigned long, internal::NbrThreadShared*>();
  return *registry;
}

bool IsLegalLevel(int level) {
  return level >= kNbrLevelLow && level <= kNbrLevelRealtime;
}

struct StartRecord {
  std::string name;
  std::function<void()> body;
  std::shared_ptr<internal::NbrThreadShared> shared;
};

void* BaseThreadEntry(void* argument) {
  std::unique_ptr<StartRecord> record(static_cast<StartRecord*>(argument));
  internal::NbrThreadBegin(record->shared.get(), record->name);
  if (!record->body) {
    static const NbrCheckArgType kNoArgs[] = {kCheckArgEnd};
    NbrFatalLog(__FILE__, __LINE__, "body", kNoArgs);
  }
  record->body();
  record->body = nullptr;
  internal::NbrThreadEnd(record->shared.get());
  return nullptr;
}

}  // namespace

bool NbrFifoPriorityForLevel(int level,
                             int min_priority,
                             int max_priority,
                             int* priority) {
  int result = ::rtc::FifoPriorityForLevel(level, min_priority, max_priority);
  if (result < 0)
    return false;
  if (priority)
    *priority = result;
  return true;
}

bool NbrNiceValueForLevel(int level, int* nice_value) {
  if (!IsLegalLevel(level))
    return false;
  if (nice_value)
    *nice_value = ::rtc::NiceValueForLevel(level);
  return true;
}

// One process-wide switch for every thread kind.
void NbrSetRealtimeSchedulingAllowed(bool allowed) {
  ::rtc::SetRealtimeSchedulingAllowed(allowed);
}

bool NbrRealtimeSchedulingAllowed() {
  return ::rtc::RealtimeSchedulingAllowed();
}

namespace internal {

void NbrThreadBegin(NbrThreadShared* shared, const std::string& name) {
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->tid = CurrentTid();
    shared->handle = pthread_self();
    shared->started = true;
    shared->running = true;
  }
  shared->cv.notify_all();
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    Registry()[HandleValue(pthread_self())] = shared;
  }
  // The kernel keeps at most 15 characters.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

void NbrThreadEnd(NbrThreadShared* shared) {
  {
    std::lock_guard<std::mutex> lock(RegistryMutex());
    auto it = Registry().find(HandleValue(pthread_self()));
    if (it != Registry().end() && it->second == shared)
      Registry().erase(it);
  }
  std::lock_guard<std::mutex> lock(shared->mutex);
  shared->running = false;
}

bool NbrApplyLevel(int level, pid_t tid) {
  // Nice values by default, FIFO for level 5 only when allowed; a refusal is
  // logged once per process.
  return ::rtc::ApplyThreadSchedulingLevel(level, tid);
}

bool NbrApplyLevelToThread(NbrThreadShared* shared, int level) {
  std::unique_lock<std::mutex> lock(shared->mutex);
  shared->cv.wait(lock, [shared] { return shared->started; });
  // Held while applying, so the thread cannot end in between.
  if (!shared->running)
    return false;
  return NbrApplyLevel(level, shared->tid);
}

}  // namespace internal

bool SetThreadSchedulingLevel(int level, pthread_t thread) {
  RTC_LOG(LS_INFO) << "thread id:" << HandleValue(thread)
                   << " set priority:" << level;
  if (!IsLegalLevel(level)) {
    RTC_LOG(LS_WARNING)
        << "set illeagl priority to nbr_base_thread!, priority is :" << level;
    return false;
  }
  if (pthread_equal(thread, pthread_self()))
    return internal::NbrApplyLevel(level, CurrentTid());
  std::lock_guard<std::mutex> lock(RegistryMutex());
  auto it = Registry().find(HandleValue(thread));
  if (it == Registry().end())
    return false;
  std::lock_guard<std::mutex> state_lock(it->second->mutex);
  if (!it->second->running)
    return false;
  return internal::NbrApplyLevel(level, it->second->tid);
}

bool NbrSleepMs(int ms) {
  if (ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return true;
}

NbrBaseThread::NbrBaseThread(std::function<void()> body,
                             const char* name,
                             int level,
                             int stack_size)
    : name_(name ? name : ""),
      stack_size_(stack_size),
      shared_(std::make_shared<internal::NbrThreadShared>()) {
  auto* record = new StartRecord{name_, std::move(body), shared_};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (stack_size_ > 0) {
    size_t size = static_cast<size_t>(stack_size_);
    if (size < static_cast<size_t>(PTHREAD_STACK_MIN))
      size = static_cast<size_t>(PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attr, size);
  }
  int ret = pthread_create(&thread_, &attr, &BaseThreadEntry, record);
  pthread_attr_destroy(&attr);
  if (ret != 0) {
    RTC_LOG(LS_ERROR) << "thread name:" << name_
                      << " create fail, pthread ret: " << ret;
    delete record;
    return;
  }
  created_ = true;
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    bool started = shared_->cv.wait_for(lock, std::chrono::milliseconds(100),
                                        [this] { return shared_->started; });
    if (!started) {
      RTC_LOG(LS_ERROR) << "thread name:" << name_
                        << " thread id:" << HandleValue(thread_)
                        << " wait 100ms to start run time out !!";
    }
  }
  joinable_ = true;
  if (level != level_)
    SetPriority(level);
}

NbrBaseThread::~NbrBaseThread() {
  Join();
}

bool NbrBaseThread::SetPriority(int level) {
  if (level == level_)
    return true;
  bool applied = false;
  RTC_LOG(LS_INFO) << "thread id:" << HandleValue(thread_)
                   << " set priority:" << level;
  if (!IsLegalLevel(level)) {
    RTC_LOG(LS_WARNING)
        << "set illeagl priority to nbr_base_thread!, priority is :" << level;
  } else if (created_) {
    applied = internal::NbrApplyLevelToThread(shared_.get(), level);
  }
  if (!applied) {
    RTC_LOG(LS_WARNING) << "thread id:" << HandleValue(thread_)
                        << " name: " << name_ << " set priority:" << level
                        << " fail";
    return false;
  }
  level_ = level;
  return true;
}

void NbrBaseThread::Join() {
  if (!created_ || !joinable_)
    return;
  pthread_join(thread_, nullptr);
  created_ = false;
  joinable_ = false;
}

void NbrBaseThread::Detach() {
  if (!created_ || !joinable_)
    return;
  pthread_detach(thread_);
  created_ = false;
  joinable_ = false;
}

}  // namespace nbr
