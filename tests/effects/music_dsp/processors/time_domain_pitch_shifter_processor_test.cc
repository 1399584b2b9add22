#include "effects/music_dsp/processors/time_domain_pitch_shifter_processor.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/effects/music_dsp/processors/processor_test_blocks.h"

namespace Melodan::VuzezAVO::Processors {
namespace {

using processor_test::render;
using processor_test::setPlain;
using processor_test::testSignal;

TEST(TimeDomainPitchShifterProcessorTest, ParametersLatencyAndState) {
  TimeDomainPitchShifterProcessor shifter(1024, 256, true, 2.0f);
  EXPECT_EQ(shifter.getName(), "TimeDomainPitchShifter");
  EXPECT_EQ(shifter.getLatencySamples(), 2050);
  EXPECT_EQ(shifter.getTailSamples(), 2050);
  EXPECT_EQ(processor_test::stateText(shifter.getState()),
            "{\"parameters\":{\"Bypass\":false,\"Interpolation Mode\":"
            "\"Lagrange4\",\"Mode\":\"Moderate\",\"Mono Input\":true,"
            "\"Pitch Ratio\":1.0},\"version\":\"13.0.0\"}");
  TimeDomainPitchShifterProcessor stereo(1024, 256, false, 2.0f);
  EXPECT_FALSE(findParameterByName(stereo, "Mono Input")->getBoolValue());
  // Bypassed, the latency stays the engine's.
  setPlain(shifter, "Bypass", 1.0f);
  EXPECT_EQ(shifter.getLatencySamples(), 2050);
}

TEST(TimeDomainPitchShifterProcessorTest, ChoiceTextsFallBackToFixedValues) {
  TimeDomainPitchShifterProcessor shifter(1024, 256, true, 2.0f);
  Parameter& interpolation =
      *findParameterByName(shifter, "Interpolation Mode");
  Parameter& mode = *findParameterByName(shifter, "Mode");
  const struct {
    Parameter* parameter;
    const char* text;
    int32_t index;
  } cases[] = {
      {&interpolation, "Lagrange4", 1},
      {&interpolation, "lagrange4", 2},
      {&interpolation, "Lanczos32", 5},
      {&interpolation, "", 2},
      {&mode, "UltraHighQuality", 3},
      {&mode, "fastest", 1},
      {&mode, "Fastest", 0},
      {&mode, "Best", 1},
  };
  for (const auto& c : cases) {
    c.parameter->setValueFromText(c.text);
    EXPECT_EQ(c.parameter->getIntValue(), c.index) << c.text;
  }
  EXPECT_EQ(interpolation.toText(1.0f), "Lanczos32");
}

TEST(TimeDomainPitchShifterProcessorTest, StereoChannelsRunTheirOwnEngines) {
  // Ratio 1, mono input off: each channel is its own engine's output, so
  // channel 1 equals a mono run of channel 1's signal.
  TimeDomainPitchShifterProcessor stereo(1024, 256, false, 2.0f);
  stereo.prepare(480, 48000.0);
  const auto both = render(stereo, 2, 2, 480, 20, [](int32_t c, int64_t n) {
    return testSignal(c, n);
  });
  TimeDomainPitchShifterProcessor mono(1024, 256, true, 2.0f);
  mono.prepare(480, 48000.0);
  processor_test::setMainLayouts(mono, 1, 1);
  const auto right = render(
      mono, 1, 1, 480, 20, [](int32_t, int64_t n) { return testSignal(1, n); });
  EXPECT_EQ(both[1], right[0]);
  // With mono input on, a stereo input is averaged into engine 1 and both
  // outputs carry the same signal.
  TimeDomainPitchShifterProcessor summed(1024, 256, true, 2.0f);
  summed.prepare(480, 48000.0);
  const auto same = render(summed, 2, 2, 480, 20, [](int32_t c, int64_t n) {
    return testSignal(c, n);
  });
  EXPECT_EQ(same[0], same[1]);
  TimeDomainPitchShifterProcessor mean(1024, 256, true, 2.0f);
  mean.prepare(480, 48000.0);
  processor_test::setMainLayouts(mean, 1, 1);
  const auto meanRun = render(mean, 1, 1, 480, 20, [](int32_t, int64_t n) {
    return (testSignal(0, n) + testSignal(1, n)) / 2.0f;
  });
  EXPECT_EQ(same[0], meanRun[0]);
}

}  // namespace
}  // namespace Melodan::VuzezAVO::Processors
