#include "video/capture/desktop/screen_capture_pc.h"

#include <gtest/gtest.h>
#include <libyuv/convert.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/video/capture/camera/camera_test_support.h"
#include "tests/video/capture/desktop/x11_test_window.h"
#include "tests/video/capture/desktop/xvfb_server.h"
#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/screen_capturer_mac_cg.h"

namespace vexo {
namespace {

using camera_test::CaptureEvent;
using camera_test::LogRecorder;
using camera_test::RecordingObserver;
using camera_test::RecordingSink;

// A capturer that answers each CaptureFrame with the next scripted result.
class ScriptedCapturer : public DesktopCapturer {
 public:
  struct Script {
    std::vector<std::pair<Result, int32_t>> results;
    DesktopSize size{64, 48};
    bool select_ok = true;
    int captures = 0;
    std::vector<std::vector<int64_t>> excluded;
    std::vector<CaptureParams> configs;
    std::vector<int64_t> selected;
  };
  explicit ScriptedCapturer(Script* script) : script_(script) {}
  void Start(Callback* callback) override { callback_ = callback; }
  void CaptureFrame() override {
    const size_t i = static_cast<size_t>(script_->captures++);
    const auto entry = i < script_->results.size()
                           ? script_->results[i]
                           : std::make_pair(Result::kSuccess, 0);
    std::unique_ptr<DesktopFrame> frame;
    if (entry.first == Result::kSuccess)
      frame = std::make_unique<HeapDesktopFrame>(script_->size);
    callback_->OnCaptureResult(entry.first, entry.second, std::move(frame));
  }
  bool SelectSource(int64_t id) override {
    script_->selected.push_back(id);
    return script_->select_ok;
  }
  void SetExcludedWindows(const std::vector<int64_t>& windows) override {
    script_->excluded.push_back(windows);
  }
  void UpdateCapturConfig(const CaptureParams& params) override {
    script_->configs.push_back(params);
  }

 private:
  Script* script_;
  Callback* callback_ = nullptr;
};

vexortc::ScreenCaptureSourceInfo Source(vexortc::ScreenCaptureSourceType type,
                                        intptr_t id) {
  vexortc::ScreenCaptureSourceInfo info;
  info.type = type;
  info.source_id = reinterpret_cast<void*>(id);
  return info;
}

class ScreenCapturePcTest : public ::testing::Test {
 protected:
  std::unique_ptr<ScreenCapturePc> Make(vexortc::ScreenCaptureSourceType type,
                                        ScreenCaptureParams params) {
    params.highlight.enable_highlight = false;
    if (params.fps == 0)
      params.fps = 15;
    if (params.width == 0 && params.height == 0) {
      params.width = 1920;
      params.height = 1080;
    }
    auto driver = std::make_unique<ScreenCapturePc>(Source(type, 1), params);
    driver->SetTimerEnabledForTesting(false);
    driver->SetCapturerFactoryForTesting(
        [this](bool is_window, const DesktopCaptureOptions& options) {
          windows_.push_back(is_window);
          cursors_.push_back(options.capture_cursor);
          return std::make_unique<ScriptedCapturer>(&script_);
        });
    driver->set_event_observer(&observer_);
    driver->register_source_callback(&sink_);
    return driver;
  }
  ScriptedCapturer::Script script_;
  std::vector<bool> windows_;
  std::vector<bool> cursors_;
  RecordingObserver observer_;
  RecordingSink sink_;
};

TEST(ScreenCropTest, Table) {
  struct Case {
    const char* name;
    bool window;
    ScreenCaptureRegion region;
    DesktopSize size;
    float scale;
    ScreenCrop crop;
  } cases[] = {
      {"odd window", true, {}, {1921, 1081}, 1.0f, {0, 0, 1920, 1080, false}},
      {"region ignored on a window",
       true,
       {10, 10, 100, 100},
       {640, 480},
       1.0f,
       {0, 0, 640, 480, false}},
      {"whole screen",
       false,
       {},
       {1920, 1080},
       1.0f,
       {0, 0, 1920, 1080, false}},
      {"retina region",
       false,
       {100, 50, 400, 300},
       {2880, 1800},
       2.0f,
       {200, 100, 800, 600, false}},
      {"past the right edge",
       false,
       {1400, 0, 400, 100},
       {2880, 1800},
       2.0f,
       {2800, 0, 80, 200, false}},
      {"beyond the screen",
       false,
       {1500, 0, 400, 100},
       {2880, 1800},
       2.0f,
       {3000, 0, -200, 200, true}},
      {"negative region",
       false,
       {-1, 0, 10, 10},
       {640, 480},
       1.0f,
       {-1, 0, 10, 10, true}},
  };
  for (const Case& c : cases) {
    const ScreenCrop crop =
        ScreenCapturePc::ComputeCrop(c.window, c.region, c.size, c.scale);
    EXPECT_EQ(crop.dropped, c.crop.dropped) << c.name;
    if (!c.crop.dropped) {
      EXPECT_EQ(crop.x0, c.crop.x0) << c.name;
      EXPECT_EQ(crop.y0, c.crop.y0) << c.name;
      EXPECT_EQ(crop.width, c.crop.width) << c.name;
      EXPECT_EQ(crop.height, c.crop.height) << c.name;
    }
  }
}

TEST_F(ScreenCapturePcTest, PauseResumeAndPermanentErrors) {
  using R = DesktopCapturer::Result;
  script_.results = {{R::kErrorTemporary, 5}, {R::kErrorTemporary, 8},
                     {R::kSuccess, 0},        {R::kErrorTemporary, 8},
                     {R::kSuccess, 0},        {R::kErrorTemporary, 13},
                     {R::kErrorPermanent, 1}, {R::kErrorPermanent, 1}};
  auto driver = Make(vexortc::kScreenCaptureSourceTypeScreen, {});
  ASSERT_EQ(driver->start(nullptr), 0);
  EXPECT_EQ(driver->is_screen(), 1);
  for (size_t i = 0; i < script_.results.size(); ++i)
    driver->RunCaptureTickForTesting();
  const std::vector<CaptureEvent> expected = {
      {"started", 0, 0, ""},
      {"paused", 2, 0, ""},
      {"resumed", 0, 0, ""},
      {"paused", 4, 0, ""},
      {"resumed", 0, 0, ""},
      {"paused", 3, 0, ""},
      {"error", -1004, 0, "display removed."},
      {"error", -1004, 0, "display removed."}};
  EXPECT_EQ(observer_.events(), expected);
  EXPECT_EQ(sink_.count(), 2u);
  EXPECT_EQ(ScreenCapturePc::PauseReasonOf(6), 0);
  EXPECT_EQ(ScreenCapturePc::PauseReasonOf(7), 1);
  EXPECT_EQ(ScreenCapturePc::PauseReasonOf(12), 5);
}

TEST_F(ScreenCapturePcTest, TimestampsFollowTheFrameInterval) {
  ScreenCaptureParams params;
  params.fps = 15;
  auto driver = Make(vexortc::kScreenCaptureSourceTypeScreen, params);
  ASSERT_EQ(driver->start(nullptr), 0);
  EXPECT_EQ(driver->frame_interval_ms(), 66);
  for (int i = 0; i < 3; ++i)
    driver->RunCaptureTickForTesting();
  EXPECT_EQ(driver->SetFrameRate(30), 0);
  EXPECT_EQ(driver->SetFrameRate(30), 0);
  EXPECT_EQ(driver->SetFrameRate(0), -1);
  for (int i = 0; i < 2; ++i)
    driver->RunCaptureTickForTesting();
  auto frames = sink_.Take();
  ASSERT_EQ(frames.size(), 5u);
  const int64_t expected[] = {0, 66000, 132000, 198000, 231000};
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i]->timestamp_us(), expected[i]);
    EXPECT_EQ(frames[i]->pixel_format(), nbr::kPixelFormatI420);
  }
  // The new rate reached the capturer at the next tick.
  ASSERT_EQ(script_.configs.size(), 1u);
  EXPECT_EQ(script_.configs[0].fps, 30);
}

TEST_F(ScreenCapturePcTest, ResolutionUpdatesAndInvalidValues) {
  auto driver = Make(vexortc::kScreenCaptureSourceTypeScreen, {});
  ASSERT_EQ(driver->start(nullptr), 0);
  {
    LogRecorder log;
    EXPECT_EQ(driver->updateCaptureResolution(-1, 720), -1);
    EXPECT_TRUE(log.Has(
        "fail to updateCaptureResolution because of invalid params, width: "
        "-1, height: 720"));
  }
  EXPECT_EQ(driver->updateCaptureResolution(1280, 720), 0);
  EXPECT_EQ(driver->UpdateRegion({-1, 0, 10, 10}), -1);
  driver->RunCaptureTickForTesting();
  ASSERT_EQ(script_.configs.size(), 1u);
  EXPECT_EQ(script_.configs[0].max_width, 1280);
  EXPECT_EQ(script_.configs[0].max_height, 720);
  // Start while capturing is refused.
  EXPECT_EQ(driver->start(nullptr), -1);
}

TEST_F(ScreenCapturePcTest, SelectionFailureReportsTheSourceGone) {
  script_.select_ok = false;
  LogRecorder log;
  auto window = Make(vexortc::kScreenCaptureSourceTypeWindow, {});
  EXPECT_EQ(window->start(nullptr), -1);
  EXPECT_FALSE(window->capturing());
  EXPECT_EQ(
      observer_.events(),
      std::vector<CaptureEvent>({{"error", -1004, 0, "window destroyed."}}));
  EXPECT_TRUE(log.Has("fail to SelectSource, window maybe destroyed, id is 1"));
}

TEST_F(ScreenCapturePcTest, ExcludedWindowsReachOnlyScreenCapturers) {
  ScreenCaptureParams params;
  params.excluded_windows = {7, 9};
  auto screen = Make(vexortc::kScreenCaptureSourceTypeScreen, params);
  ASSERT_EQ(screen->start(nullptr), 0);
  screen->RunCaptureTickForTesting();
  screen->RunCaptureTickForTesting();
  ASSERT_EQ(script_.excluded.size(), 1u);
  EXPECT_EQ(script_.excluded[0], (std::vector<int64_t>{7, 9}));
  screen->UpdateExcludedWindows({3});
  screen->RunCaptureTickForTesting();
  EXPECT_EQ(script_.excluded.back(), std::vector<int64_t>{3});
  screen.reset();

  script_.excluded.clear();
  auto window = Make(vexortc::kScreenCaptureSourceTypeWindow, params);
  ASSERT_EQ(window->start(nullptr), 0);
  window->RunCaptureTickForTesting();
  EXPECT_TRUE(script_.excluded.empty());
}

TEST_F(ScreenCapturePcTest, CursorChangeRestartsACapturerWithoutCursor) {
  auto driver = Make(vexortc::kScreenCaptureSourceTypeScreen, {});
  ASSERT_EQ(driver->start(nullptr), 0);
  EXPECT_EQ(driver->UpdateMouseCursor(1), 0);  // Already off: nothing.
  EXPECT_EQ(cursors_, std::vector<bool>{false});
  EXPECT_EQ(driver->UpdateMouseCursor(0), 0);
  EXPECT_EQ(cursors_, (std::vector<bool>{false, true}));
  EXPECT_EQ(observer_.events(),
            std::vector<CaptureEvent>(
                {{"started", 0, 0, ""}, {"started", 0, 0, ""}}));
  EXPECT_TRUE(driver->capturing());
  driver->stop();
  EXPECT_FALSE(driver->capturing());
}

TEST_F(ScreenCapturePcTest, NoSinkIgnoresResults) {
  using R = DesktopCapturer::Result;
  script_.results = {{R::kErrorPermanent, 1}};
  auto driver = Make(vexortc::kScreenCaptureSourceTypeScreen, {});
  driver->deregister_source_callback(&sink_);
  ASSERT_EQ(driver->start(nullptr), 0);
  driver->RunCaptureTickForTesting();
  EXPECT_EQ(observer_.events().size(), 1u);  // Only "started".
}

TEST(ScreenCapturePcX11Test, DeliversTheDisplayAsI420) {
  xvfb_test::XvfbServer server(1920, 1080);
  ASSERT_TRUE(server.ok()) << server.error();
  x11_test::TestWindow red(100, 100, 400, 300, 0xFF0000);
  x11_test::TestWindow green(300, 200, 400, 300, 0x00FF00);
  ScreenCaptureParams params;
  params.width = 1920;
  params.height = 1080;
  params.fps = 15;
  params.highlight.enable_highlight = false;
  ScreenCapturePc driver(Source(vexortc::kScreenCaptureSourceTypeScreen, 1),
                         params);
  driver.SetTimerEnabledForTesting(false);
  RecordingSink sink;
  RecordingObserver observer;
  driver.set_event_observer(&observer);
  driver.register_source_callback(&sink);
  ASSERT_EQ(driver.start(nullptr), 0);
  driver.RunCaptureTickForTesting();
  auto frames = sink.Take();
  ASSERT_EQ(frames.size(), 1u);
  const nbr::NBRVideoFrame& frame = *frames[0];
  ASSERT_EQ(frame.width(), 1920);
  ASSERT_EQ(frame.height(), 1080);

  // The oracle: libyuv's ARGB to I420 of the display image of the scene.
  auto options = DesktopCaptureOptions::CreateDefault();
  CaptureParams capture_params;
  capture_params.max_width = 1920;
  capture_params.max_height = 1080;
  ScreenCapturerMacCG capturer(options.configuration_monitor, capture_params);
  struct Keep : DesktopCapturer::Callback {
    void OnCaptureResult(DesktopCapturer::Result,
                         int32_t,
                         std::unique_ptr<DesktopFrame> f) override {
      frame = std::move(f);
    }
    void OnSourceIdChanged(int64_t) override {}
    std::unique_ptr<DesktopFrame> frame;
  } keep;
  capturer.Start(&keep);
  capturer.CaptureFrame();
  ASSERT_TRUE(keep.frame);
  std::vector<uint8_t> y(1920 * 1080), u(960 * 540), v(960 * 540);
  libyuv::ARGBToI420(keep.frame->data(), keep.frame->stride(), y.data(), 1920,
                     u.data(), 960, v.data(), 960, 1920, 1080);
  for (int row = 0; row < 1080; ++row) {
    ASSERT_EQ(memcmp(frame.plane_data(0) + row * frame.stride(0),
                     y.data() + row * 1920, 1920),
              0)
        << "luma row " << row;
  }
  for (int row = 0; row < 540; ++row) {
    ASSERT_EQ(memcmp(frame.plane_data(1) + row * frame.stride(1),
                     u.data() + row * 960, 960),
              0);
    ASSERT_EQ(memcmp(frame.plane_data(2) + row * frame.stride(2),
                     v.data() + row * 960, 960),
              0);
  }
  driver.stop();
}

}  // namespace
}  // namespace vexo
