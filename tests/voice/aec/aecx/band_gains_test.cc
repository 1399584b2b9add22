// Band suppression gains: the residual echo is ignored for a frame whose
// first echo bin is unusable, zero echo caps the a-posteriori SNR, the
// hypergeometric factor follows its table and asymptote, a band where speech
// is surely absent is muted, and a high signal-to-echo ratio passes.
#include <gtest/gtest.h>
#include <math.h>

#include <limits>
#include <vector>

#include "voice/aec/aecx/band_gains.h"

namespace nbr {
namespace {

constexpr int kBgBins = SuppressionBandMap::kBins;
constexpr int kBgBands = SuppressionBandMap::kBands;

struct BandGainsOwner {
  SuppressionBandMap map;
  BandGainState state;
  BandGainsOwner() { map.Build(&state); }
  std::vector<float> Run(const std::vector<float>& power,
                         const std::vector<float>& echo) {
    std::vector<float> gains(kBgBins + 1, -1.0f);
    ComputeBandGains(map, &state, power.data(), echo.data(), gains.data());
    return gains;
  }
};

TEST(BandGainsTest, UnusableFirstEchoBinLeavesOnlyTheDecayedPeak) {
  const float kNan = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  const float kFirstBins[] = {-1.0f, kNan, kInf, 3.0e11f};
  for (float first : kFirstBins) {
    SCOPED_TRACE(first);
    BandGainsOwner owner;
    const std::vector<float> power(kBgBins, 1.0e6f);
    owner.Run(power, std::vector<float>(kBgBins + 1, 5.0e4f));
    std::vector<float> echo(kBgBins + 1, 9.0e5f);
    echo[0] = first;
    owner.Run(power, echo);
    for (int k = 0; k < kBgBins; ++k)
      ASSERT_FLOAT_EQ(owner.state.echo_peak[k], 0.6f * 5.0e4f) << k;
  }
}

TEST(BandGainsTest, UnusableLaterEchoBinCountsAsZero) {
  BandGainsOwner owner;
  const std::vector<float> power(kBgBins, 1.0e6f);
  std::vector<float> echo(kBgBins + 1, 1.0e4f);
  echo[40] = std::numeric_limits<float>::quiet_NaN();
  echo[41] = -5.0f;
  for (int frame = 0; frame < 5; ++frame) {
    const std::vector<float> gains = owner.Run(power, echo);
    for (int k = 0; k <= kBgBins; ++k)
      ASSERT_TRUE(isfinite(gains[k])) << frame << " " << k;
  }
  EXPECT_TRUE(isfinite(owner.state.echo_peak[40]));
  EXPECT_GE(owner.state.echo_peak[41], 0.0f);
  EXPECT_FLOAT_EQ(owner.state.echo_peak[42], 1.0e4f);
}

TEST(BandGainsTest, ZeroEchoCapsThePosterioriSnr) {
  BandGainsOwner owner;
  const std::vector<float> power(kBgBins, 1.0f);
  const std::vector<float> gains =
      owner.Run(power, std::vector<float>(kBgBins + 1, 0.0f));
  // First frame: no old power, so gamma = 0.2 and the a-priori SNR is
  // 0.2 * 100; zeta takes 0.15 of it.
  for (int b = 0; b < kBgBands; ++b)
    EXPECT_FLOAT_EQ(owner.state.zeta[b], 0.15f * 0.2f * 100.0f) << b;
  EXPECT_EQ(gains[kBgBins], 1.0f);
}

TEST(BandGainsTest, HypergeometricGainTableAndAsymptote) {
  struct Case {
    float theta;
    float expected;
  };
  const Case kCases[] = {
      {-1.0f, 1.0f},
      {0.0f, 0.82157f / 0.01f},
      {0.25f, 0.5f * (0.82157f + 1.02017f) / sqrtf(0.2501f)},
      {3.0f, 1.81865f / sqrtf(3.0001f)},
      {9.75f, 0.5f * (3.12431f + 3.20326f) / sqrtf(9.7501f)},
      {10.0f, 1.0f + 0.01296f},
      {50.0f, 1.0f + 0.1296f / 50.0f},
      {std::numeric_limits<float>::quiet_NaN(), 1.0f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.theta);
    EXPECT_NEAR(HypergeometricGain(c.theta), c.expected, 1e-5f * c.expected);
  }
}

TEST(BandGainsTest, BandsConserveTheSpectrumAndFlatGainsStayFlat) {
  SuppressionBandMap map;
  map.Build(nullptr);
  std::vector<float> s(kBgBins);
  double total = 0.0;
  for (int k = 0; k < kBgBins; ++k) {
    s[k] = 1.0f + static_cast<float>(k % 7);
    total += s[k];
  }
  float bands[kBgBands];
  AnalyzeBands(map, s.data(), bands);
  double band_total = 0.0;
  for (float v : bands)
    band_total += v;
  EXPECT_NEAR(band_total, total, total * 1e-5);

  std::vector<float> flat(kBgBands, 0.3f);
  std::vector<float> bins(kBgBins);
  SynthesizeBins(map, flat.data(), bins.data());
  for (int k = 0; k < kBgBins; ++k)
    ASSERT_NEAR(bins[k], 0.3f, 1e-6f) << k;
}

TEST(BandGainsTest, SpeechAbsenceMutes) {
  BandGainsOwner owner;
  // No signal, strong echo: speech presence stays near its floor and the
  // smoothed absence passes 0.95.
  const std::vector<float> power(kBgBins, 0.0f);
  const std::vector<float> echo(kBgBins + 1, 1.0e6f);
  std::vector<float> gains;
  for (int frame = 0; frame < 30; ++frame)
    gains = owner.Run(power, echo);
  for (int b = 0; b < kBgBands; ++b)
    ASSERT_GE(owner.state.absence_smoothed[b], 0.95f) << b;
  for (int k = 0; k < kBgBins; ++k)
    ASSERT_LE(gains[k], 1e-6f) << k;
  EXPECT_EQ(gains[kBgBins], 1.0f);
}

TEST(BandGainsTest, GainsRiseWithSignalToEchoRatio) {
  const float kSnrDb[] = {-10.0f, 0.0f, 10.0f, 20.0f, 40.0f};
  float previous = -1.0f;
  for (float snr_db : kSnrDb) {
    SCOPED_TRACE(snr_db);
    BandGainsOwner owner;
    const float echo_level = 1.0e5f;
    const std::vector<float> power(kBgBins,
                                   echo_level * powf(10.0f, snr_db / 10.0f));
    const std::vector<float> echo(kBgBins + 1, echo_level);
    std::vector<float> gains;
    for (int frame = 0; frame < 100; ++frame)
      gains = owner.Run(power, echo);
    const float g = gains[100];
    EXPECT_GE(g, 0.0f);
    EXPECT_LE(g, 1.0f);
    EXPECT_GE(g, previous);
    previous = g;
    // Echo at or above the signal is removed; 10 dB above it mostly passes.
    if (snr_db <= 0.0f) {
      EXPECT_LT(g, 0.05f);
    } else {
      EXPECT_GT(g, 0.9f);
    }
  }
}

TEST(BandGainsTest, EchoPeakDecaysWhenTheEchoStops) {
  BandGainsOwner owner;
  const std::vector<float> power(kBgBins, 1.0e6f);
  owner.Run(power, std::vector<float>(kBgBins + 1, 1000.0f));
  const std::vector<float> quiet(kBgBins + 1, 0.0f);
  float expected = 1000.0f;
  for (int frame = 0; frame < 4; ++frame) {
    owner.Run(power, quiet);
    expected *= 0.6f;
    ASSERT_FLOAT_EQ(owner.state.echo_peak[10], expected) << frame;
  }
}

}  // namespace
}  // namespace nbr
