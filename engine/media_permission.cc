#include "engine/media_permission.h"

#include <mutex>
#include <utility>

namespace vexo {

namespace media_permission_registry {

std::mutex& Mutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

MediaPermissionChecker& Checker(int32_t kind) {
  static MediaPermissionChecker* checkers = new MediaPermissionChecker[2];
  return checkers[kind];
}

}  // namespace media_permission_registry

void RegisterMediaPermissionChecker(int32_t kind,
                                    MediaPermissionChecker checker) {
  if (kind < 0 || kind > 1)
    return;
  std::lock_guard<std::mutex> lock(media_permission_registry::Mutex());
  media_permission_registry::Checker(kind) = std::move(checker);
}

void CheckMediaPermission(int32_t kind, MediaPermissionCallback callback) {
  if (!callback)
    return;
  if (kind > 1) {
    callback(1);
    return;
  }
  MediaPermissionChecker checker;
  if (kind >= 0) {
    std::lock_guard<std::mutex> lock(media_permission_registry::Mutex());
    checker = media_permission_registry::Checker(kind);
  }
  if (!checker) {
    callback(0);
    return;
  }
  // The checker runs outside the registry lock: it may answer inline.
  checker(std::move(callback));
}

void InstallPlatformMediaPermissionCheckers() {
  for (int32_t kind = 0; kind <= 1; ++kind) {
    RegisterMediaPermissionChecker(
        kind, [](MediaPermissionCallback callback) { callback(1); });
  }
}

}  // namespace vexo
