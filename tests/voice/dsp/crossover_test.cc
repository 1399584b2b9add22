#include "voice/dsp/crossover.h"

#include <gtest/gtest.h>
#include <math.h>

#include <complex>
#include <random>
#include <vector>

#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

using CrossoverComplex = std::complex<double>;

CrossoverComplex Dft(const std::vector<float>& h, double w) {
  CrossoverComplex sum = 0;
  for (size_t i = 0; i < h.size(); ++i) {
    sum += static_cast<double>(h[i]) * std::polar(1.0, -w * i);
  }
  return sum;
}

struct Bands {
  std::vector<float> low, high;
};

Bands ImpulseResponses(Crossover* x, size_t n) {
  std::vector<float> impulse(n, 0.0f);
  impulse[0] = 1.0f;
  Bands b{std::vector<float>(n), std::vector<float>(n)};
  const float* in[] = {impulse.data()};
  float* lo[] = {b.low.data()};
  float* hi[] = {b.high.data()};
  crossover_process(x, in, lo, hi, n);
  return b;
}

// Linkwitz-Riley pairs: low + high is an all-pass, and each band is 6 dB
// down at the crossover frequency.
TEST(CrossoverTest, BandsSumToAnAllPass) {
  const struct {
    int32_t order;
    float frequency;
    float rate;
  } cases[] = {
      {2, 1500, 48000}, {2, 1500, 16000}, {4, 1500, 48000},
      {4, 200, 48000},  {4, 4000, 16000}, {2, 6000, 16000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "order " << c.order << " at "
                                    << c.frequency << " Hz, " << c.rate);
    Crossover* x = crossover_create(1, c.frequency, c.rate);
    ASSERT_NE(x, nullptr);
    crossover_set_order(x, c.order);
    EXPECT_EQ(crossover_order(x), c.order);
    const Bands b = ImpulseResponses(x, 16384);
    std::vector<float> sum(b.low.size());
    for (size_t i = 0; i < sum.size(); ++i) {
      sum[i] = b.low[i] + b.high[i];
    }
    for (int k = 0; k <= 64; ++k) {
      const double w = M_PI * k / 64;
      // Single-precision coefficients: the low corner (200 Hz) is off by
      // 1.4e-4 at DC.
      ASSERT_NEAR(std::abs(Dft(sum, w)), 1.0, 3e-4) << "w " << w;
    }
    const double wc = 2 * M_PI * c.frequency / c.rate;
    EXPECT_NEAR(std::abs(Dft(b.low, wc)), 0.5, 1e-4);
    EXPECT_NEAR(std::abs(Dft(b.high, wc)), 0.5, 1e-4);
    EXPECT_NEAR(std::abs(Dft(b.low, 0)), 1.0, 3e-4);
    EXPECT_NEAR(std::abs(Dft(b.high, 0)), 0.0, 1e-4);
    EXPECT_NEAR(std::abs(Dft(b.low, M_PI)), 0.0, 1e-4);
    EXPECT_NEAR(std::abs(Dft(b.high, M_PI)), 1.0, 1e-4);
    if (c.order == 2) {
      // The second-order high band comes out inverted.
      EXPECT_LT(Dft(b.high, M_PI).real(), -0.999);
    } else {
      EXPECT_GT(Dft(b.high, M_PI).real(), 0.999);
    }
    crossover_free(x);
  }
}

TEST(CrossoverTest, RedesignKeepsStatesAndHighMayOverwriteInput) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-1, 1);
  std::vector<float> a(960), b(960);
  for (size_t i = 0; i < 960; ++i) {
    a[i] = d(rng);
    b[i] = d(rng);
  }
  Crossover* whole = crossover_create(2, 1500, 48000);
  Crossover* split = crossover_create(2, 1500, 48000);
  std::vector<float> lo_a(960), lo_b(960), hi_a(960), hi_b(960);
  {
    const float* in[] = {a.data(), b.data()};
    float* lo[] = {lo_a.data(), lo_b.data()};
    float* hi[] = {hi_a.data(), hi_b.data()};
    crossover_process(whole, in, lo, hi, 960);
  }
  // The same stream in two halves with a redesign to the same frequency in
  // between, the high bands written over the input.
  std::vector<float> a2 = a, b2 = b, lo_a2(960), lo_b2(960);
  for (size_t half = 0; half < 2; ++half) {
    const size_t off = half * 480;
    const float* in[] = {a2.data() + off, b2.data() + off};
    float* lo[] = {lo_a2.data() + off, lo_b2.data() + off};
    float* hi[] = {a2.data() + off, b2.data() + off};
    crossover_process(split, in, lo, hi, 480);
    crossover_set_frequency(split, 1500);
  }
  EXPECT_EQ(lo_a, lo_a2);
  EXPECT_EQ(lo_b, lo_b2);
  EXPECT_EQ(hi_a, a2);
  EXPECT_EQ(hi_b, b2);
  // Reset returns to the fresh filter.
  crossover_reset(split);
  std::vector<float> lo_c(960), hi_c(960), lo_d(960), hi_d(960);
  const float* in[] = {a.data(), b.data()};
  float* lo[] = {lo_c.data(), lo_d.data()};
  float* hi[] = {hi_c.data(), hi_d.data()};
  crossover_process(split, in, lo, hi, 960);
  EXPECT_EQ(lo_c, lo_a);
  EXPECT_EQ(hi_d, hi_b);
  crossover_free(whole);
  crossover_free(split);
}

TEST(CrossoverTest, SettingsAndRefusals) {
  voice_log_test::VoiceLogCapture log;
  Crossover* x = crossover_create(1, 1500, 48000);
  EXPECT_EQ(crossover_order(x), 4);
  EXPECT_EQ(crossover_frequency(x), 1500.0f);
  const struct {
    int32_t requested;
    int32_t applied;
  } orders[] = {{2, 2}, {3, 4}, {0, 4}, {-2, 4}, {2, 2}, {4, 4}};
  for (const auto& o : orders) {
    crossover_set_order(x, o.requested);
    EXPECT_EQ(crossover_order(x), o.applied) << o.requested;
  }
  crossover_set_frequency(x, 800);
  EXPECT_EQ(crossover_frequency(x), 800.0f);
  // At or above half the rate the design would be unstable: limited, logged
  // once.
  crossover_set_frequency(x, 30000);
  EXPECT_EQ(crossover_frequency(x), 0.499f * 48000);
  crossover_set_frequency(x, -5);
  EXPECT_EQ(crossover_frequency(x), 0.0f);
  crossover_set_frequency(x, NAN);
  EXPECT_EQ(crossover_frequency(x), 0.0f);
  EXPECT_EQ(log.Count(4, "[VexoVoice][Crossover][::crossover_set_frequency]"),
            1u);
  crossover_free(x);
  EXPECT_EQ(crossover_create(1, 1500, 0), nullptr);
  EXPECT_EQ(crossover_create(1, 1500, -48000), nullptr);
  EXPECT_EQ(log.Count(4, "[VexoVoice][Crossover][::crossover_create]"), 2u);
  crossover_process(nullptr, nullptr, nullptr, nullptr, 10);
  crossover_reset(nullptr);
  crossover_free(nullptr);
}

}  // namespace
}  // namespace nbr
