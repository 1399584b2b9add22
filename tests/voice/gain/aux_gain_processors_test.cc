#include <cmath>
#include <vector>

#include "gtest/gtest.h"
#include "voice/gain/audio_delay_processor.h"
#include "voice/gain/loudness_gain_processor.h"

namespace nbr {
namespace {

TEST(LoudnessGainProcessorTest, GainTable) {
  struct Case {
    float measured;
    int16_t in;
    int16_t out;
  } cases[] = {
      {1.0f, 1000, 1000},    // not measured: unchanged
      {0.5f, 1000, 1000},    // above 0: unchanged
      {-20.0f, 1000, 1000},  // at the target
      {-26.0f, 1000, 1995},  // +6 dB
      {-40.0f, 1000, 1995},  // +20 dB wanted, +6 dB maximum
      {-8.0f, 1000, 251},    // -12 dB
      {0.0f, 1000, 251},     // -20 dB wanted, -12 dB minimum
      {-40.0f, 30000, 32767}, {-40.0f, -30000, -32767},
  };
  for (const Case& c : cases) {
    LoudnessGainProcessor stage;
    stage.SetMeasured(c.measured);
    std::vector<int16_t> samples(4, c.in);
    stage.Process(samples.data(), 2, 2);
    EXPECT_NEAR(samples[3], c.out, 1) << c.measured << " " << c.in;
  }
}

TEST(LoudnessGainProcessorTest, ConfigureTakesTheAuxValues) {
  LoudnessGainProcessor stage;
  VaeLoudnormSettings settings;
  settings.aux_target_loudness = -10;
  settings.aux_max_gain = 3;
  settings.aux_min_gain = -3;
  stage.Configure(settings);
  stage.SetMeasured(-30.0f);
  std::vector<int16_t> samples(2, 1000);
  stage.Process(samples.data(), 1, 2);
  EXPECT_NEAR(samples[0], 1413, 1);  // +3 dB
  EXPECT_FLOAT_EQ(stage.Measured(), -30.0f);
}

TEST(AudioDelayProcessorTest, DelaysByTheSetTimeAcrossBlocks) {
  AudioDelayProcessor delay;
  delay.SetDelay(30);
  EXPECT_EQ(delay.Delay(), 30);
  // 48 kHz stereo: 30 ms is 1440 frames. Blocks of 480 frames count up.
  std::vector<int16_t> out;
  int16_t next = 1;
  for (int block = 0; block < 5; ++block) {
    std::vector<int16_t> samples(960);
    for (size_t i = 0; i < samples.size(); i += 2) {
      samples[i] = next;
      samples[i + 1] = static_cast<int16_t>(-next);
      ++next;
    }
    delay.Process(samples.data(), 2, 48000, 480);
    out.insert(out.end(), samples.begin(), samples.end());
  }
  for (size_t frame = 0; frame < 1440; ++frame)
    ASSERT_EQ(out[frame * 2], 0) << frame;
  EXPECT_EQ(out[1440 * 2], 1);
  EXPECT_EQ(out[1440 * 2 + 1], -1);
  EXPECT_EQ(out[2399 * 2], 960);
}

TEST(AudioDelayProcessorTest, ZeroDelayPassesThrough) {
  AudioDelayProcessor delay;
  std::vector<int16_t> samples = {1, 2, 3, 4};
  delay.Process(samples.data(), 1, 48000, 4);
  EXPECT_EQ(samples, (std::vector<int16_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace nbr
