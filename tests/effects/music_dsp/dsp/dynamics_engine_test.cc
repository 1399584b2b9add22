#include "effects/music_dsp/dsp/dynamics_engine.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

DynamicsSettings fastCompressor() {
  DynamicsSettings settings;
  settings.sampleRate = 48000.0;
  settings.thresholdDb = -10.0f;
  settings.ratio = 4.0f;
  settings.kneeDb = 0.0f;
  settings.attackMs = 0.001f;
  settings.releaseMs = 0.001f;
  return settings;
}

TEST(DynamicsGainComputerTest, CurveTable) {
  struct Case {
    float level, ratio, threshold, knee, expected;
  } cases[] = {
      {0.0f, 4.0f, -10.0f, 0.0f, -7.5f},      // above a hard knee
      {-10.0f, 2.0f, -10.0f, 6.0f, -0.375f},  // centre of a 6 dB knee
      {-13.0f, 2.0f, -10.0f, 6.0f, 0.0f},     // lower knee edge
      {-7.0f, 2.0f, -10.0f, 6.0f, -1.5f},     // upper knee edge, both forms
      {-20.0f, 4.0f, -10.0f, 0.0f, 0.0f},     // below threshold
      {12.0f, 1.0f, -10.0f, 0.0f, 0.0f},      // ratio 1 never reduces
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(gainComputer(c.level, c.ratio, c.threshold, c.knee), c.expected,
                1e-5f)
        << "level " << c.level << " knee " << c.knee;
  }
}

TEST(DynamicsEngineTest, MinusTenAtFourToOneGivesPointFortyTwo) {
  DynamicsEngine engine(fastCompressor());
  float y = 0.0f;
  for (int i = 0; i < 8; ++i)
    y = engine.processMono(1.0f);
  EXPECT_NEAR(y, std::pow(10.0f, -7.5f / 20.0f), 1e-4f);
  EXPECT_NEAR(y, 0.42f, 0.005f);
  EXPECT_NEAR(engine.follower(0).state, 7.5f, 1e-4f);
}

TEST(DynamicsEngineTest, SilenceGivesNoReductionTarget) {
  EXPECT_NEAR(detectorLevel(0.0f), -758.6f, 0.1f);
  DynamicsEngine engine(fastCompressor());
  engine.processMono(1.0f);
  for (int i = 0; i < 8; ++i)
    engine.processMono(0.0f);
  EXPECT_NEAR(engine.follower(0).state, 0.0f, 1e-6f);
}

TEST(DynamicsEngineTest, RatioOneIsDelayedInputTimesMakeUp) {
  DynamicsSettings settings;
  settings.sampleRate = 48000.0;
  settings.thresholdDb = -40.0f;
  settings.makeUpDb = 6.0f;
  settings.lookAheadMs = 5.0f;
  DynamicsEngine engine(settings);
  ASSERT_EQ(engine.lookAheadSamples(), 240);
  const float gain = std::pow(10.0f, 6.0f / 20.0f);
  for (int i = 0; i < 600; ++i) {
    const float x = std::sin(0.01f * i);
    const float y = engine.processMono(x);
    const float expected = i < 240 ? 0.0f : std::sin(0.01f * (i - 240)) * gain;
    ASSERT_NEAR(y, expected, 1e-5f) << i;
  }
}

TEST(DynamicsEngineTest, LookAheadReactsBeforeTheStepArrives) {
  // A step from silence to 0 dBFS with a 1 ms attack: without look-ahead the
  // first loud output sample is hardly reduced; with 5 ms the follower has
  // settled by the time the delayed step leaves the line.
  for (float lookAheadMs : {0.0f, 5.0f}) {
    DynamicsSettings settings = fastCompressor();
    settings.attackMs = 1.0f;
    settings.releaseMs = 100.0f;
    settings.lookAheadMs = lookAheadMs;
    DynamicsEngine engine(settings);
    const int delay = engine.lookAheadSamples();
    float firstLoud = 0.0f;
    for (int i = 0; i <= 100 + delay; ++i)
      firstLoud = engine.processMono(i >= 100 ? 1.0f : 0.0f);
    if (lookAheadMs == 0.0f)
      EXPECT_GT(firstLoud, 0.95f);
    else
      EXPECT_NEAR(firstLoud, 0.4217f, 0.01f);
  }
}

TEST(DynamicsEngineTest, StereoLinkReducesBothChannelsByTheLouderOne) {
  for (bool link : {false, true}) {
    DynamicsSettings settings = fastCompressor();
    settings.stereoLink = link;
    DynamicsEngine engine(settings);
    std::pair<float, float> y;
    for (int i = 0; i < 8; ++i)
      y = engine.processStereo(1.0f, 0.1f);
    EXPECT_NEAR(y.first, 0.4217f, 1e-3f);
    EXPECT_NEAR(y.second, link ? 0.04217f : 0.1f, 1e-4f) << link;
  }
}

TEST(DynamicsEngineTest, SideChainDetectsOnTheKeyAndDelaysTheSignal) {
  DynamicsEngine engine(fastCompressor());
  float y = 0.0f;
  for (int i = 0; i < 8; ++i)
    y = engine.processMono(0.01f, 1.0f);
  EXPECT_NEAR(y, 0.01f * 0.4217f, 1e-5f);
  std::pair<float, float> pair;
  for (int i = 0; i < 8; ++i)
    pair = engine.processStereo({0.5f, 0.5f}, {0.0f, 1.0f});
  EXPECT_NEAR(pair.first, 0.5f, 1e-5f);
  EXPECT_NEAR(pair.second, 0.5f * 0.4217f, 1e-4f);
}

// One NaN or infinite detector sample used to leave the follower NaN for
// ever (inf - inf above the knee); it now counts as silence.
TEST(DynamicsEngineTest, NonFiniteDetectorSampleDoesNotPoisonTheFollower) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity()};
  for (float sample : bad) {
    DynamicsEngine engine(fastCompressor());
    for (int i = 0; i < 4; ++i)
      engine.processMono(1.0f);
    // The audio path is unchanged: the sample itself passes with the gain.
    const float passed = engine.processMono(0.25f, sample);
    EXPECT_TRUE(std::isfinite(passed));
    EXPECT_TRUE(std::isfinite(engine.follower(0).state));
    float y = 0.0f;
    for (int i = 0; i < 8; ++i)
      y = engine.processMono(1.0f);
    EXPECT_NEAR(y, 0.4217f, 1e-3f) << sample;
    auto pair = engine.processStereo({1.0f, 1.0f}, {sample, sample});
    EXPECT_TRUE(std::isfinite(engine.follower(1).state));
    EXPECT_TRUE(std::isfinite(pair.second));
  }
}

TEST(DynamicsEngineTest, PrepareAndTimeSettersRecomputeCoefficients) {
  DynamicsEngine engine;
  EXPECT_EQ(engine.lookAheadSamples(), 0);
  engine.setLookAhead(2.0f);
  engine.prepare(48000.0);
  EXPECT_EQ(engine.lookAheadSamples(), 96);
  engine.setAttack(10.0f);
  engine.setRelease(100.0f);
  EXPECT_FLOAT_EQ(engine.follower(0).attackCoefficient,
                  std::exp(-1000.0f / (10.0f * 48000.0f)));
  EXPECT_FLOAT_EQ(engine.follower(1).releaseCoefficient,
                  std::exp(-1000.0f / (100.0f * 48000.0f)));
}

TEST(DynamicsEngineTest, BadLookAheadTimesGiveBoundedLines) {
  DynamicsEngine engine;
  engine.prepare(48000.0);
  const struct {
    float ms;
    int32_t length;
  } cases[] = {{-5.0f, 0},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 1 << 20},
               {1e30f, 1 << 20},
               {5.0f, 240}};
  for (const auto& c : cases) {
    engine.setLookAhead(c.ms);
    EXPECT_EQ(engine.lookAheadSamples(), c.length) << c.ms;
    EXPECT_TRUE(std::isfinite(engine.processMono(0.5f)));
  }
}

TEST(DynamicsEngineTest, BadSettingsKeepTheFollowerFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float threshold, ratio, knee, attack, release, makeUp;
  } cases[] = {
      {nan, 4.0f, 0.0f, 1.0f, 1.0f, 0.0f},
      {-10.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f},
      {-10.0f, 4.0f, nan, 1.0f, 1.0f, 0.0f},
      {-10.0f, 4.0f, 6.0f, nan, -5.0f, nan},
      {-10.0f, -2.0f, -6.0f, -1.0f, nan, 0.0f},
  };
  for (const auto& c : cases) {
    DynamicsEngine engine;
    engine.prepare(48000.0);
    engine.setThreshold(c.threshold);
    engine.setRatio(c.ratio);
    engine.setKnee(c.knee);
    engine.setAttack(c.attack);
    engine.setRelease(c.release);
    engine.setMakeUp(c.makeUp);
    for (int i = 0; i < 2000; ++i) {
      const float x = std::sin(0.01f * i);
      const auto y = engine.processStereo(x, -x);
      ASSERT_TRUE(std::isfinite(y.first) && std::isfinite(y.second))
          << c.threshold << " " << c.ratio << " " << i;
      ASSERT_TRUE(std::isfinite(engine.follower(0).state));
    }
  }
}

TEST(SmoothingCoefficientTest, InstantAndFiftyMilliseconds) {
  EXPECT_EQ(smoothingCoefficient(1, 50.0f, 48000.0), 0.0f);
  EXPECT_FLOAT_EQ(smoothingCoefficient(0, 50.0f, 48000.0),
                  std::exp(-1.0f / 2400.0f));
  EXPECT_FLOAT_EQ(smoothingCoefficient(50.0f, 48000.0),
                  std::exp(-1.0f / 2400.0f));
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
