#include "media_engine/pipelines/nbr_video_decode_pipeline.h"

#include <gtest/gtest.h>

#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/pipelines/nbr_video_output_pipeline.h"
#include "media_engine/video_jitter_buffer/nbr_net_video_jitter_buffer_node.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace {

constexpr uint32_t kDecodeId = 21;
constexpr uint32_t kOutputId = 22;

class VideoDecodePipelineTest : public ::testing::Test {
 protected:
  VideoDecodePipelineTest() {
    env_.context.add_video_recv_pipeline(kDecodeId, false);
    config_ = std::make_shared<NBRVideoDecodePipelineConfig>(kDecodeId);
    output_config_ = std::make_shared<NBRVideoOutputPipelineConfig>(kOutputId);
  }
  void Build() {
    decode_ = std::make_unique<NBRVideoDecodePipeline>(
        &env_.registry, &env_.context, "video_decode_pipeline_21",
        &env_.manager, config_);
    output_ = std::make_unique<NBRVideoOutputPipeline>(
        &env_.registry, &env_.context, "video_output_pipeline_22",
        &env_.manager, output_config_);
  }

  test::PipelineEnv env_;
  std::shared_ptr<NBRVideoDecodePipelineConfig> config_;
  std::shared_ptr<NBRVideoOutputPipelineConfig> output_config_;
  std::unique_ptr<NBRVideoDecodePipeline> decode_;
  std::unique_ptr<NBRVideoOutputPipeline> output_;
};

TEST_F(VideoDecodePipelineTest, CodecNamesMapToJitterBufferTypes) {
  struct Case {
    const char* name;
    int32_t type;
  } cases[] = {{"H264", 3}, {"VexoVC1", 4}, {"H265", 4},
               {"VP8", 0},  {"h264", 0},    {"H264 ", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(c.type, NBRVideoCodecTypeForName(c.name)) << c.name;

  auto* recv = env_.context.find_video_recv_subpipeline_context(kDecodeId);
  recv->codec_list = {{96, "H264", {{"profile", "a"}, {"profile", "b"}}},
                      {98, "VexoVC1", {}},
                      {100, "VP8", {}}};
  auto receive_context = std::make_shared<int>(5);
  config_->receive_context = receive_context;
  Build();
  EXPECT_EQ(receive_context, recv->receive_context);
  auto* jb = dynamic_cast<NBRNetVideoJitterBufferNode*>(
      test::FindChild(*decode_, "NVJb"));
  ASSERT_NE(nullptr, jb);
  auto types = jb->payload_types();
  ASSERT_EQ(3u, types.size());
  EXPECT_EQ(3, types[96].codec_type);
  EXPECT_EQ("a", types[96].parameters["profile"]);  // first value wins
  EXPECT_EQ(4, types[98].codec_type);
  EXPECT_EQ(0, types[100].codec_type);
  EXPECT_EQ(2000, jb->settings().max_playout_delay_ms);
}

TEST_F(VideoDecodePipelineTest, NodesByMode) {
  struct Case {
    int32_t mode;
    int32_t encryption;
    std::vector<std::string> nodes;
  } cases[] = {
      {1, 0, {"PkRc", "NVJb", "VDec"}},
      {2, 5, {"PkRc", "NVJb", "VeSSi"}},
      {3, 2, {"PkRc", "NVJb", "NEncD", "VeST", "VeSPS", "VDec"}},
  };
  for (const Case& c : cases) {
    config_->mode = c.mode;
    config_->encryption_type = c.encryption;
    Build();
    EXPECT_EQ(c.nodes, test::ChildNames(*decode_)) << c.mode;
    decode_.reset();
    output_.reset();
  }
}

TEST_F(VideoDecodePipelineTest, ModeThreeChainIsWired) {
  config_->mode = 3;
  config_->encryption_type = 2;
  Build();
  NBRNode* tee = test::FindChild(*decode_, "VeST");
  ASSERT_NE(nullptr, tee);
  ASSERT_EQ(2u, tee->output_ports().size());
  EXPECT_EQ(test::FindChild(*decode_, "VeSPS"),
            tee->output_ports()[0]->peer()->owner());
  EXPECT_EQ(kLinkPush, tee->output_ports()[0]->link_kind());
  EXPECT_EQ(decode_->decoder(), tee->output_ports()[1]->peer()->owner());
  EXPECT_EQ(kLinkPull, tee->output_ports()[1]->link_kind());
  NBRNode* decryption = test::FindChild(*decode_, "NEncD");
  ASSERT_NE(nullptr, decryption);
  ASSERT_NE(nullptr, decryption->first_output_port());
  EXPECT_EQ(tee, decryption->first_output_port()->peer()->owner());
}

TEST_F(VideoDecodePipelineTest, LinkAndUnlinkWithOutput) {
  Build();
  EXPECT_FALSE(decode_->link(nullptr));
  EXPECT_FALSE(decode_->link(decode_.get()));
  ASSERT_TRUE(decode_->link(output_.get()));
  NBRNode* render = output_->render_node();
  ASSERT_EQ(1u, render->input_ports().size());
  EXPECT_EQ(decode_->decoder(), render->input_ports()[0]->peer()->owner());
  EXPECT_EQ(static_cast<int64_t>(kDecodeId),
            NBRPortPipelineId(render->input_ports()[0].get()));

  decode_->unlink(output_.get());
  EXPECT_EQ(0u, NBRCountOutputPorts(decode_->decoder(), kOutputId));
  // No stray port is left on the output side.
  EXPECT_TRUE(render->input_ports().empty());
}

TEST_F(VideoDecodePipelineTest, ModeTwoLinkLogsSizeMismatch) {
  config_->mode = 2;
  Build();
  test::LogCapture log;
  EXPECT_FALSE(decode_->link(output_.get()));
  EXPECT_TRUE(
      log.Contains("port size not match, pipeline id: 21"
                   ", output_port size: 0, input_port size: 1"));
  EXPECT_TRUE(output_->render_node()->input_ports().empty());
}

TEST_F(VideoDecodePipelineTest, OutputWithoutRenderNode) {
  output_config_->output_kind = 2;
  Build();
  EXPECT_EQ(0u, output_->child_count());
  EXPECT_TRUE(output_->input_port_for(kDecodeId).empty());
  EXPECT_TRUE(output_->link(decode_.get()));
  EXPECT_FALSE(decode_->link(output_.get()));
  EXPECT_EQ(0u, NBRCountOutputPorts(decode_->decoder(), kOutputId));
}

TEST_F(VideoDecodePipelineTest, SurfaceReachesDecoder) {
  Build();
  int surface = 0;
  decode_->set_decoder_surface(&surface);
  EXPECT_EQ(&surface,
            static_cast<test::RecordingNode*>(decode_->decoder())->surface_);
  config_->mode = 2;
  Build();
  decode_->set_decoder_surface(&surface);  // no decoder: nothing happens
}

TEST_F(VideoDecodePipelineTest, TransportFeedsPacketRecovery) {
  Build();
  NBRNetTransportPipeline transport(&env_.registry, &env_.context, "t",
                                    &env_.manager, nullptr, nullptr, nullptr,
                                    nullptr);
  ASSERT_TRUE(transport.link(decode_.get()));
  EXPECT_EQ(1u, NBRCountInputPorts(decode_->packet_recovery(), kDecodeId));
  EXPECT_EQ(decode_->packet_recovery(), transport.remote_controller(kDecodeId)
                                            ->first_output_port()
                                            ->peer()
                                            ->owner());
  transport.unlink(decode_.get());
  EXPECT_EQ(0u, NBRCountInputPorts(decode_->packet_recovery(), kDecodeId));
}

}  // namespace
}  // namespace nbr
