#include "media_engine/congestion_control/active_prober.h"

#include "gtest/gtest.h"
#include "tests/media_engine/congestion_control/cc_test_clock.h"

namespace nbr {
namespace active_prober_test {

constexpr int64_t kMs = 1000;

PacketDeliveryResult ProberResult(int64_t send_us,
                                  int64_t receive_us,
                                  int64_t size,
                                  int32_t index,
                                  int64_t seq) {
  PacketDeliveryResult result;
  result.sent_packet.send_time = send_us;
  result.sent_packet.size = size;
  result.sent_packet.sequence_number = seq;
  result.sent_packet.pacing_info.pacer_value_a = index;
  result.receive_time = receive_us;
  return result;
}

TEST(ActiveProberTest, EstimateBeforeAnySample) {
  SetMinEstimatorBandwidth(160000);
  cc_test::CcTestClock clock;
  ActiveProber prober(CongestionControlConfig(), &clock);
  EXPECT_EQ(prober.bandwidth_estimate(), 160000);
  EXPECT_EQ(prober.pacing_rate(), 350000);
  EXPECT_EQ(prober.phase(), ActiveProber::kCruise);
  EXPECT_EQ(prober.cycle_index(), 0);
}

TEST(ActiveProberTest, WindowIsTwiceTheBandwidthDelayProduct) {
  cc_test::CcTestClock clock;
  ActiveProber prober(CongestionControlConfig(), &clock);
  prober.take_probe_result(1000000);
  EXPECT_EQ(prober.bandwidth_estimate(), 1000000);
  EXPECT_EQ(prober.window_octets(), 25000);
}

TEST(ActiveProberTest, MinimumBandwidthIsProcessWideAndLastWriterWins) {
  cc_test::CcTestClock clock;
  CongestionControlConfig config;
  config.sendside_bwe_min = 300000;
  ActiveProber first(config, &clock);
  config.sendside_bwe_min = 5000;  // below 7000: ignored
  ActiveProber second(config, &clock);
  EXPECT_EQ(MinEstimatorBandwidth(), 300000);
  EXPECT_EQ(first.bandwidth_estimate(), 300000);
  SetMinEstimatorBandwidth(160000);
}

TEST(ActiveProberTest, MaxRateFilterExtensionLimitsGrowth) {
  SetMinEstimatorBandwidth(160000);
  MaxRateFilter plain;
  plain.Update(1000000, 0);
  plain.Update(2000000, 1);
  EXPECT_EQ(plain.best(), 2000000);
  MaxRateFilter limited;
  limited.Update(1000000, 0);
  limited.set_extension(5);
  limited.Update(2000000, 1);
  EXPECT_EQ(limited.best(), 1200000);
  EXPECT_EQ(limited.extension(), 0);
}

TEST(ActiveProberTest, MaxRateFilterForgetsOldBest) {
  MaxRateFilter filter;
  filter.Update(1000000, 0);
  filter.Update(500000, 5);
  EXPECT_EQ(filter.best(), 1000000);
  filter.Update(400000, 12);
  EXPECT_EQ(filter.best(), 500000);
}

TEST(ActiveProberTest, GainCycle) {
  cc_test::CcTestClock clock;
  ActiveProber prober(CongestionControlConfig(), &clock);
  struct Expect {
    int64_t ms;
    int32_t index;
    double gain;
  } expects[] = {{0, 0, 1.0},     {179, 0, 1.0},   {180, 1, 1.0},
                 {360, 2, 1.0},   {540, 32, 1.25}, {629, 32, 1.25},
                 {630, -1, 0.75}, {720, 0, 1.0}};
  for (const Expect& e : expects) {
    prober.on_packet_sent(e.ms * kMs, 1000000, -1, 100);
    EXPECT_EQ(prober.cycle_index(), e.index) << e.ms;
    EXPECT_DOUBLE_EQ(prober.pacing_gain(), e.gain) << e.ms;
  }
}

TEST(ActiveProberTest, TwoCongestedFeedbacksBackOff) {
  cc_test::CcTestClock clock;
  ActiveProber prober(CongestionControlConfig(), &clock);
  prober.on_packet_sent(0, 1000000, 0, 1250);
  for (int feedback = 0; feedback < 2; ++feedback) {
    FeedbackReport report;
    const int64_t base = feedback * 100;
    // Sent at 1 Mbit/s (1250 octets every 10 ms), received at half that.
    for (int i = 0; i < 6; ++i)
      report.packet_results.push_back(
          ProberResult((base + i * 10) * kMs, (base + 40 + i * 20) * kMs, 1250,
                       feedback + 1, feedback * 6 + i));
    report.feedback_time = (base + 200) * kMs;
    prober.on_feedback(report);
    if (feedback == 0) {
      EXPECT_NE(prober.phase(), ActiveProber::kBackOff);
    }
  }
  EXPECT_EQ(prober.phase(), ActiveProber::kBackOff);
  EXPECT_EQ(prober.cycle_index(), -1);
  EXPECT_EQ(prober.congestion_backoffs(), 1);
  EXPECT_NEAR(prober.filter().best(), 500000, 1000);
  CcStatistics stats;
  prober.take_counters(&stats);
  EXPECT_EQ(stats.valid_samples, 6);
  EXPECT_EQ(stats.congestion_backoffs, 1);
  prober.take_counters(&stats);
  EXPECT_EQ(stats.valid_samples, 0);
  EXPECT_EQ(stats.congestion_backoffs, 1);
}

TEST(ActiveProberTest, NoValidSampleWithoutAllocatedRate) {
  cc_test::CcTestClock clock;
  ActiveProber prober(CongestionControlConfig(), &clock);
  FeedbackReport report;
  for (int i = 0; i < 6; ++i)
    report.packet_results.push_back(
        ProberResult(i * 10 * kMs, (40 + i * 10) * kMs, 1250, 0, i));
  report.feedback_time = 200 * kMs;
  prober.on_feedback(report);
  CcStatistics stats;
  prober.take_counters(&stats);
  EXPECT_EQ(stats.valid_samples, 0);
  EXPECT_EQ(stats.computed_samples, 3);
  EXPECT_EQ(stats.feedbacks_without_valid_sample, 1);
}

TEST(ActiveProberTest, EnhancedModeTracksADeliveredRate) {
  SetMinEstimatorBandwidth(160000);
  cc_test::CcTestClock clock;
  CongestionControlConfig config;
  config.enable_new_active_probe = true;
  ActiveProber prober(config, &clock);
  ASSERT_TRUE(prober.enhanced());
  // 1 Mbit/s of 1250-octet packets, 100 ms feedback, 30 ms one way.
  int64_t seq = 0;
  for (int64_t t = 0; t < 5000; t += 100) {
    FeedbackReport report;
    for (int64_t s = t; s < t + 100; s += 10) {
      clock.SetMs(100000 + s);
      prober.on_packet_sent(s * kMs, 1000000, seq, 1250);
      report.packet_results.push_back(ProberResult(
          s * kMs, (s + 30) * kMs, 1250, prober.cycle_index(), seq));
      ++seq;
    }
    clock.SetMs(100000 + t + 130);
    report.feedback_time = (t + 130) * kMs;
    prober.on_feedback(report);
  }
  EXPECT_GT(prober.bandwidth_estimate(), 500000);
  EXPECT_LT(prober.bandwidth_estimate(), 1400000);
  // The trend option is off: no congestion level, no capacity cap.
  EXPECT_EQ(prober.congestion_level(), 0.0);
  EXPECT_EQ(prober.capacity_kbps(), 10000000.0);
}

}  // namespace active_prober_test
}  // namespace nbr
