#include "base/engine/view_handle_helper.h"

#include <atomic>
#include <utility>

namespace vexo {
namespace view_handle_helper {

std::atomic<ViewHandleRetainFunction> g_retain{nullptr};
std::atomic<ViewHandleReleaseFunction> g_release{nullptr};

}  // namespace view_handle_helper

void SetViewHandleRetainFunctions(ViewHandleRetainFunction retain,
                                  ViewHandleReleaseFunction release) {
  view_handle_helper::g_retain.store(retain);
  view_handle_helper::g_release.store(release);
}

ViewHandle ViewHandleHelper::Retain(ViewHandle handle) {
  if (!handle)
    return nullptr;
  if (ViewHandleRetainFunction retain = view_handle_helper::g_retain.load())
    retain(handle);
  return handle;
}

void ViewHandleHelper::Release(ViewHandle handle) {
  if (!handle)
    return;
  if (ViewHandleReleaseFunction release = view_handle_helper::g_release.load())
    release(handle);
}

void ViewHandleHelper::MarkAlive(ViewHandle handle) {
  std::lock_guard<std::recursive_mutex> lock(registry_mutex_);
  alive_[reinterpret_cast<uintptr_t>(handle)] = true;
}

void ViewHandleHelper::Forget(ViewHandle handle) {
  std::lock_guard<std::recursive_mutex> lock(registry_mutex_);
  alive_.erase(reinterpret_cast<uintptr_t>(handle));
}

bool ViewHandleHelper::IsAlive(ViewHandle handle) {
  std::lock_guard<std::recursive_mutex> lock(registry_mutex_);
  auto it = alive_.find(reinterpret_cast<uintptr_t>(handle));
  return it != alive_.end() && it->second;
}

void ViewHandleHelper::RunIfAlive(
    ViewHandle handle,
    const std::function<void(ViewHandle)>& function) {
  std::lock_guard<std::recursive_mutex> lock(registry_mutex_);
  if (function && IsAlive(handle))
    function(handle);
}

ViewHandleHelper& GetViewHandleHelper() {
  static ViewHandleHelper* helper = new ViewHandleHelper();
  return *helper;
}

}  // namespace vexo
