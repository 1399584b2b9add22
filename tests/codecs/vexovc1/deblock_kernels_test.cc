#include "codecs/vexovc1/deblock_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace vexovc1 {
namespace {

// A 16x16 area with the edge in its middle (vertical: between columns 7
// and 8; horizontal: between rows 7 and 8).
struct Area {
  Area() : samples(16 * 16, 0) {}
  uint8_t* Edge(bool vertical) {
    return vertical ? samples.data() + 4 * 16 + 8 : samples.data() + 8 * 16 + 4;
  }
  std::vector<uint8_t> samples;
};

// p samples 100, q samples 120 across the edge.
Area Step(bool vertical) {
  Area a;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      a.samples[y * 16 + x] = ((vertical ? x : y) < 8) ? 100 : 120;
  return a;
}

TEST(DeblockKernelsTest, StepEdgeTakesTheNormalFilter) {
  for (int vertical = 0; vertical < 2; ++vertical) {
    Area a = Step(vertical != 0);
    const int32_t tc[2] = {2, 2};
    (vertical ? deblock_luma_vertical_edge_c : deblock_luma_horizontal_edge_c)(
        a.Edge(vertical != 0), 16, 64, tc);
    for (int line = 0; line < 8; ++line) {
      auto at = [&](int across) {
        const int x = vertical ? across : line + 4;
        const int y = vertical ? line + 4 : across;
        return a.samples[y * 16 + x];
      };
      EXPECT_EQ(at(7), 102);
      EXPECT_EQ(at(8), 118);
      EXPECT_EQ(at(6), 101);
      EXPECT_EQ(at(9), 119);
      EXPECT_EQ(at(5), 100);
      EXPECT_EQ(at(10), 120);
    }
  }
}

TEST(DeblockKernelsTest, ZeroTcAndFlatAreasChangeNothing) {
  Area flat;
  std::fill(flat.samples.begin(), flat.samples.end(), 77);
  const std::vector<uint8_t> before = flat.samples;
  const int32_t tc[2] = {24, 24};
  deblock_luma_vertical_edge_c(flat.Edge(true), 16, 64, tc);
  deblock_luma_vertical_edge_sse42(flat.Edge(true), 16, 64, tc);
  EXPECT_EQ(flat.samples, before);
  Area step = Step(true);
  const std::vector<uint8_t> step_before = step.samples;
  const int32_t zero[2] = {0, 0};
  deblock_luma_vertical_edge_c(step.Edge(true), 16, 64, zero);
  deblock_luma_vertical_edge_sse42(step.Edge(true), 16, 64, zero);
  deblock_chroma_vertical_edge_c(step.Edge(true), 16, zero);
  deblock_chroma_vertical_edge_sse42(step.Edge(true), 16, zero);
  EXPECT_EQ(step.samples, step_before);
  // tc {0, 4}: lines 0-3 keep their samples, lines 4-7 are filtered.
  const int32_t half[2] = {0, 4};
  deblock_luma_vertical_edge_sse42(step.Edge(true), 16, 64, half);
  EXPECT_EQ(step.samples[4 * 16 + 7], 100);
  EXPECT_NE(step.samples[8 * 16 + 7], 100);
}

TEST(DeblockKernelsTest, SkipFlagsKeepTheirSide) {
  Area a = Step(true);
  const int32_t tc[2] = {2, 2};
  deblock_luma_vertical_edge_flags_c(a.Edge(true), 16, 64, tc, 1, 0);
  EXPECT_EQ(a.samples[4 * 16 + 7], 100);
  EXPECT_EQ(a.samples[4 * 16 + 8], 118);
  Area c = Step(false);
  const uint8_t no_p[2] = {0, 1}, no_q[2] = {1, 0};
  deblock_chroma_horizontal_edge_flags_c(c.Edge(false), 16, tc, no_p, no_q);
  EXPECT_EQ(c.samples[7 * 16 + 4], 102);  // segment 0: p filtered
  EXPECT_EQ(c.samples[8 * 16 + 4], 120);  // segment 0: q kept
  EXPECT_EQ(c.samples[7 * 16 + 8], 100);  // segment 1: p kept
  EXPECT_EQ(c.samples[8 * 16 + 8], 118);  // segment 1: q filtered
}

TEST(DeblockKernelsTest, ChromaMovesAtMostTc) {
  Area a = Step(true);
  const int32_t tc[2] = {1, 1};
  deblock_chroma_vertical_edge_c(a.Edge(true), 16, tc);
  EXPECT_EQ(a.samples[4 * 16 + 7], 101);
  EXPECT_EQ(a.samples[4 * 16 + 8], 119);
}

// The SSE4.2 forms give the portable samples on random, smooth and step
// areas for every beta and tc of the standard's tables.
TEST(DeblockKernelsTest, VectorFormsEqualPortableForms) {
  if (!__builtin_cpu_supports("sse4.2"))
    GTEST_SKIP() << "no SSE4.2";
  std::mt19937 rng(9);
  for (int trial = 0; trial < 4000; ++trial) {
    Area a;
    const int kind = trial % 4;
    const int base = static_cast<int>(rng() % 256);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        int v;
        if (kind == 0)
          v = static_cast<int>(rng() % 256);
        else if (kind == 1)
          v = base + static_cast<int>(rng() % 5) - 2;
        else if (kind == 2)
          v = (x < 8 ? base : base + static_cast<int>(rng() % 40) - 20) +
              static_cast<int>(rng() % 3);
        else
          v = (y < 8 ? 0 : 255) + static_cast<int>(rng() % 3) - 1;
        a.samples[y * 16 + x] =
            static_cast<uint8_t>(std::min(255, std::max(0, v)));
      }
    const int beta = static_cast<int>(rng() % 65);
    const int32_t tc[2] = {static_cast<int32_t>(rng() % 25),
                           static_cast<int32_t>(rng() % 25)};
    for (int vertical = 0; vertical < 2; ++vertical) {
      Area c = a, s = a;
      if (vertical) {
        deblock_luma_vertical_edge_c(c.Edge(true), 16, beta, tc);
        deblock_luma_vertical_edge_sse42(s.Edge(true), 16, beta, tc);
      } else {
        deblock_luma_horizontal_edge_c(c.Edge(false), 16, beta, tc);
        deblock_luma_horizontal_edge_sse42(s.Edge(false), 16, beta, tc);
      }
      ASSERT_EQ(c.samples, s.samples) << "luma trial " << trial;
      Area cc = a, cs = a;
      if (vertical) {
        deblock_chroma_vertical_edge_c(cc.Edge(true), 16, tc);
        deblock_chroma_vertical_edge_sse42(cs.Edge(true), 16, tc);
      } else {
        deblock_chroma_horizontal_edge_c(cc.Edge(false), 16, tc);
        deblock_chroma_horizontal_edge_sse42(cs.Edge(false), 16, tc);
      }
      ASSERT_EQ(cc.samples, cs.samples) << "chroma trial " << trial;
    }
  }
}

// Each 4-line segment decides on its own: the two segments of an edge get
// different content (noise, smooth ramps, small and large steps that the
// strong and normal filters take, flat), so every mix of "off", "normal
// with and without the p1 / q1 changes" and "strong" across the two
// segments occurs, with the whole beta range and tc 0 to 24.
TEST(DeblockKernelsTest, VectorFormsDecideEachSegmentAlone) {
  if (!__builtin_cpu_supports("sse4.2"))
    GTEST_SKIP() << "no SSE4.2";
  std::mt19937 rng(1112);
  auto sample = [&](int kind, int base, int across, int line) {
    int v;
    switch (kind) {
      case 0:
        v = static_cast<int>(rng() % 256);
        break;
      case 1:  // a smooth ramp with a little noise
        v = base + across + static_cast<int>(rng() % 3) - 1;
        break;
      case 2:  // a small step: strong filtering where beta allows
        v = base + (across < 8 ? 0 : 3) + ((line & 1) ? 1 : 0);
        break;
      case 3:  // a larger step with texture on one side
        v = base + (across < 8 ? static_cast<int>(rng() % 7) : 24);
        break;
      default:
        v = base;
        break;
    }
    return static_cast<uint8_t>(std::min(255, std::max(0, v)));
  };
  for (int trial = 0; trial < 6000; ++trial) {
    const int kinds[2] = {static_cast<int>(rng() % 5),
                          static_cast<int>(rng() % 5)};
    const int bases[2] = {static_cast<int>(rng() % 230),
                          static_cast<int>(rng() % 230)};
    const int beta = static_cast<int>(rng() % 65);
    const int32_t tc[2] = {static_cast<int32_t>(rng() % 25),
                           static_cast<int32_t>(rng() % 25)};
    for (int vertical = 0; vertical < 2; ++vertical) {
      Area a;
      for (int line = 0; line < 16; ++line) {
        const int seg = line < 8 ? 0 : 1;  // lines 4-7 and 8-11 are filtered
        for (int across = 0; across < 16; ++across) {
          const int x = vertical ? across : line, y = vertical ? line : across;
          a.samples[y * 16 + x] = sample(kinds[seg], bases[seg], across, line);
        }
      }
      Area c = a, s = a;
      if (vertical) {
        deblock_luma_vertical_edge_c(c.Edge(true), 16, beta, tc);
        deblock_luma_vertical_edge_sse42(s.Edge(true), 16, beta, tc);
      } else {
        deblock_luma_horizontal_edge_c(c.Edge(false), 16, beta, tc);
        deblock_luma_horizontal_edge_sse42(s.Edge(false), 16, beta, tc);
      }
      ASSERT_EQ(c.samples, s.samples)
          << "trial " << trial << " kinds " << kinds[0] << kinds[1] << " beta "
          << beta << " tc " << tc[0] << "," << tc[1];
    }
  }
}

// The paired luma forms (two calls side by side along an edge, 16 lines)
// against two calls of the portable kernel: every 4-line segment gets its
// own content (noise, ramps, steps the strong and normal filters take,
// flat) and tc (0 included), each call its own beta, over an area with 4
// lines of margin at both ends, so that a lane mixed up between the calls
// or a write outside the 16 lines shows.
TEST(DeblockKernelsTest, PairedLumaFormsEqualTwoPortableCalls) {
  struct Form {
    const char* name;
    bool available;
    DeblockLumaPairFn vertical, horizontal;
  };
  const Form kForms[] = {{"portable", true, &deblock_luma_vertical_edge_pair_c,
                          &deblock_luma_horizontal_edge_pair_c},
                         {"SSE4.2", __builtin_cpu_supports("sse4.2") != 0,
                          &deblock_luma_vertical_edge_pair_sse42,
                          &deblock_luma_horizontal_edge_pair_sse42},
                         {"AVX2", __builtin_cpu_supports("avx2") != 0,
                          &deblock_luma_vertical_edge_pair_avx2,
                          &deblock_luma_horizontal_edge_pair_avx2}};
  constexpr int kSize = 24;  // 8 across the edge plus margin, 16 + 8 along
  std::mt19937 rng(1171);
  auto sample = [&](int kind, int base, int across) {
    int v;
    switch (kind) {
      case 0:
        v = static_cast<int>(rng() % 256);
        break;
      case 1:
        v = base + across + static_cast<int>(rng() % 3) - 1;
        break;
      case 2:
        v = base + (across < kSize / 2 ? 0 : 3);
        break;
      case 3:
        v = base + (across < kSize / 2 ? static_cast<int>(rng() % 7) : 24);
        break;
      default:
        v = base;
        break;
    }
    return static_cast<uint8_t>(std::min(255, std::max(0, v)));
  };
  for (const Form& form : kForms) {
    if (!form.available)
      continue;
    for (int trial = 0; trial < 6000; ++trial) {
      int kinds[6], bases[6];
      for (int i = 0; i < 6; ++i) {
        kinds[i] = static_cast<int>(rng() % 5);
        bases[i] = static_cast<int>(rng() % 230);
      }
      const int32_t beta[2] = {static_cast<int32_t>(rng() % 65),
                               static_cast<int32_t>(rng() % 65)};
      int32_t tc[4];
      for (int32_t& t : tc)
        t = rng() % 5 == 0 ? 0 : static_cast<int32_t>(rng() % 25);
      for (int vertical = 0; vertical < 2; ++vertical) {
        std::vector<uint8_t> area(kSize * kSize);
        for (int line = 0; line < kSize; ++line) {
          // Lines 4-19 are filtered, a segment of 4 lines each.
          const int seg = line / 4;
          for (int across = 0; across < kSize; ++across) {
            const int x = vertical ? across : line;
            const int y = vertical ? line : across;
            area[y * kSize + x] = sample(kinds[seg], bases[seg], across);
          }
        }
        std::vector<uint8_t> want = area, got = area;
        // The first q sample of line 4.
        const int first =
            vertical ? 4 * kSize + kSize / 2 : (kSize / 2) * kSize + 4;
        const int next = vertical ? 8 * kSize : 8;
        if (vertical) {
          deblock_luma_vertical_edge_c(want.data() + first, kSize, beta[0], tc);
          deblock_luma_vertical_edge_c(want.data() + first + next, kSize,
                                       beta[1], tc + 2);
          form.vertical(got.data() + first, kSize, beta, tc);
        } else {
          deblock_luma_horizontal_edge_c(want.data() + first, kSize, beta[0],
                                         tc);
          deblock_luma_horizontal_edge_c(want.data() + first + next, kSize,
                                         beta[1], tc + 2);
          form.horizontal(got.data() + first, kSize, beta, tc);
        }
        ASSERT_EQ(want, got)
            << form.name << (vertical ? " vertical" : " horizontal")
            << " trial " << trial << " beta " << beta[0] << "," << beta[1]
            << " tc " << tc[0] << "," << tc[1] << "," << tc[2] << "," << tc[3];
      }
    }
  }
}

TEST(DeblockKernelsTest, TableFillsEightBitOnly) {
  DeblockKernels table = {};
  init_deblocking_kernels(&table, 10);
  EXPECT_EQ(table.luma_vertical, nullptr);
  init_deblocking_kernels(&table, 8);
  EXPECT_EQ(table.luma_vertical_flags, &deblock_luma_vertical_edge_flags_c);
  EXPECT_NE(table.chroma_horizontal, nullptr);
  // The driver calls the paired forms whenever two calls sit side by side.
  EXPECT_NE(table.luma_vertical_pair, nullptr);
  EXPECT_NE(table.luma_horizontal_pair, nullptr);
}

}  // namespace
}  // namespace vexovc1
