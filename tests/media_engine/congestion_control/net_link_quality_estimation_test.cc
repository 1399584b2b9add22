#include "media_engine/congestion_control/net_link_quality_estimation.h"

#include "gtest/gtest.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace net_link_quality_estimation_test {

// Feeds reports of 100 ms each: every 10 ms a burst of two 1200-octet
// packets sent together and received 1 ms apart, 30 ms after sending; every
// `lose_every`-th packet is lost (0: none).
class LinkQualityFeeder {
 public:
  explicit LinkQualityFeeder(NetLinkQualityEstimation* estimation)
      : estimation_(estimation) {}

  void Run(int64_t duration_ms, int lose_every) {
    for (int64_t end = now_ms_ + duration_ms; now_ms_ < end; now_ms_ += 100) {
      FeedbackReport report;
      for (int64_t s = now_ms_; s < now_ms_ + 100; s += 10) {
        for (int k = 0; k < 2; ++k) {
          PacketDeliveryResult result;
          result.sent_packet.send_time = s * 1000;
          result.sent_packet.size = 1200;
          result.sent_packet.sequence_number = ++seq_;
          const bool lost = lose_every > 0 && seq_ % lose_every == 0;
          result.receive_time = lost ? kCcPlusInfinity : (s + 30 + k) * 1000;
          report.packet_results.push_back(result);
        }
      }
      report.feedback_time = (now_ms_ + 150) * 1000;
      estimation_->OnFeedbackReport(report, now_ms_ + 150);
    }
  }
  int64_t now_ms() const { return now_ms_ + 50; }

 private:
  NetLinkQualityEstimation* estimation_;
  int64_t now_ms_ = 100000;
  int64_t seq_ = 1000;
};

TEST(NetLinkQualityEstimationTest, NoGoodputGivesAnAllZeroRecord) {
  NetLinkQualityEstimation estimation{StreamOptions()};
  LinkQualityReport report;
  report.capacity_estimate_bps = 5;
  report.flags = kLinkGood;
  EXPECT_EQ(estimation.GetLinkQuality(&report, 100000), 0.0f);
  EXPECT_EQ(report.capacity_estimate_bps, 0);
  EXPECT_EQ(report.flags, 0);
  EXPECT_EQ(report.flag_a, 0);
}

TEST(NetLinkQualityEstimationTest, LossSamplesNeedTwoAndAHalfSeconds) {
  test::LogCapture logs(rtc::LS_INFO);
  NetLinkQualityEstimation estimation{StreamOptions()};
  LinkQualityFeeder feeder(&estimation);
  feeder.Run(4000, 10);
  EXPECT_TRUE(logs.Contains("net lossrate sample not enough"));
  feeder.Run(4000, 10);
  ASSERT_GT(estimation.sample_count(), 0u);
  EXPECT_NEAR(estimation.last_sample_loss(), 10.0f, 1.0f);
}

TEST(NetLinkQualityEstimationTest, StableLossHysteresis) {
  NetLinkQualityEstimation estimation{StreamOptions()};
  LinkQualityFeeder feeder(&estimation);
  LinkQualityReport report;
  // Steady 20 % loss: ten samples, then three stable ones set the flag.
  feeder.Run(12000, 5);
  estimation.GetLinkQuality(&report, feeder.now_ms());
  EXPECT_EQ(report.mean_loss_percent, 20);
  EXPECT_TRUE(report.flags & kLinkStableLoss);
  EXPECT_FALSE(report.flags & kLinkGood);
  // Loss gone: once the mean falls below 12 % the flag clears at once.
  feeder.Run(6000, 0);
  estimation.GetLinkQuality(&report, feeder.now_ms());
  EXPECT_LT(estimation.mean_loss(), 12.0f);
  EXPECT_FALSE(report.flags & kLinkStableLoss);
}

TEST(NetLinkQualityEstimationTest, GoodputAndRoundTrip) {
  NetLinkQualityEstimation estimation{StreamOptions()};
  LinkQualityFeeder feeder(&estimation);
  feeder.Run(3000, 0);
  LinkQualityReport report;
  const float goodput = estimation.GetLinkQuality(&report, feeder.now_ms());
  // Bursts of two packets 1 ms apart: 1200 octets in 1 ms.
  EXPECT_NEAR(goodput, 9600.0f, 1.0f);
  EXPECT_EQ(report.capacity_estimate_bps, static_cast<int32_t>(goodput * 1000));
  EXPECT_TRUE(report.flags & kLinkGood);
  EXPECT_GT(report.delay_ms, 0);
  // 15 s without a new goodput estimate clears everything.
  estimation.GetLinkQuality(&report, feeder.now_ms() + 15000);
  EXPECT_EQ(report.capacity_estimate_bps, 0);
  EXPECT_EQ(estimation.goodput_kbps(), 0.0f);
}

TEST(NetLinkQualityEstimationTest, SingleReceivedPacketLeavesRoundTrip) {
  NetLinkQualityEstimation estimation{StreamOptions()};
  FeedbackReport report;
  PacketDeliveryResult result;
  result.sent_packet.send_time = 100000000;
  result.sent_packet.size = 1200;
  result.sent_packet.sequence_number = 1;
  result.receive_time = 100030000;
  report.packet_results.push_back(result);
  report.feedback_time = 100080000;
  estimation.OnFeedbackReport(report, 100080);
  EXPECT_EQ(estimation.feedback_rtt_ms(), 0);
}

TEST(NetLinkQualityEstimationTest, ThresholdsFromConfiguration) {
  test::LogCapture logs(rtc::LS_INFO);
  NetLinkQualityEstimation estimation{StreamOptions()};
  CongestionControlConfig config;
  config.loss_std_small = 0.5f;
  estimation.SetLossStdThresholds(config);
  EXPECT_TRUE(logs.Contains(
      "net_status set loss_std_big_thresh: 0.2, loss_std_small_thresh: 0.5"));
}

}  // namespace net_link_quality_estimation_test
}  // namespace nbr
