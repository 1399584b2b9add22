#include "effects/music_dsp/processors/delay_processors.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "effects/music_dsp/dsp/dynamics_engine.h"
#include "effects/music_dsp/dsp/pan_width_tail.h"
#include "gtest/gtest.h"
#include "tests/effects/music_dsp/processors/processor_test_support.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using processor_test::configureChannels;
using processor_test::impulse;
using processor_test::runBlocks;
using processor_test::setPlain;
using processor_test::setText;

std::vector<float> delayNoise(size_t length, uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> distribution(-0.5f, 0.5f);
  std::vector<float> x(length);
  for (float& v : x) {
    v = distribution(generator);
  }
  return x;
}

// The positions of the samples of `y` above `threshold` in magnitude.
std::vector<size_t> delayPeaks(const std::vector<float>& y, float threshold) {
  std::vector<size_t> at;
  for (size_t i = 0; i < y.size(); ++i) {
    if (std::fabs(y[i]) > threshold) {
      at.push_back(i);
    }
  }
  return at;
}

TEST(ChorusProcessorTest, WetnessZeroOutputsTheInputExactly) {
  for (int32_t channels : {1, 2}) {
    ChorusProcessor chorus;
    ASSERT_TRUE(configureChannels(chorus, {channels}, {channels}));
    setPlain(chorus, "Wetness", 0.0f);
    setPlain(chorus, "Feedback", 0.9f);
    chorus.prepare(256, 48000.0);
    std::vector<std::vector<float>> x;
    for (int32_t c = 0; c < channels; ++c) {
      x.push_back(delayNoise(4096, 3 + c));
    }
    const auto y = runBlocks(chorus, x, channels, 256);
    for (int32_t c = 0; c < channels; ++c) {
      EXPECT_EQ(y[c], x[c]) << channels;
    }
  }
}

TEST(ChorusProcessorTest, ImpulseResponsesFollowDelayDepthAndPhase) {
  struct Case {
    float delayMs;
    float depthMs;
    float feedback;
    size_t left;   // first echo of the left channel
    size_t right;  // first echo of the right channel
  };
  // The oscillator stands still (rate 0) at phase 0 with one tap per
  // channel (stereo phase offset 0): the left tap reads at the delay, the
  // right tap a quarter cycle behind (the sine at -1) at delay + depth, the
  // depth held to the delay.
  const Case cases[] = {
      {4.0f, 2.0f, 0.0f, 192, 288},
      {1.0f, 5.0f, 0.0f, 48, 96},
      {4.0f, 2.0f, 0.5f, 192, 288},
  };
  for (const Case& c : cases) {
    ChorusProcessor chorus;
    setPlain(chorus, "Delay", c.delayMs);
    setPlain(chorus, "Depth", c.depthMs);
    setPlain(chorus, "Rate", 0.0f);
    setPlain(chorus, "Stereo Phase Offset", 0.0f);
    setPlain(chorus, "Feedback", c.feedback);
    setPlain(chorus, "Wetness", 1.0f);
    chorus.prepare(128, 48000.0);
    const std::vector<float> x = impulse(1024);
    const auto y = runBlocks(chorus, {x, x}, 2, 128);
    const std::vector<size_t> left = delayPeaks(y[0], 1e-4f);
    const std::vector<size_t> right = delayPeaks(y[1], 1e-4f);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    EXPECT_EQ(left[0], c.left) << c.delayMs;
    EXPECT_NEAR(y[0][c.left], 1.0f, 1e-5f);
    EXPECT_EQ(right[0], c.right) << c.delayMs;
    if (c.feedback > 0.0f) {
      ASSERT_GE(left.size(), 2u);
      EXPECT_EQ(left[1], 2 * c.left);
      EXPECT_NEAR(y[0][2 * c.left], c.feedback, 1e-5f);
    } else {
      EXPECT_EQ(left.size(), 1u);
    }
  }
}

TEST(ChorusProcessorTest, WetnessGlidesAfterAChange) {
  // From wetness 0 (the output is the input) towards 1 over 50 ms: the
  // first block's last sample mixes in the wet signal by the smoothed share.
  ChorusProcessor chorus;
  ASSERT_TRUE(configureChannels(chorus, {1}, {1}));
  setPlain(chorus, "Wetness", 0.0f);
  chorus.prepare(480, 48000.0);
  Core::Block input(1, 480);
  Core::Block output(1, 480);
  input.parameterChanges.addParameterChange(ChorusProcessor::kWetnessIndex,
                                            {0.0, 1.0f});
  chorus.process(input, output);
  const float c = DSP::smoothingCoefficient(0, 50.0f, 48000.0);
  EXPECT_NEAR(chorus.smoothedSettings().wetness, 1.0f - std::pow(c, 480.0f),
              1e-4f);
  input.parameterChanges.clear();
  for (int block = 0; block < 400; ++block) {
    chorus.process(input, output);
  }
  EXPECT_EQ(chorus.smoothedSettings().wetness, 1.0f);
}

TEST(ChorusProcessorTest, MonoPhaseOffsetIsIgnored) {
  ChorusProcessor chorus;
  const std::string document =
      "{\"parameters\":{\"Delay\":2.9041,\"Depth\":3.2192,\"Rate\":0.82192,"
      "\"Feedback\":0,\"Wetness\":0.38356,\"Mono Phase Offset\":0},"
      "\"version\":\"13.0.0\"}";
  ASSERT_TRUE(
      chorus.setState(Core::StateData(document.begin(), document.end())));
  EXPECT_EQ(chorus.getParameters()
                .at(ChorusProcessor::kStereoPhaseOffsetIndex)
                .getPlainValue(),
            1.0f);
  EXPECT_NEAR(
      chorus.getParameters().at(ChorusProcessor::kDelayIndex).getPlainValue(),
      2.9041f, 1e-4f);
}

TEST(ChorusProcessorTest, LinesServeTheLongestDelayAt192k) {
  ChorusProcessor chorus;
  setPlain(chorus, "Delay", 20.0f);
  setPlain(chorus, "Depth", 0.0f);
  setPlain(chorus, "Rate", 0.0f);
  setPlain(chorus, "Stereo Phase Offset", 0.0f);
  chorus.prepare(512, 192000.0);
  const std::vector<float> x = impulse(8192);
  const auto y = runBlocks(chorus, {x, x}, 2, 512);
  const std::vector<size_t> left = delayPeaks(y[0], 1e-4f);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0], 3840u);
  EXPECT_EQ(chorus.getTailSamples(), DSP::echoTailLength(3840, 0.96f, -80.0f));
  EXPECT_FALSE(chorus.core().wasClamped());
}

TEST(ChorusProcessorTest, StereoIntoMonoOutputIsTheMean) {
  ChorusProcessor chorus;
  ASSERT_TRUE(configureChannels(chorus, {2}, {1}));
  setPlain(chorus, "Wetness", 0.5f);
  chorus.prepare(128, 48000.0);
  ChorusProcessor reference;
  setPlain(reference, "Wetness", 0.5f);
  reference.prepare(128, 48000.0);
  const std::vector<float> a = delayNoise(2048, 11);
  const std::vector<float> b = delayNoise(2048, 12);
  const auto mono = runBlocks(chorus, {a, b}, 1, 128);
  const auto stereo = runBlocks(reference, {a, b}, 2, 128);
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_NEAR(mono[0][i], (stereo[0][i] + stereo[1][i]) * 0.5f, 1e-6f);
  }
}

EchoProcessor preparedEcho(double rate) {
  EchoProcessor echo(true);
  echo.prepare(480, rate);
  return echo;
}

TEST(EchoProcessorTest, DefaultsOutputTheDrySignalOnly) {
  EchoProcessor echo(true);
  echo.prepare(480, 48000.0);
  const std::vector<float> a = delayNoise(4800, 21);
  const std::vector<float> b = delayNoise(4800, 22);
  const auto y = runBlocks(echo, {a, b}, 2, 480);
  // The centre of the pan law is 1 within float rounding.
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_NEAR(y[0][i], a[i], 1e-6f) << i;
    ASSERT_NEAR(y[1][i], b[i], 1e-6f) << i;
  }
  EXPECT_EQ(echo.getTailSamples(), 2147483647);
  EXPECT_EQ(echo.getLatencySamples(), 0);
}

TEST(EchoProcessorTest, SyncedTapFollowsTheTempo) {
  struct Case {
    double tempo;
    size_t at;  // 0.75 beat at 48 kHz
  };
  const Case cases[] = {{120.0, 18000}, {100.0, 21600}};
  for (const Case& c : cases) {
    EchoProcessor echo(true);
    setText(echo, "Tap 1 Bypass", "false");
    setPlain(echo, "Tap 1 Delay Time", 0.5f);
    setText(echo, "Dry Bypass", "true");
    echo.prepare(480, 48000.0);
    // A block at the new tempo, then reset: the synced time starts there.
    runBlocks(echo, {std::vector<float>(480), std::vector<float>(480)}, 2, 480,
              c.tempo);
    echo.reset();
    EXPECT_EQ(echo.currentSettings().taps[0].noteIndex, 8);
    const std::vector<float> x = impulse(24000);
    const auto y = runBlocks(echo, {x, x}, 2, 480, c.tempo);
    for (int32_t channel = 0; channel < 2; ++channel) {
      const std::vector<size_t> at = delayPeaks(y[channel], 1e-3f);
      ASSERT_FALSE(at.empty()) << c.tempo;
      EXPECT_EQ(at[0], c.at) << c.tempo;
      EXPECT_NEAR(y[channel][c.at], 1.0f, 1e-3f);
    }
  }
}

TEST(EchoProcessorTest, ResetWithoutATempoKeepsTheSyncedTime) {
  // A reset after a block without a tempo must not leave the synced time's
  // smoother at an infinite length.
  EchoProcessor echo(true);
  setText(echo, "Tap 1 Bypass", "false");
  setPlain(echo, "Tap 1 Delay Time", 0.5f);
  setText(echo, "Dry Bypass", "true");
  echo.prepare(480, 48000.0);
  runBlocks(echo, {std::vector<float>(480), std::vector<float>(480)}, 2, 480,
            0.0);
  echo.reset();
  const std::vector<float> x = impulse(24000);
  const auto y = runBlocks(echo, {x, x}, 2, 480, 120.0);
  const std::vector<size_t> at = delayPeaks(y[0], 1e-3f);
  ASSERT_FALSE(at.empty());
  EXPECT_EQ(at[0], 18000u);
}

TEST(EchoProcessorTest, FreeTapRepeatsScaledByTheFeedback) {
  EchoProcessor echo(true);
  setText(echo, "Tap 1 Bypass", "false");
  setText(echo, "Tap 1 Sync", "false");
  setPlain(echo, "Tap 1 Delay Time", 0.1f);
  setPlain(echo, "Tap 1 Feedback", 0.5f);
  setText(echo, "Dry Bypass", "true");
  echo.prepare(480, 48000.0);
  const std::vector<float> x = impulse(76800);
  const auto y = runBlocks(echo, {x, x}, 2, 480);
  const std::vector<size_t> at = delayPeaks(y[0], 1e-3f);
  ASSERT_EQ(at.size(), 3u);
  const float expected[] = {1.0f, 0.5f, 0.25f};
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(at[k], 24000u * (k + 1));
    EXPECT_NEAR(y[0][at[k]], expected[k], 1e-3f);
  }
}

TEST(EchoProcessorTest, SilentWithoutTempoRateOrAnyPath) {
  const std::vector<float> x = delayNoise(960, 31);
  {
    EchoProcessor echo = preparedEcho(48000.0);
    const auto y = runBlocks(echo, {x, x}, 2, 480, 0.0);
    EXPECT_EQ(delayPeaks(y[0], 0.0f).size(), 0u);
    EXPECT_EQ(delayPeaks(y[1], 0.0f).size(), 0u);
    // The next block with a tempo plays again.
    const auto again = runBlocks(echo, {x, x}, 2, 480, 120.0);
    EXPECT_NEAR(again[0][100], x[100], 1e-6f);
  }
  {
    EchoProcessor echo(true);
    const auto y = runBlocks(echo, {x, x}, 2, 480);
    EXPECT_EQ(delayPeaks(y[0], 0.0f).size(), 0u);
  }
  {
    EchoProcessor echo(true);
    setText(echo, "Dry Bypass", "true");
    echo.prepare(480, 48000.0);
    const auto y = runBlocks(echo, {x, x}, 2, 480);
    EXPECT_EQ(delayPeaks(y[0], 0.0f).size(), 0u);
  }
}

TEST(EchoProcessorTest, RefusesMonoBusesAndOneChannelBlocks) {
  EchoProcessor echo = preparedEcho(48000.0);
  EXPECT_FALSE(configureChannels(echo, {1}, {1}));
  EXPECT_FALSE(configureChannels(echo, {2}, {1}));
  EXPECT_EQ(echo.getAudioBuses()
                .getActiveConfiguration()
                .outputs[0]
                .audioChannelsLayout.getNumChannels(),
            2);
  Core::Block input(1, 16);
  Core::Block output(1, 16);
  output.audio.getArrayOfChannels()[0][0] = 0.5f;
  echo.process(input, output);
  EXPECT_EQ(output.audio.getSample(0, 0), 0.5f);
}

TEST(EchoProcessorTest, DryPanAndGainAndEchoFilters) {
  EchoProcessor echo(false);
  setPlain(echo, "Dry Gain dB", -6.0f);
  setPlain(echo, "Dry Pan", -1.0f);
  echo.prepare(480, 48000.0);
  const std::vector<float> x(480, 0.5f);
  const auto y = runBlocks(echo, {x, x}, 2, 480);
  const std::pair<float, float> pan = DSP::equalPowerPan(0.0f);
  EXPECT_NEAR(y[0][100], 0.5f * std::pow(10.0f, -6.0f / 20.0f) * pan.first,
              1e-6f);
  EXPECT_NEAR(y[1][100], 0.5f * std::pow(10.0f, -6.0f / 20.0f) * pan.second,
              1e-6f);

  // A high-passed echo of a constant dies away; the dry path is untouched.
  EchoProcessor filtered(false);
  setText(filtered, "Tap 1 Bypass", "false");
  setText(filtered, "Tap 1 Sync", "false");
  setText(filtered, "HPF Is Active", "true");
  setPlain(filtered, "HPF Frequency", 1000.0f);
  setText(filtered, "Dry Bypass", "true");
  filtered.prepare(480, 48000.0);
  const std::vector<float> ones(9600, 1.0f);
  const auto z = runBlocks(filtered, {ones, ones}, 2, 480);
  EXPECT_NEAR(z[0].back(), 0.0f, 1e-3f);
  EXPECT_GT(std::fabs(z[0][241]), 0.5f);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
