#include "codecs/vexovc1/motion_comp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/inter_prediction.h"
#include "codecs/vexovc1/mc_kernels.h"

namespace vexovc1 {
namespace {

// Edge extension: every copied sample is the plane sample at the clamped
// position, for blocks over each edge and corner and wholly outside.
TEST(EmulateEdgeBlockTest, SamplesOutsideRepeatTheNearestEdge) {
  constexpr int kW = 5, kH = 4;
  uint8_t plane[kH * 8];
  for (int i = 0; i < kH * 8; ++i)
    plane[i] = static_cast<uint8_t>(i);
  const int kOrigins[][2] = {{-3, -2}, {3, 2}, {-7, 1},
                             {2, -9},  {9, 9}, {0, 0}};
  for (const auto& o : kOrigins) {
    uint8_t buffer[6 * 72];
    memset(buffer, 0xEE, sizeof(buffer));
    emulate_edge_block(buffer, plane, 8, o[0], o[1], 7, 6, kW, kH);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 72; ++x) {
        const int px = std::min(std::max(o[0] + x, 0), kW - 1);
        const int py = std::min(std::max(o[1] + y, 0), kH - 1);
        ASSERT_EQ(buffer[y * 72 + x], x < 7 ? plane[py * 8 + px] : 0xEE)
            << "origin " << o[0] << "," << o[1] << " at " << x << "," << y;
      }
    }
  }
}

// The same for random origins around a small plane and every block size the
// interpolation asks for (4 to 64 samples plus the filter footprint).
TEST(EmulateEdgeBlockTest, RandomOriginsAndSizesEqualPerSampleClamping) {
  constexpr int kW = 37, kH = 23, kStride = 40;
  std::vector<uint8_t> plane(kH * kStride);
  std::mt19937 rng(5);
  for (auto& p : plane)
    p = static_cast<uint8_t>(rng());
  const int kSizes[] = {4, 8, 12, 16, 24, 32, 48, 64};
  std::vector<uint8_t> buffer(71 * 72);
  for (int trial = 0; trial < 2000; ++trial) {
    const int w = kSizes[rng() % 8] + ((rng() & 1) ? 7 : 3);
    const int h = kSizes[rng() % 8] + ((rng() & 1) ? 7 : 3);
    const int x = static_cast<int>(rng() % 200) - 100;
    const int y = static_cast<int>(rng() % 200) - 100;
    std::fill(buffer.begin(), buffer.end(), 0xEE);
    emulate_edge_block(buffer.data(), plane.data(), kStride, x, y, w, h, kW,
                       kH);
    for (int r = 0; r < h; ++r) {
      for (int c = 0; c < 72; ++c) {
        const int px = std::min(std::max(x + c, 0), kW - 1);
        const int py = std::min(std::max(y + r, 0), kH - 1);
        ASSERT_EQ(buffer[r * 72 + c], c < w ? plane[py * kStride + px] : 0xEE)
            << "origin " << x << "," << y << " size " << w << "x" << h << " at "
            << c << "," << r;
      }
    }
  }
}

// The earlier prediction path: interpolation of each list to a 64-wide
// intermediate block, then the default or explicit weighted prediction.
void PredictWithRoutines(int c_idx,
                         uint8_t* dst,
                         int32_t ds,
                         int32_t plane_w,
                         int32_t plane_h,
                         const McReference* refs,
                         int count,
                         int32_t w,
                         int32_t h,
                         bool weighted,
                         int32_t d) {
  static int16_t pred[2][64 * 64];
  for (int i = 0; i < count; ++i)
    inter_interpolate(c_idx ? &chroma_interpolate_c : &luma_interpolate_c,
                      pred[i], refs[i].plane, refs[i].stride, plane_w, plane_h,
                      refs[i].ix, refs[i].iy, w, h, refs[i].fx, refs[i].fy,
                      c_idx == 0);
  const int16_t* second = count == 2 ? pred[1] : nullptr;
  if (!weighted) {
    inter_put_unweighted(dst, ds, pred[0], second, w, h);
    return;
  }
  inter_put_weighted(dst, ds, pred[0], second, w, h, d, refs[0].weight,
                     refs[0].offset, count == 2 ? refs[1].weight : 0,
                     count == 2 ? refs[1].offset : 0);
}

// A plane with the decoder's right margin (32 samples, which the vector
// kernels may read into) and a margin row below.
struct TestPlane {
  TestPlane(int w, int h, std::mt19937* rng, bool binary)
      : w(w), h(h), stride(w + 32), samples(stride * (h + 1)) {
    for (auto& s : samples)
      s = binary ? ((*rng)() & 1) * 255 : static_cast<uint8_t>((*rng)());
  }
  int w, h, stride;
  std::vector<uint8_t> samples;
};

// Every fraction combination of one and two references, unweighted and
// weighted, on random block sizes and positions (also reaching past the
// plane edges): the slot composition gives the samples of the routines.
// Every kernel set's table: portable, and SSE4.1 and AVX2 where the
// processor has them.
class MotionCompFormTest : public ::testing::TestWithParam<KernelSet> {
 protected:
  void SetUp() override {
    detect_cpu_features();
    main_kernel_table_limit_kernel_set(GetParam());
    const KernelSet offered = main_kernel_table_kernel_set();
    memset(&table_, 0, sizeof(table_));
    main_kernel_table_init(&table_, 8);
    main_kernel_table_limit_kernel_set(KernelSet::kAvx2);
    if (offered != GetParam())
      GTEST_SKIP() << "the processor lacks this kernel set";
  }
  MainKernelTable table_;
};

INSTANTIATE_TEST_SUITE_P(Sets,
                         MotionCompFormTest,
                         ::testing::Values(KernelSet::kPortable,
                                           KernelSet::kSse41,
                                           KernelSet::kAvx2),
                         [](const ::testing::TestParamInfo<KernelSet>& info) {
                           return std::string(
                               info.param == KernelSet::kAvx2    ? "Avx2"
                               : info.param == KernelSet::kSse41 ? "Sse41"
                                                                 : "Portable");
                         });

TEST_P(MotionCompFormTest, SlotsEqualTheInterpolationRoutines) {
  std::mt19937 rng(11);
  const MainKernelTable& table = table_;
  const int kSides[] = {4, 8, 12, 16, 24, 32, 48, 64};
  for (int c_idx = 0; c_idx < 3; ++c_idx) {
    const int fracs = c_idx ? 8 : 4;
    const int pw = c_idx ? 48 : 96, ph = c_idx ? 40 : 80;
    for (int binary = 0; binary < 2; ++binary) {
      TestPlane p0(pw, ph, &rng, binary), p1(pw, ph, &rng, binary);
      for (int combo = 0; combo < fracs * fracs * fracs * fracs; ++combo) {
        const int f[4] = {combo % fracs, combo / fracs % fracs,
                          combo / fracs / fracs % fracs,
                          combo / fracs / fracs / fracs};
        const bool bi = rng() & 1;
        if (!bi && (f[2] || f[3]))
          continue;
        const bool weighted = rng() % 3 == 0;
        int w = kSides[rng() % 8], h = kSides[rng() % 8];
        if (c_idx) {
          w = std::max(2, w / 2);
          h = std::max(2, h / 2);
        }
        const int32_t d = rng() % 8;
        McReference refs[2];
        const TestPlane* planes[2] = {&p0, &p1};
        for (int i = 0; i < 2; ++i) {
          McReference& r = refs[i];
          r.plane = planes[i]->samples.data();
          r.stride = planes[i]->stride;
          r.ix = static_cast<int>(rng() % (pw + 24)) - 12 - w / 2;
          r.iy = static_cast<int>(rng() % (ph + 24)) - 12 - h / 2;
          r.fx = f[2 * i];
          r.fy = f[2 * i + 1];
          // Weights and offsets of the explicit weighting's legal ranges.
          r.weight = (1 << d) + static_cast<int>(rng() % 256) - 128;
          r.offset = static_cast<int>(rng() % 256) - 128;
        }
        const int count = bi ? 2 : 1;
        std::vector<uint8_t> got(64 * 72, 7), want(64 * 72, 7);
        motion_comp(table, c_idx, got.data(), 72, pw, ph, refs, count, w, h,
                    weighted, d);
        PredictWithRoutines(c_idx, want.data(), 72, pw, ph, refs, count, w, h,
                            weighted, d);
        ASSERT_EQ(got, want)
            << "component " << c_idx << " fractions " << f[0] << f[1] << f[2]
            << f[3] << (bi ? " bi" : " uni") << (weighted ? " weighted" : "")
            << " " << w << "x" << h << " binary " << binary;
      }
    }
  }
}

// Blocks whose filter footprint ends exactly at a plane edge read the plane
// itself, those one sample further out the edge copy: either way the
// routines' samples, for every fraction combination of one and two
// default-weighted references and every block side. The plane's margin
// holds random samples, so a footprint taken as inside one sample too far
// shows.
TEST_P(MotionCompFormTest, FootprintsAtThePlaneEdgesEqualTheRoutines) {
  std::mt19937 rng(23);
  const MainKernelTable& table = table_;
  const int kSides[] = {4, 8, 12, 16, 24, 32, 48, 64};
  for (int c_idx = 0; c_idx < 2; ++c_idx) {
    const int fracs = c_idx ? 8 : 4;
    const int before = c_idx ? 1 : 3, after = c_idx ? 2 : 4;
    const int pw = c_idx ? 72 : 80, ph = c_idx ? 72 : 80;
    TestPlane p0(pw, ph, &rng, false), p1(pw, ph, &rng, false);
    for (int combo = 0; combo < fracs * fracs * fracs * fracs; ++combo) {
      const int f[4] = {combo % fracs, combo / fracs % fracs,
                        combo / fracs / fracs % fracs,
                        combo / fracs / fracs / fracs};
      const int count = (f[2] || f[3] || (rng() & 1)) ? 2 : 1;
      for (int side : kSides) {
        const int w = c_idx ? std::max(2, side / 2) : side;
        const int h =
            c_idx ? std::max(2, kSides[rng() % 8] / 2) : kSides[rng() % 8];
        // Edge 0 left, 1 top, 2 right, 3 bottom; `out` samples past it.
        const int edge = static_cast<int>(rng() % 4);
        const int out = static_cast<int>(rng() % 2);
        McReference refs[2];
        const TestPlane* planes[2] = {&p0, &p1};
        for (int i = 0; i < 2; ++i) {
          McReference& r = refs[i];
          r.plane = planes[i]->samples.data();
          r.stride = planes[i]->stride;
          r.fx = f[2 * i];
          r.fy = f[2 * i + 1];
          r.weight = r.offset = 0;
          const int bx = r.fx ? before : 0, ax = r.fx ? after : 0;
          const int by = r.fy ? before : 0, ay = r.fy ? after : 0;
          r.ix = static_cast<int>(rng() % (pw - w - 2 * 4)) + 4;
          r.iy = static_cast<int>(rng() % (ph - h - 2 * 4)) + 4;
          if (edge == 0)
            r.ix = bx - out;
          else if (edge == 1)
            r.iy = by - out;
          else if (edge == 2)
            r.ix = pw - w - ax + out;
          else
            r.iy = ph - h - ay + out;
        }
        std::vector<uint8_t> got(64 * 72, 7), want(64 * 72, 7);
        motion_comp(table, c_idx, got.data(), 72, pw, ph, refs, count, w, h,
                    false, 0);
        PredictWithRoutines(c_idx, want.data(), 72, pw, ph, refs, count, w, h,
                            false, 0);
        ASSERT_EQ(got, want)
            << "component " << c_idx << " fractions " << f[0] << f[1] << f[2]
            << f[3] << (count == 2 ? " bi" : " uni") << " " << w << "x" << h
            << " edge " << edge << " out " << out;
      }
    }
  }
}

// Weight 1 << denominator with offset 0 predicts exactly what default
// weighting predicts, for every fraction combination of one and two
// references and every denominator: the decoder sends such blocks to the
// default kernels.
TEST_P(MotionCompFormTest, IdentityWeightsEqualDefaultWeighting) {
  std::mt19937 rng(23);
  const MainKernelTable& table = table_;
  const int kSides[] = {4, 8, 12, 16, 24, 32, 48, 64};
  for (int c_idx = 0; c_idx < 3; ++c_idx) {
    const int fracs = c_idx ? 8 : 4;
    const int pw = c_idx ? 48 : 96, ph = c_idx ? 40 : 80;
    for (int binary = 0; binary < 2; ++binary) {
      TestPlane p0(pw, ph, &rng, binary), p1(pw, ph, &rng, binary);
      for (int combo = 0; combo < fracs * fracs * fracs * fracs; ++combo) {
        const int f[4] = {combo % fracs, combo / fracs % fracs,
                          combo / fracs / fracs % fracs,
                          combo / fracs / fracs / fracs};
        const bool bi = rng() & 1;
        if (!bi && (f[2] || f[3]))
          continue;
        int w = kSides[rng() % 8], h = kSides[rng() % 8];
        if (c_idx) {
          w = std::max(2, w / 2);
          h = std::max(2, h / 2);
        }
        const int32_t d = static_cast<int32_t>(combo % 8);
        McReference refs[2];
        const TestPlane* planes[2] = {&p0, &p1};
        for (int i = 0; i < 2; ++i) {
          McReference& r = refs[i];
          r.plane = planes[i]->samples.data();
          r.stride = planes[i]->stride;
          r.ix = static_cast<int>(rng() % (pw + 24)) - 12 - w / 2;
          r.iy = static_cast<int>(rng() % (ph + 24)) - 12 - h / 2;
          r.fx = f[2 * i];
          r.fy = f[2 * i + 1];
          r.weight = 1 << d;
          r.offset = 0;
        }
        const int count = bi ? 2 : 1;
        std::vector<uint8_t> weighted(64 * 72, 7), plain(64 * 72, 7);
        motion_comp(table, c_idx, weighted.data(), 72, pw, ph, refs, count, w,
                    h, true, d);
        motion_comp(table, c_idx, plain.data(), 72, pw, ph, refs, count, w, h,
                    false, d);
        ASSERT_EQ(weighted, plain)
            << "component " << c_idx << " fractions " << f[0] << f[1] << f[2]
            << f[3] << (bi ? " bi" : " uni") << " denominator " << d << " " << w
            << "x" << h << " binary " << binary;
      }
    }
  }
}

// The whole-sample kernels at their extremes.
TEST(MotionCompTest, WholeSampleKernelExtremes) {
  struct Case {
    const char* name;
    int src;
    int tmp;
    int w0;
    int o0;
    int w;  // weight of the 8-bit block
    int o;
    int d;
    int uni;  // weighted_uni_copy
    int bi;   // bi_copy
  };
  const Case kCases[] = {
      {"largest intermediate", 255, 22440, 1, 0, 128, 0, 0, 255, 255},
      {"smallest intermediate", 0, -6120, 1, 0, -127, 0, 0, 0, 0},
      {"w 128 d 0 on 200", 200, 0, 1, 0, 128, 0, 0, 255, 100},
      {"negative weight", 200, 0, 1, 0, -127, 0, 0, 0, 100},
      {"unit weight d 3", 77, 64 * 77, 8, 0, 8, 0, 3, 77, 77},
      {"offset", 10, 64 * 10, 1, 5, 1, 20, 0, 30, 10},
  };
  for (const Case& c : kCases) {
    uint8_t src[2 * 16], out[2 * 16];
    int16_t tmp[2 * 16];
    for (int i = 0; i < 32; ++i) {
      src[i] = static_cast<uint8_t>(c.src);
      tmp[i] = static_cast<int16_t>(c.tmp);
    }
    weighted_uni_copy(out, 16, src, 16, 16, 2, c.w, c.o, c.d);
    EXPECT_EQ(out[17], c.uni) << c.name;
    bi_copy(out, 16, src, 16, tmp, 16, 16, 2);
    EXPECT_EQ(out[17], c.bi) << c.name;
    // The table's form (the vector one where the processor has it).
    MainKernelTable t;
    detect_cpu_features();
    main_kernel_table_init(&t, 8);
    memset(out, 0, sizeof(out));
    t.bi_copy(out, 16, src, 16, tmp, 16, 16, 2);
    EXPECT_EQ(out[17], c.bi) << c.name;
  }
  // Unit weights without offsets reproduce the source for every
  // denominator, and the weighted bi form then equals the default one.
  for (int d = 0; d < 8; ++d) {
    uint8_t src[4 * 4], out[4 * 4], def[4 * 4];
    int16_t tmp[4 * 4];
    for (int i = 0; i < 16; ++i) {
      src[i] = static_cast<uint8_t>(i * 17);
      tmp[i] = static_cast<int16_t>((255 - i * 13) * 64 - 40 + i);
    }
    weighted_uni_copy(out, 4, src, 4, 4, 4, 1 << d, 0, d);
    EXPECT_EQ(0, memcmp(out, src, 16)) << "d " << d;
    weighted_bi_copy(out, 4, src, 4, tmp, 4, 4, 4, 1 << d, 0, 1 << d, 0, d);
    bi_copy(def, 4, src, 4, tmp, 4, 4, 4);
    EXPECT_EQ(0, memcmp(out, def, 16)) << "d " << d;
  }
  const uint8_t a[4] = {0, 254, 0, 255}, b[4] = {1, 255, 0, 255};
  uint8_t avg[4];
  bi_average_copy(avg, 4, a, 4, b, 4, 4, 1);
  EXPECT_EQ(avg[0], 1);
  EXPECT_EQ(avg[1], 255);
  EXPECT_EQ(avg[2], 0);
  EXPECT_EQ(avg[3], 255);
}

// Kernels write exactly their block: nothing right of a 4 or 12 sample
// row, nothing below the last row, nothing for sizes of 0.
TEST(MotionCompTest, KernelsWriteOnlyTheirBlock) {
  MainKernelTable t;
  main_kernel_table_init(&t, 8);
  std::vector<uint8_t> src(40 * 40, 100);
  const uint8_t* s = src.data() + 8 * 40 + 8;
  for (int w : {0, 4, 12}) {
    for (int slot = 0; slot < 4; ++slot) {
      std::vector<uint8_t> dst(32 * 32, 9);
      const int h = w ? 6 : 0;
      switch (slot) {
        case 0:
          t.uni_copy(dst.data(), 32, s, 40, w, h);
          break;
        case 1:
          t.uni_luma_h[1](dst.data(), 32, s, 40, w, h);
          break;
        case 2:
          t.uni_chroma_hv(dst.data(), 32, s, 40, w, h, 3, 5);
          break;
        default:
          t.bi_chroma[9](dst.data(), 32, s, 40, s, 40, w, h, 1, 2, 3, 4);
      }
      for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
          ASSERT_EQ(dst[y * 32 + x], (x < w && y < h) ? 100 : 9)
              << "slot case " << slot << " width " << w << " at " << x << ","
              << y;
    }
  }
}

// Both half-sample fractions over the window that drives the second-stage
// sum to its extremes: 255 where the horizontal and vertical taps of a
// position have the same sign gives v = 33150, the mirrored pattern
// v = -16830. The 16-bit outputs saturate (32767, never the wrapped
// -32386) and the bi output adds the saturated value.
TEST_P(MotionCompFormTest, HalfSampleExtremesSaturateToSixteenBits) {
  const MainKernelTable& t = table_;
  for (int mirrored = 0; mirrored < 2; ++mirrored) {
    // Room for the vector kernels' reads past the footprint.
    uint8_t window[8 * 8 + 32] = {};
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) {
        const bool same =
            (luma_filter_coeffs[1][i] > 0) == (luma_filter_coeffs[1][j] > 0);
        window[i * 8 + j] = same != (mirrored == 1) ? 255 : 0;
      }
    int16_t first[8 * 8 + 16];
    // One output column: the first stage over the 8 rows of the window.
    t.luma_h_to_intermediate[1](first, 8, window + 3, 8, 4, 8);
    const int16_t* mid = first + 3 * 8;
    int16_t v[8] = {};
    t.luma_hv_to_intermediate[1](v, 1, mid, 8, 4, 1);
    EXPECT_EQ(v[0], mirrored ? -16830 : 32767);
    uint8_t uni[8] = {7};
    t.uni_luma_hv[1](uni, 1, mid, 8, 4, 1);
    EXPECT_EQ(uni[0], mirrored ? 0 : 255);
    const struct {
      int16_t other;
      int want_max;
      int want_min;
    } kOthers[] = {{0, 255, 0},
                   {-1000, (32767 - 1000 + 64) >> 7, 0},
                   {-32768, 0, 0},
                   {32767, 255, (-16830 + 32767 + 64) >> 7}};
    for (const auto& o : kOthers) {
      uint8_t bi[8] = {7};
      const int16_t other[8] = {o.other};
      t.luma_hv_bi[1](bi, 1, mid, 8, other, 1, 4, 1);
      EXPECT_EQ(bi[0], mirrored ? o.want_min : o.want_max)
          << "other " << o.other << " mirrored " << mirrored;
    }
  }
}

TEST(MotionCompTest, TableHoldsEverySlotAndDepthTenLeavesIt) {
  MainKernelTable t;
  memset(&t, 0, sizeof(t));
  main_kernel_table_init(&t, 10);
  MainKernelTable empty;
  memset(&empty, 0, sizeof(empty));
  EXPECT_EQ(memcmp(&t, &empty, sizeof(t)), 0);
  main_kernel_table_force_portable(true);
  main_kernel_table_init(&t, 8);
  main_kernel_table_force_portable(false);
  void (*entries[84])();
  memcpy(entries, &t, sizeof(entries));
  for (int i = 0; i < 84; ++i)
    EXPECT_NE(entries[i], nullptr) << "entry " << i;
  // Slots by number: 12 the plain copy, 17 the average, 81 the second
  // chroma entry of the weighted two-dimensional bi kernel.
  EXPECT_EQ(reinterpret_cast<void*>(entries[2 + 12]),
            reinterpret_cast<void*>(&uni_copy));
  EXPECT_EQ(reinterpret_cast<void*>(entries[2 + 17]),
            reinterpret_cast<void*>(&bi_average_copy));
  EXPECT_EQ(entries[2 + 80], entries[2 + 81]);
  EXPECT_EQ(entries[2 + 71], entries[2 + 72]);
  EXPECT_EQ(entries[2 + 74], entries[2 + 75]);
}

}  // namespace
}  // namespace vexovc1
