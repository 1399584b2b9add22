#include "media_engine/pipelines/nbr_video_encode_pipeline.h"

#include <gtest/gtest.h>

#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/pipelines/nbr_video_input_pipeline.h"
#include "media_engine/pipelines/nbr_video_tee.h"
#include "media_engine/video/nbr_video_input_node.h"
#include "media_engine/video/nbr_video_source_proxy.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace {

constexpr uint32_t kEncodeId = 7;
constexpr uint32_t kInputId = 6;

class VideoEncodePipelineTest : public ::testing::Test {
 protected:
  VideoEncodePipelineTest() {
    env_.context.add_video_send_pipeline(kEncodeId, 3, 1);
    config_ = std::make_shared<NBRVideoEncodePipelineConfig>(kEncodeId);
    input_config_ = std::make_shared<NBRVideoInputPipelineConfig>(kInputId);
  }
  void Build(int32_t mode, int32_t streams) {
    config_->mode = mode;
    config_->stream_count = streams;
    encode_.reset();
    encode_ = std::make_unique<NBRVideoEncodePipeline>(
        &env_.registry, &env_.context, "video_encode_pipeline_7", &env_.manager,
        config_);
  }
  std::unique_ptr<NBRVideoInputPipeline> Input(int32_t kind, int32_t streams) {
    input_config_->input_kind = kind;
    input_config_->stream_count = streams;
    return std::make_unique<NBRVideoInputPipeline>(
        &env_.registry, &env_.context, "video_input_pipeline_6", &env_.manager,
        input_config_);
  }
  NBRVideoEncodeBranch* EncodeBranch(size_t i) {
    return dynamic_cast<NBRVideoEncodeBranch*>(encode_->branch(i));
  }

  test::PipelineEnv env_;
  std::shared_ptr<NBRVideoEncodePipelineConfig> config_;
  std::shared_ptr<NBRVideoInputPipelineConfig> input_config_;
  std::unique_ptr<NBRVideoEncodePipeline> encode_;
};

TEST_F(VideoEncodePipelineTest, ModeOneThreeStreams) {
  auto attachment = std::make_shared<int>(1);
  config_->first_stream_attachment = attachment;
  Build(1, 3);
  EXPECT_EQ((std::vector<std::string>{"VPrA7", "PVFP"}),
            test::ChildNames(*encode_));
  ASSERT_EQ(3u, encode_->branch_count());
  NBRNode* vstp = encode_->pre_encode()->output_node();
  EXPECT_EQ("VSTP7", vstp->name());
  ASSERT_EQ(3u, vstp->output_ports().size());
  for (uint32_t i = 0; i < 3; ++i) {
    NBRVideoEncodeBranch* branch = EncodeBranch(i);
    ASSERT_NE(nullptr, branch);
    EXPECT_EQ("VEnc7_" + std::to_string(i), branch->encoder()->name());
    EXPECT_EQ("NPP7_" + std::to_string(i), branch->packetizer()->name());
    EXPECT_EQ("NFG7_" + std::to_string(i), branch->output_node()->name());
    EXPECT_EQ("VESO7_" + std::to_string(i), branch->stream_output()->name());
    EXPECT_EQ(
        static_cast<int32_t>(i),
        test::PortInt(vstp->output_ports()[i].get(), kPortKeyStreamIndex));
    EXPECT_EQ(branch->encoder(), vstp->output_ports()[i]->peer()->owner());
    // The send part gets the buffer itself: it is VSTO's last port.
    NBRNode* vsto = branch->output_tee();
    ASSERT_EQ(2u, vsto->output_ports().size());
    EXPECT_EQ(branch->packetizer(),
              vsto->output_ports().back()->peer()->owner());
    EXPECT_EQ(static_cast<int32_t>(kEncodeId),
              branch->encoder()->pipeline()->pipeline_id());
  }
  ASSERT_EQ(3u, env_.video_encode->seen.size());
  EXPECT_EQ(attachment, env_.video_encode->seen[0].first_stream_attachment);
  EXPECT_EQ(nullptr, env_.video_encode->seen[1].first_stream_attachment);
  EXPECT_FALSE(env_.video_encode->seen[0].encryption_on);
  EXPECT_EQ(nullptr, encode_->branch(0)->encryption());
}

TEST_F(VideoEncodePipelineTest, EncryptionNodesGetThePipeline) {
  config_->encryption_type = 2;
  Build(1, 2);
  for (size_t i = 0; i < 2; ++i) {
    NBRNode* nenc = encode_->branch(i)->encryption();
    ASSERT_NE(nullptr, nenc);
    EXPECT_EQ("NEnc", nenc->name());
    EXPECT_EQ(encode_.get(), nenc->pipeline());
    EXPECT_EQ(nenc, encode_->branch(i)->send_input_node());
  }
  EXPECT_TRUE(env_.video_encode->seen[0].encryption_on);
}

TEST_F(VideoEncodePipelineTest, ModeTwoSingleStream) {
  Build(2, 1);
  EXPECT_EQ((std::vector<std::string>{"VPrAE7"}), test::ChildNames(*encode_));
  ASSERT_EQ(1u, encode_->branch_count());
  auto* pass = dynamic_cast<NBRVideoPassThroughBranch*>(encode_->branch(0));
  ASSERT_NE(nullptr, pass);
  EXPECT_EQ("VEncE7_0", pass->encoder()->name());
  EXPECT_TRUE(env_.video_encode->seen[0].pass_through);
  EXPECT_EQ(pass->encoder(),
            encode_->first_preanalysis()->first_output_port()->peer()->owner());
}

TEST_F(VideoEncodePipelineTest, ModeTwoDecodesExtraStreams) {
  Build(2, 3);
  EXPECT_EQ((std::vector<std::string>{"VPrAE7", "VST7", "VeSD7", "PVFP"}),
            test::ChildNames(*encode_));
  EXPECT_NE(nullptr,
            dynamic_cast<NBRVideoPassThroughBranch*>(encode_->branch(0)));
  EXPECT_NE(nullptr, EncodeBranch(1));
  EXPECT_NE(nullptr, EncodeBranch(2));
  NBRNode* vst = test::FindChild(*encode_, "VST7");
  EXPECT_EQ(encode_->branch(0)->input_node(),
            vst->output_ports().back()->peer()->owner());
}

TEST_F(VideoEncodePipelineTest, ModeFourSecondPreanalysisFeedsBranchZero) {
  Build(4, 2);
  EXPECT_EQ((std::vector<std::string>{"VPrA7", "PVFP", "VPrA7", "VEncI7_0"}),
            test::ChildNames(*encode_));
  NBRNode* intermediate = test::FindChild(*encode_, "VEncI7_0");
  EXPECT_EQ(encode_->branch(0)->send_input_node(),
            intermediate->first_output_port()->peer()->owner());
  std::vector<NBRInputPort*> ports = encode_->input_ports_for(kInputId);
  ASSERT_EQ(2u, ports.size());
  EXPECT_EQ(encode_->first_preanalysis(), ports[0]->owner());
  EXPECT_EQ(encode_->second_preanalysis(), ports[1]->owner());
}

TEST_F(VideoEncodePipelineTest, PsnrFollowsContentAndMode) {
  struct Case {
    int32_t mode;
    int32_t content;
    bool psnr, screen_psnr;
    bool expected;
  } cases[] = {
      {1, 0, true, false, true}, {1, 1, true, false, false},
      {1, 1, false, true, true}, {2, true, true, true, false},
      {3, 0, true, true, false},
  };
  for (const Case& c : cases) {
    env_.context.find_video_send_subpipeline_context(kEncodeId)->content_type =
        c.content;
    env_.context.psnr_switch = c.psnr;
    env_.context.screen_psnr_switch = c.screen_psnr;
    Build(c.mode, 1);
    EXPECT_EQ(c.expected, encode_->psnr()) << c.mode << c.content;
  }
}

TEST_F(VideoEncodePipelineTest, PsnrBranchWiring) {
  env_.context.psnr_switch = true;
  Build(1, 1);
  NBRVideoEncodeBranch* branch = EncodeBranch(0);
  ASSERT_NE(nullptr, branch->metric_tee());
  EXPECT_EQ(branch->metric_tee(), branch->input_node());
  EXPECT_EQ("VMT7_0", branch->metric()->name());
  auto& tee_ports = branch->metric_tee()->output_ports();
  ASSERT_EQ(2u, tee_ports.size());
  EXPECT_EQ(2, test::PortInt(tee_ports[0].get(), kPortKeyMetricTee));
  EXPECT_EQ(3, test::PortInt(tee_ports[1].get(), kPortKeyMetricTee));
  auto& metric_in = branch->metric()->input_ports();
  ASSERT_EQ(2u, metric_in.size());
  EXPECT_EQ(4, test::PortInt(metric_in[0].get(), kPortKeyMetricInput));
  EXPECT_EQ(2, test::PortInt(metric_in[1].get(), kPortKeyMetricInput));
  // VSTO: metric, VESO, send part.
  auto& vsto = branch->output_tee()->output_ports();
  ASSERT_EQ(3u, vsto.size());
  EXPECT_EQ(branch->metric(), vsto[0]->peer()->owner());
  EXPECT_EQ(branch->packetizer(), vsto[2]->peer()->owner());
}

TEST_F(VideoEncodePipelineTest, LinkWithTransportPairsEveryStream) {
  Build(1, 3);
  // The send-side controller takes the streams' SSRCs from the network
  // context, as the parameter adaptors fill it.
  if (!env_.context.find_network_context(kEncodeId))
    env_.context.add_network_pipeline(kEncodeId, true, 3);
  env_.context.find_network_context(kEncodeId)->media_kind = 2;
  env_.context.find_network_context(kEncodeId)->ssrc_list = {0x71, 0x72, 0x73};
  NBRNetTransportPipeline transport(&env_.registry, &env_.context, "t",
                                    &env_.manager, nullptr, nullptr, nullptr,
                                    nullptr);
  EXPECT_FALSE(encode_->link(nullptr));
  ASSERT_TRUE(encode_->link(&transport));
  NBRNode* sscc = transport.send_side_controller();
  ASSERT_EQ(3u, NBRCountInputPorts(sscc, kEncodeId));
  for (size_t i = 0; i < 3; ++i) {
    NBROutputPort* out = encode_->branch(i)->output_node()->first_output_port();
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(static_cast<int32_t>(i), test::PortInt(out, kPortKeyStreamIndex));
    EXPECT_EQ(sscc, out->peer()->owner());
  }
  encode_->unlink(&transport);
  EXPECT_EQ(0u, NBRCountInputPorts(sscc, kEncodeId));
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(
        0u, NBRCountOutputPorts(encode_->branch(i)->output_node(), kEncodeId));
  }
}

TEST_F(VideoEncodePipelineTest, UnknownModeBuildsNothingAndLinkFails) {
  Build(9, 2);
  EXPECT_EQ(0u, encode_->child_count());
  EXPECT_EQ(0u, encode_->branch_count());
  EXPECT_TRUE(encode_->input_ports_for(kInputId).empty());
  NBRNetTransportPipeline transport(&env_.registry, &env_.context, "t",
                                    &env_.manager, nullptr, nullptr, nullptr,
                                    nullptr);
  test::LogCapture log;
  EXPECT_FALSE(encode_->link(&transport));
  EXPECT_TRUE(
      log.Contains("port size not match, pipeline id: 7"
                   ", output_port size: 0, input_port size: 2"));
  EXPECT_EQ(0u,
            NBRCountInputPorts(transport.send_side_controller(), kEncodeId));
}

TEST_F(VideoEncodePipelineTest, StatesReachBranchesAfterFront) {
  Build(1, 2);
  EXPECT_EQ(0, encode_->set_state(kReady));
  EXPECT_EQ(0, encode_->set_state(kPlaying));
  EXPECT_EQ(kPlaying, encode_->pre_encode()->output_node()->state());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(kPlaying, EncodeBranch(i)->encoder()->state());
    EXPECT_EQ(kPlaying, EncodeBranch(i)->output_node()->state());
  }
}

TEST_F(VideoEncodePipelineTest, FramesFanOutToEveryStream) {
  Build(1, 3);
  encode_->set_state(kReady);
  encode_->set_state(kPlaying);
  std::unique_ptr<NBRBuffer> frame = NBRBuffer::Create(kRawVideo);
  NBRNode* vstp = encode_->pre_encode()->input_node();
  // The streams end unlinked (1001 from the last FEC generator); what counts
  // is that every encoder got the frame.
  vstp->on_push(nullptr, frame);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(1, static_cast<test::RecordingNode*>(EncodeBranch(i)->encoder())
                     ->received);
  }
}

// The video input pipeline's kinds against the encode pipeline's modes.
TEST_F(VideoEncodePipelineTest, InputKindsLinkToEncodeModes) {
  struct Case {
    int32_t kind;
    int32_t streams;
    bool linked;
    size_t ports;
  } cases[] = {
      {1, 1, true, 1}, {2, 1, true, 1},  {3, 3, true, 3},
      {4, 1, true, 2}, {4, 2, false, 0},
  };
  for (const Case& c : cases) {
    Build(c.kind, c.kind == 3 ? c.streams : 2);
    auto input = Input(c.kind, c.streams);
    EXPECT_EQ(c.linked, input->link(encode_.get())) << c.kind;
    size_t out_ports = NBRCountOutputPorts(input->video_input(), kEncodeId) +
                       NBRCountOutputPorts(input->external_source(), kEncodeId);
    EXPECT_EQ(c.ports, out_ports) << c.kind;
    if (c.linked) {
      input->set_state(kReady);
      input->unlink(encode_.get());
      EXPECT_EQ(kReady, input->composite_state());
      EXPECT_EQ(0u,
                NBRCountOutputPorts(input->video_input(), kEncodeId) +
                    NBRCountOutputPorts(input->external_source(), kEncodeId));
      EXPECT_TRUE(encode_->input_ports_for(kInputId).size() > 0);
    }
  }
}

TEST_F(VideoEncodePipelineTest, InputKindFourLogsPortMismatch) {
  Build(4, 2);
  auto input = Input(4, 3);
  test::LogCapture log;
  EXPECT_FALSE(input->link(encode_.get()));
  EXPECT_TRUE(
      log.Contains("port size not match, pipeline id: 6"
                   ", output_port size: 4, input_port size: 2"));
  EXPECT_EQ(0u, NBRCountInputPorts(encode_->first_preanalysis(), kInputId));
}

TEST_F(VideoEncodePipelineTest, InputNodesAndSettings) {
  auto source = std::make_shared<NBRSharedVideoSource>();
  int holder = 0;
  source->frame_holder = &holder;
  input_config_->shared_source = source;
  input_config_->source_type = 3;
  auto input = Input(4, 1);
  EXPECT_EQ((std::vector<std::string>{"VInp6", "VeSScSS6"}),
            test::ChildNames(*input));
  ASSERT_EQ(1u, env_.video_input->seen.size());
  const VideoInputNodeParams& s = env_.video_input->seen[0];
  EXPECT_EQ(640, s.width);
  EXPECT_EQ(360, s.height);
  EXPECT_EQ(15, s.max_fps);
  EXPECT_EQ(4, s.pixel_format);
  EXPECT_EQ(3, s.source_kind);
  EXPECT_EQ(&holder, s.external_value);
  // Without a capture source of its own the external input is fed through
  // the pipeline's relay source.
  ASSERT_NE(nullptr, input->relay_source());
  EXPECT_EQ(input->relay_source(), s.external_source);
  EXPECT_FALSE(Input(1, 1)->link(nullptr));
  EXPECT_EQ(0u, Input(7, 1)->child_count());
}

}  // namespace
}  // namespace nbr
