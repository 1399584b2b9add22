#include <vector>

#include "gtest/gtest.h"
#include "media_engine/rtp_rtcp/app.h"
#include "media_engine/rtp_rtcp/feedback_stream_change.h"
#include "media_engine/rtp_rtcp/feedback_stream_count.h"
#include "media_engine/rtp_rtcp/net_feedback.h"
#include "media_engine/rtp_rtcp/performance_notify.h"
#include "media_engine/rtp_rtcp/system_info_feedback.h"
#include "tests/media_engine/log_capture.h"
#include "tests/media_engine/rtp_rtcp/rtcp_test_util.h"

namespace nbr {
namespace rtcp_app_test {

using rtcp_test::BuildOctets;
using rtcp_test::ParseOctets;

std::vector<uint8_t> AppPacket(uint8_t sub_type,
                               const char* name,
                               uint8_t suffix,
                               const std::vector<uint8_t>& data) {
  std::vector<uint8_t> octets = {static_cast<uint8_t>(0x80 | sub_type),
                                 204,
                                 0,
                                 0,
                                 0x11,
                                 0x22,
                                 0x33,
                                 0x44,
                                 static_cast<uint8_t>(name[0]),
                                 static_cast<uint8_t>(name[1]),
                                 static_cast<uint8_t>(name[2]),
                                 suffix};
  for (uint8_t d : data)
    octets.push_back(d);
  octets[3] = static_cast<uint8_t>((octets.size() + 3) / 4 - 1);
  return octets;
}

TEST(RtcpAppTest, AppAlignment) {
  test::LogCapture log;
  std::vector<uint8_t> twelve = {0x80, 204, 0,   3,   0, 0, 0, 1,
                                 'a',  'b', 'c', 'd', 1, 2, 0, 0};
  App app;
  ASSERT_TRUE(ParseOctets(twelve, &app));
  EXPECT_EQ(4u, app.data_size());
  std::vector<uint8_t> eight = {0x80, 204, 0,   2,   0,   0,
                                0,    1,   'a', 'b', 'c', 'd'};
  ASSERT_TRUE(ParseOctets(eight, &app));
  EXPECT_EQ(0u, app.data_size());
  // Padding that leaves 10 octets of payload.
  std::vector<uint8_t> padded = {0xA0, 204, 0,   3,   0, 0, 0, 1,
                                 'a',  'b', 'c', 'd', 1, 2, 0, 2};
  EXPECT_FALSE(ParseOctets(padded, &app));
  EXPECT_TRUE(log.Contains("Packet payload must be 32 bits aligned"));
}

TEST(RtcpAppTest, StreamChange) {
  test::LogCapture log;
  FeedbackStreamChange ssc;
  EXPECT_FALSE(
      ParseOctets(AppPacket(2, "SSC", 1, std::vector<uint8_t>(12)), &ssc));
  EXPECT_TRUE(
      log.Contains("receive feedbackStreamChange packet with error length 12"));
  FeedbackStreamChange wrong_name;
  EXPECT_FALSE(ParseOctets(AppPacket(2, "SCP", 1, {}), &wrong_name));
  FeedbackStreamChange ok;
  ASSERT_TRUE(
      ParseOctets(AppPacket(2, "SSC", 9, {0, 0, 0, 5, 7, 0xB5, 9, 0}), &ok));
  ASSERT_EQ(1u, ok.items().size());
  const StreamChangeItem& item = ok.items()[0];
  EXPECT_EQ(5u, item.ssrc);
  EXPECT_EQ(7, item.change_id);
  EXPECT_EQ(1, item.flag_high);
  EXPECT_EQ(3, item.level_high);
  EXPECT_EQ(0, item.flag_low);
  EXPECT_EQ(5, item.level_low);
  EXPECT_EQ(5, item.reason);
  EXPECT_EQ(9, ok.name_char(3));
}

TEST(RtcpAppTest, StreamCount) {
  FeedbackStreamCount scp;
  ASSERT_TRUE(
      ParseOctets(AppPacket(3, "SCP", 7, {0x5C, 0x10, 0x01, 0x02}), &scp));
  EXPECT_EQ(2, scp.count_minus_one());
  EXPECT_EQ(7, scp.stat());
  EXPECT_TRUE(scp.has_values());
  EXPECT_EQ(0x0102, scp.values()[0]);
  EXPECT_EQ(0, scp.values()[1]);
  FeedbackStreamCount empty;
  ASSERT_TRUE(ParseOctets(AppPacket(3, "SCP", 7, {}), &empty));
  EXPECT_FALSE(empty.has_values());
  FeedbackStreamCount wrong_sub_type;
  EXPECT_FALSE(ParseOctets(AppPacket(2, "SCP", 7, {}), &wrong_sub_type));
}

TEST(RtcpAppTest, AckReport) {
  App ack = MakeAckReport(0x11223344, 7, 3);
  EXPECT_EQ((std::vector<uint8_t>{0x83, 0xCC, 0x00, 0x02, 0x11, 0x22, 0x33,
                                  0x44, 0x41, 0x43, 0x4B, 0x07}),
            BuildOctets(ack));
}

struct PerfCase {
  int a;
  int b;
  uint8_t level;
  uint16_t size_k;
};

TEST(RtcpAppTest, PerformanceItems) {
  const PerfCase cases[] = {
      {1601, 999, 250, 1}, {1600, 921600, 250, 921},
      {101, 1000, 100, 1}, {100, 65536000, 100, 65535},
      {0, 0, 1, 1},        {1099, 5000, 199, 5},
  };
  PerformanceNotify pef;
  pef.SetName(3);
  pef.SetSsrc(9);
  for (const PerfCase& c : cases)
    pef.AddItem("FFmpeg", c.a, c.b);
  pef.AddItem("Vexovc1Dec", 5, 5000);
  pef.AddItem("other", 5, 5000);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(cases[i].level, pef.items()[i].level) << i;
    EXPECT_EQ(cases[i].size_k, pef.items()[i].size_k) << i;
  }
  EXPECT_EQ(2u, pef.items()[6].decoder_kind);
  EXPECT_EQ(0u, pef.items()[7].decoder_kind);
  std::vector<uint8_t> octets = BuildOctets(pef);
  EXPECT_EQ(12u + 8 * 4, octets.size());
  EXPECT_EQ(0x84, octets[0]);
  PerformanceNotify parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  EXPECT_EQ(8u, parsed.items().size());
  EXPECT_EQ(921, parsed.items()[1].size_k);
}

TEST(RtcpAppTest, NetFeedback) {
  NetFeedback net;
  net.SetSsrc(5);
  net.SetName(200, NetFeedback::kSentSubType);
  net.SetValues(10, 20, 30);
  std::vector<uint8_t> octets = BuildOctets(net);
  EXPECT_EQ((std::vector<uint8_t>{0x87, 204, 0, 3, 0, 0, 0, 5, 'N', 'E', 'T',
                                  200, 0x13, 10, 20, 30}),
            octets);
  NetFeedback parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  EXPECT_EQ(30, parsed.value3());
  EXPECT_EQ(200, parsed.name_suffix());
  test::LogCapture log;
  EXPECT_FALSE(ParseOctets(AppPacket(6, "NET", 1, {0x23, 1, 2, 3}), &parsed));
  EXPECT_FALSE(log.Contains("received uncorrect net feedback"));
  EXPECT_FALSE(ParseOctets(AppPacket(6, "NET", 1, {0x12, 1, 2, 3}), &parsed));
  EXPECT_TRUE(log.Contains("received uncorrect net feedback. size: 4"));
}

TEST(RtcpAppTest, SystemInfo) {
  SystemInfoFeedback sys;
  sys.SetSsrc(0x01020304);
  sys.SetCounter(255);
  sys.AddItem(1, 2500);
  sys.AddItem(0, 1);
  sys.AddItem(2, 4200);
  sys.AddItem(3, 7);
  EXPECT_EQ(24u, sys.BlockLength());
  std::vector<uint8_t> octets = BuildOctets(sys);
  EXPECT_EQ((std::vector<uint8_t>{0x88, 204, 0,    5,    1, 2, 3,    4,
                                  'S',  'Y', 'S',  255,  0, 1, 0x09, 0xC4,
                                  0,    2,   0x10, 0x68, 0, 3, 0,    7}),
            octets);
  SystemInfoFeedback parsed;
  ASSERT_TRUE(ParseOctets(octets, &parsed));
  EXPECT_EQ(4200u, parsed.SystemCpu());
  EXPECT_EQ(SystemInfoFeedback::kAbsent, parsed.ValueOf(9));
  test::LogCapture log;
  octets[10] = 'T';
  SystemInfoFeedback wrong;
  EXPECT_FALSE(ParseOctets(octets, &wrong));
  EXPECT_TRUE(
      log.Contains("receive SystemInfoFeedback packet with error type "));
}

}  // namespace rtcp_app_test
}  // namespace nbr
