#include "base/media/nbr_thread.h"

#include <chrono>
#include <system_error>

#include "base/media/nbr_checks.h"
#include "base/rtc/logging.h"

namespace nbr {

NbrThread::NbrThread(std::function<void()> body, const char* name, int level)
    : name_(name ? name : ""),
      level_(level),
      shared_(std::make_shared<internal::NbrThreadShared>()) {
  Start(std::move(body));
  if (level >= 1 && !SetPriority(level)) {
    RTC_LOG(LS_WARNING) << "thread name : " << name_
                        << " set_priority fail, priority is : " << level;
  }
}

NbrThread::NbrThread(void (*entry)(void*), void* user_data, const char* name)
    : name_(name ? name : ""),
      level_(kNbrLevelNone),
      shared_(std::make_shared<internal::NbrThreadShared>()) {
  std::function<void()> body;
  if (entry)
    body = [entry, user_data] { entry(user_data); };
  Start(std::move(body));
}

void NbrThread::Start(std::function<void()> body) {
  auto shared = shared_;
  std::string name = name_;
  try {
    thread_ = std::thread([shared, name, body = std::move(body)] {
      internal::NbrThreadBegin(shared.get(), name);
      if (!body) {
        static const NbrCheckArgType kNoArgs[] = {kCheckArgEnd};
        NbrFatalLog(__FILE__, __LINE__, "body", kNoArgs);
      }
      body();
      internal::NbrThreadEnd(shared.get());
    });
  } catch (const std::system_error& error) {
    RTC_LOG(LS_ERROR) << "thread name : " << name_
                      << " thread constructor failed: " << error.what();
  }
}

NbrThread::~NbrThread() {
  Join();
}

bool NbrThread::SetPriority(int level) {
  if (level == kNbrLevelNone)
    return false;
  const void* handle = reinterpret_cast<const void*>(
      thread_.joinable() ? static_cast<uintptr_t>(thread_.native_handle()) : 0);
  RTC_LOG(LS_WARNING) << "thread id:" << handle << " set priority:" << level;
  level_ = level;
  if (level < kNbrLevelLow || level > kNbrLevelRealtime) {
    RTC_LOG(LS_WARNING) << "set illeagl priority to nbr_thread!, priority is :"
                        << level;
    return false;
  }
  if (!thread_.joinable())
    return false;
  return internal::NbrApplyLevelToThread(shared_.get(), level);
}

void NbrThread::Join() {
  if (thread_.joinable())
    thread_.join();
}

bool SleepMs(int ms) {
  if (ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  return true;
}

bool SleepUs(int us) {
  if (us > 0)
    std::this_thread::sleep_for(std::chrono::microseconds(us));
  return true;
}

}  // namespace nbr
