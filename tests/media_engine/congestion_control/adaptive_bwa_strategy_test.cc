#include "media_engine/congestion_control/adaptive_bwa_strategy.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/congestion_control/network_statistics.h"
#include "media_engine/congestion_control/report_block_statistics.h"

namespace nbr {
namespace {

BwaAllocationRequest AdaptiveRequest(uint32_t id,
                                     int32_t media_type,
                                     uint32_t min_bps,
                                     uint32_t max_bps) {
  BwaAllocationRequest request;
  request.sub_pipeline_id = id;
  request.media_type = media_type;
  request.enabled = 1;
  request.minimum_request_bps = min_bps;
  request.maximum_request_bps = max_bps;
  return request;
}

class AdaptiveBwaStrategyTest : public ::testing::Test {
 protected:
  AdaptiveBwaStrategyTest()
      : rbs_(std::make_shared<ReportBlockStatistics>()),
        strategy_(rbs_, std::make_shared<NetworkStatistics>()) {}

  BwaAllocationMap Run(const std::vector<BwaAllocationRequest>& requests) {
    TargetRateRecord target;
    target.target_bitrate_bps = target_bps_;
    target.link_quality = lq_;
    strategy_.SetTarget(target);
    return strategy_.Allocate(requests, now_ms_, false, nullptr);
  }

  std::shared_ptr<ReportBlockStatistics> rbs_;
  AdaptiveBwaStrategy strategy_;
  int32_t target_bps_ = 1000000;
  LinkQualityReport lq_;
  int64_t now_ms_ = 1000;
};

TEST_F(AdaptiveBwaStrategyTest, FiveAllocationsIntoLowCapacityMode) {
  lq_.capacity_estimate_bps = 500000;
  for (int i = 1; i <= 4; ++i) {
    Run({});
    EXPECT_FALSE(strategy_.low_capacity_mode()) << i;
  }
  EXPECT_TRUE(Run({}).empty());
  EXPECT_TRUE(strategy_.low_capacity_mode());
  EXPECT_FALSE(strategy_.very_low_capacity_mode());
  EXPECT_TRUE(strategy_.StrategyFlag());
  // No estimate counts down: one step leaves the mode again.
  lq_.capacity_estimate_bps = 0;
  Run({});
  EXPECT_FALSE(strategy_.low_capacity_mode());
  // Saturated at 10, six allocations are needed to leave.
  lq_.capacity_estimate_bps = 500000;
  for (int i = 0; i < 12; ++i)
    Run({});
  lq_.capacity_estimate_bps = 0;
  for (int i = 1; i <= 5; ++i) {
    Run({});
    EXPECT_TRUE(strategy_.low_capacity_mode()) << i;
  }
  Run({});
  EXPECT_FALSE(strategy_.low_capacity_mode());
}

TEST_F(AdaptiveBwaStrategyTest, ZeroRequestsTakeTheDefaultRates) {
  // Audio 60000/60000, a second audio kind the video default 100000/100000.
  BwaAllocationMap result =
      Run({AdaptiveRequest(1, 1, 0, 0), AdaptiveRequest(2, 5, 0, 0)});
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result[1].encoder_rate, 60000u);
  EXPECT_EQ(result[2].encoder_rate, 100000u);
  // No capacity mode, no congestion: the whole target is the
  // retransmission budget, shared by the encoder rates over the media budget
  // (the target here, as no media is reported).
  EXPECT_EQ(result[1].second_budget, 60000u);
  EXPECT_EQ(result[1].remainder, 60000u);
  EXPECT_EQ(result[2].second_budget, 100000u);
  EXPECT_EQ(result[1].total, 0u);
  EXPECT_EQ(result[1].fec1.kind, 2);
  EXPECT_EQ(result[1].fec2.kind, 3);
}

TEST_F(AdaptiveBwaStrategyTest, ExcludedAndDisabledRequestsAreSkipped) {
  std::vector<BwaAllocationRequest> requests = {AdaptiveRequest(1, 2, 0, 0),
                                                AdaptiveRequest(2, 2, 0, 0),
                                                AdaptiveRequest(3, 2, 0, 0)};
  requests[0].excluded = 1;
  requests[1].enabled = 0;
  BwaAllocationMap result = Run(requests);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result.count(3), 1u);
}

TEST_F(AdaptiveBwaStrategyTest, VeryLowCapacityCapsAudioAndVideo) {
  lq_.capacity_estimate_bps = 200000;
  std::vector<BwaAllocationRequest> requests = {
      AdaptiveRequest(1, 1, 50000, 80000),
      AdaptiveRequest(2, 2, 150000, 900000)};
  for (int i = 0; i < 5; ++i)
    Run(requests);
  ASSERT_TRUE(strategy_.very_low_capacity_mode());
  EXPECT_FALSE(strategy_.StrategyFlag());
  BwaAllocationMap result = Run(requests);
  EXPECT_EQ(result[1].encoder_rate, 32000u);
  EXPECT_EQ(result[2].encoder_rate, 100000u);
  // Media budget 200000 - 30000, retransmission budget 10000 above it.
  EXPECT_NEAR(result[2].second_budget, 100000.0 * 180000 / 170000, 2);
  EXPECT_EQ(result[2].fec1.level, 0);
}

TEST_F(AdaptiveBwaStrategyTest, RemoteReportFlagCapsLikeVeryLowCapacity) {
  NetworkReportRecord record;
  record.source_ssrc = 9;
  record.value7 = 100;
  rbs_->StoreRecord(record, 1, now_ms_);
  BwaAllocationMap result = Run({AdaptiveRequest(1, 1, 50000, 80000),
                                 AdaptiveRequest(2, 4, 150000, 900000)});
  EXPECT_EQ(result[1].encoder_rate, 32000u);
  EXPECT_EQ(result[2].encoder_rate, 100000u);
}

TEST_F(AdaptiveBwaStrategyTest, VeryLowCapacityTreatsHighLossAsFortyPercent) {
  lq_.capacity_estimate_bps = 200000;
  const std::vector<BwaAllocationRequest> requests = {
      AdaptiveRequest(1, 1, 10000, 32000)};
  for (int i = 0; i < 5; ++i)
    Run(requests);
  ASSERT_TRUE(strategy_.very_low_capacity_mode());
  lq_.fraction_loss = 0.5f;
  BwaAllocationMap result = Run(requests);
  // Loss 40 %: overhead 40/60 + 1, media budget 170000 / overhead.
  const float overhead = 40.0f / 60.0f + 1.0f;
  EXPECT_EQ(result[1].encoder_rate, 32000u);
  EXPECT_NEAR(result[1].second_budget,
              32000.0f * 180000.0f / (170000.0f / overhead), 2);
  EXPECT_EQ(result[1].threshold1, -1);
  // A lasting high loss turns the thresholds on after the sixth.
  for (int i = 0; i < 5; ++i)
    result = Run(requests);
  EXPECT_EQ(strategy_.high_loss_counter(), 6);
  EXPECT_EQ(result[1].threshold1, 800);
  EXPECT_EQ(result[1].threshold2, 2000);
}

TEST_F(AdaptiveBwaStrategyTest, TinyCapacityGivesNoRetransmissionBudget) {
  // Below 20 kbit/s the retransmission floor would be negative; it must not
  // wrap into a huge unsigned budget.
  lq_.capacity_estimate_bps = 15000;
  const std::vector<BwaAllocationRequest> requests = {
      AdaptiveRequest(1, 1, 20000, 32000), AdaptiveRequest(2, 2, 0, 0)};
  BwaAllocationMap result;
  for (int i = 0; i < 6; ++i)
    result = Run(requests);
  ASSERT_TRUE(strategy_.very_low_capacity_mode());
  EXPECT_EQ(result[1].second_budget, 0u);
  EXPECT_EQ(result[2].second_budget, 0u);
  EXPECT_EQ(result[1].encoder_rate, 20000u);
  EXPECT_EQ(result[2].encoder_rate, 100000u);
}

TEST_F(AdaptiveBwaStrategyTest, LossTableAndLowLossRule) {
  struct Case {
    float fraction_loss;
    int32_t mean_loss;
    int32_t delay_ms;
    bool mode3_and_low_loss;
    int32_t level;
  };
  const Case cases[] = {
      {0.30f, 30, 400, false, 714},
      {0.30f, 30, 399, false, 408},
      {0.10f, 10, 399, false, 306},
      {0.10f, 10, 400, false, 663},
      {0.50f, 50, 100, false, 510},
      {0.40f, 40, 100, false, 459},
      {0.04f, 4, 400, false, 0},
      // Below 5 % the levels stay only with both switches; the table gives
      // nothing there, so the indicator step's 25 remains.
      {0.04f, 4, 400, true, 25},
  };
  for (const Case& c : cases) {
    rbs_ = std::make_shared<ReportBlockStatistics>();
    AdaptiveBwaStrategy strategy(rbs_, std::make_shared<NetworkStatistics>());
    BwaStrategyParams params;
    params.loss_table_switch = true;
    params.video_fec_cap = 3;
    params.controller_mode3 = c.mode3_and_low_loss;
    params.low_loss_switch = c.mode3_and_low_loss;
    strategy.SetParams(params);
    TargetRateRecord target;
    target.target_bitrate_bps = 2000000;
    target.link_quality.fraction_loss = c.fraction_loss;
    target.link_quality.mean_loss_percent = c.mean_loss;
    target.link_quality.delay_ms = c.delay_ms;
    strategy.SetTarget(target);
    BwaAllocationMap result =
        strategy.Allocate({AdaptiveRequest(1, 2, 0, 0)}, 1000, false, nullptr);
    SCOPED_TRACE(testing::Message() << c.fraction_loss << " " << c.delay_ms);
    EXPECT_EQ(result[1].fec1.level, c.level);
    EXPECT_EQ(result[1].fec1.cap, 765);
    if (c.level > 25) {
      EXPECT_EQ(result[1].fec2.level, c.level);
    }
    EXPECT_EQ(result[1].fec1.layer_values != 0, c.level != 0);
  }
}

TEST_F(AdaptiveBwaStrategyTest, FecCapZeroClearsLayersAndVetoDisablesTable) {
  BwaStrategyParams params;
  params.loss_table_switch = true;
  params.loss_table_veto = true;
  params.audio_fec_cap = 0;
  params.video_fec_cap = 1;
  strategy_.SetParams(params);
  lq_.fraction_loss = 0.30f;
  lq_.mean_loss_percent = 30;
  BwaAllocationMap result =
      Run({AdaptiveRequest(1, 1, 0, 0), AdaptiveRequest(2, 2, 0, 0)});
  EXPECT_EQ(result[1].fec1.cap, 0);
  EXPECT_EQ(result[1].fec1.layer_values, 0u);
  EXPECT_EQ(result[2].fec1.cap, 255);
  EXPECT_EQ(result[2].fec1.level, 25);  // No table: only the step.
  // Offset 0, indicators 0, step 1 in each octet.
  EXPECT_EQ(result[2].fec1.layer_values, 0x010101u);
  EXPECT_EQ(result[2].fec2.layer_values, 0u);
}

TEST_F(AdaptiveBwaStrategyTest, CongestionHoldAfterSixAllocations) {
  lq_.capacity_estimate_bps = 1000000;
  lq_.delay_ms = 250;
  std::vector<BwaAllocationRequest> requests = {AdaptiveRequest(1, 2, 0, 0)};
  requests[0].m = 950000;
  for (int i = 1; i <= 5; ++i) {
    Run(requests);
    EXPECT_EQ(strategy_.congestion_hold(), 0) << i;
  }
  Run(requests);
  EXPECT_EQ(strategy_.congestion_hold(), 5);  // Set to 6, counted down once.
  Run(requests);
  EXPECT_EQ(strategy_.congestion_hold(), 4);
  // Media below 0.75 of the capacity ends the hold at once.
  requests[0].m = 700000;
  Run(requests);
  EXPECT_EQ(strategy_.congestion_hold(), 0);
}

}  // namespace
}  // namespace nbr
