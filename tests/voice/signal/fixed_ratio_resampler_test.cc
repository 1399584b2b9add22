#include "voice/signal/fixed_ratio_resampler.h"

#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/signal/soxr_reference.h"
#include "tests/voice/voice_log_capture.h"

namespace nimbra {
namespace {

// The mode table: a rate pair of each mode, the input length rule, the
// capacity rule and the output length.
struct ModeCase {
  int mode;
  int in_hz;
  int out_hz;
  size_t n;             // a valid input length
  size_t bad_n;         // breaks the length rule (0: the mode has none)
  size_t min_capacity;  // for n
  size_t out_length;
};

const ModeCase kModeCases[] = {
    {0, 16000, 16000, 77, 0, 77, 77},
    {1, 8000, 16000, 77, 0, 154, 154},
    {2, 16000, 48000, 320, 161, 960, 960},
    {3, 8000, 32000, 77, 0, 308, 308},
    {4, 8000, 48000, 160, 81, 960, 960},
    {5, 4000, 48000, 80, 41, 960, 960},
    {6, 32000, 48000, 320, 161, 480, 480},
    {7, 8000, 44000, 160, 81, 880, 880},
    {8, 8000, 22000, 160, 81, 440, 440},
    {9, 16000, 22000, 320, 161, 440, 440},
    {10, 11000, 16000, 220, 111, 320, 320},
    {11, 11000, 32000, 220, 111, 640, 640},
    {12, 16000, 8000, 77, 0, 38, 38},
    {13, 48000, 16000, 960, 479, 320, 320},
    {14, 32000, 8000, 78, 0, 19, 19},
    {15, 48000, 8000, 960, 481, 160, 160},
    {16, 48000, 4000, 960, 481, 80, 80},
    {17, 48000, 32000, 480, 241, 320, 320},
    {18, 44000, 8000, 440, 221, 80, 80},
    {19, 44000, 16000, 440, 221, 160, 160},
    {20, 22000, 16000, 440, 221, 320, 320},
};

TEST(FixedRatioResamplerTest, ModeTable) {
  for (const ModeCase& c : kModeCases) {
    SCOPED_TRACE(c.mode);
    Resampler r;
    ASSERT_EQ(0, r.Reset(c.in_hz, c.out_hz, 1));
    EXPECT_EQ(c.mode, r.mode());
    const ResamplerMode& row = kResamplerModes[c.mode];
    EXPECT_EQ(row.capacity_num * c.n / row.capacity_den, c.min_capacity);

    std::vector<int16_t> in(c.n + 8, 1000);
    std::vector<int16_t> out(c.min_capacity + 64, 7);
    size_t out_len = 12345;
    ASSERT_EQ(0, r.Push(in.data(), c.n, out.data(), c.min_capacity, &out_len));
    EXPECT_EQ(c.out_length, out_len);
    for (size_t i = c.out_length; i < out.size(); ++i) {
      ASSERT_EQ(7, out[i]) << "written past the output at " << i;
    }

    // One sample of capacity short: refused, nothing written.
    std::fill(out.begin(), out.end(), 7);
    out_len = 12345;
    EXPECT_EQ(-1,
              r.Push(in.data(), c.n, out.data(), c.min_capacity - 1, &out_len));
    EXPECT_EQ(12345u, out_len);
    for (int16_t v : out)
      ASSERT_EQ(7, v);

    if (c.bad_n != 0) {
      EXPECT_EQ(-1,
                r.Push(in.data(), c.bad_n, out.data(), out.size(), &out_len));
      EXPECT_EQ(12345u, out_len);
      for (int16_t v : out)
        ASSERT_EQ(7, v);
    }
  }
}

TEST(FixedRatioResamplerTest, UnsupportedSetupsChangeNothing) {
  Resampler r;
  ASSERT_EQ(0, r.Reset(48000, 16000, 1));
  {
    // One warning of the voice log entry per refused setup.
    voice_log_test::VoiceLogCapture log;
    EXPECT_EQ(-1, r.Reset(44100, 16000, 1));  // 441:160
    EXPECT_EQ(-1, r.Reset(16000, 48000, 3));
    ASSERT_EQ(2u, log.lines().size());
    EXPECT_EQ(kVoiceLogWarning, log.lines()[0].level);
    EXPECT_EQ(
        "[VexoVoice][nimbra::Resampler][::Reset] Reset() called with "
        "unsupported sample rates, inFreq = 44100, outFreq = 16000",
        log.lines()[0].text);
    EXPECT_EQ(kVoiceLogWarning, log.lines()[1].level);
    EXPECT_EQ(
        "[VexoVoice][nimbra::Resampler][::Reset] Reset() called with "
        "unsupported channel count, num_channels = 3",
        log.lines()[1].text);
  }
  EXPECT_EQ(-1, r.Reset(44100, 48000, 1));
  EXPECT_EQ(-1, r.Reset(48000, 44100, 1));
  EXPECT_EQ(-1, r.Reset(16000, 48000, 3));
  EXPECT_EQ(-1, r.Reset(16000, 48000, 0));
  EXPECT_EQ(-1, r.Reset(0, 48000, 1));
  EXPECT_EQ(13, r.mode());
  std::vector<int16_t> in(480, 0), out(160);
  size_t len = 0;
  EXPECT_EQ(0, r.Push(in.data(), 480, out.data(), 160, &len));
  EXPECT_EQ(160u, len);
}

TEST(FixedRatioResamplerTest, EdgeCases) {
  std::vector<int16_t> in(960, 100), out(2000, 0);
  size_t len = 0;
  Resampler down(48000, 16000, 1);
  EXPECT_EQ(0, down.Push(in.data(), 480, out.data(), 160, &len));
  EXPECT_EQ(160u, len);
  EXPECT_EQ(-1, down.Push(in.data(), 479, out.data(), 160, &len));

  Resampler to8(48000, 8000, 1);
  EXPECT_EQ(15, to8.mode());
  EXPECT_EQ(0, to8.Push(in.data(), 480, out.data(), 80, &len));
  EXPECT_EQ(80u, len);
  EXPECT_EQ(-1, to8.Push(in.data(), 240, out.data(), 80, &len));

  Resampler stereo(16000, 48000, 2);
  EXPECT_EQ(0, stereo.Push(in.data(), 320, out.data(), 960, &len));
  EXPECT_EQ(960u, len);
  EXPECT_EQ(-1, stereo.Push(in.data(), 320, out.data(), 959, &len));

  Resampler r(44000, 16000, 1);
  EXPECT_EQ(19, r.mode());
  EXPECT_EQ(0, r.ResetIfNeeded(44100, 16000, 1));  // both 44 kHz
  EXPECT_EQ(19, r.mode());
  EXPECT_EQ(0, r.ResetIfNeeded(48000, 16000, 1));
  EXPECT_EQ(13, r.mode());

  // A default resampler copies, as one channel.
  Resampler copy;
  EXPECT_EQ(0, copy.mode());
  EXPECT_EQ(0, copy.Push(in.data(), 50, out.data(), 50, &len));
  EXPECT_EQ(50u, len);
}

// The stereo halves keep separate histories: a left-only signal leaves the
// right channel silent.
TEST(FixedRatioResamplerTest, StereoHalvesAreIndependent) {
  Resampler r(48000, 16000, 2);
  const auto sine =
      nbr::voice_test::ToInt16(nbr::voice_test::Sine(1000, 48000, 960, 8000));
  std::vector<int16_t> in(1920, 0);
  for (size_t i = 0; i < 960; ++i)
    in[2 * i] = sine[i];
  std::vector<int16_t> out(640);
  size_t len = 0;
  ASSERT_EQ(0, r.Push(in.data(), 1920, out.data(), 640, &len));
  ASSERT_EQ(640u, len);
  double left = 0;
  for (size_t i = 0; i < 320; ++i) {
    EXPECT_EQ(0, out[2 * i + 1]);
    left = std::max(left, std::fabs(static_cast<double>(out[2 * i])));
  }
  EXPECT_GT(left, 7000);
}

// Mode 0 refuses a capacity below n instead of copying past it.
TEST(FixedRatioResamplerTest, CopyModeChecksItsCapacity) {
  Resampler r(16000, 16000, 1);
  std::vector<int16_t> in(100, 5), out(120, 7);
  size_t len = 0;
  EXPECT_EQ(-1, r.Push(in.data(), 100, out.data(), 99, &len));
  for (int16_t v : out)
    ASSERT_EQ(7, v);
  EXPECT_EQ(0, r.Push(in.data(), 100, out.data(), 100, &len));
  EXPECT_EQ(100u, len);
  EXPECT_EQ(7, out[100]);
}

// Mode 17 checks its length before the up-sampling stage: a refused call
// leaves the history alone, so the next good call gives what a fresh
// resampler gives.
TEST(FixedRatioResamplerTest, RefusedThreeToTwoPushLeavesTheStateAlone) {
  const auto sine =
      nbr::voice_test::ToInt16(nbr::voice_test::Sine(700, 48000, 480, 9000));
  Resampler refused(48000, 32000, 1);
  Resampler fresh(48000, 32000, 1);
  ASSERT_EQ(17, refused.mode());
  std::vector<int16_t> a(320), b(320);
  size_t len = 0;
  EXPECT_EQ(-1, refused.Push(sine.data(), 250, a.data(), 320, &len));
  ASSERT_EQ(0, refused.Push(sine.data(), 480, a.data(), 320, &len));
  ASSERT_EQ(0, fresh.Push(sine.data(), 480, b.data(), 320, &len));
  EXPECT_EQ(b, a);
}

// Every rate pair among 8, 16, 32, 44.1 and 48 kHz that the table supports,
// both ways, against soxr (44.1 kHz pairs are outside the table). Floors sit
// a few dB under the first measurement; sines are aligned to any fractional
// delay, speech to the best whole-sample delay.
TEST(FixedRatioResamplerTest, RatePairsAgainstSoxr) {
  struct Pair {
    int in_hz;
    int out_hz;
    double sine_db;
    double speech_db;
  };
  const Pair pairs[] = {
      {8000, 16000, 76, 10},  {16000, 8000, 81, 10},  {8000, 32000, 75, 11},
      {32000, 8000, 80, 7.5}, {8000, 48000, 49, 11},  {48000, 8000, 46, 11},
      {16000, 32000, 76, 14}, {32000, 16000, 81, 14}, {16000, 48000, 38, 14},
      {48000, 16000, 45, 12}, {32000, 48000, 38, 18}, {48000, 32000, 45, 18},
  };
  const auto speech22 = nbr::voice_test::EspeakSpeech();
  ASSERT_FALSE(speech22.empty()) << "espeak-ng is needed for the speech case";
  for (const Pair& p : pairs) {
    SCOPED_TRACE(std::to_string(p.in_hz) + " -> " + std::to_string(p.out_hz));
    const size_t block = p.in_hz / 100;
    const size_t out_block = p.out_hz / 100;
    auto run = [&](const std::vector<int16_t>& in) {
      Resampler r(p.in_hz, p.out_hz, 1);
      std::vector<int16_t> out(in.size() / block * out_block);
      for (size_t b = 0; b < in.size() / block; ++b) {
        size_t len = 0;
        EXPECT_EQ(0, r.Push(in.data() + b * block, block,
                            out.data() + b * out_block, out_block, &len));
        EXPECT_EQ(out_block, len);
      }
      return out;
    };
    const double lower_nyquist = std::min(p.in_hz, p.out_hz) / 2.0;
    double worst = 1000;
    for (double f : {0.1, 0.3, 0.5, 0.7, 0.85}) {
      const auto in =
          nbr::voice_test::Sine(f * lower_nyquist, p.in_hz, block * 50, 10000);
      const auto ref = nbr::voice_test::SoxrResample(in, p.in_hz, p.out_hz);
      const double snr = nbr::voice_test::AlignedSineSnr(
          ref, run(nbr::voice_test::ToInt16(in)), f * lower_nyquist, p.out_hz,
          out_block);
      printf("%d->%d sine %.0f Hz: %.1f dB\n", p.in_hz, p.out_hz,
             f * lower_nyquist, snr);
      worst = std::min(worst, snr);
    }
    EXPECT_GT(worst, p.sine_db);
    auto speech = nbr::voice_test::SoxrResample(speech22, 22050, p.in_hz);
    speech.resize(speech.size() / block * block);
    const auto ref = nbr::voice_test::SoxrResample(speech, p.in_hz, p.out_hz);
    const double snr = nbr::voice_test::AlignedSnr(
        ref, run(nbr::voice_test::ToInt16(speech)), 60, out_block);
    printf("%d->%d speech: %.1f dB\n", p.in_hz, p.out_hz, snr);
    EXPECT_GT(snr, p.speech_db);
  }
}

}  // namespace
}  // namespace nimbra
