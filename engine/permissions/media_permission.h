// The media permission registry: the engine asks whether it may open the
// microphone (kind 0) or the camera (kind 1) and gets the answer through a
// callback (1 granted, 0 not), from the checker that the platform side
// registered for the kind. A checker may answer later, on another thread.
#ifndef ENGINE_PERMISSIONS_MEDIA_PERMISSION_H_
#define ENGINE_PERMISSIONS_MEDIA_PERMISSION_H_

#include <cstdint>
#include <functional>

namespace vexo {

enum MediaPermissionKind : int32_t {
  kMediaPermissionAudio = 0,
  kMediaPermissionVideo = 1,
};

using MediaPermissionCallback = std::function<void(int32_t granted)>;
using MediaPermissionChecker = void (*)(MediaPermissionCallback callback);

// Stores `checker` for kind 0 or 1 (other kinds are ignored); registering the
// same function again changes nothing. Null removes the checker.
void SetMediaPermissionChecker(int32_t kind, MediaPermissionChecker checker);

// Runs the checker of `kind` with a copy of `callback`. A kind above 1 is
// answered 1 at once; a kind without a checker is answered 0 at once. An
// empty callback is never called.
void CheckMediaPermission(int32_t kind, MediaPermissionCallback callback);

}  // namespace vexo

#endif  // ENGINE_PERMISSIONS_MEDIA_PERMISSION_H_
