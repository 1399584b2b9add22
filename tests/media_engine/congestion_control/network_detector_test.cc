#include "media_engine/congestion_control/network_detector.h"

#include "gtest/gtest.h"

namespace nbr {
namespace network_detector_test {

NetworkControllerConfig DetectorConfig(int64_t start_rate) {
  NetworkControllerConfig config;
  if (start_rate > 0)
    config.constraints.start_rate = start_rate;
  return config;
}

struct ScoreCall {
  int32_t bandwidth_kbps = -1;
  int32_t score = -1;
};

TEST(NetworkDetectorTest, ConstructionRates) {
  NetworkDetector plain(DetectorConfig(0));
  EXPECT_EQ(plain.base_rate(), 5000000);
  EXPECT_EQ(plain.probe_start(), 5000000 / 12);
  NetworkDetector configured(DetectorConfig(1000000));
  EXPECT_EQ(configured.base_rate(), 1000000);
  EXPECT_EQ(configured.max_rate(), 1000000);
  EXPECT_EQ(configured.probe_start(), 200000);
  NetworkDetector huge(DetectorConfig(int64_t{1} << 40));
  EXPECT_EQ(huge.base_rate(), 1000000000);
}

TEST(NetworkDetectorTest, ProbingCycleScalesWithLoss) {
  for (float loss : {0.0f, 0.8f}) {
    NetworkDetector detector(DetectorConfig(3000000));
    detector.SetPaddingIdentity(1, 2, 111, 1000);
    detector.SetLinkStatsForTesting(loss, 50, 1000);
    auto clusters = detector.UpdateProbing(1000 * 1000);
    EXPECT_TRUE(detector.probing());
    EXPECT_EQ(detector.max_rate(), loss == 0.0f ? 3000000 : 7500000);
    ASSERT_FALSE(clusters.empty());
    EXPECT_EQ(clusters[0].target_duration_us, 100000);
    EXPECT_EQ(clusters[0].target_probe_count, 20);
  }
}

TEST(NetworkDetectorTest, PaddingFirstSecondThenPacing) {
  NetworkDetector detector(DetectorConfig(1000000));
  std::vector<std::unique_ptr<NBRBuffer>> sent;
  detector.SetPaddingSender(
      [&sent](uint32_t id, uint32_t ssrc, std::unique_ptr<NBRBuffer> packet) {
        EXPECT_EQ(id, 43981u);
        EXPECT_EQ(ssrc, 1638u);
        sent.push_back(std::move(packet));
      });
  detector.SetPaddingIdentity(43981, 1638, 111, 10000);
  for (int64_t t = 10000; t < 11000; t += 5) {
    CcUpdate update = detector.DetectorTick(t);
    EXPECT_FALSE(update.pacing);
    EXPECT_TRUE(update.probe_clusters.empty());
  }
  EXPECT_EQ(sent.size(), 100u);
  EXPECT_EQ(sent[0]->packet_info()->payload_size, 200u);
  EXPECT_EQ(sent[0]->packet_info()->payload_type, 111);
  EXPECT_EQ(sent[1]->packet_info()->sequence_number, 1);
  sent.clear();
  CcUpdate update = detector.DetectorTick(11000);
  ASSERT_TRUE(update.pacing);
  EXPECT_EQ(update.pacing->pacing_rate, 200000);
  EXPECT_FALSE(update.probe_clusters.empty());
  // The last 200-octet packet went at 10990: the next one 100 ms later.
  EXPECT_TRUE(sent.empty());
  detector.DetectorTick(11089);
  EXPECT_TRUE(sent.empty());
  detector.DetectorTick(11090);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]->packet_info()->payload_size, 500u);
  EXPECT_EQ(sent[0]->packet_info()->timestamp, 1090u * 90);
}

TEST(NetworkDetectorTest, RtpTimestampOneSecondAfterBase) {
  NetworkDetector detector(DetectorConfig(0));
  uint32_t timestamp = 0;
  detector.SetPaddingSender(
      [&timestamp](uint32_t, uint32_t, std::unique_ptr<NBRBuffer> packet) {
        timestamp = packet->packet_info()->timestamp;
      });
  detector.SetPaddingIdentity(1, 2, 3, 5000);
  detector.DetectorTick(6000);
  EXPECT_EQ(timestamp, 90000u);
}

TEST(NetworkDetectorTest, PaddingSequenceNumberWraps) {
  NetworkDetector detector(DetectorConfig(0));
  uint16_t last = 0;
  detector.SetPaddingSender(
      [&last](uint32_t, uint32_t, std::unique_ptr<NBRBuffer> packet) {
        last = packet->packet_info()->sequence_number;
      });
  int64_t t = 0;
  detector.SetPaddingIdentity(1, 2, 3, t);
  for (int i = 0; i < 65537; ++i) {
    t += 10;
    if (i % 90 == 0)
      detector.SetPaddingIdentity(1, 2, 3, t);
    detector.DetectorTick(t);
  }
  EXPECT_EQ(last, 0);
}

TEST(NetworkDetectorTest, ScoreClassesAtTheirBounds) {
  struct Case {
    float loss;
    int32_t rtt;
    int32_t probe_result;  // base rate 4 Mbit/s
    int32_t score;
  } cases[] = {
      {0.0f, 100, 4000000, 1},   {0.15f, 100, 4000000, 2},
      {0.149f, 249, 4000000, 1}, {0.0f, 250, 4000000, 2},
      {0.0f, 0, 4000000, 0},     {0.0f, 100, 1000000, 2},
      {0.0f, 100, 999999, 3},    {0.6f, 100, 4000000, 5},
      {0.0f, 1000, 4000000, 5},
  };
  for (const Case& c : cases) {
    NetworkDetector detector(DetectorConfig(4000000));
    ScoreCall call;
    detector.SetScoreObserver([&call](uint32_t, int32_t bandwidth, float,
                                      int32_t, int32_t, int32_t score) {
      call.bandwidth_kbps = bandwidth;
      call.score = score;
    });
    detector.SetPaddingIdentity(1, 2, 3, 0);
    detector.UpdateProbing(0);
    detector.SetLinkStatsForTesting(c.loss, c.rtt, 2000);
    detector.SetProbeResultForTesting(c.probe_result, 1000);
    // Not before 2001 ms after the score time.
    detector.UpdateProbing(2000 * 1000);
    EXPECT_EQ(call.score, -1);
    detector.UpdateProbing(2001 * 1000);
    EXPECT_EQ(call.score, c.score) << c.loss << " " << c.rtt;
    EXPECT_EQ(call.bandwidth_kbps, c.probe_result / 1000);
    // A result arrived in the cycle: it is closed.
    EXPECT_FALSE(detector.probing());
  }
}

TEST(NetworkDetectorTest, StaleStatisticsAreOnlyLogged) {
  NetworkDetector detector(DetectorConfig(4000000));
  int calls = 0;
  detector.SetScoreObserver([&calls](uint32_t, int32_t, float, int32_t, int32_t,
                                     int32_t) { ++calls; });
  detector.SetPaddingIdentity(1, 2, 3, 0);
  detector.UpdateProbing(0);
  detector.SetLinkStatsForTesting(0.0f, 100, 0);
  detector.UpdateProbing(4001 * 1000);
  EXPECT_EQ(calls, 0);
  // No result in the cycle yet and less than 6001 ms: still probing.
  EXPECT_TRUE(detector.probing());
}

TEST(NetworkDetectorTest, FeedbackStatisticsAndProbeResult) {
  NetworkDetector detector(DetectorConfig(4000000));
  detector.SetPaddingIdentity(1, 2, 3, 0);
  FeedbackReport report;
  int64_t seq = 1;
  // Twelve media packets, one lost, 40 ms transit.
  for (int i = 0; i < 12; ++i) {
    PacketDeliveryResult packet;
    packet.sent_packet.send_time = (100 + i * 10) * 1000;
    packet.sent_packet.size = 500;
    packet.sent_packet.sequence_number = seq++;
    packet.receive_time =
        i == 5 ? kCcPlusInfinity : packet.sent_packet.send_time + 40000;
    report.packet_results.push_back(packet);
  }
  // A probe cluster at 1 Mbit/s received at the same rate.
  for (int i = 0; i < 20; ++i) {
    PacketDeliveryResult packet;
    packet.sent_packet.send_time = (300 + i * 10) * 1000;
    packet.sent_packet.size = 1250;
    packet.sent_packet.sequence_number = seq++;
    packet.sent_packet.pacing_info = PacingInfo(7, 20, 25000);
    packet.receive_time = packet.sent_packet.send_time + 40000;
    report.packet_results.push_back(packet);
  }
  report.feedback_time = 600 * 1000;
  CcUpdate update = detector.OnFeedback(report);
  EXPECT_NEAR(detector.loss(), 1.0f / 12, 1e-3);
  EXPECT_GT(detector.rtt_ms(), 0);
  // 1 Mbit/s is below 0.9 x the 4 Mbit/s maximum: raised by 1 / 0.95.
  EXPECT_NEAR(detector.probe_result(), 1000000 / 0.95, 2);
  ASSERT_TRUE(update.pacing);
  EXPECT_EQ(update.pacing->pacing_rate, detector.probe_result());
}

}  // namespace network_detector_test
}  // namespace nbr
