#include "tests/video/capture/desktop/x11_test_window.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

namespace vexo {
namespace x11_test {

struct TestWindow::State {
  Display* display = nullptr;
  Window window = 0;
};

TestWindow::TestWindow(int x, int y, int width, int height, uint32_t rgb)
    : TestWindow(x, y, width, height, rgb, Options()) {}

TestWindow::TestWindow(int x,
                       int y,
                       int width,
                       int height,
                       uint32_t rgb,
                       const Options& options)
    : state_(std::make_unique<State>()) {
  state_->display = XOpenDisplay(nullptr);
  if (!state_->display)
    return;
  Display* d = state_->display;
  XSetWindowAttributes attributes;
  attributes.background_pixel = rgb;
  attributes.override_redirect = options.override_redirect ? True : False;
  state_->window = XCreateWindow(
      d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
      CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
  if (!options.title.empty())
    XStoreName(d, state_->window, options.title.c_str());
  if (!options.wm_class.empty()) {
    XClassHint hint;
    std::string name = options.wm_class;
    hint.res_name = &name[0];
    hint.res_class = &name[0];
    XSetClassHint(d, state_->window, &hint);
  }
  if (options.icon_side > 0) {
    std::vector<unsigned long> icon;
    icon.push_back(static_cast<unsigned long>(options.icon_side));
    icon.push_back(static_cast<unsigned long>(options.icon_side));
    icon.insert(icon.end(),
                static_cast<size_t>(options.icon_side) * options.icon_side,
                options.icon_argb);
    XChangeProperty(d, state_->window, XInternAtom(d, "_NET_WM_ICON", False),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(icon.data()),
                    static_cast<int>(icon.size()));
  }
  if (options.pid != 0) {
    const unsigned long pid = static_cast<unsigned long>(options.pid);
    XChangeProperty(d, state_->window, XInternAtom(d, "_NET_WM_PID", False),
                    XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
  }
  XSelectInput(d, state_->window, ExposureMask | StructureNotifyMask);
  XMapRaised(d, state_->window);
  // Wait until the server mapped and painted it.
  XEvent event;
  do {
    XNextEvent(d, &event);
  } while (event.type != Expose);
  XSync(d, False);
}

TestWindow::~TestWindow() {
  if (state_->display) {
    if (state_->window)
      XDestroyWindow(state_->display, state_->window);
    XCloseDisplay(state_->display);
  }
}

bool TestWindow::ok() const {
  return state_->display && state_->window;
}

uint32_t TestWindow::id() const {
  return static_cast<uint32_t>(state_->window);
}

void TestWindow::Raise() {
  XRaiseWindow(state_->display, state_->window);
  XSync(state_->display, False);
}

void TestWindow::Unmap() {
  XUnmapWindow(state_->display, state_->window);
  XSync(state_->display, False);
}

}  // namespace x11_test
}  // namespace vexo
