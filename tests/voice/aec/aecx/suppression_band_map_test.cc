// The critical-band map of the suppression gain: every bin's two shares sum
// to 1 over neighbouring bands, the ends land where the Bark scale puts
// them, and building or clearing touches the owner's state as documented.
#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "voice/aec/aecx/band_gains.h"
#include "voice/aec/aecx/suppression_band_map.h"

namespace nbr {
namespace {

SuppressionBandMap BuiltBandMap() {
  SuppressionBandMap map;
  map.Clear(nullptr);
  map.Build(nullptr);
  return map;
}

TEST(SuppressionBandMapTest, WeightsOfEveryBinSumToOneOverNeighbours) {
  const SuppressionBandMap map = BuiltBandMap();
  EXPECT_EQ(map.band_count, 24);
  for (int i = 0; i < SuppressionBandMap::kBins; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(map.lower_weight[i] + map.upper_weight[i], 1.0f, 1e-6f);
    EXPECT_EQ(map.upper_band[i], map.lower_band[i] + 1);
    EXPECT_GE(map.lower_band[i], 0);
    EXPECT_LE(map.upper_band[i], 23);
    EXPECT_GE(map.lower_weight[i], 0.0f);
    EXPECT_LE(map.lower_weight[i], 1.0f);
    if (i > 0) {
      // Bark rises with frequency: bands never go back, and within one
      // band the upper share grows.
      EXPECT_GE(map.lower_band[i], map.lower_band[i - 1]);
      if (map.lower_band[i] == map.lower_band[i - 1]) {
        EXPECT_GT(map.upper_weight[i], map.upper_weight[i - 1]);
      }
    }
  }
}

TEST(SuppressionBandMapTest, EndsOfTheSpectrum) {
  const SuppressionBandMap map = BuiltBandMap();
  EXPECT_EQ(map.lower_band[0], 0);
  EXPECT_FLOAT_EQ(map.lower_weight[0], 1.0f);
  EXPECT_FLOAT_EQ(map.upper_weight[0], 0.0f);
  // 7968.75 Hz sits at about 21.11 Bark: band 22, mostly into band 23.
  EXPECT_EQ(map.lower_band[255], 22);
  EXPECT_EQ(map.upper_band[255], 23);
  EXPECT_GT(map.upper_weight[255], 0.9f);
  EXPECT_LT(map.upper_weight[255], 1.0f);
}

TEST(SuppressionBandMapTest, MatchesTheBarkScaleInDoublePrecision) {
  const SuppressionBandMap map = BuiltBandMap();
  const double width = 21.132853 / 23.0;
  const int kProbeBins[] = {1, 3, 10, 32, 64, 100, 128, 200, 254};
  for (int i : kProbeBins) {
    SCOPED_TRACE(i);
    const double f = 31.25 * i;
    const double z =
        13.1 * atan(0.00074 * f) + 2.24 * atan(1.85e-8 * f * f) + 0.0001 * f;
    const double band = floor(z / width);
    const double c = z / width - band;
    // Away from a band edge the float and double bands agree.
    if (c < 1e-4 || c > 1 - 1e-4)
      continue;
    EXPECT_EQ(map.lower_band[i], static_cast<int>(band));
    EXPECT_NEAR(map.upper_weight[i], c, 1e-4);
  }
}

TEST(SuppressionBandMapTest, BuildZeroesTheStateClearOnlyItsFrameSmoothing) {
  SuppressionBandMap map;
  BandGainState state;
  const auto fill = [&state] {
    float* f = reinterpret_cast<float*>(&state);
    for (size_t i = 0; i < sizeof(state) / sizeof(float); ++i)
      f[i] = 7.0f;
  };
  fill();
  map.Build(&state);
  EXPECT_EQ(map.band_count, 24);
  EXPECT_EQ(state.echo_peak[0], 0.0f);
  EXPECT_EQ(state.echo_peak[255], 0.0f);
  EXPECT_EQ(state.zeta[23], 0.0f);
  EXPECT_EQ(state.absence_smoothed[0], 0.0f);
  EXPECT_EQ(state.old_band_power[5], 0.0f);
  EXPECT_EQ(state.frame_presence_smoothed, 0.0f);

  fill();
  map.Clear(&state);
  EXPECT_EQ(map.band_count, 0);
  EXPECT_EQ(state.frame_presence_smoothed, 0.0f);
  EXPECT_EQ(state.echo_peak[0], 7.0f);
  EXPECT_EQ(state.zeta[23], 7.0f);
  map.Release();
}

}  // namespace
}  // namespace nbr
