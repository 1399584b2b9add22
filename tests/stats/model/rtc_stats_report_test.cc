#include "stats/model/rtc_stats_report.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "stats/model/rtcstats_objects.h"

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

// A codec object whose destruction is counted.
class CountedCodecStats : public RTCCodecStats {
 public:
  CountedCodecStats(const std::string& id, int64_t ts, int* destroyed)
      : RTCCodecStats(id, ts), destroyed_(destroyed) {}
  ~CountedCodecStats() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

std::vector<std::string> IdsOf(const RTCStatsReport& report) {
  std::vector<std::string> ids;
  for (const RTCStats& stats : report)
    ids.push_back(stats.id());
  return ids;
}

TEST(RtcStatsReportTest, SecondObjectUnderAnIdIsDestroyed) {
  int destroyed = 0;
  auto report = RTCStatsReport::Create(1);
  report->AddStats(std::make_unique<CountedCodecStats>("c", 1, &destroyed));
  report->AddStats(std::make_unique<CountedCodecStats>("c", 2, &destroyed));
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(1u, report->size());
  EXPECT_EQ(1, report->Get("c")->timestamp_us());
  EXPECT_EQ(nullptr, report->Get("missing"));
  report = nullptr;
  EXPECT_EQ(2, destroyed);
}

TEST(RtcStatsReportTest, TakeMembersFromKeepsOwnObjects) {
  int destroyed = 0;
  auto into = RTCStatsReport::Create(10);
  auto from = RTCStatsReport::Create(20);
  into->AddStats(std::make_unique<CountedCodecStats>("shared", 10, &destroyed));
  into->AddStats(std::make_unique<RTCCodecStats>("a", 10));
  from->AddStats(std::make_unique<CountedCodecStats>("shared", 20, &destroyed));
  from->AddStats(std::make_unique<RTCCodecStats>("b", 20));
  into->TakeMembersFrom(from);
  EXPECT_EQ(1, destroyed);
  EXPECT_EQ(10, into->Get("shared")->timestamp_us());
  EXPECT_EQ(20, into->Get("b")->timestamp_us());
  EXPECT_EQ((std::vector<std::string>{"a", "b", "shared"}), IdsOf(*into));
  EXPECT_EQ(0u, from->size());
  EXPECT_EQ(20, from->timestamp_us());
  EXPECT_TRUE(from->HasOneRef());
  EXPECT_EQ(10, into->timestamp_us());
}

TEST(RtcStatsReportTest, WalksInByteOrderOfIds) {
  auto report = RTCStatsReport::Create(1);
  for (const char* id : {"b", "ab", "a", "B", "A", "a_", "\xc3"})
    report->AddStats(std::make_unique<RTCCodecStats>(id, 1));
  EXPECT_EQ((std::vector<std::string>{"A", "B", "a", "a_", "ab", "b", "\xc3"}),
            IdsOf(*report));
}

TEST(RtcStatsReportTest, IteratorKeepsReportAlive) {
  int destroyed = 0;
  auto report = RTCStatsReport::Create(1);
  report->AddStats(std::make_unique<CountedCodecStats>("x", 1, &destroyed));
  EXPECT_TRUE(report->HasOneRef());
  RTCStatsReport::ConstIterator it = report->begin();
  EXPECT_FALSE(report->HasOneRef());
  report = nullptr;
  EXPECT_EQ(0, destroyed);
  EXPECT_EQ("x", it->id());
  EXPECT_EQ("x", (*it).id());
  {
    RTCStatsReport::ConstIterator copy = it;
    ++copy;
    EXPECT_TRUE(copy != it);
  }
  EXPECT_EQ(0, destroyed);
  it = RTCStatsReport::Create(2)->end();
  EXPECT_EQ(1, destroyed);
}

TEST(RtcStatsReportTest, CopyIsIndependent) {
  auto report = RTCStatsReport::Create(5);
  auto codec = std::make_unique<RTCCodecStats>("c", 5);
  codec->mime_type = "audio/opus";
  report->AddStats(std::move(codec));
  auto candidate = std::make_unique<RTCLocalIceCandidateStats>("l", 5);
  candidate->port = 4000;
  report->AddStats(std::move(candidate));
  auto copy = report->Copy();
  EXPECT_EQ(5, copy->timestamp_us());
  EXPECT_EQ(report->ToJson(), copy->ToJson());
  EXPECT_NE(report->Get("c"), copy->Get("c"));
  EXPECT_EQ(RTCLocalIceCandidateStats::kType, copy->Get("l")->type());
  report->Take("c");
  EXPECT_TRUE(copy->Get("c"));
  copy->AddStats(std::make_unique<RTCCodecStats>("d", 5));
  EXPECT_FALSE(report->Get("d"));
}

TEST(RtcStatsReportTest, JsonOfReport) {
  auto report = RTCStatsReport::Create(1);
  EXPECT_EQ("", report->ToJson());
  report->AddStats(std::make_unique<RTCPeerConnectionStats>("pc", 3));
  EXPECT_EQ("[{\"type\":\"peer-connection\",\"id\":\"pc\",\"timestamp\":3}]",
            report->ToJson());
  report->AddStats(std::make_unique<RTCCodecStats>("c", 4));
  EXPECT_EQ(
      "[{\"type\":\"codec\",\"id\":\"c\",\"timestamp\":4},"
      "{\"type\":\"peer-connection\",\"id\":\"pc\",\"timestamp\":3}]",
      report->ToJson());
}

// Readers on several threads, each with its own reference, walk, print and
// copy one report; the last release, on whichever thread, destroys it once.
TEST(RtcStatsReportTest, ReadersOnThreadsShareOneReport) {
  int destroyed = 0;
  auto report = RTCStatsReport::Create(3);
  report->AddStats(std::make_unique<CountedCodecStats>("c", 1, &destroyed));
  report->AddStats(std::make_unique<RTCPeerConnectionStats>("pc", 1));
  const std::string expected = report->ToJson();
  std::vector<std::string> results(4);
  std::vector<std::thread> readers;
  for (size_t i = 0; i < results.size(); ++i) {
    rtc::scoped_refptr<const RTCStatsReport> mine = report;
    readers.emplace_back([mine, &results, i]() mutable {
      std::string ids;
      for (const RTCStats& stats : *mine)
        ids += stats.id();
      results[i] = ids + mine->ToJson() + mine->Copy()->ToJson();
      mine = nullptr;
    });
  }
  report = nullptr;
  for (std::thread& t : readers)
    t.join();
  EXPECT_EQ(1, destroyed);
  for (const std::string& result : results)
    EXPECT_EQ("cpc" + expected + expected, result);
}

}  // namespace rtc_stats_report_test
}  // namespace vexo
