#include "media_engine/video/video_broadcaster.h"

#include <thread>

#include <gtest/gtest.h>

#include "base/rtc/time_utils.h"

namespace vexo {
namespace {

struct Sink : public VideoSinkInterface {
  void OnFrame(const VideoFrame& frame) override { frames.push_back(frame); }
  void OnDiscardedFrame() override { ++discarded; }
  std::vector<VideoFrame> frames;
  int discarded = 0;
};

VideoFrame Frame(int w, int h, VideoRotation rotation, int64_t ts = 7) {
  auto buffer = I420Buffer::Create(w, h);
  for (int i = 0; i < w * h; ++i)
    buffer->MutableDataY()[i] = static_cast<uint8_t>(i);
  return VideoFrame::Builder()
      .set_video_frame_buffer(buffer)
      .set_rotation(rotation)
      .set_timestamp_us(ts)
      .set_id(3)
      .build();
}

TEST(VideoBroadcasterTest, CombinedWants) {
  VideoBroadcaster b;
  Sink s1, s2, s3;
  VideoSinkWants w1, w2, w3;
  w1.max_pixel_count = 921600;
  w2.max_pixel_count = 230400;
  b.AddOrUpdateSink(&s1, w1);
  b.AddOrUpdateSink(&s2, w2);
  EXPECT_EQ(230400, b.wants().max_pixel_count);
  EXPECT_FALSE(b.wants().target_pixel_count);
  w3.target_pixel_count = 500000;
  b.AddOrUpdateSink(&s3, w3);
  EXPECT_EQ(230400, *b.wants().target_pixel_count);
  b.RemoveSink(&s2);
  EXPECT_EQ(500000, *b.wants().target_pixel_count);
}

TEST(VideoBroadcasterTest, RotationDiscardsAndBlackFrames) {
  VideoBroadcaster b;
  Sink rotated, plain, black;
  VideoSinkWants wants_rotated;
  wants_rotated.rotation_applied = true;
  VideoSinkWants wants_black;
  wants_black.black_frames = true;
  b.AddOrUpdateSink(&rotated, wants_rotated);
  b.AddOrUpdateSink(&plain, VideoSinkWants());
  b.AddOrUpdateSink(&black, wants_black);
  b.OnFrame(Frame(4, 2, kVideoRotation_90));
  EXPECT_TRUE(rotated.frames.empty());
  ASSERT_EQ(1u, plain.frames.size());
  EXPECT_EQ(1, b.TakeRotationDiscards());
  EXPECT_EQ(0, b.TakeRotationDiscards());
  ASSERT_EQ(1u, black.frames.size());
  const VideoFrame& bf = black.frames[0];
  EXPECT_EQ(4, bf.width());
  EXPECT_EQ(kVideoRotation_90, bf.rotation());
  EXPECT_EQ(7, bf.timestamp_us());
  EXPECT_EQ(3, bf.id());
  auto i420 = bf.video_frame_buffer()->ToI420();
  EXPECT_EQ(0, i420->DataY()[5]);
  EXPECT_EQ(128, i420->DataU()[0]);
  b.OnFrame(Frame(4, 2, kVideoRotation_0));
  ASSERT_EQ(2u, black.frames.size());
  // The cached black buffer is reused for the same size.
  EXPECT_EQ(black.frames[0].video_frame_buffer().get(),
            black.frames[1].video_frame_buffer().get());
  b.OnDiscardedFrame();
  EXPECT_EQ(1, plain.discarded);
}

class ManualClock : public rtc::ClockInterface {
 public:
  int64_t TimeNanos() const override { return now_ns; }
  int64_t now_ns = 1000000000;
};

TEST(AdaptedVideoTrackSourceTest, StatsAndAdaptation) {
  ManualClock clock;
  rtc::ClockInterface* previous = rtc::SetInjectedClock(&clock);
  {
    AdaptedVideoTrackSource source;
    AdaptedSourceStats stats;
    EXPECT_FALSE(source.GetStats(&stats));
    int ow, oh, cw, ch, cx, cy;
    EXPECT_FALSE(source.AdaptFrame(1280, 720, 0, &ow, &oh, &cw, &ch, &cx, &cy));
    Sink sink;
    VideoSinkWants wants;
    wants.max_pixel_count = 230400;
    wants.rotation_applied = true;
    source.AddOrUpdateSink(&sink, wants);
    clock.now_ns += 300000000;
    ASSERT_TRUE(
        source.AdaptFrame(1280, 720, 300000, &ow, &oh, &cw, &ch, &cx, &cy));
    EXPECT_EQ(640, ow);
    EXPECT_EQ(0, cx);
    // Rotation is applied for a sink that asks for it.
    source.OnFrame(Frame(4, 2, kVideoRotation_90));
    ASSERT_EQ(1u, sink.frames.size());
    EXPECT_EQ(2, sink.frames[0].width());
    EXPECT_EQ(kVideoRotation_0, sink.frames[0].rotation());
    ASSERT_TRUE(source.GetStats(&stats));
    EXPECT_EQ(1, stats.no_sink_drops);
    EXPECT_EQ(1, stats.freeze_count);
    EXPECT_EQ(300, stats.freeze_total_ms);
    EXPECT_EQ(4, stats.input_width);
    ASSERT_TRUE(source.GetStats(&stats));
    EXPECT_EQ(0, stats.no_sink_drops);
    EXPECT_EQ(0, stats.freeze_count);
    source.RemoveSink(&sink);
  }
  rtc::SetInjectedClock(previous);
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// Sinks come and go on one thread while frames arrive on another.
TEST(VideoBroadcasterTest, SinkChangesWhileFramesArrive) {
  AdaptedVideoTrackSource source;
  std::thread capture([&] {
    int64_t ts = 0;
    for (int i = 0; i < 2000; ++i) {
      int ow, oh, cw, ch, cx, cy;
      if (source.AdaptFrame(64, 32, ts, &ow, &oh, &cw, &ch, &cx, &cy))
        source.OnFrame(Frame(64, 32, kVideoRotation_0, ts));
      ts += 33333;
    }
  });
  for (int i = 0; i < 200; ++i) {
    Sink sink;
    VideoSinkWants wants;
    wants.max_pixel_count = 1024 + i;
    source.AddOrUpdateSink(&sink, wants);
    source.RemoveSink(&sink);
  }
  capture.join();
  AdaptedSourceStats stats;
  EXPECT_TRUE(source.GetStats(&stats));
}

}  // namespace
}  // namespace vexo
