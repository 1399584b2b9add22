// The digital zoom and pan state of camera video: a zoom factor and a window
// centre in normalised frame coordinates (the window covers 1/zoom of the
// frame around the centre and always stays inside it), moved by single
// steps or by a continuous move. The owner asks once per frame whether to
// crop. No lock of its own: the owner serialises every call.
#ifndef VIDEO_CAPTURE_CAMERA_CAMERA_CROP_WINDOW_H_
#define VIDEO_CAPTURE_CAMERA_CAMERA_CROP_WINDOW_H_

#include <cstdint>
#include <functional>

namespace vexo {

enum CameraCropAction : int32_t {
  kCropMoveLeft = 0,
  kCropMoveRight = 1,
  kCropMoveUp = 2,
  kCropMoveDown = 3,
  kCropZoomIn = 4,
  kCropZoomOut = 5,
  kCropReset = 6,
};

class CameraCropWindow {
 public:
  CameraCropWindow() = default;

  // Kind 0 the zoom step, kind 1 the move step; any kind marks a change.
  void SetCropStep(int32_t kind, float value);
  // Applies `action` once and ends any continuous move.
  void ApplyCropAction(int32_t action);
  void StartCropMove(int32_t action);
  void StopCropMove();
  // One continuous step when one is due.
  void StepCropMove();
  // Per frame: whether the frame is to be cropped to the window.
  bool UpdateCropWindow();

  float zoom() const { return zoom_; }
  float center_x() const { return center_x_; }
  float center_y() const { return center_y_; }
  float max_zoom() const { return max_zoom_; }
  bool changed() const { return changed_; }
  int32_t moving_action() const { return moving_action_; }

  // Seam for tests: microseconds of the continuous move's clock.
  void SetClockForTesting(std::function<int64_t()> now_us) {
    now_us_ = std::move(now_us);
  }

 private:
  void Apply(int32_t action);
  int64_t NowUs() const;

  float max_zoom_ = 8.0f;
  bool changed_ = false;
  float zoom_ = 1.0f;
  float center_x_ = 0.5f;
  float center_y_ = 0.5f;
  float move_step_ = 0.0f;
  float zoom_step_ = 0.0f;
  int32_t moving_action_ = -1;
  int64_t last_move_time_us_ = 0;
  int32_t move_interval_us_ = 10;
  std::function<int64_t()> now_us_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_CAMERA_CAMERA_CROP_WINDOW_H_
