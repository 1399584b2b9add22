#include "voice/effects/stft_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <vector>

#include "tests/voice/python_oracle.h"

namespace nbr {
namespace {

TEST(StftFramesTest, RealFftOfOnesAndBack) {
  FftObject* forward = fft_object_create(nullptr, 8, 0);
  FftObject* inverse = fft_object_create(nullptr, 8, 1);
  ASSERT_NE(forward, nullptr);
  EXPECT_EQ(forward->fft_class, &kRealFftClass);
  EXPECT_FLOAT_EQ(reinterpret_cast<RealFftObject*>(inverse)->scale, 0.125f);

  const std::vector<float> ones(8, 1.0f);
  std::vector<float> bins(10, -1.0f);
  fft_object_run(forward, ones.data(), bins.data());
  EXPECT_FLOAT_EQ(bins[0], 8.0f);
  for (size_t i = 1; i < bins.size(); ++i) {
    EXPECT_NEAR(bins[i], 0.0f, 1e-6f) << i;
  }
  std::vector<float> back(8, 0.0f);
  fft_object_run(inverse, bins.data(), back.data());
  for (float v : back) {
    EXPECT_NEAR(v, 1.0f, 1e-6f);
  }
  fft_object_free(forward);
  fft_object_free(inverse);
  fft_object_free(nullptr);
  fft_object_run(nullptr, ones.data(), bins.data());
}

TEST(StftFramesTest, OddSizeHasNoConfigurationAndWritesZeros) {
  for (int32_t inverse : {0, 1}) {
    SCOPED_TRACE(inverse);
    FftObject* fft = fft_object_create(nullptr, 9, inverse);
    ASSERT_NE(fft, nullptr);
    EXPECT_EQ(reinterpret_cast<RealFftObject*>(fft)->config, nullptr);
    const std::vector<float> in(10, 1.0f);
    // Forward writes 5 bins (10 floats), inverse 9 samples; the sentinel
    // after them stays.
    std::vector<float> out(11, 7.0f);
    fft_object_run(fft, in.data(), out.data());
    const size_t written = inverse ? 9 : 10;
    for (size_t i = 0; i < written; ++i) {
      EXPECT_EQ(out[i], 0.0f) << i;
    }
    EXPECT_EQ(out[written], 7.0f);
    fft_object_free(fft);
  }
}

struct CountingFft {
  FftObject base;
  int32_t size;
  int runs;
};
int g_counting_destroyed = 0;

TEST(StftFramesTest, ObjectsDispatchThroughTheirClass) {
  static const FftClass kCounting = {
      sizeof(CountingFft),
      [](FftObject* o, int32_t size, int32_t) {
        reinterpret_cast<CountingFft*>(o)->size = size;
      },
      [](FftObject*) { ++g_counting_destroyed; },
      [](FftObject* o, const float*, float* out) {
        out[0] = static_cast<float>(++reinterpret_cast<CountingFft*>(o)->runs);
      }};
  FftObject* o = fft_object_create(&kCounting, 32, 0);
  EXPECT_EQ(reinterpret_cast<CountingFft*>(o)->size, 32);
  float out = 0.0f;
  fft_object_run(o, nullptr, &out);
  fft_object_run(o, nullptr, &out);
  EXPECT_EQ(out, 2.0f);
  fft_object_free(o);
  EXPECT_EQ(g_counting_destroyed, 1);

  // A class without operations is only storage.
  static const FftClass kEmpty = {sizeof(FftObject), nullptr, nullptr, nullptr};
  FftObject* e = fft_object_create(&kEmpty, 8, 0);
  out = 5.0f;
  fft_object_run(e, nullptr, &out);
  EXPECT_EQ(out, 5.0f);
  fft_object_free(e);
}

TEST(StftFramesTest, WindowGain) {
  const std::vector<float> zeros(8, 0.0f);
  const std::vector<float> a = {0.5f, 1.0f, 0.5f, 0.25f};
  const std::vector<float> b = {2.0f, 1.0f, 1.0f};
  EXPECT_FLOAT_EQ(stft_window_gain(nullptr, 8, nullptr, 8, 4), 0.5f);
  EXPECT_FLOAT_EQ(stft_window_gain(zeros.data(), 8, nullptr, 8, 4), 1.0f);
  EXPECT_FLOAT_EQ(stft_window_gain(a.data(), 4, nullptr, 0, 4), 1.0f);
  // Only the first min(4, 3) values count.
  EXPECT_FLOAT_EQ(stft_window_gain(a.data(), 4, b.data(), 3, 2), 2.0f / 2.5f);
  EXPECT_FLOAT_EQ(stft_window_gain(nullptr, 4, a.data(), 4, 3), 3.0f / 2.25f);
}

TEST(StftFramesTest, HopEdgesOfTheAnalyser) {
  StftAnalyzer* a = stft_analyzer_create(1, 8, nullptr, 4, nullptr);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(stft_analyzer_bin_count(a), 5u);
  std::vector<float> spectrum(10);
  const float in[] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
  // h = L replaces the whole history: bin 0 is the sum of the four samples.
  ASSERT_EQ(stft_analyzer_process_mono(a, in, 4, spectrum.data()), 0);
  EXPECT_FLOAT_EQ(spectrum[0], 10.0f);
  // h = 0 keeps it.
  ASSERT_EQ(stft_analyzer_process_mono(a, in, 0, spectrum.data()), 0);
  EXPECT_FLOAT_EQ(spectrum[0], 10.0f);
  // h = 1 shifts one sample in: 2 + 3 + 4 + 1.
  ASSERT_EQ(stft_analyzer_process_mono(a, in, 1, spectrum.data()), 0);
  EXPECT_FLOAT_EQ(spectrum[0], 10.0f);
  ASSERT_EQ(stft_analyzer_process_mono(a, in + 4, 1, spectrum.data()), 0);
  EXPECT_FLOAT_EQ(spectrum[0], 3.0f + 4.0f + 1.0f + 5.0f);

  // A hop above the window length is refused and changes nothing.
  spectrum.assign(10, -3.0f);
  EXPECT_EQ(stft_analyzer_process_mono(a, in, 5, spectrum.data()), -1);
  EXPECT_EQ(spectrum[0], -3.0f);
  ASSERT_EQ(stft_analyzer_process_mono(a, in, 0, spectrum.data()), 0);
  EXPECT_FLOAT_EQ(spectrum[0], 13.0f);

  stft_analyzer_reset(a);
  std::vector<float> power(5, -1.0f);
  ASSERT_EQ(stft_analyzer_power_mono(a, in, 0, power.data()), 0);
  for (float p : power) {
    EXPECT_EQ(p, 0.0f);
  }
  stft_analyzer_free(a);
  stft_analyzer_free(nullptr);
}

TEST(StftFramesTest, MagnitudeIsTheRootOfPower) {
  StftAnalyzer* p = stft_analyzer_create(1, 16, nullptr, 16, nullptr);
  StftAnalyzer* m = stft_analyzer_create(1, 16, nullptr, 16, nullptr);
  std::vector<float> in(16);
  for (size_t i = 0; i < in.size(); ++i) {
    in[i] = std::sin(0.7f * static_cast<float>(i)) + 0.1f;
  }
  std::vector<float> power(9), magnitude(9);
  ASSERT_EQ(stft_analyzer_power_mono(p, in.data(), 16, power.data()), 0);
  ASSERT_EQ(stft_analyzer_magnitude_mono(m, in.data(), 16, magnitude.data()),
            0);
  for (size_t k = 0; k < 9; ++k) {
    EXPECT_NEAR(magnitude[k], std::sqrt(power[k]), 1e-5f) << k;
  }
  stft_analyzer_free(p);
  stft_analyzer_free(m);
}

TEST(StftFramesTest, RefusedShapesAndChannelCounts) {
  EXPECT_EQ(stft_analyzer_create(0, 8, nullptr, 8, nullptr), nullptr);
  EXPECT_EQ(stft_analyzer_create(1, 8, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(stft_analyzer_create(1, 8, nullptr, 9, nullptr), nullptr);
  EXPECT_EQ(stft_synthesizer_create(1, 8, nullptr, 9, nullptr), nullptr);

  StftAnalyzer* stereo = stft_analyzer_create(2, 8, nullptr, 8, nullptr);
  StftSynthesizer* synth = stft_synthesizer_create(2, 8, nullptr, 8, nullptr);
  std::vector<float> buf(16, 0.0f);
  EXPECT_EQ(stft_analyzer_process_mono(stereo, buf.data(), 4, buf.data()), -1);
  EXPECT_EQ(stft_analyzer_power_mono(stereo, buf.data(), 4, buf.data()), -1);
  EXPECT_EQ(stft_synthesizer_process_mono(synth, buf.data(), buf.data(), 4),
            -1);
  EXPECT_EQ(stft_analyzer_process(stereo, nullptr, 4, nullptr), -1);
  stft_analyzer_free(stereo);
  stft_synthesizer_free(synth);
}

TEST(StftFramesTest, SynthesiserOutputCounts) {
  // L = n = 8, no windows: the inverse of a spectrum of bin 0 = 8 is eight
  // ones.
  StftSynthesizer* s = stft_synthesizer_create(1, 8, nullptr, 8, nullptr);
  std::vector<float> spectrum(10, 0.0f);
  spectrum[0] = 8.0f;
  const float* spectra[] = {spectrum.data()};
  std::vector<float> out(9, -1.0f);
  float* outputs[] = {out.data()};
  // h = L writes L samples and adds nothing from the previous frame.
  EXPECT_EQ(stft_synthesizer_process(s, spectra, outputs, 8), 8);
  EXPECT_EQ(stft_synthesizer_process(s, spectra, outputs, 8), 8);
  for (size_t j = 0; j < 8; ++j) {
    EXPECT_NEAR(out[j], 1.0f, 1e-6f) << j;
  }
  EXPECT_EQ(out[8], -1.0f);
  // h = 3: four samples, the first five of them carrying the overlap.
  out.assign(9, -1.0f);
  EXPECT_EQ(stft_synthesizer_process(s, spectra, outputs, 3), 4);
  for (size_t j = 0; j < 4; ++j) {
    EXPECT_NEAR(out[j], 2.0f, 1e-6f) << j;
  }
  EXPECT_EQ(out[4], -1.0f);
  stft_synthesizer_set_scale(s, 0.5f);
  out.assign(9, -1.0f);
  EXPECT_EQ(stft_synthesizer_process_mono(s, spectrum.data(), out.data(), 3),
            3);
  EXPECT_NEAR(out[0], (1.0f + 2.0f) * 0.5f, 1e-6f);
  EXPECT_EQ(out[3], -1.0f);
  // exact refuses a hop it has no samples for.
  EXPECT_EQ(stft_synthesizer_process_exact(s, spectra, outputs, 9), -1);
  stft_synthesizer_reset(s);
  EXPECT_EQ(stft_synthesizer_process_exact(s, spectra, outputs, 2), 2);
  EXPECT_NEAR(out[0], 0.5f, 1e-6f);
  stft_synthesizer_free(s);
}

struct StftShape {
  size_t channels, n, length, hop, frames;
};

class StftNumpyTest : public ::testing::TestWithParam<StftShape> {};

TEST_P(StftNumpyTest, MatchesTheNumpyModel) {
  const StftShape& shape = GetParam();
  voice_test::OracleFolder dir;
  ASSERT_FALSE(dir.path().empty());
  std::string log;
  char args[128];
  snprintf(args, sizeof(args), " %zu %zu %zu %zu %zu", shape.channels, shape.n,
           shape.length, shape.hop, shape.frames);
  ASSERT_EQ(
      voice_test::RunVoiceOracle("stft_model.py", dir.path() + args, &log), 0)
      << "the numpy model needs /usr/bin/python3 with python3-numpy: " << log;
  const size_t channels = shape.channels, n = shape.n, length = shape.length,
               hop = shape.hop, frames = shape.frames;
  const size_t bins = n / 2 + 1;
  const size_t out_count = std::min(hop + 1, length);
  const std::vector<float> input =
      voice_test::ReadFloat32File(dir.File("input.f32"));
  const std::vector<float> awin =
      voice_test::ReadFloat32File(dir.File("awin.f32"));
  const std::vector<float> swin =
      voice_test::ReadFloat32File(dir.File("swin.f32"));
  const std::vector<float> spectra =
      voice_test::ReadFloat32File(dir.File("spectra.f32"));
  const std::vector<float> power =
      voice_test::ReadFloat32File(dir.File("power.f32"));
  const std::vector<float> synth =
      voice_test::ReadFloat32File(dir.File("synth.f32"));
  ASSERT_EQ(input.size(), frames * channels * hop);
  ASSERT_EQ(awin.size(), length);
  ASSERT_EQ(spectra.size(), frames * channels * bins * 2);
  ASSERT_EQ(synth.size(), frames * channels * out_count);

  StftAnalyzer* a =
      stft_analyzer_create(channels, n, awin.data(), length, nullptr);
  StftAnalyzer* ap =
      stft_analyzer_create(channels, n, awin.data(), length, nullptr);
  StftSynthesizer* s =
      stft_synthesizer_create(channels, n, swin.data(), length, nullptr);
  stft_synthesizer_set_scale(
      s, stft_window_gain(awin.data(), length, swin.data(), length, hop));
  std::vector<float> spec(channels * bins * 2), pow(channels * bins),
      out(channels * out_count);
  // Tolerances relative to the size of the transform (float against
  // double).
  const float tol = 2e-6f * static_cast<float>(n);
  for (size_t f = 0; f < frames; ++f) {
    SCOPED_TRACE(f);
    std::vector<const float*> in(channels);
    std::vector<float*> sp(channels), pw(channels), o(channels);
    std::vector<const float*> csp(channels);
    for (size_t c = 0; c < channels; ++c) {
      in[c] = input.data() + (f * channels + c) * hop;
      sp[c] = &spec[c * bins * 2];
      csp[c] = sp[c];
      pw[c] = &pow[c * bins];
      o[c] = &out[c * out_count];
    }
    ASSERT_EQ(stft_analyzer_process(a, in.data(), hop, sp.data()), 0);
    ASSERT_EQ(stft_analyzer_power(ap, in.data(), hop, pw.data()), 0);
    ASSERT_EQ(stft_synthesizer_process(s, csp.data(), o.data(), hop),
              static_cast<int>(out_count));
    for (size_t i = 0; i < spec.size(); ++i) {
      EXPECT_NEAR(spec[i], spectra[f * spec.size() + i], tol) << i;
    }
    for (size_t i = 0; i < pow.size(); ++i) {
      const float want = power[f * pow.size() + i];
      EXPECT_NEAR(pow[i], want, tol * (1.0f + std::sqrt(want))) << i;
    }
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_NEAR(out[i], synth[f * out.size() + i], 1e-5f) << i;
    }
  }
  stft_analyzer_free(a);
  stft_analyzer_free(ap);
  stft_synthesizer_free(s);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes,
    StftNumpyTest,
    ::testing::Values(StftShape{2, 16, 12, 5, 9},      // window shorter than n
                      StftShape{1, 512, 512, 128, 8},  // the modifier's size
                      StftShape{1, 512, 400, 160, 6},  // zero-padded frames
                      StftShape{3, 8, 8, 8, 4},        // h = L: no overlap
                      StftShape{1, 64, 32, 0, 3}));    // h = 0: history kept

}  // namespace
}  // namespace nbr
