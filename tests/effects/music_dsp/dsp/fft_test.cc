#include "effects/music_dsp/dsp/fft.h"

#include <climits>
#include <cmath>
#include <complex>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/effects/music_dsp/music_dsp_test_files.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

template <typename T>
std::vector<T> fftTestSignal(int32_t n, uint32_t seed) {
  std::vector<T> x(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    seed = seed * 1664525u + 1013904223u;
    x[i] = static_cast<T>(static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
  }
  return x;
}

template <typename T>
void oracleRun(const music_dsp_test::ScratchFolder& folder,
               const char* kind,
               int32_t n,
               const std::vector<T>& in,
               const std::vector<T>& out) {
  const char* dtype = sizeof(T) == 4 ? "f32" : "f64";
  const std::string input = folder.file("in.raw");
  const std::string output = folder.file("out.raw");
  ASSERT_TRUE(music_dsp_test::writeRaw(input, in.data(), in.size()));
  ASSERT_TRUE(music_dsp_test::writeRaw(output, out.data(), out.size()));
  std::string text;
  EXPECT_EQ(music_dsp_test::runCommand(
                music_dsp_test::oracleCommand(std::string("fft ") + kind + " " +
                                              dtype + " " + std::to_string(n) +
                                              " " + input + " " + output),
                &text),
            0)
      << text;
}

template <typename T>
void checkAgainstNumpy(int32_t n) {
  SCOPED_TRACE("N=" + std::to_string(n) +
               (sizeof(T) == 4 ? " float" : " double"));
  music_dsp_test::ScratchFolder folder;
  ASSERT_TRUE(folder.ok());
  FFT<T> fft;
  fft.prepare(n);
  const size_t bins = static_cast<size_t>(n / 2 + 1);
  // Complex forward and inverse.
  std::vector<T> complexIn = fftTestSignal<T>(2 * n, 7);
  std::vector<T> complexOut(2 * static_cast<size_t>(n));
  auto* cin = reinterpret_cast<const std::complex<T>*>(complexIn.data());
  auto* cout = reinterpret_cast<std::complex<T>*>(complexOut.data());
  fft.forwardComplex(cin, cout);
  oracleRun(folder, "complex", n, complexIn, complexOut);
  fft.inverseComplex(cin, cout);
  oracleRun(folder, "inverse_complex", n, complexIn, complexOut);
  // Real forward, then the inverse of a spectrum from the same numbers.
  std::vector<T> realIn = fftTestSignal<T>(n, 11);
  std::vector<T> spectrum(2 * bins);
  auto* bins_ = reinterpret_cast<std::complex<T>*>(spectrum.data());
  fft.forwardReal(realIn.data(), bins_);
  oracleRun(folder, "real", n, realIn, spectrum);
  std::vector<T> back(static_cast<size_t>(n));
  fft.inverseReal(bins_, back.data());
  const double tolerance = sizeof(T) == 4 ? 1e-5 : 1e-12;
  for (int32_t i = 0; i < n; ++i)
    ASSERT_NEAR(back[i], realIn[i], tolerance) << i;
  std::vector<T> anySpectrum =
      fftTestSignal<T>(2 * static_cast<int32_t>(bins), 3);
  anySpectrum[1] = 0;  // numpy's irfft ignores these too
  if (n % 2 == 0)
    anySpectrum[2 * bins - 1] = 0;
  fft.inverseReal(reinterpret_cast<const std::complex<T>*>(anySpectrum.data()),
                  back.data());
  oracleRun(folder, "inverse_real", n, anySpectrum, back);
}

TEST(FFTOracle, FloatMatchesNumpy) {
  for (int32_t n : {2, 3, 6, 1000, 1001, 1024, 4099, 65536})
    checkAgainstNumpy<float>(n);
}

TEST(FFTOracle, DoubleMatchesNumpy) {
  for (int32_t n : {2, 3, 6, 1000, 1001, 1024, 4099, 65536})
    checkAgainstNumpy<double>(n);
}

TEST(FFTFrontEnd, ChoosesTheBackEndBySize) {
  FFT<float> fft;
  fft.prepare(1024);
  EXPECT_FALSE(fft.usingFallback());
  fft.prepare(1000);
  EXPECT_TRUE(fft.usingFallback());
  fft.prepare(6);
  EXPECT_TRUE(fft.usingFallback());
  fft.prepare(64);
  EXPECT_FALSE(fft.usingFallback());
  // Both back ends give the same spectrum for the same power-of-two input.
  FFTPocketFFT<float> general;
  general.prepare(64);
  const std::vector<float> x = fftTestSignal<float>(64, 5);
  std::vector<std::complex<float>> a(33), b(33);
  fft.forwardReal(x.data(), a.data());
  general.forwardReal(x.data(), b.data());
  for (int k = 0; k < 33; ++k)
    EXPECT_LT(std::abs(a[k] - b[k]), 1e-5f) << k;
}

TEST(FFTFrontEnd, HandedInPrimaryServesItsSizes) {
  auto primary = std::make_unique<FFTVDSP<double>>();
  FFTVDSP<double>* raw = primary.get();
  FFT<double> fft(std::move(primary));
  fft.prepare(16);
  EXPECT_FALSE(fft.usingFallback());
  EXPECT_EQ(raw->size(), 16);
  fft.prepare(15);
  EXPECT_TRUE(fft.usingFallback());
  EXPECT_EQ(raw->size(), 16);  // refused, kept
  FFT<double> withoutPrimary(nullptr);
  withoutPrimary.prepare(16);
  EXPECT_TRUE(withoutPrimary.usingFallback());
}

TEST(FFTFrontEnd, RefusedSizes) {
  for (int32_t n : {0, 6, -4, INT_MIN}) {
    FFTVDSP<double> radix2;
    try {
      radix2.prepare(n);
      FAIL() << n;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(),
                   "fft_size must be power of 2 in current vDSP wrapper.");
    }
  }
  FFTVDSP<float> kept;
  kept.prepare(8);
  EXPECT_THROW(kept.prepare(12), std::invalid_argument);
  EXPECT_EQ(kept.size(), 8);
  for (int32_t n : {0, -1, INT_MIN}) {
    FFT<float> fft;
    EXPECT_THROW(fft.prepare(n), std::invalid_argument) << n;
    FFTPocketFFT<double> general;
    EXPECT_THROW(general.prepare(n), std::invalid_argument) << n;
  }
}

TEST(FFTFrontEnd, SizeOneIsTheIdentity) {
  FFT<float> fft;
  fft.prepare(1);
  const std::complex<float> in(0.25f, -2.0f);
  std::complex<float> out;
  fft.forwardComplex(&in, &out);
  EXPECT_EQ(out, in);
  fft.inverseComplex(&in, &out);
  EXPECT_EQ(out, in);
  const float x = 3.0f;
  std::complex<float> bin;
  fft.forwardReal(&x, &bin);
  EXPECT_EQ(bin, std::complex<float>(3.0f, 0.0f));
  float back = 0.0f;
  fft.inverseReal(&bin, &back);
  EXPECT_EQ(back, 3.0f);
}

template <typename Backend>
void checkImpulseConstantAndIgnoredBins(int32_t n) {
  SCOPED_TRACE(n);
  Backend fft;
  fft.prepare(n);
  const size_t bins = static_cast<size_t>(n / 2 + 1);
  std::vector<float> x(static_cast<size_t>(n), 0.0f);
  x[0] = 1.0f;
  std::vector<std::complex<float>> spectrum(bins);
  fft.forwardReal(x.data(), spectrum.data());
  for (const auto& v : spectrum)
    EXPECT_LT(std::abs(v - std::complex<float>(1, 0)), 1e-6f);
  std::fill(x.begin(), x.end(), 1.0f);
  fft.forwardReal(x.data(), spectrum.data());
  EXPECT_LT(std::abs(spectrum[0] - std::complex<float>(n, 0)), 1e-3f);
  for (size_t k = 1; k < bins; ++k)
    EXPECT_LT(std::abs(spectrum[k]), 1e-3f) << k;
  // Imaginary parts of bin 0 and (even N) bin N/2 change nothing.
  std::vector<std::complex<float>> clean(bins);
  for (size_t k = 0; k < bins; ++k)
    clean[k] = {std::cos(0.3f * k), k == 0 || (n % 2 == 0 && k == bins - 1)
                                        ? 0.0f
                                        : std::sin(0.7f * k)};
  std::vector<std::complex<float>> dirty = clean;
  dirty[0].imag(5.0f);
  if (n % 2 == 0)
    dirty[bins - 1].imag(-9.0f);
  std::vector<float> a(static_cast<size_t>(n)), b(static_cast<size_t>(n));
  fft.inverseReal(clean.data(), a.data());
  fft.inverseReal(dirty.data(), b.data());
  for (int32_t i = 0; i < n; ++i)
    EXPECT_NEAR(a[i], b[i], 1e-6) << i;
}

TEST(FFTFrontEnd, ImpulseConstantAndIgnoredImaginaryParts) {
  for (int32_t n : {2, 8, 1024})
    checkImpulseConstantAndIgnoredBins<FFTVDSP<float>>(n);
  for (int32_t n : {2, 3, 6, 7, 1000, 1024})
    checkImpulseConstantAndIgnoredBins<FFTPocketFFT<float>>(n);
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
