#include "media_engine/congestion_control/remote_bitrate_estimator_abs_send_time.h"

#include <list>
#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "tests/media_engine/congestion_control/cc_test_clock.h"

namespace nbr {
namespace {

class RbeObserver : public RemoteBitrateObserver {
 public:
  void OnReceiveBitrateChanged(const std::vector<uint32_t>& ssrcs,
                               uint32_t bitrate) override {
    last_ssrcs = ssrcs;
    bitrates.push_back(bitrate);
  }
  std::vector<uint32_t> last_ssrcs;
  std::vector<uint32_t> bitrates;
};

std::list<AbsSendTimeProbe> RbeProbes(
    const std::vector<std::pair<int64_t, int64_t>>& times,
    uint64_t size = 1000) {
  std::list<AbsSendTimeProbe> probes;
  for (const auto& t : times)
    probes.push_back({t.first, t.second, size});
  return probes;
}

TEST(RbeClusterTest, EvenProbesFormOneCluster) {
  // Six probes 5 ms apart: five deltas.
  std::vector<AbsSendTimeCluster> clusters =
      RemoteBitrateEstimatorAbsSendTime::ComputeClusters(RbeProbes(
          {{0, 100}, {5, 105}, {10, 110}, {15, 115}, {20, 120}, {25, 125}}));
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_EQ(clusters[0].count, 5);
  EXPECT_FLOAT_EQ(clusters[0].mean_send_delta_ms, 5.0f);
  EXPECT_FLOAT_EQ(clusters[0].mean_receive_delta_ms, 5.0f);
  EXPECT_EQ(clusters[0].mean_size, 1000u);
  EXPECT_EQ(clusters[0].deltas_above_1ms, 5);
  EXPECT_EQ(clusters[0].SendBitrateBps(), 1600000);
  const AbsSendTimeCluster* best =
      RemoteBitrateEstimatorAbsSendTime::FindBestProbe(clusters);
  ASSERT_NE(best, nullptr);
  EXPECT_EQ(best, &clusters[0]);
}

TEST(RbeClusterTest, SendGapAwayFromMeanStartsNewCluster) {
  // 5 ms deltas, then 8 ms (2.5 or more away from 5): a second cluster;
  // 7 ms (2 away) would have stayed.
  std::vector<AbsSendTimeCluster> clusters =
      RemoteBitrateEstimatorAbsSendTime::ComputeClusters(RbeProbes({{0, 0},
                                                                    {5, 5},
                                                                    {10, 10},
                                                                    {15, 15},
                                                                    {20, 20},
                                                                    {28, 28},
                                                                    {36, 36},
                                                                    {44, 44},
                                                                    {52, 52}}));
  ASSERT_EQ(clusters.size(), 2u);
  EXPECT_EQ(clusters[0].count, 4);
  EXPECT_EQ(clusters[1].count, 4);
  EXPECT_FLOAT_EQ(clusters[1].mean_send_delta_ms, 8.0f);
  // The closing probe's above-1 count stayed with the first cluster.
  EXPECT_EQ(clusters[0].deltas_above_1ms, 5);
  EXPECT_EQ(clusters[1].deltas_above_1ms, 3);

  std::vector<AbsSendTimeCluster> one =
      RemoteBitrateEstimatorAbsSendTime::ComputeClusters(
          RbeProbes({{0, 0}, {5, 5}, {10, 10}, {15, 15}, {22, 22}}));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].count, 4);
  // Three deltas are too few for a cluster.
  EXPECT_TRUE(RemoteBitrateEstimatorAbsSendTime::ComputeClusters(
                  RbeProbes({{0, 0}, {5, 5}, {10, 10}, {15, 15}}))
                  .empty());
}

TEST(RbeClusterTest, ValidityOfClusters) {
  struct Case {
    float send;
    float receive;
    int32_t above;
    bool valid;
  } cases[] = {{5.0f, 7.0f, 5, true},  {5.0f, 7.5f, 5, false},
               {10.0f, 5.0f, 5, true}, {10.5f, 5.0f, 5, false},
               {5.0f, 5.0f, 3, true},  {5.0f, 5.0f, 2, false}};
  for (const Case& c : cases) {
    AbsSendTimeCluster cluster;
    cluster.mean_send_delta_ms = c.send;
    cluster.mean_receive_delta_ms = c.receive;
    cluster.mean_size = 1000;
    cluster.count = 5;
    cluster.deltas_above_1ms = c.above;
    std::vector<AbsSendTimeCluster> clusters = {cluster};
    EXPECT_EQ(
        RemoteBitrateEstimatorAbsSendTime::FindBestProbe(clusters) != nullptr,
        c.valid)
        << c.send << " " << c.receive << " " << c.above;
  }
}

TEST(RbeClusterTest, FailingClusterEndsTheSearch) {
  AbsSendTimeCluster good;
  good.mean_send_delta_ms = 5.0f;
  good.mean_receive_delta_ms = 5.0f;
  good.mean_size = 1000;
  good.count = 5;
  good.deltas_above_1ms = 5;
  AbsSendTimeCluster faster = good;  // Higher rate: 2 ms spacing.
  faster.mean_send_delta_ms = 2.0f;
  faster.mean_receive_delta_ms = 2.0f;
  AbsSendTimeCluster bad = good;
  bad.mean_receive_delta_ms = 8.0f;  // Received 3 ms per probe slower.
  std::vector<AbsSendTimeCluster> clusters = {good, bad, faster};
  EXPECT_EQ(RemoteBitrateEstimatorAbsSendTime::FindBestProbe(clusters),
            &clusters[0]);
  clusters = {good, faster, bad};
  EXPECT_EQ(RemoteBitrateEstimatorAbsSendTime::FindBestProbe(clusters),
            &clusters[1]);
  clusters = {bad, good};
  EXPECT_EQ(RemoteBitrateEstimatorAbsSendTime::FindBestProbe(clusters),
            nullptr);
}

class RbeTest : public ::testing::Test {
 protected:
  RbeTest()
      : clock_(std::make_shared<cc_test::CcTestClock>()),
        estimator_(&observer_, clock_) {}

  // A packet sent at `send_ms` on the sender's clock, arriving now.
  void Packet(int64_t send_ms, uint64_t size, uint32_t ssrc = 1) {
    RtpHeaderRecord header;
    header.ssrc = ssrc;
    header.has_abs_send_time = true;
    header.abs_send_time = InterArrival::SendTimestampFromMs(send_ms) >> 8;
    estimator_.IncomingPacket(clock_->NowMs(), size, header);
  }

  std::shared_ptr<cc_test::CcTestClock> clock_;
  RbeObserver observer_;
  RemoteBitrateEstimatorAbsSendTime estimator_;
};

TEST_F(RbeTest, OnlyPacketsAbove200OctetsAreProbes) {
  Packet(0, 200);
  EXPECT_EQ(estimator_.StoredProbes(), 0u);
  Packet(5, 201);
  EXPECT_EQ(estimator_.StoredProbes(), 1u);
  RtpHeaderRecord no_extension;
  estimator_.IncomingPacket(clock_->NowMs(), 1000, no_extension);
  EXPECT_EQ(estimator_.StoredProbes(), 1u);
  EXPECT_EQ(estimator_.StreamCount(), 1u);
}

TEST_F(RbeTest, ProbeTrainSetsTheFirstEstimate) {
  // 1000-octet probes every 5 ms, received as sent: about 1.6 Mbit/s.
  for (int i = 0; i < 6; ++i) {
    Packet(i * 5, 1000, i % 2 ? 7 : 3);
    clock_->AdvanceMs(5);
  }
  ASSERT_FALSE(observer_.bitrates.empty());
  EXPECT_TRUE(estimator_.ValidEstimate());
  EXPECT_GT(observer_.bitrates.back(), 1400000u);
  EXPECT_LT(observer_.bitrates.back(), 2100000u);
  EXPECT_EQ(observer_.last_ssrcs, (std::vector<uint32_t>{3, 7}));
}

TEST_F(RbeTest, SlowerProbeDoesNotLowerAValidEstimate) {
  for (int i = 0; i < 6; ++i) {
    Packet(i * 5, 1000);
    clock_->AdvanceMs(5);
  }
  ASSERT_TRUE(estimator_.ValidEstimate());
  const int64_t estimate = estimator_.LatestEstimate();
  // A slower train (20 ms apart, 400 kbit/s) inside the first 2 s.
  for (int i = 0; i < 8; ++i) {
    Packet(30 + i * 20, 1000);
    clock_->AdvanceMs(20);
  }
  EXPECT_GE(estimator_.LatestEstimate(), estimate * 8 / 10);
  EXPECT_GT(estimator_.LatestEstimate(), 1000000);
}

TEST_F(RbeTest, NothingReportedWithoutValidEstimate) {
  // Small packets only: no probes, so the rate controller needs 5 s of
  // measured rate before it holds a valid estimate.
  int64_t send_ms = 0;
  for (int i = 0; i < 200; ++i) {
    Packet(send_ms, 200);
    send_ms += 20;
    clock_->AdvanceMs(20);
  }
  EXPECT_TRUE(observer_.bitrates.empty());
  EXPECT_FALSE(estimator_.ValidEstimate());
  for (int i = 0; i < 150; ++i) {
    Packet(send_ms, 200);
    send_ms += 20;
    clock_->AdvanceMs(20);
  }
  EXPECT_FALSE(observer_.bitrates.empty());
}

TEST_F(RbeTest, StreamTimeoutRestartsTheDelayChain) {
  Packet(0, 100, 1);
  EXPECT_EQ(estimator_.delay_chain_generation(), 1);
  clock_->AdvanceMs(1000);
  Packet(1000, 100, 2);
  clock_->AdvanceMs(1000);
  Packet(2000, 100, 2);  // SSRC 1 silent exactly 2000 ms: kept.
  EXPECT_EQ(estimator_.StreamCount(), 2u);
  clock_->AdvanceMs(1);
  Packet(2001, 100, 2);  // 2001 ms: dropped; SSRC 2 still there.
  EXPECT_EQ(estimator_.StreamCount(), 1u);
  EXPECT_EQ(estimator_.delay_chain_generation(), 1);
  clock_->AdvanceMs(2001);
  Packet(4002, 100, 3);  // All silent: the chain starts again.
  EXPECT_EQ(estimator_.StreamCount(), 1u);
  EXPECT_EQ(estimator_.delay_chain_generation(), 2);
}

}  // namespace
}  // namespace nbr
