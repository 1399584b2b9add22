#include "media_engine/net/nbr_fec_control.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/media_engine/log_capture.h"

namespace nbr {
namespace {

struct FecControlStep {
  int64_t now_ms;
  bool congested;
  float loss;
  NBRFecControl::State expected;
};

void RunFecControlTimeline(const std::vector<FecControlStep>& steps) {
  NBRFecControl control;
  for (const FecControlStep& step : steps) {
    NetworkStateSample sample;
    sample.congested = step.congested;
    sample.loss_fraction = step.loss;
    control.Update(sample, step.now_ms);
    EXPECT_EQ(control.state(), step.expected) << "at " << step.now_ms;
    EXPECT_EQ(control.IsNoFec(), step.expected == NBRFecControl::NoFec);
  }
}

TEST(NBRFecControlTest, LossFreeCongestionTurnsFecOffAfter500Ms) {
  RunFecControlTimeline({{0, true, 0, NBRFecControl::Congest},
                         {500, false, 0, NBRFecControl::Congest},
                         {501, false, 0, NBRFecControl::NoFec},
                         // Any loss above 0 ends NoFec.
                         {600, false, 0.0005f, NBRFecControl::Normal}});
}

TEST(NBRFecControlTest, NoFecEndsMoreThan5500MsAfterTheSignal) {
  RunFecControlTimeline({{0, true, 0, NBRFecControl::Congest},
                         {501, false, 0, NBRFecControl::NoFec},
                         {5500, false, 0, NBRFecControl::NoFec},
                         {5501, false, 0, NBRFecControl::Normal}});
}

TEST(NBRFecControlTest, LossyCongestionReturnsToNormalAfter5000Ms) {
  std::vector<FecControlStep> steps = {
      {0, true, 0.01f, NBRFecControl::Congest}};
  for (int64_t t = 100; t <= 5000; t += 100)
    steps.push_back({t, false, 0.01f, NBRFecControl::Congest});
  steps.push_back({5001, false, 0.01f, NBRFecControl::Normal});
  RunFecControlTimeline(steps);
}

TEST(NBRFecControlTest, SmallLossDoesNotCountWhileCongested) {
  // 0.001 is not above the congestion threshold: no loss for 501 ms.
  RunFecControlTimeline({{0, true, 0, NBRFecControl::Congest},
                         {400, false, 0.001f, NBRFecControl::Congest},
                         {501, false, 0.001f, NBRFecControl::NoFec}});
}

TEST(NBRFecControlTest, RepeatedSignalsRestartTimersAndLogEachTime) {
  test::LogCapture logs;
  RunFecControlTimeline({{0, true, 0, NBRFecControl::Congest},
                         {400, true, 0, NBRFecControl::Congest},
                         {800, false, 0, NBRFecControl::Congest},
                         {901, false, 0, NBRFecControl::NoFec},
                         // A congested sample is judged in Congest at once.
                         {1000, true, 0, NBRFecControl::Congest}});
  EXPECT_EQ(logs.Count("NBRFecControl: EnterCongest "), 3);
  EXPECT_EQ(logs.Count("NBRFecControl: EnterNoFec "), 1);
}

TEST(NBRFecControlTest, DisabledControlFreezesAndEnablingResets) {
  NBRFecControl control;
  NetworkStateSample congested;
  congested.congested = true;
  control.Update(congested, 0);
  control.Update(NetworkStateSample(), 600);
  ASSERT_EQ(control.state(), NBRFecControl::NoFec);
  control.SetEnabled(false);
  EXPECT_FALSE(control.IsNoFec());
  control.Update(congested, 700);
  EXPECT_EQ(control.state(), NBRFecControl::NoFec);
  control.SetEnabled(true);
  EXPECT_EQ(control.state(), NBRFecControl::Normal);
}

}  // namespace
}  // namespace nbr
