// The source proxy and its relay source: registration with the media-base
// source, conversion with the arrival mark, frames dropped before an input
// node registered, engine frames relayed untouched, and the relay source's
// sink bookkeeping.
#include "media_engine/video/nbr_video_source_proxy.h"

#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video/video_frame_buffer.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "pc/media_stream/video_track_source_interface.h"

namespace nbr {
namespace nbr_video_source_proxy_test {

class FixedClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = 777000000;
};

// Takes every frame it is offered.
class TakingSink : public vexo::NBRVideoSourceCallback {
 public:
  void on_frame(std::unique_ptr<NBRVideoFrame>* frame) override {
    frames.push_back(std::move(*frame));
  }
  std::vector<std::unique_ptr<NBRVideoFrame>> frames;
};

vexo::VideoFrame MediaFrame(int64_t timestamp_us) {
  return vexo::VideoFrame::Builder()
      .set_video_frame_buffer(vexo::I420Buffer::Create(16, 16))
      .set_timestamp_us(timestamp_us)
      .build();
}

TEST(NBRVideoSourceProxyTest, RegistersWithDefaultWishesAndUnregisters) {
  vexo::VideoSourceSinkList source;
  {
    NBRVideoSourceProxy proxy(&source);
    ASSERT_EQ(1u, source.sink_pairs().size());
    EXPECT_EQ(&proxy, source.sink_pairs()[0].sink);
    const vexo::VideoSinkWants& wants = source.sink_pairs()[0].wants;
    EXPECT_FALSE(wants.rotation_applied);
    EXPECT_FALSE(wants.black_frames);
    EXPECT_EQ(2147483647, wants.max_pixel_count);
    EXPECT_EQ(2147483647, wants.max_framerate_fps);
    EXPECT_FALSE(wants.target_pixel_count);
    ASSERT_NE(nullptr, proxy.GetRelaySource());
  }
  EXPECT_TRUE(source.sink_pairs().empty());
}

TEST(NBRVideoSourceProxyTest, MediaFramesAreConvertedAndMarked) {
  FixedClock clock;
  vexo::VideoSourceSinkList source;
  NBRVideoSourceProxy proxy(&source, &clock);
  // Nothing registered yet: the frame is converted and dropped.
  proxy.OnFrame(MediaFrame(1000));

  TakingSink sink;
  proxy.GetRelaySource()->register_source_callback(&sink);
  proxy.OnFrame(MediaFrame(2000));
  ASSERT_EQ(1u, sink.frames.size());
  const NBRVideoFrame& frame = *sink.frames[0];
  EXPECT_EQ(kPixelFormatI420, frame.pixel_format());
  EXPECT_EQ(16, frame.width());
  EXPECT_EQ(2000000, frame.timestamp_ns());
  uint64_t value = 0;
  ASSERT_TRUE(frame.find_side_data(vinr, &value));
  EXPECT_EQ(777000000u, value);
  ASSERT_TRUE(frame.find_side_data(vcap, &value));
  EXPECT_EQ(2000000u, value);
}

TEST(NBRVideoSourceProxyTest, EngineFramesKeepTheirSideData) {
  NBRVideoSourceProxy proxy(nullptr);
  TakingSink sink;
  proxy.GetRelaySource()->register_source_callback(&sink);
  auto frame = NBRVideoFrame::CreateI420(8, 8);
  frame->set_side_data(vcap, 42);
  NBRVideoFrame* sent = frame.get();
  proxy.OnFrame(std::unique_ptr<NBRBuffer>(std::move(frame)));
  ASSERT_EQ(1u, sink.frames.size());
  EXPECT_EQ(sent, sink.frames[0].get());
  uint64_t value = 0;
  EXPECT_FALSE(sink.frames[0]->find_side_data(vinr, &value));
  ASSERT_TRUE(sink.frames[0]->find_side_data(vcap, &value));
  EXPECT_EQ(42u, value);

  // Units of another kind are not relayed.
  proxy.OnFrame(NBRBuffer::Create(kEncodedVideo));
  proxy.OnFrame(std::unique_ptr<NBRBuffer>());
  EXPECT_EQ(1u, sink.frames.size());
}

TEST(NBRVideoRelaySourceTest, KeepsOneSinkAndAnswersZero) {
  NBRVideoRelaySource relay;
  TakingSink first;
  TakingSink second;
  EXPECT_EQ(0, relay.register_source_callback(nullptr));
  EXPECT_EQ(nullptr, relay.sink());
  EXPECT_EQ(0, relay.register_source_callback(&first));
  // Deregistering a sink that is not the stored one changes nothing.
  EXPECT_EQ(0, relay.deregister_source_callback(&second));
  EXPECT_EQ(&first, relay.sink());
  EXPECT_EQ(0, relay.register_source_callback(&second));
  EXPECT_EQ(&second, relay.sink());
  relay.Relay(NBRVideoFrame::CreateI420(4, 4));
  EXPECT_TRUE(first.frames.empty());
  EXPECT_EQ(1u, second.frames.size());
  EXPECT_EQ(0, relay.deregister_source_callback(&second));
  EXPECT_EQ(nullptr, relay.sink());
  relay.Relay(NBRVideoFrame::CreateI420(4, 4));
  EXPECT_EQ(1u, second.frames.size());

  vexo::NBRVideoCaptureCapability capability;
  EXPECT_EQ(0, relay.start(&capability));
  EXPECT_EQ(0, relay.stop());
  EXPECT_EQ(0, relay.uninit());
  EXPECT_EQ(0, relay.set_event_observer(nullptr));
}

}  // namespace nbr_video_source_proxy_test
}  // namespace nbr
