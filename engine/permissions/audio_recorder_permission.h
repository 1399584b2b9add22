// Asking the platform whether the user lets this application capture from
// the microphone or the camera, and the two checkers that the media
// permission registry runs for kind 0 (microphone) and kind 1 (camera).
#ifndef ENGINE_PERMISSIONS_AUDIO_RECORDER_PERMISSION_H_
#define ENGINE_PERMISSIONS_AUDIO_RECORDER_PERMISSION_H_

#include <functional>
#include <string>

#include "engine/permissions/media_permission.h"

namespace vexo {

class AudioRecorderPermission {
 public:
  // Reads the capture authorization of `media_type` and answers `block`:
  // restricted or denied answers false and authorized true before returning;
  // when the user has not decided yet the system prompt is shown and `block`
  // is answered once, later, on another thread. On a system without capture
  // authorization `block` is never called. Each step is logged.
  static void isValidToVisitMedia(const std::string& media_type,
                                  std::function<void(bool granted)> block);
};

// Checkers for the media permission registry: they ask for the microphone or
// the camera and answer `callback` with 1 (granted) or 0. The callback is
// copied, so the caller may drop its own as soon as the checker returns.
void MicrophonePermissionChecker(MediaPermissionCallback callback);
void CameraPermissionChecker(MediaPermissionCallback callback);

}  // namespace vexo

#endif  // ENGINE_PERMISSIONS_AUDIO_RECORDER_PERMISSION_H_
