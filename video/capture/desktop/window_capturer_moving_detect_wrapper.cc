#include "video/capture/desktop/window_capturer_moving_detect_wrapper.h"

#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "video/capture/desktop/window_list_utils.h"

namespace vexo {

WindowMovingDetectWrapper::WindowMovingDetectWrapper(
    std::unique_ptr<DesktopCapturer> capturer)
    : capturer_(std::move(capturer)) {}

WindowMovingDetectWrapper::~WindowMovingDetectWrapper() = default;

void WindowMovingDetectWrapper::SetClockForTesting(
    std::function<int64_t()> now_ms) {
  now_ms_ = std::move(now_ms);
}

void WindowMovingDetectWrapper::SetBoundsSourceForTesting(
    std::function<DesktopRect(uint32_t)> bounds) {
  bounds_ = std::move(bounds);
}

void WindowMovingDetectWrapper::Start(DesktopCapturer::Callback* callback) {
  callback_ = callback;
  capturer_->Start(this);
}

void WindowMovingDetectWrapper::SetSharedMemoryFactory(
    std::unique_ptr<SharedMemoryFactory> factory) {
  capturer_->SetSharedMemoryFactory(std::move(factory));
}

void WindowMovingDetectWrapper::CaptureFrame() {
  const int64_t now = now_ms_ ? now_ms_() : MonotonicNowMs();
  last_capture_time_ = now;
  if (now < capture_resumes_at_)
    return;
  capturer_->CaptureFrame();
}

void WindowMovingDetectWrapper::SetExcludedWindows(
    const std::vector<int64_t>& windows) {
  capturer_->SetExcludedWindows(windows);
}

bool WindowMovingDetectWrapper::GetSourceList(SourceList* sources) {
  return capturer_->GetSourceList(sources);
}

bool WindowMovingDetectWrapper::SelectSource(int64_t id) {
  window_id_ = id;
  return capturer_->SelectSource(id);
}

bool WindowMovingDetectWrapper::FocusOnSelectedSource() {
  return capturer_->FocusOnSelectedSource();
}

bool WindowMovingDetectWrapper::IsOccluded(const DesktopVector& pos) {
  return capturer_->IsOccluded(pos);
}

void WindowMovingDetectWrapper::OnCaptureResult(
    Result result,
    int32_t error_code,
    std::unique_ptr<DesktopFrame> frame) {
  if (!callback_)
    return;
  if (result != Result::kSuccess) {
    callback_->OnCaptureResult(result, error_code, std::move(frame));
    return;
  }
  const uint32_t window = static_cast<uint32_t>(window_id_);
  const DesktopRect bounds =
      bounds_ ? bounds_(window) : GetWindowBounds(window);
  if (first_frame_) {
    first_frame_ = false;
    last_bounds_ = bounds;
    callback_->OnCaptureResult(result, error_code, std::move(frame));
    return;
  }
  if (bounds != last_bounds_) {
    last_bounds_ = bounds;
    capture_resumes_at_ = last_capture_time_ + 200;
    EngineLogMessage(kEngineLogWarning, VEXO_FROM_HERE, "OnCaptureResult",
                     "ScreenCapture")
        << "target window is resizing.";
    callback_->OnCaptureResult(Result::kErrorTemporary, 5, nullptr);
    return;
  }
  callback_->OnCaptureResult(result, error_code, std::move(frame));
}

void WindowMovingDetectWrapper::OnSourceIdChanged(int64_t source_id) {
  if (callback_)
    callback_->OnSourceIdChanged(source_id);
}

}  // namespace vexo
