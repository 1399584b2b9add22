#include "codecs/vexovc1/main_kernel_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace vexovc1 {
namespace {

// The DCT basis of size n from the standard's unique coefficients.
int DctCoefficient(int n, int k, int x) {
  static const int kA[33] = {64, 90, 90, 90, 89, 88, 87, 85, 83, 82, 80,
                             78, 75, 73, 70, 67, 64, 61, 57, 54, 50, 46,
                             43, 38, 36, 31, 25, 22, 18, 13, 9,  4,  0};
  if (k == 0)
    return 64;
  const int m = ((2 * x + 1) * k * (32 / n)) % 128;
  if (m <= 32)
    return kA[m];
  if (m <= 64)
    return -kA[64 - m];
  if (m <= 96)
    return -kA[m - 64];
  return kA[128 - m];
}

int Clip16(int64_t v) {
  return static_cast<int>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// Straightforward two-stage inverse transform of H.265 8.6.4.2.
std::vector<int> ReferenceResidual(const std::vector<int16_t>& c,
                                   int n,
                                   bool dst) {
  static const int kDst[4][4] = {{29, 55, 74, 84},
                                 {74, 74, 0, -74},
                                 {84, -29, -74, 55},
                                 {55, -84, 74, -29}};
  auto m = [&](int k, int x) {
    return dst ? kDst[k][x] : DctCoefficient(n, k, x);
  };
  std::vector<int> g(n * n), r(n * n);
  for (int x = 0; x < n; ++x)
    for (int y = 0; y < n; ++y) {
      int64_t e = 0;
      for (int j = 0; j < n; ++j)
        e += static_cast<int64_t>(m(j, y)) * c[j * n + x];
      g[y * n + x] = Clip16((e + 64) >> 7);
    }
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      int64_t h = 0;
      for (int j = 0; j < n; ++j)
        h += static_cast<int64_t>(m(j, x)) * g[y * n + j];
      r[y * n + x] = Clip16((h + 2048) >> 12);
    }
  return r;
}

struct Block {
  explicit Block(int n, uint8_t fill = 128) : n(n), pixels(n * n, fill) {}
  int n;
  std::vector<uint8_t> pixels;
};

void ExpectAdded(const Block& before,
                 const Block& after,
                 const std::vector<int>& residual) {
  for (size_t i = 0; i < residual.size(); ++i) {
    const int expected =
        std::min(255, std::max(0, before.pixels[i] + residual[i]));
    ASSERT_EQ(after.pixels[i], expected) << "sample " << i;
  }
}

TEST(MainKernelTableTest, InitFillsEightBitOnly) {
  MainKernelTable table;
  memset(&table, 0, sizeof(table));
  main_kernel_table_init(&table, 10);
  MainKernelTable empty;
  memset(&empty, 0, sizeof(empty));
  EXPECT_EQ(memcmp(&table, &empty, sizeof(table)), 0);
  main_kernel_table_force_portable(true);
  main_kernel_table_init(&table, 8);
  main_kernel_table_force_portable(false);
  EXPECT_EQ(table.idct_add[3], &idct_add_32x32);
  EXPECT_EQ(table.transform_skip_add[0], &transform_skip_add_4x4);
  EXPECT_EQ(table.idct_dc_add[1], &idct_dc_add_8x8);
  EXPECT_EQ(table.idst4x4_add, &idst4x4_add);
}

TEST(MainKernelTableTest, AdditionClipsToEightBits) {
  Block block(4, 250);
  block.pixels[1] = 3;
  std::vector<int16_t> coeffs(16, 0);
  coeffs[0] = 10;
  coeffs[1] = -10;
  transquant_bypass_add(block.pixels.data(), 4, coeffs.data(), 4);
  EXPECT_EQ(block.pixels[0], 255);
  EXPECT_EQ(block.pixels[1], 0);
  EXPECT_EQ(block.pixels[2], 250);
}

TEST(MainKernelTableTest, DcOnlyRounding) {
  const struct {
    int16_t c;
    int dc;
  } kCases[] = {{1, 0}, {64, 1}, {-64, 0}, {-65, 0}, {-66, -1}, {6400, 50}};
  const IdctDcAddFn kernels[4] = {idct_dc_add_4x4, idct_dc_add_8x8,
                                  idct_dc_add_16x16, idct_dc_add_32x32};
  const IdctAddFn full[4] = {idct_add_4x4, idct_add_8x8, idct_add_16x16,
                             idct_add_32x32};
  int16_t scratch[32 * 32];
  for (const auto& c : kCases) {
    for (int k = 0; k < 4; ++k) {
      const int n = 4 << k;
      Block a(n), b(n);
      std::vector<int16_t> coeffs(n * n, 0);
      coeffs[0] = c.c;
      std::vector<int16_t> copy = coeffs;
      kernels[k](a.pixels.data(), n, coeffs.data());
      EXPECT_EQ(a.pixels[n * n - 1], 128 + c.dc) << c.c << " size " << n;
      // The full transform of the same block gives the same picture.
      full[k](b.pixels.data(), n, copy.data(), 4, 4, scratch);
      EXPECT_EQ(a.pixels, b.pixels) << c.c << " size " << n;
    }
  }
}

TEST(MainKernelTableTest, TransformSkipShiftsTowardsMinusInfinity) {
  const struct {
    int log2;
    int16_t c;
    int r;
  } kCases[] = {{2, -17, -1}, {2, -16, 0}, {2, 16, 1},  {2, 15, 0},
                {3, -9, -1},  {3, 8, 1},   {4, -5, -1}, {4, 4, 1},
                {5, -3, -1},  {5, 2, 1},   {5, 1, 0}};
  const TransformSkipAddFn kernels[4] = {
      transform_skip_add_4x4, transform_skip_add_8x8, transform_skip_add_16x16,
      transform_skip_add_32x32};
  for (const auto& c : kCases) {
    const int n = 1 << c.log2;
    Block block(n);
    std::vector<int16_t> coeffs(n * n, c.c);
    kernels[c.log2 - 2](block.pixels.data(), n, coeffs.data());
    EXPECT_EQ(block.pixels[n + 1], 128 + c.r)
        << "log2 " << c.log2 << " c " << c.c;
  }
}

// Random and extreme coefficient blocks against the straightforward
// transform, including first-stage values beyond 16 bits.
TEST(MainKernelTableTest, InverseTransformsMatchTheStandardArithmetic) {
  std::mt19937 rng(7);
  const IdctAddFn full[4] = {idct_add_4x4, idct_add_8x8, idct_add_16x16,
                             idct_add_32x32};
  int16_t scratch[32 * 32];
  for (int trial = 0; trial < 40; ++trial) {
    for (int k = 0; k < 5; ++k) {
      const bool dst = k == 4;
      const int n = dst ? 4 : 4 << k;
      std::vector<int16_t> coeffs(n * n, 0);
      for (auto& c : coeffs) {
        switch (trial % 4) {
          case 0:
            c = static_cast<int16_t>(static_cast<int>(rng() % 512) - 256);
            break;
          case 1:
            c = (rng() % 2) ? 32767 : -32768;
            break;
          case 2:
            c = static_cast<int16_t>(rng() % 8 == 0 ? (rng() % 65536) - 32768
                                                    : 0);
            break;
          default:
            c = 32767;
            break;
        }
      }
      const std::vector<int> residual = ReferenceResidual(coeffs, n, dst);
      Block before(n), after(n);
      for (auto& p : before.pixels)
        p = static_cast<uint8_t>(rng());
      after.pixels = before.pixels;
      if (dst)
        idst4x4_add(after.pixels.data(), n, coeffs.data(), scratch);
      else
        full[k](after.pixels.data(), n, coeffs.data(), n, n, scratch);
      ExpectAdded(before, after, residual);
    }
  }
}

TEST(MainKernelTableTest, ExtentsOfTheTopLeftGroupGiveTheSamePicture) {
  int16_t scratch[32 * 32];
  std::vector<int16_t> a(64, 0);
  a[0] = 300;
  a[1] = -200;
  a[8] = 77;
  a[3 * 8 + 3] = 41;
  std::vector<int16_t> b = a;
  Block pa(8), pb(8);
  idct_add_8x8(pa.pixels.data(), 8, a.data(), 4, 4, scratch);
  idct_add_8x8(pb.pixels.data(), 8, b.data(), 8, 8, scratch);
  EXPECT_EQ(pa.pixels, pb.pixels);
}

}  // namespace
}  // namespace vexovc1
