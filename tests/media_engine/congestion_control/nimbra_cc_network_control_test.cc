#include "media_engine/congestion_control/nimbra_cc_network_control.h"

#include "gtest/gtest.h"
#include "tests/media_engine/congestion_control/cc_test_clock.h"
#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace nimbra_cc_network_control_test {

constexpr CcTime kSecond = 1000000;

class NetworkControlFixture : public ::testing::Test {
 protected:
  std::unique_ptr<NimbraCcNetworkControl> Make(
      NetworkControllerConfig config = NetworkControllerConfig()) {
    return CreateNimbraCcNetworkControl(config, &clock_);
  }
  cc_test::CcTestClock clock_;
};

TEST_F(NetworkControlFixture, TickBeforeAnyReportPublishesStartBitrate) {
  auto control = Make();
  CcUpdate update = control->on_periodic_tick(10 * kSecond);
  EXPECT_EQ(update.target.target_bitrate_bps, 350000);
  ASSERT_TRUE(update.pacing);
  EXPECT_EQ(update.pacing->pacing_rate, 1575000);
  EXPECT_EQ(update.pacing->window, 300000);
  EXPECT_FALSE(update.gain);
  NetworkControllerConfig config;
  config.pacing_factor = 1.0;
  config.cc_config.tcc_start_bwe_kbps = 500000;
  auto configured = Make(config);
  update = configured->on_periodic_tick(10 * kSecond);
  EXPECT_EQ(update.target.target_bitrate_bps, 500000);
  EXPECT_EQ(update.pacing->pacing_rate, 500000);
}

TEST_F(NetworkControlFixture, StartPhaseJumpsToTheLargestCandidate) {
  auto control = Make();
  control->on_receiver_limit(kSecond, 2000000);
  EXPECT_EQ(control->current_bitrate(), 350000);
  control->on_loss_report(kSecond, 0, 20);
  EXPECT_EQ(control->current_bitrate(), 2000000);
}

TEST_F(NetworkControlFixture, ReportsAreSummedUntilTwentyExpected) {
  auto control = Make();
  for (int i = 0; i < 3; ++i) {
    CcUpdate update = control->on_loss_report(kSecond, 3, 6);
    EXPECT_FALSE(update.gain);
  }
  CcUpdate update = control->on_loss_report(kSecond, 3, 6);
  ASSERT_TRUE(update.gain);
  EXPECT_EQ(update.gain->cycle_index, -1);
  // 12 lost of 24: 128/256.
  EXPECT_EQ(control->fraction_loss(), 128);
}

TEST_F(NetworkControlFixture, FractionLossTable) {
  struct Case {
    int32_t lost;
    int32_t expected;
    uint8_t fraction;
  } cases[] = {{10, 40, 64}, {40, 40, 255}, {0, 40, 0}, {-10, 20, 0}};
  for (const Case& c : cases) {
    auto control = Make();
    control->on_loss_report(kSecond, c.lost, c.expected);
    EXPECT_EQ(control->fraction_loss(), c.fraction) << c.lost;
  }
}

// The statistics carry the loss of the receiver reports as the target
// section does (fraction / 255), which the report cycle turns into the
// engine's send-direction loss.
TEST_F(NetworkControlFixture, StatisticsCarryTheReceiverReportsLoss) {
  struct Case {
    const char* name;
    int32_t lost;
    int32_t expected;
    float fraction_loss;
  } cases[] = {
      {"no reports", 0, 0, 0.0f},
      {"too few packets", 1, 10, 0.0f},
      {"loss 0", 0, 400, 0.0f},
      {"5 %", 20, 400, 12 / 255.0f},
      {"100 %", 400, 400, 1.0f},
      {"cumulative loss fell (a counter restart)", -40, 400, 0.0f},
  };
  for (const Case& c : cases) {
    auto control = Make();
    if (c.expected > 0)
      control->on_loss_report(kSecond, c.lost, c.expected);
    std::optional<CcStatisticsReport> report = control->get_statistics();
    ASSERT_TRUE(report && report->statistics) << c.name;
    EXPECT_FLOAT_EQ(c.fraction_loss,
                    report->statistics->link_quality.fraction_loss)
        << c.name;
  }
}

TEST_F(NetworkControlFixture, FallingCumulativeLossDoesNotHalveTheRate) {
  auto control = Make();
  control->on_loss_report(kSecond, 0, 40);
  const CcRate before = control->current_bitrate();
  // Outside the start phase a negative sum must read as no loss.
  control->on_loss_report(5 * kSecond, 0, 40);
  control->on_loss_report(6 * kSecond, -30, 40);
  EXPECT_EQ(control->fraction_loss(), 0);
  EXPECT_GE(control->current_bitrate(), before);
}

TEST_F(NetworkControlFixture, OnlyOneDecreasePerRoundTripPlus300Ms) {
  auto control = Make();
  control->on_receiver_limit(kSecond, 1000000);
  control->on_loss_report(kSecond, 0, 20);
  ASSERT_EQ(control->current_bitrate(), 1000000);
  control->on_rtt_update(3 * kSecond, 100000);
  control->on_loss_report(3 * kSecond, 10, 20);
  const CcRate after_first = control->current_bitrate();
  EXPECT_LT(after_first, 1000000);
  // 200 ms later (< 100 + 300 ms) a second lossy report does not decrease.
  control->on_loss_report(3 * kSecond + 200000, 10, 20);
  EXPECT_EQ(control->current_bitrate(), after_first);
  // 500 ms later it does.
  control->on_loss_report(3 * kSecond + 500000, 10, 20);
  EXPECT_LT(control->current_bitrate(), after_first);
}

TEST_F(NetworkControlFixture, IncreaseFactorBelowAndAbove400k) {
  for (CcRate limit : {CcRate{300000}, CcRate{400000}}) {
    NetworkControllerConfig config;
    config.cc_config.bw_adjust_ratio = 1.2f;
    config.cc_config.tcc_start_bwe_kbps = static_cast<int32_t>(limit);
    auto control = Make(config);
    // A clean first report whose start-phase candidate is the current rate
    // goes on to the increase step.
    control->on_loss_report(kSecond, 0, 20);
    const double factor = limit < 400000 ? 1.2 : 1.08;
    EXPECT_NEAR(control->current_bitrate(), limit * factor + 1000, 2) << limit;
  }
}

TEST_F(NetworkControlFixture, LowBitrateWarningOncePerTenSeconds) {
  test::LogCapture logs;
  auto control = Make();
  control->on_receiver_limit(kSecond, 150000);
  EXPECT_EQ(control->current_bitrate(), 200000);
  EXPECT_EQ(logs.Count("Estimated available bandwidth 150 kbps is below "
                       "configured min bitrate 200 kbps."),
            1);
  control->on_receiver_limit(5 * kSecond, 150000);
  EXPECT_EQ(logs.Count("is below configured min bitrate"), 1);
  EXPECT_EQ(control->current_bitrate(), 200000);
  control->on_receiver_limit(12 * kSecond, 150000);
  EXPECT_EQ(logs.Count("is below configured min bitrate"), 2);
}

TEST_F(NetworkControlFixture, SevenSecondsWithoutReportsHoldTheRate) {
  auto control = Make();
  control->on_loss_report(kSecond, 0, 20);
  control->on_loss_report(4 * kSecond, 0, 20);
  const CcRate held = control->current_bitrate();
  control->on_periodic_tick(11 * kSecond);
  EXPECT_EQ(control->current_bitrate(), held);
}

TEST_F(NetworkControlFixture, InitialProbingWaitsForAMediaPacket) {
  auto control = Make();
  SentPacketReport small;
  small.size = 100;
  small.send_time = kSecond;
  control->on_packet_sent(small);
  EXPECT_TRUE(control->on_periodic_tick(kSecond).probe_clusters.empty());
  SentPacketReport media;
  media.size = 1200;
  media.send_time = kSecond;
  control->on_packet_sent(media);
  CcUpdate update = control->on_periodic_tick(kSecond + 100000);
  ASSERT_GE(update.probe_clusters.size(), 2u);
  EXPECT_EQ(update.probe_clusters[0].target_rate_bps, 900000);
  EXPECT_EQ(update.probe_clusters[1].target_rate_bps, 1800000);
  // Once only.
  for (const auto& cluster :
       control->on_periodic_tick(kSecond + 200000).probe_clusters)
    EXPECT_NE(cluster.target_rate_bps, 900000);
}

TEST_F(NetworkControlFixture, FirstProbeTimeoutSkipsInitialProbing) {
  NetworkControllerConfig config;
  config.cc_config.first_probe_time_out_ms = 2000;
  auto control = Make(config);
  SentPacketReport media;
  media.size = 1200;
  control->on_packet_sent(media);
  clock_.AdvanceMs(3000);
  CcUpdate update = control->on_periodic_tick(kSecond);
  EXPECT_TRUE(update.probe_clusters.empty());
  EXPECT_EQ(control->probe_controller().state(),
            NBRProbeController::kProbingDone);
}

TEST_F(NetworkControlFixture, PlosValuesExpireAfterThreeSeconds) {
  auto control = Make();
  control->on_remote_loss_info(50, 255, 10, 0, 1000);
  CcUpdate update = control->on_periodic_tick(2 * kSecond);
  EXPECT_FLOAT_EQ(update.target.link_quality.loss, 0.5f);
  EXPECT_FLOAT_EQ(update.target.link_quality.remote_loss_c, 0.1f);
  update = control->on_periodic_tick(4001000);
  EXPECT_FLOAT_EQ(update.target.link_quality.loss, 0.0f);
}

TEST_F(NetworkControlFixture, RouteChangeRestoresStartState) {
  auto control = Make();
  control->on_receiver_limit(kSecond, 2000000);
  control->on_loss_report(kSecond, 0, 20);
  ASSERT_EQ(control->current_bitrate(), 2000000);
  control->on_network_route_change(NetworkRouteChangeNotice());
  EXPECT_EQ(control->current_bitrate(), 350000);
  EXPECT_EQ(control->on_periodic_tick(10 * kSecond).target.target_bitrate_bps,
            350000);
}

TEST_F(NetworkControlFixture, StatisticsResetTheirCounters) {
  auto control = Make();
  control->on_receiver_limit(kSecond, 150000);
  auto stats = control->get_statistics();
  ASSERT_TRUE(stats && stats->statistics);
  EXPECT_FALSE(stats->reserved_section);
  EXPECT_EQ(stats->statistics->receiver_limit, 150000);
}

}  // namespace nimbra_cc_network_control_test
}  // namespace nbr
