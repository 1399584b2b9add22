#include "video/capture/desktop/cursor_composing_capturer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/video/capture/desktop/x11_test_window.h"
#include "tests/video/capture/desktop/xvfb_server.h"
#include "video/capture/desktop/display_services.h"

namespace vexo {
namespace {

// A cursor of `size` points, every pixel the given BGRA.
PlatformCursor SolidCursor(int size, double hot, const uint8_t bgra[4]) {
  PlatformCursor cursor;
  cursor.width = size;
  cursor.height = size;
  cursor.hot_x = hot;
  cursor.hot_y = hot;
  for (int i = 0; i < size * size; ++i)
    cursor.bgra.insert(cursor.bgra.end(), bgra, bgra + 4);
  return cursor;
}

class RecordingCursorCallback : public MouseCursorMonitor::Callback {
 public:
  void OnMouseCursor(std::unique_ptr<MouseCursor> cursor) override {
    shapes.push_back(std::move(cursor));
  }
  void OnMouseCursorPosition(const DesktopVector& position) override {
    positions.push_back(position);
  }
  std::vector<std::unique_ptr<MouseCursor>> shapes;
  std::vector<DesktopVector> positions;
};

class CursorTest : public ::testing::Test {
 protected:
  void TearDown() override { SetPlatformScreensForTesting(nullptr); }
  void TwoScreens() {
    SetPlatformScreensForTesting([] {
      PlatformScreen primary;
      primary.number = 1;
      primary.width = 1440;
      primary.height = 900;
      primary.backing_scale_factor = 2.0;
      PlatformScreen left = primary;
      left.number = 2;
      left.x = -1440;
      left.backing_scale_factor = 1.0;
      return std::vector<PlatformScreen>{primary, left};
    });
  }
};

TEST_F(CursorTest, ShapeScaledToTheDisplayUnderThePointer) {
  TwoScreens();
  ConfigurationMonitorRef monitor(new DesktopConfigurationMonitor());
  MouseCursorMonitor cursor_monitor(monitor, 0, -1);
  const uint8_t black[4] = {0, 0, 0, 255};
  PlatformCursor arrow = SolidCursor(16, 4, black);
  DesktopVector pointer(100, 100);
  cursor_monitor.SetSourcesForTesting([&] { return arrow; },
                                      [&] { return pointer; });
  RecordingCursorCallback callback;
  cursor_monitor.Init(&callback, MouseCursorMonitor::SHAPE_ONLY);
  cursor_monitor.Capture();
  ASSERT_EQ(callback.shapes.size(), 1u);
  EXPECT_EQ(callback.shapes[0]->image->size(), DesktopSize(32, 32));
  EXPECT_EQ(callback.shapes[0]->hotspot, DesktopVector(8, 8));
  EXPECT_TRUE(callback.positions.empty());
  // Unchanged picture on the 1x display: no new shape.
  pointer = DesktopVector(-100, 200);
  cursor_monitor.Init(&callback, MouseCursorMonitor::SHAPE_AND_POSITION);
  cursor_monitor.Capture();
  EXPECT_EQ(callback.shapes.size(), 1u);
  // The 1x display is left out of the configuration's bounds (its scale
  // differs from the primary's), which start at (0, 0).
  ASSERT_EQ(callback.positions.size(), 1u);
  EXPECT_EQ(callback.positions[0], DesktopVector(-100, 200));
  // Hot spot beyond the image is clamped.
  arrow = SolidCursor(32, 40, black);
  cursor_monitor.Capture();
  ASSERT_EQ(callback.shapes.size(), 2u);
  EXPECT_EQ(callback.shapes[1]->hotspot, DesktopVector(32, 32));
}

TEST_F(CursorTest, PositionRelativeToTheConfigurationBounds) {
  SetPlatformScreensForTesting([] {
    PlatformScreen primary;
    primary.number = 1;
    primary.width = 1440;
    primary.height = 900;
    PlatformScreen left = primary;
    left.number = 2;
    left.x = -1440;
    return std::vector<PlatformScreen>{primary, left};
  });
  ConfigurationMonitorRef monitor(new DesktopConfigurationMonitor());
  MouseCursorMonitor cursor_monitor(monitor, 0, -1);
  const uint8_t black[4] = {0, 0, 0, 255};
  cursor_monitor.SetSourcesForTesting([&] { return SolidCursor(8, 0, black); },
                                      [] { return DesktopVector(-100, 200); });
  RecordingCursorCallback callback;
  cursor_monitor.Init(&callback, MouseCursorMonitor::SHAPE_AND_POSITION);
  cursor_monitor.Capture();
  cursor_monitor.Capture();
  ASSERT_EQ(callback.positions.size(), 2u);
  EXPECT_EQ(callback.positions[0], DesktopVector(1340, 200));
  EXPECT_EQ(callback.shapes.size(), 1u);
}

TEST(CursorOverlayFrameTest, BlendClipAndRestore) {
  auto frame = std::make_unique<HeapDesktopFrame>(DesktopSize(40, 40));
  for (int i = 0; i < 40 * 40 * 4; ++i)
    frame->data()[i] = 200;
  MouseCursor cursor;
  cursor.image = std::make_unique<HeapDesktopFrame>(DesktopSize(32, 32));
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint8_t* c = cursor.image->GetFrameDataAtPos(DesktopVector(x, y));
      // Column 2 half transparent, column 3 opaque, the rest clear.
      const uint8_t a = x == 2 ? 128 : (x == 3 ? 255 : 0);
      c[0] = c[1] = c[2] = a == 0 ? 0 : 100;
      c[3] = a;
    }
  }
  cursor.hotspot = DesktopVector(4, 4);
  {
    CursorOverlayFrame overlay(std::move(frame), cursor, DesktopVector(2, 2));
    EXPECT_EQ(overlay.cursor_rect(), DesktopRect::MakeLTRB(0, 0, 30, 30));
    // Image pixel (2, y+2) lands on frame pixel (0, y): 200*127/255+100.
    const uint8_t* blended = overlay.GetFrameDataAtPos(DesktopVector(0, 5));
    EXPECT_EQ(blended[0], 199);
    EXPECT_EQ(blended[3], 200);  // Alpha kept.
    const uint8_t* opaque = overlay.GetFrameDataAtPos(DesktopVector(1, 5));
    EXPECT_EQ(opaque[0], 100);
    EXPECT_EQ(opaque[3], 255);
    const uint8_t* clear = overlay.GetFrameDataAtPos(DesktopVector(5, 5));
    EXPECT_EQ(clear[0], 200);
  }
}

TEST(CursorOverlayFrameTest, RestoresTheWrappedPixels) {
  std::vector<uint8_t> before;
  MouseCursor cursor;
  cursor.image = std::make_unique<HeapDesktopFrame>(DesktopSize(8, 8));
  for (int i = 0; i < 8 * 8 * 4; ++i)
    cursor.image->data()[i] = 255;
  // A frame whose buffer outlives the overlay: a share of a shared core
  // would do; here the wrapped frame's own pixels are checked through a
  // copy made by the overlay's destructor path.
  auto frame = std::make_unique<HeapDesktopFrame>(DesktopSize(16, 16));
  for (int i = 0; i < 16 * 16 * 4; ++i)
    frame->data()[i] = static_cast<uint8_t>(i * 7);
  before.assign(frame->data(), frame->data() + 16 * 16 * 4);
  uint8_t* buffer = frame->data();
  struct Probe : DesktopFrame {
    Probe(std::unique_ptr<DesktopFrame> inner, std::vector<uint8_t>* out)
        : DesktopFrame(inner->size(), inner->stride(), inner->data()),
          inner_(std::move(inner)),
          out_(out) {}
    ~Probe() override {
      out_->assign(data(), data() + size().height * stride());
    }
    std::unique_ptr<DesktopFrame> inner_;
    std::vector<uint8_t>* out_;
  };
  std::vector<uint8_t> after;
  {
    auto probe = std::make_unique<Probe>(std::move(frame), &after);
    CursorOverlayFrame overlay(std::move(probe), cursor, DesktopVector(10, 10));
    EXPECT_EQ(overlay.cursor_rect(), DesktopRect::MakeLTRB(10, 10, 16, 16));
    EXPECT_EQ(buffer[(12 * 16 + 12) * 4], 255);
  }
  EXPECT_EQ(after, before);
}

// A capturer whose frame is the given size at (100, 50) with dpi 192.
class RetinaCapturer : public DesktopCapturer {
 public:
  void Start(Callback* callback) override { callback_ = callback; }
  void CaptureFrame() override {
    auto frame = std::make_unique<HeapDesktopFrame>(DesktopSize(200, 200));
    frame->set_top_left(DesktopVector(100, 50));
    frame->set_dpi(DesktopVector(192, 192));
    callback_->OnCaptureResult(Result::kSuccess, 0, std::move(frame));
  }

 private:
  Callback* callback_ = nullptr;
};

class KeepCallback : public DesktopCapturer::Callback {
 public:
  void OnCaptureResult(DesktopCapturer::Result,
                       int32_t,
                       std::unique_ptr<DesktopFrame> f) override {
    frame = std::move(f);
  }
  void OnSourceIdChanged(int64_t) override {}
  std::unique_ptr<DesktopFrame> frame;
};

TEST_F(CursorTest, ComposerPlacesTheCursorInFramePixels) {
  const uint8_t red[4] = {0, 0, 255, 255};
  struct Case {
    DesktopVector pointer;
    bool drawn;
    DesktopVector pixel;
  } cases[] = {
      {DesktopVector(110, 60), true, DesktopVector(20, 20)},
      {DesktopVector(199, 149), true, DesktopVector(198, 198)},
      {DesktopVector(200, 60), false, DesktopVector()},  // Right edge.
      {DesktopVector(50, 60), false, DesktopVector()},
  };
  for (const Case& c : cases) {
    auto monitor =
        std::make_unique<MouseCursorMonitor>(ConfigurationMonitorRef(), 0, -1);
    monitor->SetSourcesForTesting([&] { return SolidCursor(2, 0, red); },
                                  [&] { return c.pointer; });
    CursorComposingCapturer composer(std::make_unique<RetinaCapturer>(),
                                     std::move(monitor));
    KeepCallback keep;
    composer.Start(&keep);
    composer.CaptureFrame();
    ASSERT_TRUE(keep.frame);
    const bool red_seen =
        c.drawn && keep.frame->GetFrameDataAtPos(c.pixel)[2] == 255;
    EXPECT_EQ(red_seen, c.drawn) << c.pointer.x << "," << c.pointer.y;
    if (!c.drawn) {
      EXPECT_EQ(dynamic_cast<CursorOverlayFrame*>(keep.frame.get()), nullptr);
    }
  }
}

TEST(CursorX11Test, XFixesCursorAndPointer) {
  xvfb_test::XvfbServer server(1920, 1080);
  ASSERT_TRUE(server.ok()) << server.error();
  CursorConnection connection;
  connection.WarpPointer(DesktopVector(300, 400));
  EXPECT_EQ(connection.PointerPosition(), DesktopVector(300, 400));
  std::optional<PlatformCursor> cursor = connection.CurrentCursor();
  ASSERT_TRUE(cursor);
  EXPECT_GT(cursor->width, 0);
  EXPECT_EQ(cursor->bgra.size(),
            static_cast<size_t>(cursor->width) * cursor->height * 4);
}

}  // namespace
}  // namespace vexo
