#include "codecs/vexovc1/palette_kernels.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"

namespace vexovc1 {
namespace {

using PaletteFillFn = void (*)(uint8_t* const*,
                               const int32_t*,
                               const uint8_t*,
                               const uint8_t* const*,
                               int32_t);

struct PaletteFillCase {
  int n;
  PaletteFillFn fill;
};

const PaletteFillCase kPaletteFillCases[] = {{8, palette_fill_8},
                                             {16, palette_fill_16},
                                             {32, palette_fill_32}};

constexpr uint8_t kPaletteGuard = 0xEE;

// Three planes with a margin of guard samples around the block, so writes
// outside the coding unit show up. Chroma stride differs from luma stride,
// and the Cr stride passed to the kernel is deliberately wrong (unread).
struct PalettePlanes {
  explicit PalettePlanes(int n)
      : luma_stride(n + 24),
        chroma_stride(n / 2 + 12),
        y(luma_stride * (n + 16), kPaletteGuard),
        cb(chroma_stride * (n / 2 + 16), kPaletteGuard),
        cr(chroma_stride * (n / 2 + 16), kPaletteGuard) {}
  int32_t luma_stride;
  int32_t chroma_stride;
  std::vector<uint8_t> y, cb, cr;
  uint8_t* YAt(int row, int col) {
    return &y[(row + 8) * luma_stride + 8 + col];
  }
  uint8_t* CbAt(int row, int col) {
    return &cb[(row + 8) * chroma_stride + 8 + col];
  }
  uint8_t* CrAt(int row, int col) {
    return &cr[(row + 8) * chroma_stride + 8 + col];
  }
  void Run(PaletteFillFn fill,
           const uint8_t* map,
           const uint8_t* palette,
           int transpose) {
    uint8_t* const planes[3] = {YAt(0, 0), CbAt(0, 0), CrAt(0, 0)};
    const int32_t strides[3] = {luma_stride, chroma_stride, 1};
    const uint8_t* const entries[3] = {palette, palette + 128, palette + 256};
    fill(planes, strides, map, entries, transpose);
  }
  // Number of samples of a plane that no longer hold the guard value.
  static int Written(const std::vector<uint8_t>& plane) {
    int count = 0;
    for (uint8_t v : plane)
      count += v != kPaletteGuard;
    return count;
  }
};

std::vector<uint8_t> RandomPalette(std::mt19937* rng) {
  std::vector<uint8_t> palette(384);
  // Never the guard value, so every written sample counts as written.
  for (auto& v : palette)
    v = static_cast<uint8_t>((*rng)() % 200);
  return palette;
}

TEST(PaletteKernelsTest, RandomMapsLandAtTheirRowsAndColumnsInBothOrders) {
  std::mt19937 rng(7);
  for (const auto& c : kPaletteFillCases) {
    for (int transpose = 0; transpose < 2; ++transpose) {
      SCOPED_TRACE(testing::Message()
                   << "N=" << c.n << " transpose=" << transpose);
      const int n = c.n;
      const std::vector<uint8_t> palette = RandomPalette(&rng);
      std::vector<uint8_t> map(n * n);
      for (auto& v : map)
        v = static_cast<uint8_t>(rng() % 128);
      PalettePlanes p(n);
      p.Run(c.fill, map.data(), palette.data(), transpose);
      for (int m = 0; m < n; ++m) {
        for (int k = 0; k < n; ++k) {
          const uint8_t idx = map[k + n * m];
          const int row = transpose ? k : m;
          const int col = transpose ? m : k;
          ASSERT_EQ(*p.YAt(row, col), palette[idx]) << m << "," << k;
          if ((k | m) & 1)
            continue;
          ASSERT_EQ(*p.CbAt(row / 2, col / 2), palette[128 + idx]);
          ASSERT_EQ(*p.CrAt(row / 2, col / 2), palette[256 + idx]);
        }
      }
      // Exactly the block: N*N luma and N*N/4 samples in each chroma plane.
      EXPECT_EQ(PalettePlanes::Written(p.y), n * n);
      EXPECT_EQ(PalettePlanes::Written(p.cb), n * n / 4);
      EXPECT_EQ(PalettePlanes::Written(p.cr), n * n / 4);
    }
  }
}

TEST(PaletteKernelsTest, AllZeroMapFillsWithEntryZero) {
  for (const auto& c : kPaletteFillCases) {
    std::vector<uint8_t> palette(384, 1);
    palette[0] = 10;
    palette[128] = 20;
    palette[256] = 30;
    std::vector<uint8_t> map(c.n * c.n, 0);
    PalettePlanes p(c.n);
    p.Run(c.fill, map.data(), palette.data(), 0);
    for (int r = 0; r < c.n; ++r)
      for (int x = 0; x < c.n; ++x)
        ASSERT_EQ(*p.YAt(r, x), 10);
    for (int r = 0; r < c.n / 2; ++r) {
      for (int x = 0; x < c.n / 2; ++x) {
        ASSERT_EQ(*p.CbAt(r, x), 20);
        ASSERT_EQ(*p.CrAt(r, x), 30);
      }
    }
  }
}

TEST(PaletteKernelsTest, TransposedLinesBecomeColumns) {
  for (const auto& c : kPaletteFillCases) {
    std::vector<uint8_t> palette(384);
    for (int i = 0; i < 128; ++i) {
      palette[i] = static_cast<uint8_t>(i + 100);
      palette[128 + i] = static_cast<uint8_t>(i + 50);
      palette[256 + i] = static_cast<uint8_t>(i);
    }
    std::vector<uint8_t> map(c.n * c.n);
    for (int m = 0; m < c.n; ++m)
      for (int k = 0; k < c.n; ++k)
        map[k + c.n * m] = static_cast<uint8_t>(m);
    PalettePlanes p(c.n);
    p.Run(c.fill, map.data(), palette.data(), 1);
    for (int r = 0; r < c.n; ++r)
      for (int col = 0; col < c.n; ++col)
        ASSERT_EQ(*p.YAt(r, col), palette[col]) << r << "," << col;
    // Chroma column j takes line 2j.
    for (int r = 0; r < c.n / 2; ++r) {
      for (int col = 0; col < c.n / 2; ++col) {
        ASSERT_EQ(*p.CbAt(r, col), palette[128 + 2 * col]);
        ASSERT_EQ(*p.CrAt(r, col), palette[256 + 2 * col]);
      }
    }
  }
}

TEST(PaletteKernelsTest, ChromaTakesTheTopLeftIndexOfEachGroup) {
  // Index 1 at even (k, m), index 2 (the escape index here) elsewhere: chroma
  // sees only index 1, luma keeps the escape entry at the other positions.
  const int n = 8;
  std::vector<uint8_t> palette(384, 0);
  palette[1] = 11;
  palette[2] = 22;
  palette[128 + 1] = 33;
  palette[128 + 2] = 44;
  palette[256 + 1] = 55;
  palette[256 + 2] = 66;
  std::vector<uint8_t> map(n * n);
  for (int m = 0; m < n; ++m)
    for (int k = 0; k < n; ++k)
      map[k + n * m] = ((k | m) & 1) ? 2 : 1;
  PalettePlanes p(n);
  p.Run(palette_fill_8, map.data(), palette.data(), 0);
  EXPECT_EQ(*p.YAt(0, 0), 11);
  EXPECT_EQ(*p.YAt(0, 1), 22);
  EXPECT_EQ(*p.YAt(1, 0), 22);
  for (int r = 0; r < n / 2; ++r) {
    for (int col = 0; col < n / 2; ++col) {
      ASSERT_EQ(*p.CbAt(r, col), 33);
      ASSERT_EQ(*p.CrAt(r, col), 55);
    }
  }
}

TEST(PaletteKernelsTest, BlockEntriesWriteTheCodingUnitOfTheCurrentPicture) {
  struct BlockCase {
    int n;
    void (*block)(LocalContext*, int32_t, int32_t);
  };
  const BlockCase cases[] = {
      {8, palette_block_8}, {16, palette_block_16}, {32, palette_block_32}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    const int width = 96, height = 64;
    const int32_t ls = width + 8, cs = width / 2 + 4;
    std::vector<uint8_t> y(ls * height, kPaletteGuard);
    std::vector<uint8_t> cb(cs * height / 2, kPaletteGuard);
    std::vector<uint8_t> cr(cs * height / 2, kPaletteGuard);
    auto picture = std::make_unique<DPB_PICTURE>();
    picture->frame.planes[0] = y.data();
    picture->frame.planes[1] = cb.data();
    picture->frame.planes[2] = cr.data();
    picture->frame.strides[0] = ls;
    picture->frame.strides[1] = cs;
    picture->frame.strides[2] = cs;
    auto context = std::make_unique<LocalContext>();
    context->current = picture.get();
    std::vector<uint8_t> palette(384);
    palette[3] = 1;
    palette[128 + 3] = 2;
    palette[256 + 3] = 3;
    context->palette_state.entries = palette.data();
    context->palette_state.transpose_flag = 0;
    for (int i = 0; i < c.n * c.n; ++i)
      context->palette_state.index_map[i] = 3;
    const int x0 = 32, y0 = c.n == 32 ? 32 : 16;
    c.block(context.get(), x0, y0);
    for (int r = 0; r < height; ++r) {
      for (int col = 0; col < width; ++col) {
        const bool inside =
            r >= y0 && r < y0 + c.n && col >= x0 && col < x0 + c.n;
        ASSERT_EQ(y[r * ls + col], inside ? 1 : kPaletteGuard)
            << r << "," << col;
      }
    }
    for (int r = 0; r < height / 2; ++r) {
      for (int col = 0; col < width / 2; ++col) {
        const bool inside = r >= y0 / 2 && r < (y0 + c.n) / 2 &&
                            col >= x0 / 2 && col < (x0 + c.n) / 2;
        ASSERT_EQ(cb[r * cs + col], inside ? 2 : kPaletteGuard);
        ASSERT_EQ(cr[r * cs + col], inside ? 3 : kPaletteGuard);
      }
    }
  }
}

}  // namespace
}  // namespace vexovc1
