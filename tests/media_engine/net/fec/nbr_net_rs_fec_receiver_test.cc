#include "media_engine/net/fec/nbr_net_rs_fec_receiver.h"

#include <algorithm>
#include <memory>
#include <tuple>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/net/fec/nbr_net_rs_fec_generator.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_net_rs_fec_receiver_test {

constexpr uint8_t kRecvRedPt = 116;
constexpr uint8_t kRecvFecPt = 117;
constexpr uint8_t kRecvMediaPt = 96;
constexpr uint32_t kRecvSsrc = 0x5555;

const RtpExtensionMap kRecvMap = {{kRtpExtensionAbsoluteSendTime, 3},
                                  {kRtpExtensionTransportSequenceNumber, 5}};

class RecvTestClock : public NbrClock {
 public:
  int64_t NowNs() override { return now_ms * 1000000; }
  int64_t now_ms = 1000;
};

struct Sent {
  std::vector<std::vector<uint8_t>> media_plain;  // before the RED wrap
  std::vector<std::vector<uint8_t>> media_wire;   // RED-wrapped
  std::vector<std::vector<uint8_t>> fec_wire;
};

std::vector<uint8_t> Octets(std::unique_ptr<NBRBuffer>* b) {
  NBRNetRtpPacket p(std::move(*b));
  std::vector<uint8_t> out = p.Serialize();
  *b = p.Release();
  return out;
}

// One frame of `sizes.size()` packets from `first_seq`, protected by the
// generator at `rate`; the wire octets as the sender would send them, with
// the send-path extension values filled in.
Sent SendFrame(uint16_t first_seq, const std::vector<size_t>& sizes, int rate) {
  NBRNetRsFecGenerator gen(kRecvMap, kRecvSsrc, true);
  gen.SetRedPayloadType(kRecvRedPt);
  gen.SetFecPayloadType(kRecvFecPt);
  FecProtectionParams params;
  params.rate = rate;
  params.frame_threshold = 1;
  params.rate_cap = 765;
  gen.SetFecParameters(params);
  Sent sent;
  for (size_t i = 0; i < sizes.size(); ++i) {
    NBRNetRtpPacket p = NBRNetRtpPacket::Create(kRecvMap, 1450);
    p.SetPayloadType(kRecvMediaPt);
    p.SetSequenceNumber(static_cast<uint16_t>(first_seq + i));
    p.SetSsrc(kRecvSsrc);
    p.SetTimestamp(3000);
    p.SetMarker(i + 1 == sizes.size());
    p.AllocateExtension(kRtpExtensionAbsoluteSendTime, 3);
    uint8_t* payload = p.AllocatePayload(sizes[i]);
    for (size_t j = 0; j < sizes[i]; ++j)
      payload[j] = static_cast<uint8_t>(i * 31 + j);
    p.info()->media_kind = 2;
    std::unique_ptr<NBRBuffer> b = p.Release();
    sent.media_plain.push_back(Octets(&b));
    EXPECT_EQ(gen.AddPacket(&b), 1);
    NBRNetRtpPacket wrapped(std::move(b));
    // The pacer writes the send time after protection.
    NBRRtpSpan ast = wrapped.GetExtension(kRtpExtensionAbsoluteSendTime);
    EXPECT_FALSE(ast.empty());
    sent.media_wire.push_back(wrapped.Serialize());
    const size_t at = ast.data - wrapped.header_memory()->data();
    sent.media_wire.back()[at] = 0x7A;
  }
  gen.GenerateFec(false);
  for (auto& b : gen.TakeFecPackets())
    sent.fec_wire.push_back(Octets(&b));
  return sent;
}

std::unique_ptr<NBRBuffer> Received(const std::vector<uint8_t>& wire) {
  NBRNetRtpPacket p = NBRNetRtpPacket::CreateWithDefaultCapacity(kRecvMap);
  EXPECT_TRUE(p.Parse(wire.data(), wire.size()));
  return p.Release();
}

class NBRNetRsFecReceiverTest : public ::testing::Test {
 protected:
  NBRNetRsFecReceiverTest()
      : receiver_(kRecvSsrc, kRecvSsrc, kRecvFecPt, kRecvMap, false, &clock_) {
    receiver_.SetGroupStartCallback(
        [this](int k, int m) { starts_.emplace_back(k, m); });
    receiver_.SetGroupDoneCallback([this](int d, int r, int f, int delay) {
      done_.push_back({d, r, f, delay});
    });
    receiver_.SetGroupFailedCallback([this](int k, int m, int media, int fec) {
      failed_.push_back({k, m, media, fec});
    });
  }

  // Feeds one packet and runs Process, as the recovery node does per batch.
  int Feed(const std::vector<uint8_t>& wire,
           std::unique_ptr<NBRBuffer>* out = nullptr) {
    std::unique_ptr<NBRBuffer> b = Received(wire);
    const int taken = receiver_.AddReceivedPacket(&b);
    receiver_.Process();
    if (out)
      *out = std::move(b);
    return taken;
  }

  RecvTestClock clock_;
  NBRNetRsFecReceiver receiver_;
  std::vector<std::pair<int, int>> starts_;
  std::vector<std::vector<int>> done_;
  std::vector<std::vector<int>> failed_;
};

TEST_F(NBRNetRsFecReceiverTest, FourPlusTwoRebuildsLostPackets) {
  Sent sent = SendFrame(100, {300, 120, 900, 45}, 128);
  ASSERT_EQ(sent.fec_wire.size(), 2u);
  std::unique_ptr<NBRBuffer> out;
  ASSERT_EQ(Feed(sent.media_wire[1], &out), 1);
  // Media comes back unwrapped.
  {
    NBRNetRtpPacket p(std::move(out));
    EXPECT_EQ(p.PayloadType(), kRecvMediaPt);
    EXPECT_EQ(p.payload_size(), 120u);
  }
  clock_.now_ms += 5;
  Feed(sent.media_wire[3]);
  clock_.now_ms += 5;
  EXPECT_EQ(Feed(sent.fec_wire[0], &out), 1);
  EXPECT_FALSE(out);  // consumed
  EXPECT_TRUE(receiver_.TakeRecoveredPackets().empty());
  ASSERT_EQ(starts_.size(), 1u);
  EXPECT_EQ(starts_[0], std::make_pair(4, 2));
  clock_.now_ms += 5;
  Feed(sent.fec_wire[1]);
  std::list<std::unique_ptr<NBRBuffer>> rebuilt =
      receiver_.TakeRecoveredPackets();
  ASSERT_EQ(rebuilt.size(), 2u);
  const int lost[2] = {0, 2};
  int i = 0;
  for (auto& b : rebuilt) {
    NBRNetRtpPacket p(std::move(b));
    EXPECT_EQ(p.info()->packet_type, 5u);
    EXPECT_EQ(p.SequenceNumber(), 100 + lost[i]);
    // Octet-equal to what the sender protected (send-time value zero).
    EXPECT_EQ(p.Serialize(), sent.media_plain[lost[i]]);
    ++i;
  }
  ASSERT_EQ(done_.size(), 1u);
  EXPECT_EQ(done_[0], (std::vector<int>{2, 0, 2, 15}));
  EXPECT_EQ(receiver_.GetStatistics().recovered_packets, 2u);
  EXPECT_EQ(receiver_.GetStatistics().fec_packets, 2u);
  EXPECT_EQ(receiver_.GetStatistics().red_packets, 4u);
}

TEST_F(NBRNetRsFecReceiverTest, CompleteGroupReportsWithoutFec) {
  Sent sent = SendFrame(100, {50, 50, 50, 50}, 64);
  ASSERT_EQ(sent.fec_wire.size(), 1u);
  for (const auto& m : sent.media_wire)
    Feed(m);
  Feed(sent.fec_wire[0]);
  ASSERT_EQ(done_.size(), 1u);
  EXPECT_EQ(done_[0], (std::vector<int>{4, 0, 0, 0}));
  EXPECT_TRUE(receiver_.TakeRecoveredPackets().empty());
}

TEST_F(NBRNetRsFecReceiverTest, DuplicateAndFinishedFecPacketsOpenNothing) {
  test::LogCapture logs;
  Sent sent = SendFrame(200, {80, 80, 80, 80}, 128);
  Feed(sent.fec_wire[0]);
  Feed(sent.fec_wire[0]);
  EXPECT_TRUE(logs.Contains(
      "fec_recv recevie duplicate sequnece number in fec packet"));
  EXPECT_EQ(receiver_.GetStatistics().fec_packets, 1u);
  // Finish the group by recovery, then a late FEC packet of it is ignored.
  Feed(sent.media_wire[0]);
  Feed(sent.media_wire[1]);
  Feed(sent.fec_wire[1]);
  EXPECT_EQ(receiver_.TakeRecoveredPackets().size(), 2u);
  ASSERT_EQ(done_.size(), 1u);
  receiver_.DiscardOldGroups(1000);  // group and finished entries leave
  EXPECT_EQ(receiver_.group_count(), 0u);
  EXPECT_EQ(receiver_.floor(), 936);
  // A group older than the floor does not reopen.
  Feed(sent.fec_wire[0]);
  EXPECT_EQ(receiver_.group_count(), 0u);
  EXPECT_EQ(starts_.size(), 1u);
  EXPECT_TRUE(failed_.empty());
}

TEST_F(NBRNetRsFecReceiverTest, UnfinishedGroupFailsWhenDiscarded) {
  Sent sent = SendFrame(300, {80, 80, 80, 80}, 64);
  Feed(sent.media_wire[0]);
  Feed(sent.fec_wire[0]);
  receiver_.DiscardOldGroups(400);
  ASSERT_EQ(failed_.size(), 1u);
  EXPECT_EQ(failed_[0], (std::vector<int>{4, 1, 1, 1}));
  EXPECT_EQ(receiver_.GetStatistics().failed_groups, 1u);
}

TEST_F(NBRNetRsFecReceiverTest, BigGapResetsOnlyBeyond128) {
  test::LogCapture logs;
  struct Case {
    uint16_t next;
    bool reset;
  } cases[] = {{5100, false}, {5200, true}};
  for (const Case& c : cases) {
    logs.Clear();
    receiver_.Reset();
    Sent many = SendFrame(4873, std::vector<size_t>(128, 20), 0);
    for (const auto& m : many.media_wire)
      Feed(m);
    ASSERT_EQ(receiver_.media_count(), 128u);
    Sent one = SendFrame(c.next, {20}, 0);
    Feed(one.media_wire[0]);
    EXPECT_EQ(logs.Contains("Big gap in sequence numbers, resetting"), c.reset)
        << c.next;
    EXPECT_EQ(receiver_.media_count(), c.reset ? 1u : 128u) << c.next;
  }
}

TEST_F(NBRNetRsFecReceiverTest, RefusedPackets) {
  test::LogCapture logs;
  Sent sent = SendFrame(10, {60, 60}, 128);
  // Another SSRC.
  NBRNetRsFecReceiver other(1, 2, kRecvFecPt, kRecvMap, false, &clock_);
  std::unique_ptr<NBRBuffer> b = Received(sent.media_wire[0]);
  EXPECT_EQ(other.AddReceivedPacket(&b), 0);
  EXPECT_TRUE(b);
  EXPECT_TRUE(logs.Contains(
      "fec_recv error! received RED packet with different ssrc: 21845, red "
      "ssrc is 1 and media ssrc is 2"));
  // An FEC packet whose length octet does not match its mask words.
  std::vector<uint8_t> bad = sent.fec_wire[0];
  NBRNetRtpPacket parsed = NBRNetRtpPacket::CreateWithDefaultCapacity(kRecvMap);
  ASSERT_TRUE(parsed.Parse(bad.data(), bad.size()));
  const size_t fec_header = parsed.headers_size() + 1;
  bad[fec_header + 1] = 29;
  std::unique_ptr<NBRBuffer> dropped = Received(bad);
  EXPECT_EQ(receiver_.AddReceivedPacket(&dropped), 0);
  EXPECT_FALSE(dropped);
  EXPECT_EQ(receiver_.group_count(), 0u);
}

// FEC wire octets with another RTP sequence number (the FEC packet's own
// header is not protected).
std::vector<uint8_t> WithSequence(std::vector<uint8_t> wire, uint16_t seq) {
  wire[2] = static_cast<uint8_t>(seq >> 8);
  wire[3] = static_cast<uint8_t>(seq);
  return wire;
}

TEST_F(NBRNetRsFecReceiverTest, LostFecPacketsAreNackedUnlessTheirGroupIsDone) {
  std::vector<std::vector<uint16_t>> nacks;
  receiver_.SetNackListCallback(
      [&nacks](const std::vector<uint16_t>& list) { nacks.push_back(list); });
  receiver_.SetNackEnabled(true);
  Sent a = SendFrame(100, {60, 60, 60, 60}, 128);  // FEC 1, 2
  Sent b = SendFrame(200, {60, 60, 60, 60}, 128);
  Feed(a.fec_wire[0]);                   // FEC 1
  Feed(WithSequence(b.fec_wire[0], 5));  // FEC 5: 2, 3 and 4 missing
  // Group a completes from its media: FEC 1 and 2 are no longer wanted.
  for (const auto& m : a.media_wire)
    Feed(m);
  ASSERT_EQ(done_.size(), 1u);
  clock_.now_ms += 500;
  Feed(b.media_wire[0]);
  ASSERT_FALSE(nacks.empty());
  std::vector<uint16_t> all;
  for (const auto& list : nacks)
    all.insert(all.end(), list.begin(), list.end());
  EXPECT_EQ(std::count(all.begin(), all.end(), 2), 0);
  EXPECT_GT(std::count(all.begin(), all.end(), 3), 0);
  EXPECT_GT(std::count(all.begin(), all.end(), 4), 0);

  // Disabled: the list no longer reaches the callback.
  nacks.clear();
  receiver_.SetNackEnabled(false);
  clock_.now_ms += 500;
  Feed(b.media_wire[1]);
  EXPECT_TRUE(nacks.empty());
}

TEST(RtxRestoreMapsTest, RestoresAndDropsShortPackets) {
  test::LogCapture logs;
  RtxRestoreMaps maps;
  maps.ssrcs[0x99] = kRecvSsrc;
  maps.payload_types[98] = kRecvMediaPt;
  struct Case {
    size_t payload;  // including the 2-octet original sequence number
    bool kept;
  } cases[] = {{2, false}, {3, true}, {100, true}};
  for (const Case& c : cases) {
    logs.Clear();
    NBRNetRtpPacket p = NBRNetRtpPacket::Create();
    p.SetSsrc(0x99);
    p.SetPayloadType(98);
    p.SetSequenceNumber(7);
    uint8_t* payload = p.AllocatePayload(c.payload);
    payload[0] = 0x12;
    payload[1] = 0x34;
    std::unique_ptr<NBRBuffer> b = p.Release();
    EXPECT_EQ(maps.Restore(&b), c.kept) << c.payload;
    if (!c.kept) {
      EXPECT_FALSE(b);
      EXPECT_TRUE(logs.Contains(
          "fec_recv error! recovering rtx packet, packet too short"));
      continue;
    }
    NBRNetRtpPacket r(std::move(b));
    EXPECT_EQ(r.Ssrc(), kRecvSsrc);
    EXPECT_EQ(r.PayloadType(), kRecvMediaPt);
    EXPECT_EQ(r.SequenceNumber(), 0x1234);
    EXPECT_EQ(r.payload_size(), c.payload - 2);
    EXPECT_EQ(r.info()->packet_type, 6u);
  }
  // Other streams pass unchanged.
  NBRNetRtpPacket p = NBRNetRtpPacket::Create();
  p.SetSsrc(0x98);
  p.SetPayloadType(98);
  p.AllocatePayload(10);
  std::unique_ptr<NBRBuffer> b = p.Release();
  EXPECT_TRUE(maps.Restore(&b));
  NBRNetRtpPacket same(std::move(b));
  EXPECT_EQ(same.Ssrc(), 0x98u);
}

}  // namespace nbr_net_rs_fec_receiver_test
}  // namespace nbr
