#include "codecs/vexovc1/sao_kernel_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/main_kernel_table.h"

namespace vexovc1 {
namespace {

// A deblocked image of (w + 2) x (h + 2) samples around a w x h block at
// (1, 1); the kernel filters a copy in place and is compared with the
// sample formula applied to the untouched image.
struct SaoBlockCase {
  int w, h;
  int cls;  // 0..3 edge class, -1 band
  uint32_t flags;
};

std::vector<uint8_t> SaoRun(const std::vector<uint8_t>& image,
                            int w,
                            int h,
                            const int16_t* table,
                            int32_t code,
                            uint32_t flags) {
  const int stride = w + 2;
  std::vector<uint8_t> out = image;
  std::vector<uint8_t> left(h + 1), above(w + 2);
  left[0] = image[0];
  for (int y = 0; y < h; ++y)
    left[1 + y] = image[(1 + y) * stride];
  for (int x = -1; x <= w; ++x)
    above[1 + x] = image[1 + x];
  sao_filter_block(out.data() + stride + 1, stride, left.data() + 1,
                   above.data() + 1, table, code, w, h, flags);
  return out;
}

TEST(SaoKernelTableTest, BlockKernelMatchesTheSampleFormula) {
  std::mt19937 rng(11);
  const int16_t edge[5] = {7, 3, 0, -2, -9};
  const SaoBlockCase cases[] = {
      {64, 64, 0, 0xFF},
      {32, 32, 1, 0xFF},
      {16, 8, 2, 0xFF},
      {8, 16, 3, 0xFF},
      {64, 40, 2, 0xFF},
      {24, 64, 3, 0xFF},
      {32, 32, 0, 0},
      {32, 32, 1, 0},
      {32, 32, 2, kSaoLeft | kSaoBelow},
      {32, 32, 3, kSaoRight | kSaoAbove},
  };
  static const int kA[4][2] = {{-1, 0}, {0, -1}, {-1, -1}, {1, -1}};
  for (const SaoBlockCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " class " << c.cls
                                    << " flags " << c.flags);
    const int stride = c.w + 2;
    std::vector<uint8_t> image(static_cast<size_t>(stride * (c.h + 2)));
    for (uint8_t& s : image)
      s = static_cast<uint8_t>(120 + rng() % 16);  // many equal neighbours
    image[stride + 1] = 0;
    image[2 * stride + 2] = 255;
    const auto out =
        SaoRun(image, c.w, c.h, edge, kSaoEdgeCode + c.cls, c.flags);
    const int ax = kA[c.cls][0], ay = kA[c.cls][1];
    for (int y = 0; y < c.h; ++y) {
      for (int x = 0; x < c.w; ++x) {
        const int s = image[(1 + y) * stride + 1 + x];
        bool keep = false;
        if (c.cls != 1) {
          keep |= x == 0 && !(c.flags & kSaoLeft);
          keep |= x == c.w - 1 && !(c.flags & kSaoRight);
        }
        if (c.cls != 0) {
          keep |= y == 0 && !(c.flags & kSaoAbove);
          keep |= y == c.h - 1 && !(c.flags & kSaoBelow);
        }
        int want = s;
        if (!keep) {
          const int a = image[(1 + y + ay) * stride + 1 + x + ax];
          const int b = image[(1 + y - ay) * stride + 1 + x - ax];
          const int sum = (s > a) - (s < a) + (s > b) - (s < b);
          want = std::min(255, std::max(0, s + edge[sum + 2]));
        }
        ASSERT_EQ(out[(1 + y) * stride + 1 + x], want) << x << "," << y;
      }
    }
  }
}

// Band position 30: bands 30 and 31 get the first two offsets, bands 0
// and 1 the last two, with clipping at both ends.
TEST(SaoKernelTableTest, BandOffsetsWrapAroundBand31) {
  int16_t table[32] = {};
  const int16_t offsets[4] = {1, 2, 3, -4};
  for (int k = 0; k < 4; ++k)
    table[(30 + k) & 31] = offsets[k];
  const int w = 16, h = 16, stride = w + 2;
  std::vector<uint8_t> image(static_cast<size_t>(stride * (h + 2)));
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<uint8_t>(i * 7);
  const auto out = SaoRun(image, w, h, table, kSaoBandCode, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int s = image[(1 + y) * stride + 1 + x];
      const int band = s >> 3;
      const int off = band == 30   ? 1
                      : band == 31 ? 2
                      : band == 0  ? 3
                      : band == 1  ? -4
                                   : 0;
      ASSERT_EQ(out[(1 + y) * stride + 1 + x],
                std::min(255, std::max(0, s + off)))
          << s;
    }
  }
  // Samples outside the block stay.
  EXPECT_EQ(out[0], image[0]);
  EXPECT_EQ(out[stride * (h + 1) + 5], image[stride * (h + 1) + 5]);
}

TEST(SaoKernelTableTest, RecordAndBitDepthLimit) {
  SaoKernelTable table;
  memset(&table, 0x5A, sizeof(table));
  const SaoKernelTable before = table;
  sao_kernel_table_init(&table, 10);
  EXPECT_EQ(memcmp(&table, &before, sizeof(table)), 0);
  detect_cpu_features();
  sao_kernel_table_init(&table, 8);
  EXPECT_EQ(table.filter_ctu_row,
            cpu_has_avx2 ? &sao_filter_ctu_row_avx2 : &sao_filter_ctu_row);
  EXPECT_EQ(table.filter_block, cpu_has_avx2    ? &sao_filter_block_avx2
                                : cpu_has_sse42 ? &sao_filter_block_sse41
                                                : &sao_filter_block);
  main_kernel_table_force_portable(true);
  sao_kernel_table_init(&table, 8);
  main_kernel_table_force_portable(false);
  EXPECT_EQ(table.filter_ctu_row, &sao_filter_ctu_row);
  EXPECT_EQ(table.filter_block, &sao_filter_block);
  main_kernel_table_limit_kernel_set(KernelSet::kSse41);
  sao_kernel_table_init(&table, 8);
  main_kernel_table_limit_kernel_set(KernelSet::kAvx2);
  EXPECT_EQ(table.filter_ctu_row, &sao_filter_ctu_row);
  EXPECT_EQ(table.filter_block,
            cpu_has_sse42 ? &sao_filter_block_sse41 : &sao_filter_block);
  // Codes other than band and the four edge classes leave the block alone.
  uint8_t block[4 * 4];
  for (int i = 0; i < 16; ++i)
    block[i] = static_cast<uint8_t>(i * 9);
  const int16_t edge[32] = {50, 50, 50, 50, 50};
  for (int32_t code : {0, 17, 31, kSaoEdgeCode + 4}) {
    uint8_t copy[16];
    memcpy(copy, block, 16);
    sao_filter_block(copy + 5, 4, copy + 4, copy + 1, edge, code, 2, 2, 0xFF);
    EXPECT_EQ(memcmp(copy, block, 16), 0) << code;
  }
}

// The vector block kernel against the portable one on whole 64x64 and
// 32x32 blocks (and on other sizes, which it hands on): every class and
// the band table, random and extreme (0 / 255) content, every
// combination of neighbour flags, extreme offsets of 8-bit streams,
// including band position 30 whose offsets wrap to bands 0 and 1.
TEST(SaoKernelTableTest, VectorKernelsEqualThePortableKernel) {
  detect_cpu_features();
  if (!cpu_has_avx2)
    GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(5);
  const int kStride = 64 + 8;
  for (int size : {64, 32, 16}) {
    for (int cls = -1; cls < 4; ++cls) {
      for (uint32_t combo = 0; combo < 16; ++combo) {
        const uint32_t flags = (combo & 1 ? uint32_t{kSaoLeft} : 0u) |
                               (combo & 2 ? uint32_t{kSaoRight} : 0u) |
                               (combo & 4 ? uint32_t{kSaoAbove} : 0u) |
                               (combo & 8 ? uint32_t{kSaoBelow} : 0u);
        for (int content = 0; content < 3; ++content) {
          // Block at (2, 2) of a (size + 4) square image.
          std::vector<uint8_t> img(kStride * (size + 4));
          for (auto& v : img)
            v = content == 0   ? static_cast<uint8_t>(rng())
                : content == 1 ? (rng() & 1) * 255
                               : static_cast<uint8_t>(120 + rng() % 8);
          int16_t table[32] = {};
          const int32_t code = cls < 0 ? kSaoBandCode : kSaoEdgeCode + cls;
          if (cls < 0) {
            const int pos = content == 1 ? 30 : static_cast<int>(rng() % 32);
            for (int i = 0; i < 4; ++i)
              table[(pos + i) & 31] = static_cast<int16_t>(
                  content == 1 ? (i & 1 ? -7 : 7) : rng() % 15 - 7);
          } else {
            const int16_t e[5] = {7, static_cast<int16_t>(rng() % 8), 0,
                                  static_cast<int16_t>(-(rng() % 8)), -7};
            memcpy(table, e, sizeof(e));
          }
          uint8_t* block = img.data() + 2 * kStride + 2;
          uint8_t left[64 + 1], above[64 + 2];
          left[0] = block[-kStride - 1];
          for (int y = 0; y < size; ++y)
            left[1 + y] = block[y * kStride - 1];
          for (int x = -1; x <= size; ++x)
            above[1 + x] = block[-kStride + x];
          std::vector<uint8_t> a = img, b = img;
          sao_filter_block(a.data() + 2 * kStride + 2, kStride, left + 1,
                           above + 1, table, code, size, size, flags);
          sao_filter_block_vector(b.data() + 2 * kStride + 2, kStride, left + 1,
                                  above + 1, table, code, size, size, flags);
          ASSERT_EQ(a, b) << "size " << size << " class " << cls << " flags "
                          << flags << " content " << content;
        }
      }
    }
  }
}

// The SSE4.1 and AVX2 rectangle kernels against the portable one on every
// rectangle shape the CTB filter passes (1 to 64 samples each way, so whole
// steps, tails and steps-free narrow blocks), every class and the band
// table, every combination of neighbour flags, random, extreme and flat
// content, and offsets of 8-bit streams as well as ones outside a byte
// (which take the per-sample path).
TEST(SaoKernelTableTest, RectangleVectorFormsEqualThePortableKernel) {
  detect_cpu_features();
  struct Form {
    const char* name;
    bool available;
    SaoBlockFn fn;
  };
  const Form kForms[] = {
      {"SSE4.1", cpu_has_sse42 != 0, &sao_filter_block_sse41},
      {"AVX2", cpu_has_avx2 != 0, &sao_filter_block_avx2}};
  std::mt19937 rng(117);
  const int kStride = 64 + 8;
  for (const Form& form : kForms) {
    if (!form.available)
      continue;
    for (int trial = 0; trial < 3000; ++trial) {
      const int w = 1 + static_cast<int>(rng() % 64);
      const int h = 1 + static_cast<int>(rng() % 64);
      const int cls = static_cast<int>(rng() % 5) - 1;
      const uint32_t flags = static_cast<uint32_t>(rng() & 0xFF);
      const int content = trial % 3;
      std::vector<uint8_t> img(kStride * (64 + 4));
      for (auto& v : img)
        v = content == 0   ? static_cast<uint8_t>(rng())
            : content == 1 ? (rng() & 1) * 255
                           : static_cast<uint8_t>(120 + rng() % 8);
      int16_t table[32] = {};
      const bool wide = trial % 17 == 0;
      for (auto& t : table)
        t = static_cast<int16_t>(wide ? static_cast<int>(rng() % 601) - 300
                                      : static_cast<int>(rng() % 15) - 7);
      const int32_t code = cls < 0 ? kSaoBandCode : kSaoEdgeCode + cls;
      uint8_t* block = img.data() + 2 * kStride + 2;
      uint8_t left[64 + 1], above[64 + 2];
      left[0] = block[-kStride - 1];
      for (int y = 0; y < h; ++y)
        left[1 + y] = block[y * kStride - 1];
      for (int x = -1; x <= w; ++x)
        above[1 + x] = block[-kStride + x];
      std::vector<uint8_t> a = img, b = img;
      sao_filter_block(a.data() + 2 * kStride + 2, kStride, left + 1, above + 1,
                       table, code, w, h, flags);
      form.fn(b.data() + 2 * kStride + 2, kStride, left + 1, above + 1, table,
              code, w, h, flags);
      ASSERT_EQ(a, b) << form.name << " " << w << "x" << h << " class " << cls
                      << " flags " << flags << " content " << content;
    }
  }
}

}  // namespace
}  // namespace vexovc1
