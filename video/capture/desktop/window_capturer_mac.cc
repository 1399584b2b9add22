#include "video/capture/desktop/window_capturer_mac.h"

#include <atomic>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "video/capture/desktop/desktop_frame_cgimage.h"
#include "video/capture/desktop/window_list_utils.h"

namespace vexo {

namespace window_capturer_mac_internal {

// The window id last reported through OnSourceIdChanged, shared by every
// window capturer; set by the first capture of the process.
struct LastReported {
  std::atomic<bool> set{false};
  std::atomic<uint32_t> id{0};
};
LastReported& GetLastReported() {
  static LastReported* last = new LastReported();
  return *last;
}

}  // namespace window_capturer_mac_internal

WindowFinder::WindowFinder(const ConfigurationMonitorRef& monitor)
    : monitor_(monitor) {}

uint32_t WindowFinder::GetWindowUnderPoint(DesktopVector point) {
  uint32_t id = 0;
  GetWindowList(
      [&](const CGWindowRecord& record) {
        if (GetWindowBounds(record).Contains(point)) {
          id = GetWindowId(record);
          return false;
        }
        return true;
      },
      true, true, true);
  return id;
}

WindowCapturerMac::WindowCapturerMac(const DesktopCaptureOptions& options)
    : full_screen_detector_(options.full_screen_window_detector),
      monitor_(options.configuration_monitor),
      window_finder_(options.configuration_monitor) {}

WindowCapturerMac::~WindowCapturerMac() = default;

void WindowCapturerMac::ResetLastReportedWindowForTesting() {
  window_capturer_mac_internal::GetLastReported().set = false;
}

void WindowCapturerMac::SetClockForTesting(std::function<int64_t()> now_ms) {
  now_ms_ = std::move(now_ms);
}

int64_t WindowCapturerMac::NowMs() {
  return now_ms_ ? now_ms_() : MonotonicNowMs();
}

void WindowCapturerMac::Start(Callback* callback) {
  callback_ = callback;
}

bool WindowCapturerMac::GetSourceList(SourceList* sources) {
  if (!sources)
    return false;
  return GetWindowSourceList(sources);
}

bool WindowCapturerMac::SelectSource(int64_t id) {
  const uint32_t window = static_cast<uint32_t>(id);
  if (!IsWindowValid(window))
    return false;
  window_id_ = window;
  is_firefox_ = GetWindowOwnerName(window) == "Firefox";
  return true;
}

bool WindowCapturerMac::FocusOnSelectedSource() {
  if (window_id_ == 0)
    return false;
  if (!windows_.DescribeWindow(window_id_)) {
    VEXO_ENGINE_LOG(kEngineLogInfo, "ScreenCapture") << "Window not found";
    return false;
  }
  return windows_.ActivateWindow(window_id_);
}

bool WindowCapturerMac::IsOccluded(const DesktopVector& pos) {
  DesktopVector point = pos;
  if (monitor_) {
    const DesktopConfiguration config = monitor_->desktop_configuration();
    point = point.add(config.bounds.top_left());
  }
  return window_finder_.GetWindowUnderPoint(point) != window_id_;
}

void WindowCapturerMac::CaptureFrame() {
  auto& last = window_capturer_mac_internal::GetLastReported();
  if (!last.set.exchange(true))
    last.id = window_id_;
  uint32_t id = window_id_;
  if (full_screen_detector_) {
    full_screen_detector_->UpdateWindowListIfNeeded(
        window_id_, [](DesktopCapturer::SourceList* list) {
          return GetWindowList(
              [list](const CGWindowRecord& record) {
                if (GetWindowId(record) != 0) {
                  DesktopCapturer::Source source;
                  source.id = GetWindowId(record);
                  source.title = GetWindowTitle(record);
                  list->push_back(source);
                }
                return true;
              },
              true, false, true);
        });
    const int64_t full_screen =
        full_screen_detector_->FindFullScreenWindow(window_id_);
    if (full_screen != 0)
      id = static_cast<uint32_t>(full_screen);
  }
  if (id != last.id.load()) {
    if (callback_)
      callback_->OnSourceIdChanged(id);
    last.id = id;
  }
  if (IsWindowValid(id)) {
    if (is_firefox_)
      firefox_invalid_since_ = 0;
    if (!IsWindowOnScreen(id)) {
      EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "CaptureFrame",
                       "ScreenCapture")
          << "target window is not on current screen";
      callback_->OnCaptureResult(Result::kErrorTemporary, 8, nullptr);
      return;
    }
    std::unique_ptr<DesktopFrame> frame =
        ImageDesktopFrame::FromWindow(&windows_, id);
    if (!frame) {
      EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "CaptureFrame",
                       "ScreenCapture")
          << "Temporarily failed to capture window.";
      callback_->OnCaptureResult(Result::kErrorTemporary, 13, nullptr);
      return;
    }
    DesktopVector top_left = GetWindowBounds(id).top_left();
    if (monitor_) {
      top_left = top_left.subtract(
          monitor_->desktop_configuration().bounds.top_left());
    }
    frame->set_top_left(top_left);
    const int32_t dpi = static_cast<int32_t>(
        GetWindowScaleFactor(window_id_, frame->size()) * 96);
    frame->set_dpi(DesktopVector(dpi, dpi));
    callback_->OnCaptureResult(Result::kSuccess, 0, std::move(frame));
    return;
  }
  if (is_firefox_) {
    const int64_t now = NowMs();
    if (firefox_invalid_since_ == 0)
      firefox_invalid_since_ = now;
    if (now - firefox_invalid_since_ <= 999) {
      EngineLogMessage(kEngineLogWarning, VEXO_FROM_HERE, "CaptureFrame",
                       "ScreenCapture")
          << "target firefox window is not valid, check it. now:" << now
          << " start:" << firefox_invalid_since_;
      return;
    }
  }
  EngineLogMessage(kEngineLogError, VEXO_FROM_HERE, "CaptureFrame",
                   "ScreenCapture")
      << "target window is not valid any longer.";
  callback_->OnCaptureResult(Result::kErrorPermanent, 2, nullptr);
}

}  // namespace vexo
