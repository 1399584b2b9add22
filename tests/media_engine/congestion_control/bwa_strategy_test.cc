#include "media_engine/congestion_control/bwa_strategy.h"

#include <memory>
#include <vector>

#include "gtest/gtest.h"
#include "media_engine/congestion_control/adaptive_bwa_strategy.h"
#include "media_engine/congestion_control/network_statistics.h"
#include "media_engine/congestion_control/report_block_statistics.h"

namespace nbr {
namespace {

// A sendable request that really sends a lot, so the spare pass has nothing
// to pass on unless a test asks for it.
BwaAllocationRequest TieredRequest(uint32_t id,
                                   uint8_t priority,
                                   uint32_t bt,
                                   uint32_t mi,
                                   uint32_t be,
                                   uint32_t ma) {
  BwaAllocationRequest request;
  request.sub_pipeline_id = id;
  request.media_type = 2;
  request.priority = priority;
  request.bt = bt;
  request.mi = mi;
  request.be = be;
  request.ma = ma;
  request.sendable = 1;
  request.realsend = 100000000;
  return request;
}

BwaAllocationMap TieredRun(TieredBwaStrategy& strategy,
                           int32_t target_bps,
                           const std::vector<BwaAllocationRequest>& requests,
                           BwaLogTexts* texts = nullptr) {
  TargetRateRecord target;
  target.target_bitrate_bps = target_bps;
  strategy.SetTarget(target);
  return strategy.Allocate(requests, 0, texts != nullptr, texts);
}

TEST(TieredBwaStrategyTest, ServesByPriorityThenMinimum) {
  TieredBwaStrategy strategy(0, 0);
  std::vector<BwaAllocationRequest> requests = {
      TieredRequest(1, 2, 100, 100, 100, 100),
      TieredRequest(2, 1, 100, 100, 100, 100),
      TieredRequest(3, 1, 100, 100, 100, 100)};
  requests[1].minimum_request_bps = 500;
  requests[2].minimum_request_bps = 100;
  BwaAllocationMap result = TieredRun(strategy, 150, requests);
  ASSERT_EQ(result.size(), 3u);
  EXPECT_EQ(result[3].total, 100u);
  EXPECT_EQ(result[2].total, 50u);
  EXPECT_EQ(result[1].total, 0u);
  EXPECT_EQ(result[1].threshold1, -1);
  EXPECT_EQ(result[1].media_type, 2);
}

TEST(TieredBwaStrategyTest, FillsLevelsInTurn) {
  struct Case {
    int32_t target;
    uint32_t total1;
    uint32_t total2;
  };
  // Levels: request 1 bt 100 mi 300 be 400 ma 600, request 2 bt 200 mi 300
  // be 500 ma 700.
  const Case cases[] = {
      {0, 0, 0},         // Nothing to give.
      {250, 100, 150},   // Level 1 runs out at the second request.
      {300, 100, 200},   // Exactly the sum of bt: levels 2 to 4 skipped.
      {450, 250, 200},   // Level 2 runs out at the first request.
      {600, 300, 300},   // Level 2 complete.
      {900, 400, 500},   // Level 3 complete.
      {5000, 600, 700},  // Everything up to ma.
  };
  for (const Case& c : cases) {
    TieredBwaStrategy strategy(0, 0);
    BwaAllocationMap result =
        TieredRun(strategy, c.target,
                  {TieredRequest(1, 0, 100, 300, 400, 600),
                   TieredRequest(2, 0, 200, 300, 500, 700)});
    EXPECT_EQ(result[1].total, c.total1) << c.target;
    EXPECT_EQ(result[2].total, c.total2) << c.target;
    EXPECT_EQ(result[1].spare, 0u) << c.target;
  }
}

TEST(TieredBwaStrategyTest, ProportionalLevelFour) {
  struct Case {
    uint32_t me1;
    uint32_t me2;
    uint32_t total1;
    uint32_t total2;
  };
  const Case cases[] = {{0, 0, 0, 0}, {1, 3, 125, 375}, {1, 1, 250, 250}};
  for (const Case& c : cases) {
    TieredBwaStrategy strategy(1, 0);
    std::vector<BwaAllocationRequest> requests = {
        TieredRequest(1, 0, 0, 0, 0, 1000), TieredRequest(2, 0, 0, 0, 0, 1000)};
    requests[0].me = c.me1;
    requests[1].me = c.me2;
    BwaAllocationMap result = TieredRun(strategy, 500, requests);
    EXPECT_EQ(result[1].total, c.total1) << c.me1 << "/" << c.me2;
    EXPECT_EQ(result[2].total, c.total2) << c.me1 << "/" << c.me2;
  }
}

TEST(TieredBwaStrategyTest, MutedRequestGetsNoEntry) {
  TieredBwaStrategy strategy(0, 0);
  std::vector<BwaAllocationRequest> requests = {
      TieredRequest(1, 0, 100, 100, 100, 100),
      TieredRequest(2, 0, 100, 100, 100, 100)};
  requests[0].sendable = 0;
  BwaAllocationMap result = TieredRun(strategy, 1000, requests);
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result.count(1), 0u);
  EXPECT_EQ(result[2].total, 100u);
}

TEST(TieredBwaStrategyTest, CapacityCapSwitchLimitsTheTarget) {
  for (uint8_t cap_switch : {0, 1}) {
    TieredBwaStrategy strategy(0, cap_switch);
    TargetRateRecord target;
    target.target_bitrate_bps = 1000;
    target.link_quality.capacity_estimate_bps = 300;
    strategy.SetTarget(target);
    BwaAllocationMap result = strategy.Allocate(
        {TieredRequest(1, 0, 0, 0, 0, 5000)}, 0, false, nullptr);
    EXPECT_EQ(result[1].total, cap_switch ? 300u : 1000u);
  }
}

TEST(TieredBwaStrategyTest, SparePassesDownAndExcessOverMaTravels) {
  TieredBwaStrategy strategy(0, 0);
  // A sends nothing, so its whole total is spare; B takes spare but is cut
  // to its ma; C is still below its base level after the levels.
  BwaAllocationRequest a = TieredRequest(1, 0, 100, 100, 100, 100);
  a.realsend = 0;
  a.factor = 0.5f;
  BwaAllocationRequest b = TieredRequest(2, 1, 50, 50, 50, 60);
  b.accepts_spare = 1;
  BwaAllocationRequest c = TieredRequest(3, 2, 80, 80, 80, 80);
  BwaLogTexts texts;
  BwaAllocationMap result = TieredRun(strategy, 150, {a, b, c}, &texts);
  // A's 100 spare: 80 fill C's base, 20 carry into B; B is cut from 70 to
  // 60 and its 10 excess travels on, with nobody left below base.
  EXPECT_EQ(result[1].total, 100u);
  EXPECT_EQ(result[1].send_factor, 0.5f);
  EXPECT_EQ(result[2].total, 60u);
  EXPECT_EQ(result[2].spare, 10u);
  EXPECT_EQ(result[3].total, 80u);
  EXPECT_EQ(result[3].spare, 0u);
  EXPECT_NE(texts[2].find(" alloc:60 spare:10 o_alloc:50 spare:20 ratio:65535"
                          " realsend:100000000 me/te: 0/0 factor:"),
            std::string::npos)
      << texts[2];
}

TEST(TieredBwaStrategyTest, SpareFromRatioWhenTheRequestHasOne) {
  TieredBwaStrategy strategy(0, 0);
  BwaAllocationRequest a = TieredRequest(1, 0, 100, 100, 100, 100);
  a.accepts_spare = 1;
  a.has_ratio = true;
  a.ratio = 0.25f;
  BwaAllocationRequest b = TieredRequest(2, 1, 80, 80, 80, 80);
  BwaAllocationMap result = TieredRun(strategy, 100, {a, b});
  EXPECT_EQ(result[1].total, 100u);
  EXPECT_EQ(result[2].total, 25u);
}

TEST(BwaStrategyFactoryTest, ModeSelectsTheStrategy) {
  auto rbs = std::make_shared<ReportBlockStatistics>();
  auto ns = std::make_shared<NetworkStatistics>();
  std::unique_ptr<BwaStrategy> tiered = CreateBwaStrategy(1, rbs, ns, 1, 0);
  ASSERT_NE(dynamic_cast<TieredBwaStrategy*>(tiered.get()), nullptr);
  EXPECT_FALSE(tiered->StrategyFlag());
  std::unique_ptr<BwaStrategy> adaptive = CreateBwaStrategy(0, rbs, ns, 0, 0);
  ASSERT_NE(dynamic_cast<AdaptiveBwaStrategy*>(adaptive.get()), nullptr);
  EXPECT_TRUE(adaptive->StrategyFlag());
  EXPECT_EQ(CreateBwaStrategy(2, rbs, ns, 0, 0), nullptr);
}

TEST(BwaStrategyTest, SetTargetAndParamsAreCopied) {
  TieredBwaStrategy strategy(0, 0);
  TargetRateRecord target;
  target.target_bitrate_bps = 777;
  target.pacer_queue_time_ms = 40;
  target.rate_factor = 0.5f;
  target.link_quality.capacity_estimate_bps = 999;
  strategy.SetTarget(target);
  EXPECT_EQ(strategy.target().target_bitrate_bps, 777);
  EXPECT_EQ(strategy.target().pacer_queue_time_ms, 40);
  EXPECT_EQ(strategy.target().rate_factor, 0.5f);
  EXPECT_EQ(strategy.target().link_quality.capacity_estimate_bps, 999);
  BwaStrategyParams params;
  EXPECT_TRUE(params.loss_blend_switch);
  EXPECT_EQ(params.congestion_count_numerator, 600);
  params.video_fec_cap = 3;
  strategy.SetParams(params);
  EXPECT_EQ(strategy.params().video_fec_cap, 3);
}

TEST(MakeBwaStrategyParamsTest, EmptyRecordsKeepTheDefaults) {
  BwaStrategyParams made =
      MakeBwaStrategyParams(StreamOptions(), CongestionControlConfig());
  BwaStrategyParams fresh;
  EXPECT_EQ(made.rtt_threshold_ms, fresh.rtt_threshold_ms);
  EXPECT_EQ(made.indicator_offset, 4);
  EXPECT_EQ(made.layer_budget, 200);
  EXPECT_EQ(made.statistics_hold_time_ms, 10000);
  EXPECT_FALSE(made.short_hold);
  EXPECT_TRUE(made.loss_blend_switch);
  EXPECT_EQ(made.high_loss_cap_bps, 200000);
  EXPECT_EQ(made.congestion_count_numerator, 600);
  EXPECT_FALSE(made.controller_mode3);
}

TEST(MakeBwaStrategyParamsTest, ConfiguredValuesReplaceTheDefaults) {
  StreamOptions so;
  so.bwa_video_fec_cap = 128;
  so.bwa_audio_fec_cap = 64;
  so.bwa_screen_fec_cap = 32;
  so.bwa_layer_split = true;
  so.bwa_layer_high_threshold = 90;
  so.bwa_layer_low_threshold = 7;
  so.bwa_layer_budget = 300;
  CongestionControlConfig cc;
  cc.bwa_loss_table = true;
  cc.bwa_low_loss = true;
  cc.bwa_loss_table_veto = true;
  cc.bwa_rtt_threshold_ms = 300;
  cc.bwa_indicator_offset = 2;
  cc.bwa_indicator_step = 3;
  cc.bwa_capacity_blend = true;
  cc.bwa_loss_blend = false;
  cc.bwa_remote_loss = true;
  cc.bwa_high_loss_cap = true;
  cc.bwa_high_loss_cap_bps = 150000;
  BwaStrategyParams p = MakeBwaStrategyParams(so, cc);
  EXPECT_EQ(p.video_fec_cap, 128);
  EXPECT_EQ(p.audio_fec_cap, 64);
  EXPECT_EQ(p.screen_fec_cap, 32);
  EXPECT_TRUE(p.layer_split_switch);
  EXPECT_EQ(p.layer_high_threshold, 90);
  EXPECT_EQ(p.layer_low_threshold, 7);
  EXPECT_EQ(p.layer_budget, 300);
  EXPECT_TRUE(p.loss_table_switch);
  EXPECT_TRUE(p.low_loss_switch);
  EXPECT_TRUE(p.loss_table_veto);
  EXPECT_EQ(p.rtt_threshold_ms, 300);
  EXPECT_EQ(p.indicator_offset, 2);
  EXPECT_EQ(p.indicator_step, 3);
  EXPECT_TRUE(p.capacity_blend_switch);
  EXPECT_FALSE(p.loss_blend_switch);
  EXPECT_TRUE(p.remote_loss_switch);
  EXPECT_TRUE(p.high_loss_cap_switch);
  EXPECT_EQ(p.high_loss_cap_bps, 150000);
}

TEST(MakeBwaStrategyParamsTest, ShortHoldFromHoldTime) {
  struct Case {
    int32_t hold_ms;
    bool short_hold;
  };
  for (const Case& c : {Case{4999, true}, Case{5000, false}, Case{0, true},
                        Case{10000, false}}) {
    CongestionControlConfig cc;
    cc.bwa_statistics_hold_ms = c.hold_ms;
    BwaStrategyParams p = MakeBwaStrategyParams(StreamOptions(), cc);
    EXPECT_EQ(p.statistics_hold_time_ms, c.hold_ms);
    EXPECT_EQ(p.short_hold, c.short_hold) << c.hold_ms;
  }
}

TEST(MakeBwaStrategyParamsTest, VideoCapRaisedToTheFloor) {
  struct Case {
    int32_t floor_bps;
    int32_t cap_bps;
    int32_t expected_cap;
  };
  for (const Case& c :
       {Case{300000, 200000, 300000}, Case{300000, 400000, 400000},
        Case{300000, 0, 0}, Case{0, 200000, 200000}}) {
    CongestionControlConfig cc;
    cc.bwa_video_floor = c.floor_bps;
    cc.bwa_video_cap = c.cap_bps;
    BwaStrategyParams p = MakeBwaStrategyParams(StreamOptions(), cc);
    EXPECT_EQ(p.video_floor_bps, c.floor_bps);
    EXPECT_EQ(p.video_cap_bps, c.expected_cap)
        << c.floor_bps << " " << c.cap_bps;
  }
}

}  // namespace
}  // namespace nbr
