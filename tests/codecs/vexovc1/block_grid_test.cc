#include "codecs/vexovc1/block_grid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vexovc1 {
namespace block_grid_test {

constexpr int kGridTestStride = 20;  // cells: 80 luma samples
constexpr uint32_t kGridStale = 0xDEADBEEF;

std::vector<BlockGridCell> StaleGrid(int rows = 20) {
  BlockGridCell stale;
  stale.info = kGridStale;
  for (auto& v : stale.mv)
    v[0] = v[1] = -7777;
  return std::vector<BlockGridCell>(kGridTestStride * rows, stale);
}

// The cells a writer must store for a W x H block: anchors, the rightmost
// column and the bottom row.
bool GridCellExpected(int x, int y, int w, int h) {
  return (x % 4 == 0 && y % 4 == 0) || x == w - 1 || y == h - 1;
}

// Every writer against the rule, at an offset so that writes outside the
// block would show: exactly the expected cells change, each with the word
// and the vectors its list flags select.
TEST(BlockGridTest, WritersStoreAnchorsAndTheRightAndBottomEdges) {
  const int16_t mv[4] = {11, -12, 13, -14};
  for (int s = 2; s <= 6; ++s) {
    for (int shape = 0; shape < (s == 2 ? 1 : 4); ++shape) {
      for (int v = 0; v < 4; ++v) {
        const int n = 1 << (s - 2);
        const int w = shape == 2 || shape == 3 ? n / 2 : n;
        const int h = shape == 1 || shape == 3 ? n / 2 : n;
        std::vector<BlockGridCell> grid = StaleGrid();
        BlockGridCell* origin = grid.data() + 2 * kGridTestStride + 2;
        vexovc1_block_writers[block_writer_index(s, shape, v)](
            origin, kGridTestStride, 0x1234u, mv);
        int written = 0;
        for (int y = 0; y < 20; ++y) {
          for (int x = 0; x < kGridTestStride; ++x) {
            const BlockGridCell& cell = grid[y * kGridTestStride + x];
            const int bx = x - 2, by = y - 2;
            const bool inside = bx >= 0 && by >= 0 && bx < w && by < h;
            const bool expected = inside && GridCellExpected(bx, by, w, h);
            ASSERT_EQ(cell.info, expected ? 0x1234u : kGridStale)
                << "s " << s << " shape " << shape << " v " << v << " cell "
                << bx << "," << by;
            written += expected;
            ASSERT_EQ(cell.mv[0][0], expected && (v & 1) ? 11 : -7777);
            ASSERT_EQ(cell.mv[0][1], expected && (v & 1) ? -12 : -7777);
            ASSERT_EQ(cell.mv[1][0], expected && (v & 2) ? 13 : -7777);
            ASSERT_EQ(cell.mv[1][1], expected && (v & 2) ? -14 : -7777);
          }
        }
        if (s == 6 && shape == 0) {
          EXPECT_EQ(written, 47);
        }
        if (w * h <= 4) {
          EXPECT_EQ(written, w * h) << "small blocks write every cell";
        }
      }
    }
  }
  // Same block size, same writer.
  for (int s = 3; s <= 5; ++s)
    for (int v = 0; v < 4; ++v)
      EXPECT_EQ(vexovc1_block_writers[block_writer_index(s, 0, v)],
                vexovc1_block_writers[block_writer_index(s + 1, 3, v)]);
}

TEST(BlockGridTest, ReferenceIndexCodes) {
  const int kIdx[] = {-1, 0, 1, 14};
  for (int r0 : kIdx) {
    for (int r1 : kIdx) {
      const uint32_t info = (block_grid_ref_code(r0) << kGridRef0Shift) |
                            (block_grid_ref_code(r1) << kGridRef1Shift);
      EXPECT_EQ(block_grid_ref_idx(info, 0), r0);
      EXPECT_EQ(block_grid_ref_idx(info, 1), r1);
    }
  }
}

BlockGridCu GridTestCu(BlockGridCell* grid, int part_mode, int c) {
  BlockGridCu cu;
  memset(&cu, 0, sizeof(cu));
  cu.grid = grid;
  cu.stride = kGridTestStride;
  cu.x0 = 16;
  cu.y0 = 8;
  cu.depth = 1;
  cu.part_mode = part_mode;
  cu.qp_y = 37;
  cu.intra_mode = 1;
  const int size = 1 << c;
  const bool horizontal = part_mode == kGridPart2NxN ||
                          part_mode == kGridPart2NxnU ||
                          part_mode == kGridPart2NxnD;
  const bool vertical = part_mode == kGridPartNx2N ||
                        part_mode == kGridPartnLx2N ||
                        part_mode == kGridPartnRx2N;
  int split = size / 2;
  if (part_mode == kGridPart2NxnU || part_mode == kGridPartnLx2N)
    split = size / 4;
  if (part_mode == kGridPart2NxnD || part_mode == kGridPartnRx2N)
    split = 3 * size / 4;
  cu.split_x = cu.x0 + (vertical || part_mode == kGridPartNxN ? split : size);
  cu.split_y = cu.y0 + (horizontal || part_mode == kGridPartNxN ? split : size);
  for (int i = 0; i < 4; ++i) {
    cu.pu[i].mv[0][0] = static_cast<int16_t>(100 + i);
    cu.pu[i].mv[0][1] = static_cast<int16_t>(-100 - i);
    cu.pu[i].mv[1][0] = static_cast<int16_t>(200 + i);
    cu.pu[i].mv[1][1] = static_cast<int16_t>(-200 - i);
    cu.pu[i].ref_idx[0] = static_cast<int8_t>(i);
    cu.pu[i].ref_idx[1] = -1;
    cu.pu[i].list_flags = 1;
  }
  return cu;
}

// The coding-unit dispatcher: for each partition mode, every written cell
// carries the prediction unit that covers it (its vector and reference
// index) and the shape code of the block it was stored with.
TEST(BlockGridTest, CodingUnitPartitionsStoreTheirPredictionUnits) {
  struct Case {
    int part_mode;
    int c;
    // Shape code expected in the cell at luma (dx, dy) of the unit.
    int dx, dy, code, pu;
  };
  const Case kCases[] = {
      // 2NxnU of 32: top quarter strip as 16x8 blocks (21), the second
      // strip too, the lower half as one 32x16 block (9).
      {kGridPart2NxnU, 5, 0, 0, 21, 0},   {kGridPart2NxnU, 5, 28, 4, 21, 0},
      {kGridPart2NxnU, 5, 28, 12, 21, 2}, {kGridPart2NxnU, 5, 0, 16, 9, 2},
      {kGridPart2NxnU, 5, 28, 28, 9, 2},  {kGridPart2NxnD, 5, 28, 12, 9, 0},
      {kGridPart2NxnD, 5, 28, 20, 21, 0}, {kGridPart2NxnD, 5, 28, 28, 21, 2},
      {kGridPartnLx2N, 5, 4, 28, 22, 0},  {kGridPartnLx2N, 5, 12, 28, 22, 1},
      {kGridPartnLx2N, 5, 28, 28, 10, 1}, {kGridPartnRx2N, 5, 12, 28, 10, 0},
      {kGridPartnRx2N, 5, 20, 28, 22, 0}, {kGridPartnRx2N, 5, 28, 28, 22, 1},
      {kGridPart2NxN, 4, 12, 4, 5, 0},    {kGridPart2NxN, 4, 12, 12, 5, 2},
      {kGridPartNx2N, 4, 4, 12, 6, 0},    {kGridPartNx2N, 4, 12, 12, 6, 1},
      {kGridPartNxN, 3, 0, 0, 19, 0},     {kGridPartNxN, 3, 4, 0, 19, 1},
      {kGridPartNxN, 3, 0, 4, 19, 2},     {kGridPartNxN, 3, 4, 4, 19, 3},
  };
  for (const Case& k : kCases) {
    std::vector<BlockGridCell> grid = StaleGrid();
    BlockGridCu cu = GridTestCu(grid.data(), k.part_mode, k.c);
    vexovc1_store_cu_motion(&cu, k.c, 1);
    const BlockGridCell& cell =
        grid[((cu.y0 + k.dy) >> 2) * kGridTestStride + ((cu.x0 + k.dx) >> 2)];
    const std::string where = "mode " + std::to_string(k.part_mode) + " at " +
                              std::to_string(k.dx) + "," + std::to_string(k.dy);
    ASSERT_NE(cell.info, kGridStale) << where;
    EXPECT_EQ(static_cast<int>(cell.info & 31), k.code) << where;
    EXPECT_EQ(cell.mv[0][0], 100 + k.pu) << where;
    EXPECT_EQ(cell.mv[1][0], -7777) << where << ": list 1 left untouched";
    EXPECT_EQ(block_grid_ref_idx(cell.info, 0), k.pu) << where;
    EXPECT_EQ(block_grid_ref_idx(cell.info, 1), -1) << where;
    EXPECT_EQ((cell.info >> kGridListShift) & 3, 1u) << where;
    EXPECT_EQ((cell.info >> kGridQpShift) & 63, 37u) << where;
    EXPECT_EQ((cell.info >> kGridModeShift) & 63, 1u) << where;
    EXPECT_EQ((cell.info >> kGridDepthShift) & 3, 1u) << where;
    EXPECT_TRUE(cell.info & kGridCodedBit) << where;
  }
}

// The transform-unit dispatcher: a unit inside one prediction unit takes
// its motion as a whole square; one across an asymmetric split takes the
// two units' motion in halves.
TEST(BlockGridTest, TransformUnitsTakeTheMotionThatCoversThem) {
  std::vector<BlockGridCell> grid = StaleGrid();
  BlockGridCu cu = GridTestCu(grid.data(), kGridPartnLx2N, 5);
  // The 16x16 unit at the right of the 32x32 unit lies in unit 1.
  vexovc1_store_tu_motion(&cu, 32, 8, 4, kGridCodedBit);
  const BlockGridCell& whole = grid[(20 >> 2) * kGridTestStride + (44 >> 2)];
  EXPECT_EQ(whole.mv[0][0], 101);
  EXPECT_EQ(whole.info & 31, 4u * 2 + 3);
  EXPECT_TRUE(whole.info & kGridCodedBit);
  EXPECT_EQ((whole.info >> kGridQpShift) & 63, 37u);
  // The 16x16 unit at the left straddles the split at x0 + 8.
  vexovc1_store_tu_motion(&cu, 16, 8, 4, 0);
  const BlockGridCell& left = grid[(20 >> 2) * kGridTestStride + (20 >> 2)];
  const BlockGridCell& right = grid[(20 >> 2) * kGridTestStride + (28 >> 2)];
  EXPECT_EQ(left.mv[0][0], 100);
  EXPECT_EQ(right.mv[0][0], 101);
  EXPECT_EQ(left.info & 31, 4u * 1 + 2);
  // A symmetric split never straddles: nothing else to store.
  std::vector<BlockGridCell> other = StaleGrid();
  BlockGridCu sym = GridTestCu(other.data(), kGridPart2NxN, 5);
  vexovc1_store_tu_motion(&sym, 16, 24, 4, 0);
  EXPECT_EQ(other[(36 >> 2) * kGridTestStride + (28 >> 2)].mv[0][0], 102);
}

// A coding unit split into transform units stores them one by one instead
// of itself: every cell the whole-unit store writes (anchors, right column,
// bottom row) must then carry the same motion, or temporal prediction of
// later pictures reads motion that was never stored. Each partition mode,
// with the transform units of the first split level and, for 32x32 units,
// of the second.
TEST(BlockGridTest, TransformUnitStoresKeepTheMotionOfTheCodingUnit) {
  const int kModes[] = {kGridPart2NxN,  kGridPartNx2N,  kGridPartNxN,
                        kGridPart2NxnU, kGridPart2NxnD, kGridPartnLx2N,
                        kGridPartnRx2N};
  for (int c = 4; c <= 5; ++c) {
    for (int levels = 1; levels <= c - 3; ++levels) {
      for (int mode : kModes) {
        std::vector<BlockGridCell> whole = StaleGrid();
        BlockGridCu cu = GridTestCu(whole.data(), mode, c);
        vexovc1_store_cu_motion(&cu, c, 0);
        std::vector<BlockGridCell> split = StaleGrid();
        BlockGridCu tu = GridTestCu(split.data(), mode, c);
        const int b = c - levels, n = 1 << b;
        for (int y = 0; y < (1 << c); y += n)
          for (int x = 0; x < (1 << c); x += n)
            vexovc1_store_tu_motion(&tu, tu.x0 + x, tu.y0 + y, b, 0);
        const std::string what = "mode " + std::to_string(mode) + " size " +
                                 std::to_string(1 << c) + " units " +
                                 std::to_string(n);
        for (size_t i = 0; i < whole.size(); ++i) {
          if (whole[i].info == kGridStale)
            continue;
          const std::string at = what + " cell " + std::to_string(i);
          ASSERT_NE(split[i].info, kGridStale) << at << ": motion lost";
          EXPECT_EQ(split[i].mv[0][0], whole[i].mv[0][0]) << at;
          EXPECT_EQ(split[i].mv[0][1], whole[i].mv[0][1]) << at;
          EXPECT_EQ(block_grid_ref_idx(split[i].info, 0),
                    block_grid_ref_idx(whole[i].info, 0))
              << at;
          EXPECT_EQ((split[i].info >> kGridListShift) & 3,
                    (whole[i].info >> kGridListShift) & 3)
              << at;
        }
      }
    }
  }
}

TEST(BlockGridTest, CompressionCopiesTheAnchors) {
  struct Case {
    int log2_ctu;
    int copied;
  };
  const Case kCases[] = {{4, 1}, {5, 4}, {6, 16}};
  for (const Case& k : kCases) {
    const int stride = 32;  // 128 luma samples
    std::vector<BlockGridCell> grid(stride * 32);
    for (size_t i = 0; i < grid.size(); ++i)
      grid[i].info = static_cast<uint32_t>(i);
    std::vector<BlockGridCell> field(8 * 8);
    for (auto& cell : field)
      cell.info = kGridStale;
    // The CTU at luma (64, 64) when it fits, else at (16, 16).
    const int origin = k.log2_ctu == 6 ? 64 : 16;
    vexovc1_motion_compress[k.log2_ctu - 3](
        grid.data() + (origin >> 2) * stride + (origin >> 2),
        field.data() + (origin >> 4) * 8 + (origin >> 4), stride);
    int copied = 0;
    for (int j = 0; j < 8; ++j) {
      for (int i = 0; i < 8; ++i) {
        const uint32_t info = field[j * 8 + i].info;
        if (info == kGridStale)
          continue;
        ++copied;
        EXPECT_EQ(info, static_cast<uint32_t>(j * 4 * stride + i * 4));
      }
    }
    EXPECT_EQ(copied, k.copied) << "ctu " << (1 << k.log2_ctu);
  }
}

}  // namespace block_grid_test
}  // namespace vexovc1
