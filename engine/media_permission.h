// Media permission checks. The platform layer registers one checker per
// media kind (0 audio, 1 video) that asks the system for access and answers
// through a callback, possibly on another thread. A platform without an
// access prompt registers a checker that grants.
#ifndef ENGINE_MEDIA_PERMISSION_H_
#define ENGINE_MEDIA_PERMISSION_H_

#include <cstdint>
#include <functional>

namespace vexo {

enum MediaPermissionKind : int32_t {
  kMediaPermissionAudio = 0,
  kMediaPermissionVideo = 1,
};

using MediaPermissionCallback = std::function<void(int32_t granted)>;
// Answers through the callback: non-zero = granted.
using MediaPermissionChecker =
    std::function<void(MediaPermissionCallback callback)>;

// Replaces the checker of `kind` (0 or 1); an empty checker removes it.
void RegisterMediaPermissionChecker(int32_t kind,
                                    MediaPermissionChecker checker);
// Runs the checker of `kind` and hands its answer to `callback`. Kinds above
// 1 answer 1; a kind without a checker answers 0 at once (refused: nothing
// vouches for the access).
void CheckMediaPermission(int32_t kind, MediaPermissionCallback callback);
// Registers the checkers of this platform, which has no access prompt: both
// kinds are granted at once.
void InstallPlatformMediaPermissionCheckers();

}  // namespace vexo

#endif  // ENGINE_MEDIA_PERMISSION_H_
