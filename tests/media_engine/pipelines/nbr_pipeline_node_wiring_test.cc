// The network transport pipeline built from the built-in factory table gets
// the real RTCP nodes: the pipeline's settings records reach their
// factories, stream registration binds them, and the callbacks the pipeline
// installs fire on parsed RTCP.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "media_engine/audio_jitter_buffer/nbr_net_audio_jitter_buffer_node.h"
#include "media_engine/congestion_control/nbr_congestion_controller_nodes.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_buffer.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/pipelines/nbr_builtin_node_factories.h"
#include "media_engine/pipelines/nbr_net_transport_pipeline.h"
#include "media_engine/pipelines/nbr_pipeline_config.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "media_engine/rtp_rtcp/nack.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_recv_node.h"
#include "media_engine/rtp_rtcp/nbr_net_rtcp_send_node.h"
#include "media_engine/rtp_rtcp/rtcp_packet.h"

namespace nbr {
namespace {

constexpr uint32_t kWiringSendId = 7;
constexpr uint32_t kWiringSendSsrc = 0x1234;

class PipelineNodeWiringTest : public ::testing::Test {
 protected:
  PipelineNodeWiringTest() : context_(0) {
    RegisterBuiltinNodeFactories(&registry_);
    context_.add_audio_send_pipeline(static_cast<int32_t>(kWiringSendId));
    NBRNetworkContext* network = context_.find_network_context(kWiringSendId);
    EXPECT_NE(nullptr, network);
    if (network) {
      network->media_kind = 1;
      network->is_sender = true;
      network->ssrc_list = {kWiringSendSsrc};
      network->ssrc = kWiringSendSsrc;
      network->rtcp_ssrcs = {kWiringSendSsrc};
    }
    transport_ = std::make_unique<NBRNetTransportPipeline>(
        &registry_, &context_, "net_transport_pipeline", &manager_, nullptr,
        nullptr, nullptr, nullptr);
  }

  ~PipelineNodeWiringTest() override { transport_.reset(); }

  // A NACK from the remote end for the send stream's SSRC, as the transport
  // node hands it over.
  int32_t ProcessNack(NBRNetRtcpRecvNode* recv,
                      const std::vector<uint16_t>& numbers) {
    Nack nack;
    nack.SetSenderSsrc(0x5555);
    nack.SetMediaSsrc(kWiringSendSsrc);
    nack.SetPacketIds(numbers);
    CompoundPacket compound;
    compound.Append(&nack);
    rtc::CopyOnWriteBuffer octets = compound.BuildBuffer();
    std::unique_ptr<NBRBuffer> buffer = NBRBuffer::Create(6);
    buffer->network_info()->pipeline_ids.insert(kWiringSendId);
    auto memory = std::make_unique<NBRCpuMemory>(octets.size() + 1);
    memory->append(octets.data(), octets.size());
    buffer->append_memory(std::move(memory));
    return recv->ProcessForTesting(*buffer);
  }

  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  std::unique_ptr<NBRNetTransportPipeline> transport_;
};

TEST_F(PipelineNodeWiringTest, TransportPipelineGetsRealRtcpNodes) {
  EXPECT_NE(nullptr,
            dynamic_cast<NBRNetRtcpSendNode*>(transport_->rtcp_send_node()));
  EXPECT_NE(nullptr,
            dynamic_cast<NBRNetRtcpRecvNode*>(transport_->rtcp_recv_node()));
  // Reached through the interfaces the pipeline uses.
  EXPECT_NE(nullptr,
            dynamic_cast<NBRRtcpSendNodeOps*>(transport_->rtcp_send_node()));
  EXPECT_NE(nullptr,
            dynamic_cast<NBRRtcpReceiveNodeOps*>(transport_->rtcp_recv_node()));
}

TEST_F(PipelineNodeWiringTest,
       SendStreamBindsRtcpNodesAndNackReachesController) {
  auto* send = dynamic_cast<NBRNetRtcpSendNode*>(transport_->rtcp_send_node());
  auto* recv = dynamic_cast<NBRNetRtcpRecvNode*>(transport_->rtcp_recv_node());
  auto* controller = dynamic_cast<NBRNetSendSideCongestionControllerNode*>(
      transport_->send_side_controller());
  ASSERT_NE(nullptr, send);
  ASSERT_NE(nullptr, recv);
  ASSERT_NE(nullptr, controller);

  // Before the stream is registered the NACK's SSRC belongs to nobody.
  EXPECT_NE(0, ProcessNack(recv, {100}));

  NBRAudioSendPipelineConfig config(kWiringSendId);
  ASSERT_NE(nullptr, transport_->add_send_stream(config));
  // One RTCP sender per SSRC of the stream; the receive node is bound too.
  EXPECT_EQ(1u, send->SenderCount(kWiringSendId));
  EXPECT_FALSE(send->AddPipeline(kWiringSendId));

  // The pipeline's NACK callback forwards to the send-side controller.
  EXPECT_EQ(0, ProcessNack(recv, {100, 101}));

  transport_->remove_send_stream(kWiringSendId);
  EXPECT_EQ(0u, send->SenderCount(kWiringSendId));
  // Unbound again: the next NACK finds no stream and no callback runs.
  EXPECT_NE(0, ProcessNack(recv, {102}));
}

// Foreign or missing records give default parameters instead of being read
// as the node's own.
TEST(PipelineNodeWiringFactoryTest, RtcpFactoriesAcceptSettingsRecords) {
  NBRNetRtcpSendNodeFactory send_factory;
  NBRNetRtcpRecvNodeFactory recv_factory;
  NBRRtcpSendNodeSettings send_settings;
  NBRRtcpRecvNodeSettings recv_settings;
  NBRAudioJitterBufferNodeSettings foreign;
  RtcpSendNodeParams send_params;
  RtcpRecvNodeParams recv_params;
  for (void* argument :
       std::vector<void*>{nullptr, &send_settings, &foreign, &send_params}) {
    std::unique_ptr<NBRNode> node = send_factory.create(argument);
    EXPECT_NE(nullptr, dynamic_cast<NBRNetRtcpSendNode*>(node.get()));
  }
  for (void* argument :
       std::vector<void*>{nullptr, &recv_settings, &foreign, &recv_params}) {
    std::unique_ptr<NBRNode> node = recv_factory.create(argument);
    EXPECT_NE(nullptr, dynamic_cast<NBRNetRtcpRecvNode*>(node.get()));
  }
}

// The audio receive pipeline's record reaches the jitter buffer as its
// pipeline id; a foreign record is not read as a configuration.
TEST(PipelineNodeWiringFactoryTest, AudioJitterBufferFactoryAcceptsRecords) {
  AudioJitterBufferNodeFactory factory;
  NBRAudioJitterBufferNodeSettings settings;
  settings.pipeline_id = 42;
  settings.enable_jb_hold_in_dtx = true;
  AudioJitterBufferConfig config;
  config.pipeline_id = 43;
  NBRRtcpSendNodeSettings foreign;
  struct Case {
    void* argument;
    uint32_t pipeline_id;
  } cases[] = {{&settings, 42}, {&config, 43}, {&foreign, 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    std::unique_ptr<NBRNode> node = factory.create(c.argument);
    auto* jitter_buffer =
        dynamic_cast<NBRNetAudioJitterBufferNode*>(node.get());
    ASSERT_NE(nullptr, jitter_buffer);
    EXPECT_EQ(c.pipeline_id, jitter_buffer->config().pipeline_id);
    EXPECT_EQ(c.argument == &settings,
              jitter_buffer->config().enable_jb_hold_in_dtx);
  }
}

}  // namespace
}  // namespace nbr
