#include "effects/music_dsp/processors/limiter_processor.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/effects/music_dsp/processors/processor_test_blocks.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using processor_test::addChange;
using processor_test::render;
using processor_test::setMainLayouts;
using processor_test::setPlain;
using processor_test::stateText;

TEST(LimiterProcessorTest, ParametersAndStateDocument) {
  LimiterProcessor limiter;
  EXPECT_EQ(limiter.getName(), "Limiter");
  const struct {
    const char* name;
    float min, max, defaultValue;
  } table[] = {
      {"Bypass", 0, 1, 0},
      {"Input Gain dB", 0, 24, 0},
      {"Ceiling dB", -24, 0, -0.29999924f},
      {"Release", 1, 3000, 500},
      {"Lookahead", 0, 10, 0},
      {"Audition Unity Gain", 0, 1, 0},
  };
  ASSERT_EQ(limiter.getParameters().size(), 6u);
  for (int32_t i = 0; i < 6; ++i) {
    const Parameter& p = limiter.getParameters().at(i);
    EXPECT_EQ(p.getName(), table[i].name);
    EXPECT_EQ(p.getMin(), table[i].min) << table[i].name;
    EXPECT_EQ(p.getMax(), table[i].max) << table[i].name;
    EXPECT_FLOAT_EQ(p.getPlainValue(), table[i].defaultValue) << table[i].name;
  }
  EXPECT_EQ(stateText(limiter.getState()),
            "{\"parameters\":{\"Audition Unity Gain\":false,\"Bypass\":false,"
            "\"Ceiling dB\":-0.2999992370605469,\"Input Gain dB\":0.0,"
            "\"Lookahead\":0.0,\"Release\":500.0},\"version\":\"13.0.0\"}");
  EXPECT_EQ(limiter.getLatencySamples(), 0);
}

TEST(LimiterProcessorTest, LookAheadDelaysASignalBelowTheCeiling) {
  for (float lookAhead : {0.0f, 10.0f}) {
    SCOPED_TRACE(lookAhead);
    LimiterProcessor limiter;
    setPlain(limiter, "Lookahead", lookAhead);
    limiter.prepare(480, 48000.0);
    const int32_t delay = lookAhead == 0.0f ? 0 : 480;
    // Latency and tail are reported at once from the prepared value.
    EXPECT_EQ(limiter.getLatencySamples(), delay);
    EXPECT_EQ(limiter.getTailSamples(), delay);
    const auto out = render(limiter, 2, 2, 480, 10, [](int32_t c, int64_t n) {
      return processor_test::testSignal(c, n, 0.1f);
    });
    for (int32_t c = 0; c < 2; ++c) {
      for (int64_t n = 0; n + delay < 4800; ++n) {
        const float want =
            n < 0 ? 0.0f : processor_test::testSignal(c, n, 0.1f);
        ASSERT_EQ(out[c][n + delay], want) << c << " " << n;
      }
      for (int32_t n = 0; n < delay; ++n) {
        ASSERT_EQ(out[c][n], 0.0f);
      }
    }
  }
}

TEST(LimiterProcessorTest, AuditionUnityGainKeepsTheInputLevel) {
  LimiterProcessor limiter;
  setPlain(limiter, "Input Gain dB", 12.0f);
  setPlain(limiter, "Audition Unity Gain", 1.0f);
  limiter.prepare(480, 48000.0);
  EXPECT_NEAR(limiter.currentSettings().inputGain, 3.981f, 1e-3);
  EXPECT_NEAR(limiter.currentSettings().outputGain, 1.0f / 3.981f, 1e-4);
  const auto out = render(limiter, 1, 1, 480, 4, [](int32_t c, int64_t n) {
    return processor_test::testSignal(c, n, 0.05f);
  });
  for (int64_t n = 0; n < 1920; ++n) {
    ASSERT_NEAR(out[0][n], processor_test::testSignal(0, n, 0.05f), 1e-6) << n;
  }
}

TEST(LimiterProcessorTest, CeilingChangeGlidesOverFiftyMilliseconds) {
  LimiterProcessor limiter;
  limiter.prepare(2400, 48000.0);
  Core::Block input(1, 2400);
  Core::Block output(1, 2400);
  addChange(limiter, input, "Ceiling dB", -12.0f);
  limiter.process(input, output);
  // One time constant after the change: 1 - 1/e of the way.
  const float expected = -0.3f + (-12.0f + 0.3f) * (1.0f - std::exp(-1.0f));
  EXPECT_NEAR(limiter.currentSettings().ceilingDb, expected, 0.01f);
  EXPECT_NEAR(limiter.engine().settings().thresholdDb, expected, 0.01f);
  input.parameterChanges.clear();
  for (int b = 0; b < 20; ++b) {
    limiter.process(input, output);
  }
  // Single-precision smoothing settles within about 1e-3 dB.
  EXPECT_NEAR(limiter.currentSettings().ceilingDb, -12.0f, 2e-3f);
}

TEST(LimiterProcessorTest, BypassGlidesFromTheValuesInUse) {
  LimiterProcessor limiter;
  limiter.prepare(480, 48000.0);
  Core::Block input(1, 480);
  Core::Block output(1, 480);
  addChange(limiter, input, "Bypass", 1.0f);
  addChange(limiter, input, "Ceiling dB", -12.0f);
  for (int b = 0; b < 10; ++b) {
    limiter.process(input, output);
  }
  // Bypassed, the smoothers hold still.
  EXPECT_FLOAT_EQ(limiter.currentSettings().ceilingDb, -0.29999924f);
  input.parameterChanges.clear();
  addChange(limiter, input, "Bypass", 0.0f);
  Core::Block one(1, 1);
  one.parameterChanges = input.parameterChanges;
  Core::Block oneOut(1, 1);
  limiter.process(one, oneOut);
  const float coefficient = std::exp(-1000.0f / (50.0f * 48000.0f));
  EXPECT_NEAR(limiter.currentSettings().ceilingDb,
              -12.0f + coefficient * (-0.29999924f + 12.0f), 1e-4f);
}

TEST(LimiterProcessorTest, LookAheadChangesAfterPrepareKeepTheirDelay) {
  LimiterProcessor limiter;
  limiter.prepare(480, 48000.0);
  for (float lookAhead : {10.0f, 2.5f, 10.0f, 0.0f}) {
    Core::Block input(1, 480);
    Core::Block output(1, 480);
    addChange(limiter, input, "Lookahead", lookAhead);
    limiter.process(input, output);
    const int32_t samples = static_cast<int32_t>(lookAhead * 48.0f);
    EXPECT_EQ(limiter.engine().lookAheadSamples(), samples);
    EXPECT_EQ(limiter.getLatencySamples(), samples);
  }
}

TEST(LimiterProcessorTest, BusesTakeMonoOrStereoLayouts) {
  LimiterProcessor limiter;
  EXPECT_TRUE(setMainLayouts(limiter, 1, 2));
  EXPECT_TRUE(setMainLayouts(limiter, 2, 1));
  // The buses are mono or stereo.
  EXPECT_FALSE(setMainLayouts(limiter, 3, 2));
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
