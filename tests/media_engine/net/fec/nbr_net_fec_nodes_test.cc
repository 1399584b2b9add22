// The FEC generator and packet recovery nodes in small pipelines: the sender
// side protects batches as the stream's settings say, the receiver side
// rebuilds what the network lost and reports what it saw.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/context/nbr_audio_subpipeline.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/context/nbr_network_context.h"
#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/framework/nbr_message_filter.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/net/fec/nbr_net_fec_generator_node.h"
#include "media_engine/net/fec/nbr_net_packet_recovery_node.h"
#include "media_engine/rtp_rtcp/byte_io.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_net_fec_nodes_test {

constexpr int32_t kFnVideoSend = 41;
constexpr int32_t kFnAudioSend = 42;
constexpr int32_t kFnVideoRecv = 43;
constexpr int32_t kFnAudioRecv = 44;
constexpr uint32_t kFnSsrc = 0xA1B2C3D4;
constexpr uint32_t kFnRtxSsrc = 0xA1B2C3D5;
constexpr uint8_t kFnMediaPt = 96;
constexpr uint8_t kFnRtxPt = 97;
constexpr uint8_t kFnRedPt = 116;
constexpr uint8_t kFnFecPt = 117;

const RtpExtensionMap kFnMap = {{kRtpExtensionAbsoluteSendTime, 3},
                                {kRtpExtensionTransportSequenceNumber, 5}};

class FnClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ms * 1000000; }
  int64_t now_ms = 100000;
};

// Collects what a node pushes, batch by batch.
class FnSink : public NBRNode {
 public:
  int32_t on_push_batch(NBRInputPort*, NBRBufferBatch& batch) override {
    std::vector<std::unique_ptr<NBRBuffer>> got;
    for (auto& buffer : batch)
      got.push_back(std::move(buffer));
    batch.clear();
    batches.push_back(std::move(got));
    return 0;
  }
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& b) override {
    if (!b) {
      ++empty_pushes;
      return 0;
    }
    std::vector<std::unique_ptr<NBRBuffer>> got;
    got.push_back(std::move(b));
    batches.push_back(std::move(got));
    return 0;
  }
  std::vector<std::unique_ptr<NBRBuffer>> All() {
    std::vector<std::unique_ptr<NBRBuffer>> all;
    for (auto& batch : batches)
      for (auto& b : batch)
        all.push_back(std::move(b));
    batches.clear();
    return all;
  }
  std::vector<std::vector<std::unique_ptr<NBRBuffer>>> batches;
  int empty_pushes = 0;
};

// Records node messages of the given types.
class FnRecorder : public NBRMessageHandler {
 public:
  int32_t on_message(const NBRMessage& message) override {
    messages.push_back(message);
    if (message.type() == kRecoverySendFecNack) {
      const NbrMessageValue* list = message.find_value(1001);
      std::vector<uint16_t> seqs;
      if (list && list->GetData(nullptr)) {
        seqs.resize(static_cast<size_t>(list->size()) / 2);
        memcpy(seqs.data(), list->GetData(nullptr), seqs.size() * 2);
      }
      nacks.push_back(seqs);
    }
    return 1;
  }
  int Count(int32_t type) const {
    int n = 0;
    for (const auto& m : messages)
      n += m.type() == type ? 1 : 0;
    return n;
  }
  std::vector<NBRMessage> messages;
  std::vector<std::vector<uint16_t>> nacks;
};

std::vector<uint8_t> FnWire(std::unique_ptr<NBRBuffer>* buffer) {
  NBRNetRtpPacket view(std::move(*buffer));
  std::vector<uint8_t> octets = view.Serialize();
  *buffer = view.Release();
  return octets;
}

// A packet as the transport node hands it on: parsed from the wire octets,
// with its class.
std::unique_ptr<NBRBuffer> FnReceived(const std::vector<uint8_t>& wire,
                                      uint32_t packet_class) {
  NBRNetRtpPacket packet = NBRNetRtpPacket::Create(kFnMap, 1500);
  EXPECT_TRUE(packet.Parse(wire.data(), wire.size()));
  packet.info()->packet_type = packet_class;
  return packet.Release();
}

std::unique_ptr<NBRBuffer> FnMedia(uint16_t seq,
                                   size_t size,
                                   bool marker,
                                   bool key,
                                   uint32_t media_kind,
                                   uint32_t timestamp = 9000,
                                   uint8_t payload_type = kFnMediaPt,
                                   uint32_t csrc_count = 0) {
  NBRNetRtpPacket p = NBRNetRtpPacket::Create(kFnMap, 1450);
  std::vector<uint32_t> csrcs;
  for (uint32_t i = 0; i < csrc_count; ++i)
    csrcs.push_back(100 + i);
  EXPECT_TRUE(p.SetCsrcs(csrcs));
  p.SetPayloadType(payload_type);
  p.SetSequenceNumber(seq);
  p.SetSsrc(kFnSsrc);
  p.SetTimestamp(timestamp);
  p.SetMarker(marker);
  p.AllocateExtension(kRtpExtensionAbsoluteSendTime, 3);
  uint8_t* payload = p.AllocatePayload(size);
  for (size_t j = 0; j < size; ++j)
    payload[j] = static_cast<uint8_t>(seq * 7 + j);
  p.info()->media_kind = media_kind;
  p.info()->packet_type = 4;
  p.info()->is_key = key ? 1 : 0;
  return p.Release();
}

class FecNodesFixture : public ::testing::Test {
 protected:
  FecNodesFixture() : context_(0) {
    context_.add_network_pipeline(kFnVideoSend, true, 1);
    context_.add_video_send_pipeline(kFnVideoSend, 1, 1);
    context_.add_network_pipeline(kFnAudioSend, true, 1);
    context_.add_audio_send_pipeline(kFnAudioSend);
    context_.add_network_pipeline(kFnVideoRecv, false, 1);
    context_.add_video_recv_pipeline(kFnVideoRecv, true);
    context_.add_network_pipeline(kFnAudioRecv, false, 1);
    context_.add_audio_recv_pipeline(kFnAudioRecv);
    for (int32_t id :
         {kFnVideoSend, kFnAudioSend, kFnVideoRecv, kFnAudioRecv}) {
      NBRNetworkContext* n = context_.find_network_context(id);
      n->media_kind = id == kFnAudioSend || id == kFnAudioRecv ? 1 : 2;
      n->ssrc_list = {kFnSsrc};
      n->ssrc = kFnSsrc;
      n->red_payload_type = kFnRedPt;
      n->kvfec_payload_type = kFnFecPt;
      n->no_separate_fec_stream = 0;
      n->extension_map = {
          {static_cast<int32_t>(kRtpExtensionAbsoluteSendTime), 3},
          {static_cast<int32_t>(kRtpExtensionTransportSequenceNumber), 5}};
    }
    NBRGlobalConfig& config = context_.config();
    config.video_fec_max_times = 3;
    config.max_audio_fec_times = 3;
    config.video_matrix_max_num = 8;
    config.audio_matrix_num = 5;
    config.default_video_fec_num = 0;
    config.default_audio_fec_num = 0;
    config.default_key_fec_num = 1;
    registry_.set("net_fec_generator",
                  std::make_unique<NBRNetFecGeneratorNodeFactory>());
    registry_.set("packet_recovery",
                  std::make_unique<NBRNetPacketRecoveryNodeFactory>());
  }

  NBRPipeline* MakePipeline(int32_t id) {
    auto description = std::make_unique<NBRPipelineDescription>();
    description->pipeline_id = id;
    description->pipeline_type = 0;
    auto pipeline = std::make_unique<NBRPipeline>(&registry_, &context_, "fn",
                                                  &manager_, description.get());
    descriptions_.push_back(std::move(description));
    pipelines_.push_back(std::move(pipeline));
    return pipelines_.back().get();
  }

  NBRNetFecGeneratorNode* Generator(int32_t id, bool play = true) {
    NBRPipeline* pipeline = MakePipeline(id);
    NBRNetFecGeneratorSettings settings;
    auto* node = static_cast<NBRNetFecGeneratorNode*>(pipeline->create_node(
        "NFG" + std::to_string(id) + "_0", "net_fec_generator", &settings));
    Start(node, &gen_sink_, play);
    return node;
  }

  NBRNetPacketRecoveryNode* Recovery(int32_t id, bool play = true) {
    NBRPipeline* pipeline = MakePipeline(id);
    NBRPacketRecoverySettings settings;
    settings.clock = clock_;
    auto* node = static_cast<NBRNetPacketRecoveryNode*>(
        pipeline->create_node("PkRc", "packet_recovery", &settings));
    Start(node, &recv_sink_, play);
    return node;
  }

  void Start(NBRNode* node, FnSink* sink, bool play) {
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(NBRNode::connect(node, {}, sink, {}, 0));
    node->set_ports_active(true);
    sink->set_ports_active(true);
    ASSERT_EQ(node->set_state(kReady), 0);
    if (play) {
      ASSERT_EQ(node->set_state(kPlaying), 0);
    }
  }

  // Protects one frame of `count` packets from `first`.
  std::vector<std::unique_ptr<NBRBuffer>> SendFrame(NBRNetFecGeneratorNode* g,
                                                    uint16_t first,
                                                    int count,
                                                    bool key,
                                                    uint32_t kind = 2) {
    NBRBufferBatch batch;
    for (int i = 0; i < count; ++i) {
      batch.push_back(FnMedia(static_cast<uint16_t>(first + i), 300 + 37 * i,
                              i + 1 == count, key, kind));
    }
    EXPECT_EQ(g->on_push_batch(nullptr, batch), 0);
    return gen_sink_.All();
  }

  void SetVideoParams(bool key, int32_t rate, int32_t threshold = 1) {
    NBRFecParameters stored;
    stored.fec_rate = rate;
    stored.fourth = threshold;
    NBRVideoSendSubpipelineContext* v =
        context_.find_video_send_subpipeline_context(kFnVideoSend);
    (key ? v->fec_parameters_1 : v->fec_parameters_2).Set(stored);
  }

  NBRNodeFactoryRegistry registry_;
  NBRMessageManager manager_;
  NBRGlobalContext context_;
  std::vector<std::unique_ptr<NBRPipelineDescription>> descriptions_;
  std::vector<std::unique_ptr<NBRPipeline>> pipelines_;
  std::shared_ptr<FnClock> clock_ = std::make_shared<FnClock>();
  FnSink gen_sink_;
  FnSink recv_sink_;
};

size_t FnCountClass(const std::vector<std::unique_ptr<NBRBuffer>>& v,
                    uint32_t packet_class) {
  size_t n = 0;
  for (const auto& b : v)
    n += b->packet_info()->packet_type == packet_class ? 1 : 0;
  return n;
}

TEST_F(FecNodesFixture, GeneratorRefusesBatchesBeforePlaying) {
  NBRNetFecGeneratorNode* g = Generator(kFnVideoSend, false);
  NBRBufferBatch batch;
  batch.push_back(FnMedia(1, 100, true, false, 2));
  EXPECT_EQ(g->on_push_batch(nullptr, batch), kTransferNotCarried);
  EXPECT_TRUE(gen_sink_.batches.empty());
}

TEST_F(FecNodesFixture, GeneratorExistsOnlyWithBothPayloadTypesAndModeZero) {
  struct Case {
    uint8_t red;
    uint8_t fec;
    uint8_t mode;
    bool generator;
  };
  const Case cases[] = {{kFnRedPt, kFnFecPt, 0, true},
                        {kFnRedPt, 255, 0, false},
                        {255, kFnFecPt, 0, false},
                        {kFnRedPt, kFnFecPt, 1, false}};
  for (const Case& c : cases) {
    NBRNetworkContext* n = context_.find_network_context(kFnVideoSend);
    n->red_payload_type = c.red;
    n->kvfec_payload_type = c.fec;
    n->no_separate_fec_stream = c.mode;
    NBRNetFecGeneratorNode* g = Generator(kFnVideoSend);
    EXPECT_EQ(g->has_generator(), c.generator)
        << int(c.red) << "/" << int(c.fec);
    SetVideoParams(true, 255);
    auto out = SendFrame(g, 10, 3, true);
    // Media always pass; wrapped in RED only with a generator, and FEC
    // packets follow only then.
    ASSERT_EQ(out.size() - FnCountClass(out, 1), 3u);
    EXPECT_EQ(FnCountClass(out, 1) > 0, c.generator);
    NBRNetRtpPacket first(std::move(out[0]));
    EXPECT_EQ(first.PayloadType(), c.generator ? kFnRedPt : kFnMediaPt);
  }
}

TEST_F(FecNodesFixture, KeyFrameGetsTheKeyFrameMinimum) {
  NBRNetFecGeneratorNode* g = Generator(kFnVideoSend);
  SetVideoParams(true, 0);
  SetVideoParams(false, 0);
  const FecProtectionParams key = g->CurrentProtectionParams(true);
  EXPECT_EQ(key.rate, 25);
  EXPECT_EQ(key.packed_min_fec_counts & 0xFFFFFF, 0x010101);
  const FecProtectionParams delta = g->CurrentProtectionParams(false);
  EXPECT_EQ(delta.rate, 0);
  EXPECT_EQ(delta.packed_min_fec_counts, 0);

  auto key_out = SendFrame(g, 100, 4, true);
  EXPECT_GE(FnCountClass(key_out, 1), 1u);
  for (const auto& b : key_out) {
    if (b->packet_info()->packet_type != 1)
      continue;
    EXPECT_EQ(b->packet_info()->pipeline_id,
              static_cast<uint32_t>(kFnVideoSend));
    EXPECT_EQ(b->packet_info()->media_kind, 2u);
  }
  auto delta_out = SendFrame(g, 104, 4, false);
  EXPECT_EQ(FnCountClass(delta_out, 1), 0u);
  // The generator's overhead is published for the packet sizing upstream.
  EXPECT_GE(context_.find_network_context(kFnVideoSend)->fec_overhead.load(),
            15);
}

TEST_F(FecNodesFixture, StrongerProtectionTreatsImportantFramesAsKeyFrames) {
  context_.config().enable_stronger_video_fec = 1;
  NBRNetFecGeneratorNode* g = Generator(kFnVideoSend);
  SetVideoParams(true, 0);
  SetVideoParams(false, 0);
  NBRBufferBatch batch;
  for (int i = 0; i < 3; ++i) {
    batch.push_back(
        FnMedia(static_cast<uint16_t>(200 + i), 200, i == 2, false, 2));
    batch.back()->packet_info()->frame_importance = 2;
  }
  ASSERT_EQ(g->on_push_batch(nullptr, batch), 0);
  EXPECT_GE(FnCountClass(gen_sink_.All(), 1), 1u);
}

TEST_F(FecNodesFixture, AudioDtxPacketClosesThePendingGroup) {
  for (bool dtx_mode : {false, true}) {
    context_.config().enable_dtx_fec_mode = dtx_mode ? 1 : 0;
    NBRFecParameters stored;
    stored.fec_rate = 255;
    stored.fourth = 3;  // three frames per group unless flushed
    context_.find_audio_send_subpipeline_context(kFnAudioSend)
        ->fec_parameters_1.Set(stored);
    NBRNetFecGeneratorNode* g = Generator(kFnAudioSend);
    NBRBufferBatch first;
    first.push_back(FnMedia(1, 80, true, false, 1));
    ASSERT_EQ(g->on_push_batch(nullptr, first), 0);
    NBRBufferBatch dtx;
    // Mixed-in sources make the packet long enough for a group.
    dtx.push_back(FnMedia(2, 3, true, false, 1, 9000, kFnMediaPt, 3));

    ASSERT_EQ(g->on_push_batch(nullptr, dtx), 0);
    auto out = gen_sink_.All();
    EXPECT_EQ(FnCountClass(out, 1) > 0, dtx_mode) << dtx_mode;
  }
}

TEST_F(FecNodesFixture, ConfigurationMessageChangesLimitsButKeepsGenerator) {
  NBRNetFecGeneratorNode* g = Generator(kFnVideoSend);
  SetVideoParams(false, 255);
  auto before = SendFrame(g, 300, 2, false);
  uint16_t last_fec_seq = 0;
  for (auto& b : before) {
    if (b->packet_info()->packet_type == 1)
      last_fec_seq = NBRNetRtpPacket(std::move(b)).SequenceNumber();
  }
  ASSERT_NE(last_fec_seq, 0);
  EXPECT_EQ(g->group_size(), 8u);

  context_.config().video_matrix_max_num = 4;
  NBRMessage update(kFecConfigurationMessage);
  update.fields().set_text(kFieldNodeTag, g->name());
  manager_.dispatch(update);
  // A message for another node changes nothing.
  NBRMessage other(kFecConfigurationMessage);
  other.fields().set_text(kFieldNodeTag, "NRtS");
  manager_.dispatch(other);
  // The input port hands queued messages to the node before a batch.
  g->drain_input_queue();

  auto after = SendFrame(g, 302, 6, false);
  EXPECT_TRUE(g->has_generator());
  EXPECT_EQ(g->group_size(), 4u);
  uint16_t next_fec_seq = 0;
  for (auto& b : after) {
    if (b->packet_info()->packet_type == 1 && next_fec_seq == 0)
      next_fec_seq = NBRNetRtpPacket(std::move(b)).SequenceNumber();
  }
  EXPECT_EQ(next_fec_seq, static_cast<uint16_t>(last_fec_seq + 1));
}

// Sends a protected frame through the generator node and returns the wire
// octets of media and FEC packets.
struct FnWireFrame {
  std::vector<std::vector<uint8_t>> media;  // RED-wrapped
  std::vector<std::vector<uint8_t>> media_plain;
  std::vector<std::vector<uint8_t>> fec;
};

class RecoveryFixture : public FecNodesFixture {
 protected:
  FnWireFrame Protect(uint16_t first, int k, int32_t rate) {
    if (!generator_)
      generator_ = Generator(kFnVideoSend);
    SetVideoParams(false, rate);
    FnWireFrame frame;
    for (int i = 0; i < k; ++i) {
      auto plain = FnMedia(static_cast<uint16_t>(first + i), 300 + 37 * i,
                           i + 1 == k, false, 2);
      frame.media_plain.push_back(FnWire(&plain));
    }
    auto out = SendFrame(generator_, first, k, false);
    for (auto& b : out) {
      (b->packet_info()->packet_type == 1 ? frame.fec : frame.media)
          .push_back(FnWire(&b));
    }
    return frame;
  }

  int32_t Deliver(NBRNetPacketRecoveryNode* r,
                  const std::vector<std::vector<uint8_t>>& media,
                  const std::vector<std::vector<uint8_t>>& fec) {
    NBRBufferBatch batch;
    for (const auto& m : media)
      batch.push_back(FnReceived(m, 4));
    for (const auto& f : fec)
      batch.push_back(FnReceived(f, 1));
    return r->on_push_batch(nullptr, batch);
  }

  NBRNetFecGeneratorNode* generator_ = nullptr;
};

TEST_F(RecoveryFixture, FourOfSixRebuildTheFrame) {
  NBRNetPacketRecoveryNode* r = Recovery(kFnVideoRecv);
  ASSERT_TRUE(r->has_receiver());
  FnWireFrame frame = Protect(1000, 4, 128);  // k = 4, m = 2
  ASSERT_EQ(frame.media.size(), 4u);
  ASSERT_EQ(frame.fec.size(), 2u);
  // Media 1 and 3 are lost.
  ASSERT_EQ(Deliver(r, {frame.media[0], frame.media[2]}, frame.fec), 0);
  auto out = recv_sink_.All();
  std::map<uint16_t, std::vector<uint8_t>> got;
  for (auto& b : out) {
    const uint32_t cls = b->packet_info()->packet_type;
    NBRNetRtpPacket p(std::move(b));
    got[p.SequenceNumber()] = p.Serialize();
    EXPECT_EQ(cls, p.SequenceNumber() % 2 == 1 ? 5u : 4u);
  }
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(got[static_cast<uint16_t>(1000 + i)], frame.media_plain[i]) << i;
  NBRNetworkStatistics* s = context_.find_network_statistics(kFnVideoRecv);
  EXPECT_EQ(s->recovery.rebuilt_packets.load(), 2);
  EXPECT_EQ(s->recovery.groups_started.load(), 1);
  EXPECT_TRUE(s->recovery.fec_protected.load());
  EXPECT_TRUE(
      context_.find_network_context(kFnVideoRecv)->fec_protected.load());
}

// With a negotiated FEC SSRC, as the parameter adaptors fill it (the FEC-FR
// partner of the media SSRC), FEC packets travel on that SSRC: their own
// sequence space under SRTP and in the receive statistics; the receiver
// accepts them there and still rebuilds the frame.
TEST_F(RecoveryFixture, FecTravelsOnTheNegotiatedFecSsrc) {
  constexpr uint32_t kFecSsrc = kFnSsrc + 1;
  context_.find_network_context(kFnVideoSend)->fec_ssrcs = {kFecSsrc};
  NBRNetworkContext* receive = context_.find_network_context(kFnVideoRecv);
  receive->fec_ssrcs = {kFecSsrc};
  NBRNetPacketRecoveryNode* r = Recovery(kFnVideoRecv);
  ASSERT_TRUE(r->has_receiver());
  FnWireFrame frame = Protect(3000, 4, 128);
  ASSERT_EQ(frame.fec.size(), 2u);
  for (const auto& wire : frame.media)
    EXPECT_EQ(ReadBe32(&wire[8]), kFnSsrc);
  for (const auto& wire : frame.fec)
    EXPECT_EQ(ReadBe32(&wire[8]), kFecSsrc);
  ASSERT_EQ(Deliver(r, {frame.media[1], frame.media[3]}, frame.fec), 0);
  std::map<uint16_t, std::vector<uint8_t>> got;
  for (auto& b : recv_sink_.All()) {
    NBRNetRtpPacket p(std::move(b));
    got[p.SequenceNumber()] = p.Serialize();
  }
  ASSERT_EQ(got.size(), 4u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(got[static_cast<uint16_t>(3000 + i)], frame.media_plain[i]) << i;
}

TEST_F(RecoveryFixture, UndecodableFecOnlyBatchForwardsNothing) {
  NBRNetPacketRecoveryNode* r = Recovery(kFnVideoRecv);
  FnWireFrame frame = Protect(2000, 4, 128);
  EXPECT_EQ(Deliver(r, {}, {frame.fec[0]}), kRecoveryNothingToForward);
  EXPECT_TRUE(recv_sink_.batches.empty());
}

TEST_F(RecoveryFixture, ModeOneWithoutFecTypeForwardsRedAndDropsProtection) {
  NBRNetworkContext* n = context_.find_network_context(kFnVideoRecv);
  n->no_separate_fec_stream = 1;
  n->kvfec_payload_type = 255;
  NBRNetPacketRecoveryNode* r = Recovery(kFnVideoRecv);
  EXPECT_FALSE(r->has_receiver());
  FnWireFrame frame = Protect(3000, 2, 255);
  ASSERT_EQ(Deliver(r, frame.media, frame.fec), 0);
  auto out = recv_sink_.All();
  ASSERT_EQ(out.size(), 2u);
  for (size_t i = 0; i < out.size(); ++i) {
    NBRNetRtpPacket p(std::move(out[i]));
    EXPECT_EQ(p.PayloadType(), kFnRedPt);
    EXPECT_EQ(p.Serialize(), frame.media[i]);
  }
  EXPECT_FALSE(context_.find_network_statistics(kFnVideoRecv)
                   ->recovery.fec_protected.load());
}

TEST_F(RecoveryFixture, ConnectionChangeStartsAFreshReceiver) {
  NBRNetPacketRecoveryNode* r = Recovery(kFnVideoRecv);
  FnWireFrame frame = Protect(4000, 4, 128);
  // Half a group before the change...
  ASSERT_EQ(Deliver(r, {frame.media[0]}, {frame.fec[0]}), 0);
  recv_sink_.All();
  NBRMessage change(kRecoveryP2PConnectionChanged);
  change.fields().set(kFieldPipelineId,
                      NbrMessageValue::FromUint32(kFnVideoRecv));
  manager_.dispatch(change);
  EXPECT_FALSE(r->has_receiver());
  // ...is forgotten: the rest alone cannot rebuild packet 1.
  ASSERT_EQ(Deliver(r, {frame.media[2]}, {frame.fec[1]}), 0);
  EXPECT_TRUE(r->has_receiver());
  auto out = recv_sink_.All();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->packet_info()->packet_type, 4u);
}

TEST_F(RecoveryFixture, FirstElevenBatchesAreReported) {
  FnRecorder recorder;
  NBRMessageFilter first(kRecoveryFirstPacketsReceived);
  NBRMessageFilter event(kRecoveryFirstBatchEvent);
  manager_.subscribe(&recorder, first);
  manager_.subscribe(&recorder, event);
  NBRNetPacketRecoveryNode* r = Recovery(kFnVideoRecv);
  for (int i = 0; i < 12; ++i) {
    NBRBufferBatch batch;
    batch.push_back(FnMedia(static_cast<uint16_t>(i), 50, true, false, 2));
    r->on_push_batch(nullptr, batch);
  }
  EXPECT_EQ(recorder.Count(kRecoveryFirstBatchEvent), 1);
  EXPECT_EQ(recorder.Count(kRecoveryFirstPacketsReceived), 11);
  for (const NBRMessage& m : recorder.messages) {
    if (m.type() == kRecoveryFirstPacketsReceived) {
      EXPECT_EQ(m.find_value(kFieldPipelineId)->AsUint32(),
                static_cast<uint32_t>(kFnVideoRecv));
    }
  }
  manager_.unsubscribe_all(&recorder);
}

TEST_F(RecoveryFixture, EmptySsrcListMakesNoReceiver) {
  context_.find_network_context(kFnVideoRecv)->ssrc_list.clear();
  test::LogCapture logs;
  NBRNetPacketRecoveryNode* r = Recovery(kFnVideoRecv);
  EXPECT_FALSE(r->has_receiver());
  EXPECT_TRUE(logs.Contains("has no ssrc list, no FEC receiver"));
  NBRBufferBatch batch;
  batch.push_back(FnMedia(1, 50, true, false, 2));
  EXPECT_EQ(r->on_push_batch(nullptr, batch), 0);
  EXPECT_EQ(recv_sink_.All().size(), 1u);
}

TEST_F(RecoveryFixture, NotPlayingIsRefusedWithALog) {
  test::LogCapture logs;
  NBRNetPacketRecoveryNode* r = Recovery(kFnVideoRecv, false);
  NBRBufferBatch batch;
  batch.push_back(FnMedia(1, 50, true, false, 2));
  EXPECT_EQ(r->on_push_batch(nullptr, batch), kTransferNotCarried);
  EXPECT_TRUE(logs.Contains("fec_recv error! receive packet in wrong state"));
}

TEST_F(RecoveryFixture, RtxPacketsAreRestored) {
  NBRNetworkContext* n = context_.find_network_context(kFnVideoRecv);
  n->rtx_ssrcs[kFnSsrc] = kFnRtxSsrc;
  n->rtx_payload_types[kFnMediaPt] = kFnRtxPt;
  NBRNetPacketRecoveryNode* r = Recovery(kFnVideoRecv);
  // An RTX packet: OSN 77 in front of the original payload.
  NBRNetRtpPacket rtx = NBRNetRtpPacket::Create(kFnMap, 1450);
  rtx.SetPayloadType(kFnRtxPt);
  rtx.SetSsrc(kFnRtxSsrc);
  rtx.SetSequenceNumber(5);
  rtx.SetTimestamp(9000);
  uint8_t* payload = rtx.AllocatePayload(12);
  payload[0] = 0;
  payload[1] = 77;
  for (int i = 2; i < 12; ++i)
    payload[i] = static_cast<uint8_t>(i);
  rtx.info()->packet_type = 4;
  NBRBufferBatch batch;
  batch.push_back(rtx.Release());
  ASSERT_EQ(r->on_push_batch(nullptr, batch), 0);
  auto out = recv_sink_.All();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0]->packet_info()->packet_type, 6u);
  NBRNetRtpPacket restored(std::move(out[0]));
  EXPECT_EQ(restored.SequenceNumber(), 77);
  EXPECT_EQ(restored.Ssrc(), kFnSsrc);
  EXPECT_EQ(restored.PayloadType(), kFnMediaPt);
  EXPECT_EQ(restored.payload_size(), 10u);
}

TEST_F(RecoveryFixture, AudioOfAnUnknownPayloadTypeIsTimedAt48kHz) {
  NBRNetPacketRecoveryNode* r = Recovery(kFnAudioRecv);
  // 20 ms apart and 960 ticks apart: no jitter at 48 kHz (90 kHz would see
  // a 1.3 ms difference every packet).
  for (int i = 0; i < 10; ++i) {
    NBRBufferBatch batch;
    batch.push_back(FnMedia(static_cast<uint16_t>(i), 50, true, false, 1,
                            static_cast<uint32_t>(1000 + 960 * i), 111));
    ASSERT_EQ(r->on_push_batch(nullptr, batch), 0);
    clock_->now_ms += 20;
  }
  EXPECT_EQ(context_.find_network_statistics(kFnAudioRecv)->jitter_q4.load(),
            0u);
}

// With FEC NACK on, the receiver's NACK module follows the FEC packets'
// sequence numbers: a FEC packet that never arrived is listed (message 1010,
// field 1001: the sequence numbers as octets, oldest first) once a later one
// shows the gap and the 40 ms processing step comes round.
TEST_F(RecoveryFixture, LostFecIsListedInTheFecNackMessage) {
  context_.config().enable_fec_nack = 1;
  FnRecorder recorder;
  manager_.subscribe(&recorder, NBRMessageFilter(kRecoverySendFecNack));
  NBRNetPacketRecoveryNode* r = Recovery(kFnVideoRecv);
  ASSERT_TRUE(r->has_receiver());
  FnWireFrame first = Protect(1000, 4, 128);
  FnWireFrame second = Protect(1004, 4, 128);
  ASSERT_FALSE(first.fec.empty());
  ASSERT_FALSE(second.fec.empty());
  auto seq_of = [](const std::vector<uint8_t>& wire) {
    return static_cast<uint16_t>(wire[2] << 8 | wire[3]);
  };
  // Every FEC packet between the first frame's first and the second frame's
  // last is lost. The first frame's media all arrive, so its group is done
  // and its missing FEC packets are not needed: only the second frame's are
  // listed.
  std::vector<uint16_t> lost;
  for (size_t i = 0; i + 1 < second.fec.size(); ++i)
    lost.push_back(seq_of(second.fec[i]));
  ASSERT_FALSE(lost.empty()) << "the second frame needs two FEC packets";
  ASSERT_EQ(Deliver(r, first.media, {first.fec[0]}), 0);
  EXPECT_TRUE(recorder.nacks.empty());
  clock_->now_ms += 50;
  ASSERT_EQ(Deliver(r, {second.media[0]}, {second.fec.back()}), 0);
  clock_->now_ms += 50;
  ASSERT_EQ(Deliver(r, {second.media[1]}, {}), 0);
  ASSERT_FALSE(recorder.nacks.empty());
  EXPECT_EQ(recorder.nacks[0], lost);
  EXPECT_EQ(recorder.messages[0].fields().get_uint32(3).value_or(0),
            static_cast<uint32_t>(kFnVideoRecv));
  manager_.unsubscribe_all(&recorder);
}

TEST_F(RecoveryFixture, NoFecNackMessagesWhenTheEngineTurnsThemOff) {
  context_.config().enable_fec_nack = 0;
  FnRecorder recorder;
  manager_.subscribe(&recorder, NBRMessageFilter(kRecoverySendFecNack));
  NBRNetPacketRecoveryNode* r = Recovery(kFnVideoRecv);
  FnWireFrame first = Protect(1000, 4, 128);
  FnWireFrame second = Protect(1004, 4, 128);
  ASSERT_EQ(Deliver(r, {first.media[0], first.media[3]}, {}), 0);
  clock_->now_ms += 100;
  ASSERT_EQ(Deliver(r, {second.media[0]}, {}), 0);
  EXPECT_TRUE(recorder.nacks.empty());
  manager_.unsubscribe_all(&recorder);
}

}  // namespace nbr_net_fec_nodes_test
}  // namespace nbr
