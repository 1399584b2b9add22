#include "media_engine/net/bitrate_prober.h"

#include <gtest/gtest.h>

#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

ProbeClusterRequest ProberRequest(int64_t duration_us, int32_t count) {
  ProbeClusterRequest request;
  request.target_duration_us = duration_us;
  request.target_probe_count = count;
  return request;
}

TEST(BitrateProberTest, ClusterMinimumsFromRequest) {
  struct Case {
    int64_t duration_us;
    int32_t count;
    int32_t bitrate;
    int32_t min_octets;
    int32_t min_probes;
  };
  const Case cases[] = {{0, 3, 1000000, 1875, 5},
                        {14499, 8, 1000000, 1875, 8},
                        {14500, 5, 1000000, 1875, 5},
                        {20000, 5, 1000000, 2500, 5},
                        {20000, 5, 2000000000, 5000000, 5}};
  for (const Case& c : cases) {
    BitrateProber prober;
    prober.CreateProbeCluster(c.bitrate, 0,
                              ProberRequest(c.duration_us, c.count));
    prober.OnIncomingPacket(1000, 0);
    ASSERT_TRUE(prober.IsProbing());
    const PacingInfo info = prober.CurrentCluster();
    EXPECT_EQ(info.probe_bitrate_bps, c.bitrate);
    EXPECT_EQ(info.probe_cluster_min_octets, c.min_octets) << c.duration_us;
    EXPECT_EQ(info.probe_cluster_min_probes, c.min_probes);
    EXPECT_EQ(info.probe_cluster_id, 0);
  }
}

TEST(BitrateProberTest, StartThresholdIsMinOf2MsAnd200Octets) {
  struct Case {
    int32_t bitrate;
    uint64_t size;
    bool probing;
  };
  const Case cases[] = {{1000000, 150, false},
                        {1000000, 199, false},
                        {1000000, 200, true},
                        {400000, 99, false},
                        {400000, 100, true}};
  for (const Case& c : cases) {
    BitrateProber prober;
    prober.CreateProbeCluster(c.bitrate, 0, ProberRequest(15000, 5));
    prober.OnIncomingPacket(c.size, 10);
    EXPECT_EQ(prober.IsProbing(), c.probing) << c.bitrate << " " << c.size;
  }
}

TEST(BitrateProberTest, DisabledProberIgnoresClustersSilently) {
  test::LogCapture logs;
  BitrateProber prober;
  prober.CreateProbeCluster(1000000, 0, ProberRequest(15000, 5));
  prober.SetEnabled(false);
  EXPECT_EQ(prober.cluster_count(), 0u);
  EXPECT_TRUE(logs.Contains("Bandwidth probing disabled"));
  logs.Clear();
  prober.CreateProbeCluster(1000000, 0, ProberRequest(15000, 5));
  EXPECT_EQ(prober.cluster_count(), 0u);
  EXPECT_FALSE(logs.Contains("Probe cluster"));
  prober.SetEnabled(true);
  EXPECT_EQ(prober.cluster_count(), 0u);
  EXPECT_EQ(prober.probing_state(), BitrateProber::kInactive);
  prober.CreateProbeCluster(1000000, 0, ProberRequest(15000, 5));
  EXPECT_TRUE(
      logs.Contains("Probe cluster (id/bitrate/min_bytes/min_pkts): (1/"
                    "1000000/1875/5)"));
}

TEST(BitrateProberTest, ClusterExpiresOnlyWhenStrictlyOlderThan5000Ms) {
  BitrateProber prober;
  prober.CreateProbeCluster(1000000, 0, ProberRequest(15000, 5));
  prober.OnIncomingPacket(10, 5000);
  EXPECT_EQ(prober.cluster_count(), 1u);
  prober.OnIncomingPacket(10, 5001);
  EXPECT_EQ(prober.cluster_count(), 0u);
  EXPECT_EQ(prober.probing_state(), BitrateProber::kSuspended);
  EXPECT_EQ(prober.TimeUntilNextProbe(5001), -1);
  prober.CreateProbeCluster(1000000, 5001, ProberRequest(15000, 5));
  EXPECT_EQ(prober.probing_state(), BitrateProber::kInactive);
}

TEST(BitrateProberTest, ProbeTimingFollowsBitrateAndLateness) {
  BitrateProber prober;
  prober.CreateProbeCluster(1000000, 0, ProberRequest(15000, 5));
  prober.OnIncomingPacket(1000, 100);
  EXPECT_EQ(prober.TimeUntilNextProbe(100), 0);
  prober.ProbeSent(100, 1250);
  // 1250 octets at 1 Mbps take 10 ms from the start.
  EXPECT_EQ(prober.next_probe_time_ms(), 110);
  EXPECT_EQ(prober.TimeUntilNextProbe(104), 6);
  EXPECT_EQ(prober.TimeUntilNextProbe(113), 0);
  EXPECT_EQ(prober.TimeUntilNextProbe(114), -1);
  EXPECT_TRUE(prober.IsProbing());
  EXPECT_EQ(prober.cluster_count(), 1u);
}

TEST(BitrateProberTest, ClusterCompletesOnOctetsAndProbes) {
  BitrateProber prober;
  prober.CreateProbeCluster(1000000, 0, ProberRequest(15000, 5));
  prober.CreateProbeCluster(2000000, 0, ProberRequest(15000, 5));
  prober.OnIncomingPacket(1000, 0);
  // Min octets reached with the first probe, but 5 probes are needed.
  prober.ProbeSent(0, 2000);
  for (int i = 1; i < 4; ++i) {
    prober.ProbeSent(i, 100);
    EXPECT_EQ(prober.CurrentCluster().probe_cluster_id, 0);
  }
  prober.ProbeSent(4, 100);
  EXPECT_EQ(prober.CurrentCluster().probe_cluster_id, 1);
  EXPECT_EQ(prober.RecommendedMinProbeSize(), 500);
  EXPECT_TRUE(prober.IsProbing());
  for (int i = 0; i < 5; ++i)
    prober.ProbeSent(10 + i, 1000);
  EXPECT_EQ(prober.probing_state(), BitrateProber::kSuspended);
  EXPECT_FALSE(prober.IsProbing());
}

TEST(BitrateProberTest, NewClusterKeepsActiveProbeRunning) {
  BitrateProber prober;
  prober.CreateProbeCluster(1000000, 0, ProberRequest(15000, 5));
  prober.OnIncomingPacket(1000, 0);
  ASSERT_TRUE(prober.IsProbing());
  prober.CreateProbeCluster(3000000, 1, ProberRequest(15000, 5));
  EXPECT_TRUE(prober.IsProbing());
  EXPECT_EQ(prober.CurrentCluster().probe_cluster_id, 0);
}

}  // namespace
}  // namespace nbr
