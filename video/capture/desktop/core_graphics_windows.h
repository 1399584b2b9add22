// The window system's window list and window images, standing in for the
// platform's CoreGraphics window services, over X11: windows are the mapped
// top-level windows of the root in stacking order; images of the whole
// display are grabbed from the root window, images that leave windows out
// are composed from the Composite pixmaps of the remaining windows. Each
// connection belongs to one object and is used on one thread.
#ifndef VIDEO_CAPTURE_DESKTOP_CORE_GRAPHICS_WINDOWS_H_
#define VIDEO_CAPTURE_DESKTOP_CORE_GRAPHICS_WINDOWS_H_

#include <stdint.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "video/capture/desktop/desktop_geometry.h"

namespace vexo {

// A window image: rows of `bytes_per_row` octets of `bits_per_pixel`.
struct CGImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bits_per_pixel = 32;
  int32_t bytes_per_row = 0;
  std::vector<uint8_t> data;
};

// One window as the window list describes it.
struct CGWindowRecord {
  uint32_t number = 0;
  // 0 for normal windows; override-redirect, dock and desktop windows are
  // on other layers.
  int32_t layer = 0;
  std::optional<std::string> name;
  int32_t owner_pid = 0;
  std::string owner_name;
  DesktopRect bounds;
  bool on_screen = false;
  bool operator==(const CGWindowRecord& other) const {
    return number == other.number;
  }
};

class CGWindowConnection {
 public:
  // Opens a connection to the display DISPLAY names; ok() is false without
  // one.
  CGWindowConnection();
  ~CGWindowConnection();
  CGWindowConnection(const CGWindowConnection&) = delete;
  CGWindowConnection& operator=(const CGWindowConnection&) = delete;

  bool ok() const { return display_ != nullptr; }

  // Viewable top-level windows, front to back; none without a display.
  std::optional<std::vector<uint32_t>> OnScreenWindowNumbers();
  // Top-level windows front to back: the viewable ones only, or all.
  std::optional<std::vector<CGWindowRecord>> CopyWindowInfo(
      bool on_screen_only);
  // The record of one top-level window; none when it does not exist.
  std::optional<CGWindowRecord> DescribeWindow(uint32_t number);
  // The image of one window, whole even where it is covered.
  std::unique_ptr<CGImage> CreateWindowImage(uint32_t number);

  // The largest icon of the window (_NET_WM_ICON) as width, height and
  // non-premultiplied ARGB pixels; none when it has no icon.
  std::optional<std::vector<uint32_t>> WindowIcon(uint32_t number,
                                                  int32_t* width,
                                                  int32_t* height);
  // Raises the window and gives it the input focus; false when it does not
  // exist.
  bool ActivateWindow(uint32_t number);

  // The image of `rect` (root coordinates) showing the windows of
  // `windows`; when `all_windows` the display's own contents are grabbed.
  // None when the area is empty or cannot be read.
  std::unique_ptr<CGImage> CreateImage(const DesktopRect& rect,
                                       const std::vector<uint32_t>& windows,
                                       bool all_windows);
  // The same into `image`, whose storage is reused when its size holds;
  // false when the area is empty or cannot be read.
  bool CreateImageInto(const DesktopRect& rect,
                       const std::vector<uint32_t>& windows,
                       bool all_windows,
                       CGImage* image);

 private:
  struct XState;
  void* display_ = nullptr;
  std::unique_ptr<XState> state_;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_CORE_GRAPHICS_WINDOWS_H_
