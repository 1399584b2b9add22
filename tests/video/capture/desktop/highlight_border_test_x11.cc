#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "tests/video/capture/camera/camera_test_support.h"
#include "tests/video/capture/desktop/x11_test_window.h"
#include "tests/video/capture/desktop/xvfb_server.h"
#include "video/capture/camera/av_foundation.h"
#include "video/capture/desktop/app_kit_window.h"
#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/desktop_configuration.h"
#include "video/capture/desktop/highlight_border.h"
#include "video/capture/desktop/screen_capture_pc.h"
#include "video/capture/desktop/screen_capturer_mac_cg.h"

// Last: the X11 headers define macros (None, Bool ...) that other headers
// use as names.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace vexo {
namespace {

using x11_test::TestWindow;

ScreenCaptureRegion Region(int32_t x, int32_t y, int32_t w, int32_t h) {
  ScreenCaptureRegion region;
  region.x = x;
  region.y = y;
  region.width = w;
  region.height = h;
  return region;
}

TEST(HighlightRegionTest, Table) {
  const DesktopSize display(1440, 900);
  const struct {
    ScreenCaptureRegion region;
    DesktopRect expected;
  } cases[] = {
      {Region(100, 100, 400, 300), DesktopRect::MakeXYWH(100, 100, 400, 300)},
      {Region(1000, 800, 800, 400), DesktopRect::MakeXYWH(1000, 800, 440, 100)},
      {Region(0, 0, 0, 0), DesktopRect::MakeWH(1440, 900)},
      {Region(-1, 0, 10, 10), DesktopRect()},
      {Region(1441, 0, 10, 10), DesktopRect()},
      {Region(0, 901, 10, 10), DesktopRect()},
      // No overlap (an empty area at the edge): the whole source.
      {Region(1440, 900, 10, 10), DesktopRect::MakeWH(1440, 900)},
      {Region(0, 0, 5000, 5000), DesktopRect::MakeWH(1440, 900)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.region.x * 10000 + c.region.y);
    EXPECT_TRUE(
        HighlightBorder::RegionRectOf(c.region, display).equals(c.expected));
  }
}

TEST(HighlightRegionTest, BarWidths) {
  const int32_t cases[][2] = {{0, 4}, {1, 1}, {50, 50}, {51, 0}, {-1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(HighlightBorder::BarWidthOf(c[0]), c[1]) << c[0];
  const std::vector<DesktopRect> bars =
      MacWindow::Bars(DesktopRect::MakeXYWH(100, 100, 400, 300), 4);
  ASSERT_EQ(bars.size(), 4u);
  EXPECT_TRUE(bars[0].equals(DesktopRect::MakeXYWH(100, 100, 400, 4)));
  EXPECT_TRUE(bars[1].equals(DesktopRect::MakeXYWH(100, 396, 400, 4)));
  EXPECT_TRUE(bars[2].equals(DesktopRect::MakeXYWH(100, 100, 4, 300)));
  EXPECT_TRUE(bars[3].equals(DesktopRect::MakeXYWH(496, 100, 4, 300)));
  EXPECT_TRUE(MacWindow::Bars(DesktopRect::MakeWH(10, 10), 0).empty());
}

class HighlightBorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    const DesktopConfiguration config =
        DesktopConfiguration::GetCurrent(DesktopConfiguration::TopLeftOrigin);
    ASSERT_FALSE(config.displays.empty());
    display_id_ = config.displays[0].id;
  }
  void TearDown() override {
    DrainMain();
    if (display_)
      XCloseDisplay(display_);
  }
  // Runs what the border queued on the main queue so far.
  static void DrainMain() {
    MainOperationQueue()->PostTaskAndWait(VEXO_FROM_HERE, [] {});
  }
  bool Viewable(int64_t window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, static_cast<Window>(window),
                                &attributes) &&
           attributes.map_state == IsViewable;
  }
  int ShapeCount(int64_t window, int kind) {
    int count = 0;
    int ordering = 0;
    XRectangle* rects = XShapeGetRectangles(
        display_, static_cast<Window>(window), kind, &count, &ordering);
    if (rects)
      XFree(rects);
    return count;
  }
  // The stacking position of `window` among the root's children.
  int StackIndex(int64_t window) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children,
               &count);
    int index = -1;
    for (unsigned int i = 0; i < count; ++i) {
      if (children[i] == static_cast<Window>(window))
        index = static_cast<int>(i);
    }
    if (children)
      XFree(children);
    return index;
  }

  xvfb_test::XvfbServer server_{1920, 1080};
  Display* display_ = nullptr;
  uint32_t display_id_ = 0;
};

TEST_F(HighlightBorderTest, ScreenBorderCoversTheDisplayAndTakesNoClicks) {
  HighlightBorder border(HighlightBorder::kKindScreen, display_id_,
                         Region(100, 100, 400, 300));
  DrainMain();
  ASSERT_NE(border.window_number(), 0);
  std::shared_ptr<MacWindow> window = border.window_for_testing();
  ASSERT_TRUE(window);
  EXPECT_TRUE(window->frame().equals(DesktopRect::MakeWH(1920, 1080)));
  EXPECT_EQ(window->border_color(), HighlightBorder::kDefaultColor);
  EXPECT_EQ(window->border_width(), 4);
  EXPECT_EQ(window->collection_behavior() & 0x109u, 0x109u);
  ASSERT_EQ(window->bars().size(), 4u);
  EXPECT_TRUE(
      window->bars()[0].equals(DesktopRect::MakeXYWH(100, 100, 400, 4)));
  EXPECT_TRUE(Viewable(border.window_number()));
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(
      display_, static_cast<Window>(border.window_number()), &attributes));
  EXPECT_TRUE(attributes.override_redirect);
  EXPECT_EQ(ShapeCount(border.window_number(), ShapeInput), 0);
  EXPECT_EQ(ShapeCount(border.window_number(), ShapeBounding), 4);

  vexortc::HighlightConfig style;
  style.border_color = 0x80FF0000u;
  style.border_width = 51;
  border.SetStyle(style);
  EXPECT_EQ(window->border_color(), 0x80FF0000u);
  EXPECT_TRUE(window->bars().empty());

  border.Hide();
  DrainMain();
  EXPECT_FALSE(Viewable(border.window_number()));
  border.Show();
  DrainMain();
  EXPECT_TRUE(Viewable(border.window_number()));
  border.Close();
  DrainMain();
  EXPECT_TRUE(window->closed());
}

TEST_F(HighlightBorderTest, WindowBorderFramesTheWholeWindowJustAboveIt) {
  TestWindow shared(200, 150, 640, 480, 0x336699);
  TestWindow other(50, 50, 300, 300, 0x993366);
  ASSERT_TRUE(shared.ok() && other.ok());
  HighlightBorder border(HighlightBorder::kKindWindow, shared.id(),
                         Region(10, 10, 100, 100));
  DrainMain();
  std::shared_ptr<MacWindow> window = border.window_for_testing();
  ASSERT_TRUE(window);
  EXPECT_TRUE(
      window->frame().equals(DesktopRect::MakeXYWH(200, 150, 640, 480)));
  ASSERT_EQ(window->bars().size(), 4u);
  // A window source always takes the whole window.
  EXPECT_TRUE(window->bars()[0].equals(DesktopRect::MakeXYWH(0, 0, 640, 4)));
  EXPECT_EQ(window->collection_behavior() & 0x112u, 0x112u);

  // Raised above the border, the shared window gets it back on Show.
  shared.Raise();
  border.Show();
  DrainMain();
  EXPECT_EQ(StackIndex(border.window_number()), StackIndex(shared.id()) + 1);

  // A minimised (unmapped) source: Show leaves the border where it was.
  shared.Unmap();
  const DesktopRect before = window->frame();
  border.Show();
  DrainMain();
  EXPECT_TRUE(window->frame().equals(before));
  border.Close();
}

TEST_F(HighlightBorderTest, BorderIsLeftOutOfTheDisplayCapture) {
  HighlightBorder border(HighlightBorder::kKindScreen, display_id_,
                         Region(0, 0, 0, 0));
  vexortc::HighlightConfig style;
  style.border_color = 0xFFFF0000u;
  style.border_width = 20;
  border.SetStyle(style);
  DrainMain();
  auto options = DesktopCaptureOptions::CreateDefault();
  CaptureParams params;
  params.max_width = 1920;
  params.max_height = 1080;
  struct Keep : DesktopCapturer::Callback {
    void OnCaptureResult(DesktopCapturer::Result,
                         int32_t,
                         std::unique_ptr<DesktopFrame> f) override {
      frame = std::move(f);
    }
    void OnSourceIdChanged(int64_t) override {}
    std::unique_ptr<DesktopFrame> frame;
  } keep;
  ScreenCapturerMacCG capturer(options.configuration_monitor, params);
  capturer.Start(&keep);
  auto pixel = [&keep](int x, int y) {
    const uint8_t* p = keep.frame->GetFrameDataAtPos(DesktopVector(x, y));
    return (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
  };
  capturer.CaptureFrame();
  ASSERT_TRUE(keep.frame);
  EXPECT_EQ(pixel(5, 5), 0xFF0000u);
  capturer.SetExcludedWindows({border.window_number()});
  capturer.CaptureFrame();
  ASSERT_TRUE(keep.frame);
  EXPECT_NE(pixel(5, 5), 0xFF0000u);
  border.Close();
}

TEST_F(HighlightBorderTest, DriverBuildsExcludesAndClosesTheBorder) {
  vexortc::ScreenCaptureSourceInfo source;
  source.type = vexortc::kScreenCaptureSourceTypeScreen;
  source.source_id =
      reinterpret_cast<void*>(static_cast<uintptr_t>(display_id_));
  ScreenCaptureParams params;
  params.fps = 15;
  params.excluded_windows = {77};
  ScreenCapturePc driver(source, params);
  driver.SetTimerEnabledForTesting(false);
  std::vector<std::vector<int64_t>> excluded;
  struct Recording : DesktopCapturer {
    explicit Recording(std::vector<std::vector<int64_t>>* out) : out(out) {}
    void Start(Callback*) override {}
    void CaptureFrame() override {}
    bool SelectSource(int64_t) override { return true; }
    void SetExcludedWindows(const std::vector<int64_t>& w) override {
      out->push_back(w);
    }
    std::vector<std::vector<int64_t>>* out;
  };
  driver.SetCapturerFactoryForTesting(
      [&excluded](bool, const DesktopCaptureOptions&) {
        return std::make_unique<Recording>(&excluded);
      });
  camera_test::RecordingSink sink;
  driver.register_source_callback(&sink);
  ASSERT_EQ(driver.start(nullptr), 0);
  driver.RunCaptureTickForTesting();
  ASSERT_NE(driver.border_for_testing(), nullptr);
  const int64_t number = driver.border_for_testing()->window_number();
  ASSERT_EQ(excluded.size(), 1u);
  EXPECT_EQ(excluded[0], (std::vector<int64_t>{number, 77}));

  vexortc::HighlightConfig off;
  off.enable_highlight = false;
  driver.UpdateHighlightConfig(off);
  driver.RunCaptureTickForTesting();
  EXPECT_EQ(driver.border_for_testing(), nullptr);
  DrainMain();
  EXPECT_FALSE(Viewable(number));
  driver.stop();
}

}  // namespace
}  // namespace vexo
