// The sink holder at the end of a receive track's output pipeline: which
// sink gets a frame, the stream-time timestamp, the I420 rebuild of the
// convert flag, frames without pixels held back from the application, and
// frames dropped (not waited for) while the holder is busy, also against
// concurrent sink changes.
#include "media_engine/video/nbr_video_sink_holder.h"

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/video/video_broadcaster.h"
#include "media_engine/video/video_frame_buffer.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {
namespace nbr_video_sink_holder_test {

class RecordingSink : public vexo::VideoSinkInterface {
 public:
  void OnFrame(const vexo::VideoFrame& frame) override {
    frames.push_back(frame);
  }
  std::vector<vexo::VideoFrame> frames;
};

class RecordingRender : public NBRVideoRender {
 public:
  explicit RecordingRender(int32_t result) : result_(result) {}
  int32_t OnFrame(std::unique_ptr<NBRVideoFrame> frame) override {
    frames.push_back(std::move(frame));
    return result_;
  }
  std::vector<std::unique_ptr<NBRVideoFrame>> frames;

 private:
  const int32_t result_;
};

std::unique_ptr<NBRVideoFrame> MakeFrame() {
  auto frame = NBRVideoFrame::CreateI420(16, 8);
  frame->set_timestamp_ns(5000000);
  frame->set_stream_time(40);
  frame->set_rtp_timestamp(1000);
  frame->set_ntp_time_ms(321);
  frame->set_rotation(90);
  frame->set_video_range(3);
  frame->set_native_handle(std::make_shared<std::vector<uint8_t>>(2, 1));
  frame->set_analysis_result(std::make_shared<std::vector<uint8_t>>(1, 2));
  frame->set_metadata_list({std::make_shared<int>(7)});
  return frame;
}

TEST(NBRVideoSinkHolderTest, RawSinkGetsStreamTimeWithOrWithoutRebuild) {
  for (int32_t convert : {0, 1}) {
    SCOPED_TRACE(convert);
    RecordingSink sink;
    NBRVideoSinkHolder holder(static_cast<vexo::VideoSinkInterface*>(nullptr));
    holder.SetSink(&sink, convert);
    std::unique_ptr<NBRVideoFrame> frame = MakeFrame();
    const uint8_t* y = frame->plane_data(0);
    EXPECT_EQ(0, holder.OnFrame(std::move(frame)));
    ASSERT_EQ(1u, sink.frames.size());
    const vexo::VideoFrame& got = sink.frames[0];
    EXPECT_EQ(40000, got.timestamp_us());
    EXPECT_EQ(321, got.ntp_time_ms());
    EXPECT_EQ(vexo::kVideoRotation_90, got.rotation());
    ASSERT_TRUE(got.color_space());
    EXPECT_EQ(3, got.color_space()->ToPreset());
    EXPECT_TRUE(got.attachment());
    EXPECT_TRUE(got.list_attachment());
    ASSERT_TRUE(got.video_frame_buffer());
    EXPECT_EQ(vexo::VideoFrameBuffer::Type::kI420,
              got.video_frame_buffer()->type());
    EXPECT_EQ(y, got.video_frame_buffer()->ToI420()->DataY());
    // The rebuild leaves the RTP timestamp and the metadata list behind.
    EXPECT_EQ(convert ? 0u : 1000u, got.timestamp());
    EXPECT_EQ(convert ? 0u : 1u, got.attachment_list().size());
  }
}

TEST(NBRVideoSinkHolderTest, SharedSinkTakesOverAndAnswers) {
  RecordingSink raw;
  NBRVideoSinkHolder holder(&raw);
  EXPECT_EQ(&raw, holder.GetRawSink());
  EXPECT_FALSE(holder.HasSharedSink());

  auto render = std::make_shared<RecordingRender>(17);
  holder.SetSharedSink(render);
  EXPECT_EQ(nullptr, holder.GetRawSink());
  EXPECT_TRUE(holder.HasSharedSink());
  EXPECT_EQ(render, holder.GetSharedSink());
  std::unique_ptr<NBRVideoFrame> frame = MakeFrame();
  NBRVideoFrame* sent = frame.get();
  EXPECT_EQ(17, holder.OnFrame(std::move(frame)));
  ASSERT_EQ(1u, render->frames.size());
  EXPECT_EQ(sent, render->frames[0].get());
  EXPECT_TRUE(raw.frames.empty());

  // Setting a raw sink drops the shared one.
  holder.SetSink(&raw, 0);
  EXPECT_FALSE(holder.HasSharedSink());
  EXPECT_EQ(1, render.use_count());
  EXPECT_EQ(0, holder.OnFrame(MakeFrame()));
  EXPECT_EQ(1u, raw.frames.size());
  EXPECT_EQ(1u, render->frames.size());
}

TEST(NBRVideoSinkHolderTest, FramesWithoutSinkOrPixelsAreReleased) {
  NBRVideoSinkHolder empty(std::shared_ptr<NBRVideoRender>{});
  EXPECT_EQ(0, empty.OnFrame(MakeFrame()));
  EXPECT_EQ(0, empty.OnFrame(nullptr));

  // A frame whose pixels cannot be made into a buffer does not reach the
  // application, with or without the rebuild.
  for (int32_t convert : {0, 1}) {
    RecordingSink sink;
    NBRVideoSinkHolder holder(&sink);
    holder.SetSink(&sink, convert);
    EXPECT_EQ(0, holder.OnFrame(NBRVideoFrame::CreateTexture(
                     16, 16, kPixelFormatTexture2D)));
    EXPECT_TRUE(sink.frames.empty());
  }
}

// A sink that blocks inside its delivery until released.
class BlockingSink : public vexo::VideoSinkInterface {
 public:
  void OnFrame(const vexo::VideoFrame&) override {
    ++frames;
    entered.set_value();
    release.get_future().wait();
  }
  std::atomic<int> frames{0};
  std::promise<void> entered;
  std::promise<void> release;
};

TEST(NBRVideoSinkHolderTest, FrameArrivingDuringDeliveryIsDropped) {
  BlockingSink sink;
  NBRVideoSinkHolder holder(&sink);
  std::thread media([&] { EXPECT_EQ(0, holder.OnFrame(MakeFrame())); });
  sink.entered.get_future().wait();
  // The holder is busy delivering: this frame is dropped at once, counted
  // as delivered.
  EXPECT_EQ(0, holder.OnFrame(MakeFrame()));
  sink.release.set_value();
  media.join();
  EXPECT_EQ(1, sink.frames.load());
}

class CountingSink : public vexo::VideoSinkInterface {
 public:
  void OnFrame(const vexo::VideoFrame&) override { ++frames; }
  std::atomic<int> frames{0};
};

class CountingRender : public NBRVideoRender {
 public:
  int32_t OnFrame(std::unique_ptr<NBRVideoFrame>) override {
    ++frames;
    return 0;
  }
  std::atomic<int> frames{0};
};

TEST(NBRVideoSinkHolderTest, SinkChangesRaceWithDelivery) {
  // One thread delivers while another swaps the sinks: every frame goes to
  // at most one sink, and once the holder's sink is cleared no sink is
  // called again.
  CountingSink a;
  CountingSink b;
  auto render = std::make_shared<CountingRender>();
  NBRVideoSinkHolder holder(&a);
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread media([&] {
    while (!stop.load()) {
      holder.OnFrame(MakeFrame());
      ++sent;
    }
  });
  for (int i = 0; i < 300; ++i) {
    switch (i % 3) {
      case 0:
        holder.SetSink(&b, i % 2);
        break;
      case 1:
        holder.SetSharedSink(render);
        break;
      default:
        holder.SetSink(&a, 0);
        break;
    }
    (void)holder.GetRawSink();
    (void)holder.GetSharedSink();
  }
  holder.SetSink(nullptr, 0);
  const int before = a.frames + b.frames + render->frames;
  // Let the media thread deliver a few more frames into the empty holder.
  const int target = sent.load() + 20;
  while (sent.load() < target)
    std::this_thread::yield();
  stop = true;
  media.join();
  EXPECT_EQ(before, a.frames + b.frames + render->frames);
  EXPECT_LE(before, sent.load());
}

}  // namespace nbr_video_sink_holder_test
}  // namespace nbr
