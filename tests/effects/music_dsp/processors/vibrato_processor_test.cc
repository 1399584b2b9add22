#include "effects/music_dsp/processors/vibrato_processor.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "tests/effects/music_dsp/processors/processor_test_blocks.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using processor_test::addChange;

TEST(VibratoProcessorTest, ParametersLatencyAndState) {
  VibratoProcessor vibrato;
  EXPECT_EQ(vibrato.getName(), "Vibrato");
  EXPECT_EQ(processor_test::stateText(vibrato.getState()),
            "{\"parameters\":{\"Bypass\":false,\"Depth Semitone\":0.5,"
            "\"Rate Hz\":4.0,\"Wetness\":1.0},\"version\":\"13.0.0\"}");
  vibrato.prepare(480, 48000.0);
  EXPECT_EQ(vibrato.getLatencySamples(), 960);
  EXPECT_EQ(vibrato.getTailSamples(), 0);
  vibrato.prepare(480, 44100.0);
  EXPECT_EQ(vibrato.getLatencySamples(), 882);
}

TEST(VibratoProcessorTest, WetnessGlidesWithAFiftyMillisecondConstant) {
  VibratoProcessor vibrato;
  vibrato.prepare(2400, 48000.0);
  Core::Block input(1, 2400);
  Core::Block output(1, 2400);
  for (int b = 0; b < 10; ++b) {
    vibrato.process(input, output);
  }
  EXPECT_EQ(vibrato.currentSettings().wetness, 1.0f);
  addChange(vibrato, input, "Wetness", 0.0f);
  vibrato.process(input, output);
  // One time constant: 1/e of the way left, not at once.
  EXPECT_NEAR(vibrato.currentSettings().wetness, std::exp(-1.0f), 2e-3f);
  EXPECT_NEAR(vibrato.engine().wetness(), std::exp(-1.0f), 2e-3f);
  input.parameterChanges.clear();
  vibrato.process(input, output);
  EXPECT_NEAR(vibrato.currentSettings().wetness, std::exp(-2.0f), 2e-3f);
}

TEST(VibratoProcessorTest, RateAndDepthReachTheEngineEveryFrame) {
  VibratoProcessor vibrato;
  vibrato.prepare(480, 48000.0);
  Core::Block input(2, 480);
  Core::Block output(2, 480);
  addChange(vibrato, input, "Rate Hz", 6.0f);
  addChange(vibrato, input, "Depth Semitone", 1.81f);
  vibrato.process(input, output);
  EXPECT_FLOAT_EQ(vibrato.engine().rate(), 6.0f);
  EXPECT_NEAR(vibrato.engine().depth(), 1.81f, 1e-5f);
  EXPECT_NEAR(vibrato.engine().depthMs(), DSP::vibratoDepthMs(6.0f, 1.81f),
              1e-4f);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
