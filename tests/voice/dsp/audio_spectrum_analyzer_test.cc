#include "voice/dsp/audio_spectrum_analyzer.h"

#include <cmath>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

constexpr double kAnalyzerTestPi = 3.14159265358979323846;

NBRAudioFrame AnalyzerFrame(const std::vector<int16_t>& interleaved,
                            int32_t rate,
                            size_t channels) {
  NBRAudioFrame frame;
  EXPECT_TRUE(frame.UpdateData(interleaved.data(), interleaved.size() * 2,
                               NBRAudioFrame::kInt16, rate, channels));
  return frame;
}

// Power of bin k of an unwindowed DFT over `block`, in double precision.
double AnalyzerBinPower(const std::vector<double>& block, int k) {
  double re = 0, im = 0;
  const double n = static_cast<double>(block.size());
  for (size_t i = 0; i < block.size(); ++i) {
    re += block[i] * std::cos(2 * kAnalyzerTestPi * k * i / n);
    im -= block[i] * std::sin(2 * kAnalyzerTestPi * k * i / n);
  }
  return re * re + im * im;
}

TEST(AudioSpectrumAnalyzerTest, A96kHzFrameIsTakenOnceThenTheStoreIsFull) {
  AudioSpectrumAnalyzer analyzer(512, 0.5f);
  std::vector<int16_t> samples(960, 100);
  NBRAudioFrame frame = AnalyzerFrame(samples, 96000, 1);
  EXPECT_EQ(analyzer.AddFrame(&frame), 0);
  // One block of 512 came out of the 960 samples; 448 stay, so the next
  // 960 would overflow the 1024-sample store, whatever follows.
  const float dc = 512.0f * 100.0f;
  EXPECT_FLOAT_EQ(analyzer.Spectrum()[0], 0.5f * dc * dc);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(analyzer.AddFrame(&frame), -1);
  EXPECT_FLOAT_EQ(analyzer.Spectrum()[0], 0.5f * dc * dc);
  // A 10 ms frame at 192 kHz never fits, even into an empty store.
  AudioSpectrumAnalyzer fresh(512, 0.5f);
  std::vector<int16_t> big(1920, 100);
  NBRAudioFrame huge = AnalyzerFrame(big, 192000, 1);
  EXPECT_EQ(fresh.AddFrame(&huge), -1);
  EXPECT_EQ(fresh.Spectrum()[0], 0.0f);
  EXPECT_EQ(fresh.AddFrame(nullptr), -1);
}

TEST(AudioSpectrumAnalyzerTest, OnlyTheLeftChannelCounts) {
  // Left: a 1 kHz tone; right: a full-scale square wave that would dominate
  // both the spectrum and the level if it were read.
  std::vector<int16_t> mono(480), stereo(960);
  for (int i = 0; i < 480; ++i) {
    mono[i] = static_cast<int16_t>(
        300 * std::sin(2 * kAnalyzerTestPi * 1000 * i / 48000));
    stereo[2 * i] = mono[i];
    stereo[2 * i + 1] = (i / 24) % 2 ? 32767 : -32767;
  }
  AudioSpectrumAnalyzer left(512, 1.0f), reference(512, 1.0f);
  NBRAudioFrame two = AnalyzerFrame(stereo, 48000, 2);
  NBRAudioFrame one = AnalyzerFrame(mono, 48000, 1);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(left.AddFrame(&two), 0);
    ASSERT_EQ(reference.AddFrame(&one), 0);
    ASSERT_EQ(left.UpdateActivityFromLevel(&two), 0);
    ASSERT_EQ(reference.UpdateActivityFromLevel(&one), 0);
  }
  EXPECT_EQ(left.Spectrum(), reference.Spectrum());
  EXPECT_GT(left.Spectrum()[11], 0.0f);
  // 300 of 32767 is about -43 dBFS: quiet, as the left channel alone is.
  EXPECT_EQ(left.activity(), 0.0f);
  EXPECT_EQ(reference.activity(), 0.0f);
}

TEST(AudioSpectrumAnalyzerTest, ActivityRisesOnFullScaleAndDecaysByNineTenths) {
  AudioSpectrumAnalyzer analyzer(512, 0.1f);
  std::vector<int16_t> square(480), silence(480, 0);
  for (int i = 0; i < 480; ++i)
    square[i] = (i / 24) % 2 ? 32767 : -32767;
  NBRAudioFrame loud = AnalyzerFrame(square, 48000, 1);
  NBRAudioFrame quiet = AnalyzerFrame(silence, 48000, 1);
  for (int i = 0; i < 400; ++i)
    ASSERT_EQ(analyzer.UpdateActivityFromLevel(&loud), 0);
  const float top = analyzer.activity();
  EXPECT_NEAR(top, 1.0f, 1e-5);
  EXPECT_TRUE(analyzer.IsActive());
  struct Case {
    int silent_frames;
    bool active;
  };
  // 0.9^6 = 0.531, 0.9^7 = 0.478, 0.9^11 = 0.314.
  const Case cases[] = {{6, true}, {7, false}, {11, false}};
  int done = 0;
  for (const Case& c : cases) {
    for (; done < c.silent_frames; ++done)
      ASSERT_EQ(analyzer.UpdateActivityFromLevel(&quiet), 0);
    EXPECT_NEAR(analyzer.activity(), top * std::pow(0.9, c.silent_frames), 1e-5)
        << c.silent_frames;
    EXPECT_EQ(analyzer.IsActive(), c.active) << c.silent_frames;
  }
  EXPECT_EQ(analyzer.UpdateActivityFromLevel(nullptr), -1);
}

TEST(AudioSpectrumAnalyzerTest, TheLevelThresholdLiesAtMinus30Dbfs) {
  // Constant frames: 1100 (-29.5 dBFS, truncated to -29) counts as speech,
  // 1000 (-30.3 dBFS, truncated to -30) does not.
  struct Case {
    int16_t value;
    float activity;
  };
  for (const Case& c : {Case{1100, 0.1f}, Case{1000, 0.0f}}) {
    AudioSpectrumAnalyzer analyzer(512, 0.1f);
    NBRAudioFrame frame =
        AnalyzerFrame(std::vector<int16_t>(480, c.value), 48000, 1);
    ASSERT_EQ(analyzer.UpdateActivityFromLevel(&frame), 0);
    EXPECT_FLOAT_EQ(analyzer.activity(), c.activity) << c.value;
  }
}

TEST(AudioSpectrumAnalyzerTest, TheFlagFormBlendsResetsAndRefuses) {
  AudioSpectrumAnalyzer analyzer(512, 0.1f);
  for (int i = 0; i < 7; ++i)
    ASSERT_EQ(analyzer.UpdateActivityFromFlag(1), 0);
  EXPECT_NEAR(analyzer.activity(), 1 - std::pow(0.9, 7), 1e-6);
  EXPECT_TRUE(analyzer.IsActive());
  ASSERT_EQ(analyzer.UpdateActivityFromFlag(0), 0);
  EXPECT_NEAR(analyzer.activity(), 0.9 * (1 - std::pow(0.9, 7)), 1e-6);
  const float before = analyzer.activity();
  for (int32_t bad : {2, -2, 100})
    EXPECT_EQ(analyzer.UpdateActivityFromFlag(bad), -1) << bad;
  EXPECT_EQ(analyzer.activity(), before);
  ASSERT_EQ(analyzer.UpdateActivityFromFlag(-1), 0);
  EXPECT_EQ(analyzer.activity(), 0.0f);
  EXPECT_FALSE(analyzer.IsActive());
}

TEST(AudioSpectrumAnalyzerTest,
     UnusableSizesAreInertAndBadSmoothingKeepsDefault) {
  NBRAudioFrame frame = AnalyzerFrame(std::vector<int16_t>(480, 100), 48000, 1);
  struct Case {
    int32_t size;
    size_t bins;
  };
  // 0 and negative sizes have no transform; 511 (odd) and 1024 (above the
  // transform's 512) are refused by it.
  for (const Case& c :
       {Case{0, 1}, Case{-8, 1}, Case{511, 256}, Case{1024, 513}}) {
    AudioSpectrumAnalyzer analyzer(c.size, 0.5f);
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(analyzer.AddFrame(&frame), -1) << c.size;
    ASSERT_EQ(analyzer.Spectrum().size(), c.bins) << c.size;
    for (float v : analyzer.Spectrum())
      EXPECT_EQ(v, 0.0f);
    // The activity measurement works without a transform.
    EXPECT_EQ(analyzer.UpdateActivityFromFlag(1), 0);
  }
  struct Smoothing {
    float given;
    float kept;
  };
  for (const Smoothing& s :
       {Smoothing{1.5f, 0.1f}, Smoothing{-0.1f, 0.1f},
        Smoothing{std::nanf(""), 0.1f}, Smoothing{0.0f, 0.0f},
        Smoothing{1.0f, 1.0f}, Smoothing{0.3f, 0.3f}}) {
    EXPECT_EQ(AudioSpectrumAnalyzer(512, s.given).smoothing(), s.kept);
  }
}

TEST(AudioSpectrumAnalyzerTest, EveryBlockIsMadeOfConsecutiveSamples) {
  // A ramp makes every block different. With 64-point blocks one 480-sample
  // frame yields seven blocks; the eighth needs 32 more samples, and all
  // that was held must have moved up, not just the next block.
  constexpr int kN = 64;
  AudioSpectrumAnalyzer analyzer(kN, 1.0f);
  std::vector<int16_t> first(480), second(32);
  for (int i = 0; i < 480; ++i)
    first[i] = static_cast<int16_t>(i * 10);
  for (int i = 0; i < 32; ++i)
    second[i] = static_cast<int16_t>((480 + i) * 10);
  auto expected = [](int start, int k) {
    std::vector<double> block(kN);
    for (int i = 0; i < kN; ++i)
      block[i] = (start + i) * 10.0;
    return AnalyzerBinPower(block, k);
  };
  NBRAudioFrame a = AnalyzerFrame(first, 48000, 1);
  ASSERT_EQ(analyzer.AddFrame(&a), 0);
  for (int k : {0, 1, 5}) {
    EXPECT_NEAR(analyzer.Spectrum()[k], expected(6 * kN, k),
                1e-5 * expected(6 * kN, k))
        << k;
  }
  NBRAudioFrame b = AnalyzerFrame(second, 48000, 1);
  ASSERT_EQ(analyzer.AddFrame(&b), 0);
  for (int k : {0, 1, 5}) {
    EXPECT_NEAR(analyzer.Spectrum()[k], expected(7 * kN, k),
                1e-5 * expected(7 * kN, k))
        << k;
  }
}

TEST(AudioSpectrumAnalyzerTest, SmoothingBlendsEachNewSpectrum) {
  // 480-sample frames at 512 points: the first spectrum comes with the
  // second frame, the next with the third (928 held).
  AudioSpectrumAnalyzer analyzer(512, 0.25f);
  NBRAudioFrame frame = AnalyzerFrame(std::vector<int16_t>(480, 10), 48000, 1);
  const float dc = 512.0f * 10.0f;
  const float power = dc * dc;
  ASSERT_EQ(analyzer.AddFrame(&frame), 0);
  EXPECT_EQ(analyzer.Spectrum()[0], 0.0f);
  ASSERT_EQ(analyzer.AddFrame(&frame), 0);
  EXPECT_FLOAT_EQ(analyzer.Spectrum()[0], 0.25f * power);
  ASSERT_EQ(analyzer.AddFrame(&frame), 0);
  EXPECT_FLOAT_EQ(analyzer.Spectrum()[0],
                  0.25f * power + 0.75f * 0.25f * power);
  EXPECT_NEAR(analyzer.Spectrum()[3], 0.0f, 1e-3f * power);
}

TEST(AudioSpectrumAnalyzerTest, AFrameSmallerThanItsShapeIsRefused) {
  AudioSpectrumAnalyzer analyzer(512, 0.5f);
  NBRAudioFrame frame = AnalyzerFrame(std::vector<int16_t>(480, 10), 48000, 1);
  // The metadata claims more than the buffer holds.
  frame.set_samples_per_channel(4000);
  EXPECT_EQ(analyzer.AddFrame(&frame), -1);
  EXPECT_EQ(analyzer.UpdateActivityFromLevel(&frame), -1);
  NBRAudioFrame empty;
  EXPECT_EQ(analyzer.AddFrame(&empty), -1);
}

}  // namespace
}  // namespace nbr
