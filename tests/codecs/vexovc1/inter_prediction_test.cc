#include "codecs/vexovc1/inter_prediction.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vexovc1 {
namespace {

const int kLuma[4][8] = {{0, 0, 0, 64, 0, 0, 0, 0},
                         {-1, 4, -10, 58, 17, -5, 1, 0},
                         {-1, 4, -11, 40, 40, -11, 4, -1},
                         {0, 1, -5, 17, 58, -10, 4, -1}};

struct Plane {
  Plane(int w, int h) : w(w), h(h), samples(w * h) {}
  int At(int x, int y) const {
    x = std::min(std::max(x, 0), w - 1);
    y = std::min(std::max(y, 0), h - 1);
    return samples[y * w + x];
  }
  int w, h;
  std::vector<uint8_t> samples;
};

// H.265 8.5.3.3.3.1 for one luma sample (8 bits: shift1 0, shift2 6,
// shift3 6), in 64-bit arithmetic.
int64_t ReferenceLuma(const Plane& p, int x, int y, int fx, int fy) {
  auto horizontal = [&](int yy) {
    int64_t sum = 0;
    for (int k = 0; k < 8; ++k)
      sum += kLuma[fx][k] * p.At(x + k - 3, yy);
    return sum;
  };
  if (!fx && !fy)
    return p.At(x, y) << 6;
  if (!fy)
    return horizontal(y);
  int64_t sum = 0;
  for (int j = 0; j < 8; ++j)
    sum += kLuma[fy][j] * (fx ? horizontal(y + j - 3) : p.At(x, y + j - 3));
  return fx ? sum >> 6 : sum;
}

// Both forms of the luma kernel, the vector one where the processor has it.
std::vector<InterpolateFn> LumaForms() {
  std::vector<InterpolateFn> forms = {&luma_interpolate_c};
  if (__builtin_cpu_supports("avx2"))
    forms.push_back(&luma_interpolate_avx2);
  return forms;
}

TEST(InterPredictionTest, LumaInterpolationMatchesTheFormula) {
  for (InterpolateFn form : LumaForms()) {
    std::mt19937 rng(3);
    const int w = 24, h = 20;
    for (int pattern = 0; pattern < 3; ++pattern) {
      Plane p(w, h);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          p.samples[y * w + x] = static_cast<uint8_t>(
              pattern == 0   ? rng()
              : pattern == 1 ? (((x + y) & 1) ? 255 : 0)  // extreme
                             : ((x & 2) ? 255 : 0));
      for (int fx = 0; fx < 4; ++fx) {
        for (int fy = 0; fy < 4; ++fy) {
          int16_t out[kInterMaxBlock * 8];
          // Partly outside the plane: edge samples repeat.
          inter_interpolate(form, out, p.samples.data(), w, w, h, -3, 14, 8, 8,
                            fx, fy, true);
          for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
              const int64_t expected = ReferenceLuma(p, x - 3, y + 14, fx, fy);
              ASSERT_EQ(out[y * kInterMaxBlock + x], expected)
                  << "pattern " << pattern << " fx " << fx << " fy " << fy;
            }
        }
      }
    }
  }
}

// The vector forms give the portable samples for every fraction, block
// size and position, on random and extreme planes.
TEST(InterPredictionTest, VectorFormsEqualPortableForms) {
  if (!__builtin_cpu_supports("avx2"))
    GTEST_SKIP() << "no AVX2";
  std::mt19937 rng(5);
  const int w = 160, h = 120, stride = w + 64;
  std::vector<uint8_t> buffer(stride * (h + 64));
  uint8_t* plane = buffer.data() + 32 * stride + 32;
  const int sizes[] = {2, 4, 6, 8, 12, 16, 24, 32, 48, 64};
  for (int trial = 0; trial < 6; ++trial) {
    for (auto& v : buffer)
      v = trial % 3 == 0 ? static_cast<uint8_t>(rng())
                         : ((rng() & 1) ? 255 : 0);
    for (int luma = 0; luma < 2; ++luma) {
      const int fractions = luma ? 4 : 8;
      for (int fx = 0; fx < fractions; ++fx) {
        for (int fy = 0; fy < fractions; ++fy) {
          for (int bw : sizes) {
            const int bh = sizes[(bw + fx + fy + trial) % 10];
            if (luma && (bw < 4 || bh < 4))
              continue;
            const int x = static_cast<int>(rng() % (w + 40)) - 20;
            const int y = static_cast<int>(rng() % (h + 40)) - 20;
            int16_t a[kInterMaxBlock * kInterMaxBlock];
            int16_t b[kInterMaxBlock * kInterMaxBlock];
            inter_interpolate(
                luma ? &luma_interpolate_c : &chroma_interpolate_c, a, plane,
                stride, w, h, x, y, bw, bh, fx, fy, luma != 0);
            inter_interpolate(
                luma ? &luma_interpolate_avx2 : &chroma_interpolate_avx2, b,
                plane, stride, w, h, x, y, bw, bh, fx, fy, luma != 0);
            for (int r = 0; r < bh; ++r)
              for (int col = 0; col < bw; ++col)
                ASSERT_EQ(a[r * kInterMaxBlock + col],
                          b[r * kInterMaxBlock + col])
                    << (luma ? "luma" : "chroma") << " fx " << fx << " fy "
                    << fy << " " << bw << "x" << bh;
          }
        }
      }
    }
  }
}

TEST(InterPredictionTest, ConstantAreasStayConstantAtEveryFraction) {
  Plane p(16, 16);
  std::fill(p.samples.begin(), p.samples.end(), 255);
  int16_t a[kInterMaxBlock * 4], b[kInterMaxBlock * 4];
  for (int f = 0; f < 8; ++f) {
    inter_interpolate(&chroma_interpolate_c, a, p.samples.data(), 16, 16, 16, 2,
                      2, 4, 4, f, 7 - f, false);
    inter_interpolate(&luma_interpolate_c, b, p.samples.data(), 16, 16, 16, 100,
                      -100, 4, 4, f & 3, (f + 1) & 3, true);
    EXPECT_EQ(a[0], 255 * 64);
    EXPECT_EQ(b[kInterMaxBlock + 1], 255 * 64);
  }
}

// Rows of every width up to 64 over the whole 16-bit range: the grouped
// forms of the default prediction give the formula's samples.
TEST(InterPredictionTest, DefaultPredictionOverTheWholeRange) {
  std::mt19937 rng(11);
  int16_t p0[kInterMaxBlock * 2], p1[kInterMaxBlock * 2];
  for (int trial = 0; trial < 200; ++trial) {
    for (int i = 0; i < kInterMaxBlock * 2; ++i) {
      const int kind = static_cast<int>(rng() % 4);
      p0[i] = kind == 0   ? 32767
              : kind == 1 ? -32768
                          : static_cast<int16_t>(rng());
      p1[i] = static_cast<int16_t>(rng() % 2 ? rng() : 32767);
    }
    const int w = 1 + trial % kInterMaxBlock;
    uint8_t uni[kInterMaxBlock * 2], bi[kInterMaxBlock * 2];
    inter_put_unweighted(uni, kInterMaxBlock, p0, nullptr, w, 2);
    inter_put_unweighted(bi, kInterMaxBlock, p0, p1, w, 2);
    for (int r = 0; r < 2; ++r)
      for (int x = 0; x < w; ++x) {
        const int i = r * kInterMaxBlock + x;
        ASSERT_EQ(uni[i], std::min(255, std::max(0, (p0[i] + 32) >> 6)));
        ASSERT_EQ(bi[i], std::min(255, std::max(0, (p0[i] + p1[i] + 64) >> 7)));
      }
  }
}

TEST(InterPredictionTest, DefaultAndExplicitWeighting) {
  int16_t p0[kInterMaxBlock], p1[kInterMaxBlock];
  const int16_t values[4] = {-6120, 0, 64 * 100, 22440};
  for (int i = 0; i < 4; ++i) {
    p0[i] = values[i];
    p1[i] = values[3 - i];
  }
  uint8_t uni[4], bi[4], wuni[4], wbi[4];
  inter_put_unweighted(uni, 4, p0, nullptr, 4, 1);
  inter_put_unweighted(bi, 4, p0, p1, 4, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(uni[i], std::min(255, std::max(0, (p0[i] + 32) >> 6)));
    EXPECT_EQ(bi[i], std::min(255, std::max(0, (p0[i] + p1[i] + 64) >> 7)));
  }
  // Unit weights without offsets equal the default prediction.
  inter_put_weighted(wuni, 4, p0, nullptr, 4, 1, 5, 32, 0, 0, 0);
  inter_put_weighted(wbi, 4, p0, p1, 4, 1, 5, 32, 0, 32, 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(wuni[i], uni[i]);
    EXPECT_EQ(wbi[i], bi[i]);
  }
  // Weight 3/2 and offset -10 on one list; halves with offsets on two.
  inter_put_weighted(wuni, 4, p0, nullptr, 4, 1, 1, 3, -10, 0, 0);
  EXPECT_EQ(wuni[2], ((6400 * 3 + 64) >> 7) - 10);
  inter_put_weighted(wbi, 4, p0, p1, 4, 1, 0, 1, 20, 1, 7);
  EXPECT_EQ(wbi[1], std::min(255, (0 + 6400 + ((20 + 7 + 1) << 6)) >> 7));
}

}  // namespace
}  // namespace vexovc1
