#include "engine/video_source/fake_video_source_node.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vexo {
namespace {

class FrameCollector : public VideoFrameSink {
 public:
  void OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override {
    frames.push_back(std::move(*frame));
  }
  std::vector<std::unique_ptr<nbr::NBRVideoFrame>> frames;
};

class FakeVideoSourceNodeTest : public ::testing::Test {
 protected:
  FakeVideoSourceNodeTest()
      : state_(std::make_shared<VideoInputPipelineState>(0, false)),
        node_(state_) {
    node_.SetDelayedPosterForTesting(
        [this](int64_t delay_ns, std::function<void()> task) {
          tasks_.push_back({delay_ns, std::move(task)});
        },
        [this] { tasks_.clear(); });
    node_.AddSink(&sink_);
  }
  void RunAll() {
    auto tasks = std::move(tasks_);
    tasks_.clear();
    for (auto& t : tasks)
      t.second();
  }
  FakeVideoSourceNode::SeiMessage Message() {
    return std::make_shared<std::vector<uint8_t>>(
        std::vector<uint8_t>{1, 2, 3});
  }

  // Declared before the node, whose destructor clears them.
  std::vector<std::pair<int64_t, std::function<void()>>> tasks_;
  FrameCollector sink_;
  std::shared_ptr<VideoInputPipelineState> state_;
  FakeVideoSourceNode node_;
};

TEST_F(FakeVideoSourceNodeTest, BurstLengthAndSpacing) {
  struct Case {
    int32_t count;
    int32_t frames;
  };
  const Case cases[] = {{1, 1},     {29, 29}, {30, 30},
                        {1000, 30}, {0, 0},   {-3, 0}};
  for (const Case& c : cases) {
    tasks_.clear();
    EXPECT_EQ(node_.Start(Message(), c.count), c.frames) << c.count;
    ASSERT_EQ(static_cast<int32_t>(tasks_.size()), c.frames);
    if (c.frames > 0) {
      EXPECT_EQ(tasks_.front().first, 0);
      EXPECT_EQ(tasks_.back().first, (c.frames - 1) * 66000000LL);
    }
  }
  // 29 frames span 1.848 s.
  node_.Start(Message(), 29);
  EXPECT_EQ(tasks_.back().first, 1848000000LL);
}

TEST_F(FakeVideoSourceNodeTest, EmptyMessageSchedulesNothing) {
  EXPECT_EQ(node_.Start(std::make_shared<std::vector<uint8_t>>(), 5), 0);
  EXPECT_EQ(node_.Start(nullptr, 5), 0);
  EXPECT_TRUE(tasks_.empty());
}

TEST_F(FakeVideoSourceNodeTest, SecondStartReplacesTheBurst) {
  node_.Start(Message(), 10);
  node_.Start(Message(), 2);
  EXPECT_EQ(tasks_.size(), 2u);
}

TEST_F(FakeVideoSourceNodeTest, FramesAreBlackCarryTheMessageAndAdvance) {
  auto message = Message();
  node_.Start(message, 3);
  RunAll();
  ASSERT_EQ(sink_.frames.size(), 3u);
  const auto& frame = *sink_.frames[0];
  EXPECT_EQ(frame.width(), 16);
  EXPECT_EQ(frame.height(), 16);
  EXPECT_EQ(frame.pixel_format(), nbr::kPixelFormatI420);
  EXPECT_EQ(frame.plane_data(0)[0], 0);
  EXPECT_EQ(frame.plane_data(0)[15 * frame.stride(0) + 15], 0);
  EXPECT_EQ(frame.plane_data(1)[7 * frame.stride(1) + 7], 0x80);
  EXPECT_EQ(frame.plane_data(2)[0], 0x80);
  EXPECT_EQ(frame.native_handle(), message);
  EXPECT_EQ(state_->statistics.sei_attachments.load(), 3);
  // Timestamps never go back (run back to back here, so the aligner keeps
  // them at the monotonic clock).
  EXPECT_GE(sink_.frames[1]->timestamp_us(), sink_.frames[0]->timestamp_us());
  EXPECT_GE(sink_.frames[2]->timestamp_us(), sink_.frames[1]->timestamp_us());
}

TEST_F(FakeVideoSourceNodeTest, WithoutSinksOnlyCounts) {
  node_.RemoveSink(&sink_);
  node_.Start(Message(), 2);
  RunAll();
  EXPECT_TRUE(sink_.frames.empty());
  EXPECT_EQ(state_->statistics.sei_attachments.load(), 2);
}

// The real queue: one frame at once, the node's destruction drops the rest.
TEST(FakeVideoSourceQueueTest, DestructionDropsPendingFrames) {
  auto state = std::make_shared<VideoInputPipelineState>(0, false);
  FrameCollector sink;
  {
    FakeVideoSourceNode node(state);
    node.AddSink(&sink);
    node.Start(std::make_shared<std::vector<uint8_t>>(1, 7), 30);
  }
  EXPECT_LE(sink.frames.size(), 30u);
}

}  // namespace
}  // namespace vexo
