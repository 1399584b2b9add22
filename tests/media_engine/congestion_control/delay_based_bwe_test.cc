#include "media_engine/congestion_control/delay_based_bwe.h"

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace delay_based_bwe_test {

// Packets every 10 ms whose arrival spacing is `arrival_step_ms`.
std::vector<SentPacketRecord> Records(int count,
                                      int64_t first_send_ms,
                                      int64_t first_arrival_ms,
                                      int64_t arrival_step_ms) {
  std::vector<SentPacketRecord> records;
  for (int i = 0; i < count; ++i) {
    SentPacketRecord record(first_arrival_ms + i * arrival_step_ms,
                            first_send_ms + i * 10, static_cast<uint16_t>(i),
                            1200, PacingInfo(), 0, 0, 0);
    records.push_back(record);
  }
  return records;
}

TEST(DelayBasedBweTest, EmptyFeedbackIsIgnored) {
  test::LogCapture logs;
  DelayBasedBwe bwe{CongestionControlConfig()};
  DelayBasedResult result = bwe.IncomingPacketFeedbackVector({}, 500000, 0);
  EXPECT_FALSE(result.updated);
  EXPECT_TRUE(logs.Contains("Very late feedback received."));
  // Records without a send time are not processed either.
  result = bwe.IncomingPacketFeedbackVector({SentPacketRecord(100, 1)},
                                            std::nullopt, 1000);
  EXPECT_FALSE(result.updated);
}

TEST(DelayBasedBweTest, DetectorRebuiltOnFirstFeedbackAndAfterGap) {
  DelayBasedBwe bwe{CongestionControlConfig()};
  const DelayIncreaseDetectorInterface* initial = &bwe.detector();
  EXPECT_FALSE(bwe.has_inter_arrival());
  bwe.IncomingPacketFeedbackVector(Records(3, 0, 100, 10), std::nullopt,
                                   1000000);
  EXPECT_TRUE(bwe.has_inter_arrival());
  const DelayIncreaseDetectorInterface* first = &bwe.detector();
  EXPECT_NE(first, initial);
  bwe.IncomingPacketFeedbackVector(Records(3, 30, 130, 10), std::nullopt,
                                   3000000);
  EXPECT_EQ(&bwe.detector(), first);
  bwe.IncomingPacketFeedbackVector(Records(3, 60, 160, 10), std::nullopt,
                                   5000001);
  EXPECT_NE(&bwe.detector(), first);
}

TEST(DelayBasedBweTest, ProbeResultTakenWhileNormal) {
  DelayBasedBwe bwe{CongestionControlConfig()};
  bwe.SetStartBitrate(300000);
  DelayBasedResult result =
      bwe.IncomingPacketFeedbackVector(Records(5, 0, 100, 10), 900000, 1000000);
  EXPECT_TRUE(result.updated);
  EXPECT_TRUE(result.probe);
  EXPECT_EQ(result.target_bitrate, 900000);
  EXPECT_EQ(bwe.rate_control().LatestEstimate(), 900000);
}

TEST(DelayBasedBweTest, OveruseWithoutThroughputHalves) {
  DelayBasedBwe bwe{CongestionControlConfig()};
  bwe.SetStartBitrate(1000000);
  // Arrivals spread 15 ms for every 10 ms sent: a growing queue, and less
  // than 500 ms of arrivals, so no acknowledged throughput yet.
  DelayBasedResult result = bwe.IncomingPacketFeedbackVector(
      Records(28, 0, 100, 15), std::nullopt, 1000000);
  EXPECT_EQ(bwe.detector_state(), kDelayOverusing);
  EXPECT_TRUE(result.updated);
  EXPECT_FALSE(result.probe);
  EXPECT_EQ(result.target_bitrate, 500000);
  EXPECT_EQ(result.delay_state, kDelayOverusing);
  // A probe result is ignored while overusing.
  result = bwe.IncomingPacketFeedbackVector(Records(2, 280, 520, 15), 3000000,
                                            1100000);
  EXPECT_FALSE(result.probe);
}

TEST(DelayBasedBweTest, UnderuseEndedIsReported) {
  DelayBasedBwe bwe{CongestionControlConfig()};
  bwe.SetStartBitrate(1000000);
  // A draining queue (arrivals 7 ms apart for 10 ms sends), then a flat one.
  bwe.IncomingPacketFeedbackVector(Records(25, 0, 1000, 7), std::nullopt,
                                   1000000);
  ASSERT_EQ(bwe.detector_state(), kDelayUnderusing);
  bool ended = false;
  int64_t send = 250;
  int64_t arrival = 1200;
  for (int round = 0; round < 10 && !ended; ++round) {
    DelayBasedResult result = bwe.IncomingPacketFeedbackVector(
        Records(10, send, arrival, 10), std::nullopt, 1100000 + round * 100000);
    ended = result.underuse_ended;
    send += 100;
    arrival += 100;
  }
  EXPECT_TRUE(ended);
}

}  // namespace delay_based_bwe_test
}  // namespace nbr
