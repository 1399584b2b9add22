// The SSE4.1 and AVX2 forms of the motion-compensation slots against their
// portable forms: the whole-sample copies (slots 12 to 15 and 17), the luma
// filters (18 to 44), the chroma filters (45 to 47, 58 and 59), the
// two-reference chroma slots 48 to 57 and the weighted slots 16 and 61 to
// 81: random and extreme (0 / 255) planes, every
// fraction, the block sizes of 4:2:0 chroma and luma, and guard samples
// around the block that must stay untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/main_kernel_table.h"
#include "codecs/vexovc1/mc_kernels.h"

namespace vexovc1 {
namespace mc_kernels_avx2_test {

// A plane with room around the block for the filter footprint and the
// vector kernels' reads past it.
struct McAvx2Plane {
  McAvx2Plane(std::mt19937* rng, int content) : samples(kStride * 96) {
    for (auto& s : samples)
      s = content == 0   ? static_cast<uint8_t>((*rng)())
          : content == 1 ? static_cast<uint8_t>(((*rng)() & 1) * 255)
                         : static_cast<uint8_t>(content == 2 ? 255 : 0);
  }
  // The block origin, 8 rows and 8 columns into the plane.
  const uint8_t* at() const { return samples.data() + 8 * kStride + 8; }
  static constexpr int kStride = 128;
  std::vector<uint8_t> samples;
};

// Each vector set's table against the portable table.
class McKernelsAvx2Test : public ::testing::TestWithParam<KernelSet> {
 protected:
  void SetUp() override {
    detect_cpu_features();
    main_kernel_table_limit_kernel_set(KernelSet::kPortable);
    main_kernel_table_init(&portable_, 8);
    main_kernel_table_limit_kernel_set(GetParam());
    const KernelSet offered = main_kernel_table_kernel_set();
    main_kernel_table_init(&vector_, 8);
    main_kernel_table_limit_kernel_set(KernelSet::kAvx2);
    if (offered != GetParam())
      GTEST_SKIP() << "the processor lacks this kernel set";
  }
  // The set's own routine behind slots 49 to 57.
  McChromaBiFn BiChromaRoutine() const {
    return GetParam() == KernelSet::kAvx2 ? &bi_chroma_avx2 : &bi_chroma_sse41;
  }
  MainKernelTable portable_;
  MainKernelTable vector_;
};

INSTANTIATE_TEST_SUITE_P(Sets,
                         McKernelsAvx2Test,
                         ::testing::Values(KernelSet::kSse41, KernelSet::kAvx2),
                         [](const ::testing::TestParamInfo<KernelSet>& info) {
                           return std::string(info.param == KernelSet::kAvx2
                                                  ? "Avx2"
                                                  : "Sse41");
                         });

constexpr int kMcAvx2DstStride = 80;
constexpr int kMcAvx2Sizes[] = {2, 4, 6, 8, 12, 16, 24, 32, 48, 64};

TEST_P(McKernelsAvx2Test, SlotsHoldTheVectorForms) {
  EXPECT_NE(vector_.uni_copy, portable_.uni_copy);
  EXPECT_NE(vector_.weighted_uni_copy, portable_.weighted_uni_copy);
  EXPECT_NE(vector_.uni_chroma_hv, portable_.uni_chroma_hv);
  for (int i = 0; i < 10; ++i)
    EXPECT_NE(vector_.bi_chroma[i], portable_.bi_chroma[i])
        << "slot " << 48 + i;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(vector_.weighted_uni_luma_h[i], portable_.weighted_uni_luma_h[i]);
    EXPECT_NE(vector_.weighted_uni_luma_v[i], portable_.weighted_uni_luma_v[i]);
    EXPECT_NE(vector_.weighted_uni_luma_hv[i],
              portable_.weighted_uni_luma_hv[i]);
  }
  EXPECT_NE(vector_.weighted_uni_chroma_h, portable_.weighted_uni_chroma_h);
  EXPECT_NE(vector_.weighted_uni_chroma_v, portable_.weighted_uni_chroma_v);
  EXPECT_NE(vector_.weighted_uni_chroma_hv, portable_.weighted_uni_chroma_hv);
  EXPECT_NE(vector_.copy_to_intermediate, portable_.copy_to_intermediate);
  EXPECT_NE(vector_.bi_copy, portable_.bi_copy);
  EXPECT_NE(vector_.bi_average_copy, portable_.bi_average_copy);
  EXPECT_NE(vector_.uni_chroma_h, portable_.uni_chroma_h);
  EXPECT_NE(vector_.uni_chroma_v, portable_.uni_chroma_v);
  EXPECT_NE(vector_.chroma_h_to_intermediate,
            portable_.chroma_h_to_intermediate);
  EXPECT_NE(vector_.chroma_v_to_intermediate,
            portable_.chroma_v_to_intermediate);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(vector_.uni_luma_h[i], portable_.uni_luma_h[i]);
    EXPECT_NE(vector_.uni_luma_v[i], portable_.uni_luma_v[i]);
    EXPECT_NE(vector_.bi_luma_h[i], portable_.bi_luma_h[i]);
    EXPECT_NE(vector_.bi_luma_v[i], portable_.bi_luma_v[i]);
    EXPECT_NE(vector_.luma_h_to_intermediate[i],
              portable_.luma_h_to_intermediate[i]);
    EXPECT_NE(vector_.luma_v_to_intermediate[i],
              portable_.luma_v_to_intermediate[i]);
    EXPECT_NE(vector_.uni_luma_hv[i], portable_.uni_luma_hv[i]);
    EXPECT_NE(vector_.luma_hv_to_intermediate[i],
              portable_.luma_hv_to_intermediate[i]);
    EXPECT_NE(vector_.luma_hv_bi[i], portable_.luma_hv_bi[i]);
  }
  EXPECT_NE(vector_.weighted_bi_copy, portable_.weighted_bi_copy);
  EXPECT_NE(vector_.weighted_bi_luma_h, portable_.weighted_bi_luma_h);
  EXPECT_NE(vector_.weighted_bi_luma_v, portable_.weighted_bi_luma_v);
  EXPECT_NE(vector_.weighted_bi_luma_hv, portable_.weighted_bi_luma_hv);
  for (int i = 0; i < 2; ++i) {
    EXPECT_NE(vector_.weighted_bi_chroma_h[i],
              portable_.weighted_bi_chroma_h[i]);
    EXPECT_NE(vector_.weighted_bi_chroma_v[i],
              portable_.weighted_bi_chroma_v[i]);
    EXPECT_NE(vector_.weighted_bi_chroma_hv[i],
              portable_.weighted_bi_chroma_hv[i]);
  }
}

TEST_P(McKernelsAvx2Test, WholeSampleCopiesEqualThePortableForms) {
  std::mt19937 rng(12);
  for (int content = 0; content < 4; ++content) {
    McAvx2Plane plane(&rng, content);
    for (int w : kMcAvx2Sizes) {
      for (int h : {1, 4, 7, 64}) {
        std::vector<uint8_t> a(kMcAvx2DstStride * 66, 0x5A), b = a;
        portable_.uni_copy(a.data() + kMcAvx2DstStride, kMcAvx2DstStride,
                           plane.at(), McAvx2Plane::kStride, w, h);
        vector_.uni_copy(b.data() + kMcAvx2DstStride, kMcAvx2DstStride,
                         plane.at(), McAvx2Plane::kStride, w, h);
        ASSERT_EQ(a, b) << "copy " << w << "x" << h;
        // Weights of the explicit weighting's range with every
        // denominator, and the extremes of weight and offset.
        for (int d = 0; d < 8; ++d) {
          const int weights[] = {
              (1 << d) - 128, 1 << d, (1 << d) + 127,
              static_cast<int>(rng() % 256) - 128 + (1 << d)};
          const int offsets[] = {-128, 0, 127,
                                 static_cast<int>(rng() % 256) - 128};
          for (int k = 0; k < 4; ++k) {
            portable_.weighted_uni_copy(
                a.data() + kMcAvx2DstStride, kMcAvx2DstStride, plane.at(),
                McAvx2Plane::kStride, w, h, weights[k], offsets[k], d);
            vector_.weighted_uni_copy(
                b.data() + kMcAvx2DstStride, kMcAvx2DstStride, plane.at(),
                McAvx2Plane::kStride, w, h, weights[k], offsets[k], d);
            ASSERT_EQ(a, b) << "weighted " << w << "x" << h << " d " << d
                            << " weight " << weights[k] << " offset "
                            << offsets[k] << " content " << content;
          }
        }
      }
    }
  }
}

TEST_P(McKernelsAvx2Test, ChromaSlotsEqualThePortableForms) {
  std::mt19937 rng(47);
  // The classes (0 whole, 1 horizontal, 2 vertical, 3 both) of the two
  // references of each bi slot, in slot order.
  const int kClasses[10][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 1},
                               {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3}};
  for (int content = 0; content < 4; ++content) {
    McAvx2Plane p0(&rng, content), p1(&rng, content);
    for (int w : kMcAvx2Sizes) {
      for (int h : {2, 4, 6, 8, 16, 32, 64}) {
        if (w > 32 && h > 32 && content > 0)
          continue;
        std::vector<uint8_t> a(kMcAvx2DstStride * 66, 0x5A), b = a;
        uint8_t* da = a.data() + kMcAvx2DstStride;
        uint8_t* db = b.data() + kMcAvx2DstStride;
        for (int fx = 1; fx < 8; ++fx) {
          const int fy = 1 + static_cast<int>(rng() % 7);
          portable_.uni_chroma_hv(da, kMcAvx2DstStride, p0.at(),
                                  McAvx2Plane::kStride, w, h, fx, fy);
          vector_.uni_chroma_hv(db, kMcAvx2DstStride, p0.at(),
                                McAvx2Plane::kStride, w, h, fx, fy);
          ASSERT_EQ(a, b) << "slot 47 " << w << "x" << h << " fractions " << fx
                          << fy << " content " << content;
        }
        for (int slot = 0; slot < 10; ++slot) {
          for (int rep = 0; rep < 4; ++rep) {
            int f[4];
            for (int r = 0; r < 2; ++r) {
              const int cls = kClasses[slot][r];
              f[2 * r] = cls & 1 ? 1 + static_cast<int>(rng() % 7) : 0;
              f[2 * r + 1] = cls & 2 ? 1 + static_cast<int>(rng() % 7) : 0;
            }
            // Class 1 filters horizontally, class 2 vertically: the bi
            // kernels read the fraction of their class's direction.
            portable_.bi_chroma[slot](
                da, kMcAvx2DstStride, p0.at(), McAvx2Plane::kStride, p1.at(),
                McAvx2Plane::kStride, w, h, f[0], f[1], f[2], f[3]);
            vector_.bi_chroma[slot](
                db, kMcAvx2DstStride, p0.at(), McAvx2Plane::kStride, p1.at(),
                McAvx2Plane::kStride, w, h, f[0], f[1], f[2], f[3]);
            ASSERT_EQ(a, b)
                << "slot " << 48 + slot << " " << w << "x" << h << " fractions "
                << f[0] << f[1] << f[2] << f[3] << " content " << content;
          }
        }
        // Nothing outside the block was written.
        for (int y = 0; y < 66; ++y) {
          for (int x = 0; x < kMcAvx2DstStride; ++x) {
            if (y == 0 || y > h || x >= w) {
              ASSERT_EQ(b[y * kMcAvx2DstStride + x], 0x5A)
                  << w << "x" << h << " at " << x << "," << y;
            }
          }
        }
      }
    }
  }
}

// Slots 61 to 69 and 76 to 78: explicit weighting of one interpolated
// reference, every fraction, every denominator with the extremes of weight
// and offset, on random and extreme planes; the two-dimensional luma slots
// read first-stage sums that the portable slot 30 to 32 kernel made.
TEST_P(McKernelsAvx2Test, WeightedUniSlotsEqualThePortableForms) {
  std::mt19937 rng(6178);
  constexpr int kTmpStride = 64;
  for (int content = 0; content < 4; ++content) {
    McAvx2Plane plane(&rng, content);
    for (int w : kMcAvx2Sizes) {
      for (int h : {1, 2, 4, 7, 16, 64}) {
        if (w > 16 && h > 16 && content > 1)
          continue;
        std::vector<int16_t> first((h + 7) * kTmpStride);
        for (int d = 0; d < 8; ++d) {
          const int weight =
              d == 0   ? -128
              : d == 7 ? (1 << d) + 127
                       : static_cast<int>(rng() % 256) - 128 + (1 << d);
          const int offset = d & 1 ? (d == 7 ? 127 : -128)
                                   : static_cast<int>(rng() % 256) - 128;
          std::vector<uint8_t> a(kMcAvx2DstStride * 66, 0x5A), b = a;
          uint8_t* da = a.data() + kMcAvx2DstStride;
          uint8_t* db = b.data() + kMcAvx2DstStride;
          const int stride = McAvx2Plane::kStride;
          for (int f = 1; f < 4; ++f) {
            portable_.weighted_uni_luma_h[f - 1](da, kMcAvx2DstStride,
                                                 plane.at(), stride, w, h,
                                                 weight, offset, d);
            vector_.weighted_uni_luma_h[f - 1](db, kMcAvx2DstStride, plane.at(),
                                               stride, w, h, weight, offset, d);
            ASSERT_EQ(a, b) << "slot " << 60 + f << " " << w << "x" << h
                            << " d " << d << " content " << content;
            portable_.weighted_uni_luma_v[f - 1](da, kMcAvx2DstStride,
                                                 plane.at(), stride, w, h,
                                                 weight, offset, d);
            vector_.weighted_uni_luma_v[f - 1](db, kMcAvx2DstStride, plane.at(),
                                               stride, w, h, weight, offset, d);
            ASSERT_EQ(a, b) << "slot " << 63 + f << " " << w << "x" << h
                            << " d " << d << " content " << content;
            const int fx = 1 + static_cast<int>(rng() % 3);
            portable_.luma_h_to_intermediate[fx - 1](first.data(), kTmpStride,
                                                     plane.at() - 3 * stride,
                                                     stride, w, h + 7);
            const int16_t* mid = first.data() + 3 * kTmpStride;
            portable_.weighted_uni_luma_hv[f - 1](
                da, kMcAvx2DstStride, mid, kTmpStride, w, h, weight, offset, d);
            vector_.weighted_uni_luma_hv[f - 1](
                db, kMcAvx2DstStride, mid, kTmpStride, w, h, weight, offset, d);
            ASSERT_EQ(a, b)
                << "slot " << 75 + f << " " << w << "x" << h << " fractions "
                << fx << f << " d " << d << " content " << content;
          }
          for (int f = 1; f < 8; ++f) {
            portable_.weighted_uni_chroma_h(da, kMcAvx2DstStride, plane.at(),
                                            stride, w, h, f, weight, offset, d);
            vector_.weighted_uni_chroma_h(db, kMcAvx2DstStride, plane.at(),
                                          stride, w, h, f, weight, offset, d);
            ASSERT_EQ(a, b) << "slot 67 " << w << "x" << h << " fraction " << f
                            << " d " << d << " content " << content;
            portable_.weighted_uni_chroma_v(da, kMcAvx2DstStride, plane.at(),
                                            stride, w, h, f, weight, offset, d);
            vector_.weighted_uni_chroma_v(db, kMcAvx2DstStride, plane.at(),
                                          stride, w, h, f, weight, offset, d);
            ASSERT_EQ(a, b) << "slot 68 " << w << "x" << h << " fraction " << f
                            << " d " << d << " content " << content;
            const int fy = 1 + static_cast<int>(rng() % 7);
            portable_.weighted_uni_chroma_hv(da, kMcAvx2DstStride, plane.at(),
                                             stride, w, h, f, fy, weight,
                                             offset, d);
            vector_.weighted_uni_chroma_hv(db, kMcAvx2DstStride, plane.at(),
                                           stride, w, h, f, fy, weight, offset,
                                           d);
            ASSERT_EQ(a, b) << "slot 69 " << w << "x" << h << " fractions " << f
                            << fy << " d " << d << " content " << content;
          }
          // Nothing outside the block was written.
          for (int y = 0; y < 66; ++y) {
            for (int x = 0; x < kMcAvx2DstStride; ++x) {
              if (y == 0 || y > h || x >= w) {
                ASSERT_EQ(b[y * kMcAvx2DstStride + x], 0x5A)
                    << w << "x" << h << " at " << x << "," << y;
              }
            }
          }
        }
      }
    }
  }
}

// Expects that nothing outside the w x h block one row below the top of
// `b` was written (every sample there still 0x5A).
void ExpectOnlyBlockWritten(const std::vector<uint8_t>& b,
                            int w,
                            int h,
                            const char* what) {
  for (int y = 0; y < 66; ++y) {
    for (int x = 0; x < kMcAvx2DstStride; ++x) {
      if (y == 0 || y > h || x >= w) {
        ASSERT_EQ(b[y * kMcAvx2DstStride + x], 0x5A)
            << what << " " << w << "x" << h << " at " << x << "," << y;
      }
    }
  }
}

// The unweighted luma slots 18 to 44, the whole-sample slots 13, 14 and 17
// and the one-dimensional chroma slots 45, 46, 58 and 59 for every
// fraction and block size (luma: the widths of luma blocks): 8-bit outputs,
// intermediate outputs (compared over the whole 64-element rows, so a write
// past the block shows) and the bi forms over a random or saturating list-0
// prediction.
TEST_P(McKernelsAvx2Test, FilterSlotsEqualThePortableForms) {
  std::mt19937 rng(1844);
  constexpr int T = 64;
  for (int content = 0; content < 4; ++content) {
    McAvx2Plane p0(&rng, content), p1(&rng, content);
    const int stride = McAvx2Plane::kStride;
    for (int w : kMcAvx2Sizes) {
      for (int h : {1, 2, 4, 6, 8, 12, 16, 24, 32, 48, 64}) {
        if (w > 16 && h > 16 && content > 1)
          continue;
        // A list-0 prediction: random 14-bit samples, or the extremes the
        // saturating sums must handle.
        std::vector<int16_t> pred0(64 * T);
        for (auto& v : pred0)
          v = content == 1 ? static_cast<int16_t>(rng() & 1 ? 32767 : -32768)
                           : static_cast<int16_t>(
                                 static_cast<int>(rng() % 22000) - 3000);
        std::vector<uint8_t> a(kMcAvx2DstStride * 66, 0x5A), b = a;
        uint8_t* da = a.data() + kMcAvx2DstStride;
        uint8_t* db = b.data() + kMcAvx2DstStride;
        std::vector<int16_t> ia((h + 7) * T, 0x1234), ib = ia;
        auto check_bytes = [&](const char* what, int f) {
          ASSERT_EQ(a, b) << what << " fraction " << f << " " << w << "x" << h
                          << " content " << content;
          ExpectOnlyBlockWritten(b, w, h, what);
        };
        auto check_words = [&](const char* what, int f) {
          ASSERT_EQ(ia, ib) << what << " fraction " << f << " " << w << "x" << h
                            << " content " << content;
        };
        portable_.copy_to_intermediate(ia.data(), T, p0.at(), stride, w, h);
        vector_.copy_to_intermediate(ib.data(), T, p0.at(), stride, w, h);
        check_words("slot 13", 0);
        portable_.bi_copy(da, kMcAvx2DstStride, p0.at(), stride, pred0.data(),
                          T, w, h);
        vector_.bi_copy(db, kMcAvx2DstStride, p0.at(), stride, pred0.data(), T,
                        w, h);
        check_bytes("slot 14", 0);
        portable_.bi_average_copy(da, kMcAvx2DstStride, p0.at(), stride,
                                  p1.at(), stride, w, h);
        vector_.bi_average_copy(db, kMcAvx2DstStride, p0.at(), stride, p1.at(),
                                stride, w, h);
        check_bytes("slot 17", 0);
        // Luma blocks are multiples of 4 samples wide.
        for (int f = 1; f < 4 && w % 4 == 0; ++f) {
          const int i = f - 1;
          portable_.uni_luma_h[i](da, kMcAvx2DstStride, p0.at(), stride, w, h);
          vector_.uni_luma_h[i](db, kMcAvx2DstStride, p0.at(), stride, w, h);
          check_bytes("slot 18-20", f);
          portable_.uni_luma_v[i](da, kMcAvx2DstStride, p0.at(), stride, w, h);
          vector_.uni_luma_v[i](db, kMcAvx2DstStride, p0.at(), stride, w, h);
          check_bytes("slot 21-23", f);
          portable_.bi_luma_h[i](da, kMcAvx2DstStride, p0.at(), stride,
                                 pred0.data(), T, w, h);
          vector_.bi_luma_h[i](db, kMcAvx2DstStride, p0.at(), stride,
                               pred0.data(), T, w, h);
          check_bytes("slot 24-26", f);
          portable_.bi_luma_v[i](da, kMcAvx2DstStride, p0.at(), stride,
                                 pred0.data(), T, w, h);
          vector_.bi_luma_v[i](db, kMcAvx2DstStride, p0.at(), stride,
                               pred0.data(), T, w, h);
          check_bytes("slot 27-29", f);
          portable_.luma_h_to_intermediate[i](ia.data(), T, p0.at(), stride, w,
                                              h);
          vector_.luma_h_to_intermediate[i](ib.data(), T, p0.at(), stride, w,
                                            h);
          check_words("slot 30-32", f);
          portable_.luma_v_to_intermediate[i](ia.data(), T, p0.at(), stride, w,
                                              h);
          vector_.luma_v_to_intermediate[i](ib.data(), T, p0.at(), stride, w,
                                            h);
          check_words("slot 33-35", f);
          // The second stage over the first stage of a random fraction,
          // h + 7 rows from 3 rows above the block.
          const int fx = 1 + static_cast<int>(rng() % 3);
          std::vector<int16_t> first((h + 7) * T);
          portable_.luma_h_to_intermediate[fx - 1](
              first.data(), T, p0.at() - 3 * stride, stride, w, h + 7);
          const int16_t* mid = first.data() + 3 * T;
          portable_.uni_luma_hv[i](da, kMcAvx2DstStride, mid, T, w, h);
          vector_.uni_luma_hv[i](db, kMcAvx2DstStride, mid, T, w, h);
          check_bytes("slot 36-38", f);
          portable_.luma_hv_to_intermediate[i](ia.data(), T, mid, T, w, h);
          vector_.luma_hv_to_intermediate[i](ib.data(), T, mid, T, w, h);
          check_words("slot 39-41", f);
          portable_.luma_hv_bi[i](da, kMcAvx2DstStride, mid, T, pred0.data(), T,
                                  w, h);
          vector_.luma_hv_bi[i](db, kMcAvx2DstStride, mid, T, pred0.data(), T,
                                w, h);
          check_bytes("slot 42-44", f);
        }
        for (int f = 1; f < 8; ++f) {
          portable_.uni_chroma_h(da, kMcAvx2DstStride, p0.at(), stride, w, h,
                                 f);
          vector_.uni_chroma_h(db, kMcAvx2DstStride, p0.at(), stride, w, h, f);
          check_bytes("slot 45", f);
          portable_.uni_chroma_v(da, kMcAvx2DstStride, p0.at(), stride, w, h,
                                 f);
          vector_.uni_chroma_v(db, kMcAvx2DstStride, p0.at(), stride, w, h, f);
          check_bytes("slot 46", f);
          const int16_t* coeffs = chroma_filter_coeffs[f - 1];
          portable_.chroma_h_to_intermediate(ia.data(), T, p0.at(), stride, w,
                                             h, coeffs);
          vector_.chroma_h_to_intermediate(ib.data(), T, p0.at(), stride, w, h,
                                           coeffs);
          check_words("slot 58", f);
          portable_.chroma_v_to_intermediate(ia.data(), T, p0.at(), stride, w,
                                             h, coeffs);
          vector_.chroma_v_to_intermediate(ib.data(), T, p0.at(), stride, w, h,
                                           coeffs);
          check_words("slot 59", f);
        }
      }
    }
  }
}

// Slots 16, 70 to 75 and 79 to 81: explicit weighting of two references,
// list 1 whole, filtered in one direction (every luma and chroma
// fraction) or in two (the second stage over a first stage the portable
// kernels made), with a random or extreme list-0 prediction, every
// denominator and the extremes of weights and offsets.
TEST_P(McKernelsAvx2Test, WeightedBiSlotsEqualThePortableForms) {
  std::mt19937 rng(7081);
  constexpr int T = 64;
  for (int content = 0; content < 4; ++content) {
    McAvx2Plane plane(&rng, content);
    const int stride = McAvx2Plane::kStride;
    for (int w : kMcAvx2Sizes) {
      for (int h : {1, 2, 4, 7, 16, 64}) {
        if (w > 16 && h > 16 && content > 1)
          continue;
        std::vector<int16_t> pred0(64 * T);
        for (auto& v : pred0)
          v = content == 1 ? static_cast<int16_t>(rng() & 1 ? 29580 : -13260)
                           : static_cast<int16_t>(
                                 static_cast<int>(rng() % 22000) - 3000);
        std::vector<int16_t> first((h + 7) * T);
        for (int d = 0; d < 8; ++d) {
          const int w0 = d == 0 ? -128
                         : d == 7
                             ? (1 << d) + 127
                             : static_cast<int>(rng() % 256) - 128 + (1 << d);
          const int w1 = d == 1 ? -128
                         : d == 6
                             ? (1 << d) + 127
                             : static_cast<int>(rng() % 256) - 128 + (1 << d);
          const int o0 = d & 1 ? (d == 7 ? 127 : -128)
                               : static_cast<int>(rng() % 256) - 128;
          const int o1 = d & 2 ? -128 : static_cast<int>(rng() % 256) - 128;
          std::vector<uint8_t> a(kMcAvx2DstStride * 66, 0x5A), b = a;
          uint8_t* da = a.data() + kMcAvx2DstStride;
          uint8_t* db = b.data() + kMcAvx2DstStride;
          auto check = [&](const char* what, int f) {
            ASSERT_EQ(a, b) << what << " fraction " << f << " " << w << "x" << h
                            << " d " << d << " content " << content;
            ExpectOnlyBlockWritten(b, w, h, what);
          };
          portable_.weighted_bi_copy(da, kMcAvx2DstStride, plane.at(), stride,
                                     pred0.data(), T, w, h, w0, o0, w1, o1, d);
          vector_.weighted_bi_copy(db, kMcAvx2DstStride, plane.at(), stride,
                                   pred0.data(), T, w, h, w0, o0, w1, o1, d);
          check("slot 16", 0);
          for (int f = 1; f < 4 && w % 4 == 0; ++f) {
            const int16_t* c = luma_filter_coeffs[f - 1];
            portable_.weighted_bi_luma_h(da, kMcAvx2DstStride, plane.at(),
                                         stride, pred0.data(), T, w, h, w0, o0,
                                         w1, o1, d, c);
            vector_.weighted_bi_luma_h(db, kMcAvx2DstStride, plane.at(), stride,
                                       pred0.data(), T, w, h, w0, o0, w1, o1, d,
                                       c);
            check("slot 70", f);
            portable_.weighted_bi_luma_v(da, kMcAvx2DstStride, plane.at(),
                                         stride, pred0.data(), T, w, h, w0, o0,
                                         w1, o1, d, c);
            vector_.weighted_bi_luma_v(db, kMcAvx2DstStride, plane.at(), stride,
                                       pred0.data(), T, w, h, w0, o0, w1, o1, d,
                                       c);
            check("slot 73", f);
            const int fx = 1 + static_cast<int>(rng() % 3);
            portable_.luma_h_to_intermediate[fx - 1](
                first.data(), T, plane.at() - 3 * stride, stride, w, h + 7);
            const int16_t* mid = first.data() + 3 * T;
            portable_.weighted_bi_luma_hv(da, kMcAvx2DstStride, mid, T,
                                          pred0.data(), T, w, h, w0, o0, w1, o1,
                                          d, c);
            vector_.weighted_bi_luma_hv(db, kMcAvx2DstStride, mid, T,
                                        pred0.data(), T, w, h, w0, o0, w1, o1,
                                        d, c);
            check("slot 79", f);
          }
          for (int f = 1; f < 8; ++f) {
            const int16_t* c = chroma_filter_coeffs[f - 1];
            const int cc = f & 1;
            portable_.weighted_bi_chroma_h[cc](da, kMcAvx2DstStride, plane.at(),
                                               stride, pred0.data(), T, w, h,
                                               w0, o0, w1, o1, d, c);
            vector_.weighted_bi_chroma_h[cc](db, kMcAvx2DstStride, plane.at(),
                                             stride, pred0.data(), T, w, h, w0,
                                             o0, w1, o1, d, c);
            check("slot 71-72", f);
            portable_.weighted_bi_chroma_v[cc](da, kMcAvx2DstStride, plane.at(),
                                               stride, pred0.data(), T, w, h,
                                               w0, o0, w1, o1, d, c);
            vector_.weighted_bi_chroma_v[cc](db, kMcAvx2DstStride, plane.at(),
                                             stride, pred0.data(), T, w, h, w0,
                                             o0, w1, o1, d, c);
            check("slot 74-75", f);
            const int fx = 1 + static_cast<int>(rng() % 7);
            portable_.chroma_h_to_intermediate(
                first.data(), T, plane.at() - stride, stride, w, h + 3,
                chroma_filter_coeffs[fx - 1]);
            const int16_t* mid = first.data() + T;
            portable_.weighted_bi_chroma_hv[cc](da, kMcAvx2DstStride, mid, T,
                                                pred0.data(), T, w, h, w0, o0,
                                                w1, o1, d, c);
            vector_.weighted_bi_chroma_hv[cc](db, kMcAvx2DstStride, mid, T,
                                              pred0.data(), T, w, h, w0, o0, w1,
                                              o1, d, c);
            check("slot 80-81", f);
          }
        }
      }
    }
  }
}

// The one vector routine behind slots 49 to 57 also takes its references in
// either order: with the lower class first it gives the samples of the
// portable kernel of the pair with the references swapped.
TEST_P(McKernelsAvx2Test, BiChromaRoutineTakesEitherOrder) {
  std::mt19937 rng(4957);
  McAvx2Plane p0(&rng, 0), p1(&rng, 1);
  const int kClasses[10][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {1, 1},
                               {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3}};
  for (int slot = 0; slot < 10; ++slot) {
    for (int w : {2, 6, 8, 16}) {
      const int h = w == 2 ? 4 : w;
      int f[4];
      for (int r = 0; r < 2; ++r) {
        const int cls = kClasses[slot][r];
        f[2 * r] = cls & 1 ? 1 + static_cast<int>(rng() % 7) : 0;
        f[2 * r + 1] = cls & 2 ? 1 + static_cast<int>(rng() % 7) : 0;
      }
      std::vector<uint8_t> a(kMcAvx2DstStride * 66, 0x5A), b = a;
      portable_.bi_chroma[slot](
          a.data(), kMcAvx2DstStride, p0.at(), McAvx2Plane::kStride, p1.at(),
          McAvx2Plane::kStride, w, h, f[0], f[1], f[2], f[3]);
      BiChromaRoutine()(b.data(), kMcAvx2DstStride, p1.at(),
                        McAvx2Plane::kStride, p0.at(), McAvx2Plane::kStride, w,
                        h, f[2], f[3], f[0], f[1]);
      ASSERT_EQ(a, b) << "slot " << 48 + slot << " width " << w;
    }
  }
}

}  // namespace mc_kernels_avx2_test
}  // namespace vexovc1
