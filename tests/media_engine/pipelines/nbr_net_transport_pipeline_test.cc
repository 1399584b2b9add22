#include "media_engine/pipelines/nbr_net_transport_pipeline.h"

#include <gtest/gtest.h>

#include "media_engine/pipelines/nbr_audio_receive_pipeline.h"
#include "media_engine/pipelines/nbr_audio_send_pipeline.h"
#include "media_engine/pipelines/nbr_video_decode_pipeline.h"
#include "media_engine/pipelines/nbr_video_encode_pipeline.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_recv_node.h"
#include "media_engine/transport/nbr_net_reliable_message_node.h"
#include "media_engine/transport/nbr_net_transport_node.h"
#include "media_engine/transport/rtp_transport.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/pipelines/pipeline_test_support.h"

namespace nbr {
namespace {

class NetTransportPipelineTest : public ::testing::Test {
 protected:
  NetTransportPipelineTest()
      : transport_(&env_.registry,
                   &env_.context,
                   "net_transport_pipeline",
                   &env_.manager,
                   nullptr,
                   nullptr,
                   nullptr,
                   nullptr) {
    transport_.set_state(kReady);
    transport_.set_state(kPlaying);
  }

  std::unique_ptr<NBRAudioReceivePipeline> MakeAudioReceive(uint32_t id) {
    env_.context.add_audio_recv_pipeline(static_cast<int32_t>(id));
    auto config = std::make_shared<NBRAudioReceivePipelineConfig>(id);
    return std::make_unique<NBRAudioReceivePipeline>(
        &env_.registry, &env_.context,
        NBRPipelineName("audio_recv_pipeline", id), &env_.manager, config);
  }

  test::PipelineEnv env_;
  NBRNetTransportPipeline transport_;
};

TEST_F(NetTransportPipelineTest, SharedNodesAndInnerLinks) {
  EXPECT_EQ(kPipelineTypeNetTransport, transport_.pipeline_type());
  EXPECT_EQ(0, transport_.pipeline_id());
  EXPECT_EQ((std::vector<std::string>{"SSCC", "NTra", "NRtS", "NRtR", "NRM"}),
            test::ChildNames(transport_));
  NBRNode* ntra = transport_.transport_node();
  ASSERT_EQ(2u, ntra->input_ports().size());
  EXPECT_EQ(kTransportFromSendSideController,
            test::PortInt(ntra->input_ports()[0].get(), kPortKeyTransportRole));
  EXPECT_EQ(kTransportFromRtcpSend,
            test::PortInt(ntra->input_ports()[1].get(), kPortKeyTransportRole));
  ASSERT_EQ(1u, ntra->output_ports().size());
  EXPECT_EQ(
      kTransportToRtcpReceive,
      test::PortInt(ntra->output_ports()[0].get(), kPortKeyTransportRole));
  EXPECT_EQ(kLinkPush, ntra->output_ports()[0]->link_kind());
  EXPECT_TRUE(transport_.reliable_message_node()->output_ports().empty());
  // The seven RTCP receive callbacks, in order.
  EXPECT_EQ((std::vector<std::string>{"cb:qos", "cb:nack", "cb:remb", "cb:loss",
                                      "cb:rr", "cb:twcc", "cb:xr"}),
            env_.events);
  EXPECT_TRUE(
      dynamic_cast<NBRNetTransportNode*>(ntra)->has_send_over_callback());
}

TEST_F(NetTransportPipelineTest, RtcpCallbacksReachControllerAndSendNode) {
  auto* recv = dynamic_cast<test::RtcpRecvNode*>(transport_.rtcp_recv_node());
  ASSERT_NE(nullptr, recv);
  // A sender QoS record reaches the send-side controller's report
  // statistics, whose source count the node stores.
  NBRSenderQosRecord record;
  record.info.sender_ssrc = 0x51;
  record.info.media_ssrc = 0x52;
  record.info.media_target_bitrate_kbps = 300;
  record.now_ms = 1000;
  recv->qos(reinterpret_cast<const uint8_t*>(&record), sizeof(record));
  EXPECT_EQ(
      1, env_.context.network_statistics_group().report_block_sources.load());
  recv->xr(1, nullptr);
  EXPECT_EQ("NRtS:xr", env_.events.back());
}

TEST_F(NetTransportPipelineTest, ReceiveStreamsHaveOwnControllersAndGates) {
  auto a = MakeAudioReceive(7);
  auto b = MakeAudioReceive(8);
  ASSERT_TRUE(transport_.link(a.get()));
  ASSERT_TRUE(transport_.link(b.get()));
  ASSERT_NE(nullptr, test::FindChild(transport_, "NRCC7"));
  ASSERT_NE(nullptr, test::FindChild(transport_, "NRCC8"));
  NBRNode* nrcc7 = transport_.remote_controller(7);
  NBRNode* nrcc8 = transport_.remote_controller(8);
  // The gate is closed until the track plays.
  EXPECT_FALSE(nrcc7->output_ports()[0]->active());
  EXPECT_EQ(
      3, test::PortInt(nrcc7->output_ports()[0].get(), kPortKeyTransportRole));

  a->set_state(kReady);
  a->set_state(kPlaying);
  b->set_state(kReady);
  b->set_state(kPlaying);
  EXPECT_EQ(0, transport_.set_receive_active(7, kPlaying));
  EXPECT_EQ(0, transport_.set_receive_active(8, kPlaying));
  // The controllers process packets on their task queue; the gate is the
  // active flag of each controller's output port.
  EXPECT_TRUE(nrcc7->output_ports()[0]->active());
  EXPECT_TRUE(nrcc8->output_ports()[0]->active());
  // Closing 7's gate stops its packets only.
  EXPECT_EQ(0, transport_.set_receive_active(7, kPaused));
  EXPECT_FALSE(nrcc7->output_ports()[0]->active());
  EXPECT_TRUE(nrcc8->output_ports()[0]->active());

  // A send pipeline id has no controller.
  EXPECT_EQ(1, transport_.set_receive_active(99, kPlaying));
}

TEST_F(NetTransportPipelineTest, UnlinkLeavesNoPortOfTheStream) {
  auto a = MakeAudioReceive(7);
  ASSERT_TRUE(transport_.link(a.get()));
  EXPECT_EQ(1u, NBRCountOutputPorts(transport_.transport_node(), 7));
  EXPECT_EQ(1u, NBRCountInputPorts(a->packet_recovery(), 7));
  transport_.unlink(a.get());
  EXPECT_EQ(0u, NBRCountOutputPorts(transport_.transport_node(), 7));
  EXPECT_EQ(0u, NBRCountInputPorts(a->packet_recovery(), 7));
  EXPECT_EQ(nullptr, transport_.remote_controller(7));
  EXPECT_EQ(nullptr, test::FindChild(transport_, "NRCC7"));
  EXPECT_EQ("NRtR-7", env_.events.back());
  a.reset();
  EXPECT_EQ(5u, transport_.child_count());
}

TEST_F(NetTransportPipelineTest, LinkRefusesOtherKindsWithoutChange) {
  EXPECT_FALSE(transport_.link(nullptr));
  env_.context.add_audio_send_pipeline(3);
  auto send = std::make_unique<NBRAudioSendPipeline>(
      &env_.registry, &env_.context, "audio_send_pipeline_3", &env_.manager,
      std::make_shared<NBRAudioSendPipelineConfig>(3));
  EXPECT_FALSE(transport_.link(send.get()));
  EXPECT_EQ(0u, transport_.remote_controller_count());
  EXPECT_EQ(1u, transport_.transport_node()->output_ports().size());
}

TEST_F(NetTransportPipelineTest, RegistrationOrder) {
  NBRAudioSendPipelineConfig config(5);
  vexo::RtpTransport transport_object(true);
  env_.context.add_network_pipeline(5, true, 1);
  // The send-side controller registers the stream's SSRC from the network
  // context, as the parameter adaptors fill it.
  env_.context.find_network_context(5)->ssrc_list = {0x505};
  config.rtp_transport = &transport_object;
  config.observer = std::make_shared<NBRReliableMessageObserver>();
  config.screen = true;
  env_.events.clear();
  NBRInputPort* port = transport_.add_send_stream(config);
  ASSERT_NE(nullptr, port);
  EXPECT_EQ(5, test::PortInt(port, kPortKeyPipelineId));
  EXPECT_TRUE(port->find_param(kPortKeyScreen)->AsBool());
  EXPECT_EQ((std::vector<std::string>{"NRtR+5", "NRtS+5"}), env_.events);
  auto* ntra = dynamic_cast<NBRNetTransportNode*>(transport_.transport_node());
  EXPECT_EQ(&transport_object, ntra->rtp_transport(5));
  auto* nrm = dynamic_cast<NBRNetReliableMessageNode*>(
      transport_.reliable_message_node());
  EXPECT_EQ(config.observer, nrm->observer(5));

  env_.events.clear();
  transport_.remove_send_stream(5);
  EXPECT_EQ((std::vector<std::string>{"NRtS-5s", "NRtR-5"}), env_.events);
  EXPECT_EQ(nullptr, ntra->rtp_transport(5));
  EXPECT_FALSE(nrm->has_observer_entry(5));
  EXPECT_EQ(0u, NBRCountInputPorts(transport_.send_side_controller(), 5));
}

TEST_F(NetTransportPipelineTest, SendLayersOnePortPerStreamOneRegistration) {
  NBRVideoEncodePipelineConfig config(9);
  config.stream_count = 3;
  env_.context.add_network_pipeline(9, true, 3);
  env_.context.find_network_context(9)->ssrc_list = {0x901, 0x902, 0x903};
  env_.events.clear();
  std::vector<NBRInputPort*> ports = transport_.add_send_layers(config);
  ASSERT_EQ(3u, ports.size());
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(9, test::PortInt(ports[i], kPortKeyPipelineId));
    EXPECT_EQ(static_cast<int32_t>(i),
              test::PortInt(ports[i], kPortKeyStreamIndex));
  }
  EXPECT_EQ((std::vector<std::string>{"NRtR+9", "NRtS+9"}), env_.events);
  transport_.remove_send_layers(9);
  EXPECT_EQ(0u, NBRCountInputPorts(transport_.send_side_controller(), 9));
}

TEST_F(NetTransportPipelineTest, PriorityTaskRunsOnlyOnChange) {
  env_.context.config().transport_thread_priority = -100;
  transport_.update_send_side_params();
  EXPECT_EQ(0, transport_.priority_task_count());
  env_.context.config().transport_thread_priority = 2;
  transport_.update_send_side_params();
  EXPECT_EQ(1, transport_.priority_task_count());
  EXPECT_EQ(2, transport_.applied_priority());
  transport_.update_send_side_params();
  EXPECT_EQ(1, transport_.priority_task_count());
}

TEST_F(NetTransportPipelineTest, UpdateRtpTransportOfUnknownStreamLogs) {
  test::LogCapture log;
  transport_.update_rtp_transport(42, nullptr);
  EXPECT_TRUE(log.Contains(
      "fatal error, update rtp transport in transport_node_ failed."));
}

TEST(NetTransportPipelineMissingFactories, BuildsWithoutNodesAndRefusesLinks) {
  NBRNodeFactoryRegistry empty;
  NBRGlobalContext context(0);
  NBRMessageManager manager;
  test::LogCapture log;
  NBRNetTransportPipeline transport(&empty, &context, "net_transport_pipeline",
                                    &manager, nullptr, nullptr, nullptr,
                                    nullptr);
  EXPECT_TRUE(log.Contains("cannot find node factory for name: transport"));
  EXPECT_EQ(0u, transport.child_count());
  NBRAudioSendPipelineConfig config(1);
  EXPECT_EQ(nullptr, transport.add_send_stream(config));
  transport.remove_send_stream(1);
  EXPECT_EQ(1, transport.set_receive_active(1, kPlaying));
}

}  // namespace
}  // namespace nbr
