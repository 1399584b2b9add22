#include "media_engine/video/nbr_video_metric_tee_node.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video_frame/nbr_video_frame.h"

namespace nbr {
namespace metric_tee_node_test {

constexpr int32_t kPipelineId = 12;

class Collector : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    frames.emplace_back(static_cast<NBRVideoFrame*>(buffer.release()));
    return 0;
  }
  std::vector<std::unique_ptr<NBRVideoFrame>> frames;
};

class HandleBlock : public NBRHandleMemory {};

class MetricTeeNodeTest : public ::testing::Test {
 protected:
  MetricTeeNodeTest()
      : context_(0),
        description_{kPipelineId, 7},
        pipeline_(nullptr, &context_, "venc", &manager_, &description_) {
    context_.add_video_send_pipeline(kPipelineId, 2, 2);
    send_ = context_.find_video_send_subpipeline_context(kPipelineId);
  }
  ~MetricTeeNodeTest() override {
    if (node_)
      node_->set_state(kNull);
  }

  void Make(uint32_t layer = 1, bool two_ports = true) {
    node_ = std::make_unique<NBRVideoMetricTeeNode>(kPipelineId, layer);
    node_->set_clock_for_testing([this] { return now_ms_; });
    node_->set_pipeline(&pipeline_);
    NBRNode::connect(node_.get(), {}, &encoder_, {}, 1);
    if (two_ports)
      NBRNode::connect(node_.get(), {}, &metric_, {}, 1);
    for (NBRNode* n :
         {static_cast<NBRNode*>(&encoder_), static_cast<NBRNode*>(&metric_)}) {
      n->set_ports_active(true);
      n->set_state(kReady);
      n->set_state(kPlaying);
    }
    node_->set_ports_active(true);
    ASSERT_EQ(0, node_->set_state(kReady));
    ASSERT_EQ(0, node_->set_state(kPlaying));
  }

  int32_t Push(std::unique_ptr<NBRBuffer> frame) {
    std::unique_ptr<NBRBuffer> owned = std::move(frame);
    return node_->on_push(nullptr, owned);
  }

  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  NBRVideoSendSubpipelineContext* send_ = nullptr;
  std::unique_ptr<NBRVideoMetricTeeNode> node_;
  Collector encoder_;
  Collector metric_;
  int64_t now_ms_ = 5000;
};

// Becoming ready starts the metric; during it the encoder gets the frame
// and the metric node a shallow copy sharing the pixels.
TEST_F(MetricTeeNodeTest, FrameAndSharedCopyDuringTheMetric) {
  Make();
  EXPECT_TRUE(send_->metric_flag.load());
  EXPECT_EQ(10, node_->duration_s());
  auto frame = NBRVideoFrame::CreateI420(64, 48);
  const uint8_t* y = frame->plane_data(0);
  EXPECT_EQ(0, Push(std::move(frame)));
  ASSERT_EQ(1u, encoder_.frames.size());
  ASSERT_EQ(1u, metric_.frames.size());
  EXPECT_EQ(y, encoder_.frames[0]->plane_data(0));
  EXPECT_EQ(y, metric_.frames[0]->plane_data(0));
  EXPECT_EQ(encoder_.frames[0]->first_memory(),
            metric_.frames[0]->first_memory());
}

// With "maxDur" 10 a frame 10.5 s after ready ends the metric: the flag is
// cleared and the frame reaches the encoder only. A negative duration
// counts as unlimited.
TEST_F(MetricTeeNodeTest, DurationEndsTheMetric) {
  context_.video_settings().psnr.maxDur = 10;
  Make();
  now_ms_ += 10000;
  EXPECT_EQ(0, Push(NBRVideoFrame::CreateI420(32, 32)));
  EXPECT_TRUE(send_->metric_flag.load());
  EXPECT_EQ(1u, metric_.frames.size());
  now_ms_ += 500;
  EXPECT_EQ(0, Push(NBRVideoFrame::CreateI420(32, 32)));
  EXPECT_FALSE(send_->metric_flag.load());
  EXPECT_EQ(2u, encoder_.frames.size());
  EXPECT_EQ(1u, metric_.frames.size());
}

TEST_F(MetricTeeNodeTest, ScreenDurationAndNegativeDuration) {
  send_->content_type = 1;
  context_.video_settings().psnr.maxDur = 3;
  context_.video_settings().screen_psnr.maxDur = -1;
  Make();
  EXPECT_EQ(2147483647, node_->duration_s());
  now_ms_ += int64_t{1} << 40;
  EXPECT_EQ(0, Push(NBRVideoFrame::CreateI420(32, 32)));
  EXPECT_TRUE(send_->metric_flag.load());
}

// An excluded layer, or a cleared flag, sends frames to the encoder only.
TEST_F(MetricTeeNodeTest, ExcludedLayerGoesToTheEncoderOnly) {
  Make(1);
  send_->excluded_layers = 1u << 1;
  EXPECT_EQ(0, Push(NBRVideoFrame::CreateI420(32, 32)));
  EXPECT_EQ(1u, encoder_.frames.size());
  EXPECT_TRUE(metric_.frames.empty());
  send_->excluded_layers = 1u;  // another layer
  EXPECT_EQ(0, Push(NBRVideoFrame::CreateI420(32, 32)));
  EXPECT_EQ(1u, metric_.frames.size());
}

// Refusals: outside kPlaying (the frame stays with the caller), and a
// missing second output during the metric.
TEST_F(MetricTeeNodeTest, Refusals) {
  Make(1, /*two_ports=*/false);
  std::unique_ptr<NBRBuffer> frame = NBRVideoFrame::CreateI420(32, 32);
  EXPECT_EQ(1002, node_->on_push(nullptr, frame));
  EXPECT_NE(nullptr, frame);
  node_->set_state(kPaused);
  EXPECT_EQ(1001, node_->on_push(nullptr, frame));
  EXPECT_NE(nullptr, frame);
  EXPECT_TRUE(encoder_.frames.empty());
}

// A frame behind a platform handle cannot be brought to I420 here: it is
// dropped, counted and answered with 1006.
TEST_F(MetricTeeNodeTest, HandleFrameConversionFailure) {
  Make();
  auto frame = std::make_unique<NBRVideoFrame>(kPixelFormatBGRA);
  frame->set_width(64);
  frame->set_height(48);
  frame->set_memory(std::make_shared<HandleBlock>());
  ASSERT_EQ(kMemoryTypeHandle, frame->memory_type());
  EXPECT_EQ(1006, Push(std::move(frame)));
  EXPECT_EQ(1, send_->metric_conversion_failures.load());
  EXPECT_TRUE(encoder_.frames.empty());
  EXPECT_TRUE(metric_.frames.empty());
}

}  // namespace metric_tee_node_test
}  // namespace nbr
