#include "effects/music_dsp/processors/gain_processors.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

constexpr int32_t kFrames = 480;

// A block pair of `inChannels` in and `outChannels` out holding a ramp.
struct GainBlocks {
  GainBlocks(int32_t inChannels, int32_t outChannels, int32_t frames = kFrames)
      : input(inChannels, frames), output(outChannels, frames) {
    for (int32_t c = 0; c < inChannels; ++c) {
      for (int32_t i = 0; i < frames; ++i) {
        input.audio.getArrayOfChannels()[c][i] =
            0.001f * static_cast<float>(i + 1) * (c == 0 ? 1.0f : -0.5f);
      }
    }
  }
  float in(int32_t c, int32_t i) const { return input.audio.getSample(c, i); }
  float out(int32_t c, int32_t i) const { return output.audio.getSample(c, i); }

  Core::Block input;
  Core::Block output;
};

std::string stateText(const IProcessor& processor) {
  const Core::StateData data = processor.getState();
  return std::string(data.begin(), data.end());
}

TEST(GainProcessorTest, DefaultGainCopiesExactly) {
  GainProcessor gain;
  gain.prepare(kFrames, 48000.0);
  GainBlocks blocks(2, 2);
  gain.process(blocks.input, blocks.output);
  for (int32_t c = 0; c < 2; ++c) {
    for (int32_t i = 0; i < kFrames; ++i) {
      ASSERT_EQ(blocks.out(c, i), blocks.in(c, i));
    }
  }
  EXPECT_EQ(stateText(gain),
            "{\"parameters\":{\"Gain dB\":0.0},\"version\":\"13.0.0\"}");
  EXPECT_NEAR(gain.getParameters().at(0).getNormalisedValue(), 0.4444f, 1e-4f);
}

TEST(GainProcessorTest, RangeEndFactors) {
  for (const auto& [db, factor] : std::vector<std::pair<float, float>>{
           {-70.0f, 3.16228e-4f}, {35.0f, 56.2341f}}) {
    GainProcessor gain;
    gain.getParameters().at(0).setPlainValue(db);
    gain.prepare(kFrames, 48000.0);
    GainBlocks blocks(1, 1);
    gain.process(blocks.input, blocks.output);
    EXPECT_NEAR(blocks.out(0, 10) / blocks.in(0, 10), factor, factor * 1e-4f)
        << db;
  }
}

TEST(GainProcessorTest, ChangeBetweenBlocksIsSmoothed) {
  GainProcessor gain;
  gain.prepare(kFrames, 48000.0);
  gain.getParameters().at(0).setPlainValue(-20.0f);
  GainBlocks blocks(1, 1);
  gain.process(blocks.input, blocks.output);
  const float firstDb = 20.0f * std::log10(blocks.out(0, 0) / blocks.in(0, 0));
  EXPECT_NEAR(firstDb, -0.0208f, 2e-4f);
  const float tauDb =
      20.0f * std::log10(blocks.out(0, 479) / blocks.in(0, 479));
  EXPECT_LT(tauDb, -7.0f);  // 10 ms into a 20 ms time constant
  EXPECT_GT(tauDb, -9.0f);
}

TEST(GainProcessorTest, SampleAccurateAutomationRamp) {
  GainProcessor gain;
  gain.prepare(100, 48000.0);
  GainBlocks blocks(1, 1, 100);
  const float zeroDb = gain.getParameters().at(0).getNormalisedValue();
  blocks.input.parameterChanges.addParameterChange(0, {0.0, zeroDb});
  blocks.input.parameterChanges.addParameterChange(0, {99.0, 0.0f});
  blocks.input.parameterChanges.addParameterChange(5, {0.0, 1.0f});
  gain.process(blocks.input, blocks.output);
  EXPECT_FLOAT_EQ(gain.getParameters().at(0).getPlainValue(), -70.0f);
  float previous = 1.0f;
  for (int32_t i = 1; i < 100; ++i) {
    const float ratio = blocks.out(0, i) / blocks.in(0, i);
    ASSERT_LT(ratio, previous) << i;
    previous = ratio;
  }
  EXPECT_LT(previous, 0.9f);
  EXPECT_GT(previous, 0.01f);  // still smoothed
}

TEST(GainProcessorTest, RefusesOtherBusLayouts) {
  const AudioBuses twoInputs =
      AudioBusesBuilder()
          .addInputBus("Main Input", AudioBusKind::MainMonoOrStereo)
          .addInputBus("Sidechain Input", AudioBusKind::AuxMonoOrStereo)
          .addOutputBus("Main Output", AudioBusKind::MainMonoOrStereo)
          .createAudioBuses();
  try {
    GainProcessor gain(twoInputs);
    ADD_FAILURE() << "two input buses must be refused";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(),
                 "GainProcessor audio buses must consist of a single audio "
                 "input bus and single audio output bus.");
  }
}

TEST(GainAndPanProcessorTest, PanGainsFollowConstantPowerLaw) {
  double worst = 0.0;
  for (int k = 0; k <= 40; ++k) {
    const float pan = -1.0f + 0.05f * static_cast<float>(k);
    GainAndPanProcessor processor(false, 0.0f, pan);
    processor.prepare(kFrames, 48000.0);
    GainBlocks blocks(2, 2);
    processor.process(blocks.input, blocks.output);
    const double q = (pan + 1.0) / 2.0;
    const double kPi = std::acos(-1.0);
    const double left = std::sqrt(2.0) * std::cos(kPi * q / 2.0);
    const double right = std::sqrt(2.0) * std::sin(kPi * q / 2.0);
    worst = std::max(worst,
                     std::fabs(blocks.out(0, 100) / blocks.in(0, 100) - left));
    worst = std::max(worst,
                     std::fabs(blocks.out(1, 100) / blocks.in(1, 100) - right));
  }
  EXPECT_LT(worst, 5e-4);
  GainAndPanProcessor centre(false, 0.0f, 0.0f);
  centre.prepare(kFrames, 48000.0);
  GainBlocks blocks(2, 2);
  centre.process(blocks.input, blocks.output);
  EXPECT_NEAR(blocks.out(0, 7), blocks.in(0, 7), 1e-6f);
  EXPECT_NEAR(blocks.out(1, 7), blocks.in(1, 7), 1e-6f);
  EXPECT_EQ(
      stateText(centre),
      "{\"parameters\":{\"Gain dB\":0.0,\"Pan\":0.0},\"version\":\"13.0.0\"}");
}

TEST(GainAndPanProcessorTest, MonoInputFeedsBothOutputChannels) {
  GainAndPanProcessor processor(false, 0.0f, -1.0f);
  processor.prepare(kFrames, 48000.0);
  GainBlocks blocks(1, 2);
  processor.process(blocks.input, blocks.output);
  for (int32_t i = 0; i < kFrames; i += 37) {
    EXPECT_NEAR(blocks.out(0, i), blocks.in(0, i) * 1.41421354f, 1e-6f);
    EXPECT_EQ(blocks.out(1, i), 0.0f);
  }
  GainAndPanProcessor centre(false, 0.0f, 0.0f);
  centre.prepare(kFrames, 48000.0);
  GainBlocks centred(1, 2);
  centre.process(centred.input, centred.output);
  EXPECT_NEAR(centred.out(1, 200), centred.in(0, 200), 1e-6f);
}

TEST(GainAndPanProcessorTest, MonoOutputIgnoresPanChanges) {
  GainAndPanProcessor processor(false, 0.0f, 0.0f);
  processor.prepare(kFrames, 48000.0);
  GainBlocks blocks(1, 1);
  blocks.input.parameterChanges.addParameterChange(1, {0.0, 0.0f});
  processor.process(blocks.input, blocks.output);
  EXPECT_EQ(blocks.out(0, 300), blocks.in(0, 300));
  EXPECT_FLOAT_EQ(processor.getParameters().at(1).getPlainValue(), -1.0f);
}

TEST(GainAndPanProcessorTest, SilentStillTakesChanges) {
  GainAndPanProcessor processor(true, 0.0f, 0.0f);
  processor.prepare(kFrames, 48000.0);
  GainBlocks blocks(2, 2);
  blocks.input.parameterChanges.addParameterChange(1, {0.0, 1.0f});
  processor.process(blocks.input, blocks.output);
  EXPECT_EQ(blocks.output.audio.getPeakMagnitude(), 0.0f);
  EXPECT_FLOAT_EQ(processor.getParameters().at(1).getPlainValue(), 1.0f);
}

TEST(GainAndPanProcessorTest, NaNChangesDoNotPoisonTheOutput) {
  GainAndPanProcessor processor(false, 0.0f, 0.0f);
  processor.prepare(kFrames, 48000.0);
  GainBlocks blocks(2, 2);
  blocks.input.parameterChanges.addParameterChange(0, {0.0, std::nanf("")});
  blocks.input.parameterChanges.addParameterChange(1, {0.0, std::nanf("")});
  processor.process(blocks.input, blocks.output);
  for (int32_t i = 0; i < kFrames; ++i) {
    ASSERT_FALSE(std::isnan(blocks.out(0, i)));
    ASSERT_FALSE(std::isnan(blocks.out(1, i)));
  }
  EXPECT_NEAR(blocks.out(0, 5), blocks.in(0, 5), 1e-6f);
}

TEST(GainAndPanProcessorTest, SettingsByName) {
  GainAndPanProcessor processor(false, 0.0f, 0.0f);
  setParametersByName(processor, "{\"Gain dB\":-6,\"Pan\":\"0.5\"}");
  EXPECT_NEAR(processor.getParameters().at(0).getPlainValue(), -6.0f, 1e-4f);
  EXPECT_FLOAT_EQ(processor.getParameters().at(1).getPlainValue(), 0.5f);
  Core::StateData state{'{', '}'};
  EXPECT_FALSE(processor.setState(state));
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
