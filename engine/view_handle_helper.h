// Retains and releases the platform object references (views, capture
// contexts) that the application hands to the engine. This platform has no
// reference-counted object system for them, so the helper keeps its own
// count per reference: a reference is "alive" for the engine while its
// count is above zero.
#ifndef ENGINE_VIEW_HANDLE_HELPER_H_
#define ENGINE_VIEW_HANDLE_HELPER_H_

#include <map>
#include <mutex>

namespace vexo {

class ViewHandleHelper {
 public:
  // Counts a retain of a non-null reference and returns it; null stays null.
  void* Retain(void* reference);
  // Counts a release of a non-null reference; unknown references are
  // ignored.
  void Release(void* reference);
  int RetainCount(void* reference);

 private:
  std::mutex mutex_;
  std::map<void*, int> counts_;
};

// The process's helper, never destroyed.
ViewHandleHelper& GetViewHandleHelper();

}  // namespace vexo

#endif  // ENGINE_VIEW_HANDLE_HELPER_H_
