#include "pc/stats/rtc_stats_traversal.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "stats/model/rtcstats_objects.h"

namespace vexo {
namespace rtc_stats_traversal_test {

// outbound -> transport, codec, track; transport -> pair, certificates;
// pair -> candidates; candidates -> transport (a cycle back).
rtc::scoped_refptr<RTCStatsReport> FullReport() {
  auto report = RTCStatsReport::Create(1234);
  auto out = std::make_unique<RTCOutboundRTPStreamStats>("out", 1);
  out->transport_id = "T";
  out->codec_id = "C";
  out->track_id = "track";
  report->AddStats(std::move(out));
  auto transport = std::make_unique<RTCTransportStats>("T", 1);
  transport->selected_candidate_pair_id = "P";
  transport->local_certificate_id = "cert-local";
  transport->remote_certificate_id = "cert-remote";
  report->AddStats(std::move(transport));
  auto pair = std::make_unique<RTCIceCandidatePairStats>("P", 1);
  pair->transport_id = "T";
  pair->local_candidate_id = "L";
  pair->remote_candidate_id = "R";
  report->AddStats(std::move(pair));
  auto local = std::make_unique<RTCLocalIceCandidateStats>("L", 1);
  local->transport_id = "T";
  report->AddStats(std::move(local));
  auto remote = std::make_unique<RTCRemoteIceCandidateStats>("R", 1);
  remote->transport_id = "T";
  report->AddStats(std::move(remote));
  auto cert = std::make_unique<RTCCertificateStats>("cert-local", 1);
  cert->issuer_certificate_id = "cert-issuer";
  report->AddStats(std::move(cert));
  report->AddStats(std::make_unique<RTCCertificateStats>("cert-remote", 1));
  report->AddStats(std::make_unique<RTCCertificateStats>("cert-issuer", 1));
  report->AddStats(std::make_unique<RTCCodecStats>("C", 1));
  report->AddStats(std::make_unique<RTCMediaStreamTrackStats>("track", 1));
  // Not referenced by anything taken.
  report->AddStats(std::make_unique<RTCCodecStats>("other-codec", 1));
  auto in = std::make_unique<RTCInboundRTPStreamStats>("in", 1);
  in->codec_id = "other-codec";
  report->AddStats(std::move(in));
  return report;
}

std::set<std::string> Ids(const RTCStatsReport& report,
                          const std::vector<std::string>& candidates) {
  std::set<std::string> ids;
  for (const std::string& id : candidates) {
    if (report.Get(id))
      ids.insert(id);
  }
  return ids;
}

const std::vector<std::string> kAllIds = {
    "out",         "T",           "P", "L",     "R",           "cert-local",
    "cert-remote", "cert-issuer", "C", "track", "other-codec", "in"};

TEST(RtcStatsTraversalTest, TakesEverythingReferencedThroughACycle) {
  auto full = FullReport();
  auto taken = TakeReferencedStats(full, {"out", "missing", "out"});
  EXPECT_EQ(1234, taken->timestamp_us());
  EXPECT_EQ((std::set<std::string>{"out", "T", "P", "L", "R", "cert-local",
                                   "cert-remote", "cert-issuer", "C", "track"}),
            Ids(*taken, kAllIds));
  EXPECT_EQ((std::set<std::string>{"other-codec", "in"}), Ids(*full, kAllIds));
  EXPECT_EQ(2u, full->size());
}

TEST(RtcStatsTraversalTest, OnlyDefinedMembersAreFollowed) {
  auto report = RTCStatsReport::Create(5);
  auto stream = std::make_unique<RTCMediaStreamStats>("s", 1);
  stream->track_ids = std::vector<std::string>{"t1", "t2"};
  report->AddStats(std::move(stream));
  report->AddStats(std::make_unique<RTCMediaStreamStats>("empty", 1));
  report->AddStats(std::make_unique<RTCMediaStreamTrackStats>("t1", 1));
  report->AddStats(std::make_unique<RTCMediaStreamTrackStats>("t2", 1));
  auto pair = std::make_unique<RTCIceCandidatePairStats>("pair", 1);
  report->AddStats(std::move(pair));  // No member defined.
  EXPECT_TRUE(GetStatsReferencedIds(*report->Get("pair")).empty());
  EXPECT_TRUE(GetStatsReferencedIds(*report->Get("empty")).empty());
  auto refs = GetStatsReferencedIds(*report->Get("s"));
  ASSERT_EQ(2u, refs.size());
  EXPECT_EQ("t1", *refs[0]);
  EXPECT_EQ("t2", *refs[1]);
  auto taken = TakeReferencedStats(report, {"empty", "pair"});
  EXPECT_EQ(2u, taken->size());
  EXPECT_EQ(3u, report->size());
}

TEST(RtcStatsTraversalTest, LongChainDoesNotRecurseDeeply) {
  auto report = RTCStatsReport::Create(0);
  const int kLength = 100000;
  for (int i = 0; i < kLength; ++i) {
    auto cert =
        std::make_unique<RTCCertificateStats>("c" + std::to_string(i), 0);
    if (i + 1 < kLength)
      cert->issuer_certificate_id = "c" + std::to_string(i + 1);
    report->AddStats(std::move(cert));
  }
  auto taken = TakeReferencedStats(report, {"c0"});
  EXPECT_EQ(static_cast<size_t>(kLength), taken->size());
  EXPECT_EQ(0u, report->size());
}

}  // namespace rtc_stats_traversal_test
}  // namespace vexo
