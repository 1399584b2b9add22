#include "video/nodes/nbr_video_render_node.h"

#include <memory>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_sink_holder.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_video_render_node_test {

constexpr int32_t kRenderPipelineId = 77;

class RecordingSink : public NBRVideoRender {
 public:
  int32_t OnFrame(std::unique_ptr<NBRVideoFrame> frame) override {
    rtp.push_back(static_cast<uint32_t>(frame->rtp_timestamp()));
    return 0;
  }
  std::vector<uint32_t> rtp;
};

// A decoded picture: RTP (decoding) timestamp, composition offset in ms,
// key or delta, reorder mode.
std::unique_ptr<NBRVideoFrame> Picture(
    uint32_t rtp,
    int32_t offset_ms,
    bool key,
    int32_t reorder_mode = 2,
    int32_t pixel_format = kPixelFormatI420) {
  auto frame = std::make_unique<NBRVideoFrame>(pixel_format);
  frame->set_rtp_timestamp(rtp);
  frame->set_composition_offset_ms(offset_ms);
  frame->set_presentation_rtp_timestamp(
      static_cast<int32_t>(rtp + static_cast<uint32_t>(offset_ms) * 90));
  frame->set_frame_type(key ? 1 : 2);
  frame->set_reorder_mode(reorder_mode);
  return frame;
}

class RenderNodeTest : public ::testing::Test {
 protected:
  RenderNodeTest()
      : context_(0),
        description_{kRenderPipelineId, 7},
        pipeline_(nullptr, &context_, "out", &manager_, &description_),
        sink_(std::make_shared<RecordingSink>()),
        target_(sink_) {
    context_.add_video_recv_pipeline(kRenderPipelineId, true);
  }

  void Make(bool with_sink = true, bool play = true) {
    NBRVideoRenderNodeSettings settings;
    settings.pipeline_id = 1;  // replaced by the pipeline's id
    settings.render_target = with_sink ? &target_ : nullptr;
    node_ = std::make_unique<NBRVideoRenderNode>(nullptr, settings);
    node_->set_pipeline(&pipeline_);
    node_->set_clock_for_testing([this] { return now_ms_; });
    ASSERT_EQ(0, node_->set_state(kReady));
    if (play) {
      ASSERT_EQ(0, node_->set_state(kPlaying));
    }
  }

  int32_t Push(std::unique_ptr<NBRVideoFrame> frame,
               std::unique_ptr<NBRBuffer>* left = nullptr) {
    std::unique_ptr<NBRBuffer> buffer(std::move(frame));
    const int32_t result = node_->on_push(nullptr, buffer);
    if (left)
      *left = std::move(buffer);
    return result;
  }

  NBRVideoReceiveTrackStatisticsGroup* statistics() {
    return context_.find_video_receive_track_statistics_group(
        kRenderPipelineId);
  }

  int64_t now_ms_ = 100000;
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  std::shared_ptr<RecordingSink> sink_;
  NBRVideoSinkHolder target_;
  std::unique_ptr<NBRVideoRenderNode> node_;
};

TEST_F(RenderNodeTest, StreamWithoutReorderingPassesAtOnceInArrivalOrder) {
  Make();
  EXPECT_EQ(kRenderPipelineId, static_cast<int32_t>(node_->pipeline_id()));
  for (int mode : {0, 1}) {
    EXPECT_EQ(0, Push(Picture(9000, 66, true, mode)));
    EXPECT_EQ(0, Push(Picture(3000, 0, false, mode)));
  }
  EXPECT_EQ((std::vector<uint32_t>{9000, 3000, 9000, 3000}), sink_->rtp);
  EXPECT_EQ(0u, node_->cached_frames());
  EXPECT_EQ(4, statistics()->rendered_frames.load());
}

// Two B-frames between references: decoding order I0 P3 B1 B2 P6 B4 B5,
// 3000 ticks per frame; the key frame's offset of 66 ms over a 33 ms
// interval gives depth 2, and the sink sees presentation order.
TEST_F(RenderNodeTest, DepthTwoReleasesInPresentationOrder) {
  Make();
  struct Unit {
    uint32_t rtp;
    int32_t offset;
    bool key;
  };
  const Unit decode_order[] = {{0, 66, true},       {3000, 132, false},
                               {6000, 33, false},   {9000, 33, false},
                               {12000, 132, false}, {15000, 33, false},
                               {18000, 33, false}};
  for (const Unit& u : decode_order)
    EXPECT_EQ(0, Push(Picture(u.rtp, u.offset, u.key)));
  EXPECT_EQ(2u, node_->cache_depth());
  // The key frame left at once (depth 0 before the first delta frame); the
  // last two stay cached.
  EXPECT_EQ((std::vector<uint32_t>{0, 6000, 9000, 3000, 15000}), sink_->rtp);
  EXPECT_EQ(2u, node_->cached_frames());
}

TEST_F(RenderNodeTest, DepthFromKeyFrameOffsetAndInterval) {
  struct Case {
    uint32_t key_rtp;
    int32_t key_offset;
    uint32_t next_rtp;
    uint32_t depth;
    bool warns;
  } cases[] = {
      {9000, 66, 12000, 2, false},             // (66 + 16) / 33
      {9000, 33, 12000, 1, false},             // one B-frame
      {9000, 10, 12000, 1, false},             // offset + d / 2 below d
      {9000, 400, 9000 + 90 * 300, 2, false},  // interval capped at 200 ms
      {9000, 0, 12000, 5, true},               // no offset
      {9000, 401, 12000, 5, true},             // offset above 400 ms
      {9000, 66, 9000, 5, true},  // same timestamp as the key frame
      {9000, 66, 6000, 5, true},  // older than the key frame
      // Across the 32-bit wrap: still 33 ms after the key frame.
      {0xFFFFF000u, 66, 0xFFFFF000u + 3000u, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.next_rtp);
    test::LogCapture log;
    Make();
    Push(Picture(c.key_rtp, c.key_offset, true));
    Push(Picture(c.next_rtp, 0, false));
    EXPECT_EQ(c.depth, node_->cache_depth());
    EXPECT_EQ(c.warns, log.Contains("get wrong rtp timestamp "));
  }
}

TEST_F(RenderNodeTest, EachKeyFrameRestartsTheDerivation) {
  Make();
  Push(Picture(0, 66, true));
  Push(Picture(3000, 0, false));
  EXPECT_EQ(2u, node_->cache_depth());
  Push(Picture(90000, 33, true));
  EXPECT_EQ(2u, node_->cache_depth());  // key frames never set it
  Push(Picture(93000, 0, false));
  EXPECT_EQ(1u, node_->cache_depth());
}

TEST_F(RenderNodeTest, FrameOlderThanTheLastOutputIsDropped) {
  Make();
  Push(Picture(0, 33, true));
  Push(Picture(3000, 0, false));  // depth 1
  Push(Picture(6000, 0, false));  // releases 3000
  // Presentation 1000 is older than the 3000 already shown: dropped when it
  // reaches the front.
  Push(Picture(1000, 0, false));
  Push(Picture(9000, 0, false));
  EXPECT_EQ((std::vector<uint32_t>{0, 3000, 6000}), sink_->rtp);
  EXPECT_EQ(1u, node_->cached_frames());
}

TEST_F(RenderNodeTest, TenSecondsWithoutOutputFlushesTheCache) {
  Make();
  Push(Picture(0, 66, true));
  Push(Picture(3000, 132, false));
  Push(Picture(6000, 33, false));
  EXPECT_EQ(2u, node_->cached_frames());
  now_ms_ += 10001;
  Push(Picture(9000, 33, false));
  // The two cached frames went; the new one is held at depth 2.
  EXPECT_EQ((std::vector<uint32_t>{0}), sink_->rtp);
  EXPECT_EQ(1u, node_->cached_frames());
}

TEST_F(RenderNodeTest, ExactlyTenSecondsKeepsTheCache) {
  Make();
  Push(Picture(0, 66, true));
  Push(Picture(3000, 132, false));
  Push(Picture(6000, 33, false));
  now_ms_ += 10000;
  Push(Picture(9000, 33, false));
  EXPECT_EQ((std::vector<uint32_t>{0, 6000}), sink_->rtp);
}

TEST_F(RenderNodeTest, PushOutsidePlayingIsRefused) {
  Make(true, false);
  test::LogCapture log;
  EXPECT_EQ(1001, Push(Picture(0, 0, true, 0)));
  EXPECT_TRUE(log.Contains("not on playing state"));
  ASSERT_EQ(0, node_->set_state(kPlaying));
  ASSERT_EQ(0, node_->set_state(kPaused));
  std::unique_ptr<NBRBuffer> left;
  EXPECT_EQ(1001, Push(Picture(0, 0, true, 0), &left));
  EXPECT_NE(nullptr, left);
  EXPECT_TRUE(sink_->rtp.empty());
}

TEST_F(RenderNodeTest, NonVideoAndFormatlessBuffersStayWithTheCaller) {
  Make();
  test::LogCapture log;
  std::unique_ptr<NBRBuffer> encoded = NBRBuffer::Create(kEncodedVideo);
  EXPECT_EQ(0, node_->on_push(nullptr, encoded));
  EXPECT_NE(nullptr, encoded);
  EXPECT_TRUE(log.Contains("not a VideoFrame buffer"));
  std::unique_ptr<NBRBuffer> left;
  EXPECT_EQ(0, Push(Picture(0, 0, true, 2, 0), &left));
  EXPECT_NE(nullptr, left);
  EXPECT_TRUE(sink_->rtp.empty());
  // Counted all the same.
  EXPECT_EQ(1, statistics()->rendered_frames.load());
}

TEST_F(RenderNodeTest, WithoutSinkReorderedFramesBeyondDepthAreDiscarded) {
  Make(false);
  std::unique_ptr<NBRBuffer> left;
  EXPECT_EQ(0, Push(Picture(0, 0, true, 0), &left));
  EXPECT_NE(nullptr, left);  // not reordered: stays with the caller
  Push(Picture(0, 66, true));
  Push(Picture(3000, 132, false));
  Push(Picture(6000, 33, false));
  Push(Picture(9000, 33, false));
  EXPECT_EQ(2u, node_->cached_frames());
}

TEST_F(RenderNodeTest, DecoderOutputTimeGivesTheDelaySample) {
  Make();
  auto frame = Picture(0, 0, true, 0);
  frame->set_side_data(vDEC, static_cast<uint64_t>(now_ms_ - 7) * 1000000);
  Push(std::move(frame));
  auto early = Picture(3000, 0, false, 0);
  // A decoder time after now gives a negative delay: no sample.
  early->set_side_data(vDEC, static_cast<uint64_t>(now_ms_ + 5) * 1000000);
  Push(std::move(early));
  EXPECT_EQ(7, statistics()->decode_to_render_delay.Max(100000));
  EXPECT_EQ(7, statistics()->decode_to_render_delay.Min(100000));
}

TEST_F(RenderNodeTest, ScreenContentStreamIsCounted) {
  Make();
  context_.find_video_recv_subpipeline_context(kRenderPipelineId)
      ->screen_content = true;
  Push(Picture(0, 0, true, 0));
  EXPECT_EQ(1, statistics()->render_rate.Total());
}

TEST(RenderNodeOrderTest, WrapAroundOrder) {
  EXPECT_TRUE(NBRVideoRenderNode::TimestampBefore(1, 2));
  EXPECT_FALSE(NBRVideoRenderNode::TimestampBefore(2, 2));
  EXPECT_TRUE(NBRVideoRenderNode::TimestampBefore(0xFFFFFFF0u, 5));
  EXPECT_FALSE(NBRVideoRenderNode::TimestampBefore(5, 0xFFFFFFF0u));
  EXPECT_TRUE(NBRVideoRenderNode::TimestampBefore(0, 0x80000000u));
  EXPECT_FALSE(NBRVideoRenderNode::TimestampBefore(0x80000000u, 0));
}

}  // namespace nbr_video_render_node_test
}  // namespace nbr
