#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/rtp_demuxer.h"

namespace nbr {
namespace rtp_demuxer_test {

class RecordingSink : public RtpPacketSink {
 public:
  void OnRtpPacket(NBRNetRtpPacket packet) override {
    ssrcs.push_back(packet.Ssrc());
  }
  bool IsReceivePortActive() const override { return active; }
  std::vector<uint32_t> ssrcs;
  bool active = true;
};

const RtpExtensionMap kDemuxMap = {{kRtpExtensionMid, 1},
                                   {kRtpExtensionRtpStreamId, 2},
                                   {kRtpExtensionRepairedRtpStreamId, 3}};

NBRNetRtpPacket DemuxPacket(uint32_t ssrc,
                            const std::string& mid,
                            const std::string& rsid,
                            const std::string& rrsid = "") {
  NBRNetRtpPacket packet =
      NBRNetRtpPacket::CreateWithDefaultCapacity(kDemuxMap);
  packet.SetSsrc(ssrc);
  packet.SetPayloadType(96);
  auto put = [&](RtpExtensionType type, const std::string& text) {
    if (text.empty())
      return;
    NBRRtpSpan span = packet.AllocateExtension(type, text.size());
    StreamIdExtension::Write(span.data, span.size, text);
  };
  put(kRtpExtensionMid, mid);
  put(kRtpExtensionRtpStreamId, rsid);
  put(kRtpExtensionRepairedRtpStreamId, rrsid);
  packet.AllocatePayload(4);
  return packet;
}

RtpDemuxerCriteria DemuxCriteria(const std::string& mid,
                                 const std::string& rsid,
                                 std::set<uint32_t> ssrcs = {},
                                 std::set<uint8_t> pts = {}) {
  RtpDemuxerCriteria c;
  c.mid = mid;
  c.rsid = rsid;
  c.ssrcs = std::move(ssrcs);
  c.payload_types = std::move(pts);
  return c;
}

struct ConflictCase {
  RtpDemuxerCriteria first;
  RtpDemuxerCriteria second;
  bool second_accepted;
};

TEST(RtpDemuxerTest, ConflictTable) {
  const ConflictCase cases[] = {
      {DemuxCriteria("a", "r"), DemuxCriteria("a", ""), false},
      {DemuxCriteria("a", ""), DemuxCriteria("a", "r"), false},
      {DemuxCriteria("a", "r"), DemuxCriteria("a", "s"), true},
      {DemuxCriteria("", "", {5}), DemuxCriteria("", "", {5}), false},
      {DemuxCriteria("", "", {5}, {96}), DemuxCriteria("", "", {6}, {96}),
       true},
      {DemuxCriteria("", "r"), DemuxCriteria("", "r"), true},
  };
  for (const ConflictCase& c : cases) {
    RtpDemuxer demuxer;
    RecordingSink a, b;
    ASSERT_TRUE(demuxer.AddSink(c.first, &a));
    EXPECT_EQ(c.second_accepted, demuxer.AddSink(c.second, &b));
  }
}

TEST(RtpDemuxerTest, MidAndRsidResolution) {
  RtpDemuxer demuxer;
  RecordingSink mid_a, mid_b_r, by_ssrc, by_rsid;
  ASSERT_TRUE(demuxer.AddSink(DemuxCriteria("a", "", {}, {96}), &mid_a));
  ASSERT_TRUE(demuxer.AddSink(DemuxCriteria("b", "r"), &mid_b_r));
  ASSERT_TRUE(demuxer.AddSink(DemuxCriteria("", "", {77}), &by_ssrc));
  ASSERT_TRUE(demuxer.AddSink(std::string("q"), &by_rsid));

  struct Row {
    NBRNetRtpPacket packet;
    RtpPacketSink* sink;
  };
  std::vector<Row> rows;
  rows.push_back({DemuxPacket(1, "a", ""), &mid_a});
  // Unregistered MID "c" is dropped although SSRC 77 is bound.
  rows.push_back({DemuxPacket(77, "c", ""), nullptr});
  // SSRC 1 arrived with MID "a": later packets without MID follow it.
  rows.push_back({DemuxPacket(1, "", ""), &mid_a});
  rows.push_back({DemuxPacket(2, "b", "r"), &mid_b_r});
  rows.push_back({DemuxPacket(3, "b", "x", "r"), &mid_b_r});  // repaired wins
  rows.push_back({DemuxPacket(4, "b", "x"), nullptr});        // no (b, x) sink
  rows.push_back({DemuxPacket(77, "", ""), &by_ssrc});
  rows.push_back({DemuxPacket(8, "", "q"), &by_rsid});
  rows.push_back({DemuxPacket(9, "", ""), nullptr});  // payload type 96 alone
  for (size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].sink, demuxer.ResolveSink(rows[i].packet)) << i;

  NBRNetRtpPacket packet = DemuxPacket(77, "", "");
  EXPECT_TRUE(demuxer.OnRtpPacket(&packet));
  EXPECT_EQ((std::vector<uint32_t>{77}), by_ssrc.ssrcs);
  NBRNetRtpPacket orphan = DemuxPacket(9, "", "");
  EXPECT_FALSE(demuxer.OnRtpPacket(&orphan));
  EXPECT_TRUE(orphan.valid());
}

TEST(RtpDemuxerTest, RemoveSinkFreesMid) {
  RtpDemuxer demuxer;
  RecordingSink a, b;
  ASSERT_TRUE(demuxer.AddSink(DemuxCriteria("a", "", {10, 5}), &a));
  EXPECT_EQ(5u, demuxer.SsrcOfSink(&a));
  EXPECT_TRUE(demuxer.IsSsrcSinkActive(10));
  a.active = false;
  EXPECT_FALSE(demuxer.IsSsrcSinkActive(10));
  EXPECT_TRUE(demuxer.RemoveSink(&a));
  EXPECT_FALSE(demuxer.RemoveSink(&a));
  EXPECT_TRUE(demuxer.known_mids().empty());
  EXPECT_TRUE(demuxer.AddSink(DemuxCriteria("a", "", {10}), &b));
  EXPECT_EQ(0u, demuxer.SsrcOfSink(&a));
}

}  // namespace rtp_demuxer_test
}  // namespace nbr
