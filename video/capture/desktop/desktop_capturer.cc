#include "video/capture/desktop/desktop_capturer.h"

#include "base/engine/not_available.h"
#include "video/capture/desktop/desktop_capture_options.h"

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

std::unique_ptr<DesktopCapturer> DesktopCapturer::CreateScreenCapturer(
    const DesktopCaptureOptions& options) {
  if (!options.configuration_monitor)
    return nullptr;
  // The platform's display-image and screen-input capturers are not part of
  // this build yet.
  return std::unique_ptr<DesktopCapturer>(
      NotAvailable<DesktopCapturer*>("ScreenCapture", "CreateScreenCapturer"));
}

std::unique_ptr<DesktopCapturer> DesktopCapturer::CreateWindowCapturer(
    const DesktopCaptureOptions& /*options*/) {
  return std::unique_ptr<DesktopCapturer>(
      NotAvailable<DesktopCapturer*>("ScreenCapture", "CreateWindowCapturer"));
}

}  // namespace vexo
