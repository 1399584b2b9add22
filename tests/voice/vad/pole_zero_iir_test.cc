#include "voice/vad/pole_zero_iir.h"

#include <stdint.h>

#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

// Direct form over the whole signal, zero before it.
std::vector<double> ReferenceFilter(const std::vector<int16_t>& x,
                                    const std::vector<double>& b,
                                    const std::vector<double>& a) {
  std::vector<double> y(x.size(), 0.0);
  for (size_t n = 0; n < x.size(); ++n) {
    double acc = 0.0;
    for (size_t i = 0; i < b.size() && i <= n; ++i)
      acc += b[i] * x[n - i];
    for (size_t j = 1; j < a.size() && j <= n; ++j)
      acc -= a[j] * y[n - j];
    y[n] = acc / a[0];
  }
  return y;
}

std::vector<int16_t> NoiseSamples(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> dist(-20000, 20000);
  std::vector<int16_t> x(n);
  for (auto& v : x)
    v = static_cast<int16_t>(dist(rng));
  return x;
}

TEST(PoleZeroIirTest, CreateRefusesBadArguments) {
  const float ok[25] = {1.0f, 0.5f};
  const float zero_a0[3] = {0.0f, 0.5f, 0.2f};
  EXPECT_EQ(nullptr, PoleZeroIir::Create(ok, 25, ok, 2));
  EXPECT_EQ(nullptr, PoleZeroIir::Create(ok, 2, ok, 25));
  EXPECT_EQ(nullptr, PoleZeroIir::Create(nullptr, 2, ok, 2));
  EXPECT_EQ(nullptr, PoleZeroIir::Create(ok, 2, nullptr, 2));
  EXPECT_EQ(nullptr, PoleZeroIir::Create(ok, 2, zero_a0, 2));
  EXPECT_NE(nullptr, PoleZeroIir::Create(ok, 24, ok, 24));
}

TEST(PoleZeroIirTest, FilterRefusesMissingBuffers) {
  const float b[3] = {1.0f, 0.0f, 0.0f};
  auto filter = PoleZeroIir::Create(b, 2, b, 2);
  ASSERT_NE(nullptr, filter);
  int16_t in[4] = {1, 2, 3, 4};
  float out[4];
  EXPECT_EQ(-1, filter->Filter(nullptr, 4, out));
  EXPECT_EQ(-1, filter->Filter(in, 4, nullptr));
}

// Blocks of any size, shorter or longer than the orders, filter as one
// signal; a[0] other than 1 normalises every coefficient.
TEST(PoleZeroIirTest, BlocksFilterAsOneSignal) {
  struct Case {
    std::vector<double> b;
    std::vector<double> a;
  };
  const Case cases[] = {
      {{0.974827, -1.949650, 0.974827}, {1.0, -1.971999, 0.972457}},
      {{0.2, 0.3, 0.1, -0.05, 0.02}, {2.0, -0.6, 0.1}},  // a[0] = 2
      {{0.5}, {1.0, -0.9, 0.2, -0.05, 0.01, 0.003}},     // poles only
      {{0.1, 0.2, 0.3, 0.2, 0.1, 0.05, 0.02}, {1.0}},    // FIR
  };
  const size_t block_sizes[] = {1, 2, 3, 7, 160, 1, 5, 41};
  const std::vector<int16_t> x = NoiseSamples(220, 3);
  for (const Case& c : cases) {
    std::vector<float> b(c.b.begin(), c.b.end());
    std::vector<float> a(c.a.begin(), c.a.end());
    auto filter =
        PoleZeroIir::Create(b.data(), b.size() - 1, a.data(), a.size() - 1);
    ASSERT_NE(nullptr, filter);
    std::vector<double> bd(b.begin(), b.end());
    std::vector<double> ad(a.begin(), a.end());
    const std::vector<double> want = ReferenceFilter(x, bd, ad);
    double scale = 1.0;
    for (double v : want)
      scale = std::max(scale, std::abs(v));
    auto whole =
        PoleZeroIir::Create(b.data(), b.size() - 1, a.data(), a.size() - 1);
    std::vector<float> one_call(x.size());
    ASSERT_EQ(0, whole->Filter(x.data(), x.size(), one_call.data()));
    std::vector<float> got(x.size());
    size_t pos = 0;
    for (size_t i = 0; pos < x.size(); ++i) {
      const size_t n =
          std::min(block_sizes[i % std::size(block_sizes)], x.size() - pos);
      ASSERT_EQ(0, filter->Filter(x.data() + pos, n, got.data() + pos));
      pos += n;
    }
    for (size_t n = 0; n < x.size(); ++n) {
      ASSERT_EQ(one_call[n], got[n]) << n;
      ASSERT_NEAR(want[n], got[n], 3e-5 * scale) << n;
    }
  }
}

}  // namespace
}  // namespace nbr
