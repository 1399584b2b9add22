// The coloured frame round a shared display or window: a transparent,
// click-through border window (MacWindow) over the source whose view paints
// four bars along the edges of the shared area. The screen capture driver
// owns the controller, uses it under its lock, and leaves the border window
// out of display captures through its window number. Window work runs on
// the main-queue stand-in: creating, styling and placing the region wait
// for it; showing, hiding and closing do not, and their tasks hold the
// window weakly so a closed window makes them do nothing.
#ifndef VIDEO_CAPTURE_DESKTOP_HIGHLIGHT_BORDER_H_
#define VIDEO_CAPTURE_DESKTOP_HIGHLIGHT_BORDER_H_

#include <stdint.h>

#include <functional>
#include <memory>

#include "vexortc/vexo_rtc_media_defines.h"
#include "video/capture/desktop/desktop_geometry.h"
#include "video/capture/desktop/screen_capture_params.h"

namespace vexo {

class MacWindow;

// The frame of a display or a window in root coordinates (X11 has its
// origin at the top-left corner for both); empty when it is unknown.
DesktopRect CocoaFrameOfDisplay(uint32_t display_id);
DesktopRect CocoaFrameOfWindow(uint64_t window_id);

class HighlightBorder {
 public:
  static constexpr int32_t kKindWindow = 1;
  static constexpr int32_t kKindScreen = 2;
  static constexpr uint32_t kDefaultColor = 0xFF29CCA3u;
  static constexpr int32_t kDefaultWidth = 4;

  HighlightBorder(int32_t kind,
                  uint64_t source_id,
                  const ScreenCaptureRegion& region);
  // Drops the window without closing it (the driver closes it first).
  ~HighlightBorder();
  HighlightBorder(const HighlightBorder&) = delete;
  HighlightBorder& operator=(const HighlightBorder&) = delete;

  void Show();
  void SetStyle(const vexortc::HighlightConfig& config);
  void SetRegion(const ScreenCaptureRegion& region);
  void Hide();
  void Close();
  void SetSourceId(uint64_t id) { source_id_ = id; }
  int64_t window_number() const { return window_number_; }

  // The framed part of the source, relative to its top-left corner.
  DesktopRect RegionRect() const;
  static DesktopRect RegionRectOf(const ScreenCaptureRegion& region,
                                  DesktopSize source);
  // The bar width of a configured width: 1 to 50 as given, 0 gives the
  // default 4, anything else no bars.
  static int32_t BarWidthOf(int32_t border_width);

  // The border window, for the tests.
  std::shared_ptr<MacWindow> window_for_testing() const { return window_; }

 private:
  // The source's frame in root coordinates; empty when it is unknown.
  static DesktopRect SourceFrame(int32_t kind, uint64_t source_id);
  // Runs `task` on the main queue: waiting, or queued without waiting.
  static void OnMain(std::function<void()> task, bool wait);

  const int32_t kind_;
  uint64_t source_id_;
  ScreenCaptureRegion region_;
  std::shared_ptr<MacWindow> window_;
  int64_t window_number_ = 0;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_HIGHLIGHT_BORDER_H_
