// Registers counting retain and release functions with the view handle
// helper for the lifetime of the object, as the platform layer registers
// its own; Count gives a handle's retains minus releases.
#ifndef TESTS_BASE_ENGINE_VIEW_HANDLE_COUNTING_H_
#define TESTS_BASE_ENGINE_VIEW_HANDLE_COUNTING_H_

#include <map>
#include <mutex>

#include "base/engine/view_handle_helper.h"

namespace vexo {
namespace test {

class CountingViewHandles {
 public:
  CountingViewHandles() {
    {
      std::lock_guard<std::mutex> lock(Mutex());
      Counts().clear();
    }
    SetViewHandleRetainFunctions(&CountingViewHandles::OnRetain,
                                 &CountingViewHandles::OnRelease);
  }
  ~CountingViewHandles() { SetViewHandleRetainFunctions(nullptr, nullptr); }
  CountingViewHandles(const CountingViewHandles&) = delete;
  CountingViewHandles& operator=(const CountingViewHandles&) = delete;

  int Count(const void* handle) {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Counts().find(handle);
    return it == Counts().end() ? 0 : it->second;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::map<const void*, int>& Counts() {
    static std::map<const void*, int> counts;
    return counts;
  }
  static void OnRetain(ViewHandle handle) {
    std::lock_guard<std::mutex> lock(Mutex());
    ++Counts()[handle];
  }
  static void OnRelease(ViewHandle handle) {
    std::lock_guard<std::mutex> lock(Mutex());
    --Counts()[handle];
  }
};

}  // namespace test
}  // namespace vexo

#endif  // TESTS_BASE_ENGINE_VIEW_HANDLE_COUNTING_H_
