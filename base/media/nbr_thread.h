#ifndef BASE_MEDIA_NBR_THREAD_H_
#define BASE_MEDIA_NBR_THREAD_H_

#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/media/nbr_base_thread.h"

namespace nbr {

// The thread object of the media engine's long-lived work threads: a named
// thread that runs one body from start to end, optionally at one of the
// scheduling levels of NbrBaseThread. SetPriority, Join and the destructor
// belong to the owner's thread; the object must not be destroyed from its own
// thread. A thread the system cannot create is logged and leaves the object
// without a thread (nothing is thrown).
class NbrThread {
 public:
  NbrThread(std::function<void()> body, const char* name, int level);
  NbrThread(void (*entry)(void*), void* user_data, const char* name);
  ~NbrThread();
  NbrThread(const NbrThread&) = delete;
  NbrThread& operator=(const NbrThread&) = delete;

  bool SetPriority(int level);
  int GetPriority() const { return level_; }
  void Join();

  bool joinable() const { return thread_.joinable(); }
  const std::string& name() const { return name_; }

 private:
  void Start(std::function<void()> body);

  std::string name_;
  int level_;
  std::shared_ptr<internal::NbrThreadShared> shared_;
  std::thread thread_;
};

// Sleep the calling thread when the value is positive; always true.
bool SleepMs(int ms);
bool SleepUs(int us);

}  // namespace nbr

#endif  // BASE_MEDIA_NBR_THREAD_H_
