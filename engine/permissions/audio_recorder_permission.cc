#include "engine/permissions/audio_recorder_permission.h"

#include <memory>
#include <utility>

#include "base/engine/engine_log.h"
#include "engine/permissions/capture_device_authorization.h"

namespace vexo {
namespace audio_recorder_permission {

const char kTag[] = "AudioRecorderPermission";

void Log(const std::string& text) {
  VEXO_ENGINE_LOG(kEngineLogInfo, kTag) << text;
}

void AskFor(const char* media_type, MediaPermissionCallback callback) {
  // The block owns its copy of the callback: it may run after the caller's
  // frame is gone.
  AudioRecorderPermission::isValidToVisitMedia(
      media_type, [callback = std::move(callback)](bool granted) {
        if (callback)
          callback(granted ? 1 : 0);
      });
}

}  // namespace audio_recorder_permission

void AudioRecorderPermission::isValidToVisitMedia(
    const std::string& media_type,
    std::function<void(bool granted)> block) {
  if (!CaptureDeviceAuthorization::SystemHasCaptureAuthorization())
    return;
  const int64_t status =
      CaptureDeviceAuthorization::AuthorizationStatusForMediaType(media_type);
  audio_recorder_permission::Log("status : " + std::to_string(status));
  switch (status) {
    case kCaptureAuthorizationNotDetermined:
      CaptureDeviceAuthorization::RequestAccessForMediaType(
          media_type, [block = std::move(block)](bool granted) {
            if (block)
              block(granted);
            audio_recorder_permission::Log(granted ? "-- granted"
                                                   : "-- not granted");
          });
      break;
    case kCaptureAuthorizationRestricted:
      audio_recorder_permission::Log("-- Restricted");
      if (block)
        block(false);
      break;
    case kCaptureAuthorizationDenied:
      audio_recorder_permission::Log("-- Denied");
      if (block)
        block(false);
      break;
    case kCaptureAuthorizationAuthorized:
      audio_recorder_permission::Log("-- Authorized");
      if (block)
        block(true);
      break;
    default:
      break;
  }
}

void MicrophonePermissionChecker(MediaPermissionCallback callback) {
  audio_recorder_permission::AskFor(kCaptureMediaTypeAudio,
                                    std::move(callback));
}

void CameraPermissionChecker(MediaPermissionCallback callback) {
  audio_recorder_permission::AskFor(kCaptureMediaTypeVideo,
                                    std::move(callback));
}

}  // namespace vexo
