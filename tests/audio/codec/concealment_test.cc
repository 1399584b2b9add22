// Concealment signal routines, the pitch expander and ExpandInterface.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/codec/conceal_sample_buffers.h"
#include "audio/codec/conceal_signal_routines.h"
#include "audio/codec/expand_interface.h"
#include "audio/codec/pitch_expander.h"
#include "tests/audio/codec/codec_test_signals.h"

namespace nbr {
namespace concealment_test {

TEST(ConcealRoutinesTest, SymmetricParabolaKeepsTheMiddlePoint) {
  struct Case {
    int rate;
    size_t full_rate_lag;
  };
  for (const Case c : {Case{8000, 10}, Case{16000, 20}, Case{32000, 40},
                       Case{44100, 55}, Case{48000, 60}}) {
    const int16_t points[3] = {100, 300, 100};
    size_t lag = 5;
    int16_t value = 0;
    FitParabolaPeak(points, c.rate, &lag, &value);
    EXPECT_EQ(value, 300) << c.rate;
    EXPECT_EQ(lag, c.full_rate_lag) << c.rate;
  }
  // A peak leaning right moves the lag past the middle point.
  const int16_t right[3] = {0, 300, 290};
  size_t lag = 5;
  int16_t value = 0;
  FitParabolaPeak(right, 48000, &lag, &value);
  EXPECT_GT(lag, 60u);
  EXPECT_GE(value, 300);
}

TEST(ConcealRoutinesTest, PeaksOfAnAllZeroCorrelation) {
  std::vector<int16_t> zeros(51, 0);
  size_t lags[3] = {9, 9, 9};
  int16_t values[3] = {9, 9, 9};
  FindCorrelationPeaks(zeros.data(), 51, 3, 8000, lags, values);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lags[i], 0u);
    EXPECT_EQ(values[i], 0);
  }
}

TEST(ConcealRoutinesTest, LeastDistortionLag) {
  std::vector<int16_t> constant(200, 1234);
  int32_t distortion = -1;
  EXPECT_EQ(
      FindLeastDistortionLag(constant.data() + 150, 20, 60, 40, &distortion),
      20u);
  EXPECT_EQ(distortion, 0);
  EXPECT_EQ(
      FindLeastDistortionLag(constant.data() + 150, 60, 20, 40, &distortion),
      0u);
  EXPECT_EQ(distortion, 2147483647);
  auto tone = codec_test::Tone(8000, 8000.0 / 37, 400, 5000);
  EXPECT_EQ(FindLeastDistortionLag(tone.data() + 300, 20, 60, 40, &distortion),
            37u);
}

TEST(ConcealRoutinesTest, CrossFadeFadeOutAndRamps) {
  const int16_t a[4] = {1000, -2000, 3000, 4000};
  const int16_t b[4] = {5, 6, 7, 8};
  int16_t out[4];
  int16_t mix = 16384;
  CrossFadeQ14(a, b, 4, &mix, 0, out);
  EXPECT_EQ(std::vector<int16_t>(out, out + 4), std::vector<int16_t>(a, a + 4));
  mix = 16384;
  CrossFadeQ14(a, b, 4, &mix, 4096, out);
  EXPECT_EQ(mix, 0);
  EXPECT_EQ(out[1],
            static_cast<int16_t>((12288 * -2000 + 4096 * 6 + 8192) >> 14));

  int16_t samples[4] = {1000, -1000, 32767, -32768};
  FadeOutSignal(samples, 0, 4);
  EXPECT_EQ(samples[0], 1000);
  EXPECT_EQ(samples[3], -32768);
  FadeOutSignal(samples, 1 << 19, 4);  // 0.5 per sample in Q20
  EXPECT_EQ(samples[0], 1000);
  EXPECT_LT(std::abs(samples[1]), 1000);

  int16_t ramp[3] = {1000, 1000, 1000};
  EXPECT_EQ(ApplyGainRamp(ramp, 3, 8192, 1 << 18), 16384);
  EXPECT_EQ(ramp[0], 500);
  MultiChannelSamples two(2, 5);
  EXPECT_EQ(ApplyGainRamp(&two, 3, 3, 1234, 10), 1234);  // past the end
}

TEST(ConcealRoutinesTest, CorrelationShiftKeepsSumsInRange) {
  struct Case {
    double amplitude;
    bool shifted;
  };
  for (const Case c : {Case{100, false}, Case{30000, true}}) {
    auto x = codec_test::Tone(8000, 300, 200, c.amplitude);
    int32_t out[5];
    const int shift =
        CorrelateOverflowSafe(x.data() + 100, x.data() + 100, 100, 5, -1, out);
    EXPECT_EQ(shift > 0, c.shifted);
    for (int k = 0; k < 5; ++k) {
      int64_t exact = 0;
      for (int i = 0; i < 100; ++i) {
        exact += (static_cast<int32_t>(x[100 + i]) * x[100 + i - k]) >> shift;
      }
      EXPECT_EQ(out[k], exact);
    }
  }
  int16_t dec[10];
  std::vector<int16_t> in(40, 100);
  EXPECT_EQ(DecimateForPitch(in.data(), 40, 10, 8000, false, dec), 0);
  EXPECT_EQ(dec[3], (2048 + (1229 + 1638 + 1229) * 100) >> 12);
  EXPECT_EQ(DecimateForPitch(in.data(), 40, 10, 44100, false, dec), -1);
}

TEST(PitchExpanderTest, RandomTableHasTheStatedStatistics) {
  const int16_t* t = ConcealRandomTable();
  const int16_t first[8] = {2680, 5532, 441, 5520, 16170, -5146, -1024, -8733};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(t[i], first[i]);
  }
  double sum = 0, sq = 0;
  int lo = 0, hi = 0;
  for (int i = 0; i < 256; ++i) {
    sum += t[i];
    sq += static_cast<double>(t[i]) * t[i];
    lo = std::min<int>(lo, t[i]);
    hi = std::max<int>(hi, t[i]);
  }
  EXPECT_NEAR(std::sqrt(sq / 256), 8192, 700);
  EXPECT_NEAR(sum / 256, -660, 250);
  EXPECT_GE(lo, -22969);
  EXPECT_LE(hi, 24340);
}

TEST(PitchExpanderTest, ZeroHistoryGivesLag20AndFaintNoise) {
  ConcealSyncBuffer sync(1, 480);
  PitchExpander expander(8000, 0, &sync);
  EXPECT_EQ(expander.RateLength(256), 256u);
  EXPECT_EQ(expander.OverlapLength(), 5u);
  expander.ExpandOnePeriod();
  EXPECT_EQ(expander.max_lag(), 20u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(expander.expansion_lags()[i], 20u);
  }
  EXPECT_EQ(expander.pending().size(), 20u);
  int peak = 0;
  for (int16_t s : expander.pending()) {
    peak = std::max(peak, std::abs(static_cast<int>(s)));
  }
  EXPECT_LE(peak, 20);
  expander.ExpandOnePeriod();
  EXPECT_EQ(expander.pending().size(), 40u);
}

TEST(PitchExpanderTest, LagsCycleAndAppendOnePeriodPerCall) {
  ConcealSyncBuffer sync(1, 960);
  auto voice = codec_test::VoicedSignal(16000, 1, 960);
  sync.AppendInterleaved(voice.data(), voice.size());
  PitchExpander expander(16000, 0, &sync);
  std::vector<int> indices;
  size_t before = 0;
  for (int call = 0; call < 9; ++call) {
    expander.ExpandOnePeriod();
    const int index = expander.current_lag_index();
    indices.push_back(index);
    EXPECT_EQ(expander.pending().size() - before,
              expander.expansion_lags()[index]);
    before = expander.pending().size();
  }
  EXPECT_EQ(indices, (std::vector<int>{0, 1, 2, 1, 0, 1, 2, 1, 0}));
  // The 150 Hz voice has a period of about 107 samples at 16 kHz.
  EXPECT_NEAR(static_cast<double>(expander.expansion_lags()[0]), 106.7, 3);
}

TEST(PitchExpanderTest, LongLossAlwaysMutes) {
  for (int rate : {8000, 16000, 48000}) {
    ConcealSyncBuffer sync(1, rate * 60 / 1000);
    auto tone = codec_test::Tone(rate, 200, rate * 60 / 1000, 12000);
    sync.AppendInterleaved(tone.data(), tone.size());
    PitchExpander expander(rate, 0, &sync);
    for (int call = 0; call < 4; ++call) {
      expander.ExpandOnePeriod();
    }
    EXPECT_GE(expander.state().mute_slope, 1049 / (rate / 8000)) << rate;
    for (int call = 4; call < 8; ++call) {
      expander.ExpandOnePeriod();
    }
    EXPECT_GE(expander.state().mute_slope, 2097 / (rate / 8000)) << rate;
    for (int call = 8; call < 200; ++call) {
      expander.ExpandOnePeriod();
    }
    EXPECT_TRUE(expander.ExpansionLimitReached());
    EXPECT_TRUE(expander.IsMuted()) << rate;
    expander.ExpandOnePeriod();
    EXPECT_EQ(expander.consecutive_expansions(), 200);
  }
}

TEST(PitchExpanderTest, NoiseLevelTracking) {
  ConcealSyncBuffer sync(1, 480);
  PitchExpander expander(8000, 0, &sync);
  EXPECT_EQ(expander.noise_level(), 20);
  expander.TrackNoiseLevel(0);  // no samples: unchanged
  EXPECT_EQ(expander.noise_level(), 20);
  expander.TrackNoiseLevel(1000);  // more than held: unchanged
  EXPECT_EQ(expander.noise_level(), 20);
  std::vector<int16_t> loud(480, 20000);
  sync.AppendInterleaved(loud.data(), 480);
  for (int i = 0; i < 500; ++i) {
    expander.TrackNoiseLevel(80);
  }
  EXPECT_EQ(expander.noise_level(), 200);
  std::vector<int16_t> quiet(480, 0);
  sync.AppendInterleaved(quiet.data(), 480);
  for (int i = 0; i < 50; ++i) {
    expander.TrackNoiseLevel(80);
  }
  EXPECT_LE(expander.noise_level(), 4);
  // With a level of 4 or less the comfort noise is silent.
  ConcealSyncBuffer zeros(1, 480);
  PitchExpander silent(8000, 0, &zeros);
  silent.set_noise_level(4);
  silent.ExpandOnePeriod();
  for (int16_t s : silent.pending()) {
    EXPECT_EQ(s, 0);
  }
}

TEST(PitchExpanderTest, RateLengthsAt44100) {
  ConcealSyncBuffer sync(1, 2646);
  PitchExpander expander(44100, 0, &sync);
  EXPECT_EQ(expander.RateLength(256), 1411u);
  EXPECT_EQ(expander.RateLength(120), 661u);
  EXPECT_EQ(expander.OverlapLength(), 27u);
  auto tone = codec_test::Tone(44100, 300, 2646, 8000);
  sync.AppendInterleaved(tone.data(), tone.size());
  expander.ExpandOnePeriod();
  // A whole number of the tone's 147-sample periods.
  const double periods = expander.max_lag() / 147.0;
  EXPECT_NEAR(periods, std::round(periods), 0.03);
  EXPECT_LE(expander.max_lag(), 660u);
}

TEST(ExpandInterfaceTest, GoodFramesAreDelayedByTheOverlap) {
  ExpandInterface expand(48000, 1);
  ASSERT_TRUE(expand.supported());
  EXPECT_EQ(expand.overlap_length(), 30);
  EXPECT_EQ(expand.sync_buffer()->Size(), 2880u);
  std::vector<int16_t> all;
  std::vector<int16_t> input = codec_test::VoicedSignal(48000, 1, 480 * 3);
  for (int f = 0; f < 3; ++f) {
    std::vector<int16_t> frame(input.begin() + f * 480,
                               input.begin() + (f + 1) * 480);
    expand.AddGoodData(frame.data(), 480);
    all.insert(all.end(), frame.begin(), frame.end());
  }
  for (int j = 0; j < 30; ++j) {
    EXPECT_EQ(all[j], 0);
  }
  for (size_t j = 30; j < all.size(); ++j) {
    ASSERT_EQ(all[j], input[j - 30]) << j;
  }
}

TEST(ExpandInterfaceTest, LargeFrameGrowsTheBufferOnce) {
  ExpandInterface expand(16000, 1);
  std::vector<int16_t> frame(1024, 100);
  expand.AddGoodData(frame.data(), 1024);
  EXPECT_EQ(expand.sync_buffer()->Size(), 1034u);
  EXPECT_EQ(expand.sync_buffer()->WaitingCount(), 10u);
  std::vector<int16_t> again(1024, 100);
  expand.AddGoodData(again.data(), 1024);
  EXPECT_EQ(expand.sync_buffer()->Size(), 1034u);
  EXPECT_EQ(again[0], 100);  // the delayed stream continues
}

TEST(ExpandInterfaceTest, ConcealmentContinuesAndMergesBack) {
  for (int channels : {1, 2}) {
    ExpandInterface expand(16000, channels);
    auto input = codec_test::VoicedSignal(16000, channels, 160 * 8);
    std::vector<int16_t> played;
    for (int f = 0; f < 8; ++f) {
      std::vector<int16_t> frame(input.begin() + f * 160 * channels,
                                 input.begin() + (f + 1) * 160 * channels);
      if (f == 5) {
        std::vector<int16_t> out(160 * channels, 0x1234);
        EXPECT_EQ(expand.Conceal(out.data(), 160), 1);
        EXPECT_TRUE(expand.after_loss());
        played.insert(played.end(), out.begin(), out.end());
      } else {
        expand.AddGoodData(frame.data(), 160 * channels);
        played.insert(played.end(), frame.begin(), frame.end());
      }
    }
    EXPECT_FALSE(expand.after_loss());
    EXPECT_EQ(expand.sync_buffer()->WaitingCount(), 10u);
    // The concealed 10 ms carry a signal of the voice's level.
    double concealed = 0, original = 0;
    for (int i = 5 * 160 * channels; i < 6 * 160 * channels; ++i) {
      concealed += static_cast<double>(played[i]) * played[i];
      original += static_cast<double>(input[i - 10 * channels]) *
                  input[i - 10 * channels];
    }
    EXPECT_GT(concealed, original * 0.1) << channels;
    // Frames after the loss are the input delayed by the overlap again.
    for (int i = 7 * 160 * channels; i < 8 * 160 * channels; ++i) {
      ASSERT_EQ(played[i], input[i - 10 * channels]) << i;
    }
  }
}

TEST(ExpandInterfaceTest, ConcealOfZeroStillPreparesTheExpanders) {
  ExpandInterface expand(8000, 1);
  EXPECT_EQ(expand.Conceal(nullptr, 0), 1);
  EXPECT_TRUE(expand.after_loss());
  EXPECT_GE(expand.expander(0)->pending().size(), 5u);
}

TEST(ExpandInterfaceTest, UnsupportedConfigurationPassesThrough) {
  ExpandInterface expand(22050, 1);
  EXPECT_FALSE(expand.supported());
  std::vector<int16_t> frame(220, 77);
  expand.AddGoodData(frame.data(), 220);
  EXPECT_EQ(frame[0], 77);
  std::vector<int16_t> out(220, 5);
  EXPECT_EQ(expand.Conceal(out.data(), 220), 1);
  EXPECT_EQ(out[0], 0);
  ExpandInterface three(48000, 3);
  EXPECT_FALSE(three.supported());
}

}  // namespace concealment_test
}  // namespace nbr
