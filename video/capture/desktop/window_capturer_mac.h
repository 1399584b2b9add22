// The capturer of one window, and the wrapper that pauses capture while the
// window moves or changes size.
#ifndef VIDEO_CAPTURE_DESKTOP_WINDOW_CAPTURER_MAC_H_
#define VIDEO_CAPTURE_DESKTOP_WINDOW_CAPTURER_MAC_H_

#include <stdint.h>

#include <functional>
#include <memory>

#include "video/capture/desktop/core_graphics_windows.h"
#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/desktop_capturer.h"

namespace vexo {

class WindowFinder {
 public:
  explicit WindowFinder(const ConfigurationMonitorRef& monitor);
  // The front-most normal on-screen window containing `point`; 0 for none.
  uint32_t GetWindowUnderPoint(DesktopVector point);

 private:
  ConfigurationMonitorRef monitor_;
};

class WindowCapturerMac : public DesktopCapturer {
 public:
  explicit WindowCapturerMac(const DesktopCaptureOptions& options);
  ~WindowCapturerMac() override;

  void Start(Callback* callback) override;
  void CaptureFrame() override;
  bool GetSourceList(SourceList* sources) override;
  bool SelectSource(int64_t id) override;
  bool FocusOnSelectedSource() override;
  bool IsOccluded(const DesktopVector& pos) override;

  // The millisecond clock of the Firefox grace period.
  void SetClockForTesting(std::function<int64_t()> now_ms);
  static void ResetLastReportedWindowForTesting();

 private:
  int64_t NowMs();

  Callback* callback_ = nullptr;
  uint32_t window_id_ = 0;
  FullScreenDetectorRef full_screen_detector_;
  ConfigurationMonitorRef monitor_;
  WindowFinder window_finder_;
  bool is_firefox_ = false;
  int64_t firefox_invalid_since_ = 0;
  std::function<int64_t()> now_ms_;
  CGWindowConnection windows_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_WINDOW_CAPTURER_MAC_H_
