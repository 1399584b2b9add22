#include <gtest/gtest.h>

#include <cstdint>

#include "codecs/vexovc1/slice_parser.h"

namespace vexovc1 {
namespace {

// Z-scan index of the 4x4 block holding luma sample (x, y) of a 64x64 CTB:
// the bits of the block column and row interleaved, the column in the even
// bits.
uint32_t InterleavedIndex(int x, int y) {
  uint32_t m = 0;
  for (int i = 0; i < 4; ++i) {
    m |= ((static_cast<uint32_t>(x >> 2) >> i) & 1u) << (2 * i);
    m |= ((static_cast<uint32_t>(y >> 2) >> i) & 1u) << (2 * i + 1);
  }
  return m;
}

// Every pair of 4x4 blocks of a CTB, compared by the bit rule, is ordered as
// their interleaved indices are; also inside CTBs away from the origin, and
// for samples that are not a block's first.
TEST(ZScanOrderTest, EveryPairOfBlocksOrderedAsTheirInterleavedIndices) {
  const int kOrigins[][2] = {{0, 0}, {64, 0}, {1216, 640}, {192, 1024}};
  const int kInside[][2] = {{0, 0}, {3, 1}, {2, 3}};
  for (const auto& o : kOrigins) {
    for (const auto& d : kInside) {
      for (int a = 0; a < 256; ++a) {
        const int xa = (a % 16) * 4, ya = (a / 16) * 4;
        for (int b = 0; b < 256; ++b) {
          const int xb = (b % 16) * 4, yb = (b / 16) * 4;
          const bool want = InterleavedIndex(xa, ya) < InterleavedIndex(xb, yb);
          ASSERT_EQ(z_scan_before(o[0] + xa + d[0], o[1] + ya + d[1], o[0] + xb,
                                  o[1] + yb),
                    want)
              << "(" << xa << "," << ya << ") before (" << xb << "," << yb
              << ") in the CTB at " << o[0] << "," << o[1];
        }
      }
    }
  }
}

}  // namespace
}  // namespace vexovc1
