#include "effects/music_dsp/dsp/chorus_engine.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "effects/music_dsp/dsp/interpolation.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

constexpr double kRate = 48000.0;

// A slow ramp read at delay d gives ramp(n - d) exactly (the reads are
// linear), so the wet signal shows the tap delays.
float ramp(int n) {
  return 0.001f * static_cast<float>(n);
}

float expectedDelay(const ChorusEngine& engine, int channel, float offset) {
  const ModulatedDelayLine& line = engine.line(channel);
  const float sine = readTableWrapped(
      line.oscillatorTable.data(),
      static_cast<int32_t>(line.oscillatorTable.size()), line.phase + offset);
  return std::max(0.0f, line.maximumDelaySamples - line.depthSamples * sine);
}

TEST(ChorusEngineTest, TapsFollowTheirPhaseOffsets) {
  for (float spread : {0.0f, 1.0f, 0.5f}) {
    ChorusEngine engine;
    engine.setSampleRate(kRate);
    engine.setRate(3.0f);
    engine.setSpread(spread);
    engine.setMix(1.0f);
    for (int n = 0; n < 4000; ++n) {
      float dLeft, dRight;
      if (spread > 0.0f) {
        dLeft = 0.5f * (expectedDelay(engine, 0, 0.0f) +
                        expectedDelay(engine, 0, -0.375f * spread));
        dRight = 0.5f * (expectedDelay(engine, 1, -0.25f) +
                         expectedDelay(engine, 1, 0.125f * spread - 0.25f));
      } else {
        dLeft = expectedDelay(engine, 0, 0.0f);
        dRight = expectedDelay(engine, 1, -0.25f);
      }
      const auto y = engine.processMono(ramp(n));
      if (n < 400)
        continue;  // the lines fill
      ASSERT_NEAR(y.first, 0.001f * (n - dLeft), 2e-5f) << spread << " " << n;
      ASSERT_NEAR(y.second, 0.001f * (n - dRight), 2e-5f) << spread << " " << n;
    }
  }
}

TEST(ChorusEngineTest, MixZeroPassesTheInputWhileTheLinesFill) {
  ChorusEngine engine;
  engine.setSampleRate(kRate);
  for (int n = 0; n < 1000; ++n) {
    const float x = std::sin(0.02f * n);
    const auto y = engine.processStereo(x, 0.5f * x);
    ASSERT_EQ(y.first, x);
    ASSERT_EQ(y.second, 0.5f * x);
  }
  engine.setMix(1.0f);
  const auto wet = engine.processStereo(0.0f, 0.0f);
  EXPECT_NE(wet.first, 0.0f);
}

TEST(ChorusEngineTest, DepthBeyondTheDelayIsStoredAsTheDelay) {
  ChorusEngine engine;
  engine.setSampleRate(kRate);
  engine.setDelay(3.0f);
  engine.setDepth(10.0f);
  EXPECT_EQ(engine.line(0).depthMs, 3.0f);
  EXPECT_FLOAT_EQ(engine.line(1).depthSamples, 144.0f);
  engine.setRate(20.0f);
  for (int n = 0; n < 48000; ++n)
    engine.processMono(1.0f);
  EXPECT_FALSE(engine.wasClamped());
  // A shorter delay pulls the depth down with it.
  engine.setDelay(1.0f);
  EXPECT_EQ(engine.line(0).depthMs, 1.0f);
  EXPECT_FLOAT_EQ(engine.line(0).depthSamples, 48.0f);
}

TEST(ChorusEngineTest, BypassFreezesThePhases) {
  ChorusEngine engine;
  engine.setSampleRate(kRate);
  engine.setMix(1.0f);
  for (int n = 0; n < 100; ++n)
    engine.processMono(1.0f);
  const float phase = engine.line(0).phase;
  engine.setBypass(true);
  for (int n = 0; n < 100; ++n) {
    const auto y = engine.processStereo(0.25f, -0.5f);
    ASSERT_EQ(y.first, 0.25f);
    ASSERT_EQ(y.second, -0.5f);
  }
  EXPECT_EQ(engine.line(0).phase, phase);
  EXPECT_EQ(engine.line(1).phase, phase);
}

TEST(ChorusEngineTest, OscillatorTableAndFeedbackBounds) {
  ChorusEngine engine;
  engine.setSampleRate(kRate);
  EXPECT_FALSE(engine.setOscillatorTable({}));
  EXPECT_EQ(engine.line(0).oscillatorTable.size(), 256u);
  EXPECT_TRUE(engine.setOscillatorTable({0.0f, 1.0f, 0.0f, -1.0f}));
  EXPECT_EQ(engine.line(1).oscillatorTable.size(), 4u);
  const struct {
    float in, stored;
  } cases[] = {{0.5f, 0.5f},
               {-0.7f, -0.7f},
               {3.0f, 1.0f},
               {-9.0f, -1.0f},
               {std::numeric_limits<float>::quiet_NaN(), 0.0f},
               {std::numeric_limits<float>::infinity(), 1.0f}};
  for (const auto& c : cases) {
    engine.setFeedback(c.in);
    EXPECT_EQ(engine.feedback(), c.stored);
  }
  // Non-finite times are ignored; a delay beyond the line reads its end.
  engine.setDelay(std::numeric_limits<float>::quiet_NaN());
  engine.setDepth(std::numeric_limits<float>::infinity());
  EXPECT_EQ(engine.line(0).maximumDelayMs, 4.0f);
  engine.setDelay(1e6f);
  engine.setMix(1.0f);
  engine.setFeedback(1.0f);
  for (int n = 0; n < 5000; ++n) {
    const auto y = engine.processMono(std::sin(0.1f * n));
    ASSERT_TRUE(std::isfinite(y.first));
  }
}

TEST(ChorusEngineTest, ResetClearsLinesPhasesAndClampFlags) {
  ChorusEngine engine;
  engine.setSampleRate(kRate);
  engine.setMix(1.0f);
  for (int n = 0; n < 500; ++n)
    engine.processMono(1.0f);
  engine.reset();
  EXPECT_EQ(engine.line(0).phase, 0.0f);
  EXPECT_FALSE(engine.wasClamped());
  EXPECT_EQ(engine.processMono(0.0f).first, 0.0f);
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
