#include "voice/common/windowed_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace nbr {
namespace {

std::vector<float> RandomSignal(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<float> dist(-32768.0f, 32767.0f);
  std::vector<float> x(n);
  for (float& v : x)
    v = dist(gen);
  return x;
}

TEST(WindowedFftTest, WindowIsSymmetricSquareRootHann) {
  WindowedFft fft;
  ASSERT_TRUE(fft.Init(512));
  EXPECT_EQ(fft.option(), 1);
  const std::vector<float>& w = fft.window();
  ASSERT_EQ(w.size(), 512u);
  EXPECT_NEAR(w[0], 0.0f, 1e-6f);
  EXPECT_NEAR(w[511], 0.0f, 2e-3f);
  for (size_t i = 0; i < 512; ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / 511.0);
    EXPECT_NEAR(w[i] * w[i], hann, 1e-5) << i;
    EXPECT_NEAR(w[i], w[511 - i], 2e-3f) << i;
  }
}

TEST(WindowedFftTest, ForwardFillsAllBinsWithRealEdges) {
  WindowedFft fft;
  ASSERT_TRUE(fft.Init(512));
  const std::vector<float> x = RandomSignal(512, 3);
  SplitSpectrum s;
  for (float& v : s.values)
    v = NAN;
  fft.ForwardSplit(x.data(), &s, true);
  for (int k = 0; k <= 256; ++k) {
    ASSERT_FALSE(std::isnan(s.re(k))) << k;
    ASSERT_FALSE(std::isnan(s.im(k))) << k;
  }
  EXPECT_EQ(s.im(0), 0.0f);
  EXPECT_EQ(s.im(256), 0.0f);
  // Bin 0 is the plain sum: the forward transform is unscaled.
  double sum = 0.0;
  for (float v : x)
    sum += v;
  EXPECT_NEAR(s.re(0), sum, std::fabs(sum) * 1e-4 + 1.0);
  // A check bin against the direct sum.
  double re = 0.0, im = 0.0;
  for (int n = 0; n < 512; ++n) {
    re += x[n] * std::cos(2.0 * M_PI * 17 * n / 512.0);
    im -= x[n] * std::sin(2.0 * M_PI * 17 * n / 512.0);
  }
  EXPECT_NEAR(s.re(17), re, 20.0);
  EXPECT_NEAR(s.im(17), im, 20.0);
}

TEST(WindowedFftTest, RoundTrips) {
  for (int n : {512, 128, 64}) {
    SCOPED_TRACE(n);
    WindowedFft fft;
    ASSERT_TRUE(fft.Init(n));
    const std::vector<float> x = RandomSignal(static_cast<size_t>(n), n);
    SplitSpectrum s;
    std::vector<float> y(static_cast<size_t>(n));

    // Raw both ways: N times the input.
    fft.ForwardSplit(x.data(), &s, true);
    fft.InverseSplit(s, y.data(), true);
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(y[i], x[i] * n, 0.05f * n + 1e-4f * std::fabs(x[i]) * n) << i;

    // Windowed both ways: input times w squared.
    fft.ForwardSplit(x.data(), &s, false);
    fft.InverseSplit(s, y.data(), false);
    const std::vector<float>& w = fft.window();
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(y[i], x[i] * w[i] * w[i], 0.05f) << i;

    // The plain pair is the raw pair.
    fft.ForwardPlain(x.data(), &s);
    fft.InversePlain(s, y.data());
    for (int i = 0; i < n; ++i)
      ASSERT_NEAR(y[i], x[i] * n, 0.05f * n + 1e-4f * std::fabs(x[i]) * n);
  }
}

TEST(WindowedFftTest, PowerSpectrumOfBinSineConcentratesInItsBin) {
  WindowedFft fft;
  ASSERT_TRUE(fft.Init(512));
  std::vector<float> x(512);
  const int bin = 40;
  for (int n = 0; n < 512; ++n)
    x[n] = 32767.0f * static_cast<float>(std::sin(2.0 * M_PI * bin * n / 512));
  std::vector<float> p(257);
  fft.PowerSpectrum(x.data(), p.data());
  // |X[k]| = A * N / 2 for a sine of amplitude A on bin k.
  const double expected = std::pow(32767.0 * 256.0, 2);
  EXPECT_NEAR(p[bin], expected, expected * 1e-4);
  for (int k = 0; k <= 256; ++k) {
    if (k != bin) {
      EXPECT_LT(p[k], expected * 1e-8) << k;
    }
  }
  // In place: the power may overwrite the caller's samples.
  fft.PowerSpectrum(x.data(), x.data());
  EXPECT_NEAR(x[bin], expected, expected * 1e-4);
}

TEST(WindowedFftTest, RefusedLengthsGiveSilence) {
  for (int n : {0, 1, 511, 1024, -2}) {
    SCOPED_TRACE(n);
    WindowedFft fft;
    EXPECT_FALSE(fft.Init(n));
    EXPECT_FALSE(fft.ok());
    std::vector<float> x(600, 1000.0f);
    SplitSpectrum s;
    for (float& v : s.values)
      v = 7.0f;
    fft.ForwardSplit(x.data(), &s, false);
    for (float v : s.values)
      ASSERT_EQ(v, 0.0f);
    std::vector<float> y(600, 5.0f);
    fft.InverseSplit(s, y.data(), false);
    fft.PowerSpectrum(x.data(), y.data());
    if (n > 0 && n <= 512) {
      for (int i = 0; i < n / 2 + 1; ++i)
        ASSERT_EQ(y[i], 0.0f);
    }
  }
  // A refused object can be set up again.
  WindowedFft fft;
  EXPECT_FALSE(fft.Init(3));
  EXPECT_TRUE(fft.Init(16));
  fft.SetOption(0);
  EXPECT_EQ(fft.option(), 0);
  EXPECT_EQ(fft.length(), 16);
}

}  // namespace
}  // namespace nbr
