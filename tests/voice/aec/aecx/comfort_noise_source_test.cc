// Comfort noise: the fast initial estimate starts at 1000 (0.1 % of the way
// to the floor's start), nothing goes below 440, every call draws exactly
// 255 random phases, and the initial estimate is dropped after 1000
// learning updates.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>

#include <vector>

#include "voice/aec/aecx/canceller_state.h"
#include "voice/aec/aecx/comfort_noise_source.h"

namespace nbr {
namespace {

constexpr int kCnBins = ComfortNoiseSource::kBins;

struct CnFrame {
  std::vector<float> low = std::vector<float>(2 * kCnBins, -1.0f);
  std::vector<float> high = std::vector<float>(2 * kCnBins, -1.0f);
};

float BinMagnitude(const std::vector<float>& spectrum, int k) {
  return hypotf(spectrum[k], spectrum[kCnBins + k]);
}

// A canceller state whose capture of the frame is (or is not) saturated.
const CancellerState& CnState(bool saturated) {
  static CancellerState clear_state{AecxConfig()};
  static CancellerState saturated_state{AecxConfig()};
  saturated_state.set_saturated(true);
  return saturated ? saturated_state : clear_state;
}

uint32_t CnNextSeed(uint32_t s) {
  return (s * 69069u + 1u) & 0x7fffffffu;
}

// Every inner bin has magnitude `magnitude`; bins 0 and 256 are zero.
void ExpectFlatMagnitude(const std::vector<float>& spectrum, float magnitude) {
  for (int k : {0, kCnBins - 1}) {
    EXPECT_EQ(spectrum[k], 0.0f) << k;
    EXPECT_EQ(spectrum[kCnBins + k], 0.0f) << k;
  }
  for (int k = 1; k < kCnBins - 1; ++k)
    ASSERT_NEAR(BinMagnitude(spectrum, k), magnitude, magnitude * 1e-5f) << k;
}

TEST(ComfortNoiseSourceTest, FirstCallSeedsTheInitialEstimate) {
  struct Case {
    bool saturated;
    float estimate;
  };
  // Unsaturated: 0 + 0.001 * (1000000 - 0) = 1000. Saturated: nothing is
  // learnt and the 440 floor holds.
  const Case kCases[] = {{false, 1000.0f}, {true, 440.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.saturated);
    ComfortNoiseSource cn(0);
    const std::vector<float> y2(kCnBins, 5.0e4f);
    CnFrame out;
    cn.Generate(CnState(c.saturated), y2.data(), out.low.data(),
                out.high.data());
    for (int k = 0; k < kCnBins; ++k)
      ASSERT_FLOAT_EQ(cn.initial_estimate(k), c.estimate) << k;
    EXPECT_EQ(cn.updates(), c.saturated ? 0 : 1);
    EXPECT_FLOAT_EQ(cn.noise()[3], c.saturated ? 0.0f : 5.0e3f);
    const float magnitude = sqrtf(2.0f) * sqrtf(c.estimate);
    ExpectFlatMagnitude(out.low, magnitude);
    ExpectFlatMagnitude(out.high, magnitude);
  }
}

TEST(ComfortNoiseSourceTest, SilentCaptureStaysAtTheFloor) {
  ComfortNoiseSource cn(0);
  const std::vector<float> silence(kCnBins, 0.0f);
  CnFrame out;
  const float magnitude = sqrtf(2.0f) * sqrtf(440.0f);
  for (int call = 1; call <= 1300; ++call) {
    cn.Generate(CnState(false), silence.data(), out.low.data(),
                out.high.data());
    ASSERT_EQ(cn.has_initial_estimate(), call < 1000) << call;
    if (call == 1 || call == 600 || call == 1300) {
      SCOPED_TRACE(call);
      // The first call still uses the initial estimate at 1000.
      ExpectFlatMagnitude(out.low,
                          call == 1 ? sqrtf(2.0f) * sqrtf(1000.0f) : magnitude);
    }
  }
  for (int k = 0; k < kCnBins; ++k)
    ASSERT_GE(cn.floor_estimate()[k], 440.0f);
}

TEST(ComfortNoiseSourceTest, DrawsExactly255PhasesPerCall) {
  ComfortNoiseSource a(0);
  ComfortNoiseSource b(1);
  const std::vector<float> y2(kCnBins, 2.0e5f);
  CnFrame out_a;
  CnFrame out_b;
  uint32_t seed = 42;
  const float kTable8 = 1.4142137f;
  for (int call = 0; call < 300; ++call) {
    a.Generate(CnState(false), y2.data(), out_a.low.data(), out_a.high.data());
    b.Generate(CnState(false), y2.data(), out_b.low.data(), out_b.high.data());
    ASSERT_EQ(out_a.low, out_b.low) << call;
    ASSERT_EQ(out_a.high, out_b.high) << call;
    if (call == 0 || call == 255) {
      // Replay the generator: bin k's phase index comes from the k-th draw
      // of this call, so each call starts where the last one's 255th draw
      // left the seed.
      const float amplitude = sqrtf(a.initial_estimate(1));
      uint32_t s = seed;
      for (int k = 1; k < kCnBins - 1; ++k) {
        s = CnNextSeed(s);
        const int i = static_cast<int>(s >> 26);
        const double phase = 2.0 * M_PI * i / 32.0;
        ASSERT_NEAR(out_a.low[k], amplitude * kTable8 * sin(phase),
                    amplitude * 1e-5)
            << call << " " << k;
        ASSERT_NEAR(out_a.low[kCnBins + k], amplitude * kTable8 * cos(phase),
                    amplitude * 1e-5)
            << call << " " << k;
      }
    }
    for (int d = 0; d < 255; ++d)
      seed = CnNextSeed(seed);
    ASSERT_EQ(static_cast<uint32_t>(a.seed()), seed) << call;
  }
}

TEST(ComfortNoiseSourceTest, InitialEstimateEndsAfter1000Updates) {
  ComfortNoiseSource cn(0);
  const std::vector<float> y2(kCnBins, 1.0e4f);
  CnFrame out;
  // Saturated frames learn nothing and do not count.
  for (int i = 0; i < 20; ++i)
    cn.Generate(CnState(true), y2.data(), out.low.data(), out.high.data());
  EXPECT_EQ(cn.updates(), 0);
  for (int i = 0; i < 999; ++i)
    cn.Generate(CnState(false), y2.data(), out.low.data(), out.high.data());
  EXPECT_EQ(cn.updates(), 999);
  EXPECT_TRUE(cn.has_initial_estimate());
  cn.Generate(CnState(false), y2.data(), out.low.data(), out.high.data());
  EXPECT_EQ(cn.updates(), 1000);
  EXPECT_FALSE(cn.has_initial_estimate());
  for (int i = 0; i < 50; ++i)
    cn.Generate(CnState(false), y2.data(), out.low.data(), out.high.data());
  EXPECT_EQ(cn.updates(), 1000);
  EXPECT_FALSE(cn.has_initial_estimate());
}

TEST(ComfortNoiseSourceTest, FloorShapesLowBandAndUpperBandsAreItsMean) {
  ComfortNoiseSource cn(0);
  // A capture floor that rises with frequency.
  std::vector<float> y2(kCnBins);
  for (int k = 0; k < kCnBins; ++k)
    y2[k] = 1.0e4f + 10.0f * k * k;
  CnFrame out;
  for (int i = 0; i < 3000; ++i)
    cn.Generate(CnState(false), y2.data(), out.low.data(), out.high.data());
  ASSERT_FALSE(cn.has_initial_estimate());
  const float* floor = cn.floor_estimate();
  double high_sum = 0.0;
  for (int k = 128; k < kCnBins; ++k) {
    // The floor settles a hair above the stationary capture power.
    ASSERT_NEAR(floor[k], y2[k], y2[k] * 1e-3f) << k;
    high_sum += sqrt(floor[k]);
  }
  const float high = static_cast<float>(high_sum / 129.0);
  for (int k = 1; k < kCnBins - 1; ++k) {
    ASSERT_NEAR(BinMagnitude(out.low, k), sqrtf(2.0f * floor[k]),
                sqrtf(floor[k]) * 1e-4f)
        << k;
    ASSERT_NEAR(BinMagnitude(out.high, k), sqrtf(2.0f) * high, high * 1e-4f)
        << k;
  }
}

}  // namespace
}  // namespace nbr
