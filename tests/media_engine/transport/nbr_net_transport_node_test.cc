#include "media_engine/transport/nbr_net_transport_node.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_message_manager.h"
#include "media_engine/nbr_network_context.h"
#include "media_engine/nbr_pipeline.h"
#include "media_engine/nbr_pipeline_common.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_net_transport_node_test {

constexpr uint32_t kTnPipeline = 9;
constexpr uint32_t kTnFecSsrc = 0xFEC0;
constexpr uint32_t kTnMediaSsrc = 0x1234;

class TnTestClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ns; }
  int64_t now_ns = int64_t{4321} * 1000000;
};

class TnTestSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    buffers.push_back(std::move(buffer));
    return 0;
  }
  std::vector<std::unique_ptr<NBRBuffer>> buffers;
};

NBRPortParams TnRole(int32_t role, uint32_t pipeline_id = 0) {
  NBRPortParams params = NBRPipelineIdParams(pipeline_id);
  params[kPortKeyTransportRole] = NbrMessageValue::FromInt32(role);
  return params;
}

class TransportNodeFixture : public ::testing::Test {
 protected:
  TransportNodeFixture()
      : context_(0),
        pipeline_(&registry_, &context_, "net", &manager_, &description_) {
    registry_.set("transport", std::make_unique<NBRNetTransportNodeFactory>());
    context_.add_network_pipeline(kTnPipeline, false, 1);
    NBRNetworkContext* network = context_.find_network_context(kTnPipeline);
    network->media_kind = 2;
    network->ssrc_list = {kTnFecSsrc};
    network->extension_map = {{5, 3}, {58, 6}};
    NBRNetTransportNodeSettings settings;
    settings.clock = clock_;
    node_ = static_cast<NBRNetTransportNode*>(
        pipeline_.create_node("NTra", "transport", &settings));
  }

  // The fixed ports, the callback and the receive port of kTnPipeline.
  void Wire() {
    ASSERT_TRUE(NBRNode::connect(&rtcp_source_, {}, node_,
                                 TnRole(kTransportFromRtcpSend), kLinkPush));
    ASSERT_TRUE(NBRNode::connect(&rtp_source_, {}, node_,
                                 TnRole(kTransportFromSendSideController),
                                 kLinkPush));
    ASSERT_TRUE(NBRNode::connect(node_, TnRole(kTransportToRtcpReceive),
                                 &rtcp_sink_, {}, kLinkPush));
    ASSERT_TRUE(NBRNode::connect(
        node_, TnRole(kTransportToRemoteController, kTnPipeline), &rtp_sink_,
        {}, kLinkPush));
    node_->set_send_over_callback(
        [this](uint16_t value, const NBRSentPacketInfo& info) {
          sent_.push_back(info);
          EXPECT_EQ(value, 1);
        });
    rtcp_sink_.set_ports_active(true);
    rtp_sink_.set_ports_active(true);
  }

  void Play() {
    ASSERT_EQ(node_->set_state(kReady), 0);
    ASSERT_EQ(node_->set_state(kPlaying), 0);
    node_->set_ports_active(true);
  }

  NBRNetRtpPacket Packet(uint32_t ssrc) {
    NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
    packet.SetSsrc(ssrc);
    packet.SetSequenceNumber(77);
    return packet;
  }

  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  NBRPipelineDescription description_{0, 10};
  TnTestSink rtcp_source_, rtp_source_, rtcp_sink_, rtp_sink_;
  NBRPipeline pipeline_;
  std::shared_ptr<TnTestClock> clock_ = std::make_shared<TnTestClock>();
  NBRNetTransportNode* node_ = nullptr;
  std::vector<NBRSentPacketInfo> sent_;
};

TEST_F(TransportNodeFixture, PlayingNeedsPortsAndCallback) {
  ASSERT_NE(node_, nullptr);
  ASSERT_EQ(node_->set_state(kReady), 0);
  test::LogCapture logs;
  EXPECT_NE(node_->set_state(kPlaying), 0);
  EXPECT_NE(node_->state(), kPlaying);
  const char* expected[] = {
      "no set port for rtcp sender ", "no set port for rtp sender ",
      "no set port for rtcp receive ", "no set send over callback"};
  for (const char* text : expected) {
    EXPECT_EQ(
        logs.Count(std::string("<NBRNetTransportNode::onPlaying> : ") + text),
        1)
        << text;
  }
  Wire();
  EXPECT_EQ(node_->set_state(kPlaying), 0);
}

TEST_F(TransportNodeFixture, PushBeforePlayingLeavesTheBuffer) {
  Wire();
  ASSERT_EQ(node_->set_state(kReady), 0);
  auto buffer = NBRBuffer::Create(kRtpPacket);
  EXPECT_EQ(node_->on_push(nullptr, buffer), 1001);
  EXPECT_NE(buffer, nullptr);
}

TEST_F(TransportNodeFixture, ReceivedRtpIsClassifiedAndStamped) {
  Wire();
  Play();
  struct Case {
    uint32_t ssrc;
    uint32_t packet_type;
    bool arrival_stamp;
  };
  const Case cases[] = {{kTnFecSsrc, 1, false}, {kTnMediaSsrc, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssrc);
    rtp_sink_.buffers.clear();
    node_->ReceiveRtpPacket(kTnPipeline, Packet(c.ssrc));
    ASSERT_EQ(rtp_sink_.buffers.size(), 1u);
    NBRNetRtpPacket packet(std::move(rtp_sink_.buffers[0]));
    ASSERT_TRUE(packet.valid());
    EXPECT_EQ(packet.info()->packet_type, c.packet_type);
    EXPECT_EQ(packet.info()->pipeline_id, kTnPipeline);
    EXPECT_EQ(packet.info()->media_kind, 2u);
    EXPECT_EQ(packet.info()->arrival_time_ns, clock_->now_ns);
    EXPECT_EQ(RtpExtensionIdOf(packet.info()->extension_map,
                               kRtpExtensionStreamEventSessionId),
              6);
    uint64_t stamp = 0;
    EXPECT_EQ(packet.buffer()->find_side_data(nenr, &stamp), c.arrival_stamp);
    if (c.arrival_stamp) {
      EXPECT_EQ(static_cast<int64_t>(stamp), clock_->now_ns);
    }
  }
}

TEST_F(TransportNodeFixture, ReceivedRtpDropsAreLogged) {
  Wire();
  test::LogCapture logs;
  node_->ReceiveRtpPacket(kTnPipeline, Packet(kTnMediaSsrc));
  EXPECT_TRUE(logs.Contains("get rtp when NBRState is not playing or paused"));
  Play();
  node_->ReceiveRtpPacket(44, Packet(kTnMediaSsrc));
  EXPECT_TRUE(logs.Contains("receive for pipeline id 44 before port set"));
  node_->ReceiveRtpPacket(kTnPipeline, NBRNetRtpPacket());
  EXPECT_TRUE(logs.Contains("get rtp packet empty, drop it"));
  EXPECT_TRUE(rtp_sink_.buffers.empty());
}

TEST_F(TransportNodeFixture, ReceivedRtcpCarriesOctetsAndPipelineIds) {
  Wire();
  const uint8_t datagram[] = {0x80, 0xC8, 0x00, 0x01, 1, 2, 3, 4};
  test::LogCapture logs;
  node_->ReceiveRtcpPacket(datagram, sizeof(datagram), 99, {kTnPipeline, 5});
  EXPECT_TRUE(logs.Contains("get rtcp packet before playing, drop it"));
  EXPECT_TRUE(rtcp_sink_.buffers.empty());
  Play();
  node_->ReceiveRtcpPacket(datagram, sizeof(datagram), 99, {kTnPipeline, 5});
  ASSERT_EQ(rtcp_sink_.buffers.size(), 1u);
  const NBRBuffer& buffer = *rtcp_sink_.buffers[0];
  EXPECT_EQ(buffer.kind(), kNetworkPacket);
  EXPECT_EQ(buffer.network_info()->receive_time, 99);
  EXPECT_EQ(buffer.network_info()->pipeline_ids,
            (std::unordered_set<uint32_t>{kTnPipeline, 5}));
  const NBRCpuMemory* memory =
      static_cast<const NBRCpuMemory*>(buffer.memory(0));
  ASSERT_EQ(memory->size(), sizeof(datagram));
  EXPECT_TRUE(
      std::equal(datagram, datagram + sizeof(datagram), memory->data()));
}

TEST_F(TransportNodeFixture, SentPacketsWithAnIdAreReported) {
  node_->OnPacketSent(3);  // no callback yet: ignored
  Wire();
  node_->OnPacketSent(0);
  node_->OnPacketSent(-1);
  EXPECT_TRUE(sent_.empty());
  node_->OnPacketSent(17);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].packet_id, 17);
  EXPECT_EQ(sent_[0].send_time_ms, clock_->now_ns / 1000000);
}

TEST_F(TransportNodeFixture, ReceivePortsFollowLinking) {
  Wire();
  NBROutputPort* first = node_->receive_port(kTnPipeline);
  ASSERT_NE(first, nullptr);
  // Not linked: a repeated request hands back the same port.
  EXPECT_EQ(node_->create_output_port(
                TnRole(kTransportToRemoteController, kTnPipeline)),
            first);
  // Linked: a new port takes the old one's place.
  int transport = 0;
  node_->link_rtp_transport(&transport, kTnPipeline);
  NBROutputPort* second = node_->create_output_port(
      TnRole(kTransportToRemoteController, kTnPipeline));
  EXPECT_NE(second, first);
  EXPECT_EQ(node_->receive_port(kTnPipeline), second);
  // Unknown roles make no port.
  EXPECT_EQ(node_->create_output_port(TnRole(7)), nullptr);
  EXPECT_EQ(node_->create_input_port(TnRole(kTransportToRtcpReceive)), nullptr);
  node_->release_output_port_by_pipeline_id(kTnPipeline);
  EXPECT_EQ(node_->receive_port(kTnPipeline), nullptr);
  // The RTCP receive port is removed and forgotten.
  node_->remove_output_port(node_->rtcp_receive_port());
  EXPECT_EQ(node_->rtcp_receive_port(), nullptr);
}

}  // namespace nbr_net_transport_node_test
}  // namespace nbr
