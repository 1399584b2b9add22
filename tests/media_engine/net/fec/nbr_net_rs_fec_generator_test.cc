#include "media_engine/net/fec/nbr_net_rs_fec_generator.h"

#include <string.h>

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_net_rs_fec_generator_test {

constexpr uint8_t kGenRedPt = 116;
constexpr uint8_t kGenFecPt = 117;
constexpr uint8_t kGenMediaPt = 96;
constexpr uint32_t kGenSsrc = 0x1234;

const RtpExtensionMap kGenMap = {
    {kRtpExtensionAbsoluteSendTime, 3},
    {kRtpExtensionTransportSequenceNumber, 5},
};

std::unique_ptr<NBRBuffer> MediaPacket(uint16_t seq,
                                       size_t payload,
                                       bool marker,
                                       uint32_t kind = 2) {
  NBRNetRtpPacket p = NBRNetRtpPacket::Create(kGenMap, 1450);
  p.SetPayloadType(kGenMediaPt);
  p.SetSequenceNumber(seq);
  p.SetSsrc(kGenSsrc);
  p.SetTimestamp(9000);
  p.SetMarker(marker);
  uint8_t* data = p.AllocatePayload(payload);
  for (size_t i = 0; i < payload; ++i)
    data[i] = static_cast<uint8_t>(seq + i);
  p.info()->media_kind = kind;
  p.info()->route_tag = 7;
  return p.Release();
}

std::unique_ptr<NBRNetRsFecGenerator> MakeGenerator(int rate) {
  auto gen = std::make_unique<NBRNetRsFecGenerator>(kGenMap, kGenSsrc, true);
  gen->SetRedPayloadType(kGenRedPt);
  gen->SetFecPayloadType(kGenFecPt);
  FecProtectionParams p;
  p.rate = rate;
  p.frame_threshold = 1;
  p.rate_cap = 765;
  gen->SetFecParameters(p);
  return gen;
}

// The packet as a receiver parses it from the wire.
NBRNetRtpPacket Reparsed(std::unique_ptr<NBRBuffer>* b) {
  NBRNetRtpPacket p(std::move(*b));
  const std::vector<uint8_t> wire = p.Serialize();
  NBRNetRtpPacket parsed = NBRNetRtpPacket::CreateWithDefaultCapacity(kGenMap);
  EXPECT_TRUE(parsed.Parse(wire.data(), wire.size()));
  return parsed;
}

// k octet of each FEC packet's header, in output order.
std::vector<int> GroupSizes(std::list<std::unique_ptr<NBRBuffer>>* fec) {
  std::vector<int> ks;
  for (auto& b : *fec) {
    NBRNetRtpPacket p = Reparsed(&b);
    // payload[0] is the RED octet; the FEC header follows.
    ks.push_back(p.payload()[1 + 2]);
  }
  return ks;
}

TEST(NBRNetRsFecGeneratorTest, MediaIsRedWrappedAndFecPacketsBuilt) {
  auto gen_owner = MakeGenerator(256);
  NBRNetRsFecGenerator& gen = *gen_owner;
  std::vector<std::vector<uint8_t>> sent;
  for (uint16_t seq = 500; seq < 503; ++seq) {
    std::unique_ptr<NBRBuffer> b = MediaPacket(seq, 100, seq == 502);
    {
      NBRNetRtpPacket before(std::move(b));
      sent.push_back(before.Serialize());
      b = before.Release();
    }
    ASSERT_EQ(gen.AddPacket(&b), 1);
    EXPECT_EQ(b->info()->route_tag, 7);
    NBRNetRtpPacket wrapped = Reparsed(&b);
    EXPECT_EQ(wrapped.PayloadType(), kGenRedPt);
    EXPECT_EQ(wrapped.payload()[0], kGenMediaPt);
    EXPECT_EQ(wrapped.size(), sent.back().size() + 1);
  }
  EXPECT_EQ(gen.GenerateFec(false), 0);
  std::list<std::unique_ptr<NBRBuffer>> fec = gen.TakeFecPackets();
  ASSERT_EQ(fec.size(), 3u);
  EXPECT_TRUE(gen.TakeFecPackets().empty());
  uint16_t want_seq = 1;
  RsForwardErrorCorrection decoder;
  RsFecList list;
  for (auto& b : fec) {
    EXPECT_EQ(b->packet_info()->packet_type, 1u);
    EXPECT_EQ(b->info()->route_tag, 7);
    NBRNetRtpPacket p = Reparsed(&b);
    EXPECT_EQ(p.PayloadType(), kGenRedPt);
    EXPECT_EQ(p.SequenceNumber(), want_seq++);
    EXPECT_EQ(p.Ssrc(), kGenSsrc);
    EXPECT_EQ(p.Timestamp(), 0u);
    EXPECT_TRUE(p.HasExtension(kRtpExtensionAbsoluteSendTime));
    EXPECT_TRUE(p.HasExtension(kRtpExtensionTransportSequenceNumber));
    EXPECT_EQ(p.payload()[0], kGenFecPt);
    auto record = std::make_shared<RsFecReceivedPacket>();
    record->is_fec = true;
    record->sequence_number = p.SequenceNumber();
    record->octets = rtc::CopyOnWriteBuffer(p.payload(), p.payload_size());
    record->offset = 1;
    ASSERT_TRUE(RsFecHeaderReader::ReadHeader(
        record->octets.cdata(), record->octets.size(), 1, record.get()));
    EXPECT_EQ(record->header.base, 500);
    EXPECT_EQ(record->header.k, 3);
    EXPECT_EQ(record->header.n, 6);
    list.push_back(record);
  }
  // The parity protects the packets as they were before the RED wrap: lose
  // all three and rebuild them from the three FEC packets.
  RsFecMediaMap none;
  std::vector<RsFecPacketPtr> rebuilt;
  ASSERT_TRUE(decoder.RecoverGroup(none, &list, &rebuilt));
  ASSERT_EQ(rebuilt.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(std::vector<uint8_t>(
                  rebuilt[i]->octets.cdata(),
                  rebuilt[i]->octets.cdata() + rebuilt[i]->octets.size()),
              sent[i]);
  }
}

TEST(NBRNetRsFecGeneratorTest, GroupsFollowFramesAndGroupSize) {
  struct Case {
    uint32_t kind;
    int packets;
    std::vector<int> groups;
  } cases[] = {
      {2, 20, {8, 8, 4}},  // one video frame of 20 packets
      {1, 3, {1, 1, 1}},   // audio: every packet is a frame
  };
  for (const Case& c : cases) {
    auto gen_owner = MakeGenerator(256);
    NBRNetRsFecGenerator& gen = *gen_owner;
    std::vector<int> ks;
    for (int i = 0; i < c.packets; ++i) {
      std::unique_ptr<NBRBuffer> b = MediaPacket(
          static_cast<uint16_t>(65530 + i), 50, i == c.packets - 1, c.kind);
      ASSERT_EQ(gen.AddPacket(&b), 1);
      if (c.kind == 1 || i == c.packets - 1 || i % 8 == 7) {
        gen.GenerateFec(false);
        auto fec = gen.TakeFecPackets();
        for (int k : GroupSizes(&fec))
          ks.push_back(k);
      }
    }
    // One FEC packet per media packet (rate 256): each group of k shows k
    // times; collapse to one entry per group.
    std::vector<int> groups;
    for (size_t i = 0; i < ks.size(); i += ks[i])
      groups.push_back(ks[i]);
    EXPECT_EQ(groups, c.groups) << "kind " << c.kind;
    EXPECT_EQ(gen.pending_count(), 0u);
  }
}

TEST(NBRNetRsFecGeneratorTest, RefusedPacketsContinueUnwrapped) {
  test::LogCapture logs;
  auto gen_owner = MakeGenerator(256);
  NBRNetRsFecGenerator& gen = *gen_owner;
  // Too long for a copy.
  std::unique_ptr<NBRBuffer> big = MediaPacket(1, 1440, true);
  ASSERT_EQ(gen.AddPacket(&big), 0);
  ASSERT_TRUE(big);
  NBRNetRtpPacket p(std::move(big));
  EXPECT_EQ(p.PayloadType(), kGenMediaPt);
  EXPECT_TRUE(logs.Contains("fec_gen error! receving wrong packet"));
  std::unique_ptr<NBRBuffer> none;
  EXPECT_EQ(gen.AddPacket(&none), 0);
  EXPECT_TRUE(logs.Contains("fec_gen error! receving empty buffer"));
  EXPECT_EQ(gen.pending_count(), 0u);
}

TEST(NBRNetRsFecGeneratorTest, ParametersAndOverhead) {
  test::LogCapture logs;
  auto gen_owner = MakeGenerator(256);
  NBRNetRsFecGenerator& gen = *gen_owner;
  FecProtectionParams p = gen.params();
  p.rate = 800;
  gen.SetFecParameters(p);
  EXPECT_EQ(gen.params().rate, 765);
  EXPECT_TRUE(logs.Contains("reset to 3*255"));
  p.rate = -1;
  gen.SetFecParameters(p);
  EXPECT_EQ(gen.params().rate, 765);
  EXPECT_TRUE(logs.Contains("fec_gen SetFecParameters with fec rate < 0"));
  EXPECT_EQ(gen.MaxPacketOverhead(), 13);
  EXPECT_EQ(gen.PacketOverhead(), 15);
  gen.SetMaxGroupSize(500);
  EXPECT_EQ(gen.group_size(), 128u);

  // FEC off: pending copies are dropped, media still wrapped.
  auto off_owner = MakeGenerator(0);
  NBRNetRsFecGenerator& off = *off_owner;
  std::unique_ptr<NBRBuffer> b = MediaPacket(3, 60, false);
  EXPECT_EQ(off.AddPacket(&b), 1);
  EXPECT_EQ(off.pending_count(), 1u);
  std::unique_ptr<NBRBuffer> b2 = MediaPacket(4, 60, true);
  EXPECT_EQ(off.AddPacket(&b2), 1);
  EXPECT_EQ(off.pending_count(), 1u);
  EXPECT_EQ(off.GenerateFec(false), 0);
  EXPECT_TRUE(off.TakeFecPackets().empty());
}

}  // namespace nbr_net_rs_fec_generator_test
}  // namespace nbr
