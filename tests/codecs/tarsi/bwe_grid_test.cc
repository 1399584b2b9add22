#include "codecs/tarsi/celt/bwe_grid.h"

#include <vector>

#include "codecs/tarsi/celt/bwe_params.h"
#include "codecs/tarsi/celt/entdec.h"
#include "codecs/tarsi/celt/entenc.h"
#include "gtest/gtest.h"

namespace bwe_grid_test {

std::vector<int16_t> Offsets(const BweGrid& g, int count) {
  return std::vector<int16_t>(g.band_offsets, g.band_offsets + count);
}

struct GridCase {
  int32_t rate_value;
  int16_t mode;
  int grid;  // 0 factor 1.0, 1 factor 0.5
  std::vector<int16_t> offsets;
  std::vector<int16_t> tile_edges;
  std::vector<int16_t> sources;
  int16_t min_source_line;
  int16_t start_frequency;
  int16_t stop_frequency;
  std::vector<int16_t> refined;
  std::vector<int16_t> refined_wrap;
};

TEST(BweGridTest, GridsOfBothConfigurations) {
  const GridCase cases[] = {
      {32000,
       2,
       0,
       {320, 384, 480},
       {320, 480},
       {160},
       16,
       8000,
       12000,
       {320, 348, 384, 426, 480},
       {0, 4}},
      {32000,
       2,
       1,
       {160, 192, 240},
       {160, 240},
       {80},
       8,
       8000,
       12000,
       {160, 174, 192, 214, 240},
       {0, 4}},
      {24400,
       3,
       0,
       {320, 384, 480, 624, 800},
       {320, 480, 624, 800},
       {160, 176, 144},
       16,
       8000,
       20000,
       {320, 348, 384, 426, 480, 544, 624, 702, 800},
       {0, 4, 6, 8}},
      {24400,
       3,
       1,
       {160, 192, 240, 312, 400},
       {160, 240, 312, 400},
       {80, 88, 72},
       8,
       8000,
       20000,
       {160, 174, 192, 214, 240, 272, 312, 352, 400},
       {0, 4, 6, 8}},
  };
  for (const GridCase& c : cases) {
    BweConfig config{};
    config.noise_seed = 1234;
    const int16_t index = bwe_configure(c.rate_value, c.mode, &config, 0, 1);
    EXPECT_EQ(index, c.mode == 2 ? 6 : 10);
    EXPECT_EQ(config.noise_seed, 1234);
    EXPECT_EQ(config.group_limit, 2);
    BweGrid& g = config.grids[c.grid];
    const int n = static_cast<int>(c.offsets.size());
    EXPECT_EQ(g.band_offset_count, n);
    EXPECT_EQ(Offsets(g, n), c.offsets);
    const int tiles = static_cast<int>(c.sources.size());
    ASSERT_EQ(g.tile_count, tiles);
    EXPECT_EQ(std::vector<int16_t>(g.tile_edges, g.tile_edges + tiles + 1),
              c.tile_edges);
    EXPECT_EQ(
        std::vector<int16_t>(g.tile_source_start, g.tile_source_start + tiles),
        c.sources);
    // Each tile's source ends where the range starts.
    for (int p = 0; p < tiles; p++)
      EXPECT_EQ(g.start_line - g.tile_source_start[p],
                g.tile_edges[p + 1] - g.tile_edges[p]);
    EXPECT_EQ(g.min_source_line, c.min_source_line);
    EXPECT_EQ(g.start_frequency, c.start_frequency);
    EXPECT_EQ(g.stop_frequency, c.stop_frequency);
    EXPECT_EQ(g.gain_factor, 15811);
    bwe_grid_refine(&g);
    EXPECT_EQ(g.refined, 1);
    EXPECT_EQ(g.stop_band, 2 * (n - 1));
    EXPECT_EQ(Offsets(g, 2 * n - 1), c.refined);
    EXPECT_EQ(
        std::vector<int16_t>(g.tile_band_wrap, g.tile_band_wrap + tiles + 1),
        c.refined_wrap);
  }
  BweConfig config{};
  EXPECT_EQ(bwe_configure(48000, 1, &config, 0, 1), -1);
}

// Writes levels and the flag as the encoder does into one octet.
uint8_t SideOctet(const std::vector<int>& bits) {
  uint8_t octet = 0;
  RangeEncoder enc;
  range_enc_init(&enc, &octet, 1);
  for (int b : bits)
    range_enc_bits(&enc, b, 1);
  range_enc_done(&enc);
  EXPECT_EQ(enc.error, 0);
  return octet;
}

struct ParamCase {
  std::vector<int> bits;
  uint8_t octet;
  int16_t end_band;
  int16_t frame_kind;
  std::vector<int16_t> levels;
  int16_t flag;
  int16_t start_line, stop_line;
};

TEST(BweParamsTest, SideOctetLayout) {
  const ParamCase cases[] = {
      {{1, 1, 1, 0}, 0x07, 19, 0, {2, 0, 0, 0, 0, 0}, 0, 320, 480},
      {{0, 0, 1}, 0x04, 21, 0, {1, 1, 1, 0, 0, 0}, 1, 320, 800},
      {{1, 0, 1, 1, 1, 0, 0}, 0x1D, 21, 0, {0, 2, 1, 0, 0, 0}, 0, 320, 800},
      {{0, 0, 0}, 0x00, 21, 2, {1, 1, 1, 0, 0, 0}, 0, 160, 400},
      {{1, 0, 1, 0}, 0x05, 19, 2, {0, 0, 0, 0, 0, 0}, 0, 160, 240},
  };
  for (const ParamCase& c : cases) {
    const uint8_t octet = SideOctet(c.bits);
    EXPECT_EQ(octet, c.octet);
    BweDecoderState state{};
    for (int16_t& l : state.whitening_level)
      l = 7;
    RangeDecoder dec;
    range_dec_init(&dec, &octet, 1);
    const int16_t index =
        bwe_decode_parameters(&state, &dec, c.frame_kind, 1, c.end_band);
    EXPECT_EQ(index, c.end_band == 19 ? 6 : 10);
    EXPECT_EQ(
        std::vector<int16_t>(state.whitening_level, state.whitening_level + 6),
        c.levels)
        << int(octet);
    EXPECT_EQ(state.flatten_flag, c.flag);
    EXPECT_EQ(state.start_line, c.start_line);
    EXPECT_EQ(state.stop_line, c.stop_line);
    EXPECT_EQ(state.config.grids[0].refined, 1);
    EXPECT_EQ(state.config.grids[1].refined, 1);
  }
}

TEST(BweParamsTest, NoiseSeedIsTheOnlyCarriedValue) {
  BweDecoderState state{};
  state.config.noise_seed = 77;
  const uint8_t octet = 0xFF;
  for (int i = 0; i < 3; i++) {
    RangeDecoder dec;
    range_dec_init(&dec, &octet, 1);
    bwe_decode_parameters(&state, &dec, 0, 1, 21);
    EXPECT_EQ(state.config.noise_seed, 77);
    // Grids are rebuilt, not refined twice.
    EXPECT_EQ(state.config.grids[0].band_offsets[1], 348);
  }
}

}  // namespace bwe_grid_test
