#include "tests/video/capture/desktop/x11_test_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vexo {
namespace x11_test {

struct TestWindow::State {
  Display* display = nullptr;
  Window window = 0;
};

TestWindow::TestWindow(int x,
                       int y,
                       int width,
                       int height,
                       uint32_t rgb,
                       const std::string& title)
    : state_(std::make_unique<State>()) {
  state_->display = XOpenDisplay(nullptr);
  if (!state_->display)
    return;
  Display* d = state_->display;
  XSetWindowAttributes attributes;
  attributes.background_pixel = rgb;
  attributes.override_redirect = False;
  state_->window =
      XCreateWindow(d, DefaultRootWindow(d), x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent,
                    InputOutput, CopyFromParent, CWBackPixel, &attributes);
  XStoreName(d, state_->window, title.c_str());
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
