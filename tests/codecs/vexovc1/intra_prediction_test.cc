#include "codecs/vexovc1/intra_prediction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vexovc1 {
namespace {

// References of an n x n block: left column (p[-1][0..2n-1]), corner and
// top row (p[0..2n-1][-1]).
IntraReferences MakeRefs(int n, int left, int corner, int top) {
  IntraReferences refs;
  for (int i = 0; i < 2 * n; ++i) {
    refs.samples[2 * n - 1 - i] = static_cast<uint8_t>(left);
    refs.samples[2 * n + 1 + i] = static_cast<uint8_t>(top);
  }
  refs.samples[2 * n] = static_cast<uint8_t>(corner);
  memset(refs.available, 1, sizeof(refs.available));
  return refs;
}

std::vector<uint8_t> Predict(const IntraReferences& refs,
                             int log2,
                             int mode,
                             bool luma,
                             bool strong = false) {
  const int n = 1 << log2;
  std::vector<uint8_t> out(n * n, 0);
  intra_predict_block(out.data(), n, &refs, log2, mode, luma, strong);
  return out;
}

TEST(IntraPredictionTest, FlatReferencesGiveFlatBlocksInEveryMode) {
  for (int log2 = 2; log2 <= 5; ++log2) {
    const IntraReferences refs = MakeRefs(1 << log2, 100, 100, 100);
    for (int mode = 0; mode < 35; ++mode) {
      for (int luma = 0; luma < 2; ++luma) {
        const auto out = Predict(refs, log2, mode, luma != 0, true);
        for (uint8_t v : out)
          ASSERT_EQ(v, 100) << "log2 " << log2 << " mode " << mode;
      }
    }
  }
}

TEST(IntraPredictionTest, SubstitutionFillsFromTheNearestAvailable) {
  IntraReferences refs = MakeRefs(4, 0, 0, 0);
  memset(refs.available, 0, sizeof(refs.available));
  intra_substitute_references(&refs, 4);
  for (int i = 0; i < 17; ++i)
    EXPECT_EQ(refs.samples[i], 128);
  refs = MakeRefs(4, 0, 0, 0);
  memset(refs.available, 0, sizeof(refs.available));
  refs.samples[9] = 77;  // p[1][-1]
  refs.available[9] = 1;
  refs.samples[12] = 99;  // p[3][-1]
  refs.available[12] = 1;
  intra_substitute_references(&refs, 4);
  for (int i = 0; i <= 9; ++i)
    EXPECT_EQ(refs.samples[i], 77) << i;
  EXPECT_EQ(refs.samples[10], 77);
  EXPECT_EQ(refs.samples[11], 77);
  for (int i = 12; i < 17; ++i)
    EXPECT_EQ(refs.samples[i], 99) << i;
}

// Step references (left 0, top 200): the DC and the pure vertical and
// horizontal modes with and without their luma boundary filters.
TEST(IntraPredictionTest, BoundaryFiltersOnStepReferences) {
  const IntraReferences refs = MakeRefs(8, 0, 100, 200);
  // DC: 100 inside; luma filters the first row and column.
  auto dc_luma = Predict(refs, 3, 1, true);
  EXPECT_EQ(dc_luma[0], (0 + 2 * 100 + 200 + 2) >> 2);
  EXPECT_EQ(dc_luma[3], (200 + 3 * 100 + 2) >> 2);
  EXPECT_EQ(dc_luma[3 * 8], (0 + 3 * 100 + 2) >> 2);
  EXPECT_EQ(dc_luma[5 * 8 + 5], 100);
  auto dc_chroma = Predict(refs, 3, 1, false);
  for (uint8_t v : dc_chroma)
    EXPECT_EQ(v, 100);
  // Vertical (26): the top row copied; luma adjusts the first column by
  // half the left step, clipped.
  auto ver = Predict(refs, 3, 26, true);
  EXPECT_EQ(ver[2 * 8 + 0], 200 + ((0 - 100) >> 1));
  EXPECT_EQ(ver[2 * 8 + 1], 200);
  auto ver_chroma = Predict(refs, 3, 26, false);
  EXPECT_EQ(ver_chroma[2 * 8 + 0], 200);
  // Horizontal (10): the left column copied; luma adjusts the first row.
  auto hor = Predict(refs, 3, 10, true);
  EXPECT_EQ(hor[0 * 8 + 3], 0 + ((200 - 100) >> 1));
  EXPECT_EQ(hor[1 * 8 + 3], 0);
  // 32x32 blocks get no boundary filter.
  const IntraReferences big = MakeRefs(32, 0, 100, 200);
  auto ver32 = Predict(big, 5, 26, true);
  EXPECT_EQ(ver32[5 * 32], 200);
}

TEST(IntraPredictionTest, PlanarAndSmoothing) {
  // A linear ramp along the top and left: planar reproduces a plane.
  IntraReferences refs = MakeRefs(8, 0, 0, 0);
  for (int i = 0; i < 16; ++i) {
    refs.samples[15 - i] = static_cast<uint8_t>(10 * (i + 1));  // left
    refs.samples[17 + i] = static_cast<uint8_t>(10 * (i + 1));  // top
  }
  refs.samples[16] = 0;
  auto planar = Predict(refs, 3, 0, false);
  // ((7 - x) * L[y] + (x + 1) * T[8] + (7 - y) * T[x] + (y + 1) * L[8] + 8) >>
  // 4
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const int l = 10 * (y + 1), t = 10 * (x + 1);
      EXPECT_EQ(
          planar[y * 8 + x],
          ((7 - x) * l + (x + 1) * 90 + (7 - y) * t + (y + 1) * 90 + 8) >> 4);
    }
  // Strong smoothing of a 32x32 block turns near-linear references into
  // exact bilinear ramps between the corner and the far ends.
  IntraReferences big = MakeRefs(32, 0, 0, 0);
  for (int i = 0; i < 64; ++i) {
    big.samples[63 - i] = static_cast<uint8_t>(64 + i + (i % 4 == 1 ? 3 : 0));
    big.samples[65 + i] = static_cast<uint8_t>(64 + i + (i % 4 == 1 ? 3 : 0));
  }
  big.samples[64] = 64;
  // Mode 34 copies p[x + 1][-1] into the first row.
  auto strong = Predict(big, 5, 34, true, true);
  auto weak = Predict(big, 5, 34, true, false);
  for (int x = 0; x < 31; ++x)
    EXPECT_EQ(strong[x], ((62 - x) * 64 + (x + 2) * big.samples[128] + 32) >> 6)
        << x;
  EXPECT_NE(strong, weak);
}

}  // namespace
}  // namespace vexovc1
