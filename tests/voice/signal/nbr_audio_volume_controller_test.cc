#include "voice/signal/nbr_audio_volume_controller.h"

#include <float.h>
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace nbr {
namespace {

// `frames` interleaved frames; channel `loud` carries a 500 Hz sine of
// `amplitude`, the others a quarter of it.
std::vector<int16_t> VolumeTestFrame(int rate,
                                     size_t channels,
                                     size_t loud,
                                     double amplitude,
                                     size_t start = 0) {
  const size_t frames = static_cast<size_t>(rate / 100);
  std::vector<int16_t> s(frames * channels);
  for (size_t i = 0; i < frames; ++i) {
    const double v = sin(2 * M_PI * 500.0 * (start + i) / rate);
    for (size_t c = 0; c < channels; ++c)
      s[i * channels + c] = static_cast<int16_t>(
          lround((c == loud ? amplitude : amplitude / 4) * v));
  }
  return s;
}

TEST(NBRAudioVolumeControllerTest, GainsAtMostOneRoundAndSaturate) {
  struct Case {
    float gain;
    int16_t in;
    int16_t out;
  };
  const Case cases[] = {
      {0.5f, 32767, 16384}, {0.5f, -32768, -16384}, {0.5f, 3, 2},
      {0.5f, -3, -2},       {-1.0f, 1000, 0},       {0.0f, -1000, 0},
      {1.0f, 1234, 1234},   {1.0f, -32768, -32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    NBRAudioVolumeController volume;
    volume.SetGain(c.gain);
    std::vector<int16_t> s(960, c.in);
    volume.ProcessSamples(s.data(), 480, 2, 48000);
    EXPECT_TRUE(
        std::all_of(s.begin(), s.end(), [&](int16_t v) { return v == c.out; }));
  }
  NBRAudioVolumeController volume;
  EXPECT_EQ(0.0f, volume.SetGain(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(0.0f, volume.SetGain(-2.0f));
  EXPECT_EQ(2.5f, volume.SetGain(2.5f));
  // An infinite gain saturates; silence stays silence.
  EXPECT_EQ(FLT_MAX, volume.SetGain(std::numeric_limits<float>::infinity()));
  std::vector<int16_t> mixed(960, 0);
  mixed[1] = 1;
  mixed[2] = -1;
  volume.ProcessSamples(mixed.data(), 480, 2, 48000);
  EXPECT_EQ(0, mixed[0]);
  EXPECT_EQ(0, mixed[959]);
  EXPECT_GT(mixed[1], 0);
  EXPECT_LT(mixed[2], 0);
  volume.ProcessSamples(nullptr, 480, 2, 48000);
}

TEST(NBRAudioVolumeControllerTest, QuietFramesGetOnlyTheGain) {
  NBRAudioVolumeController volume;
  volume.SetGain(1.5f);
  // Peaks of 20000 x 1.5 = 30000 stay in the identity region.
  for (int block = 0; block < 5; ++block) {
    const std::vector<int16_t> in =
        VolumeTestFrame(48000, 2, 0, 20000, 480 * block);
    std::vector<int16_t> out = in;
    volume.ProcessSamples(out.data(), 480, 2, 48000);
    for (size_t i = 0; i < in.size(); ++i) {
      const float v = in[i] * 1.5f;
      ASSERT_EQ(static_cast<int16_t>(v > 0 ? v + 0.5f : v - 0.5f), out[i]);
    }
  }
  EXPECT_EQ(0u, volume.limiter().GetGainCurveStats().look_ups_knee_region);
}

// The fraction of samples at full scale. Hard clipping pins about two
// thirds of a sine doubled from near full scale; the limiter only the
// samples at its peaks, which it scales to exactly full scale.
double PinnedShare(const std::vector<int16_t>& s,
                   size_t channels,
                   size_t channel) {
  size_t pinned = 0;
  const size_t frames = s.size() / channels;
  for (size_t i = 0; i < frames; ++i) {
    const int16_t v = s[i * channels + channel];
    if (v >= 32767 || v <= -32768)
      ++pinned;
  }
  return static_cast<double>(pinned) / frames;
}

TEST(NBRAudioVolumeControllerTest, GainTwoOnAFullScaleSineIsLimitedSmoothly) {
  NBRAudioVolumeController volume;
  volume.SetGain(2.0f);
  std::vector<int16_t> all;
  for (int block = 0; block < 50; ++block) {
    std::vector<int16_t> s = VolumeTestFrame(48000, 2, 0, 32000, 480 * block);
    volume.ProcessSamples(s.data(), 480, 2, 48000);
    all.insert(all.end(), s.begin(), s.end());
  }
  // After the first frame the limiter holds the peaks at full scale with a
  // gain, not by clipping; no step between samples (block edges included)
  // is larger than the sine's own at that gain.
  const std::vector<int16_t> steady(all.begin() + 960, all.end());
  EXPECT_LT(PinnedShare(steady, 2, 0), 0.1);
  int worst_step = 0;
  for (size_t i = 2; i < steady.size(); i += 2)
    worst_step = std::max(worst_step, std::abs(steady[i] - steady[i - 2]));
  const double sine_step = 32768.0 * 2 * M_PI * 500 / 48000;
  EXPECT_LT(worst_step, sine_step * 1.05);
  EXPECT_GT(volume.limiter().LastAudioLevel(), 60000.0f);
}

// Four channels and rates above 48 kHz go through the limiter on every
// channel: the pointer list holds four channels and the arrays 10 ms at
// 192 kHz.
TEST(NBRAudioVolumeControllerTest, LimiterOnFourChannelAndHighRateFrames) {
  struct Case {
    int rate;
    size_t channels;
    size_t loud;
  };
  const Case cases[] = {{48000, 4, 3}, {48000, 4, 0},  {48000, 3, 2},
                        {96000, 2, 1}, {192000, 2, 0}, {192000, 4, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate * 10 + static_cast<int>(c.channels));
    NBRAudioVolumeController volume;
    volume.SetGain(2.0f);
    const size_t n = static_cast<size_t>(c.rate / 100);
    std::vector<int16_t> s;
    for (int block = 0; block < 10; ++block) {
      s = VolumeTestFrame(c.rate, c.channels, c.loud, 32000, n * block);
      volume.ProcessSamples(s.data(), n, c.channels, c.rate);
    }
    EXPECT_EQ(static_cast<size_t>(c.rate), volume.limiter().sample_rate());
    EXPECT_LT(PinnedShare(s, c.channels, c.loud), 0.1);
    EXPECT_GT(volume.limiter().GetGainCurveStats().look_ups_saturation_region,
              0u);
  }
}

TEST(NBRAudioVolumeControllerTest, UnframedRatesGetTheSaturatingScaling) {
  // 22050 Hz frames are 220.5 samples per 10 ms: the limiter cannot frame
  // them, so the gain is applied and saturated as for gains below 1.
  NBRAudioVolumeController volume;
  volume.SetGain(2.0f);
  std::vector<int16_t> s(220, 20000);
  s[1] = 1000;
  s[2] = -17000;
  volume.ProcessSamples(s.data(), 220, 1, 22050);
  EXPECT_EQ(32767, s[0]);
  EXPECT_EQ(2000, s[1]);
  EXPECT_EQ(-32768, s[2]);
  EXPECT_EQ(22050, volume.sample_rate());
  // More than four channels likewise.
  std::vector<int16_t> wide(480 * 6, 100);
  volume.ProcessSamples(wide.data(), 480, 6, 48000);
  EXPECT_EQ(200, wide[480 * 6 - 1]);
}

TEST(NBRAudioVolumeControllerTest, NewRateReframesTheLimiterOnItsFirstFrame) {
  NBRAudioVolumeController volume;
  volume.SetGain(2.0f);
  std::vector<int16_t> s = VolumeTestFrame(48000, 1, 0, 30000);
  volume.ProcessSamples(s.data(), 480, 1, 48000);
  EXPECT_EQ(48000u, volume.limiter().sample_rate());
  s = VolumeTestFrame(16000, 1, 0, 30000);
  volume.ProcessSamples(s.data(), 160, 1, 16000);
  EXPECT_EQ(16000, volume.sample_rate());
  EXPECT_EQ(16000u, volume.limiter().sample_rate());
  EXPECT_LT(PinnedShare(s, 1, 0), 0.1);
}

TEST(NBRAudioVolumeControllerTest, ProcessFrameLeavesMutedAndShortFramesAlone) {
  NBRAudioVolumeController volume;
  volume.SetGain(3.0f);
  NBRAudioFrame muted;
  const int16_t s[2] = {100, 100};
  ASSERT_TRUE(muted.UpdateData(s, 4, 0, 48000, 1));
  muted.Mute();
  volume.ProcessFrame(&muted);
  EXPECT_TRUE(muted.muted());
  NBRAudioFrame liar(4, NBRAudioFrame::kInt16);
  liar.set_num_channels(1);
  liar.set_samples_per_channel(480);  // more than the store holds
  liar.mutable_data()[0] = 100;       // unmuted, so only the size stops it
  volume.ProcessFrame(&liar);
  EXPECT_EQ(liar.data()[0], 100);
  volume.ProcessFrame(nullptr);
  NBRAudioFrame frame;
  const int16_t t[2] = {100, -100};
  ASSERT_TRUE(frame.UpdateData(t, 4, 0, 48000, 1));
  volume.ProcessFrame(&frame);
  EXPECT_EQ(300, frame.data()[0]);
  EXPECT_EQ(-300, frame.data()[1]);
}

}  // namespace
}  // namespace nbr
