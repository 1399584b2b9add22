// The capture session of the screen-input capturer: a session with one
// display input and a 'BGRA' video data output whose samples arrive on a
// private serial queue, with the session's runtime errors reported through
// a second callback.
#ifndef VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURER_AV_HELPER_H_
#define VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURER_AV_HELPER_H_

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>

#include "video/capture/camera/av_foundation.h"

namespace vexo {

class TaskQueue;

struct InputConfig {
  uint32_t display_id = 0;
  bool capture_cursor = false;
  double scale_factor = 1.0;
  int fps = 0;
};

class ScreenCapturerAVHelpr
    : public AVCaptureVideoDataOutputSampleBufferDelegate,
      public std::enable_shared_from_this<ScreenCapturerAVHelpr> {
 public:
  using FrameCallback = std::function<void(const CMSampleBuffer* sample)>;
  using RuntimeErrorCallback =
      std::function<void(int code, const std::string& description)>;

  // Null when the session, its input or its output cannot be made.
  static std::shared_ptr<ScreenCapturerAVHelpr> initWithCallback(
      FrameCallback on_frame,
      RuntimeErrorCallback on_error,
      const InputConfig* config);
  ~ScreenCapturerAVHelpr() override;

  bool StartCapture();
  // Detaches the delegate and stops the session on the queue, waiting for
  // it: no sample arrives after this returns.
  bool StopCapture();
  bool UpdateConfig(InputConfig config);
  // Leaves the notification centre and drops the queue; called by the owner
  // before it lets the helper go.
  void Dealloc();

  void captureOutput(AVCaptureVideoDataOutput* output,
                     const CMSampleBuffer* sample_buffer) override;
  void onAVCaptureError(const NSNotification& notification);

  const std::shared_ptr<AVCaptureSession>& capture_session() const {
    return capture_session_;
  }
  const std::shared_ptr<TaskQueue>& queue_for_testing() const { return queue_; }

  FrameCallback onFrameCallback;
  RuntimeErrorCallback onRuntimeErrorCallbaclk;

 private:
  ScreenCapturerAVHelpr() = default;
  // A screen input of `config` with its frame duration, scale and cursor.
  static std::shared_ptr<AVCaptureScreenInput> MakeInput(
      const InputConfig& config);
  static void LogConfig(const char* operation, const InputConfig& config);

  std::shared_ptr<AVCaptureSession> capture_session_;
  std::shared_ptr<TaskQueue> queue_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_SCREEN_CAPTURER_AV_HELPER_H_
