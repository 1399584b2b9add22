// Retains, releases, compares and tracks the liveness of the platform object
// handles (views, capture contexts) that the application hands to the
// engine. Retain and release go through the functions the platform layer
// registers; with none registered a handle is a plain pointer and needs
// nothing. Every handle is valid, and handles are equal when identical.
//
// The liveness registry records handles as alive until forgotten; its
// process-wide recursive mutex is held while RunIfAlive's function runs, so
// a handle cannot be forgotten meanwhile and the function may use the
// registry again.
#ifndef BASE_ENGINE_VIEW_HANDLE_HELPER_H_
#define BASE_ENGINE_VIEW_HANDLE_HELPER_H_

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace vexo {

using ViewHandle = void*;
using ViewHandleRetainFunction = void (*)(ViewHandle handle);
using ViewHandleReleaseFunction = void (*)(ViewHandle handle);

// Installs the platform's retain and release (both, or none with nulls).
// Set up before handles are handed over; a handle retained under one pair
// is released under the pair current at its release.
void SetViewHandleRetainFunctions(ViewHandleRetainFunction retain,
                                  ViewHandleReleaseFunction release);

class ViewHandleHelper {
 public:
  virtual ~ViewHandleHelper() = default;
  // Retains a non-null handle and returns it; null gives null.
  virtual ViewHandle Retain(ViewHandle handle);
  // Releases a non-null handle.
  virtual void Release(ViewHandle handle);
  virtual bool Equal(ViewHandle a, ViewHandle b) { return a == b; }
  virtual bool IsValid(ViewHandle) { return true; }
  virtual void MarkAlive(ViewHandle handle);
  virtual void Forget(ViewHandle handle);
  virtual bool IsAlive(ViewHandle handle);
  // Calls `function` with the handle, under the registry's mutex, when the
  // handle is recorded as alive.
  virtual void RunIfAlive(ViewHandle handle,
                          const std::function<void(ViewHandle)>& function);

 private:
  std::recursive_mutex registry_mutex_;
  std::map<uintptr_t, bool> alive_;
};

// The process's helper, never destroyed.
ViewHandleHelper& GetViewHandleHelper();

// The empty results of callers that have nothing to hand back.
inline ViewHandle EmptyViewHandle() {
  return nullptr;
}
inline uint32_t EmptyWord() {
  return 0;
}

}  // namespace vexo

#endif  // BASE_ENGINE_VIEW_HANDLE_HELPER_H_
