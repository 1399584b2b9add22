#include "voice/dsp/loudness_normalizer_processor.h"

#include <math.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "voice/base/nbr_audio_frame.h"

namespace nbr {
namespace {

constexpr float kLoudnormTestPi = 3.14159265358979f;

// A frame of a 1 kHz sine (same on every channel) starting at sample `t`.
NBRAudioFrame LoudnormFrame(int rate,
                            size_t channels,
                            size_t n,
                            float amp,
                            size_t t) {
  NBRAudioFrame f;
  f.set_sample_rate_hz(rate);
  f.set_num_channels(channels);
  f.Reserve(n * channels * 2);
  f.set_samples_per_channel(n);
  int16_t* d = f.mutable_data();
  for (size_t i = 0; i < n; ++i) {
    const float v = amp * 32767.0f *
                    sinf(2 * kLoudnormTestPi * 1000 *
                         static_cast<float>(t + i) / static_cast<float>(rate));
    for (size_t c = 0; c < channels; ++c) {
      d[i * channels + c] = static_cast<int16_t>(v);
    }
  }
  return f;
}

TEST(LoudnessNormalizerProcessorTest, CreationAppliesTheDefaults) {
  std::unique_ptr<LoudnessNormalizerProcessor> p =
      CreateLoudnessNormalizer(16000, 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->config()->target_loudness, -16);
  EXPECT_EQ(p->config()->noise_level, -40);
  EXPECT_EQ(p->config()->window_duration, 30);
  EXPECT_EQ(p->buffer_frames(), 1024);
  EXPECT_NEAR(p->limiter_param(2), 0.0002f, 1e-6f);
  EXPECT_NEAR(p->limiter_param(3), 0.3f, 1e-3f);
  EXPECT_EQ(CreateLoudnessNormalizer(0, 1), nullptr);
  EXPECT_EQ(CreateLoudnessNormalizer(16000, 0), nullptr);
}

TEST(LoudnessNormalizerProcessorTest, FormatChangeRebuildsInTheSameCall) {
  std::unique_ptr<LoudnessNormalizerProcessor> p =
      CreateLoudnessNormalizer(16000, 1);
  LoudnormConfig config = *p->config();
  config.target_loudness = -20;
  p->set_config(config);
  // A full-scale stereo 48 kHz sine: the new limiter (1 ms attack) pulls its
  // peaks down within the frame.
  NBRAudioFrame f = LoudnormFrame(48000, 2, 480, 1.0f, 0);
  p->process(&f);
  EXPECT_EQ(p->sample_rate(), 48000);
  EXPECT_EQ(p->channels(), 2);
  int16_t peak = 0;
  for (size_t i = 240; i < 960; ++i) {
    peak = std::max<int16_t>(peak, static_cast<int16_t>(abs(f.data()[i])));
  }
  EXPECT_LT(peak, 31000);
  EXPECT_GT(peak, 28000);
  // The limiter runs with its own defaults, the AGC with the stored record.
  EXPECT_NEAR(p->limiter_param(2), 0.001f, 1e-6f);
  EXPECT_NEAR(p->limiter_param(3), 0.05f, 1e-4f);
  EXPECT_EQ(p->config()->target_loudness, -20);
}

TEST(LoudnessNormalizerProcessorTest, LongFramesGrowTheBuffers) {
  std::unique_ptr<LoudnessNormalizerProcessor> p =
      CreateLoudnessNormalizer(16000, 1);
  NBRAudioFrame f = LoudnormFrame(16000, 1, 2048, 0.1f, 0);
  p->process(&f);
  EXPECT_EQ(p->buffer_frames(), 2048);
  // Quiet input, gain 1 at first: the samples come back as they went in.
  NBRAudioFrame g = LoudnormFrame(16000, 1, 2048, 0.1f, 0);
  EXPECT_EQ(f.data()[100], g.data()[100]);
}

TEST(LoudnessNormalizerProcessorTest, WindowSlotTouchesTheAgcOnlyOnChange) {
  std::unique_ptr<LoudnessNormalizerProcessor> p =
      CreateLoudnessNormalizer(16000, 1);
  for (size_t t = 0; t < 16000 * 3; t += 160) {
    NBRAudioFrame f = LoudnormFrame(16000, 1, 160, 0.9f, t);
    p->process(&f);
  }
  const float gain = p->agc_gain();
  EXPECT_LT(gain, 0.9f);
  LoudnormConfig config = *p->config();
  config.window_duration = 30;
  p->set_config(config);
  EXPECT_EQ(p->agc_gain(), gain);
  config.window_duration = 10;
  p->set_config(config);
  EXPECT_EQ(p->agc_window(), 10.0f);
  EXPECT_EQ(p->agc_gain(), 1.0f);
}

TEST(LoudnessNormalizerProcessorTest, QuietVoiceIsRaisedTowardTheTarget) {
  std::unique_ptr<LoudnessNormalizerProcessor> p =
      CreateLoudnessNormalizer(16000, 1);
  double in_energy = 0, out_energy = 0;
  for (size_t t = 0; t < 16000 * 8; t += 160) {
    NBRAudioFrame f = LoudnormFrame(16000, 1, 160, 0.02f, t);
    const bool late = t >= 16000 * 7;
    for (size_t i = 0; late && i < 160; ++i) {
      in_energy += static_cast<double>(f.data()[i]) * f.data()[i];
    }
    p->process(&f);
    for (size_t i = 0; late && i < 160; ++i) {
      out_energy += static_cast<double>(f.data()[i]) * f.data()[i];
    }
  }
  // About -35 dB against a -16 dB target: after 7 s at 3 dB/s the gain has
  // passed 18 dB and is still rising.
  const double gain_db = 10 * log10(out_energy / in_energy);
  EXPECT_GT(gain_db, 17.0);
  EXPECT_LT(gain_db, 20.5);
}

TEST(LoudnessNormalizerProcessorTest, FramesItCannotTakeAreLeftAlone) {
  std::unique_ptr<LoudnessNormalizerProcessor> p =
      CreateLoudnessNormalizer(16000, 1);
  NBRAudioFrame f = LoudnormFrame(16000, 1, 100, 1.0f, 0);
  f.set_samples_per_channel(1000);  // beyond its store
  p->process(&f);
  f.set_samples_per_channel(100);
  NBRAudioFrame g = LoudnormFrame(16000, 1, 100, 1.0f, 0);
  EXPECT_EQ(f.data()[50], g.data()[50]);
  p->process(nullptr);
}

TEST(LoudnessNormalizerProcessorTest, ConfigurationWhileProcessing) {
  std::unique_ptr<LoudnessNormalizerProcessor> p =
      CreateLoudnessNormalizer(16000, 1);
  std::atomic<bool> done{false};
  std::thread config([&] {
    for (int i = 0; i < 300; ++i) {
      LoudnormConfig c;
      c.target_loudness = -16 - i % 5;
      c.window_duration = i % 2 ? 10 : 30;
      p->set_config(c);
    }
    done = true;
  });
  size_t t = 0;
  while (!done.load() || t < 16000) {
    // Alternating formats make the processor rebuild under the lock.
    const bool wide = (t / 160) % 3 == 0;
    NBRAudioFrame f = LoudnormFrame(wide ? 48000 : 16000, wide ? 2 : 1,
                                    wide ? 480 : 160, 0.3f, t);
    p->process(&f);
    t += 160;
  }
  config.join();
}

}  // namespace
}  // namespace nbr
