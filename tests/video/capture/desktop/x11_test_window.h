// A plain X11 window of one colour for the screen capture tests (the
// tests' own small client): placed, mapped and painted by the server.
#ifndef TESTS_VIDEO_CAPTURE_DESKTOP_X11_TEST_WINDOW_H_
#define TESTS_VIDEO_CAPTURE_DESKTOP_X11_TEST_WINDOW_H_

#include <stdint.h>

#include <memory>
#include <string>

namespace vexo {
namespace x11_test {

class TestWindow {
 public:
  struct Options {
    // Empty: the window has no name.
    std::string title = "test window";
    // WM_CLASS class (the owner's name); empty: none.
    std::string wm_class;
    int pid = 0;
    bool override_redirect = false;
    // A square _NET_WM_ICON of this side in one ARGB colour; 0: none.
    int icon_side = 0;
    uint32_t icon_argb = 0;
  };
  // `rgb` as 0xRRGGBB. The window is mapped and painted when this returns.
  TestWindow(int x, int y, int width, int height, uint32_t rgb);
  TestWindow(int x,
             int y,
             int width,
             int height,
             uint32_t rgb,
             const Options& options);
  ~TestWindow();
  bool ok() const;
  uint32_t id() const;
  void Raise();
  void Unmap();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace x11_test
}  // namespace vexo

#endif  // TESTS_VIDEO_CAPTURE_DESKTOP_X11_TEST_WINDOW_H_
