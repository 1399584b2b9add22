// A display as a capture-session input, standing in for the platform's
// screen input. A running session grabs the display's area at most once per
// minimum frame duration over X11 (the shared-memory root grab), scales it by
// the input's scale factor, draws the XFixes cursor into it when asked, and
// delivers the picture as a 'BGRA' sample buffer to the session's video data
// output. Grabs are paced by a thread of the input; tests switch pacing to
// the simulated camera clock, so that advancing that clock produces the
// samples due.
#ifndef VIDEO_CAPTURE_DESKTOP_AV_CAPTURE_SCREEN_INPUT_H_
#define VIDEO_CAPTURE_DESKTOP_AV_CAPTURE_SCREEN_INPUT_H_

#include <stdint.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "video/capture/camera/av_foundation.h"

namespace vexo {

class AVCaptureScreenInput {
 public:
  explicit AVCaptureScreenInput(uint32_t display_id);
  ~AVCaptureScreenInput();
  AVCaptureScreenInput(const AVCaptureScreenInput&) = delete;
  AVCaptureScreenInput& operator=(const AVCaptureScreenInput&) = delete;

  // Null without a display id.
  static std::shared_ptr<AVCaptureScreenInput> initWithDisplayID(
      uint32_t display_id);

  uint32_t displayID() const { return display_id_; }
  void setMinFrameDuration(const CMTime& duration);
  CMTime minFrameDuration() const;
  // Clamped to (0, 1]; anything else keeps 1.
  void setScaleFactor(double factor);
  double scaleFactor() const;
  void setCapturesCursor(bool captures);
  bool capturesCursor() const;

  // Called by the session when it starts and stops running. Stop waits for
  // the grab thread, so no sample is delivered after it returns.
  void StartDelivery(const std::shared_ptr<AVCaptureVideoDataOutput>& output);
  void StopDelivery();
  // Simulated pacing: delivers the samples due at `now_ns` of the simulated
  // camera clock (at most one per minimum frame duration).
  void PumpAt(int64_t now_ns);

  // Grabs one picture of the display now and delivers it; false when the
  // display cannot be read. Runs on the delivering thread only.
  bool GrabAndDeliver(int64_t pts_ns);

  // true: pacing by the simulated camera clock (no grab thread); false (the
  // default): a grab thread paced by the steady clock.
  static void SetSimulatedPacingForTesting(bool simulated);
  static bool simulated_pacing();

 private:
  struct Grabber;
  int64_t FrameDurationNs() const;
  void Run();

  const uint32_t display_id_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  CMTime min_frame_duration_;
  double scale_factor_ = 1.0;
  bool captures_cursor_ = false;
  bool running_ = false;
  int64_t next_due_ns_ = 0;
  std::weak_ptr<AVCaptureVideoDataOutput> output_;
  std::thread thread_;
  // The X11 connections of the delivering thread.
  std::unique_ptr<Grabber> grabber_;
};

// The platform's main display: the first of the screen list, 0 without a
// display.
uint32_t CGMainDisplayID();

struct CGRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
};
// A display's bounds in points, in global coordinates with the origin at the
// main display's top-left corner; all zero for an unknown display.
CGRect CGDisplayBounds(uint32_t display_id);

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_AV_CAPTURE_SCREEN_INPUT_H_
