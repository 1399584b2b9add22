#include "effects/music_dsp/processors/dynamics_processors.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/effects/music_dsp/processors/processor_test_support.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using processor_test::configureChannels;
using processor_test::runBlocks;
using processor_test::setPlain;
using processor_test::setText;

std::vector<float> dynamicsNoise(size_t length, float amplitude) {
  std::mt19937 generator(7);
  std::uniform_real_distribution<float> distribution(-amplitude, amplitude);
  std::vector<float> x(length);
  for (float& v : x) {
    v = distribution(generator);
  }
  return x;
}

Core::StateData dynamicsDocument(const std::string& text) {
  return Core::StateData(text.begin(), text.end());
}

TEST(CompressorProcessorTest, DefaultsPassTheSignalUnchanged) {
  CompressorProcessor compressor;
  compressor.prepare(256, 48000.0);
  const std::vector<float> left = dynamicsNoise(2048, 0.9f);
  const std::vector<float> right = dynamicsNoise(2048, 0.3f);
  // Main stereo input and the (inactive) stereo sidechain's channels.
  const std::vector<float> silence(left.size(), 0.0f);
  const auto y = runBlocks(compressor, {left, right, silence, silence}, 2, 256);
  for (size_t i = 0; i < left.size(); ++i) {
    ASSERT_NEAR(y[0][i], left[i], 1e-6f) << i;
    ASSERT_NEAR(y[1][i], right[i], 1e-6f) << i;
  }
}

TEST(CompressorProcessorTest, GainComputerKneeTable) {
  struct Case {
    float level;
    float expected;
  };
  // Threshold -20 dB, ratio 4, knee 6 dB: the knee spans -23 to -17 dB.
  const float slope = 1.0f / 4.0f - 1.0f;
  const Case cases[] = {
      {-40.0f, 0.0f},
      {-23.0f, 0.0f},
      {-20.0f, slope * 9.0f / 12.0f},
      {-17.0f, slope * 3.0f},
      {0.0f, slope * 20.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(DSP::gainComputer(c.level, 4.0f, -20.0f, 6.0f), c.expected,
                1e-5f)
        << c.level;
  }
  // The automatic make-up is half the reduction of a 0 dBFS level.
  CompressorProcessor compressor;
  setPlain(compressor, "Threshold dB", -20.0f);
  setPlain(compressor, "Ratio", 4.0f);
  setPlain(compressor, "Knee dB", 6.0f);
  compressor.prepare(64, 48000.0);
  EXPECT_NEAR(compressor.smoothedSettings().makeUpDb, 7.5f, 1e-4f);
  setText(compressor, "Auto Makeup Gain", "false");
  compressor.reset();
  EXPECT_EQ(compressor.smoothedSettings().makeUpDb, 0.0f);
}

TEST(CompressorProcessorTest, FullScaleInputSettlesAtMinus7Point5Db) {
  CompressorProcessor compressor;
  configureChannels(compressor, {1, 1}, {1});
  setPlain(compressor, "Threshold dB", -20.0f);
  setPlain(compressor, "Ratio", 4.0f);
  setPlain(compressor, "Knee dB", 0.0f);
  compressor.prepare(480, 48000.0);
  const std::vector<float> ones(48000, 1.0f);
  const std::vector<float> silence(ones.size(), 0.0f);
  const auto y = runBlocks(compressor, {ones, silence}, 1, 480);
  EXPECT_NEAR(20.0f * std::log10(y[0].back()), -7.5f, 1e-3f);
  EXPECT_NEAR(compressor.core().follower(0).state, 15.0f, 1e-3f);
}

TEST(CompressorProcessorTest, ExternalSidechainKeysTheReduction) {
  struct Case {
    bool sidechainActive;
    float sidechainLevel;
    float expectedDb;  // of a 0 dBFS main input
  };
  // Threshold -20, ratio 4, knee 0: make-up +7.5 dB; a 0 dBFS key takes
  // 15 dB off, a silent (or missing) key nothing.
  const Case cases[] = {
      {false, 1.0f, 7.5f},
      {true, 0.0f, 7.5f},
      {true, 1.0f, -7.5f},
  };
  for (const Case& c : cases) {
    CompressorProcessor compressor;
    AudioBusesConfiguration configuration =
        compressor.getAudioBuses().getActiveConfiguration();
    configuration.inputs[0].audioChannelsLayout = AudioChannelsLayout::mono();
    configuration.inputs[1].audioChannelsLayout = AudioChannelsLayout::mono();
    configuration.inputs[1].isActive = c.sidechainActive;
    configuration.outputs[0].audioChannelsLayout = AudioChannelsLayout::mono();
    ASSERT_TRUE(compressor.setAudioBusesConfiguration(configuration));
    setPlain(compressor, "Threshold dB", -20.0f);
    setPlain(compressor, "Ratio", 4.0f);
    setPlain(compressor, "Knee dB", 0.0f);
    setText(compressor, "Use External Sidechain", "true");
    compressor.prepare(480, 48000.0);
    const std::vector<float> ones(24000, 1.0f);
    const std::vector<float> key(ones.size(), c.sidechainLevel);
    const auto y = runBlocks(compressor, {ones, key}, 1, 480);
    EXPECT_NEAR(20.0f * std::log10(y[0].back()), c.expectedDb, 1e-3f)
        << c.sidechainActive << " " << c.sidechainLevel;
  }
}

TEST(CompressorProcessorTest, LookaheadDelaysBy480SamplesAt48k) {
  CompressorProcessor compressor;
  configureChannels(compressor, {1, 1}, {1});
  setPlain(compressor, "Lookahead", 10.0f);
  compressor.prepare(256, 48000.0);
  EXPECT_EQ(compressor.getLatencySamples(), 480);
  EXPECT_EQ(compressor.getTailSamples(), 480);
  std::vector<float> x(1024, 0.0f);
  x[3] = 0.5f;
  const std::vector<float> silence(x.size(), 0.0f);
  const auto y = runBlocks(compressor, {x, silence}, 1, 256);
  for (size_t i = 0; i < y[0].size(); ++i) {
    EXPECT_NEAR(y[0][i], i == 483 ? 0.5f : 0.0f, 1e-6f) << i;
  }
}

TEST(CompressorProcessorTest, BypassCopiesAndUnpreparedLeavesTheBlock) {
  CompressorProcessor compressor;
  Core::Block input(4, 16);
  Core::Block output(2, 16);
  input.audio.getArrayOfChannels()[0][5] = 0.25f;
  output.audio.getArrayOfChannels()[1][5] = 0.75f;
  compressor.process(input, output);
  EXPECT_EQ(output.audio.getSample(1, 5), 0.75f);

  setText(compressor, "Bypass", "true");
  setPlain(compressor, "Output Gain dB", 20.0f);
  compressor.prepare(16, 48000.0);
  compressor.process(input, output);
  EXPECT_EQ(output.audio.getSample(0, 5), 0.25f);
  EXPECT_EQ(output.audio.getSample(1, 5), 0.0f);
}

TEST(CompressorProcessorTest, NarrowBlocksAreNotOverrun) {
  // A stereo configuration with a one-channel block, and blocks whose
  // context claims more samples than the buffers hold.
  CompressorProcessor compressor;
  compressor.prepare(64, 48000.0);
  Core::Block input(1, 8);
  Core::Block output(1, 8);
  input.context.numSamples = 64;
  input.audio.getArrayOfChannels()[0][2] = 0.5f;
  compressor.process(input, output);
  EXPECT_NEAR(output.audio.getSample(0, 2), 0.5f, 1e-6f);
  Core::Block empty(0, 8);
  compressor.process(empty, output);
  compressor.process(input, empty);
}

TEST(CompressorProcessorTest, StateDocuments) {
  CompressorProcessor compressor;
  ASSERT_TRUE(compressor.setState(dynamicsDocument(
      "{\"parameters\":{\"Threshold dB\":-17.26,\"Ratio\":2.0685,"
      "\"Knee dB\":18,\"Attack\":17.128,\"Release\":69.466,"
      "\"Auto Makeup Gain\":true,\"Lookahead\":0},\"version\":\"13.0.0\"}")));
  EXPECT_NEAR(compressor.getParameters().at(2).getPlainValue(), -17.26f, 1e-3f);
  CompressorProcessor copy;
  ASSERT_TRUE(copy.setState(compressor.getState()));
  EXPECT_EQ(copy.getState(), compressor.getState());
  EXPECT_FALSE(copy.setState(dynamicsDocument("[]")));
  EXPECT_FALSE(copy.setState(
      dynamicsDocument("{\"parameters\":{\"Ratio\":\"loud\"},\"version\":"
                       "\"13.0.0\"}")));
  EXPECT_FALSE(copy.setState(dynamicsDocument("{\"parameters\"")));
}

TEST(GateProcessorUtilitiesTest, SettingsChoicesAndSmoothers) {
  using namespace GateProcessorUtilities;
  const GateParameterSettings settings = createParameterSettings();
  ASSERT_EQ(settings.parameters.size(), 8u);
  EXPECT_EQ(settings.parameters.at(settings.lookAheadIndex).getName(),
            "Look Ahead");
  EXPECT_EQ(settings.externalSidechainIndex, 7);
  const GateSettings read = readSettings(settings);
  EXPECT_FLOAT_EQ(read.thresholdDb, -12.0f);
  EXPECT_FLOAT_EQ(read.hysteresisDb, 3.0f);
  EXPECT_FLOAT_EQ(read.attackMs, 3.5f);
  EXPECT_FLOAT_EQ(read.holdMs, 10.0f);
  EXPECT_FLOAT_EQ(read.releaseMs, 15.0f);
  EXPECT_FLOAT_EQ(read.noiseFloorDb, -40.0f);
  EXPECT_FLOAT_EQ(read.lookaheadMs, 1.5f);

  const struct {
    int32_t index;
    const char* text;
    float ms;
  } choices[] = {{0, "0 ms", 0.0f},
                 {1, "1.5 ms", 1.5f},
                 {2, "10 ms", 10.0f},
                 {5, "Unknown", 0.0f},
                 {-1, "Unknown", 0.0f}};
  for (const auto& c : choices) {
    EXPECT_EQ(lookAheadChoiceText(c.index), c.text);
    EXPECT_EQ(lookAheadMs(c.index), c.ms);
  }
  const struct {
    const char* text;
    int32_t index;
  } parses[] = {{"1.5 ms", 1}, {"10 ms", 2}, {"0 ms", 0},
                {"10ms", 0},   {"5 ms", 0},  {"", 0}};
  for (const auto& p : parses) {
    EXPECT_EQ(lookAheadChoiceIndex(p.text), p.index) << p.text;
  }

  GateSmoothers smoothers;
  smoothers.setCoefficients(50.0f, 48000.0);
  EXPECT_NEAR(smoothers.smoothers[0].coefficient, 0.99958336f, 1e-7f);
  GateSettings start;
  smoothers.start(start);
  GateSettings target;
  target.thresholdDb = 0.0f;
  target.lookaheadMs = 10.0f;
  const GateSettings next = smoothers.step(target);
  EXPECT_NEAR(next.thresholdDb, -12.0f * 0.99958336f, 1e-5f);
  EXPECT_EQ(next.hysteresisDb, 3.0f);
  EXPECT_EQ(next.lookaheadMs, 10.0f);
}

TEST(GateDetectorTest, HysteresisSequence) {
  // Near-instant ballistics: the level follows the key each sample.
  GateDetector detector(-12.0f, 3.0f);
  detector.setAttackTime(1e-4f);
  detector.setReleaseTime(1e-4f);
  detector.setSampleRate(48000.0);
  EXPECT_TRUE(detector.isBelow());
  const auto db = [](float v) { return std::pow(10.0f, v / 20.0f); };
  const struct {
    float levelDb;
    float open;
  } sequence[] = {
      {-14.0f, 0.0f},  // below the threshold, coming from below
      {-14.0f, 1.0f},  // the flag was cleared: the lower edge applies
      {-14.0f, 1.0f}, {-14.9f, 1.0f}, {-15.5f, 0.0f},  // under -15 closes
      {-14.0f, 0.0f},  // the flag is set again: -12 dB is needed
      {-14.0f, 1.0f}, {-16.0f, 0.0f}, {-11.0f, 1.0f},  // above -12 opens
  };
  for (const auto& step : sequence) {
    EXPECT_EQ(detector.process(db(step.levelDb)), step.open) << step.levelDb;
  }
  detector.reset();
  EXPECT_EQ(detector.level(), 0.0f);
  EXPECT_TRUE(detector.isBelow());
  EXPECT_EQ(detector.process(db(-11.0f)), 1.0f);
  EXPECT_EQ(detector.process(std::nanf("")), 0.0f);
  EXPECT_TRUE(std::isfinite(detector.level()));
}

TEST(GateDetectorTest, CoefficientsFollowTimesAndRate) {
  GateDetector detector(-12.0f, 3.0f);
  EXPECT_EQ(detector.attackTime(), 5.0f);
  EXPECT_EQ(detector.releaseTime(), 100.0f);
  detector.setSampleRate(48000.0);
  EXPECT_NEAR(detector.attackCoefficient(), std::exp(-1000.0 / 240000.0), 1e-7);
  EXPECT_NEAR(detector.releaseCoefficient(), std::exp(-1000.0 / 4800000.0),
              1e-7);
  detector.setAttackTime(3.5f);
  EXPECT_NEAR(detector.attackCoefficient(), std::exp(-1000.0 / 168000.0), 1e-7);
}

TEST(GateProcessorTest, NoiseFloorZeroIsAPureLookaheadDelay) {
  GateProcessor gate(5.0f, 100.0f);
  configureChannels(gate, {1, 1}, {1});
  setPlain(gate, "Noise Floor dB", 0.0f);
  gate.prepare(128, 48000.0);
  EXPECT_EQ(gate.getLatencySamples(), 72);
  EXPECT_EQ(gate.getTailSamples(), 72);
  // Loud and quiet parts, so the gate opens and closes on the way.
  std::vector<float> x = dynamicsNoise(4096, 0.8f);
  for (size_t i = 1500; i < 3000; ++i) {
    x[i] *= 0.001f;
  }
  const std::vector<float> silence(x.size(), 0.0f);
  const auto y = runBlocks(gate, {x, silence}, 1, 128);
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(y[0][i], i < 72 ? 0.0f : x[i - 72]) << i;
  }
}

TEST(GateProcessorTest, OpensOnLoudAndHoldsQuietAtTheFloor) {
  struct Case {
    float level;
    bool external;
    float expected;
  };
  // Threshold -12 dB, floor -40 dB (x 0.01): -6 dB opens, -40 dB stays
  // closed, an external sidechain that is not active keys silence.
  const Case cases[] = {
      {0.5f, false, 0.5f},
      {0.01f, false, 0.0001f},
      {0.5f, true, 0.005f},
  };
  for (const Case& c : cases) {
    GateProcessor gate(5.0f, 100.0f);
    configureChannels(gate, {2, 2}, {2});
    if (c.external) {
      setText(gate, "Use External Sidechain", "true");
    }
    gate.prepare(480, 48000.0);
    const std::vector<float> x(9600, c.level);
    const std::vector<float> silence(x.size(), 0.0f);
    const auto y = runBlocks(gate, {x, x, silence, silence}, 2, 480);
    EXPECT_NEAR(y[0].back(), c.expected, c.expected * 1e-3f) << c.level;
    EXPECT_EQ(y[0].back(), y[1].back());
  }
}

TEST(GateProcessorTest, SidechainKeyOpensThenHoldsAndReleases) {
  // A mono main input at 0.5 keyed by an active sidechain that is loud for
  // 100 ms, then silent. The detector's level falls by its 100 ms release:
  // below -15 dB about 103 ms after the key stops; then 10 ms of hold and
  // 15 ms of release to the -40 dB floor.
  GateProcessor gate(5.0f, 100.0f);
  AudioBusesConfiguration configuration =
      gate.getAudioBuses().getActiveConfiguration();
  configuration.inputs[0].audioChannelsLayout = AudioChannelsLayout::mono();
  configuration.inputs[1].audioChannelsLayout = AudioChannelsLayout::mono();
  configuration.inputs[1].isActive = true;
  configuration.outputs[0].audioChannelsLayout = AudioChannelsLayout::mono();
  ASSERT_TRUE(gate.setAudioBusesConfiguration(configuration));
  setText(gate, "Use External Sidechain", "true");
  setText(gate, "Look Ahead", "0 ms");
  gate.prepare(480, 48000.0);
  const std::vector<float> x(24000, 0.5f);
  std::vector<float> key(x.size(), 0.0f);
  std::fill(key.begin(), key.begin() + 4800, 0.5f);
  const auto y = runBlocks(gate, {x, key}, 1, 480);
  const auto gainAt = [&](double ms) {
    return y[0][static_cast<size_t>(ms * 48.0)] / 0.5f;
  };
  EXPECT_NEAR(gainAt(0.0), 0.01f, 1e-3f);    // closed before the attack
  EXPECT_NEAR(gainAt(50.0), 1.0f, 1e-3f);    // open
  EXPECT_NEAR(gainAt(190.0), 1.0f, 1e-3f);   // the detector still open
  EXPECT_NEAR(gainAt(210.0), 1.0f, 1e-3f);   // holding
  EXPECT_LT(gainAt(225.0), 0.9f);            // releasing
  EXPECT_NEAR(gainAt(260.0), 0.01f, 1e-4f);  // at the floor
  EXPECT_NEAR(gainAt(490.0), 0.01f, 1e-4f);
}

TEST(GateProcessorTest, LookAheadChoiceTexts) {
  const struct {
    const char* text;
    int32_t latency;
  } cases[] = {{"10 ms", 480}, {"10ms", 0}, {"1.5 ms", 72}, {"0 ms", 0}};
  for (const auto& c : cases) {
    GateProcessor gate(5.0f, 100.0f);
    const std::string document =
        std::string("{\"parameters\":{\"Look Ahead\":\"") + c.text +
        "\"},\"version\":\"13.0.0\"}";
    ASSERT_TRUE(gate.setState(dynamicsDocument(document)));
    gate.prepare(480, 48000.0);
    EXPECT_EQ(gate.getLatencySamples(), c.latency) << c.text;
  }
}

TEST(GateProcessorTest, RefusesRatesAndBlocksItCannotServe) {
  GateProcessor gate(5.0f, 100.0f);
  for (double rate : {0.0, -48000.0, std::nan("")}) {
    try {
      gate.prepare(64, rate);
      ADD_FAILURE() << rate;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Sample rate must be > 0");
    }
  }
  Core::Block input(4, 8);
  Core::Block output(2, 8);
  output.audio.getArrayOfChannels()[0][1] = 0.5f;
  gate.process(input, output);
  EXPECT_EQ(output.audio.getSample(0, 1), 0.5f);
  gate.prepare(8, 48000.0);
  Core::Block narrow(1, 8);
  narrow.context.numSamples = 100;
  gate.process(narrow, output);
  gate.process(input, narrow);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
