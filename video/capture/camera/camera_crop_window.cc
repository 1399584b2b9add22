#include "video/capture/camera/camera_crop_window.h"

#include <algorithm>
#include <cmath>

#include "base/engine/engine_clock.h"

namespace vexo {

int64_t CameraCropWindow::NowUs() const {
  return now_us_ ? now_us_() : MonotonicNowMs() * 1000;
}

void CameraCropWindow::Apply(int32_t action) {
  switch (action) {
    case kCropMoveLeft:
      center_x_ -= move_step_;
      break;
    case kCropMoveRight:
      center_x_ += move_step_;
      break;
    case kCropMoveUp:
      center_y_ -= move_step_;
      break;
    case kCropMoveDown:
      center_y_ += move_step_;
      break;
    case kCropZoomIn:
      zoom_ += zoom_step_;
      break;
    case kCropZoomOut:
      zoom_ -= zoom_step_;
      break;
    case kCropReset:
      // Back to the whole frame; a continuous move ends, nothing else.
      zoom_ = 1.0f;
      center_x_ = 0.5f;
      center_y_ = 0.5f;
      moving_action_ = -1;
      return;
    default:
      break;
  }
  zoom_ = std::max(1.0f, std::min(max_zoom_, zoom_));
  float half = 0.5f / zoom_;
  center_x_ = std::min(1.0f - half, std::max(half, center_x_));
  center_y_ = std::min(1.0f - half, std::max(half, center_y_));
  changed_ = true;
}

void CameraCropWindow::SetCropStep(int32_t kind, float value) {
  if (kind == 0)
    zoom_step_ = value;
  else if (kind == 1)
    move_step_ = value;
  changed_ = true;
}

void CameraCropWindow::ApplyCropAction(int32_t action) {
  Apply(action);
  moving_action_ = -1;
  last_move_time_us_ = 0;
}

void CameraCropWindow::StartCropMove(int32_t action) {
  moving_action_ = action;
  changed_ = true;
}

void CameraCropWindow::StopCropMove() {
  moving_action_ = -1;
  last_move_time_us_ = 0;
}

void CameraCropWindow::StepCropMove() {
  if (moving_action_ == -1)
    return;
  int64_t now = NowUs();
  if (now - last_move_time_us_ < move_interval_us_)
    return;
  last_move_time_us_ = now;
  Apply(moving_action_);
}

bool CameraCropWindow::UpdateCropWindow() {
  if (!changed_)
    return false;
  StepCropMove();
  float excess = zoom_ - 1.0f;
  bool active = std::fabs(static_cast<double>(excess)) >= 0.001;
  if (!active) {
    center_x_ = 0.5f;
    center_y_ = 0.5f;
  }
  changed_ = active;
  return active;
}

}  // namespace vexo
