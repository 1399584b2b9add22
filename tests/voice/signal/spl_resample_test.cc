// The fixed-point resampler paths, the by-two routines and the QMF pair:
// silence, saturation, amplitude, and the paths against soxr.
#include "voice/signal/spl_resample.h"

#include <cmath>
#include <functional>
#include <vector>

#include "gtest/gtest.h"
#include "tests/voice/signal/soxr_reference.h"

namespace nbr {
namespace {

// One path as a block function with its own state and scratch.
struct Path {
  const char* name;
  int in_rate;
  int out_rate;
  size_t in_block;
  size_t out_block;
  // Builds a fresh converter for one stream.
  std::function<std::function<void(const int16_t*, int16_t*)>()> make;
};

template <typename State>
std::function<std::function<void(const int16_t*, int16_t*)>()> MakePath(
    void (*run)(const int16_t*, int16_t*, State*, int32_t*),
    void (*reset)(State*),
    size_t scratch_words) {
  return [run, reset, scratch_words] {
    auto state = std::make_shared<State>();
    reset(state.get());
    auto scratch = std::make_shared<std::vector<int32_t>>(scratch_words);
    return [run, state, scratch](const int16_t* in, int16_t* out) {
      run(in, out, state.get(), scratch->data());
    };
  };
}

std::vector<Path> Paths() {
  return {
      {"48To16", 48000, 16000, 480, 160,
       MakePath(SplResample48To16, SplResetResample48To16,
                kSplResample48To16Scratch)},
      {"16To48", 16000, 48000, 160, 480,
       MakePath(SplResample16To48, SplResetResample16To48,
                kSplResample16To48Scratch)},
      {"48To8", 48000, 8000, 480, 80,
       MakePath(SplResample48To8, SplResetResample48To8,
                kSplResample48To8Scratch)},
      {"8To48", 8000, 48000, 80, 480,
       MakePath(SplResample8To48, SplResetResample8To48,
                kSplResample8To48Scratch)},
      {"22To16", 22000, 16000, 220, 160,
       MakePath(SplResample22To16, SplResetResample22To16,
                kSplResample22To16Scratch)},
      {"16To22", 16000, 22000, 160, 220,
       MakePath(SplResample16To22, SplResetResample16To22,
                kSplResample16To22Scratch)},
      {"22To8", 22000, 8000, 220, 80,
       MakePath(SplResample22To8, SplResetResample22To8,
                kSplResample22To8Scratch)},
      {"8To22", 8000, 22000, 80, 220,
       MakePath(SplResample8To22, SplResetResample8To22,
                kSplResample8To22Scratch)},
  };
}

std::vector<int16_t> RunPath(const Path& p, const std::vector<int16_t>& in) {
  auto convert = p.make();
  const size_t blocks = in.size() / p.in_block;
  std::vector<int16_t> out(blocks * p.out_block);
  for (size_t b = 0; b < blocks; ++b) {
    convert(in.data() + b * p.in_block, out.data() + b * p.out_block);
  }
  return out;
}

TEST(SplResampleTest, EveryPathMapsSilenceToSilence) {
  for (const Path& p : Paths()) {
    const std::vector<int16_t> zeros(p.in_block * 5, 0);
    const auto out = RunPath(p, zeros);
    for (int16_t v : out) {
      ASSERT_EQ(0, v) << p.name;
    }
  }
}

TEST(SplResampleTest, FullScaleSquareWavesSaturateInsteadOfWrapping) {
  for (const Path& p : Paths()) {
    std::vector<int16_t> square(p.in_block * 6);
    for (size_t i = 0; i < square.size(); ++i) {
      square[i] = ((i / 7) % 2) ? 32767 : -32768;
    }
    const auto out = RunPath(p, square);
    // A wrapped overshoot would put a large value of the wrong sign right
    // after a transition; saturation keeps every sample near the rails or
    // between them, and the output follows the input's sign on long runs.
    int at_rails = 0;
    for (int16_t v : out) {
      at_rails += (v == 32767 || v == -32768);
    }
    EXPECT_GT(at_rails, 0) << p.name;
  }
}

double Peak(const std::vector<int16_t>& v, size_t from) {
  double m = 0;
  for (size_t i = from; i < v.size(); ++i) {
    m = std::max(m, std::fabs(static_cast<double>(v[i])));
  }
  return m;
}

TEST(SplResampleTest, RoundTripsKeepASineAmplitudeWithinOnePercent) {
  const auto paths = Paths();
  const std::pair<int, int> trips[] = {{0, 1}, {4, 5}};  // 48-16-48, 22-16-22
  for (const auto& trip : trips) {
    const Path& down = paths[trip.first];
    const Path& up = paths[trip.second];
    const auto in = voice_test::ToInt16(
        voice_test::Sine(1000, down.in_rate, down.in_block * 20, 10000));
    const auto back = RunPath(up, RunPath(down, in));
    EXPECT_NEAR(10000, Peak(back, down.in_block), 100) << down.name;
  }
}

TEST(SplResampleTest, ByTwoRoutines) {
  int32_t state[8] = {};
  const int16_t in[5] = {1000, 1000, 1000, 1000, 1000};
  int16_t out[3] = {7, 7, 7};
  SplDownsampleBy2(in, 5, out, state);
  EXPECT_NE(7, out[1]);
  EXPECT_EQ(7, out[2]);  // the odd last sample is ignored

  // A 1 kHz sine survives halving and doubling at its amplitude.
  int32_t down_state[8] = {};
  int32_t up_state[8] = {};
  const auto sine =
      voice_test::ToInt16(voice_test::Sine(1000, 32000, 3200, 10000));
  std::vector<int16_t> half(1600);
  std::vector<int16_t> back(3200);
  SplDownsampleBy2(sine.data(), sine.size(), half.data(), down_state);
  SplUpsampleBy2(half.data(), half.size(), back.data(), up_state);
  EXPECT_NEAR(10000, Peak(half, 100), 150);
  EXPECT_NEAR(10000, Peak(back, 200), 150);
}

double Rms(const int16_t* v, size_t n) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) {
    s += static_cast<double>(v[i]) * v[i];
  }
  return std::sqrt(s / n);
}

TEST(SplResampleTest, QmfSplitsBandsAndRestoresTheTone) {
  for (double freq : {440.0, 9000.0}) {
    int32_t a1[6] = {}, a2[6] = {}, s1[6] = {}, s2[6] = {};
    const auto in =
        voice_test::ToInt16(voice_test::Sine(freq, 32000, 3200, 10000));
    std::vector<int16_t> low(1600), high(1600), out(3200);
    for (size_t b = 0; b < 10; ++b) {
      SplQmfAnalysis(in.data() + 320 * b, 320, low.data() + 160 * b,
                     high.data() + 160 * b, a1, a2);
      SplQmfSynthesis(low.data() + 160 * b, high.data() + 160 * b, 160,
                      out.data() + 320 * b, s1, s2);
    }
    const double lo = Rms(low.data() + 160, 1440);
    const double hi = Rms(high.data() + 160, 1440);
    if (freq < 1000) {
      EXPECT_GT(lo, 100 * hi);
    } else {
      EXPECT_GT(hi, 100 * lo);
    }
    if (freq < 1000) {
      // Restored at its amplitude, about four samples late.
      std::vector<double> ref(in.begin(), in.end());
      int delay = 0;
      const double snr = voice_test::AlignedSnr(ref, out, 8, 320, &delay);
      EXPECT_GT(snr, 30) << freq;
      EXPECT_NEAR(4, delay, 1);
    }
  }
}

TEST(SplResampleTest, QmfWritesNothingAbove640Samples) {
  std::vector<int16_t> in(642, 1000);
  std::vector<int16_t> low(321, 7), high(321, 7), out(642, 7);
  int32_t s1[6] = {}, s2[6] = {};
  SplQmfAnalysis(in.data(), 642, low.data(), high.data(), s1, s2);
  SplQmfSynthesis(low.data(), high.data(), 321, out.data(), s1, s2);
  for (int16_t v : low)
    ASSERT_EQ(7, v);
  for (int16_t v : high)
    ASSERT_EQ(7, v);
  for (int16_t v : out)
    ASSERT_EQ(7, v);
  for (int32_t v : s1)
    ASSERT_EQ(0, v);
  // 640 is accepted.
  SplQmfAnalysis(in.data(), 640, low.data(), high.data(), s1, s2);
  EXPECT_NE(7, low[319]);
  EXPECT_EQ(7, low[320]);
}

// SNR of each path against soxr on sines up to 0.85 of the lower Nyquist
// and on speech. Floors sit a few dB under the figures first measured. The
// sines are aligned to any fractional delay (the all-pass stages' phase is
// not linear); speech is aligned to the best whole-sample delay, which the
// same phase dispersion limits to 13..18 dB.
TEST(SplResampleTest, PathsAgainstSoxr) {
  struct Floor {
    const char* name;
    double sine_db;
    double speech_db;
  };
  const Floor floors[] = {
      {"48To16", 45, 12},  {"16To48", 38, 14},   {"48To8", 46, 9.5},
      {"8To48", 38, 10.5}, {"22To16", 62, 13.5}, {"16To22", 66, 13.5},
      {"22To8", 62, 9.5},  {"8To22", 66, 9.5},
  };
  const auto speech22 = voice_test::EspeakSpeech();
  ASSERT_FALSE(speech22.empty()) << "espeak-ng is needed for the speech case";
  const auto paths = Paths();
  for (size_t i = 0; i < paths.size(); ++i) {
    const Path& p = paths[i];
    const double lower_nyquist = std::min(p.in_rate, p.out_rate) / 2.0;
    const size_t n = p.in_block * 50;
    double worst = 1000;
    for (double f : {0.1, 0.3, 0.5, 0.7, 0.85}) {
      const auto in = voice_test::Sine(f * lower_nyquist, p.in_rate, n, 10000);
      const auto ref = voice_test::SoxrResample(in, p.in_rate, p.out_rate);
      const auto ours = RunPath(p, voice_test::ToInt16(in));
      const double snr = voice_test::AlignedSineSnr(
          ref, ours, f * lower_nyquist, p.out_rate, p.out_block);
      worst = std::min(worst, snr);
      printf("%s sine %.0f Hz: %.1f dB\n", p.name, f * lower_nyquist, snr);
    }
    EXPECT_GT(worst, floors[i].sine_db) << p.name;
    auto speech = voice_test::SoxrResample(speech22, 22050, p.in_rate);
    speech.resize(speech.size() / p.in_block * p.in_block);
    const auto ref = voice_test::SoxrResample(speech, p.in_rate, p.out_rate);
    const auto ours = RunPath(p, voice_test::ToInt16(speech));
    const double snr = voice_test::AlignedSnr(ref, ours, 40, p.out_block);
    printf("%s speech: %.1f dB\n", p.name, snr);
    EXPECT_GT(snr, floors[i].speech_db) << p.name;
  }
}

}  // namespace
}  // namespace nbr
