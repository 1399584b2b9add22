#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/first_rtp_fb.h"
#include "media_engine/rtp_rtcp/frame_ack.h"
#include "media_engine/rtp_rtcp/mlos.h"
#include "media_engine/rtp_rtcp/net_quality_reports.h"
#include "media_engine/rtp_rtcp/packet_loss.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/rtp_rtcp/rtcp_test_util.h"

namespace nbr {
namespace rtcp_own_feedback_test {

using rtcp_test::BuildOctets;
using rtcp_test::ParseOctets;

std::vector<uint8_t> OwnFbPacket(uint8_t fmt,
                                 uint8_t pt,
                                 const std::vector<uint8_t>& after_ssrcs) {
  std::vector<uint8_t> octets = {
      static_cast<uint8_t>(0x80 | fmt), pt, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2};
  for (uint8_t o : after_ssrcs)
    octets.push_back(o);
  octets[3] = static_cast<uint8_t>(octets.size() / 4 - 1);
  return octets;
}

TEST(RtcpOwnFeedbackTest, FrameAckWireFormat) {
  FrameAck ack;
  ack.SetSenderSsrc(1);
  ack.SetMediaSsrc(2);
  ASSERT_TRUE(ack.AddAckList({5, 6, 21, 22}));
  ack.SetStateLevel(2);
  ack.SetStateFlag0(1);
  EXPECT_EQ(24u, ack.BlockLength());
  std::vector<uint8_t> octets = BuildOctets(ack);
  ASSERT_EQ(24u, octets.size());
  EXPECT_EQ((std::vector<uint8_t>{0x14, 0x00, 0x05, 0x01, 0x80, 0x12, 0x00,
                                  0x16, 0x21, 0x81, 0, 0}),
            std::vector<uint8_t>(octets.begin() + 12, octets.end()));
  FrameAck parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  EXPECT_EQ((std::vector<uint16_t>{5, 6, 21, 22}), parsed.ack_list());
  EXPECT_EQ(2, parsed.state_level());
  EXPECT_EQ(1, parsed.state_flag0());

  FrameAck empty;
  EXPECT_EQ(16u, empty.BlockLength());
  empty.SetLastRtpSeq(0x1234);
  EXPECT_EQ(20u, empty.BlockLength());
  FrameAck reparsed;
  ASSERT_TRUE(ParseOctets(BuildOctets(empty), &reparsed));
  EXPECT_TRUE(reparsed.has_last_rtp_seq());
  EXPECT_EQ(0x1234, reparsed.last_rtp_seq());
}

TEST(RtcpOwnFeedbackTest, FrameAckListRules) {
  FrameAck ack;
  EXPECT_FALSE(ack.AddAckList({}));
  ASSERT_TRUE(ack.AddAckList({4095, 4096}));
  EXPECT_EQ((std::vector<uint16_t>{0, 4095}), ack.ack_list());
  FrameAck many;
  std::vector<uint16_t> values;
  for (uint16_t v = 100; v < 125; ++v)
    values.push_back(v);
  ASSERT_TRUE(many.AddAckList(values));
  EXPECT_EQ(20u, many.ack_list().size());
  EXPECT_EQ(105, many.ack_list().front());
  FrameAck recent;
  for (uint16_t v = 0; v < 21; ++v)
    recent.AddAck(v);
  EXPECT_EQ(1, recent.ack_list().front());
  // A list that is not ascending still stays inside BlockLength.
  FrameAck unordered;
  for (uint16_t v : {50, 10, 10, 30, 4000, 20})
    unordered.AddAck(v);
  std::vector<uint8_t> octets = BuildOctets(unordered);
  EXPECT_EQ(unordered.BlockLength(), octets.size());
  FrameAck parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  EXPECT_EQ(6u, parsed.ack_list().size());
}

struct FrameAckParseCase {
  std::vector<uint8_t> body;
  bool ok;
  const char* log;
};

TEST(RtcpOwnFeedbackTest, FrameAckParseTable) {
  std::vector<uint8_t> long_list = {0x1F};
  for (int i = 0; i < 15; ++i)
    long_list.push_back(0);
  const FrameAckParseCase cases[] = {
      {{0, 0, 0, 0}, false, nullptr},  // no state element
      {long_list, false, "Payload length for FrameAck list is not correct"},
      {{0x5A, 0x21, 0x40, 0}, true, nullptr},  // unknown type skipped
      {{0x30, 0x21, 0x40, 0}, false, nullptr},
      {{0x22, 0x40, 0, 0},
       false,
       "Payload length for FrameAck state is not correct"},
      {{0x21, 0x40, 0x42, 0},
       false,
       "Payload length for FrameAck last rtp seq is not correct"},
  };
  for (const FrameAckParseCase& c : cases) {
    test::LogCapture log;
    FrameAck parsed;
    EXPECT_EQ(c.ok, ParseOctets(OwnFbPacket(12, 206, c.body), &parsed));
    if (c.log) {
      EXPECT_TRUE(log.Contains(c.log)) << c.log;
    }
  }
  test::LogCapture log;
  FrameAck parsed;
  EXPECT_FALSE(ParseOctets(OwnFbPacket(12, 206, {}), &parsed));
  EXPECT_TRUE(log.Contains("Payload length for FrameAck is not correct: 8"));
}

TEST(RtcpOwnFeedbackTest, MlosAndPlos) {
  Mlos mlos;
  mlos.SetMaxLoss(0x1E000123);
  std::vector<uint8_t> octets = BuildOctets(mlos);
  ASSERT_EQ(20u, octets.size());
  EXPECT_EQ(0x88, octets[0]);
  Mlos parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  EXPECT_EQ(30, parsed.loss_percent());
  octets[12] = 'X';
  EXPECT_FALSE(ParseOctets(octets, &parsed));

  PacketLoss plos;
  plos.SetLossPercent(12);
  plos.SetValue2(3);
  plos.SetValue3(0x0456);
  octets = BuildOctets(plos);
  ASSERT_EQ(24u, octets.size());
  EXPECT_EQ(0x22, octets[16]);
  PacketLoss plos_parsed;
  ASSERT_TRUE(ParseOctets(octets, &plos_parsed));
  EXPECT_EQ(12, plos_parsed.loss_percent());
  EXPECT_EQ(0x0456, plos_parsed.plos_value3());
  octets[16] = 0x01;  // bits 3-1 clear: values not read
  PacketLoss zero;
  ASSERT_TRUE(ParseOctets(octets, &zero));
  EXPECT_EQ(0, zero.loss_percent());
}

TEST(RtcpOwnFeedbackTest, FirstRtp) {
  FirstRtpFb first;
  first.SetIsVideo(1);
  std::vector<uint8_t> octets = BuildOctets(first);
  ASSERT_EQ(16u, octets.size());
  EXPECT_EQ(0x93, octets[0]);
  FirstRtpFb parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  EXPECT_EQ(1, parsed.is_video());
  test::LogCapture log;
  EXPECT_FALSE(ParseOctets(OwnFbPacket(19, 205, {}), &parsed));
  EXPECT_TRUE(
      log.Contains("Packet is too small to be a valid first rtp feedback"));
}

TEST(RtcpOwnFeedbackTest, QosCodes) {
  // Media bitrate code 250 (little-endian word 0x00FA), rate codes 100, 99.
  std::vector<uint8_t> body = {0xFA, 0x00, 100, 99, 1,    0,    2, 0,
                               3,    0,    4,   0,  0x10, 0x27, 0, 0};
  QosFeedback qos;
  ASSERT_TRUE(ParseOctets(OwnFbPacket(17, 205, body), &qos));
  QosFeedbackInfo info = qos.info();
  EXPECT_EQ(4500, info.media_bitrate_kbps);
  EXPECT_EQ(1000, info.rate_a);
  EXPECT_EQ(990, info.rate_b);
  EXPECT_EQ(40, info.values[3]);
  EXPECT_EQ(10000u, info.media_target_bitrate_kbps);
  EXPECT_EQ(2u, info.media_ssrc);
  body[0] = 450 & 0xFF;
  body[1] = 450 >> 8;
  ASSERT_TRUE(ParseOctets(OwnFbPacket(18, 205, body), &qos));
  EXPECT_EQ(67000, qos.info().media_bitrate_kbps);

  // An 8-octet payload: only the SSRCs.
  QosFeedback short_qos;
  ASSERT_TRUE(ParseOctets(OwnFbPacket(17, 205, {}), &short_qos));
  EXPECT_EQ(0, short_qos.info().media_bitrate_kbps);
  EXPECT_EQ(1u, short_qos.info().sender_ssrc);
  EXPECT_EQ(0u, BuildOctets(short_qos).size());
}

TEST(RtcpOwnFeedbackTest, QosShortPayloadReadsOnlyItsOctets) {
  // Header says 8 payload octets, but padding leaves 6: the SSRCs come from
  // the zero-filled copy, not from the padding behind them.
  CommonHeader header;
  const std::vector<uint8_t> octets = {0xB1, 205,  0,    2,    0xAA, 0xBB,
                                       0xCC, 0xDD, 0x11, 0x22, 0x77, 2};
  ASSERT_TRUE(header.Parse(octets.data(), octets.size()));
  ASSERT_EQ(6u, header.payload_size_bytes());
  QosFeedback qos;
  ASSERT_TRUE(qos.Parse(header));
  EXPECT_EQ(0xAABBCCDDu, qos.info().sender_ssrc);
  EXPECT_EQ(0x11220000u, qos.info().media_ssrc);
}

TEST(RtcpOwnFeedbackTest, NetQualityReports) {
  NetQualityReports reports;
  reports.SetSenderSsrc(9);
  reports.SetRnqr(Rnqr{3, 4, 1500});
  reports.SetLnqr(Lnqr{1, 2});
  EXPECT_EQ(20u, reports.BlockLength());
  std::vector<uint8_t> octets = BuildOctets(reports);
  EXPECT_EQ((std::vector<uint8_t>{0x80, 216, 0, 4, 0,    0,    0, 9, 1, 2,
                                  3,    4,   3, 2, 0x05, 0xDC, 2, 2, 1, 2}),
            octets);
  NetQualityReports parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  EXPECT_EQ(1500, parsed.rnqr()->rnqr_c);
  EXPECT_EQ(2, parsed.lnqr()->lnqr_b);

  test::LogCapture log;
  const std::vector<uint8_t> blocks = {0x80, 216, 0, 4, 0, 0,    0,    9, 2, 3,
                                       1,    1,   1, 3, 2, 0x00, 0x07, 9, 0, 0};
  NetQualityReports skipped;
  ASSERT_TRUE(ParseOctets(blocks, &skipped));
  EXPECT_TRUE(log.Contains("Incorrect lnqr block size 3 Should be 2"));
  ASSERT_TRUE(skipped.rnqr());
  EXPECT_EQ(7, skipped.rnqr()->rnqr_c);
  EXPECT_EQ(0, skipped.rnqr()->rnqr_a);
  EXPECT_TRUE(log.Contains("Unknown net report block type 9"));
}

}  // namespace rtcp_own_feedback_test
}  // namespace nbr
