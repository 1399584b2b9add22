#include "voice/dsp/fir_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace nbr {
namespace {

std::vector<float> FirNoise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (float& v : x) {
    v = d(rng);
  }
  return x;
}

// y[i] = sum h[k] x[i - k], in double.
std::vector<double> Convolve(const std::vector<float>& x,
                             const std::vector<float>& h) {
  std::vector<double> y(x.size(), 0.0);
  for (size_t i = 0; i < x.size(); ++i) {
    for (size_t k = 0; k < h.size() && k <= i; ++k) {
      y[i] += static_cast<double>(h[k]) * x[i - k];
    }
  }
  return y;
}

// The full impulse response of a folded form: sign +1 even, -1 odd symmetry.
std::vector<float> Unfold(const std::vector<float>& half,
                          size_t taps,
                          float sign) {
  std::vector<float> h(taps, 0.0f);
  for (size_t k = 0; k < taps / 2; ++k) {
    h[k] = half[k];
    h[taps - 1 - k] = sign * half[k];
  }
  if (taps % 2 == 1) {
    h[taps / 2] = half[taps / 2];
  }
  return h;
}

TEST(FirFilterTest, FormsMatchTheirConvolution) {
  const std::vector<float> x = FirNoise(300, 7);
  for (size_t taps : {1u, 2u, 5u, 8u, 35u, 69u}) {
    SCOPED_TRACE(taps);
    const std::vector<float> coefs = FirNoise(taps, 100 + taps);
    std::vector<float> state(taps, 0.0f), y(x.size());
    fir_filter(x.data(), y.data(), coefs.data(), state.data(), x.size(), taps);
    std::vector<double> want = Convolve(x, coefs);
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_NEAR(y[i], want[i], 1e-5) << i;
    }
    for (float sign : {1.0f, -1.0f}) {
      SCOPED_TRACE(sign);
      const std::vector<float> half(coefs.begin(),
                                    coefs.begin() + (taps + 1) / 2);
      std::fill(state.begin(), state.end(), 0.0f);
      if (sign > 0) {
        fir_filter_symmetric(x.data(), y.data(), half.data(), state.data(),
                             x.size(), taps);
      } else {
        fir_filter_antisymmetric(x.data(), y.data(), half.data(), state.data(),
                                 x.size(), taps);
      }
      want = Convolve(x, Unfold(half, taps, sign));
      for (size_t i = 0; i < x.size(); ++i) {
        ASSERT_NEAR(y[i], want[i], 1e-5) << i;
      }
    }
  }
}

TEST(FirFilterTest, EdgeTapCountsAndInPlaceChunks) {
  std::vector<float> x = {1.0f, -2.0f, 3.0f};
  std::vector<float> y(3, 9.0f);
  // No taps: the output is 0 and nothing of the state is touched.
  fir_filter(x.data(), y.data(), nullptr, nullptr, 3, 0);
  EXPECT_EQ(y, std::vector<float>(3, 0.0f));
  // One tap: both linear-phase forms give h[0] x.
  const float h0 = 0.5f;
  float s = 0.0f;
  fir_filter_antisymmetric(x.data(), y.data(), &h0, &s, 3, 1);
  EXPECT_EQ(y, (std::vector<float>{0.5f, -1.0f, 1.5f}));
  fir_filter_symmetric(x.data(), y.data(), &h0, &s, 3, 1);
  EXPECT_EQ(y, (std::vector<float>{0.5f, -1.0f, 1.5f}));

  // In place, in chunks of 32 and 18, equals one pass over 50 samples.
  const std::vector<float> input = FirNoise(50, 11);
  const std::vector<float> half = FirNoise(18, 12);
  std::vector<float> st1(35, 0.0f), st2(35, 0.0f), once(50), chunked = input;
  fir_filter_antisymmetric(input.data(), once.data(), half.data(), st1.data(),
                           50, 35);
  fir_filter_antisymmetric(chunked.data(), chunked.data(), half.data(),
                           st2.data(), 32, 35);
  fir_filter_antisymmetric(chunked.data() + 32, chunked.data() + 32,
                           half.data(), st2.data(), 18, 35);
  EXPECT_EQ(once, chunked);
  EXPECT_EQ(st1, st2);
}

}  // namespace
}  // namespace nbr
