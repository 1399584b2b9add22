// The system cursor and pointer, standing in for the platform's cursor and
// event services, over X11 (XFixes cursor image, XQueryPointer). One
// connection per object, used on one thread.
#ifndef VIDEO_CAPTURE_DESKTOP_APP_KIT_CURSOR_H_
#define VIDEO_CAPTURE_DESKTOP_APP_KIT_CURSOR_H_

#include <stdint.h>

#include <optional>
#include <vector>

#include "video/capture/desktop/desktop_geometry.h"

namespace vexo {

// A cursor picture in points (one pixel per point on X11), premultiplied
// BGRA octets, with its hot spot.
struct PlatformCursor {
  int32_t width = 0;
  int32_t height = 0;
  double hot_x = 0;
  double hot_y = 0;
  std::vector<uint8_t> bgra;
  bool operator==(const PlatformCursor& o) const {
    return width == o.width && height == o.height && hot_x == o.hot_x &&
           hot_y == o.hot_y && bgra == o.bgra;
  }
};

class CursorConnection {
 public:
  CursorConnection();
  ~CursorConnection();
  CursorConnection(const CursorConnection&) = delete;
  CursorConnection& operator=(const CursorConnection&) = delete;

  std::optional<PlatformCursor> CurrentCursor();
  // The pointer in root coordinates; (0, 0) without a display.
  DesktopVector PointerPosition();
  // Moves the pointer (tests).
  void WarpPointer(DesktopVector position);

 private:
  void* display_ = nullptr;
  bool xfixes_ = false;
};

}  // namespace vexo

#endif  // VIDEO_CAPTURE_DESKTOP_APP_KIT_CURSOR_H_
