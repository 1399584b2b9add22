#include "media_engine/transport/nbr_net_transport_node.h"

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/rtc/location.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/framework/nbr_pipeline_common.h"
#include "media_engine/transport/rtp_transport.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_net_transport_node_test {

constexpr uint32_t kTnPipeline = 9;
constexpr uint32_t kTnFecSsrc = 0xFEC0;
constexpr uint32_t kTnMediaSsrc = 0x1234;
constexpr uint32_t kTnRtxSsrc = 0x1235;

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

// An RTP transport that records what the node asks of it; demuxer sinks
// are registered with the real demuxer.
class TnRecordingTransport : public vexo::RtpTransport {
 public:
  struct Sent {
    std::vector<uint8_t> octets;
    int64_t packet_id = 0;
    int packet_kind = 0;
    int flags = 0;
    bool rtcp = false;
    bool on_network_thread = false;
  };

  explicit TnRecordingTransport(rtc::Thread* network = nullptr)
      : vexo::RtpTransport(true), network_(network) {}

  bool SendRtpPacket(rtc::CopyOnWriteBuffer* packet,
                     const rtc::PacketOptions& options,
                     int flags) override {
    Record(packet, options, flags, false);
    return true;
  }
  bool SendRtcpPacket(rtc::CopyOnWriteBuffer* packet,
                      const rtc::PacketOptions& options,
                      int flags) override {
    Record(packet, options, flags, true);
    return true;
  }
  bool IsWritable(bool) const override { return writable; }
  void RegisterPipeline(uint32_t ssrc) override {
    registered_ssrcs.push_back(ssrc);
    vexo::RtpTransport::RegisterPipeline(ssrc);
  }
  bool RegisterRtpDemuxerSink(const RtpDemuxerCriteria& criteria,
                              RtpPacketSink* sink) override {
    criteria_seen.push_back(criteria);
    sinks.push_back(sink);
    return vexo::RtpTransport::RegisterRtpDemuxerSink(criteria, sink);
  }
  bool UnregisterRtpDemuxerSink(RtpPacketSink* sink) override {
    ++unregister_calls;
    return vexo::RtpTransport::UnregisterRtpDemuxerSink(sink);
  }

  bool writable = true;
  std::vector<Sent> sent;
  std::vector<uint32_t> registered_ssrcs;
  std::vector<RtpDemuxerCriteria> criteria_seen;
  std::vector<RtpPacketSink*> sinks;
  int unregister_calls = 0;

 private:
  void Record(rtc::CopyOnWriteBuffer* packet,
              const rtc::PacketOptions& options,
              int flags,
              bool rtcp) {
    Sent entry;
    entry.octets.assign(packet->cdata(), packet->cdata() + packet->size());
    entry.packet_id = options.packet_id;
    entry.packet_kind = options.packet_kind;
    entry.flags = flags;
    entry.rtcp = rtcp;
    entry.on_network_thread = network_ && network_->IsCurrent();
    sent.push_back(std::move(entry));
  }

  rtc::Thread* network_;
};

NBRPortParams TnRole(int32_t role, uint32_t pipeline_id = 0) {
  NBRPortParams params = NBRPipelineIdParams(pipeline_id);
  params[kPortKeyTransportRole] = NbrMessageValue::FromInt32(role);
  return params;
}

NBRNetRtpPacket TnPacket(uint32_t ssrc, size_t payload = 0) {
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create();
  packet.SetSsrc(ssrc);
  packet.SetSequenceNumber(77);
  packet.SetPayloadType(96);
  if (payload > 0) {
    uint8_t* octets = packet.AllocatePayload(payload);
    for (size_t i = 0; i < payload; ++i)
      octets[i] = static_cast<uint8_t>(i * 7 + 1);
  }
  return packet;
}

std::vector<uint8_t> TnWire(const NBRNetRtpPacket& packet) {
  std::vector<uint8_t> octets(packet.size());
  packet.CopyTo(octets.data());
  return octets;
}

class TransportNodeFixture : public ::testing::Test {
 protected:
  TransportNodeFixture()
      : context_(0),
        pipeline_(&registry_, &context_, "net", &manager_, &description_) {
    registry_.set("transport", std::make_unique<NBRNetTransportNodeFactory>());
    AddContext(kTnPipeline, 2);
    NBRNetTransportNodeSettings settings;
    settings.clock = clock_;
    node_ = static_cast<NBRNetTransportNode*>(
        pipeline_.create_node("NTra", "transport", &settings));
  }

  NBRNetworkContext* AddContext(uint32_t pipeline_id, int32_t media_kind) {
    context_.add_network_pipeline(static_cast<int32_t>(pipeline_id), false, 1);
    NBRNetworkContext* network = context_.find_network_context(pipeline_id);
    network->media_kind = media_kind;
    network->ssrc = kTnMediaSsrc + pipeline_id * 16;
    network->fec_ssrcs = {kTnFecSsrc + pipeline_id * 16};
    network->extension_map = {{5, 3}, {58, 6}};
    return network;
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

  int32_t Push(NBRNetRtpPacket packet) {
    std::unique_ptr<NBRBuffer> buffer = packet.Release();
    return node_->on_push(nullptr, buffer);
  }

  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  NBRPipelineDescription description_{0, 10};
  TnTestSink rtcp_source_, rtp_source_, rtcp_sink_, rtp_sink_;
  // Declared before the pipeline: they outlive the node's adapters.
  TnRecordingTransport transport_a_, transport_b_;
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

// Linking registers the pipeline with its transport: the waiting-list SSRC
// and a demuxer sink for every SSRC and payload type of the stream.
TEST_F(TransportNodeFixture, LinkRegistersTheStreamWithTheTransport) {
  NBRNetworkContext* network = context_.find_network_context(kTnPipeline);
  network->registered_ssrc = 0xABC;
  network->mid = "1";
  network->rsid = "hi";
  network->rtx_ssrcs[network->ssrc] = kTnRtxSsrc;
  network->ssrc_set = {0x77};
  network->payload_type_list = {96, 127, 300};
  network->payload_type_set = {111};
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
  EXPECT_EQ(transport_a_.registered_ssrcs, std::vector<uint32_t>{0xABC});
  ASSERT_EQ(transport_a_.criteria_seen.size(), 1u);
  const RtpDemuxerCriteria& criteria = transport_a_.criteria_seen[0];
  EXPECT_EQ(criteria.mid, "1");
  EXPECT_EQ(criteria.rsid, "hi");
  EXPECT_EQ(criteria.ssrcs,
            (std::set<uint32_t>{network->ssrc, network->fec_ssrcs[0],
                                kTnRtxSsrc, 0x77}));
  EXPECT_EQ(criteria.payload_types, (std::set<uint8_t>{96, 111, 127}));
  EXPECT_EQ(node_->rtp_transport(kTnPipeline), &transport_a_);
  EXPECT_EQ(transport_a_.demuxer().FindSinkBySsrc(network->fec_ssrcs[0]),
            transport_a_.sinks[0]);

  // Without a network context nothing is linked.
  EXPECT_FALSE(node_->link_rtp_transport(&transport_a_, 404));
  EXPECT_FALSE(node_->link_rtp_transport(nullptr, kTnPipeline));
  EXPECT_EQ(node_->rtp_transport(404), nullptr);
}

TEST_F(TransportNodeFixture, PipelineLinksOnceUntilUnlinked) {
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
  test::LogCapture logs;
  EXPECT_FALSE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
  EXPECT_TRUE(logs.Contains("duplicate sub pipeline id 9"));
  EXPECT_EQ(transport_a_.criteria_seen.size(), 1u);
  EXPECT_TRUE(node_->unlink_rtp_transport(kTnPipeline));
  EXPECT_EQ(transport_a_.unregister_calls, 1);
  EXPECT_EQ(transport_a_.demuxer().FindSinkBySsrc(kTnMediaSsrc + 9 * 16),
            nullptr);
  EXPECT_FALSE(node_->unlink_rtp_transport(kTnPipeline));
  EXPECT_TRUE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
}

TEST_F(TransportNodeFixture, PipelinesOnOneTransportShareOneAdapter) {
  AddContext(10, 1);
  AddContext(11, 2);
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, 10));
  ASSERT_TRUE(node_->link_rtp_transport(&transport_b_, 11));
  EXPECT_EQ(node_->rtp_transport_count(), 3u);
  EXPECT_EQ(node_->adapter_count(), 2u);
  EXPECT_TRUE(node_->unlink_rtp_transport(kTnPipeline));
  EXPECT_TRUE(node_->unlink_rtp_transport(10));
  EXPECT_EQ(node_->adapter_count(), 1u);
  // The released adapter no longer hears its transport.
  Wire();
  Play();
  const uint8_t octets[] = {0x80, 0xC9, 0x00, 0x01, 'a', 'b', 'c', 'd'};
  rtc::CopyOnWriteBuffer datagram(octets, sizeof(octets));
  transport_a_.SignalRtcpPacketReceived(&datagram, 5);
  EXPECT_TRUE(rtcp_sink_.buffers.empty());
  transport_b_.SignalRtcpPacketReceived(&datagram, 5);
  ASSERT_EQ(rtcp_sink_.buffers.size(), 1u);
  EXPECT_EQ(rtcp_sink_.buffers[0]->network_info()->pipeline_ids,
            (std::unordered_set<uint32_t>{11}));
}

// The engine removes a pipeline (and its network context) before the node
// unlinks it: the unlink still releases the sink the link registered, without
// reading the context that is gone (AddressSanitizer saw the read).
TEST_F(TransportNodeFixture, UnlinkAfterThePipelineIsRemovedReleasesTheSink) {
  AddContext(10, 2);
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, 10));
  const uint32_t ssrc = kTnMediaSsrc + 10 * 16;
  ASSERT_NE(transport_a_.demuxer().FindSinkBySsrc(ssrc), nullptr);
  context_.remove_pipeline(kPipelineVideoRecv, 10);
  ASSERT_EQ(context_.find_network_context(10), nullptr);
  EXPECT_TRUE(node_->unlink_rtp_transport(10));
  EXPECT_EQ(transport_a_.unregister_calls, 1);
  EXPECT_EQ(transport_a_.demuxer().FindSinkBySsrc(ssrc), nullptr);
}

TEST_F(TransportNodeFixture, NoDemuxSinkPipelineRegistersNone) {
  context_.find_network_context(kTnPipeline)->no_demux_sink = true;
  EXPECT_TRUE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
  EXPECT_TRUE(transport_a_.criteria_seen.empty());
  EXPECT_TRUE(node_->unlink_rtp_transport(kTnPipeline));
  EXPECT_EQ(transport_a_.unregister_calls, 0);
}

TEST_F(TransportNodeFixture, UpdateMovesThePipelineToTheNewTransport) {
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
  // The same transport: nothing changes.
  EXPECT_TRUE(node_->update_rtp_transport(&transport_a_, kTnPipeline));
  EXPECT_EQ(transport_a_.criteria_seen.size(), 1u);
  EXPECT_TRUE(node_->update_rtp_transport(&transport_b_, kTnPipeline));
  EXPECT_EQ(transport_a_.unregister_calls, 1);
  EXPECT_EQ(transport_b_.criteria_seen.size(), 1u);
  EXPECT_EQ(transport_b_.registered_ssrcs.size(), 1u);
  EXPECT_EQ(node_->rtp_transport(kTnPipeline), &transport_b_);
  EXPECT_EQ(node_->adapter_count(), 1u);
  EXPECT_FALSE(node_->update_rtp_transport(nullptr, kTnPipeline));
  EXPECT_FALSE(node_->update_rtp_transport(&transport_a_, 404));
}

// Received RTP comes in through the pipeline's demuxer sink.
TEST_F(TransportNodeFixture, ReceivedRtpIsClassifiedAndStamped) {
  Wire();
  Play();
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
  ASSERT_EQ(transport_a_.sinks.size(), 1u);
  RtpPacketSink* sink = transport_a_.sinks[0];
  EXPECT_TRUE(sink->IsReceivePortActive());
  const NBRNetworkContext& network =
      *context_.find_network_context(kTnPipeline);
  struct Case {
    uint32_t ssrc;
    uint32_t packet_type;
    bool arrival_stamp;
  };
  const Case cases[] = {{network.fec_ssrcs[0], 1, false},
                        {network.ssrc, 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ssrc);
    rtp_sink_.buffers.clear();
    sink->OnRtpPacket(TnPacket(c.ssrc));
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
  node_->ReceiveRtpPacket(kTnPipeline, TnPacket(kTnMediaSsrc));
  EXPECT_TRUE(logs.Contains("get rtp when NBRState is not playing or paused"));
  Play();
  node_->ReceiveRtpPacket(44, TnPacket(kTnMediaSsrc));
  EXPECT_TRUE(logs.Contains("receive for pipeline id 44 before port set"));
  node_->ReceiveRtpPacket(kTnPipeline, NBRNetRtpPacket());
  EXPECT_TRUE(logs.Contains("get rtp packet empty, drop it"));
  // The port exists but the pipeline is not linked.
  node_->ReceiveRtpPacket(kTnPipeline, TnPacket(kTnMediaSsrc));
  EXPECT_TRUE(
      logs.Contains("receive packet for pipeline 9 when pipline removed"));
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

// The transport's own signals: sent packets reach the send-over callback,
// unprotect-failure counts the pipeline context.
TEST_F(TransportNodeFixture, TransportSignalsReachTheNode) {
  Wire();
  Play();
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
  transport_a_.SignalPacketSent(rtc::SentPacket(0, 1));
  transport_a_.SignalPacketSent(rtc::SentPacket(-1, 1));
  EXPECT_TRUE(sent_.empty());
  transport_a_.SignalPacketSent(rtc::SentPacket(17, 1));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].packet_id, 17);
  EXPECT_EQ(sent_[0].send_time_ms, clock_->now_ns / 1000000);
  transport_a_.SignalRtpDecryptionFailed(3);
  transport_a_.SignalRtcpDecryptionFailed(2);
  EXPECT_EQ(context_.rtp_unprotect_failures.load(), 3);
  EXPECT_EQ(context_.rtcp_unprotect_failures.load(), 2);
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
}

// RTP packets leave as their wire octets, with the transport-wide packet id
// and, for media packets, the pipeline's send priority.
TEST_F(TransportNodeFixture, RtpPacketsAreSentThroughTheirTransport) {
  Wire();
  Play();
  NBRNetworkContext* audio = AddContext(10, 1);
  audio->send_priority = 3;
  context_.find_network_context(kTnPipeline)->send_priority = 3;
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, 10));
  struct Case {
    uint32_t pipeline_id;
    uint32_t packet_type;
    int expected_kind;
    size_t payload;
  };
  const Case cases[] = {
      {kTnPipeline, 4, 7, 1000},  // video media: 2 x 3 + 1
      {10, 4, 6, 160},            // audio media: 2 x 3
      {kTnPipeline, 1, -1, 300},  // FEC keeps the default
      {10, 2, -1, 20},            // retransmission too
  };
  int64_t packet_id = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected_kind);
    NBRNetRtpPacket packet = TnPacket(kTnMediaSsrc, c.payload);
    packet.info()->pipeline_id = c.pipeline_id;
    packet.info()->packet_type = c.packet_type;
    packet.info()->transport_packet_id = ++packet_id;
    const std::vector<uint8_t> wire = TnWire(packet);
    transport_a_.sent.clear();
    EXPECT_EQ(Push(std::move(packet)), 0);
    ASSERT_EQ(transport_a_.sent.size(), 1u);
    const TnRecordingTransport::Sent& sent = transport_a_.sent[0];
    EXPECT_FALSE(sent.rtcp);
    EXPECT_EQ(sent.octets, wire);
    EXPECT_EQ(sent.flags, 1);
    EXPECT_EQ(sent.packet_id, packet_id);
    EXPECT_EQ(sent.packet_kind, c.expected_kind);
    // Every datagram is serialized into the one reused send buffer.
    EXPECT_EQ(node_->send_buffer().size(), wire.size());
    EXPECT_EQ(node_->send_buffer().capacity(),
              NBRNetTransportNode::kSendBufferCapacity);
  }
}

TEST_F(TransportNodeFixture, RtcpDatagramsAreSentForTheirFirstPipeline) {
  Wire();
  Play();
  ASSERT_TRUE(node_->link_rtp_transport(&transport_b_, kTnPipeline));
  const uint8_t octets[] = {0x81, 0xCD, 0x00, 0x02, 9, 8, 7, 6, 5, 4, 3, 2};
  auto datagram = [&](std::unordered_set<uint32_t> ids, size_t size) {
    auto buffer = NBRBuffer::Create(kNetworkPacket);
    auto memory = std::make_unique<NBRCpuMemory>(64);
    memory->append(octets, size);
    buffer->append_memory(std::move(memory));
    buffer->network_info()->pipeline_ids = std::move(ids);
    return buffer;
  };
  auto buffer = datagram({kTnPipeline}, sizeof(octets));
  EXPECT_EQ(node_->on_push(nullptr, buffer), 0);
  ASSERT_EQ(transport_b_.sent.size(), 1u);
  EXPECT_TRUE(transport_b_.sent[0].rtcp);
  EXPECT_EQ(transport_b_.sent[0].octets,
            std::vector<uint8_t>(octets, octets + sizeof(octets)));
  EXPECT_EQ(transport_b_.sent[0].packet_id, -1);
  // Without pipeline id or without octets nothing is sent.
  auto no_id = datagram({}, sizeof(octets));
  auto no_data = datagram({kTnPipeline}, 0);
  EXPECT_EQ(node_->on_push(nullptr, no_id), 0);
  EXPECT_EQ(node_->on_push(nullptr, no_data), 0);
  EXPECT_EQ(transport_b_.sent.size(), 1u);
}

TEST_F(TransportNodeFixture, UnsendablePacketsAreDropped) {
  Wire();
  Play();
  test::LogCapture logs;
  NBRNetRtpPacket unlinked = TnPacket(kTnMediaSsrc, 10);
  unlinked.info()->pipeline_id = kTnPipeline;
  EXPECT_EQ(Push(std::move(unlinked)), 0);
  EXPECT_TRUE(logs.Contains("pipeline 9 send data before set rtp transport"));
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
  transport_a_.writable = false;
  NBRNetRtpPacket blocked = TnPacket(kTnMediaSsrc, 10);
  blocked.info()->pipeline_id = kTnPipeline;
  EXPECT_EQ(Push(std::move(blocked)), 0);
  EXPECT_TRUE(transport_a_.sent.empty());
  // Other kinds are freed unsent.
  auto other = NBRBuffer::Create(kEncodedVideo);
  EXPECT_EQ(node_->on_push(nullptr, other), 0);
  EXPECT_TRUE(transport_a_.sent.empty());
}

// Destroying the node unlinks every pipeline and releases its receive port.
TEST_F(TransportNodeFixture, DestructionUnlinksEveryPipeline) {
  AddContext(10, 1);
  AddContext(11, 1);
  for (uint32_t id : {kTnPipeline, 10u, 11u}) {
    ASSERT_NE(
        node_->create_output_port(TnRole(kTransportToRemoteController, id)),
        nullptr);
    ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, id));
  }
  EXPECT_EQ(node_->output_ports().size(), 3u);
  pipeline_.remove_node(node_);
  node_ = nullptr;
  EXPECT_EQ(transport_a_.unregister_calls, 3);
  EXPECT_EQ(transport_a_.demuxer().FindSinkBySsrc(kTnMediaSsrc + 10 * 16),
            nullptr);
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
  ASSERT_TRUE(node_->link_rtp_transport(&transport_a_, kTnPipeline));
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

// With a network thread the pushing caller only posts: the send runs later
// on that thread, in push order.
class TransportNodeThreadTest : public ::testing::Test {
 protected:
  TransportNodeThreadTest()
      : network_(rtc::Thread::Create()),
        context_(0),
        pipeline_(&registry_, &context_, "net", &manager_, &description_) {
    network_->Start();
    network_->Invoke<void>(RTC_FROM_HERE, [this] {
      transport_ = std::make_unique<TnRecordingTransport>(network_.get());
    });
    registry_.set("transport", std::make_unique<NBRNetTransportNodeFactory>());
    context_.add_network_pipeline(kTnPipeline, true, 1);
    context_.find_network_context(kTnPipeline)->no_demux_sink = true;
    NBRNetTransportNodeSettings settings;
    settings.network_thread = network_.get();
    node_ = static_cast<NBRNetTransportNode*>(
        pipeline_.create_node("NTra", "transport", &settings));
  }
  ~TransportNodeThreadTest() override {
    pipeline_.remove_node(node_);
    network_->Invoke<void>(RTC_FROM_HERE, [this] { transport_.reset(); });
  }

  std::unique_ptr<rtc::Thread> network_;
  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  NBRPipelineDescription description_{0, 10};
  TnTestSink rtcp_source_, rtp_source_, rtcp_sink_;
  std::unique_ptr<TnRecordingTransport> transport_;
  NBRPipeline pipeline_;
  NBRNetTransportNode* node_ = nullptr;
};

TEST_F(TransportNodeThreadTest, SendsRunOnTheNetworkThreadInOrder) {
  ASSERT_TRUE(NBRNode::connect(&rtcp_source_, {}, node_,
                               TnRole(kTransportFromRtcpSend), kLinkPush));
  ASSERT_TRUE(NBRNode::connect(&rtp_source_, {}, node_,
                               TnRole(kTransportFromSendSideController),
                               kLinkPush));
  ASSERT_TRUE(NBRNode::connect(node_, TnRole(kTransportToRtcpReceive),
                               &rtcp_sink_, {}, kLinkPush));
  node_->set_send_over_callback([](uint16_t, const NBRSentPacketInfo&) {});
  ASSERT_EQ(node_->set_state(kReady), 0);
  ASSERT_EQ(node_->set_state(kPlaying), 0);
  ASSERT_TRUE(node_->link_rtp_transport(transport_.get(), kTnPipeline));
  std::vector<std::vector<uint8_t>> expected;
  for (uint16_t i = 0; i < 20; ++i) {
    NBRNetRtpPacket packet = TnPacket(kTnMediaSsrc, 100 + i);
    packet.SetSequenceNumber(i);
    packet.info()->pipeline_id = kTnPipeline;
    expected.push_back(TnWire(packet));
    std::unique_ptr<NBRBuffer> buffer = packet.Release();
    ASSERT_EQ(node_->on_push(nullptr, buffer), 0);
    EXPECT_EQ(buffer, nullptr);
  }
  // A task posted after the packets runs after them (a synchronous invoke
  // may be served first).
  std::promise<std::vector<TnRecordingTransport::Sent>> done;
  network_->PostTask(RTC_FROM_HERE, [&] { done.set_value(transport_->sent); });
  std::vector<TnRecordingTransport::Sent> sent = done.get_future().get();
  ASSERT_EQ(sent.size(), expected.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    EXPECT_TRUE(sent[i].on_network_thread);
    EXPECT_EQ(sent[i].octets, expected[i]);
  }
}

}  // namespace nbr_net_transport_node_test
}  // namespace nbr
