#include "voice/signal/multi_channel_resampler.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

namespace nbr {
namespace {

// A sine of `hz` at `rate`, starting at sample `start`.
std::vector<int16_t> Sine(int32_t rate, double hz, size_t n, size_t start) {
  std::vector<int16_t> s(n);
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<int16_t>(
        lround(10000.0 * sin(2 * M_PI * hz * (start + i) / rate)));
  return s;
}

TEST(MultiChannelResamplerTest, TenMillisecondBlocksKeepTheirLength) {
  struct Case {
    int32_t in_rate;
    int32_t out_rate;
  };
  const Case cases[] = {{44100, 48000},
                        {48000, 16000},
                        {16000, 48000},
                        {32000, 44100},
                        {48000, 48000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in_rate);
    MultiChannelResampler resampler;
    const size_t n = c.in_rate / 100;
    for (int block = 0; block < 20; ++block) {
      std::vector<int16_t> in = Sine(c.in_rate, 440.0, n, block * n);
      std::vector<int16_t> out;
      resampler.Process(in.data(), n, 1, c.in_rate, c.out_rate, &out);
      ASSERT_EQ(out.size(), static_cast<size_t>(c.out_rate / 100));
    }
  }
}

TEST(MultiChannelResamplerTest, ContinuousSineStaysCloseToTheIdealOne) {
  MultiChannelResampler resampler;
  std::vector<int16_t> out;
  for (int block = 0; block < 10; ++block) {
    std::vector<int16_t> in = Sine(44100, 500.0, 441, block * 441);
    resampler.Process(in.data(), 441, 1, 44100, 48000, &out);
  }
  // One input sample of delay: output k is the input at k x 44100/48000 - 1.
  double worst = 0;
  for (size_t k = 48; k < out.size(); ++k) {
    const double t = k * 44100.0 / 48000.0 - 1.0;
    const double ideal = 10000.0 * sin(2 * M_PI * 500.0 * t / 44100.0);
    worst = fmax(worst, fabs(out[k] - ideal));
  }
  EXPECT_LT(worst, 30.0);  // linear interpolation error of a 500 Hz tone
}

TEST(MultiChannelResamplerTest, StereoFrameToMonoAt48k) {
  NBRAudioFrame src;
  std::vector<int16_t> s(441 * 2);
  for (size_t i = 0; i < 441; ++i) {
    s[2 * i] = 1000;
    s[2 * i + 1] = 3000;
  }
  ASSERT_TRUE(src.UpdateData(s.data(), s.size() * 2, 0, 44100, 2));
  src.set_timestamp(321);
  src.set_vad_activity(NBRAudioFrame::kVadPassive);
  MultiChannelResampler resampler;
  NBRAudioFrame out;
  ASSERT_TRUE(out.set_sample_rate_hz(48000));
  ASSERT_TRUE(out.set_num_channels(1));
  ASSERT_TRUE(RemixResampleFrame(src, &resampler, &out));
  EXPECT_EQ(out.samples_per_channel(), 480u);
  EXPECT_EQ(out.num_channels(), 1u);
  EXPECT_EQ(out.timestamp(), 321u);
  EXPECT_EQ(out.vad_activity(), NBRAudioFrame::kVadPassive);
  EXPECT_EQ(out.data()[479], 2000);  // mean of the pair, after the delay

  NBRAudioFrame left;
  ASSERT_TRUE(left.set_sample_rate_hz(44100));
  ASSERT_TRUE(left.set_num_channels(1));
  ASSERT_TRUE(
      RemixResampleData(s.data(), 441, 2, 44100, &resampler, &left, true));
  EXPECT_EQ(left.data()[0], 1000);
}

TEST(MultiChannelResamplerTest, RefusesOversizedAndUnsetTargets) {
  MultiChannelResampler resampler;
  std::vector<int16_t> s(1920 * 2, 5);
  NBRAudioFrame out;
  EXPECT_FALSE(RemixResampleData(s.data(), 1920, 2, 48000, &resampler, &out));
  ASSERT_TRUE(out.set_sample_rate_hz(192000));
  ASSERT_TRUE(out.set_num_channels(2));
  // 40 ms of stereo at 192 kHz is 15360 samples: above the limit.
  EXPECT_FALSE(RemixResampleData(s.data(), 1920, 2, 48000, &resampler, &out));
  EXPECT_EQ(out.samples_per_channel(), 0u);
}

}  // namespace
}  // namespace nbr
