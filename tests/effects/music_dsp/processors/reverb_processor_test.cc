#include "effects/music_dsp/processors/reverb_processor.h"

#include <cmath>
#include <memory>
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
using processor_test::testSignal;

TEST(ReverbProcessorTest, ParametersTailAndModRateHeldAtItsMinimum) {
  ReverbProcessor reverb;
  const char* const names[] = {
      "Bypass",           "Decay Time",  "Damp",
      "Mod Depth",        "Mod Rate",    "Wet Gain",
      "Wet Stereo Width", "Wet Mix",     "Wet LP Bypass",
      "Wet HP Bypass",    "Wet LP Freq", "Wet HP Freq",
      "Wet LP Res",       "Wet HP Res"};
  ASSERT_EQ(reverb.getParameters().size(), 14u);
  for (int32_t i = 0; i < 14; ++i) {
    EXPECT_EQ(reverb.getParameters().at(i).getName(), names[i]);
  }
  const Parameter& rate = reverb.getParameters().at(ReverbProcessor::kModRate);
  EXPECT_EQ(rate.getDefaultValue(), 0.0f);
  EXPECT_FLOAT_EQ(rate.getPlainValue(), 0.01f);
  EXPECT_TRUE(reverb.getParameters()
                  .at(ReverbProcessor::kWetLowPassBypass)
                  .getBoolValue());
  EXPECT_EQ(processor_test::stateText(reverb.getState()),
            "{\"parameters\":{\"Bypass\":false,\"Damp\":0.5,\"Decay Time\":3.0,"
            "\"Mod Depth\":0.0,\"Mod Rate\":0.009999999776482582,"
            "\"Wet Gain\":0.0,\"Wet HP Bypass\":true,\"Wet HP Freq\":20.0,"
            "\"Wet HP Res\":1.0000001192092896,\"Wet LP Bypass\":true,\"Wet LP "
            "Freq\":20000.0,"
            "\"Wet LP Res\":1.0000001192092896,\"Wet Mix\":0.5,\"Wet Stereo "
            "Width\":1.0},"
            "\"version\":\"13.0.0\"}");
  reverb.prepare(480, 48000.0);
  EXPECT_EQ(reverb.getTailSamples(), 1536000);
  EXPECT_EQ(reverb.getLatencySamples(), 0);
}

// The network driven directly with the settings the processor's smoothers
// give (state = target + c (state - target), 50 ms), sample by sample.
TEST(ReverbProcessorTest, EqualsTheEngineDrivenWithTheSameSmoothedSettings) {
  ReverbProcessor reverb;
  reverb.prepare(480, 48000.0);
  auto engine = std::make_unique<DSP::FeedbackDelayNetworkReverb>();
  engine->prepare(48000.0);
  engine->reset();
  const float c = std::exp(-1000.0f / (50.0f * 48000.0f));
  ReverbSettings target = reverb.targetSettings();
  ReverbSettings current = target;
  Core::Block input(2, 480);
  Core::Block output(2, 480);
  for (int32_t b = 0; b < 30; ++b) {
    input.parameterChanges.clear();
    if (b == 3) {
      addChange(reverb, input, "Decay Time", 10.0f);
      addChange(reverb, input, "Damp", 0.1f);
      addChange(reverb, input, "Mod Depth", 0.6f);
      addChange(reverb, input, "Mod Rate", 2.0f);
      addChange(reverb, input, "Wet LP Bypass", 0.0f);
      addChange(reverb, input, "Wet LP Freq", 3000.0f);
    }
    processor_test::fill(input, b * 480, [](int32_t ch, int64_t n) {
      return testSignal(ch, n);
    });
    reverb.process(input, output);
    // The processor's own targets come from the normalised values.
    target = reverb.targetSettings();
    for (int32_t i = 0; i < 480; ++i) {
      for (float ReverbSettings::*m :
           {&ReverbSettings::decayTime, &ReverbSettings::damping,
            &ReverbSettings::modulationDepth, &ReverbSettings::wetLevel,
            &ReverbSettings::width, &ReverbSettings::mix,
            &ReverbSettings::lowPassFrequency,
            &ReverbSettings::highPassFrequency, &ReverbSettings::lowPassQ,
            &ReverbSettings::highPassQ}) {
        current.*m = target.*m + c * (current.*m - target.*m);
      }
      current.modulationRate = target.modulationRate;
      current.lowPassBypass = target.lowPassBypass;
      current.highPassBypass = target.highPassBypass;
      applyReverbSettings(*engine, current);
      const auto want = engine->processStereo(testSignal(0, b * 480 + i),
                                              testSignal(1, b * 480 + i));
      ASSERT_EQ(output.audio.getSample(0, i), want.first) << b << " " << i;
      ASSERT_EQ(output.audio.getSample(1, i), want.second) << b << " " << i;
    }
  }
  // 27 blocks after the change: 5.4 time constants of the glide.
  EXPECT_NEAR(reverb.currentSettings().decayTime,
              10.0f - 7.0f * std::exp(-27.0f * 480.0f / 2400.0f), 1e-3f);
}

TEST(ReverbProcessorTest, DecayTimeChangeReachesTheEngineOverFiftyMs) {
  ReverbProcessor reverb;
  reverb.prepare(2400, 48000.0);
  Core::Block input(2, 2400);
  Core::Block output(2, 2400);
  addChange(reverb, input, "Decay Time", 10.0f);
  reverb.process(input, output);
  EXPECT_NEAR(reverb.currentSettings().decayTime,
              10.0f - 7.0f * std::exp(-1.0f), 0.01f);
}

TEST(ReverbProcessorTest, WetMixZeroGivesTheInputExactly) {
  // Set before prepare, the smoother starts settled.
  ReverbProcessor reverb;
  setPlain(reverb, "Wet Mix", 0.0f);
  reverb.prepare(480, 48000.0);
  const auto out = render(reverb, 2, 2, 480, 50, [](int32_t c, int64_t n) {
    return testSignal(c, n);
  });
  for (int32_t c = 0; c < 2; ++c) {
    for (int64_t n = 0; n < 24000; ++n) {
      ASSERT_EQ(out[c][n], testSignal(c, n)) << c << " " << n;
    }
  }
  // Changed while running, it is exact once the glide has died out.
  ReverbProcessor running;
  running.prepare(4800, 48000.0);
  Core::Block input(1, 4800);
  Core::Block output(1, 4800);
  addChange(running, input, "Wet Mix", 0.0f);
  for (int b = 0; b < 80; ++b) {
    processor_test::fill(input, b * 4800,
                         [](int32_t c, int64_t n) { return testSignal(c, n); });
    running.process(input, output);
    input.parameterChanges.clear();
  }
  EXPECT_LT(running.currentSettings().mix, 1e-30f);
  for (int32_t i = 0; i < 4800; ++i) {
    ASSERT_EQ(output.audio.getSample(0, i), testSignal(0, 79 * 4800 + i));
  }
}

TEST(ReverbProcessorTest, BypassHoldsTheSmoothersAndRampsAfterwards) {
  ReverbProcessor reverb;
  reverb.prepare(480, 48000.0);
  Core::Block input(2, 480);
  Core::Block output(2, 480);
  addChange(reverb, input, "Bypass", 1.0f);
  addChange(reverb, input, "Decay Time", 10.0f);
  processor_test::fill(input, 0,
                       [](int32_t c, int64_t n) { return testSignal(c, n); });
  reverb.process(input, output);
  EXPECT_EQ(output.audio.getSample(1, 17), testSignal(1, 17));
  // The target follows, the value in use stays.
  EXPECT_EQ(reverb.targetSettings().decayTime, 10.0f);
  EXPECT_EQ(reverb.currentSettings().decayTime, 3.0f);
  input.parameterChanges.clear();
  addChange(reverb, input, "Bypass", 0.0f);
  reverb.process(input, output);
  EXPECT_NEAR(reverb.currentSettings().decayTime,
              10.0f - 7.0f * std::pow(std::exp(-1.0f / 2400.0f), 480.0f),
              1e-3f);
}

TEST(ReverbProcessorTest, WetFiltersAtTwentyKilohertzStayFiniteAtLowRates) {
  for (double rate : {16000.0, 22050.0, 32000.0, 48000.0}) {
    SCOPED_TRACE(rate);
    ReverbProcessor reverb;
    setPlain(reverb, "Wet LP Bypass", 0.0f);
    setPlain(reverb, "Wet HP Bypass", 0.0f);
    setPlain(reverb, "Wet LP Freq", 20000.0f);
    setPlain(reverb, "Wet HP Freq", 20000.0f);
    setPlain(reverb, "Damp", 0.0f);
    setPlain(reverb, "Wet Mix", 1.0f);
    reverb.prepare(512, rate);
    const auto out = render(reverb, 2, 2, 512, 200, [](int32_t c, int64_t n) {
      // Noise-like content up to the rate's top.
      return static_cast<float>(((n * 7919 + c * 104729) % 2001) - 1000) /
             1000.0f;
    });
    EXPECT_TRUE(processor_test::allFinite(out));
  }
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
