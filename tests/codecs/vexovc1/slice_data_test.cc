#include "codecs/vexovc1/slice_data.h"

#include <memory>
#include <vector>

#include "codecs/vexovc1/vexovc1_log.h"
#include "gtest/gtest.h"

namespace vexovc1 {
namespace {

struct TileLayoutCase {
  uint32_t columns, rows;
  std::vector<uint32_t> widths, heights;  // empty: uniform spacing
  std::vector<uint32_t> expected_ts_to_rs;
  std::vector<uint32_t> expected_tile_of_ts;
};

TEST(TileScanTest, RasterAndTileScanAddresses) {
  // An 8 x 4 CTB picture.
  auto* sps = static_cast<SequenceParameterSet*>(
      kq_mallocz(sizeof(SequenceParameterSet), "SPS"));
  sps->pic_width_in_ctbs_y = 8;
  sps->pic_height_in_ctbs_y = 4;
  const TileLayoutCase cases[] = {
      // No tiles: raster order.
      {1, 1, {}, {}, {}, {}},
      // Columns of 3 and 5, rows of 1 and 3.
      {2,
       2,
       {3, 5},
       {1, 3},
       {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 16, 17, 18, 24, 25,
        26, 11, 12, 13, 14, 15, 19, 20, 21, 22, 23, 27, 28, 29, 30, 31},
       {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2,
        2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3}},
      // Uniform spacing of 3 columns over 8: 2, 3, 3; one row.
      {3,
       1,
       {2, 3, 3},
       {4},
       {0,  1,  8,  9,  16, 17, 24, 25, 2,  3,  4,  10, 11, 12, 18, 19,
        20, 26, 27, 28, 5,  6,  7,  13, 14, 15, 21, 22, 23, 29, 30, 31},
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1,
        1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
  };
  for (const TileLayoutCase& c : cases) {
    auto* pps = static_cast<PictureParameterSet*>(
        kq_mallocz(sizeof(PictureParameterSet), "PPS"));
    pps->tiles_enabled_flag = c.columns > 1 || c.rows > 1;
    pps->num_tile_columns = c.columns;
    pps->num_tile_rows = c.rows;
    for (size_t i = 0; i < c.widths.size(); ++i)
      pps->col_width[i] = c.widths[i];
    for (size_t i = 0; i < c.heights.size(); ++i)
      pps->row_heights[i] = c.heights[i];
    std::vector<uint32_t> rs_to_ts, ts_to_rs, tile_id, col_start;
    vc1_tile_scan(sps, pps, &rs_to_ts, &ts_to_rs, &tile_id, &col_start);
    ASSERT_EQ(ts_to_rs.size(), 32u);
    if (c.expected_ts_to_rs.empty()) {
      for (uint32_t i = 0; i < 32; ++i) {
        EXPECT_EQ(ts_to_rs[i], i);
        EXPECT_EQ(tile_id[i], 0u);
        EXPECT_EQ(col_start[i], 0u);
      }
    } else {
      EXPECT_EQ(ts_to_rs, c.expected_ts_to_rs);
      EXPECT_EQ(tile_id, c.expected_tile_of_ts);
      for (uint32_t rs = 0; rs < 32; ++rs)
        EXPECT_EQ(ts_to_rs[rs_to_ts[rs]], rs);
    }
    kq_free(pps, "PPS");
  }
  kq_free(sps, "SPS");
}

}  // namespace
}  // namespace vexovc1
