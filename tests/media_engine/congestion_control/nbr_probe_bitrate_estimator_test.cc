#include "media_engine/congestion_control/nbr_probe_bitrate_estimator.h"

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nbr_probe_bitrate_estimator_test {

SentPacketRecord ProbePacket(int32_t cluster,
                             int64_t seq,
                             int64_t send_ms,
                             int64_t arrival_ms,
                             uint64_t size = 1000,
                             int32_t min_probes = 5,
                             int32_t min_octets = 5000) {
  SentPacketRecord record(arrival_ms, send_ms, static_cast<uint16_t>(seq), size,
                          PacingInfo(cluster, min_probes, min_octets), 0, 0, 0);
  record.unwrapped_sequence_number = seq;
  return record;
}

TEST(NBRProbeBitrateEstimatorTest, MinimumPacketsBeforeAResult) {
  NBRProbeBitrateEstimator estimator;
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(estimator.HandleProbeAndEstimateBitrate(
                  ProbePacket(1, 10 + i, 10 * i, 100 + 10 * i)),
              -1);
  // 4 packets of 1000 octets, 10 ms apart on both sides: 3000 octets per
  // 30 ms = 800 kbit/s.
  EXPECT_EQ(
      estimator.HandleProbeAndEstimateBitrate(ProbePacket(1, 13, 30, 130)),
      800000);
  EXPECT_EQ(estimator.FetchAndResetLastEstimatedBitrate(), 800000);
  EXPECT_FALSE(estimator.FetchAndResetLastEstimatedBitrate());
}

TEST(NBRProbeBitrateEstimatorTest, FactorScalesTheOctetRequirement) {
  NBRProbeBitrateEstimator estimator;
  estimator.SetMinOctetsFactor(0.5f);
  // min bits = 8 * (10000 * 0.5 * 0.8) = 32000 bits = 4 packets of 1000.
  int32_t result = -1;
  for (int i = 0; i < 4; ++i)
    result = estimator.HandleProbeAndEstimateBitrate(
        ProbePacket(2, 20 + i, 10 * i, 100 + 10 * i, 1000, 1, 10000));
  EXPECT_GT(result, 0);
}

TEST(NBRProbeBitrateEstimatorTest, SameMillisecondArrivalInOrder) {
  test::LogCapture logs;
  NBRProbeBitrateEstimator in_order;
  int32_t result = -1;
  for (int i = 0; i < 5; ++i)
    result = in_order.HandleProbeAndEstimateBitrate(
        ProbePacket(3, 30 + i, 10 * i, 100));
  EXPECT_EQ(result, 500000);
  EXPECT_TRUE(logs.Contains("Probing refine due to receive in order!"));
  NBRProbeBitrateEstimator reordered;
  for (int64_t seq : {40, 42, 41, 43, 44})
    result = reordered.HandleProbeAndEstimateBitrate(
        ProbePacket(3, seq, 10 * (seq - 40), 100));
  EXPECT_EQ(result, -1);
}

TEST(NBRProbeBitrateEstimatorTest, SendIntervalOutOfRange) {
  NBRProbeBitrateEstimator estimator;
  int32_t result = 0;
  for (int i = 0; i < 5; ++i)
    result = estimator.HandleProbeAndEstimateBitrate(
        ProbePacket(4, 50 + i, 0, 100 + 10 * i));
  EXPECT_EQ(result, -1);
}

TEST(NBRProbeBitrateEstimatorTest, RatioAndResultRules) {
  struct Case {
    int64_t receive_step_ms;  // send step is 10 ms
    int32_t expected;
  } cases[] = {
      {5, 800000},   // receive exactly twice the send rate passes; min is send
      {4, -1},       // 2.5 x the send rate fails
      {12, 633333},  // below 0.9 x send: 0.95 x receive (666666)
      {10, 800000},
  };
  for (const Case& c : cases) {
    NBRProbeBitrateEstimator estimator;
    int32_t result = -1;
    for (int i = 0; i < 5; ++i)
      result = estimator.HandleProbeAndEstimateBitrate(
          ProbePacket(5, 60 + i, 10 * i, 100 + c.receive_step_ms * i));
    // 4000 send octets over 40 ms = 800 kbit/s.
    if (c.expected < 0)
      EXPECT_EQ(result, -1) << c.receive_step_ms;
    else
      EXPECT_NEAR(result, c.expected, 2) << c.receive_step_ms;
  }
}

TEST(NBRProbeBitrateEstimatorTest, ClustersAgeOutAfterOneSecond) {
  NBRProbeBitrateEstimator estimator;
  estimator.HandleProbeAndEstimateBitrate(ProbePacket(6, 1, 0, 1000));
  estimator.HandleProbeAndEstimateBitrate(ProbePacket(7, 2, 0, 2000));
  EXPECT_EQ(estimator.cluster_count(), 2u);
  estimator.HandleProbeAndEstimateBitrate(ProbePacket(7, 3, 0, 2001));
  EXPECT_EQ(estimator.cluster_count(), 1u);
}

}  // namespace nbr_probe_bitrate_estimator_test
}  // namespace nbr
