#include "video/capture/desktop/screen_capturer_mac_av.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "tests/video/capture/desktop/x11_test_window.h"
#include "tests/video/capture/desktop/xvfb_server.h"
#include "video/capture/desktop/av_capture_screen_input.h"
#include "video/capture/desktop/desktop_capture_options.h"
#include "video/capture/desktop/display_services.h"

namespace vexo {
namespace {

class AvRecordingCallback : public DesktopCapturer::Callback {
 public:
  void OnCaptureResult(DesktopCapturer::Result result,
                       int32_t code,
                       std::unique_ptr<DesktopFrame> frame) override {
    results.push_back({result, code});
    last = std::move(frame);
  }
  void OnSourceIdChanged(int64_t) override {}
  std::vector<std::pair<DesktopCapturer::Result, int32_t>> results;
  std::unique_ptr<DesktopFrame> last;
};

PlatformScreen AvScreen(uint32_t number,
                        double width,
                        double height,
                        double scale) {
  PlatformScreen screen;
  screen.number = number;
  screen.width = width;
  screen.height = height;
  screen.backing_scale_factor = scale;
  return screen;
}

// A BGRA sample of one colour, as the session delivers it.
std::shared_ptr<CMSampleBuffer> SolidSample(int width,
                                            int height,
                                            uint32_t bgra) {
  nbr::CVPixelBufferRef buffer = nullptr;
  EXPECT_EQ(nbr::CVPixelBufferCreate(nullptr, width, height,
                                     nbr::kCVPixelFormatType_32BGRA, nullptr,
                                     &buffer),
            nbr::kCVReturnSuccess);
  nbr::CVPixelBufferLockBaseAddress(buffer, 0);
  auto* base = static_cast<uint8_t*>(nbr::CVPixelBufferGetBaseAddress(buffer));
  const size_t stride = nbr::CVPixelBufferGetBytesPerRow(buffer);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      memcpy(base + y * stride + x * 4, &bgra, 4);
  }
  nbr::CVPixelBufferUnlockBaseAddress(buffer, 0);
  auto sample = std::make_shared<CMSampleBuffer>(buffer, CMTimeMake(0, 1));
  nbr::CVPixelBufferRelease(buffer);
  return sample;
}

// Displays through the screen-list seam; the session's input is paced by the
// simulated clock and reads nothing (no X display in these cases).
class ScreenCapturerAvConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AVCaptureScreenInput::SetSimulatedPacingForTesting(true);
  }
  void TearDown() override {
    SetPlatformScreensForTesting(nullptr);
    AVCaptureScreenInput::SetSimulatedPacingForTesting(false);
  }
  void UseScreens(std::vector<PlatformScreen> screens) {
    screens_ = std::move(screens);
    SetPlatformScreensForTesting([this] { return screens_; });
  }
  std::unique_ptr<ScreenCapturerMacAV> Make(CaptureParams params) {
    options_ = DesktopCaptureOptions::CreateDefault();
    return std::make_unique<ScreenCapturerMacAV>(options_.configuration_monitor,
                                                 params);
  }
  std::vector<PlatformScreen> screens_;
  DesktopCaptureOptions options_;
  AvRecordingCallback callback_;
};

TEST_F(ScreenCapturerAvConfigTest, ScaleFactorFitsTheDisplayIntoTheMaximum) {
  struct Case {
    int max_width;
    int max_height;
    double expected;
  };
  // A 1440 x 900-point display at 2 pixels per point (2880 x 1800 pixels).
  const Case cases[] = {
      {1920, 1080, 0.6},  // min(1920 / 2880, 1080 / 1800)
      {1440, 900, 0.5},   // same aspect: the width ratio alone
      {0, 1080, 1.0},     // no limit
      {1920, 0, 1.0},    {4000, 4000, 1.0},  // larger than the display
  };
  UseScreens({AvScreen(7, 1440, 900, 2.0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.max_width) + "x" +
                 std::to_string(c.max_height));
    CaptureParams params;
    params.fps = 15;
    params.max_width = c.max_width;
    params.max_height = c.max_height;
    auto capturer = Make(params);
    EXPECT_EQ(capturer->selected_display(), 7u);
    ASSERT_TRUE(capturer->SelectSource(7));
    InputConfig config;
    ASSERT_TRUE(capturer->TransformConfig(params, &config));
    EXPECT_DOUBLE_EQ(config.scale_factor, c.expected);
    EXPECT_EQ(config.display_id, 7u);
    EXPECT_EQ(config.fps, 15);
  }
}

TEST_F(ScreenCapturerAvConfigTest, FramesCarryTheScaledDpiAndFollowSampleSize) {
  UseScreens({AvScreen(7, 1440, 900, 2.0)});
  CaptureParams params;
  params.fps = 15;
  params.max_width = 1920;
  params.max_height = 1080;
  auto capturer = Make(params);
  ASSERT_TRUE(capturer->SelectSource(7));
  capturer->Start(&callback_);
  auto helper = capturer->helper_for_testing();
  ASSERT_TRUE(helper);
  // Starting made the session's input with the factor, rate and cursor flag.
  auto input = helper->capture_session()->screenInput();
  ASSERT_TRUE(input);
  EXPECT_DOUBLE_EQ(input->scaleFactor(), 0.6);
  EXPECT_EQ(input->minFrameDuration().timescale, 15);

  helper->onFrameCallback(SolidSample(64, 36, 0xFF102030u).get());
  capturer->CaptureFrame();
  ASSERT_EQ(callback_.results.size(), 1u);
  EXPECT_EQ(callback_.results[0].first, DesktopCapturer::Result::kSuccess);
  ASSERT_TRUE(callback_.last);
  EXPECT_EQ(callback_.last->size(), DesktopSize(64, 36));
  EXPECT_EQ(callback_.last->dpi(), DesktopVector(115, 115));
  EXPECT_EQ(callback_.last->top_left(), DesktopVector(0, 0));
  EXPECT_EQ(callback_.last->GetFrameDataAtPos(DesktopVector(63, 35))[0], 0x30);

  // Nothing new since the last capture: no result.
  capturer->CaptureFrame();
  EXPECT_EQ(callback_.results.size(), 1u);

  // Samples between two captures replace each other; a new size makes a
  // new frame.
  helper->onFrameCallback(SolidSample(64, 36, 0xFF000000u).get());
  helper->onFrameCallback(SolidSample(32, 18, 0xFF0000FFu).get());
  capturer->CaptureFrame();
  ASSERT_EQ(callback_.results.size(), 2u);
  EXPECT_EQ(callback_.last->size(), DesktopSize(32, 18));
  EXPECT_EQ(callback_.last->GetFrameDataAtPos(DesktopVector(31, 17))[0], 0xFF);
}

TEST_F(ScreenCapturerAvConfigTest, StartRefusesRatesAndSizesItCannotCapture) {
  struct Case {
    const char* name;
    int fps;
    int max_width;
    int max_height;
  };
  const Case cases[] = {
      {"negative rate", -1, 1920, 1080},
      {"rate 0", 0, 1920, 1080},
      {"negative width", 15, -1, 1080},
      {"negative height", 15, 1920, -2},
  };
  UseScreens({AvScreen(1, 1920, 1080, 1.0)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AvRecordingCallback callback;
    CaptureParams params;
    params.fps = c.fps;
    params.max_width = c.max_width;
    params.max_height = c.max_height;
    auto capturer = Make(params);
    capturer->Start(&callback);
    ASSERT_EQ(callback.results.size(), 1u);
    EXPECT_EQ(callback.results[0].first,
              DesktopCapturer::Result::kErrorPermanent);
    EXPECT_EQ(callback.results[0].second, 14);
    EXPECT_FALSE(capturer->helper_for_testing());
    // Without a session CaptureFrame never finds a sample.
    capturer->CaptureFrame();
    EXPECT_EQ(callback.results.size(), 1u);
  }
}

TEST_F(ScreenCapturerAvConfigTest, UpdateKeepsTheParametersWhenRefused) {
  UseScreens({AvScreen(1, 1920, 1080, 1.0)});
  CaptureParams params;
  params.fps = 15;
  params.max_width = 960;
  params.max_height = 540;
  auto capturer = Make(params);
  capturer->Start(&callback_);
  auto session = capturer->helper_for_testing()->capture_session();
  EXPECT_DOUBLE_EQ(session->screenInput()->scaleFactor(), 0.5);

  CaptureParams bad = params;
  bad.fps = 0;
  capturer->UpdateCapturConfig(bad);
  EXPECT_DOUBLE_EQ(session->screenInput()->scaleFactor(), 0.5);
  EXPECT_EQ(session->screenInput()->minFrameDuration().timescale, 15);

  CaptureParams good = params;
  good.fps = 30;
  good.max_width = 480;
  good.max_height = 270;
  good.capture_cursor = true;
  capturer->UpdateCapturConfig(good);
  auto input = session->screenInput();
  EXPECT_DOUBLE_EQ(input->scaleFactor(), 0.25);
  EXPECT_EQ(input->minFrameDuration().timescale, 30);
  EXPECT_TRUE(input->capturesCursor());
}

TEST_F(ScreenCapturerAvConfigTest, SourcesAndMissingDisplays) {
  UseScreens({AvScreen(1, 1920, 1080, 1.0), AvScreen(2, 1280, 720, 1.0)});
  CaptureParams params;
  params.fps = 15;
  auto capturer = Make(params);
  EXPECT_FALSE(capturer->SelectSource(-1));
  EXPECT_FALSE(capturer->SelectSource(9));
  EXPECT_EQ(capturer->selected_display(), 1u);
  ASSERT_TRUE(capturer->SelectSource(2));
  capturer->Start(&callback_);

  // The second display goes away: every capture reports it.
  UseScreens({AvScreen(1, 1920, 1080, 1.0)});
  PostDisplayReconfigurationForTesting(2, kDisplayBeginConfigurationFlag);
  PostDisplayReconfigurationForTesting(2, 0);
  capturer->CaptureFrame();
  capturer->CaptureFrame();
  ASSERT_EQ(callback_.results.size(), 2u);
  for (const auto& result : callback_.results) {
    EXPECT_EQ(result.first, DesktopCapturer::Result::kErrorPermanent);
    EXPECT_EQ(result.second, 1);
  }
}

TEST_F(ScreenCapturerAvConfigTest, RuntimeErrorsReachTheCallback) {
  UseScreens({AvScreen(1, 1920, 1080, 1.0)});
  CaptureParams params;
  params.fps = 15;
  auto capturer = Make(params);
  capturer->Start(&callback_);
  auto session = capturer->helper_for_testing()->capture_session();
  NSError error;
  error.code = -11819;
  error.localizedDescription = "media services were reset";
  session->PostRuntimeErrorForTesting(error);
  ASSERT_EQ(callback_.results.size(), 1u);
  EXPECT_EQ(callback_.results[0].first,
            DesktopCapturer::Result::kErrorPermanent);
  EXPECT_EQ(callback_.results[0].second, 15);

  // Gone with its capturer: the session stops and leaves the notifications.
  capturer->helper_for_testing()->queue_for_testing()->PostTaskAndWait(
      VEXO_FROM_HERE, [] {});
  EXPECT_TRUE(session->isRunning());
  capturer.reset();
  EXPECT_FALSE(session->isRunning());
  session->PostRuntimeErrorForTesting(error);
  EXPECT_EQ(callback_.results.size(), 1u);
}

TEST(ScreenCapturerAvFactoryTest, ScreenInputCapturerDrawsItsOwnCursor) {
  DesktopCaptureOptions options = DesktopCaptureOptions::CreateDefault();
  options.use_display_image_capturer = false;
  options.capture_cursor = true;
  options.frame_rate = 15;
  std::unique_ptr<DesktopCapturer> capturer =
      DesktopCapturer::CreateScreenCapturer(options);
  ASSERT_TRUE(capturer);
  // Not wrapped by the cursor composer: the session draws the cursor.
  EXPECT_TRUE(dynamic_cast<ScreenCapturerMacAV*>(capturer.get()));
  EXPECT_TRUE(capturer->IncludesCursor());
}

// The whole path on a virtual X server: the session's input grabs the
// display, scaled, and the capturer hands the picture on.
class ScreenCapturerAvXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    AVCaptureScreenInput::SetSimulatedPacingForTesting(true);
  }
  void TearDown() override {
    AVCaptureScreenInput::SetSimulatedPacingForTesting(false);
  }
  // Runs what the helper's queue holds (the session's start, deliveries).
  static void Drain(ScreenCapturerMacAV* capturer) {
    capturer->helper_for_testing()->queue_for_testing()->PostTaskAndWait(
        VEXO_FROM_HERE, [] {});
  }
  xvfb_test::XvfbServer server_{640, 360};
  AvRecordingCallback callback_;
};

TEST_F(ScreenCapturerAvXvfbTest, GrabsTheDisplayScaledOncePerFrameDuration) {
  x11_test::TestWindow red(100, 100, 200, 100, 0xFF0000);
  ASSERT_TRUE(red.ok());
  DesktopCaptureOptions options = DesktopCaptureOptions::CreateDefault();
  CaptureParams params;
  params.fps = 10;
  params.max_width = 320;
  params.max_height = 180;
  ScreenCapturerMacAV capturer(options.configuration_monitor, params);
  ASSERT_TRUE(capturer.SelectSource(1));
  capturer.Start(&callback_);
  ASSERT_TRUE(capturer.helper_for_testing());
  Drain(&capturer);

  SimulatedCameraClock::AdvanceNs(100000000);
  Drain(&capturer);
  capturer.CaptureFrame();
  ASSERT_EQ(callback_.results.size(), 1u);
  ASSERT_TRUE(callback_.last);
  const DesktopFrame& frame = *callback_.last;
  EXPECT_EQ(frame.size(), DesktopSize(320, 180));
  EXPECT_EQ(frame.dpi(), DesktopVector(48, 48));
  const uint8_t* inside = frame.GetFrameDataAtPos(DesktopVector(100, 75));
  EXPECT_EQ(inside[2], 0xFF);
  EXPECT_EQ(inside[1], 0x00);
  EXPECT_EQ(inside[0], 0x00);
  const uint8_t* outside = frame.GetFrameDataAtPos(DesktopVector(10, 10));
  EXPECT_EQ(outside[2], 0x00);

  // Excluded windows stay in the picture.
  capturer.SetExcludedWindows({static_cast<int64_t>(red.id())});
  SimulatedCameraClock::AdvanceNs(100000000);
  Drain(&capturer);
  capturer.CaptureFrame();
  ASSERT_EQ(callback_.results.size(), 2u);
  EXPECT_EQ(callback_.last->GetFrameDataAtPos(DesktopVector(100, 75))[2], 0xFF);

  // Less than a frame duration later nothing new was grabbed.
  SimulatedCameraClock::AdvanceNs(50000000);
  Drain(&capturer);
  capturer.CaptureFrame();
  EXPECT_EQ(callback_.results.size(), 2u);
}

}  // namespace
}  // namespace vexo
