#include "stats/rtc_stats_report.h"

#include <gtest/gtest.h>

#include "stats/rtcstats_objects.h"

namespace vexo {
namespace rtc_stats_report_test {

TEST(RtcStatsReportTest, AddKeepsFirstTakeRemoves) {
  auto report = RTCStatsReport::Create(42);
  EXPECT_EQ(42, report->timestamp_us());
  auto first = std::make_unique<RTCCodecStats>("c", 1);
  const RTCStats* first_raw = first.get();
  EXPECT_TRUE(report->AddStats(std::move(first)));
  EXPECT_FALSE(report->AddStats(std::make_unique<RTCCodecStats>("c", 2)));
  EXPECT_EQ(first_raw, report->Get("c"));
  EXPECT_EQ(1u, report->size());
  std::unique_ptr<const RTCStats> taken = report->Take("c");
  EXPECT_EQ(first_raw, taken.get());
  EXPECT_FALSE(report->Take("c"));
  EXPECT_EQ(0u, report->size());
}

TEST(RtcStatsReportTest, TypeIdentityAndMembers) {
  RTCTransportStats transport("t", 1);
  EXPECT_STREQ("transport", transport.type());
  EXPECT_TRUE(transport.cast_to<RTCTransportStats>());
  EXPECT_FALSE(transport.cast_to<RTCCodecStats>());
  EXPECT_FALSE(transport.local_certificate_id.is_defined());
  transport.local_certificate_id = "cert";
  EXPECT_TRUE(transport.local_certificate_id.is_defined());
  EXPECT_STREQ("localCertificateId", transport.local_certificate_id.name());
  struct Case {
    const RTCStats& stats;
    const char* name;
  } cases[] = {
      {RTCCertificateStats("a", 0), "certificate"},
      {RTCCodecStats("a", 0), "codec"},
      {RTCDataChannelStats("a", 0), "data-channel"},
      {RTCIceCandidatePairStats("a", 0), "candidate-pair"},
      {RTCLocalIceCandidateStats("a", 0), "local-candidate"},
      {RTCRemoteIceCandidateStats("a", 0), "remote-candidate"},
      {RTCMediaStreamStats("a", 0), "stream"},
      {RTCMediaStreamTrackStats("a", 0), "track"},
      {RTCPeerConnectionStats("a", 0), "peer-connection"},
      {RTCInboundRTPStreamStats("a", 0), "inbound-rtp"},
      {RTCOutboundRTPStreamStats("a", 0), "outbound-rtp"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(c.name, c.stats.type());
}

}  // namespace rtc_stats_report_test
}  // namespace vexo
