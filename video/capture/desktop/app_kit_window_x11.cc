#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include "video/capture/desktop/app_kit_window.h"

namespace vexo {

namespace app_kit_window_internal {

Display* AsDisplay(void* display) {
  return static_cast<Display*>(display);
}

// A window named in a restack may vanish at any time; its errors must not
// end the process.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace app_kit_window_internal

int32_t CGShieldingWindowLevel() {
  return 2147483630;
}

std::shared_ptr<MacWindow> MacWindow::Create() {
  XSetErrorHandler(app_kit_window_internal::IgnoreXError);
  Display* display = XOpenDisplay(nullptr);
  if (!display)
    return nullptr;
  int event_base = 0;
  int error_base = 0;
  if (!XShapeQueryExtension(display, &event_base, &error_base)) {
    XCloseDisplay(display);
    return nullptr;
  }
  std::shared_ptr<MacWindow> window(new MacWindow());
  window->display_ = display;
  const int screen = DefaultScreen(display);
  // The main screen's frame.
  window->frame_ = DesktopRect::MakeWH(DisplayWidth(display, screen),
                                       DisplayHeight(display, screen));
  window->view_ =
      DesktopRect::MakeWH(window->frame_.width(), window->frame_.height());
  XSetWindowAttributes attributes = {};
  attributes.override_redirect = True;
  attributes.background_pixel = 0;
  window->window_ =
      XCreateWindow(display, RootWindow(display, screen), 0, 0,
                    static_cast<unsigned>(window->frame_.width()),
                    static_cast<unsigned>(window->frame_.height()), 0,
                    CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &attributes);
  XStoreName(display, window->window_, "");
  // Never takes a click: an empty input shape.
  XShapeCombineRectangles(display, window->window_, ShapeInput, 0, 0, nullptr,
                          0, ShapeSet, Unsorted);
  window->Redraw();
  XSync(display, False);
  return window;
}

MacWindow::~MacWindow() {
  Close();
}

int64_t MacWindow::window_number() const {
  return static_cast<int64_t>(window_);
}

void MacWindow::SetFrame(const DesktopRect& frame) {
  if (closed_ || frame.is_empty())
    return;
  frame_ = frame;
  Display* display = app_kit_window_internal::AsDisplay(display_);
  XMoveResizeWindow(display, window_, frame.left, frame.top,
                    static_cast<unsigned>(frame.width()),
                    static_cast<unsigned>(frame.height()));
  Redraw();
  XSync(display, False);
}

void MacWindow::OrderFront() {
  if (closed_)
    return;
  Display* display = app_kit_window_internal::AsDisplay(display_);
  XMapRaised(display, window_);
  XSync(display, False);
}

void MacWindow::OrderAbove(int64_t number) {
  if (closed_)
    return;
  Display* display = app_kit_window_internal::AsDisplay(display_);
  XMapWindow(display, window_);
  XWindowChanges changes = {};
  changes.sibling = static_cast<Window>(number);
  changes.stack_mode = Above;
  XConfigureWindow(display, window_, CWSibling | CWStackMode, &changes);
  XSync(display, False);
}

void MacWindow::OrderOut() {
  if (closed_)
    return;
  Display* display = app_kit_window_internal::AsDisplay(display_);
  XUnmapWindow(display, window_);
  XSync(display, False);
}

void MacWindow::Close() {
  if (closed_ || !display_)
    return;
  closed_ = true;
  Display* display = app_kit_window_internal::AsDisplay(display_);
  XDestroyWindow(display, window_);
  XCloseDisplay(display);
  display_ = nullptr;
}

void MacWindow::SetWindowRegionRect(const DesktopRect& rect) {
  view_ = rect;
  Redraw();
}

void MacWindow::SetWindowBorderColor(uint32_t argb, double width) {
  color_ = argb;
  width_ = width;
  Redraw();
}

std::vector<DesktopRect> MacWindow::Bars(const DesktopRect& view,
                                         double width) {
  std::vector<DesktopRect> bars;
  const int32_t w = static_cast<int32_t>(width);
  if (w <= 0 || view.is_empty())
    return bars;
  const int32_t x = view.left;
  const int32_t y = view.top;
  const int32_t vw = view.width();
  const int32_t vh = view.height();
  bars.push_back(DesktopRect::MakeXYWH(x, y, vw, w));
  bars.push_back(DesktopRect::MakeXYWH(x, y + vh - w, vw, w));
  bars.push_back(DesktopRect::MakeXYWH(x, y, w, vh));
  bars.push_back(DesktopRect::MakeXYWH(x + vw - w, y, w, vh));
  return bars;
}

void MacWindow::Redraw() {
  if (closed_ || !display_)
    return;
  bars_ = Bars(view_, width_);
  Display* display = app_kit_window_internal::AsDisplay(display_);
  XSetWindowBackground(display, window_, color_ & 0xffffffu);
  std::vector<XRectangle> rects;
  for (const DesktopRect& bar : bars_) {
    XRectangle r;
    r.x = static_cast<short>(bar.left);
    r.y = static_cast<short>(bar.top);
    r.width = static_cast<unsigned short>(bar.width());
    r.height = static_cast<unsigned short>(bar.height());
    rects.push_back(r);
  }
  // Everything outside the bars is not part of the window.
  XShapeCombineRectangles(display, window_, ShapeBounding, 0, 0,
                          rects.empty() ? nullptr : rects.data(),
                          static_cast<int>(rects.size()), ShapeSet, Unsorted);
  XClearWindow(display, window_);
  XFlush(display);
}

}  // namespace vexo
