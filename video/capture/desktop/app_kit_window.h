// The border window of the capture highlight, standing in for the
// platform's window and view subclasses (MacWindow with its MacView) over
// X11: an override-redirect window (never managed, never focused) whose
// bounding shape is the four bars of the view and whose input shape is
// empty, so every click passes through. Colours are painted opaque (a
// 24-bit display has no alpha); the alpha is kept. Every call must come
// from one thread, the main-queue stand-in; each window has its own
// connection to the display DISPLAY names.
#ifndef VIDEO_CAPTURE_DESKTOP_APP_KIT_WINDOW_H_
#define VIDEO_CAPTURE_DESKTOP_APP_KIT_WINDOW_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "video/capture/desktop/desktop_geometry.h"

namespace vexo {

// The level above every other window. X11 has no levels: the stacking
// order stands for them, and this level is stored only.
int32_t CGShieldingWindowLevel();

class MacWindow {
 public:
  // A borderless window covering the main screen, not shown; null without
  // a display.
  static std::shared_ptr<MacWindow> Create();
  ~MacWindow();
  MacWindow(const MacWindow&) = delete;
  MacWindow& operator=(const MacWindow&) = delete;

  int64_t window_number() const;
  // The window's frame in root coordinates (top-left origin).
  void SetFrame(const DesktopRect& frame);
  DesktopRect frame() const { return frame_; }
  // On top of every other window.
  void OrderFront();
  // Just above the window `number`.
  void OrderAbove(int64_t number);
  void OrderOut();
  void Close();
  bool closed() const { return closed_; }

  // The view's rectangle inside the window (top-left origin).
  void SetWindowRegionRect(const DesktopRect& rect);
  // ARGB colour; `width` in points (0: no bars).
  void SetWindowBorderColor(uint32_t argb, double width);
  // Stored only: X11 has no spaces, and the level is the stacking order.
  void SetCollectionBehavior(uint32_t behavior) { behavior_ |= behavior; }
  uint32_t collection_behavior() const { return behavior_; }
  void SetLevel(int32_t level) { level_ = level; }
  int32_t level() const { return level_; }

  // The view's bars (window coordinates) as drawn last.
  const std::vector<DesktopRect>& bars() const { return bars_; }
  uint32_t border_color() const { return color_; }
  double border_width() const { return width_; }

  // The four bars of `width` along the edges of `view`: top, bottom, left,
  // right; none for a width below 1.
  static std::vector<DesktopRect> Bars(const DesktopRect& view, double width);

 private:
  MacWindow() = default;
  // Repaints the view: background colour and bounding shape.
  void Redraw();

  void* display_ = nullptr;
  unsigned long window_ = 0;
  DesktopRect frame_;
  DesktopRect view_;
  uint32_t color_ = 0;
  double width_ = 0;
  uint32_t behavior_ = 0;
  int32_t level_ = 0;
  bool closed_ = false;
  std::vector<DesktopRect> bars_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_APP_KIT_WINDOW_H_
