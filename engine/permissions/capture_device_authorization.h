// The capture-device authorization of the platform: whether the user allows
// this application to capture audio or video, and the prompt that asks when
// the user has not decided yet. Linux has no per-application capture
// permission, so every media type is authorized and the prompt never shows;
// the status, the prompt's answer and an older system can be set for tests.
#ifndef ENGINE_PERMISSIONS_CAPTURE_DEVICE_AUTHORIZATION_H_
#define ENGINE_PERMISSIONS_CAPTURE_DEVICE_AUTHORIZATION_H_

#include <cstdint>
#include <functional>
#include <string>

namespace vexo {

// Capture media types.
extern const char kCaptureMediaTypeAudio[];
extern const char kCaptureMediaTypeVideo[];

enum CaptureAuthorizationStatus : int64_t {
  kCaptureAuthorizationNotDetermined = 0,
  kCaptureAuthorizationRestricted = 1,
  kCaptureAuthorizationDenied = 2,
  kCaptureAuthorizationAuthorized = 3,
};

class CaptureDeviceAuthorization {
 public:
  // The user's decision for `media_type`; authorized unless a test set it.
  static int64_t AuthorizationStatusForMediaType(const std::string& type);

  // Shows the prompt. The handler is called once, later, on a thread of its
  // own, with the user's answer; the status then becomes authorized or
  // denied. Here the prompt is answered only by AnswerRequestsForTesting.
  static void RequestAccessForMediaType(
      const std::string& type,
      std::function<void(bool granted)> completion_handler);

  // Whether the system has capture authorization (10.14 or later).
  static bool SystemHasCaptureAuthorization();

  // Test seams.
  static void SetStatusForTesting(const std::string& type, int64_t status);
  static void SetOlderSystemForTesting(bool older);
  // Answers every request shown so far, each on a new thread; returns how
  // many requests were answered. Waits until the handlers have run.
  static int AnswerRequestsForTesting(bool granted);
  static int PendingRequestsForTesting();
  // Back to authorized everywhere, no pending request, a current system.
  static void ResetForTesting();
};

}  // namespace vexo

#endif  // ENGINE_PERMISSIONS_CAPTURE_DEVICE_AUTHORIZATION_H_
