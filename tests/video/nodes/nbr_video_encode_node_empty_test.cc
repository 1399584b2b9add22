#include "video/nodes/nbr_video_encode_node_empty.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video/nbr_video_stream_memory.h"
#include "tests/video/nodes/video_decode_test_doubles.h"
#include "tests/video/nodes/video_encode_test_doubles.h"
#include "video/nodes/nbr_video_encode_node.h"
#include "video/nodes/nbr_video_encode_node_factory.h"

namespace nbr {
namespace video_encode_test {

constexpr int32_t kEmptyPipelineId = 58;

class EmptyEncodeNodeTest : public ::testing::Test {
 protected:
  EmptyEncodeNodeTest()
      : context_(0),
        description_{kEmptyPipelineId, 6},
        pipeline_(nullptr, &context_, "vence", &manager_, &description_) {
    context_.add_video_send_pipeline(kEmptyPipelineId, 2, 2);
    send()->layer_configs.resize(2);
    for (EncodeLayerConfig& layer : send()->layer_configs) {
      layer.width = 320;
      layer.height = 180;
      layer.frame_rate = 15;
      layer.target_bitrate = 400000;
    }
    context_.video_settings().encode.camera_key_interval_ms = 0;
    for (int type : {3000, 3001, 3200, 3201})
      manager_.subscribe(&log_, NBRMessageFilter(type));
  }
  ~EmptyEncodeNodeTest() override {
    if (node_)
      node_->set_state(kNull);
    node_.reset();
    manager_.unsubscribe_all(&log_);
  }
  NBRVideoSendSubpipelineContext* send() {
    return context_.find_video_send_subpipeline_context(kEmptyPipelineId);
  }
  NBRVideoEncodeLayerStatistics& stats() {
    return *context_.find_sub_pipeline_statistics(kEmptyPipelineId)
                ->encode_layers[1];
  }
  void Make() {
    NBRVideoEncodeNodeSettings settings;
    settings.name = "VEncE58_1";
    settings.pipeline_id = kEmptyPipelineId;
    settings.stream_index = 1;
    node_ = std::make_unique<NBRVideoEmptyEncodeNode>(nullptr, settings);
    node_->set_clock_for_testing([this] { return now_ns_; });
    node_->set_pipeline(&pipeline_);
    NBRNode::connect(node_.get(), {}, &sink_, {}, 2);
    sink_.set_state(kReady);
    sink_.set_state(kPlaying);
    ASSERT_EQ(0, node_->set_state(kReady));
    ASSERT_EQ(0, node_->set_state(kPlaying));
  }
  // A unit of `ms` stream time.
  int32_t Push(int64_t ms,
               bool key,
               uint32_t composition = 0,
               uint8_t codec = 0,
               uint16_t tag = 0) {
    const uint8_t bytes[] = {
        0,    0,    0,    1,    static_cast<uint8_t>(key ? 0x65 : 0x41),
        0x88, 0x84, 0x21, 0x40, 0x11};
    auto unit = NBRBuffer::Create(kEncodedVideo);
    unit->set_timestamp_ns(ms * 1000000);
    unit->set_route_tag(tag);
    NBREncodedVideoInfo* info = unit->encoded_video_info();
    info->picture_type = key ? 1 : 2;
    info->codec_type = codec;
    info->composition_time = composition;
    info->width = 320;
    info->height = 180;
    unit->append_memory(StreamMemory::FromAnnexB(bytes, sizeof(bytes)));
    now_ns_ += 10000000;
    return node_->on_push(nullptr, unit);
  }
  std::vector<std::unique_ptr<NBRBuffer>> Units() { return sink_.Take(); }

  int64_t now_ns_ = int64_t{700} * 1000000000;
  NBRGlobalContext context_;
  NBRMessageManager manager_;
  NBRPipelineDescription description_;
  NBRPipeline pipeline_;
  video_decode_test::MessageLog log_;
  UnitSink sink_;
  std::unique_ptr<NBRVideoEmptyEncodeNode> node_;
};

TEST_F(EmptyEncodeNodeTest,
       FirstDeltaUnitAsksForAKeyFrameAndRoutesAreAnnounced) {
  Make();
  ASSERT_EQ(0, Push(1000, false));
  ASSERT_EQ(0, Push(1040, false));
  EXPECT_EQ(1, log_.Count(3200));
  EXPECT_EQ(1, node_->key_frame_requests_sent());
  std::vector<NBRMessage> request = log_.Of(3200);
  ASSERT_EQ(1u, request.size());
  EXPECT_EQ(1u, request[0].fields().get_uint32(3201).value_or(0));
  EXPECT_EQ(static_cast<uint32_t>(kEmptyPipelineId),
            request[0].fields().get_uint32(3).value_or(0));
  // The reset copied the bitrate without announcing it.
  EXPECT_EQ(0, log_.Count(3201));
  EXPECT_EQ(1, log_.Count(3001));
  EXPECT_EQ(1, log_.Count(3000));
  ASSERT_EQ(0, Push(1080, false, 0, 0, 7));
  EXPECT_EQ(2, log_.Count(3001));
  EXPECT_EQ(2, log_.Count(3000));
}

TEST_F(EmptyEncodeNodeTest, BitrateChangeIsAnnouncedAtTheNextUnit) {
  Make();
  ASSERT_EQ(0, Push(1000, true));
  {
    std::lock_guard<std::mutex> lock(send()->layer_configs_mutex);
    send()->layer_configs[1].target_bitrate = 250000;
  }
  EXPECT_EQ(0, log_.Count(3201));
  ASSERT_EQ(0, Push(1040, false));
  std::vector<NBRMessage> updates = log_.Of(3201);
  ASSERT_EQ(1u, updates.size());
  EXPECT_EQ(250000, updates[0].fields().get_int(3202).value_or(0));
  ASSERT_EQ(0, Push(1080, false));
  EXPECT_EQ(1, log_.Count(3201));
}

TEST_F(EmptyEncodeNodeTest, RtpClockFollowsUnitTimeAndCompositionOffsets) {
  Make();
  struct Step {
    int64_t ms;
    uint32_t composition;
    uint32_t rtp;
  };
  // Without offsets: ms x 90. The first offset starts the clock at offset x
  // 90; later units advance it by 90 per ms of unit time.
  const Step steps[] = {{1000, 0, 90000},
                        {1040, 0, 93600},
                        {1080, 20, 1800},
                        {1120, 0, 1800 + 40 * 90},
                        {1200, 33, 1800 + 120 * 90}};
  for (const Step& s : steps)
    ASSERT_EQ(0, Push(s.ms, s.ms == 1000, s.composition));
  std::vector<std::unique_ptr<NBRBuffer>> units = Units();
  ASSERT_EQ(5u, units.size());
  for (size_t i = 0; i < units.size(); ++i)
    EXPECT_EQ(steps[i].rtp, units[i]->encoded_video_info()->rtp_timestamp) << i;
}

TEST_F(EmptyEncodeNodeTest, FrameIdsQpAndInactiveLayer) {
  Make();
  ASSERT_EQ(0, Push(1000, true));
  ASSERT_EQ(0, Push(1040, false, 0, /*codec=*/1));
  {
    std::lock_guard<std::mutex> lock(send()->layer_configs_mutex);
    send()->layer_configs[1].active = 0;
  }
  EXPECT_EQ(1002, Push(1080, false));
  EXPECT_EQ(1, stats().layer_off_drops.load());
  {
    std::lock_guard<std::mutex> lock(send()->layer_configs_mutex);
    send()->layer_configs[1].active = 1;
  }
  ASSERT_EQ(0, Push(1120, false));
  std::vector<std::unique_ptr<NBRBuffer>> units = Units();
  ASSERT_EQ(3u, units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const NBREncodedVideoInfo* info = units[i]->encoded_video_info();
    EXPECT_EQ(static_cast<int64_t>(i), info->frame_descriptor.frame_number);
    EXPECT_EQ(0, info->frame_descriptor.temporal_layer_id);
    // One simulcast stream: spatial index 0.
    EXPECT_EQ(0, info->frame_descriptor.layer_id);
  }
  EXPECT_EQ(4,
            units[0]->encoded_video_info()->frame_descriptor.descriptor_kind);
  EXPECT_EQ(0,
            units[1]->encoded_video_info()->frame_descriptor.descriptor_kind);
  // Not H.264: QP 0.
  EXPECT_EQ(0, units[1]->encoded_video_info()->quantizer);
  EXPECT_EQ(1, stats().key_frames.load());
  EXPECT_EQ(2, stats().delta_frames.load());
}

TEST_F(EmptyEncodeNodeTest, UnitBeforeInitialisationIsRefused) {
  NBRVideoEncodeNodeSettings settings;
  settings.pipeline_id = kEmptyPipelineId;
  NBRVideoEmptyEncodeNode node(nullptr, settings);
  std::unique_ptr<NBRBuffer> unit = NBRBuffer::Create(kEncodedVideo);
  EXPECT_EQ(1001, node.on_push(nullptr, unit));
  std::unique_ptr<NBRBuffer> none;
  EXPECT_EQ(1003, node.on_push(nullptr, none));
}

TEST(EncodeNodeFactoryTest, PassThroughFlagSelectsTheNode) {
  NBRVideoEncodeNodeFactory factory;
  NBRVideoEncodeNodeSettings settings;
  settings.name = "VEnc1_0";
  std::unique_ptr<NBRNode> full = factory.create(&settings);
  std::unique_ptr<NBRNode> second = factory.create(&settings);
  EXPECT_NE(nullptr, dynamic_cast<NBRVideoEncodeNode*>(full.get()));
  EXPECT_NE(full.get(), second.get());
  settings.pass_through = true;
  settings.hw_video_context = std::make_shared<int>(1);
  std::unique_ptr<NBRNode> empty = factory.create(&settings);
  EXPECT_NE(nullptr, dynamic_cast<NBRVideoEmptyEncodeNode*>(empty.get()));
  EXPECT_NE(nullptr,
            dynamic_cast<NBRVideoEncodeNode*>(factory.create(nullptr).get()));
  const std::vector<uint32_t> codecs = factory.supported_codecs();
  EXPECT_EQ(GetSupportedVideoEncoderConfigs(), codecs);
  EXPECT_FALSE(codecs.empty());
}

}  // namespace video_encode_test
}  // namespace nbr
