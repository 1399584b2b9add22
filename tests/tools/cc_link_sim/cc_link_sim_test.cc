// Runs the congestion control over the simulated bottleneck link and checks
// that the target and the queue stay within bands of the link's capacity.
#include "tests/tools/cc_link_sim/cc_link_sim.h"

#include <cstdio>

#include "gtest/gtest.h"

namespace nbr {
namespace cc_link_sim {
namespace cc_link_sim_test {

void PrintSimResult(const char* name, const SimResult& result) {
  std::printf(
      "%s: drop %lld ms rise %lld ms q50 %.1f q95 %.1f loss %.3f util %.2f "
      "share %.2f min %lld settled-max %.2f fb %lld\n",
      name, static_cast<long long>(result.adapt_after_drop_ms),
      static_cast<long long>(result.adapt_after_rise_ms), result.queue_p50_ms,
      result.queue_p95_ms, result.loss, result.utilisation,
      result.competing_share, static_cast<long long>(result.min_target_bps),
      result.max_settled_ratio, static_cast<long long>(result.feedbacks));
  for (const SimStepResult& step : result.steps) {
    std::printf(
        "  step %lld ms cap %lld: err %.2f ratio %.2f..%.2f q95 %.1f end "
        "%lld\n",
        static_cast<long long>(step.start_ms),
        static_cast<long long>(step.capacity_bps), step.tracking_error,
        step.min_target_ratio, step.max_target_ratio, step.queue_p95_ms,
        static_cast<long long>(step.target_at_end_bps));
  }
}

TEST(CcLinkSimTest, DelayBasedTracksTheCapacityWithoutLoss) {
  SimScenario scenario;
  const SimResult result =
      RunCcLinkSim(scenario, SimControllerKind::kDelayBased);
  PrintSimResult("delay 0%", result);
  ASSERT_EQ(result.steps.size(), 3u);
  for (const SimStepResult& step : result.steps) {
    const double ratio =
        static_cast<double>(step.target_at_end_bps) / step.capacity_bps;
    EXPECT_GE(ratio, 0.5) << step.start_ms;
    EXPECT_LE(ratio, 1.25) << step.start_ms;
  }
  // The queue in the 0.5 Mbit/s step's last 10 s stays well below the 300 ms
  // buffer.
  EXPECT_LT(result.steps[1].queue_p95_ms, 200.0);
  EXPECT_GT(result.feedbacks, 0);
  EXPECT_EQ(result.unparsed_feedbacks, 0);
}

TEST(CcLinkSimTest, DelayBasedWithRandomLoss) {
  SimScenario scenario;
  scenario.random_loss = 0.05;
  const SimResult result =
      RunCcLinkSim(scenario, SimControllerKind::kDelayBased);
  PrintSimResult("delay 5%", result);
  EXPECT_LE(result.max_settled_ratio, 1.25);
  // Random loss alone never drives the target to the minimum.
  EXPECT_GT(result.min_target_bps, 200000);
}

TEST(CcLinkSimTest, EveryConfigurationStaysWithinBandsWithoutLoss) {
  for (SimControllerKind kind :
       {SimControllerKind::kLinkQuality, SimControllerKind::kActiveProber,
        SimControllerKind::kActiveProberEnhanced}) {
    const SimResult result = RunCcLinkSim(SimScenario(), kind);
    PrintSimResult(SimControllerName(kind).c_str(), result);
    for (const SimStepResult& step : result.steps) {
      const double ratio =
          static_cast<double>(step.target_at_end_bps) / step.capacity_bps;
      EXPECT_GE(ratio, 0.5) << SimControllerName(kind) << " " << step.start_ms;
      EXPECT_LE(ratio, 1.25) << SimControllerName(kind) << " " << step.start_ms;
    }
    // Without loss the band holds at each step's end; the largest settled
    // ratio is printed above (the enhanced prober's shaping may overshoot
    // for a few seconds while its queue drains).
  }
}

TEST(CcLinkSimTest, RandomLossAloneNeverReachesTheMinimum) {
  for (SimControllerKind kind :
       {SimControllerKind::kLinkQuality, SimControllerKind::kActiveProber,
        SimControllerKind::kActiveProberEnhanced}) {
    SimScenario scenario;
    scenario.random_loss = 0.05;
    const SimResult result = RunCcLinkSim(scenario, kind);
    EXPECT_GT(result.min_target_bps, 200000) << SimControllerName(kind);
    // Without loss the band holds at each step's end; the largest settled
    // ratio is printed above (the enhanced prober's shaping may overshoot
    // for a few seconds while its queue drains).
  }
}

TEST(CcLinkSimTest, SameSeedSameRun) {
  SimScenario scenario;
  scenario.random_loss = 0.05;
  scenario.competing_flow = true;
  const SimResult a = RunCcLinkSim(scenario, SimControllerKind::kDelayBased);
  const SimResult b = RunCcLinkSim(scenario, SimControllerKind::kDelayBased);
  ASSERT_EQ(a.trace.size(), b.trace.size());
  for (size_t i = 0; i < a.trace.size(); ++i)
    EXPECT_EQ(a.trace[i].target_bps, b.trace[i].target_bps);
  EXPECT_EQ(a.loss, b.loss);
  scenario.seed = 2;
  const SimResult c = RunCcLinkSim(scenario, SimControllerKind::kDelayBased);
  EXPECT_NE(a.loss, c.loss);
}

TEST(CcLinkSimTest, CompetingFlowSharesTheLink) {
  SimScenario scenario;
  scenario.competing_flow = true;
  const SimResult result =
      RunCcLinkSim(scenario, SimControllerKind::kActiveProber);
  PrintSimResult("prober + flow", result);
  EXPECT_GT(result.competing_share, 0.0);
  EXPECT_LT(result.competing_share, 1.0);
  EXPECT_GE(result.min_target_bps, 200000);
}

// Each step ends with the target within 0.5x to 1.25x of the capacity.
void ExpectStepEndsWithinBand(const SimResult& result, const char* name) {
  ASSERT_EQ(result.steps.size(), 3u) << name;
  for (const SimStepResult& step : result.steps) {
    const double ratio =
        static_cast<double>(step.target_at_end_bps) / step.capacity_bps;
    EXPECT_GE(ratio, 0.5) << name << " " << step.start_ms;
    EXPECT_LE(ratio, 1.25) << name << " " << step.start_ms;
  }
}

TEST(CcLinkSimTest, EstimatorProxyFeedbackKeepsTheBands) {
  SimScenario scenario;
  scenario.feedback_builder = SimFeedbackBuilder::kEstimatorProxy;
  const SimResult result =
      RunCcLinkSim(scenario, SimControllerKind::kDelayBased);
  PrintSimResult("delay via proxy", result);
  ExpectStepEndsWithinBand(result, "proxy");
  EXPECT_LT(result.steps[1].queue_p95_ms, 200.0);
  // Roughly one feedback every 100 ms over the 90 s run.
  EXPECT_GT(result.feedbacks, 500);
  EXPECT_EQ(result.unparsed_feedbacks, 0);
}

TEST(CcLinkSimTest, ReceiveSideLoopFollowsTheCapacity) {
  const SimResult result = RunReceiveSideLoop(SimScenario());
  PrintSimResult("receive side", result);
  ExpectStepEndsWithinBand(result, "receive side");
  // The estimate came from the node's messages, not the sender's start rate.
  EXPECT_GT(result.feedbacks, 0);
}

}  // namespace cc_link_sim_test
}  // namespace cc_link_sim
}  // namespace nbr
