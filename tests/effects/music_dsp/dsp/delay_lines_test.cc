#include "effects/music_dsp/dsp/delay_lines.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

TEST(AudioDelayLineTest, DelaysByItsLength) {
  AudioDelayLine line(3);
  const float expected[] = {0, 0, 0, 1, 2};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(line.process(static_cast<float>(i + 1)), expected[i]);
  AudioDelayLine empty;
  EXPECT_EQ(empty.process(7.5f), 7.5f);
}

TEST(AudioDelayLineTest, BlockInPlaceAndResize) {
  AudioDelayLine line(2);
  float block[4] = {1, 2, 3, 4};
  line.process(block, block, 4);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(block[2], 1);
  EXPECT_EQ(block[3], 2);
  // Holds 3 (slot 0) and 4 (slot 1); growing keeps them and restarts at 0.
  line.setLength(4);
  EXPECT_EQ(line.length(), 4);
  const float grown[] = {3, 4, 0, 0};
  for (float want : grown)
    EXPECT_EQ(line.process(9.0f), want);
  line.clear();
  EXPECT_EQ(line.process(1.0f), 0.0f);
}

TEST(AudioDelayLineTest, NegativeLengthIsRefusedAndKeepsTheLine) {
  AudioDelayLine line(2);
  try {
    line.setLength(-1);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "AudioDelayLine can't have length < 0");
  }
  EXPECT_EQ(line.length(), 2);
  EXPECT_THROW(AudioDelayLine(-5), std::invalid_argument);
}

TEST(InterpolatingDelayLineTest, FractionalReads) {
  InterpolatingDelayLine line(8);
  // Newest stored sample 0, input 1: three quarters of the way to the input.
  EXPECT_FLOAT_EQ(line.readAtDelay(1.0f, 0.25), 0.75f);
  line.write(2.0f);
  line.write(4.0f);
  EXPECT_FLOAT_EQ(line.readAtDelay(0.0f, 1.0), 4.0f);
  EXPECT_FLOAT_EQ(line.readAtDelay(0.0f, 1.5), 3.0f);
  EXPECT_FLOAT_EQ(line.readAtDelay(0.0f, 2.0), 2.0f);
  EXPECT_FLOAT_EQ(line.readAtDelay(9.0f, 0.0), 9.0f);
}

TEST(InterpolatingDelayLineTest, OutOfRangeDelaysStayInsideTheArray) {
  InterpolatingDelayLine line(8);
  for (int i = 0; i < 8; ++i)
    line.write(static_cast<float>(i + 1));  // slots hold 1..8, write index 0
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // d >= L reads the oldest slot (the one about to be overwritten).
  EXPECT_FLOAT_EQ(line.readAtDelay(0.0f, 8.0), 1.0f);
  EXPECT_FLOAT_EQ(line.readAtDelay(0.0f, 1e9), 1.0f);
  EXPECT_FLOAT_EQ(
      line.readAtDelay(0.0f, std::numeric_limits<double>::infinity()), 1.0f);
  EXPECT_FLOAT_EQ(line.readAtDelay(5.0f, nan), 5.0f);
  EXPECT_FLOAT_EQ(line.readAtDelay(5.0f, -3.0), 5.0f);
  line.setDelay(nan);
  EXPECT_EQ(line.tapPosition(), 0.0);
  EXPECT_FLOAT_EQ(line.readAtPosition(8.5), line.readAtPosition(0.5));
  EXPECT_FLOAT_EQ(line.readAtPosition(-0.5), line.readAtPosition(7.5));
}

TEST(InterpolatingDelayLineTest, FeedbackRepeatsHalving) {
  const int32_t length = 8;
  InterpolatingDelayLine line(length, length / 2);
  line.setFeedback(0.5f);
  std::vector<float> out;
  for (int i = 0; i < 20; ++i)
    out.push_back(line.write(i == 0 ? 1.0f : 0.0f));
  for (int i = 0; i < 20; ++i) {
    float want = 0.0f;
    if (i > 0 && i % 4 == 0)
      want = std::pow(0.5f, static_cast<float>(i / 4 - 1));
    EXPECT_FLOAT_EQ(out[i], want) << i;
  }
}

TEST(InterpolatingDelayLineTest, SettersClamp) {
  InterpolatingDelayLine line(16);
  line.setFeedback(1.5f);
  EXPECT_EQ(line.feedback(), 1.0f);
  line.setFeedback(-2.0f);
  EXPECT_EQ(line.feedback(), 0.0f);
  line.setFeedback(std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(line.feedback(), 0.0f);
  line.setDelay(-3.0);
  EXPECT_EQ(line.tapPosition(), line.writeIndex());
  line.setDelay(5.0);
  EXPECT_DOUBLE_EQ(line.currentDelay(), 5.0);
  FixedLengthInterpolatingDelayLine echo;
  EXPECT_EQ(echo.length(), 220500);
  EXPECT_DOUBLE_EQ(echo.tapPosition(), 220499.0);
  EXPECT_DOUBLE_EQ(echo.currentDelay(), 1.0);
}

TEST(ModulatedDelayLineTest, OscillatorAndClamp) {
  ModulatedDelayLine line(64);
  ASSERT_EQ(line.oscillatorTable.size(), 256u);
  line.maximumDelaySamples = 2.0f;
  line.depthSamples = 4.0f;
  line.phase = 0.25f;  // oscillator at +1
  EXPECT_NEAR(line.oscillatorValue(), 1.0f, 1e-6);
  EXPECT_EQ(line.modulatedDelay(), 0.0);
  EXPECT_TRUE(line.delayClamped);
  line.phaseIncrement = 0.8f;
  line.advancePhase();
  EXPECT_NEAR(line.phase, 0.05f, 1e-6);
  ModulatedDelayLine copy = line;
  EXPECT_EQ(copy.phase, line.phase);
  EXPECT_TRUE(copy.delayClamped);
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
