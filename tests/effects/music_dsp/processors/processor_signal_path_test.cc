#include "effects/music_dsp/processors/processor_signal_path.h"

#include <vector>

#include "gtest/gtest.h"

namespace Melodan::VuzezAVO::Processors::SignalPath {
namespace {

// Stereo main input, stereo sidechain, stereo output.
AudioBuses signalPathBuses() {
  return AudioBusesBuilder()
      .addInputBus("Main Input", AudioBusKind::MainMonoOrStereo)
      .addInputBus("Sidechain Input", AudioBusKind::AuxMonoOrStereo)
      .addOutputBus("Main Output", AudioBusKind::MainMonoOrStereo)
      .createAudioBuses();
}

TEST(ProcessorSignalPathTest, BusViewsStayInsideTheBlock) {
  const AudioBuses buses = signalPathBuses();
  struct Case {
    int32_t blockChannels;
    int32_t blockSamples;
    int32_t contextSamples;
    int32_t bus;
    int32_t channels;  // of the view
    int32_t samples;
  };
  const Case cases[] = {
      {4, 16, 16, 0, 2, 16},  // as configured
      {4, 16, 16, 1, 2, 16},
      {3, 16, 16, 1, 1, 16},  // the sidechain's second channel is missing
      {2, 16, 16, 1, 0, 0},   // no sidechain channel at all
      {1, 16, 16, 0, 1, 16},  // a mono block on the stereo main bus
      {0, 16, 16, 0, 0, 0},
      {4, 8, 64, 0, 2, 8},  // the context claims more than the buffer
      {4, 16, 4, 0, 2, 4},
      {4, 16, 16, 2, 0, 0},  // no such bus
      {4, 16, 16, -1, 0, 0},
  };
  for (const Case& c : cases) {
    Core::Block block(c.blockChannels, c.blockSamples);
    block.context.numSamples = c.contextSamples;
    const Core::AudioBufferView view = boundedBusView(buses, block, 0, c.bus);
    EXPECT_EQ(view.numChannels, c.channels)
        << c.blockChannels << " channels, bus " << c.bus;
    if (view.numChannels > 0) {
      EXPECT_EQ(view.numSamples, c.samples);
      EXPECT_EQ(view.channels,
                block.audio.getArrayOfChannels() + (c.bus == 1 ? 2 : 0));
    } else {
      EXPECT_EQ(view.channels, nullptr);
    }
  }
}

TEST(ProcessorSignalPathTest, LengthsMeansAndSmoother) {
  Core::Block input(2, 16);
  Core::Block output(2, 8);
  input.context.numSamples = 32;
  EXPECT_EQ(blockLength(input, output), 8);
  input.context.numSamples = -3;
  EXPECT_EQ(blockLength(input, output), 0);

  float a[2] = {1.0f, 3.0f};
  float b[2] = {2.0f, 5.0f};
  float* channels[2] = {a, b};
  EXPECT_EQ(channelMean({2, 2, channels}, 1), 4.0f);
  EXPECT_EQ(channelMean({1, 2, channels}, 1), 3.0f);
  EXPECT_EQ(channelMean({0, 2, nullptr}, 1), 0.0f);

  ParameterSmoother smoother{0.5f, 0.0f};
  EXPECT_EQ(smoother.step(1.0f), 0.5f);
  EXPECT_EQ(smoother.step(1.0f), 0.75f);
}

TEST(ProcessorSignalPathTest, SmoothersSettleOnTheirTargets) {
  // 20 ms and 300 ms at 48 kHz: the plain formula stays short of 1000 (at
  // about 1000.03) and of 0 (among the denormals) for ever.
  for (float coefficient : {0.99895889f, 0.99993056f}) {
    for (float start : {2000.0f, 0.5f, -3.0f}) {
      const float target = start == 2000.0f ? 1000.0f : 0.0f;
      ParameterSmoother smoother{coefficient, start};
      int steps = 0;
      while (!smoother.isSettled(target) && steps < 10000000) {
        smoother.step(target);
        ++steps;
      }
      EXPECT_EQ(smoother.state, target) << coefficient << " " << start;
      EXPECT_EQ(smoother.step(target), target);
    }
  }
}

TEST(ProcessorSignalPathTest, ChangesWithoutPointsAreSkipped) {
  Parameters parameters;
  parameters.addFloatParameter("A", Parameter::ScalingMode::Linear, 0.0f, 1.0f,
                               0.0f, 1.0f);
  Core::ParameterChanges changes(4);
  changes.addParameterChange(0, {0.0, 0.75f});
  applyBlockParameterChanges(parameters, changes);
  EXPECT_EQ(parameters.at(0).getNormalisedValue(), 0.75f);
  Core::ParameterChanges empty(4);
  ASSERT_NE(empty.appendEntry(0), nullptr);
  applyBlockParameterChanges(parameters, empty);
  EXPECT_EQ(parameters.at(0).getNormalisedValue(), 0.75f);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors::SignalPath
