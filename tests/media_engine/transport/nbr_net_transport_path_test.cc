// The send and receive paths end to end over two SRTP transports: encoded
// frames are packetized, protected by the FEC generator, sent by one
// transport node through an SRTP transport, carried by a lossy in-process
// link to a second SRTP transport, demultiplexed to the other transport
// node and rebuilt by the packet recovery node.
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/nbr_audio_subpipeline.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_message_manager.h"
#include "media_engine/nbr_network_context.h"
#include "media_engine/nbr_pipeline.h"
#include "media_engine/nbr_pipeline_common.h"
#include "media_engine/nbr_video_send_subpipeline.h"
#include "media_engine/net/fec/nbr_net_fec_generator_node.h"
#include "media_engine/net/fec/nbr_net_packet_recovery_node.h"
#include "media_engine/transport/nbr_net_packet_packetiazer_node.h"
#include "media_engine/transport/nbr_net_transport_node.h"
#include "pc/srtp_transport.h"
#include "video/nbr_video_stream_memory.h"

namespace nbr {
namespace nbr_net_transport_path_test {

constexpr int32_t kNpSendPipeline = 61;
constexpr int32_t kNpReceivePipeline = 62;
constexpr uint32_t kNpMediaSsrc = 0x5110;
constexpr uint32_t kNpFecSsrc = 0x5111;
constexpr uint8_t kNpMediaPt = 96;
constexpr uint8_t kNpRedPt = 120;
constexpr uint8_t kNpFecPt = 121;
// AES_CM_128_HMAC_SHA1_80 with its 30 key octets.
constexpr int kNpSrtpSuite = 1;
constexpr int kNpSrtpKeyLength = 30;

// One direction of a link: every datagram reaches the peer synchronously
// unless its index is in the drop list.
class NpLossyLink : public vexo::PacketTransport {
 public:
  const std::string& transport_name() const override { return name_; }
  bool writable() const override { return true; }
  std::optional<vexo::NetworkRoute> network_route() const override {
    return std::nullopt;
  }
  int SendPacket(const char* data,
                 size_t len,
                 const rtc::PacketOptions&,
                 int) override {
    const size_t index = sent++;
    if (drop.count(index) == 0 && peer)
      peer->SignalReadPacket(peer, data, len, 0, 0);
    return static_cast<int>(len);
  }

  NpLossyLink* peer = nullptr;
  std::set<size_t> drop;
  size_t sent = 0;

 private:
  std::string name_ = "lossy";
};

class NpCollector : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    if (buffer)
      buffers.push_back(std::move(buffer));
    return 0;
  }
  int32_t on_push_batch(NBRInputPort*, NBRBufferBatch& batch) override {
    for (auto& buffer : batch) {
      if (buffer)
        buffers.push_back(std::move(buffer));
    }
    batch.clear();
    return 0;
  }
  std::vector<std::unique_ptr<NBRBuffer>> TakeAll() {
    return std::move(buffers);
  }
  std::vector<std::unique_ptr<NBRBuffer>> buffers;
};

NBRPortParams NpRole(int32_t role, uint32_t pipeline_id = 0) {
  NBRPortParams params = NBRPipelineIdParams(pipeline_id);
  params[kPortKeyTransportRole] = NbrMessageValue::FromInt32(role);
  return params;
}

std::unique_ptr<NBRBuffer> NpFrame(size_t size, uint32_t timestamp) {
  auto memory = std::make_unique<StreamMemory>(size);
  std::vector<uint8_t> octets(size);
  for (size_t i = 0; i < size; ++i)
    octets[i] = static_cast<uint8_t>(i * 31 + timestamp);
  memory->append(octets.data(), octets.size());
  auto frame = NBRBuffer::Create(kEncodedVideo);
  frame->encoded_video_info()->codec_type = 2;  // generic packetization
  frame->encoded_video_info()->picture_type = 2;
  frame->encoded_video_info()->rtp_timestamp = timestamp;
  frame->append_memory(std::move(memory));
  return frame;
}

class TransportPathTest : public ::testing::Test {
 protected:
  TransportPathTest() : context_(0) {
    registry_.set("transport", std::make_unique<NBRNetTransportNodeFactory>());
    registry_.set("packet_packetizer",
                  std::make_unique<NBRNetPacketizerNodeFactory>());
    registry_.set("net_fec_generator",
                  std::make_unique<NBRNetFecGeneratorNodeFactory>());
    registry_.set("packet_recovery",
                  std::make_unique<NBRNetPacketRecoveryNodeFactory>());
    context_.add_network_pipeline(kNpSendPipeline, true, 1);
    context_.add_video_send_pipeline(kNpSendPipeline, 1, 1);
    context_.add_network_pipeline(kNpReceivePipeline, false, 1);
    context_.add_video_recv_pipeline(kNpReceivePipeline, true);
    const std::vector<std::pair<int32_t, int32_t>> extensions = {
        {static_cast<int32_t>(kRtpExtensionAbsoluteSendTime), 3},
        {static_cast<int32_t>(kRtpExtensionTransportSequenceNumber), 5}};
    // What the parameter adaptors fill for a Reed-Solomon protected stream:
    // the FEC SSRC is the media SSRC's FEC-FR partner on both sides.
    NBRNetworkContext* send = context_.find_network_context(kNpSendPipeline);
    send->media_kind = 2;
    send->is_sender = true;
    send->no_demux_sink = true;
    send->ssrc_list = {kNpMediaSsrc};
    send->fec_ssrcs = {kNpFecSsrc};
    send->payload_type_list = {kNpMediaPt, kNpRedPt, kNpFecPt};
    send->red_payload_type = kNpRedPt;
    send->kvfec_payload_type = kNpFecPt;
    send->no_separate_fec_stream = 0;
    send->extension_map = extensions;
    NBRNetworkContext* receive =
        context_.find_network_context(kNpReceivePipeline);
    receive->media_kind = 2;
    receive->ssrc = kNpMediaSsrc;
    receive->ssrc_list = {kNpMediaSsrc};
    receive->fec_ssrcs = {kNpFecSsrc};
    receive->payload_type_list = {kNpMediaPt, kNpRedPt, kNpFecPt};
    receive->red_payload_type = kNpRedPt;
    receive->kvfec_payload_type = kNpFecPt;
    receive->no_separate_fec_stream = 0;
    receive->extension_map = extensions;
    NBRGlobalConfig& config = context_.config();
    config.video_fec_max_times = 3;
    config.video_matrix_max_num = 8;
    config.default_video_fec_num = 0;
    config.default_key_fec_num = 1;
    // One FEC packet per two media packets of a delta frame.
    NBRFecParameters params;
    params.fec_rate = 128;
    params.fourth = 1;
    context_.find_video_send_subpipeline_context(kNpSendPipeline)
        ->fec_parameters_2.Set(params);

    send_link_.peer = &receive_link_;
    receive_link_.peer = &send_link_;
    sender_.SetRtpPacketTransport(&send_link_);
    receiver_.SetRtpPacketTransport(&receive_link_);
    std::vector<uint8_t> key_a(kNpSrtpKeyLength), key_b(kNpSrtpKeyLength);
    for (int i = 0; i < kNpSrtpKeyLength; ++i) {
      key_a[i] = static_cast<uint8_t>(3 + 7 * i);
      key_b[i] = static_cast<uint8_t>(5 + 11 * i);
    }
    EXPECT_TRUE(sender_.SetRtpParams(kNpSrtpSuite, key_a.data(),
                                     kNpSrtpKeyLength, {}, kNpSrtpSuite,
                                     key_b.data(), kNpSrtpKeyLength, {}));
    EXPECT_TRUE(receiver_.SetRtpParams(kNpSrtpSuite, key_b.data(),
                                       kNpSrtpKeyLength, {}, kNpSrtpSuite,
                                       key_a.data(), kNpSrtpKeyLength, {}));

    send_pipeline_ = MakePipeline(kNpSendPipeline);
    receive_pipeline_ = MakePipeline(kNpReceivePipeline);
    net_pipeline_ = MakePipeline(0);
  }

  ~TransportPathTest() override {
    // The transport nodes go before the SRTP transports they are linked to.
    pipelines_.clear();
  }

  NBRPipeline* MakePipeline(int32_t id) {
    auto description = std::make_unique<NBRPipelineDescription>();
    description->pipeline_id = id;
    description->pipeline_type = 0;
    pipelines_.push_back(std::make_unique<NBRPipeline>(
        &registry_, &context_, "np", &manager_, description.get()));
    descriptions_.push_back(std::move(description));
    return pipelines_.back().get();
  }

  void Play(NBRNode* node) {
    node->set_ports_active(true);
    ASSERT_EQ(node->set_state(kReady), 0);
    ASSERT_EQ(node->set_state(kPlaying), 0);
  }

  // A transport node with its fixed ports, ready to play.
  NBRNetTransportNode* MakeTransportNode(const std::string& name) {
    NBRNetTransportNodeSettings settings;
    auto* node = static_cast<NBRNetTransportNode*>(
        net_pipeline_->create_node(name, "transport", &settings));
    EXPECT_TRUE(NBRNode::connect(&unused_, {}, node,
                                 NpRole(kTransportFromRtcpSend), kLinkPush));
    EXPECT_TRUE(NBRNode::connect(&unused_, {}, node,
                                 NpRole(kTransportFromSendSideController),
                                 kLinkPush));
    EXPECT_TRUE(NBRNode::connect(node, NpRole(kTransportToRtcpReceive), &rtcp_,
                                 {}, kLinkPush));
    node->set_send_over_callback([](uint16_t, const NBRSentPacketInfo&) {});
    return node;
  }

  void Build() {
    NBRPacketPacketizerSettings packetizer_settings;
    packetizer_settings.stream_index = 0;
    packetizer_ = send_pipeline_->create_node("NPP", "packet_packetizer",
                                              &packetizer_settings);
    NBRNetFecGeneratorSettings generator_settings;
    generator_ = send_pipeline_->create_node("NFG", "net_fec_generator",
                                             &generator_settings);
    send_node_ = MakeTransportNode("NTraSend");
    receive_node_ = MakeTransportNode("NTraRecv");
    NBRPacketRecoverySettings recovery_settings;
    recovery_ = receive_pipeline_->create_node("PkRc", "packet_recovery",
                                               &recovery_settings);
    ASSERT_TRUE(NBRNode::connect(packetizer_, {}, &packetized_, {}, 0));
    ASSERT_TRUE(NBRNode::connect(generator_, {}, &protected_, {}, 0));
    ASSERT_TRUE(NBRNode::connect(
        receive_node_, NpRole(kTransportToRemoteController, kNpReceivePipeline),
        recovery_, {}, kLinkPush));
    ASSERT_TRUE(NBRNode::connect(recovery_, {}, &received_, {}, 0));
    for (NBRNode* sink :
         {static_cast<NBRNode*>(&packetized_),
          static_cast<NBRNode*>(&protected_), static_cast<NBRNode*>(&received_),
          static_cast<NBRNode*>(&rtcp_)})
      sink->set_ports_active(true);
    for (NBRNode* node :
         {packetizer_, generator_, static_cast<NBRNode*>(send_node_),
          static_cast<NBRNode*>(receive_node_), recovery_}) {
      Play(node);
    }
    ASSERT_TRUE(send_node_->link_rtp_transport(&sender_, kNpSendPipeline));
    ASSERT_TRUE(
        receive_node_->link_rtp_transport(&receiver_, kNpReceivePipeline));
  }

  // Packetizes and protects one frame, sends every packet through the
  // transport node and returns the packetizer's packets by sequence number.
  std::map<uint16_t, std::vector<uint8_t>> SendFrame(size_t size,
                                                     uint32_t timestamp) {
    std::unique_ptr<NBRBuffer> frame = NpFrame(size, timestamp);
    EXPECT_EQ(packetizer_->on_push(nullptr, frame), 0);
    std::map<uint16_t, std::vector<uint8_t>> sent;
    NBRBufferBatch batch;
    for (auto& buffer : packetized_.TakeAll()) {
      NBRNetRtpPacket packet(std::move(buffer));
      sent[packet.SequenceNumber()] = packet.Serialize();
      batch.push_back(packet.Release());
    }
    EXPECT_EQ(generator_->on_push_batch(nullptr, batch), 0);
    for (auto& buffer : protected_.TakeAll()) {
      if (buffer->packet_info()->packet_type == 1)
        ++fec_sent_;
      EXPECT_EQ(send_node_->on_push(nullptr, buffer), 0);
    }
    return sent;
  }

  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  NpLossyLink send_link_, receive_link_;
  vexo::SrtpTransport sender_{true};
  vexo::SrtpTransport receiver_{true};
  NpCollector unused_, rtcp_, packetized_, protected_, received_;
  std::vector<std::unique_ptr<NBRPipelineDescription>> descriptions_;
  std::vector<std::unique_ptr<NBRPipeline>> pipelines_;
  NBRPipeline* send_pipeline_ = nullptr;
  NBRPipeline* receive_pipeline_ = nullptr;
  NBRPipeline* net_pipeline_ = nullptr;
  NBRNode* packetizer_ = nullptr;
  NBRNode* generator_ = nullptr;
  NBRNetTransportNode* send_node_ = nullptr;
  NBRNetTransportNode* receive_node_ = nullptr;
  NBRNode* recovery_ = nullptr;
  size_t fec_sent_ = 0;
};

// Media packets lost on the link come out of the recovery node rebuilt,
// octet-equal to what the packetizer made; every FEC packet passed SRTP on
// its own SSRC.
TEST_F(TransportPathTest, LostMediaIsRebuiltAfterSrtp) {
  Build();
  // Frame one: four packets and two FEC packets; the second and fourth
  // media datagrams are lost.
  send_link_.drop = {1, 3};
  std::map<uint16_t, std::vector<uint8_t>> sent = SendFrame(4200, 3000);
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(fec_sent_, 2u);
  EXPECT_EQ(send_link_.sent, 6u);  // SRTP protected every packet
  std::map<uint16_t, std::vector<uint8_t>> got;
  std::map<uint16_t, uint32_t> classes;
  for (auto& buffer : received_.TakeAll()) {
    NBRNetRtpPacket packet(std::move(buffer));
    classes[packet.SequenceNumber()] = packet.info()->packet_type;
    got[packet.SequenceNumber()] = packet.Serialize();
  }
  ASSERT_EQ(got.size(), sent.size());
  size_t rebuilt = 0;
  for (const auto& entry : sent) {
    SCOPED_TRACE(entry.first);
    EXPECT_EQ(got[entry.first], entry.second);
    rebuilt += classes[entry.first] == 5 ? 1 : 0;
  }
  EXPECT_EQ(rebuilt, 2u);

  // The next frame continues on both SSRCs without loss.
  send_link_.drop.clear();
  fec_sent_ = 0;
  const size_t before = send_link_.sent;
  sent = SendFrame(2000, 6000);
  EXPECT_EQ(send_link_.sent - before, sent.size() + fec_sent_);
  got.clear();
  for (auto& buffer : received_.TakeAll()) {
    NBRNetRtpPacket packet(std::move(buffer));
    got[packet.SequenceNumber()] = packet.Serialize();
  }
  EXPECT_EQ(got, sent);
}

}  // namespace nbr_net_transport_path_test
}  // namespace nbr
