#include "voice/dsp/loudness_gain_processor.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "voice/base/nbr_audio_frame.h"

namespace nbr {
namespace {

TEST(LoudnessGainProcessorTest, GainTable) {
  struct Case {
    float measured;
    int16_t in;
    int16_t out;
  } cases[] = {
      {1.0f, 1000, 1000},        // unknown: unchanged
      {0.5f, 1000, 1000},        // above 0: unchanged
      {-20.0f, 1000, 1000},      // at the target
      {-20.0f, -32768, -32767},  // factor 1 still keeps -32767
      {-26.0f, 1000, 1995},      // +6 dB
      {-30.0f, 1000, 1995},      // +10 dB limited to +6 dB (1.9953)
      {-30.0f, 10000, 19952},    //
      {-5.0f, 1000, 251},        // -15 dB limited to -12 dB (0.2512)
      {-5.0f, 10000, 2511},      //
      {-30.0f, 30000, 32767},    // saturated
      {-30.0f, -30000, -32767},
  };
  for (const Case& c : cases) {
    std::unique_ptr<LoudnessGainProcessor> stage =
        CreateLoudnessGainProcessor();
    stage->set_loudness(c.measured);
    std::vector<int16_t> samples(4, c.in);
    stage->process_samples(samples.data(), 2, 2);
    EXPECT_EQ(samples[3], c.out) << c.measured << " " << c.in;
    EXPECT_EQ(samples[0], c.out);
  }
}

TEST(LoudnessGainProcessorTest, ConfigTakesTheAuxValuesAndFramesWork) {
  std::unique_ptr<LoudnessGainProcessor> stage = CreateLoudnessGainProcessor();
  EXPECT_EQ(stage->loudness(), 1.0f);
  VaeLoudnormSettings settings;
  settings.aux_target_loudness = -10;
  settings.aux_max_gain = 3;
  settings.aux_min_gain = -3;
  settings.vocal_max_gain = 40;  // not the aux field
  stage->set_config(settings);
  stage->set_loudness(-30.0f);
  EXPECT_EQ(stage->loudness(), -30.0f);
  NBRAudioFrame frame;
  frame.set_sample_rate_hz(48000);
  frame.set_num_channels(2);
  frame.Reserve(480 * 2 * 2);
  frame.set_samples_per_channel(480);
  for (int i = 0; i < 960; ++i) {
    frame.mutable_data()[i] = 1000;
  }
  stage->process_frame(&frame);
  EXPECT_EQ(frame.data()[0], 1412);  // +3 dB, truncated
  EXPECT_EQ(frame.data()[959], 1412);
  // A layout beyond the store is left alone.
  frame.set_samples_per_channel(4800);
  stage->process_frame(&frame);
  frame.set_samples_per_channel(480);
  EXPECT_EQ(frame.data()[0], 1412);
  stage->process_frame(nullptr);
  stage->set_loudness(NAN);
  EXPECT_EQ(stage->loudness(), -30.0f);
}

TEST(LoudnessGainProcessorTest, SettingsChangeWhileFramesAreProcessed) {
  std::unique_ptr<LoudnessGainProcessor> stage = CreateLoudnessGainProcessor();
  std::atomic<bool> done{false};
  std::thread config([&] {
    VaeLoudnormSettings s;
    for (int i = 0; i < 2000; ++i) {
      s.aux_target_loudness = -20 + i % 7;
      stage->set_config(s);
      stage->set_loudness(-25.0f - static_cast<float>(i % 5));
    }
    done = true;
  });
  std::vector<int16_t> samples(960);
  int frames = 0;
  while (!done.load() || frames < 10) {
    std::fill(samples.begin(), samples.end(), 1000);
    stage->process_samples(samples.data(), 2, 480);
    // One gain per call: every sample of a call is the same.
    for (int16_t s : samples) {
      ASSERT_EQ(s, samples[0]);
    }
    ++frames;
  }
  config.join();
}

}  // namespace
}  // namespace nbr
