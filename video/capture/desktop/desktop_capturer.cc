#include "video/capture/desktop/desktop_capturer.h"

#include <utility>

#include "video/capture/desktop/cursor_composing_capturer.h"
#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/screen_capturer_mac_av.h"
#include "video/capture/desktop/screen_capturer_mac_cg.h"
#include "video/capture/desktop/window_capturer_mac.h"
#include "video/capture/desktop/window_capturer_moving_detect_wrapper.h"

namespace vexo {

DesktopCapturer::~DesktopCapturer() = default;

void DesktopCapturer::SetSharedMemoryFactory(
    std::unique_ptr<SharedMemoryFactory> /*factory*/) {}

void DesktopCapturer::SetExcludedWindows(
    const std::vector<int64_t>& /*windows*/) {}

void DesktopCapturer::UpdateCapturConfig(const CaptureParams& /*params*/) {}

bool DesktopCapturer::IncludesCursor() const {
  return false;
}

bool DesktopCapturer::GetSourceList(SourceList* /*sources*/) {
  return true;
}

bool DesktopCapturer::SelectSource(int64_t /*id*/) {
  return false;
}

bool DesktopCapturer::FocusOnSelectedSource() {
  return false;
}

bool DesktopCapturer::IsOccluded(const DesktopVector& /*pos*/) {
  return false;
}

std::unique_ptr<DesktopCapturer> CreateRawScreenCapturer(
    const DesktopCaptureOptions& options) {
  if (!options.configuration_monitor)
    return nullptr;
  CaptureParams params;
  params.fps = options.frame_rate;
  params.max_width = options.max_width;
  params.max_height = options.max_height;
  params.capture_cursor = options.capture_cursor;
  if (!options.use_display_image_capturer) {
    return std::make_unique<ScreenCapturerMacAV>(options.configuration_monitor,
                                                 params);
  }
  return std::make_unique<ScreenCapturerMacCG>(options.configuration_monitor,
                                               params);
}

std::unique_ptr<DesktopCapturer> DesktopCapturer::CreateScreenCapturer(
    const DesktopCaptureOptions& options) {
  std::unique_ptr<DesktopCapturer> capturer = CreateRawScreenCapturer(options);
  if (!capturer)
    return nullptr;
  if (options.capture_cursor && !capturer->IncludesCursor()) {
    capturer =
        std::make_unique<CursorComposingCapturer>(std::move(capturer), options);
  }
  return capturer;
}

std::unique_ptr<DesktopCapturer> CreateRawWindowCapturer(
    const DesktopCaptureOptions& options) {
  return std::make_unique<WindowCapturerMac>(options);
}

std::unique_ptr<DesktopCapturer> DesktopCapturer::CreateWindowCapturer(
    const DesktopCaptureOptions& options) {
  std::unique_ptr<DesktopCapturer> capturer = CreateRawWindowCapturer(options);
  if (options.detect_window_moving) {
    capturer = std::make_unique<WindowMovingDetectWrapper>(std::move(capturer));
  }
  if (options.capture_cursor && !capturer->IncludesCursor()) {
    capturer =
        std::make_unique<CursorComposingCapturer>(std::move(capturer), options);
  }
  return capturer;
}

}  // namespace vexo
