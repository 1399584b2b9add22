#include "media_engine/video/nbr_video_tee_node.h"

#include <memory>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {
namespace nbr_video_tee_node_test {

class SinkNode : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    received.push_back(std::move(buffer));
    return 1005;  // The tee does not look at the answers.
  }
  std::vector<std::unique_ptr<NBRBuffer>> received;
};

struct TeeFixture {
  explicit TeeFixture(int outputs) : sinks(static_cast<size_t>(outputs)) {
    tee.create_input_port({});
    for (SinkNode& sink : sinks) {
      NBRNode::connect(&tee, {}, &sink, {}, 1);
      EXPECT_EQ(0, sink.set_state(kReady));
      EXPECT_EQ(0, sink.set_state(kPlaying));
    }
    EXPECT_EQ(0, tee.set_state(kReady));
    EXPECT_EQ(0, tee.set_state(kPlaying));
  }
  int32_t Push(std::unique_ptr<NBRBuffer> buffer) {
    return tee.on_push(tee.first_input_port(), buffer);
  }
  NBRVideoTeeNode tee;
  std::vector<SinkNode> sinks;
};

TEST(NBRVideoTeeNodeTest, RawFrameReachesEveryPortSharingPixels) {
  TeeFixture f(3);
  auto frame = NBRVideoFrame::CreateI420(32, 16);
  frame->set_timestamp_ns(42);
  NBRVideoFrame* original = frame.get();
  const uint8_t* y = frame->plane_data(0);
  EXPECT_EQ(0, f.Push(std::move(frame)));
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(1u, f.sinks[i].received.size());
    auto* got = dynamic_cast<NBRVideoFrame*>(f.sinks[i].received[0].get());
    ASSERT_NE(nullptr, got);
    EXPECT_EQ(y, got->plane_data(0));
    EXPECT_EQ(42, got->timestamp_ns());
    EXPECT_EQ(i == 2, got == original);
  }
}

// A raw unit that is not a frame object still reaches every port, with its
// info copied and its blocks shared.
TEST(NBRVideoTeeNodeTest, PlainRawUnitReachesEveryPort) {
  TeeFixture f(2);
  auto unit = NBRBuffer::Create(kRawVideo);
  unit->raw_video_info()->width = 96;
  unit->set_route_tag(7);
  auto memory = std::make_shared<NBRCpuMemory>(8);
  unit->append_shared_memory(memory);
  EXPECT_EQ(0, f.Push(std::move(unit)));
  for (SinkNode& sink : f.sinks) {
    ASSERT_EQ(1u, sink.received.size());
    EXPECT_EQ(96, sink.received[0]->raw_video_info()->width);
    EXPECT_EQ(7, sink.received[0]->route_tag());
    EXPECT_EQ(memory, sink.received[0]->memories()[0]);
  }
}

TEST(NBRVideoTeeNodeTest, EncodedUnitsShareTheirPayload) {
  TeeFixture f(2);
  auto unit = NBRBuffer::Create(kEncodedVideo);
  unit->encoded_video_info()->width = 320;
  auto memory = std::make_shared<NBRCpuMemory>(8);
  unit->append_shared_memory(memory);
  EXPECT_EQ(0, f.Push(std::move(unit)));
  for (SinkNode& sink : f.sinks) {
    ASSERT_EQ(1u, sink.received.size());
    EXPECT_EQ(320, sink.received[0]->encoded_video_info()->width);
    EXPECT_EQ(memory, sink.received[0]->memories()[0]);
  }
  EXPECT_NE(f.sinks[0].received[0]->info(), f.sinks[1].received[0]->info());
}

TEST(NBRVideoTeeNodeTest, OtherKindsReachOnlyTheLastPort) {
  for (int32_t kind : {kRawAudio, kNetworkPacket}) {
    TeeFixture f(3);
    EXPECT_EQ(0, f.Push(NBRBuffer::Create(kind)));
    EXPECT_TRUE(f.sinks[0].received.empty());
    EXPECT_TRUE(f.sinks[1].received.empty());
    EXPECT_EQ(1u, f.sinks[2].received.size());
  }
}

TEST(NBRVideoTeeNodeTest, NotPlayingOrNoPortsReleasesTheUnit) {
  TeeFixture none(0);
  auto buffer = NBRBuffer::Create(kRawVideo);
  EXPECT_EQ(1003, none.tee.on_push(nullptr, buffer));
  EXPECT_EQ(nullptr, buffer);

  TeeFixture paused(1);
  paused.tee.set_state(kPaused);
  buffer = NBRBuffer::Create(kRawVideo);
  EXPECT_EQ(1001, paused.tee.on_push(nullptr, buffer));
  EXPECT_EQ(nullptr, buffer);
  EXPECT_TRUE(paused.sinks[0].received.empty());
}

}  // namespace nbr_video_tee_node_test
}  // namespace nbr
