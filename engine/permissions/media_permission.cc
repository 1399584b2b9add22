#include "engine/permissions/media_permission.h"

#include <mutex>

namespace vexo {
namespace media_permission {

std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

MediaPermissionChecker g_checkers[2] = {nullptr, nullptr};

}  // namespace media_permission

void SetMediaPermissionChecker(int32_t kind, MediaPermissionChecker checker) {
  if (kind != kMediaPermissionAudio && kind != kMediaPermissionVideo)
    return;
  std::lock_guard<std::mutex> lock(media_permission::RegistryMutex());
  if (media_permission::g_checkers[kind] != checker)
    media_permission::g_checkers[kind] = checker;
}

void CheckMediaPermission(int32_t kind, MediaPermissionCallback callback) {
  if (kind > kMediaPermissionVideo) {
    if (callback)
      callback(1);
    return;
  }
  MediaPermissionChecker checker = nullptr;
  if (kind >= 0) {
    std::lock_guard<std::mutex> lock(media_permission::RegistryMutex());
    checker = media_permission::g_checkers[kind];
  }
  if (checker == nullptr) {
    if (callback)
      callback(0);
    return;
  }
  // The checker runs outside the lock: it may answer at once and the answer
  // may ask again.
  checker(callback);
}

}  // namespace vexo
