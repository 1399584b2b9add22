#include "codecs/tarsi/celt/bwe_synthesis.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/quant_bands.h"
#include "gtest/gtest.h"

namespace bwe_synthesis_test {

constexpr int kLines = 960;
constexpr int kBands = 21;

// A decoder state after the parameter decoding of one side octet.
struct Frame {
  BweDecoderState state;
  int16_t rate_index = -1;
};

Frame Decode(uint8_t octet, int16_t end_band, int32_t seed = 0) {
  Frame f;
  memset(&f.state, 0, sizeof(f.state));
  f.state.config.noise_seed = seed;
  RangeDecoder dec;
  range_dec_init(&dec, &octet, 1);
  f.rate_index = bwe_decode_parameters(&f.state, &dec, 0, 1, end_band);
  return f;
}

// The first side octet that decodes to the given first-tile level and
// flattening flag (every tile at that level).
uint8_t OctetFor(int16_t level, int16_t flatten, int16_t end_band) {
  for (int o = 0; o < 256; o++) {
    const Frame f = Decode(static_cast<uint8_t>(o), end_band);
    const BweGrid& g = f.state.config.grids[0];
    bool same = true;
    for (int p = 0; p < g.tile_count; p++)
      same = same && f.state.whitening_level[p] == level;
    if (same && f.state.flatten_flag == flatten)
      return static_cast<uint8_t>(o);
  }
  ADD_FAILURE() << "no octet for level " << level << " flatten " << flatten;
  return 0;
}

// A spectrum with random lines below the range, a few decoded lines inside
// it and nothing above.
std::vector<int32_t> Spectrum(const BweDecoderState& s,
                              unsigned seed,
                              int32_t scale,
                              bool coded_lines) {
  std::vector<int32_t> x(kLines, 0);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> v(-scale, scale);
  for (int k = 0; k < s.start_line; k++)
    x[k] = v(rng);
  if (coded_lines) {
    for (int k = s.start_line + 3; k < s.stop_line; k += 17)
      x[k] = v(rng);
  }
  return x;
}

std::vector<int16_t> LogEnergies(int16_t level) {
  return std::vector<int16_t>(2 * kBands, level);
}

double Value(int32_t x, int16_t exponent) {
  return std::ldexp(static_cast<double>(x), exponent - 31);
}

struct Case {
  int16_t end_band;
  int16_t level;
  int16_t flatten;
};

class BweSynthesisCaseTest : public ::testing::TestWithParam<Case> {};

// Lines the band coding decoded keep their values (up to the headroom
// shift the exponent reports), empty lines of the range are filled, and
// nothing at or above the stop line changes.
TEST_P(BweSynthesisCaseTest, KeepsDecodedLinesAndFillsTheEmptyOnes) {
  const Case c = GetParam();
  Frame f = Decode(OctetFor(c.level, c.flatten, c.end_band), c.end_band, 1234);
  ASSERT_GE(f.rate_index, 0);
  const BweDecoderState& s = f.state;
  std::vector<int32_t> x = Spectrum(s, 7, 1 << 16, true);
  x[s.stop_line + 5] = 4242;
  const std::vector<int32_t> in = x;
  const std::vector<int16_t> log_e = LogEnergies(2048);
  int16_t exponent = 19;
  bwe_synthesize(&f.state, 0, x.data(), &exponent, log_e.data(), 0, kBands,
                 f.rate_index);
  ASSERT_GE(exponent, 19);
  const int raise = exponent - 19;
  int filled = 0, empty = 0;
  for (int k = 0; k < kLines; k++) {
    if (k >= s.stop_line) {
      ASSERT_EQ(x[k], in[k]) << k;
    } else if (k < s.start_line || in[k] != 0) {
      ASSERT_EQ(x[k], in[k] >> raise) << k;
    } else {
      empty++;
      filled += x[k] != 0;
    }
  }
  EXPECT_GT(filled, empty * 9 / 10);
}

INSTANTIATE_TEST_SUITE_P(LevelsAndLayouts,
                         BweSynthesisCaseTest,
                         ::testing::Values(Case{19, BWE_WHITENING_OFF, 0},
                                           Case{19, BWE_WHITENING_MID, 0},
                                           Case{19, BWE_WHITENING_STRONG, 0},
                                           Case{19, BWE_WHITENING_MID, 1},
                                           Case{21, BWE_WHITENING_OFF, 0},
                                           Case{21, BWE_WHITENING_MID, 1},
                                           Case{21, BWE_WHITENING_STRONG, 1}));

uint16_t NextNoise(uint16_t seed) {
  return static_cast<uint16_t>(seed * 31821u + 13849u);
}

// Noise tiles draw one generator step per line of the source region and
// carry the seed over; a silent source draws nothing and fills nothing.
TEST(BweSynthesisTest, NoiseSeedAndSilentSource) {
  Frame f = Decode(OctetFor(BWE_WHITENING_STRONG, 0, 19), 19, 99);
  const BweGrid& g = f.state.config.grids[0];
  std::vector<int32_t> x = Spectrum(f.state, 3, 1 << 15, false);
  const std::vector<int16_t> log_e = LogEnergies(2048);
  int16_t exponent = 19;
  bwe_synthesize(&f.state, 0, x.data(), &exponent, log_e.data(), 0, kBands,
                 f.rate_index);
  uint16_t expected = 99;
  for (int p = 0; p < g.tile_count; p++) {
    for (int n = 0; n < f.state.start_line - g.tile_source_start[p]; n++)
      expected = NextNoise(expected);
  }
  EXPECT_EQ(static_cast<uint16_t>(f.state.config.noise_seed), expected);

  Frame silent = Decode(OctetFor(BWE_WHITENING_STRONG, 0, 19), 19, 99);
  std::vector<int32_t> zero(kLines, 0);
  exponent = 19;
  bwe_synthesize(&silent.state, 0, zero.data(), &exponent, log_e.data(), 0,
                 kBands, silent.rate_index);
  EXPECT_EQ(silent.state.config.noise_seed, 99);
  for (int k = 0; k < kLines; k++)
    ASSERT_EQ(zero[k], 0) << k;
}

// Amplitude of each CELT band pair of the range, in signal units.
std::vector<double> FilledLevels(const BweGrid& g,
                                 const std::vector<int32_t>& x,
                                 int16_t exponent) {
  std::vector<double> levels;
  for (int b = g.start_band; b + 1 < g.stop_band; b += 2) {
    double sum = 0;
    for (int k = g.band_offsets[b]; k < g.band_offsets[b + 2]; k++)
      sum += Value(x[k], exponent) * Value(x[k], exponent);
    levels.push_back(std::sqrt(sum));
  }
  return levels;
}

// The filled level follows the decoded band energy: each CELT band of the
// range reaches a little below its decoded amplitude (the tiles' gain
// factor and the smoothing towards the bands around it), and one step of
// 1024 in the log energy (a factor of two) doubles it, whatever the source
// level.
TEST(BweSynthesisTest, FilledLevelFollowsTheDecodedBandEnergy) {
  for (const int16_t end_band : {19, 21}) {
    for (const int32_t scale : {1 << 12, 1 << 18}) {
      std::vector<double> base, louder;
      for (const int16_t energy : {3072, 4096}) {
        Frame f = Decode(OctetFor(BWE_WHITENING_MID, 0, end_band), end_band);
        std::vector<int32_t> x = Spectrum(f.state, 5, scale, false);
        const std::vector<int16_t> log_e = LogEnergies(energy);
        int16_t exponent = 19;
        bwe_synthesize(&f.state, 0, x.data(), &exponent, log_e.data(), 0,
                       kBands, f.rate_index);
        std::vector<double> levels =
            FilledLevels(f.state.config.grids[0], x, exponent);
        for (size_t i = 0; i < levels.size(); i++) {
          const int j = 17 + static_cast<int>(i);
          const double target =
              std::pow(2.0, (energy + energy_means[j] * 64) / 1024.0);
          EXPECT_GT(levels[i] / target, 0.7) << end_band << " pair " << i;
          EXPECT_LT(levels[i] / target, 1.05) << end_band << " pair " << i;
        }
        (energy == 3072 ? base : louder) = levels;
      }
      ASSERT_EQ(base.size(), louder.size());
      for (size_t i = 0; i < base.size(); i++) {
        ASSERT_GT(base[i], 0) << end_band << " " << scale << " " << i;
        EXPECT_NEAR(louder[i] / base[i], 2.0, 0.3)
            << end_band << " " << scale << " band pair " << i;
      }
    }
  }
}

// A state whose grids were never built leaves the spectrum alone.
TEST(BweSynthesisTest, UnconfiguredStateChangesNothing) {
  BweDecoderState state;
  memset(&state, 0, sizeof(state));
  std::vector<int32_t> x(kLines, 9);
  const std::vector<int16_t> log_e = LogEnergies(2048);
  int16_t exponent = 19;
  bwe_synthesize(&state, 0, x.data(), &exponent, log_e.data(), 0, kBands, 6);
  EXPECT_EQ(exponent, 19);
  for (int k = 0; k < kLines; k++)
    ASSERT_EQ(x[k], 9);
}

}  // namespace bwe_synthesis_test
