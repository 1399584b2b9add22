// Echo return loss enhancement: no learning in the first 200 blocks after
// construction or a full reset (a plain reset keeps the counter), sub-band
// values fall only where the render stayed loud through all six blocks, and
// the full-band value in log2 units is clamped and turns invalid after its
// hold.
#include <gtest/gtest.h>

#include <vector>

#include "voice/aec/aecx/aecx_math.h"
#include "voice/aec/aecx/enhancement_tracker.h"

namespace nbr {
namespace {

constexpr int kErleBins = EnhancementTracker::kBins;
// Defaults: minimum 1, maxima 4 (bins 0..127) and 1.5 (bins 128..256).
const AecxConfig kErleConfig;
constexpr float kErleLoud = 1.0e9f;  // above the render threshold

struct ErleBlock {
  std::vector<float> x2 = std::vector<float>(kErleBins, kErleLoud);
  std::vector<float> y2 = std::vector<float>(kErleBins, 1.0e8f);
  std::vector<float> e2;
  explicit ErleBlock(float erle) : e2(kErleBins, 1.0e8f / erle) {}
};

void RunErle(EnhancementTracker* t, const ErleBlock& b, int blocks) {
  for (int i = 0; i < blocks; ++i)
    t->Update(b.x2.data(), b.y2.data(), b.e2.data(), true, false);
}

TEST(EnhancementTrackerTest, NoLearningBeforeBlock200) {
  struct Case {
    const char* name;
    bool reset;
    bool full;
    bool learns_within_10;
  };
  const Case kCases[] = {
      {"after construction", false, false, false},
      {"after a full reset", true, true, false},
      {"a plain reset keeps the counter", true, false, true},
  };
  const ErleBlock strong(3.0f);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EnhancementTracker t(200, kErleConfig);
    if (c.reset) {
      RunErle(&t, strong, 300);
      t.Reset(c.full);
    }
    RunErle(&t, strong, 10);
    EXPECT_EQ(t.erle()[20] > 1.0f, c.learns_within_10);
    EXPECT_EQ(t.full_band().valid, c.learns_within_10);
    if (!c.reset) {
      RunErle(&t, strong, 189);
      EXPECT_FLOAT_EQ(t.erle()[20], 1.0f);
      RunErle(&t, strong, 6);  // block 200 starts the first six
      EXPECT_GT(t.erle()[20], 1.0f);
    }
  }
}

TEST(EnhancementTrackerTest, SubbandFallsOnlyWhereRenderStayedLoud) {
  EnhancementTracker t(1, kErleConfig);
  RunErle(&t, ErleBlock(3.0f), 1200);
  EXPECT_NEAR(t.erle()[20], 3.0f, 1e-3f);
  EXPECT_FLOAT_EQ(t.erle()[200], 1.5f);  // upper bins stop at max_high
  EXPECT_FLOAT_EQ(t.erle()[0], t.erle()[1]);

  // Six blocks of a lower ratio; bin 20's render dips in one of them.
  const ErleBlock weak(1.2f);
  for (int i = 0; i < 6; ++i) {
    ErleBlock b = weak;
    if (i == 2)
      b.x2[20] = 1.0e6f;
    t.Update(b.x2.data(), b.y2.data(), b.e2.data(), true, false);
  }
  EXPECT_NEAR(t.erle()[20], 3.0f, 1e-2f);
  EXPECT_NEAR(t.erle()[21], 3.0f + 0.1f * (1.2f - 3.0f), 2e-2f);
}

TEST(EnhancementTrackerTest, OnsetDetectionPullsErleDownAfterTheHold) {
  EnhancementTracker t(1, kErleConfig);
  const ErleBlock strong(3.0f);
  for (int i = 0; i < 600; ++i)
    t.Update(strong.x2.data(), strong.y2.data(), strong.e2.data(), true, true);
  const float learnt = t.erle()[20];
  EXPECT_GT(learnt, 2.0f);
  // Without converged blocks nothing refreshes the hold: 100 blocks after
  // the last update the value decays by 3 % per block towards the minimum.
  for (int i = 0; i < 400; ++i)
    t.Update(strong.x2.data(), strong.y2.data(), strong.e2.data(), false, true);
  EXPECT_FLOAT_EQ(t.erle()[20], 1.0f);
  EXPECT_TRUE(t.subband().coming_onset[20]);
}

TEST(EnhancementTrackerTest, FullBandIsClampedAndExpiresAfterItsHold) {
  EnhancementTracker t(1, kErleConfig);
  const float min_log2 = t.full_band().min_log2;
  const float max_log2 = t.full_band().max_log2;
  EXPECT_FLOAT_EQ(t.erle_log2(), min_log2);
  RunErle(&t, ErleBlock(100.0f), 1200);
  EXPECT_TRUE(t.full_band().valid);
  EXPECT_FLOAT_EQ(t.erle_log2(), max_log2);

  t.SetLimits(400.0f, 1.5f, 400.0f);
  RunErle(&t, ErleBlock(100.0f), 1200);
  EXPECT_GT(t.erle_log2(), max_log2 + 1.0f);
  EXPECT_FLOAT_EQ(t.subband().max[10], 400.0f);

  // The hold of 100 blocks counts the updating block itself; without
  // converged blocks it runs out 99 blocks later.
  const ErleBlock b(100.0f);
  for (int i = 0; i < 98; ++i)
    t.Update(b.x2.data(), b.y2.data(), b.e2.data(), false, false);
  EXPECT_TRUE(t.full_band().valid);
  t.Update(b.x2.data(), b.y2.data(), b.e2.data(), false, false);
  EXPECT_FALSE(t.full_band().valid);
  EXPECT_EQ(t.full_band().quality, 0.0f);
  for (int i = 0; i < 1000; ++i)
    t.Update(b.x2.data(), b.y2.data(), b.e2.data(), false, false);
  EXPECT_FLOAT_EQ(t.erle_log2(), min_log2);
}

TEST(EnhancementTrackerTest, BoundsComeFromTheConfiguration) {
  AecxConfig config;
  config.echo_path.erle_min = 2.0f;
  config.echo_path.erle_max_low = 8.0f;
  config.echo_path.erle_max_high = 3.0f;
  EnhancementTracker t(1, config);
  EXPECT_EQ(t.full_band().min_log2, FastLog2(2.0f + 0.001f));
  EXPECT_EQ(t.full_band().max_log2, FastLog2(8.0f + 0.001f));
  EXPECT_EQ(t.erle_log2(), t.full_band().min_log2);
  EXPECT_EQ(t.subband().max[127], 8.0f);
  EXPECT_EQ(t.subband().max[128], 3.0f);
  EXPECT_EQ(t.erle()[20], 2.0f);
  // A ratio of 20 is held at the configured maxima.
  RunErle(&t, ErleBlock(20.0f), 1200);
  EXPECT_NEAR(t.erle()[20], 8.0f, 1e-4f);
  EXPECT_NEAR(t.erle()[200], 3.0f, 1e-4f);
  EXPECT_EQ(t.erle_log2(), t.full_band().max_log2);
}

}  // namespace
}  // namespace nbr
