#include "effects/music_dsp/dsp/vibrato_engine.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

TEST(VibratoEngineTest, DepthInMilliseconds) {
  const struct {
    float rate, semitones, ms;
  } cases[] = {{1.0f, 1.0f, 9.46f},
               {4.0f, 0.5f, 1.166f},
               {1.0f, 2.0f, 19.49f},
               {0.5f, 2.0f, 38.98f},
               {3.0f, 0.0f, 0.0f}};
  for (const auto& c : cases)
    EXPECT_NEAR(vibratoDepthMs(c.rate, c.semitones), c.ms, 0.01f) << c.rate;
  VibratoEngine engine;
  EXPECT_NEAR(engine.depthMs(), 9.46f, 0.01f);
  EXPECT_EQ(engine.wetness(), 1.0f);
  // Nothing reaches the lines before the first sample.
  EXPECT_EQ(engine.line(0).depthMs, 0.0f);
  EXPECT_EQ(engine.line(0).maximumDelayMs, 20.0f);
}

TEST(VibratoEngineTest, DepthZeroIsATwentyMillisecondDelay) {
  VibratoEngine engine;
  engine.prepare(48000.0);
  engine.setDepth(0.0f);
  engine.setRate(5.0f);
  for (int n = 0; n < 5000; ++n) {
    const float x = std::sin(0.003f * n * n * 0.01f) + 0.1f * (n % 7);
    const auto y = engine.processStereo(x, -x);
    const int source = n - 960;
    const float expected =
        source < 0
            ? 0.0f
            : std::sin(0.003f * source * source * 0.01f) + 0.1f * (source % 7);
    ASSERT_NEAR(y.first, expected, 1e-5f) << n;
    ASSERT_NEAR(y.second, -expected, 1e-5f) << n;
  }
}

TEST(VibratoEngineTest, WetnessZeroPassesTheInput) {
  VibratoEngine engine;
  engine.prepare(48000.0);
  engine.setWetness(0.0f);
  for (int n = 0; n < 3000; ++n) {
    const float x = std::sin(0.05f * n);
    const auto y = engine.processMono(x);
    ASSERT_EQ(y.first, x);
    ASSERT_EQ(y.second, x);
  }
}

TEST(VibratoEngineTest, RateChangeWaitsForTheZeroCrossing) {
  VibratoEngine engine;
  engine.prepare(48000.0);
  engine.processMono(0.0f);  // first sample: crossing, 1 Hz applied
  EXPECT_EQ(engine.line(0).oscillatorRateHz, 1.0f);
  for (int n = 1; n < 1000; ++n)
    engine.processMono(0.0f);
  engine.setRate(3.0f);
  // The sine falls through zero half a cycle (24000 samples) in.
  for (int n = 1000; n < 23990; ++n) {
    engine.processMono(0.0f);
    ASSERT_EQ(engine.line(0).oscillatorRateHz, 1.0f) << n;
  }
  for (int n = 23990; n < 24010; ++n)
    engine.processMono(0.0f);
  EXPECT_EQ(engine.line(0).oscillatorRateHz, 3.0f);
  EXPECT_EQ(engine.line(1).oscillatorRateHz, 3.0f);
  EXPECT_FLOAT_EQ(engine.line(1).phaseIncrement, 3.0f / 48000.0f);
}

TEST(VibratoEngineTest, SwingIsCappedAtTheCentreDelay) {
  for (double rate : {48000.0, 96000.0, 192000.0}) {
    VibratoEngine engine;
    engine.prepare(rate);
    engine.setRate(0.5f);
    engine.setDepth(2.0f);
    EXPECT_NEAR(engine.depthMs(), 38.98f, 0.01f);
    engine.processMono(1.0f);
    EXPECT_EQ(engine.line(0).depthMs, 20.0f);
    EXPECT_FLOAT_EQ(engine.line(0).depthSamples, 20.0f * rate / 1000.0f);
    // The delay reaches 40 ms; the lines hold it at every rate.
    EXPECT_GE(engine.line(0).line.length(), 40.0 * rate / 1000.0 + 1.0);
    for (int n = 0; n < rate; ++n) {
      const auto y = engine.processMono(1.0f);
      ASSERT_TRUE(std::isfinite(y.first));
    }
    EXPECT_FALSE(engine.wasClamped());
  }
}

TEST(VibratoEngineTest, BadSettingsAreIgnoredOrBounded) {
  VibratoEngine engine;
  engine.prepare(48000.0);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  engine.setRate(nan);
  engine.setDepth(nan);
  engine.setWetness(nan);
  engine.setDepth(inf);
  EXPECT_EQ(engine.rate(), 1.0f);
  EXPECT_EQ(engine.depth(), 1.0f);
  EXPECT_EQ(engine.wetness(), 1.0f);
  engine.setDepth(-3.0f);
  EXPECT_EQ(engine.depthMs(), 0.0f);
  engine.setRate(-2.0f);
  engine.setDepth(1.0f);
  EXPECT_EQ(engine.rate(), 0.0f);
  engine.prepare(nan);
  engine.prepare(-1.0);
  for (int n = 0; n < 4000; ++n) {
    const auto y = engine.processMono(std::sin(0.01f * n));
    ASSERT_TRUE(std::isfinite(y.first)) << n;
  }
  EXPECT_EQ(engine.line(0).depthMs, 20.0f);
}

TEST(VibratoEngineTest, ResetRestartsPhasesAndClearsLines) {
  VibratoEngine engine;
  engine.prepare(48000.0);
  for (int n = 0; n < 5000; ++n)
    engine.processMono(1.0f);
  engine.reset();
  EXPECT_EQ(engine.line(0).phase, 0.0f);
  EXPECT_EQ(engine.line(1).phase, 0.0f);
  EXPECT_EQ(engine.processMono(0.0f).first, 0.0f);
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
