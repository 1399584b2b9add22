#include "video/capture/desktop/app_kit_cursor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace vexo {

namespace app_kit_cursor_internal {
Display* AsDisplay(void* display) {
  return static_cast<Display*>(display);
}
}  // namespace app_kit_cursor_internal

CursorConnection::CursorConnection() {
  display_ = XOpenDisplay(nullptr);
  if (!display_)
    return;
  int event_base = 0;
  int error_base = 0;
  xfixes_ = XFixesQueryExtension(app_kit_cursor_internal::AsDisplay(display_),
                                 &event_base, &error_base);
}

CursorConnection::~CursorConnection() {
  if (display_)
    XCloseDisplay(app_kit_cursor_internal::AsDisplay(display_));
}

std::optional<PlatformCursor> CursorConnection::CurrentCursor() {
  if (!display_ || !xfixes_)
    return std::nullopt;
  XFixesCursorImage* image =
      XFixesGetCursorImage(app_kit_cursor_internal::AsDisplay(display_));
  if (!image)
    return std::nullopt;
  PlatformCursor cursor;
  cursor.width = image->width;
  cursor.height = image->height;
  cursor.hot_x = image->xhot;
  cursor.hot_y = image->yhot;
  const size_t count = static_cast<size_t>(image->width) * image->height;
  cursor.bgra.resize(count * 4);
  for (size_t i = 0; i < count; ++i) {
    // 32-bit ARGB (premultiplied) in each long.
    const uint32_t argb = static_cast<uint32_t>(image->pixels[i]);
    cursor.bgra[i * 4 + 0] = static_cast<uint8_t>(argb);
    cursor.bgra[i * 4 + 1] = static_cast<uint8_t>(argb >> 8);
    cursor.bgra[i * 4 + 2] = static_cast<uint8_t>(argb >> 16);
    cursor.bgra[i * 4 + 3] = static_cast<uint8_t>(argb >> 24);
  }
  XFree(image);
  return cursor;
}

DesktopVector CursorConnection::PointerPosition() {
  if (!display_)
    return DesktopVector();
  Display* display = app_kit_cursor_internal::AsDisplay(display_);
  Window root = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int win_x = 0;
  int win_y = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child,
                     &root_x, &root_y, &win_x, &win_y, &mask)) {
    return DesktopVector();
  }
  return DesktopVector(root_x, root_y);
}

void CursorConnection::WarpPointer(DesktopVector position) {
  if (!display_)
    return;
  Display* display = app_kit_cursor_internal::AsDisplay(display_);
  XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, position.x,
               position.y);
  XSync(display, False);
}

}  // namespace vexo
