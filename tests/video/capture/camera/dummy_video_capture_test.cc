#include "video/capture/camera/dummy_video_capture.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/video/capture/camera/camera_test_support.h"

namespace vexo {
namespace {

using camera_test::RecordingSink;

NBRVideoCaptureCapability I420Cap(int w, int h, int fps) {
  NBRVideoCaptureCapability cap;
  cap.width = w;
  cap.height = h;
  cap.max_fps = fps;
  cap.format = nbr::kPixelFormatI420;
  return cap;
}

TEST(DummyVideoCaptureTest, SizeAndIntervalTable) {
  struct Case {
    NBRVideoCaptureCapability cap;
    int width, height, interval;
  } cases[] = {
      {I420Cap(0, 0, 30), 640, 360, 33},
      {I420Cap(320, 0, 30), 640, 360, 33},
      {I420Cap(320, 240, 0), 320, 240, 40},
      {I420Cap(320, 240, -5), 320, 240, 40},
      {I420Cap(160, 120, 15), 160, 120, 66},
  };
  for (const Case& c : cases) {
    DummyVideoCapture source;
    ASSERT_EQ(source.init(nullptr), 0);
    ASSERT_EQ(source.start(&c.cap), 0);
    EXPECT_TRUE(source.started());
    EXPECT_EQ(source.capability_for_testing().width, c.width);
    EXPECT_EQ(source.capability_for_testing().height, c.height);
    EXPECT_EQ(source.interval_ms_for_testing(), c.interval);
    EXPECT_EQ(source.stop(), 0);
    EXPECT_EQ(source.uninit(), 0);
  }
}

TEST(DummyVideoCaptureTest, LumaSequenceAndGreyChroma) {
  DummyVideoCapture source;
  RecordingSink sink;
  source.register_source_callback(&sink);
  // Odd sizes: the chroma planes are filled within their own rows.
  NBRVideoCaptureCapability cap = I420Cap(33, 17, 30);
  source.start(&cap);  // Not prepared: no queue, no timer, no frames.
  const int expected[] = {10,  20,  30,  40,  50,  60,  70,  80,  90,  100,
                          110, 120, 130, 140, 150, 160, 170, 180, 190, 200,
                          210, 220, 230, 240, 250, 5,   15,  25};
  for (int level : expected) {
    source.RunFrameStepForTesting();
    auto frames = sink.Take();
    ASSERT_EQ(frames.size(), 1u);
    const nbr::NBRVideoFrame& frame = *frames[0];
    EXPECT_EQ(frame.timestamp_ns(), INT64_MAX);
    ASSERT_EQ(frame.width(), 33);
    ASSERT_EQ(frame.height(), 17);
    for (int y = 0; y < 17; ++y) {
      for (int x = 0; x < 33; ++x)
        ASSERT_EQ(frame.plane_data(0)[y * frame.stride(0) + x], level);
    }
    for (int plane = 1; plane <= 2; ++plane) {
      for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 17; ++x)
          ASSERT_EQ(frame.plane_data(plane)[y * frame.stride(plane) + x], 128);
      }
    }
  }
  source.deregister_source_callback(&sink);
  source.RunFrameStepForTesting();
  EXPECT_EQ(sink.count(), 0u);
}

TEST(DummyVideoCaptureTest, SecondStartAndStopWithoutStartChangeNothing) {
  DummyVideoCapture source;
  EXPECT_EQ(source.stop(), 0);
  EXPECT_FALSE(source.started());
  source.init(nullptr);
  NBRVideoCaptureCapability first = I420Cap(320, 240, 10);
  NBRVideoCaptureCapability second = I420Cap(640, 480, 30);
  source.start(&first);
  source.start(&second);
  EXPECT_EQ(source.capability_for_testing().width, 320);
  EXPECT_EQ(source.interval_ms_for_testing(), 100);
  source.stop();
  EXPECT_FALSE(source.started());
  // A stopped source makes no frame (its pool is gone).
  RecordingSink sink;
  source.register_source_callback(&sink);
  source.RunFrameStepForTesting();
  EXPECT_EQ(sink.count(), 0u);
  // Restart on the same queue.
  source.start(&second);
  EXPECT_TRUE(source.started());
  source.RunFrameStepForTesting();
  EXPECT_EQ(sink.count(), 1u);
  EXPECT_EQ(source.set_camera_zoom_ratio(1.0f), -1);
  EXPECT_FALSE(source.is_camera_torch_supported());
  EXPECT_EQ(source.enable_follow_gravity(true), -1);
}

}  // namespace
}  // namespace vexo
