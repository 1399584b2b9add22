// The processor node's scaled and mirrored frames come from its pools: a
// frame a sink still holds is never reused, and one let go comes back for a
// later frame (object, info record and pixels).
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "engine/video_source/video_processor_node.h"
#include "tests/engine/video_source/video_source_test_support.h"

namespace vexo {
namespace {

class HoldingSink : public VideoFrameSink {
 public:
  void OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override {
    held.push_back(std::move(*frame));
  }
  std::vector<std::unique_ptr<nbr::NBRVideoFrame>> held;
};

std::unique_ptr<nbr::NBRVideoFrame> Filled(uint8_t value) {
  auto frame = nbr::NBRVideoFrame::CreateI420(64, 32);
  for (int plane = 0; plane < 3; ++plane) {
    const int rows = plane == 0 ? 32 : 16;
    for (int y = 0; y < rows; ++y) {
      for (int x = 0; x < frame->stride(plane); ++x)
        frame->plane_data(plane)[y * frame->stride(plane) + x] =
            static_cast<uint8_t>(value + x);
    }
  }
  return frame;
}

class VideoProcessorNodePoolTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    state_ = std::make_shared<VideoInputPipelineState>(0, false);
    state_->capture_source_kind = kVideoSourceCamera;
    state_->target_width = 32;
    state_->target_height = 16;
    state_->rotation_to_apply = 0;
    VideoProcessorNodeConfig config;
    config.state = state_;
    node_ = std::make_unique<VideoProcessorNode>(env_.engine(), config);
    node_->SetEncoderMirror(GetParam());
    node_->AddSink(&sink_);
  }
  void TearDown() override {
    if (node_)
      node_->RemoveSink(&sink_);
  }
  void Push(uint8_t value) {
    std::unique_ptr<nbr::NBRVideoFrame> frame = Filled(value);
    node_->OnFrame(&frame);
  }

  video_source_test::TestEngine env_;
  std::shared_ptr<VideoInputPipelineState> state_;
  std::unique_ptr<VideoProcessorNode> node_;
  HoldingSink sink_;
};

TEST_P(VideoProcessorNodePoolTest, HeldFramesAreNotReusedReleasedOnesAre) {
  // With the mirror on, the sink gets the mirror's frame; without it, the
  // scaled frame itself.
  Push(10);
  ASSERT_EQ(sink_.held.size(), 1u);
  nbr::NBRVideoFrame* first = sink_.held[0].get();
  const uint8_t* first_pixels = first->plane_data(0);
  const uint8_t first_value = first_pixels[0];
  const nbr::NBRRawVideoInfo* first_info = first->info();
  EXPECT_EQ(first->width(), 32);

  // The sink keeps the first frame: the second is another object with
  // other pixels, and the first one's pixels are untouched.
  Push(100);
  ASSERT_EQ(sink_.held.size(), 2u);
  EXPECT_NE(sink_.held[1].get(), first);
  EXPECT_NE(sink_.held[1]->plane_data(0), first_pixels);
  EXPECT_EQ(first->plane_data(0), first_pixels);
  EXPECT_EQ(first_pixels[0], first_value);
  EXPECT_NE(sink_.held[1]->plane_data(0)[0], first_value);

  // Let go of the first (on another thread, as an encoder would): the
  // next frame lives where it lived.
  std::thread([frame = std::move(sink_.held[0])]() mutable {
    frame.reset();
  }).join();
  Push(50);
  ASSERT_EQ(sink_.held.size(), 3u);
  EXPECT_EQ(sink_.held[2].get(), first);
  EXPECT_EQ(sink_.held[2]->info(), first_info);
  EXPECT_EQ(sink_.held[2]->plane_data(0), first_pixels);
  EXPECT_EQ(sink_.held[2]->width(), 32);
  EXPECT_EQ(sink_.held[2]->height(), 16);
  EXPECT_FALSE(sink_.held[2]->pending_flag());
  // The frame still held is not overwritten by the reuse.
  EXPECT_NE(sink_.held[1]->plane_data(0)[0], sink_.held[2]->plane_data(0)[0]);

  // Frames outlive the node and its pools.
  node_->RemoveSink(&sink_);
  node_.reset();
  EXPECT_EQ(sink_.held[1]->width(), 32);
  sink_.held.clear();
}

INSTANTIATE_TEST_SUITE_P(MirrorOffAndOn,
                         VideoProcessorNodePoolTest,
                         ::testing::Bool());

}  // namespace
}  // namespace vexo
