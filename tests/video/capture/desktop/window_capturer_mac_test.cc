#include "video/capture/desktop/window_capturer_mac.h"
#include "video/capture/desktop/window_capturer_moving_detect_wrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/video/capture/camera/camera_test_support.h"
#include "tests/video/capture/desktop/x11_test_window.h"
#include "tests/video/capture/desktop/xvfb_server.h"
#include "video/capture/desktop/desktop_capturer_interface.h"

namespace vexo {
namespace {

using x11_test::TestWindow;

struct Result {
  DesktopCapturer::Result result;
  int32_t code;
  bool operator==(const Result& o) const {
    return result == o.result && code == o.code;
  }
};

class RecordingWindowCallback : public DesktopCapturer::Callback {
 public:
  void OnCaptureResult(DesktopCapturer::Result result,
                       int32_t code,
                       std::unique_ptr<DesktopFrame> frame) override {
    results.push_back({result, code});
    last = std::move(frame);
  }
  void OnSourceIdChanged(int64_t id) override { source_ids.push_back(id); }
  std::vector<Result> results;
  std::vector<int64_t> source_ids;
  std::unique_ptr<DesktopFrame> last;
};

uint32_t Pixel(const DesktopFrame& frame, int x, int y) {
  const uint8_t* p = frame.GetFrameDataAtPos(DesktopVector(x, y));
  return (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
}

TestWindow::Options App(const std::string& title, const std::string& app) {
  TestWindow::Options options;
  options.title = title;
  options.wm_class = app;
  options.pid = 77;
  return options;
}

class WindowCapturerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    WindowCapturerMac::ResetLastReportedWindowForTesting();
    options_ = DesktopCaptureOptions::CreateDefault();
  }
  xvfb_test::XvfbServer server_{1920, 1080};
  DesktopCaptureOptions options_;
  RecordingWindowCallback callback_;
};

TEST_F(WindowCapturerTest, CoveredWindowIsCapturedWhole) {
  TestWindow red(100, 100, 320, 240, 0xFF0000, App("Red", "Painter"));
  TestWindow blue(200, 150, 320, 240, 0x0000FF, App("Blue", "Painter"));
  WindowCapturerMac capturer(options_);
  EXPECT_FALSE(capturer.SelectSource(0x7FFFFF));
  ASSERT_TRUE(capturer.SelectSource(red.id()));
  EXPECT_FALSE(capturer.SelectSource(0x7FFFFF));  // Keeps the red one.
  capturer.Start(&callback_);
  capturer.CaptureFrame();
  ASSERT_EQ(callback_.results,
            (std::vector<Result>{{DesktopCapturer::Result::kSuccess, 0}}));
  ASSERT_TRUE(callback_.last);
  EXPECT_EQ(callback_.last->size(), DesktopSize(320, 240));
  EXPECT_EQ(callback_.last->top_left(), DesktopVector(100, 100));
  EXPECT_EQ(callback_.last->dpi(), DesktopVector(96, 96));
  // Where the blue window covers it, the red window's own pixels show.
  EXPECT_EQ(Pixel(*callback_.last, 200, 150), 0xFF0000u);
  EXPECT_EQ(Pixel(*callback_.last, 5, 5), 0xFF0000u);
  EXPECT_TRUE(callback_.source_ids.empty());
  // Occlusion and focus.
  EXPECT_TRUE(capturer.IsOccluded(DesktopVector(250, 200)));
  EXPECT_FALSE(capturer.IsOccluded(DesktopVector(110, 110)));
  EXPECT_TRUE(capturer.FocusOnSelectedSource());
  EXPECT_FALSE(capturer.IsOccluded(DesktopVector(250, 200)));
}

TEST_F(WindowCapturerTest, HiddenAndVanishedWindows) {
  auto window = std::make_unique<TestWindow>(10, 10, 100, 100, 0x00FF00,
                                             App("Notes", "Writer"));
  WindowCapturerMac capturer(options_);
  ASSERT_TRUE(capturer.SelectSource(window->id()));
  capturer.Start(&callback_);
  window->Unmap();
  capturer.CaptureFrame();
  capturer.CaptureFrame();
  window.reset();
  capturer.CaptureFrame();
  const std::vector<Result> expected = {
      {DesktopCapturer::Result::kErrorTemporary, 8},
      {DesktopCapturer::Result::kErrorTemporary, 8},
      {DesktopCapturer::Result::kErrorPermanent, 2}};
  EXPECT_EQ(callback_.results, expected);
}

TEST_F(WindowCapturerTest, FirefoxGracePeriod) {
  struct Case {
    const char* owner;
    bool grace;
  } cases[] = {{"Firefox", true}, {"Firefox Nightly", false}};
  for (const Case& c : cases) {
    auto window = std::make_unique<TestWindow>(10, 10, 100, 100, 0x00FF00,
                                               App("Page", c.owner));
    WindowCapturerMac capturer(options_);
    int64_t now = 5000;
    capturer.SetClockForTesting([&] { return now; });
    ASSERT_TRUE(capturer.SelectSource(window->id()));
    RecordingWindowCallback callback;
    capturer.Start(&callback);
    window.reset();
    capturer.CaptureFrame();
    now += 999;
    capturer.CaptureFrame();
    if (c.grace) {
      EXPECT_TRUE(callback.results.empty()) << c.owner;
      now += 1;
      capturer.CaptureFrame();
    }
    ASSERT_FALSE(callback.results.empty()) << c.owner;
    EXPECT_EQ(callback.results.back(),
              (Result{DesktopCapturer::Result::kErrorPermanent, 2}));
  }
}

// A capturer that always succeeds with a small frame.
class AlwaysCapturer : public DesktopCapturer {
 public:
  explicit AlwaysCapturer(int* captures) : captures_(captures) {}
  void Start(Callback* callback) override { callback_ = callback; }
  void CaptureFrame() override {
    ++*captures_;
    callback_->OnCaptureResult(
        Result::kSuccess, 0,
        std::make_unique<HeapDesktopFrame>(DesktopSize(4, 4)));
  }
  bool SelectSource(int64_t) override { return true; }

 private:
  int* captures_;
  Callback* callback_ = nullptr;
};

TEST(WindowMovingDetectTest, MovesPauseCaptureFor200Ms) {
  int captures = 0;
  WindowMovingDetectWrapper wrapper(
      std::make_unique<AlwaysCapturer>(&captures));
  int64_t now = 1000;
  DesktopRect bounds = DesktopRect::MakeXYWH(0, 0, 100, 100);
  wrapper.SetClockForTesting([&] { return now; });
  wrapper.SetBoundsSourceForTesting([&](uint32_t id) {
    EXPECT_EQ(id, 42u);
    return bounds;
  });
  RecordingWindowCallback callback;
  ASSERT_TRUE(wrapper.SelectSource(42));
  wrapper.Start(&callback);
  wrapper.CaptureFrame();  // First frame: never a move.
  bounds = DesktopRect::MakeXYWH(50, 0, 100, 100);
  now += 66;
  wrapper.CaptureFrame();  // Moved: dropped, code 5, pause until 1266.
  for (int i = 0; i < 3; ++i) {
    now += 66;  // 1132, 1198, 1264: skipped.
    wrapper.CaptureFrame();
  }
  EXPECT_EQ(captures, 2);
  now += 66;  // 1330: captures again against the new bounds.
  wrapper.CaptureFrame();
  EXPECT_EQ(captures, 3);
  const std::vector<Result> expected = {
      {DesktopCapturer::Result::kSuccess, 0},
      {DesktopCapturer::Result::kErrorTemporary, 5},
      {DesktopCapturer::Result::kSuccess, 0}};
  EXPECT_EQ(callback.results, expected);
  EXPECT_FALSE(wrapper.IncludesCursor());
}

TEST_F(WindowCapturerTest, MediaManagerListsAndThumbnails) {
  TestWindow red(100, 100, 320, 240, 0xFF0000, App("Red", "Painter"));
  DesktopCapturerInterface iface;
  vexortc::IScreenCaptureSourceList* list = iface.GetScreenCaptureSourceList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getSourceCount(), 2);
  EXPECT_EQ(list->getSourceInfo(0).type,
            vexortc::kScreenCaptureSourceTypeScreen);
  EXPECT_TRUE(list->getSourceInfo(0).primary_monitor);
  const vexortc::ScreenCaptureSourceInfo window = list->getSourceInfo(1);
  EXPECT_EQ(window.type, vexortc::kScreenCaptureSourceTypeWindow);
  EXPECT_STREQ(window.source_name, "Red");
  EXPECT_STREQ(window.application, "Painter");
  EXPECT_EQ(window.pid, 77);
  list->release();

  vexortc::IVideoFrame* screen = iface.GetThumbnail(2, 1, 400, 400);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->width(), 400);
  EXPECT_EQ(screen->height(), 224);
  screen->release();
  vexortc::IVideoFrame* thumb =
      iface.GetThumbnail(1, static_cast<int64_t>(red.id()), 160, 160);
  ASSERT_NE(thumb, nullptr);
  EXPECT_EQ(thumb->width(), 160);
  EXPECT_EQ(thumb->height(), 120);
  const uint8_t* px = thumb->planeData(0) + 60 * thumb->planeStride(0) + 80 * 4;
  EXPECT_GE(px[2], 0xF0);
  EXPECT_LE(px[0], 0x0F);
  thumb->release();
}

}  // namespace
}  // namespace vexo
