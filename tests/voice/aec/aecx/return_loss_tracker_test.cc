// Echo return loss: no learning in the first 200 blocks, a lower value is
// held for 1000 blocks and then doubles back up to 1000, and the full-band
// value starts at 0.001 (30 dB) and follows the ratio both ways.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "voice/aec/aecx/return_loss_tracker.h"

namespace nbr {
namespace {

constexpr int kErlBins = ReturnLossTracker::kBins;
constexpr float kLoudRender = 1.0e11f;  // above the learning threshold
constexpr float kQuietRender = 1.0e9f;  // below it

struct ErlBlock {
  std::vector<float> x2;
  std::vector<float> y2;
  ErlBlock(float render, float loss)
      : x2(kErlBins, render), y2(kErlBins, render * loss) {}
};

TEST(ReturnLossTrackerTest, NothingIsLearntBeforeStartupOrWhenNotConverged) {
  ReturnLossTracker erl(200);
  const ErlBlock loud(kLoudRender, 0.01f);
  for (int i = 0; i < 199; ++i)
    erl.Update(true, loud.x2.data(), loud.y2.data());
  EXPECT_FLOAT_EQ(erl.erl()[10], 1000.0f);
  EXPECT_FLOAT_EQ(erl.erl_full(), 0.001f);
  EXPECT_NEAR(10.0f * log10f(1.0f / erl.erl_full()), 30.0f, 1e-4f);
  erl.Update(false, loud.x2.data(), loud.y2.data());
  EXPECT_FLOAT_EQ(erl.erl()[10], 1000.0f);
  erl.Update(true, loud.x2.data(), loud.y2.data());
  EXPECT_NEAR(erl.erl()[10], 1000.0f + 0.1f * (0.01f - 1000.0f), 1e-3f);
  EXPECT_FLOAT_EQ(erl.erl()[0], erl.erl()[1]);
  EXPECT_FLOAT_EQ(erl.erl()[256], erl.erl()[255]);

  // A reset restarts the start-up period but keeps the estimate.
  const float learnt = erl.erl()[10];
  erl.Reset();
  for (int i = 0; i < 199; ++i)
    erl.Update(true, loud.x2.data(), loud.y2.data());
  EXPECT_FLOAT_EQ(erl.erl()[10], learnt);
}

TEST(ReturnLossTrackerTest, HeldMinimumThenDoublesUpTo1000) {
  ReturnLossTracker erl(1);
  const ErlBlock loud(kLoudRender, 0.01f);
  for (int i = 0; i < 100; ++i)
    erl.Update(true, loud.x2.data(), loud.y2.data());
  const float learnt = erl.erl()[10];
  ASSERT_LT(learnt, 0.05f);
  const ErlBlock quiet(kQuietRender, 0.01f);
  // The hold of 1000 blocks counts the last learning block itself.
  for (int i = 0; i < 998; ++i) {
    erl.Update(true, quiet.x2.data(), quiet.y2.data());
    ASSERT_FLOAT_EQ(erl.erl()[10], learnt) << i;
  }
  float expected = learnt;
  for (int i = 0; i < 20; ++i) {
    erl.Update(true, quiet.x2.data(), quiet.y2.data());
    expected = fminf(1000.0f, 2.0f * expected);
    ASSERT_FLOAT_EQ(erl.erl()[10], expected) << i;
  }
  EXPECT_FLOAT_EQ(erl.erl()[10], 1000.0f);
  EXPECT_FLOAT_EQ(erl.erl()[0], 1000.0f);
}

TEST(ReturnLossTrackerTest, FullBandFollowsTheRatioBothWays) {
  ReturnLossTracker erl(1);
  const ErlBlock high(kLoudRender, 0.5f);
  const ErlBlock low(kLoudRender, 0.02f);
  for (int i = 0; i < 300; ++i)
    erl.Update(true, high.x2.data(), high.y2.data());
  EXPECT_NEAR(erl.erl_full(), 0.5f, 1e-3f);
  for (int i = 0; i < 300; ++i)
    erl.Update(true, low.x2.data(), low.y2.data());
  EXPECT_NEAR(erl.erl_full(), 0.02f, 1e-3f);
  // Quiet render teaches nothing.
  const ErlBlock quiet(kQuietRender, 0.9f);
  erl.Update(true, quiet.x2.data(), quiet.y2.data());
  EXPECT_NEAR(erl.erl_full(), 0.02f, 1e-3f);
}

}  // namespace
}  // namespace nbr
