#include "video/capture/desktop/desktop_capturer_interface.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/video/capture/camera/camera_test_support.h"
#include "video/capture/desktop/desktop_capture_options.h"

namespace vexo {
namespace {

// A capturer whose frames are solid BGRA colour; it succeeds from the
// `succeed_on`-th CaptureFrame on (0: never).
class FakeCapturer : public DesktopCapturer {
 public:
  struct Log {
    int captures = 0;
    std::vector<int64_t> selected;
  };
  FakeCapturer(DesktopSize size, int succeed_on, Log* log, SourceList sources)
      : size_(size),
        succeed_on_(succeed_on),
        log_(log),
        sources_(std::move(sources)) {}
  void Start(Callback* callback) override { callback_ = callback; }
  void CaptureFrame() override {
    ++log_->captures;
    if (succeed_on_ == 0 || log_->captures < succeed_on_) {
      callback_->OnCaptureResult(Result::kErrorTemporary, 1, nullptr);
      return;
    }
    auto frame = std::make_unique<HeapDesktopFrame>(size_);
    for (int y = 0; y < size_.height; ++y) {
      for (int x = 0; x < size_.width; ++x) {
        uint8_t* px = frame->GetFrameDataAtPos(DesktopVector(x, y));
        px[0] = 10;
        px[1] = 20;
        px[2] = 30;
        px[3] = 255;
      }
    }
    callback_->OnCaptureResult(Result::kSuccess, 0, std::move(frame));
  }
  bool SelectSource(int64_t id) override {
    log_->selected.push_back(id);
    return true;
  }
  bool GetSourceList(SourceList* sources) override {
    *sources = sources_;
    return true;
  }

 private:
  DesktopSize size_;
  int succeed_on_;
  Log* log_;
  SourceList sources_;
  Callback* callback_ = nullptr;
};

DesktopCapturerInterface MakeInterface(DesktopSize screen,
                                       DesktopSize window,
                                       int succeed_on,
                                       FakeCapturer::Log* log) {
  return DesktopCapturerInterface(
      [=] {
        return std::make_unique<FakeCapturer>(screen, succeed_on, log,
                                              DesktopCapturer::SourceList{});
      },
      [=] {
        return std::make_unique<FakeCapturer>(window, succeed_on, log,
                                              DesktopCapturer::SourceList{});
      },
      [](int64_t, int32_t w, int32_t h) {
        vexortc::VideoFrameDescription d;
        d.pixel_format = vexortc::kVideoPixelFormatARGB;
        static uint8_t pixels[256 * 256 * 4];
        d.plane_data[0] = pixels;
        d.plane_stride[0] = w * 4;
        d.width = w;
        d.height = h;
        d.release_callback = [](vexortc::VideoFrameDescription*) {};
        return buildVideoFrame(d);
      });
}

TEST(ThumbnailTest, FittingTable) {
  struct Case {
    int w, h, max_w, max_h, out_w, out_h;
  } cases[] = {
      {1920, 1080, 400, 400, 400, 224},     {1080, 1920, 400, 400, 224, 400},
      {1920, 1080, 3840, 2160, 3840, 2160}, {100, 100, 51, 51, 50, 50},
      {1000, 1, 100, 100, 100, 0},
  };
  for (const Case& c : cases) {
    const DesktopSize size = FitThumbnailSize(c.w, c.h, c.max_w, c.max_h);
    EXPECT_EQ(size, DesktopSize(c.out_w, c.out_h))
        << c.w << "x" << c.h << " in " << c.max_w << "x" << c.max_h;
  }
}

TEST(ThumbnailTest, MaximumSizeChecks) {
  struct Case {
    int max_w, max_h;
    bool proceeds;
  } cases[] = {
      {3840, 2160, true},
      {3841, 2160, false},
      {0, 100, false},
      {-2, -2, false},          // 32-bit product 4.
      {65536, 65537, false},    // 32-bit product 65536.
      {-65536, -65537, false},  // Likewise.
      {1, 1, true},
  };
  for (const Case& c : cases) {
    FakeCapturer::Log log;
    DesktopCapturerInterface iface =
        MakeInterface(DesktopSize(64, 48), DesktopSize(64, 48), 1, &log);
    vexortc::IVideoFrame* frame = iface.GetThumbnail(2, 0, c.max_w, c.max_h);
    EXPECT_EQ(log.captures > 0, c.proceeds) << c.max_w << "x" << c.max_h;
    if (frame)
      frame->release();
  }
}

TEST(ThumbnailTest, ScreenThumbnailKeepsAspectAndColour) {
  FakeCapturer::Log log;
  DesktopCapturerInterface iface =
      MakeInterface(DesktopSize(1920, 1080), DesktopSize(1080, 1920), 1, &log);
  vexortc::IVideoFrame* frame = iface.GetThumbnail(2, 77, 400, 400);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(log.selected, std::vector<int64_t>{77});
  EXPECT_EQ(frame->width(), 400);
  EXPECT_EQ(frame->height(), 224);
  EXPECT_EQ(frame->pixelFormat(), vexortc::kVideoPixelFormatARGB);
  EXPECT_EQ(frame->planeStride(0), 1600);
  const uint8_t* px = frame->planeData(0) + 100 * 1600 + 200 * 4;
  // The box filter may round a uniform colour down by one.
  EXPECT_NEAR(px[0], 10, 1);
  EXPECT_NEAR(px[1], 20, 1);
  EXPECT_NEAR(px[2], 30, 1);
  frame->release();

  vexortc::IVideoFrame* window = iface.GetThumbnail(1, 0, 400, 400);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(log.selected.size() == 1u);  // Id 0 selects nothing.
  EXPECT_EQ(window->width(), 224);
  EXPECT_EQ(window->height(), 400);
  window->release();
}

TEST(ThumbnailTest, AtMostThreeCaptures) {
  FakeCapturer::Log third;
  vexortc::IVideoFrame* frame =
      MakeInterface(DesktopSize(64, 48), DesktopSize(64, 48), 3, &third)
          .GetThumbnail(2, 0, 32, 32);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(third.captures, 3);
  frame->release();
  FakeCapturer::Log never;
  EXPECT_EQ(MakeInterface(DesktopSize(64, 48), DesktopSize(64, 48), 0, &never)
                .GetThumbnail(2, 0, 32, 32),
            nullptr);
  EXPECT_EQ(never.captures, 3);
  // No capturer at all.
  DesktopCapturerInterface none([] { return nullptr; }, [] { return nullptr; },
                                nullptr);
  EXPECT_EQ(none.GetThumbnail(2, 0, 32, 32), nullptr);
}

TEST(SourceListTest, ScreensFirstThenWindows) {
  DesktopCapturer::Source s1{
      1, "Screen 1", "", 0, true, DesktopRect::MakeXYWH(0, 0, 1920, 1080)};
  DesktopCapturer::Source s2{
      2, "Screen 2", "", 0, false, DesktopRect::MakeXYWH(1920, 0, 1280, 1024)};
  std::vector<DesktopCapturer::Source> windows;
  for (int i = 0; i < 3; ++i) {
    windows.push_back({100 + i, "Window " + std::to_string(i), "app", 40 + i,
                       false, DesktopRect::MakeLTRB(10, 20, 110, 220)});
  }
  FakeCapturer::Log log;
  DesktopCapturerInterface iface(
      [&] {
        return std::make_unique<FakeCapturer>(
            DesktopSize(1, 1), 1, &log, DesktopCapturer::SourceList{s1, s2});
      },
      [&] {
        return std::make_unique<FakeCapturer>(DesktopSize(1, 1), 1, &log,
                                              windows);
      },
      nullptr);
  vexortc::IScreenCaptureSourceList* list = iface.GetScreenCaptureSourceList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getSourceCount(), 5);
  for (int i = 0; i < 5; ++i) {
    const vexortc::ScreenCaptureSourceInfo info = list->getSourceInfo(i);
    if (i < 2) {
      EXPECT_EQ(info.type, vexortc::kScreenCaptureSourceTypeScreen);
      EXPECT_EQ(info.application, nullptr);
      EXPECT_EQ(info.pid, 0);
      EXPECT_EQ(info.primary_monitor, i == 0);
    } else {
      EXPECT_EQ(info.type, vexortc::kScreenCaptureSourceTypeWindow);
      EXPECT_STREQ(info.application, "app");
      EXPECT_EQ(info.pid, 40 + i - 2);
      EXPECT_FALSE(info.primary_monitor);
      EXPECT_EQ(info.region_rect.x, 10);
      EXPECT_EQ(info.region_rect.y, 20);
      EXPECT_EQ(info.region_rect.width, 100);
      EXPECT_EQ(info.region_rect.height, 200);
    }
  }
  EXPECT_STREQ(list->getSourceInfo(1).source_name, "Screen 2");
  EXPECT_EQ(reinterpret_cast<intptr_t>(list->getSourceInfo(4).source_id), 102);
  for (int index : {-1, 5}) {
    const vexortc::ScreenCaptureSourceInfo info = list->getSourceInfo(index);
    EXPECT_EQ(info.type, vexortc::kScreenCaptureSourceTypeUnknown);
    EXPECT_EQ(info.source_name, nullptr);
    EXPECT_EQ(info.source_id, nullptr);
    EXPECT_EQ(info.pid, 0);
  }
  list->release();

  DesktopCapturerInterface empty([] { return nullptr; }, [] { return nullptr; },
                                 nullptr);
  vexortc::IScreenCaptureSourceList* none = empty.GetScreenCaptureSourceList();
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->getSourceCount(), 0);
  none->release();
}

TEST(WindowAppIconTest, SizeTable) {
  struct Case {
    int w, h;
    int asked;  // 0: none.
  } cases[] = {{64, 128, 64}, {33, 100, 32},   {31, 64, 0},
               {100, 300, 0}, {256, 256, 256}, {32, 257, 0}};
  for (const Case& c : cases) {
    int asked_w = 0;
    int asked_h = 0;
    DesktopCapturerInterface iface(
        [] { return nullptr; }, [] { return nullptr; },
        [&](int64_t id, int32_t w, int32_t h) -> vexortc::IVideoFrame* {
          EXPECT_EQ(id, 9);
          asked_w = w;
          asked_h = h;
          return nullptr;
        });
    camera_test::LogRecorder log;
    iface.GetWindowAppIcon(9, c.w, c.h);
    EXPECT_EQ(asked_w, c.asked);
    EXPECT_EQ(asked_h, c.asked);
    if (c.asked == 0) {
      EXPECT_TRUE(log.Has("size is not valid, width:" + std::to_string(c.w) +
                          "height:" + std::to_string(c.h)));
    }
  }
}

TEST(DesktopCaptureOptionsTest, DefaultsAndCreationWithoutMonitor) {
  DesktopCaptureOptions options = DesktopCaptureOptions::CreateDefault();
  EXPECT_TRUE(options.configuration_monitor);
  EXPECT_TRUE(options.detect_window_moving);
  EXPECT_TRUE(options.use_display_image_capturer);
  EXPECT_FALSE(options.capture_cursor);
  EXPECT_EQ(options.max_width, 1920);
  EXPECT_EQ(options.max_height, 1080);
  EXPECT_EQ(options.frame_rate, 15);
  DesktopCaptureOptions copy = options;
  EXPECT_EQ(copy.configuration_monitor.get(),
            options.configuration_monitor.get());
  DesktopCaptureOptions bare;
  EXPECT_EQ(DesktopCapturer::CreateScreenCapturer(bare), nullptr);
}

// Loading the capture library makes the video manager's desktop queries
// this library's object.
TEST(DesktopCapturerInterfaceInstallTest, VideoManagerQueriesComeFromHere) {
  InstallDesktopCapturerInterface();
  std::unique_ptr<DesktopCaptureQueries> queries =
      CreateDesktopCaptureQueries();
  ASSERT_NE(queries, nullptr);
  EXPECT_NE(dynamic_cast<DesktopCapturerInterface*>(queries.get()), nullptr);
}

}  // namespace
}  // namespace vexo
