#include "video/capture/desktop/screen_capturer_mac_cg.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/video/capture/desktop/x11_test_window.h"
#include "tests/video/capture/desktop/xvfb_server.h"
#include "video/capture/desktop/core_graphics_windows.h"
#include "video/capture/desktop/window_list_utils.h"

namespace vexo {
namespace {

class RecordingCallback : public DesktopCapturer::Callback {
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

uint32_t PixelAt(const DesktopFrame& frame, int x, int y) {
  const uint8_t* p = frame.GetFrameDataAtPos(DesktopVector(x, y));
  return (static_cast<uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
}

class ScreenCapturerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << server_.error();
    options_ = DesktopCaptureOptions::CreateDefault();
  }
  std::unique_ptr<ScreenCapturerMacCG> Make(int max_w, int max_h) {
    CaptureParams params;
    params.fps = 15;
    params.max_width = max_w;
    params.max_height = max_h;
    auto capturer = std::make_unique<ScreenCapturerMacCG>(
        options_.configuration_monitor, params);
    capturer->Start(&callback_);
    return capturer;
  }
  xvfb_test::XvfbServer server_{1920, 1080};
  DesktopCaptureOptions options_;
  RecordingCallback callback_;
};

TEST_F(ScreenCapturerTest, DisplayImageShowsTheWindows) {
  x11_test::TestWindow red(100, 100, 300, 200, 0xFF0000);
  x11_test::TestWindow blue(200, 150, 300, 200, 0x0000FF);
  ASSERT_TRUE(red.ok() && blue.ok());
  auto capturer = Make(1920, 1080);
  ASSERT_TRUE(capturer->SelectSource(1));
  capturer->CaptureFrame();
  ASSERT_EQ(callback_.results.size(), 1u);
  EXPECT_EQ(callback_.results[0].first, DesktopCapturer::Result::kSuccess);
  ASSERT_TRUE(callback_.last);
  const DesktopFrame& frame = *callback_.last;
  EXPECT_EQ(frame.size(), DesktopSize(1920, 1080));
  EXPECT_EQ(frame.dpi(), DesktopVector(96, 96));
  EXPECT_EQ(frame.top_left(), DesktopVector(0, 0));
  EXPECT_EQ(PixelAt(frame, 120, 120), 0xFF0000u);
  EXPECT_EQ(PixelAt(frame, 300, 250), 0x0000FFu);
  EXPECT_EQ(PixelAt(frame, 10, 10), 0x000000u);
  EXPECT_EQ(frame.GetFrameDataAtPos(DesktopVector(120, 120))[3], 255);

  // The same still scene as ffmpeg's X11 grabber sees it, alpha aside.
  const std::string path =
      ::testing::TempDir() + "x11grab_" + std::to_string(getpid()) + ".bgra";
  const std::string command =
      "ffmpeg -loglevel error -y -f x11grab -draw_mouse 0 -video_size "
      "1920x1080 -i " +
      server_.display() + " -frames:v 1 -pix_fmt bgra -f rawvideo " + path;
  ASSERT_EQ(system(command.c_str()), 0)
      << "ffmpeg failed (is the Debian package 'ffmpeg' installed?)";
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> oracle((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
  std::remove(path.c_str());
  ASSERT_EQ(oracle.size(), 1920u * 1080u * 4u);
  size_t differing = 0;
  for (int y = 0; y < 1080; ++y) {
    const uint8_t* ours = frame.data() + y * frame.stride();
    const uint8_t* theirs = oracle.data() + y * 1920 * 4;
    for (int x = 0; x < 1920; ++x) {
      if (memcmp(ours + x * 4, theirs + x * 4, 3) != 0)
        ++differing;
    }
  }
  EXPECT_EQ(differing, 0u);
}

TEST_F(ScreenCapturerTest, DisplayImageStorageIsReusedAndCurrent) {
  CGWindowConnection windows;
  ASSERT_TRUE(windows.ok());
  CGImage image;
  const DesktopRect all = DesktopRect::MakeWH(1920, 1080);
  ASSERT_TRUE(windows.CreateImageInto(all, {}, true, &image));
  ASSERT_EQ(image.data.size(), 1920u * 1080u * 4u);
  const uint8_t* storage = image.data.data();
  auto bgra = [&image](int x, int y) {
    const uint8_t* p = image.data.data() + y * image.bytes_per_row + x * 4;
    return (static_cast<uint32_t>(p[3]) << 24) | (p[2] << 16) | (p[1] << 8) |
           p[0];
  };
  EXPECT_EQ(bgra(10, 10), 0xFF000000u);

  // The next image of the same size lands in the same storage and shows the
  // scene as it is now.
  x11_test::TestWindow green(0, 0, 64, 64, 0x00FF00);
  ASSERT_TRUE(green.ok());
  ASSERT_TRUE(windows.CreateImageInto(all, {}, true, &image));
  EXPECT_EQ(image.data.data(), storage);
  EXPECT_EQ(bgra(10, 10), 0xFF00FF00u);

  // A part of the display, from its own origin.
  ASSERT_TRUE(windows.CreateImageInto(DesktopRect::MakeXYWH(32, 32, 100, 50),
                                      {}, true, &image));
  EXPECT_EQ(image.width, 100);
  EXPECT_EQ(image.height, 50);
  EXPECT_EQ(image.data.size(), 100u * 50u * 4u);
  EXPECT_EQ(bgra(0, 0), 0xFF00FF00u);
  EXPECT_EQ(bgra(40, 0), 0xFF000000u);
  // An area reaching past the display cannot be read.
  EXPECT_FALSE(windows.CreateImageInto(DesktopRect::MakeXYWH(1900, 0, 100, 10),
                                       {}, true, &image));
}

TEST_F(ScreenCapturerTest, ExcludedWindowIsLeftOut) {
  x11_test::TestWindow red(100, 100, 300, 200, 0xFF0000);
  x11_test::TestWindow blue(200, 150, 300, 200, 0x0000FF);
  ASSERT_TRUE(red.ok() && blue.ok());
  auto capturer = Make(1920, 1080);
  capturer->SetExcludedWindows({static_cast<int64_t>(blue.id())});
  capturer->CaptureFrame();
  ASSERT_TRUE(callback_.last);
  const DesktopFrame& frame = *callback_.last;
  // Where the blue window covered the red one, the red one shows; where it
  // covered the desktop, the desktop does.
  EXPECT_EQ(PixelAt(frame, 300, 250), 0xFF0000u);
  EXPECT_EQ(PixelAt(frame, 450, 320), 0x000000u);
  EXPECT_EQ(PixelAt(frame, 120, 120), 0xFF0000u);
  // Excluding the red one leaves the blue one whole.
  capturer->SetExcludedWindows({static_cast<int64_t>(red.id())});
  capturer->CaptureFrame();
  ASSERT_TRUE(callback_.last);
  EXPECT_EQ(PixelAt(*callback_.last, 120, 120), 0x000000u);
  EXPECT_EQ(PixelAt(*callback_.last, 300, 250), 0x0000FFu);
}

TEST_F(ScreenCapturerTest, TargetSizeTable) {
  struct Case {
    int max_w, max_h;
    DesktopSize size;
    int dpi;
  } cases[] = {
      {960, 540, DesktopSize(960, 540), 48},
      {1281, 721, DesktopSize(1280, 720), 64},
      {1280, 1000, DesktopSize(1280, 720), 64},
      {4000, 3000, DesktopSize(1920, 1080), 96},  // Never scaled up.
      {0, 540, DesktopSize(1920, 1080), 96},      // No limit.
  };
  x11_test::TestWindow red(0, 0, 960, 540, 0xFF0000);
  for (const Case& c : cases) {
    auto capturer = Make(c.max_w, c.max_h);
    capturer->CaptureFrame();
    ASSERT_TRUE(callback_.last);
    EXPECT_EQ(callback_.last->size(), c.size) << c.max_w << "x" << c.max_h;
    EXPECT_EQ(callback_.last->dpi(), DesktopVector(c.dpi, c.dpi));
    // The box filter may round a uniform colour down slightly.
    const uint32_t px = PixelAt(*callback_.last, 2, 2);
    EXPECT_GE(px >> 16, 0xF0u);
    EXPECT_EQ(px & 0xFFFF, 0u);
  }
}

TEST_F(ScreenCapturerTest, SelectionAndSourceList) {
  auto capturer = Make(1920, 1080);
  EXPECT_FALSE(capturer->SelectSource(5));
  EXPECT_TRUE(capturer->SelectSource(-1));
  EXPECT_DOUBLE_EQ(capturer->capture_rect().width, 1920);
  DesktopCapturer::SourceList sources;
  EXPECT_TRUE(capturer->GetSourceList(&sources));
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0].id, 1);
  EXPECT_TRUE(sources[0].is_primary);
  EXPECT_EQ(sources[0].rect, DesktopRect::MakeWH(1920, 1080));
  EXPECT_FALSE(capturer->GetSourceList(nullptr));
  EXPECT_FALSE(capturer->IncludesCursor());
}

TEST_F(ScreenCapturerTest, FramesOfTheQueueStayValidWhileShared) {
  x11_test::TestWindow red(0, 0, 100, 100, 0xFF0000);
  auto capturer = Make(1920, 1080);
  capturer->CaptureFrame();
  std::unique_ptr<DesktopFrame> first = std::move(callback_.last);
  red.Unmap();
  capturer->CaptureFrame();
  // The second capture wrote the other slot.
  EXPECT_EQ(PixelAt(*first, 10, 10), 0xFF0000u);
  EXPECT_EQ(PixelAt(*callback_.last, 10, 10), 0x000000u);
  // Changing the maximum resets the queue; later frames get the new size.
  CaptureParams params;
  params.max_width = 640;
  params.max_height = 360;
  capturer->UpdateCapturConfig(params);
  for (int i = 0; i < 3; ++i) {
    capturer->CaptureFrame();
    EXPECT_EQ(callback_.last->size(), DesktopSize(640, 360));
  }
}

TEST(ScreenCapturerNoDisplayTest, CaptureFailsWithoutADisplay) {
  const char* old = getenv("DISPLAY");
  std::string saved = old ? old : "";
  setenv("DISPLAY", ":999", 1);
  {
    auto options = DesktopCaptureOptions::CreateDefault();
    ScreenCapturerMacCG capturer(options.configuration_monitor,
                                 CaptureParams());
    RecordingCallback callback;
    capturer.Start(&callback);
    capturer.CaptureFrame();
    ASSERT_EQ(callback.results.size(), 1u);
    EXPECT_EQ(callback.results[0].first,
              DesktopCapturer::Result::kErrorPermanent);
    EXPECT_EQ(callback.results[0].second, 1);
    DesktopCapturer::SourceList sources;
    EXPECT_FALSE(GetScreenSourceList(&sources));
  }
  if (old)
    setenv("DISPLAY", saved.c_str(), 1);
  else
    unsetenv("DISPLAY");
}

}  // namespace
}  // namespace vexo
