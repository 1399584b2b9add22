// The SSE4.1 and AVX2 residual kernels against the portable forms: every
// block size, random coefficients inside random extents (sparse and full,
// small and at the 16-bit limits so that both stages clip), DC-only blocks,
// random and extreme (0 / 255) predictions, and guard samples around the
// block that must stay untouched. The tables each kernel set installs are
// checked too.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/main_kernel_table.h"
#include "codecs/vexovc1/transform_kernels.h"

namespace vexovc1 {
namespace transform_kernels_test {

constexpr int kTxStride = 48;
constexpr int kTxRows = 40;
constexpr int kTxOrigin = 4 * kTxStride + 8;

struct TxPlane {
  TxPlane(std::mt19937* rng, int content) : samples(kTxStride * kTxRows) {
    for (auto& s : samples)
      s = content == 0   ? static_cast<uint8_t>((*rng)())
          : content == 1 ? static_cast<uint8_t>(((*rng)() & 1) * 255)
                         : static_cast<uint8_t>(content == 2 ? 255 : 0);
  }
  uint8_t* at() { return samples.data() + kTxOrigin; }
  std::vector<uint8_t> samples;
};

// Coefficients of an n x n block, zero outside width x height.
std::vector<int16_t> RandomCoefficients(std::mt19937* rng,
                                        int n,
                                        int width,
                                        int height,
                                        int magnitude,
                                        int density_percent) {
  std::vector<int16_t> c(n * n, 0);
  std::uniform_int_distribution<int> value(-magnitude, magnitude);
  std::uniform_int_distribution<int> percent(0, 99);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (percent(*rng) < density_percent) {
        int v = value(*rng);
        if (magnitude == 32768 && percent(*rng) < 30)
          v = (percent(*rng) & 1) ? 32767 : -32768;
        c[y * n + x] = static_cast<int16_t>(v < -32768  ? -32768
                                            : v > 32767 ? 32767
                                                        : v);
      }
    }
  }
  return c;
}

struct KernelSetForms {
  const char* name;
  bool (*available)();
  void (*install)(MainKernelTable*);
};

bool HasSse41() {
  detect_cpu_features();
  return cpu_has_sse42 != 0;
}
bool HasAvx2() {
  detect_cpu_features();
  return cpu_has_avx2 != 0;
}

class TransformKernelsTest : public ::testing::TestWithParam<KernelSetForms> {
 protected:
  void SetUp() override {
    if (!GetParam().available())
      GTEST_SKIP() << GetParam().name << " is not available here";
    main_kernel_table_force_portable(true);
    main_kernel_table_init(&portable_, 8);
    main_kernel_table_force_portable(false);
    vector_ = portable_;
    GetParam().install(&vector_);
  }

  // Runs `run` on two copies of a plane and its coefficients, the first with
  // the portable table, the second with the vector one, and compares the
  // whole planes (guards included).
  template <typename Run>
  void Compare(int content,
               const std::vector<int16_t>& coeffs,
               const Run& run,
               const char* what,
               int n) {
    std::mt19937 plane_rng(static_cast<uint32_t>(coeffs.size() + content));
    TxPlane a(&plane_rng, content);
    TxPlane b = a;
    std::vector<int16_t> ca = coeffs, cb = coeffs;
    std::vector<int16_t> sa(32 * 32, 0x5A5A), sb(32 * 32, -1);
    run(portable_, a.at(), ca.data(), sa.data());
    run(vector_, b.at(), cb.data(), sb.data());
    for (size_t i = 0; i < a.samples.size(); ++i) {
      ASSERT_EQ(a.samples[i], b.samples[i])
          << what << " n=" << n << " content " << content << " sample "
          << static_cast<int>(i) - kTxOrigin;
    }
  }

  MainKernelTable portable_;
  MainKernelTable vector_;
};

TEST_P(TransformKernelsTest, TableHoldsTheVectorForms) {
  for (int k = 0; k < 4; ++k) {
    EXPECT_NE(vector_.idct_add[k], portable_.idct_add[k]) << k;
    EXPECT_NE(vector_.idct_dc_add[k], portable_.idct_dc_add[k]) << k;
    EXPECT_NE(vector_.transform_skip_add[k], portable_.transform_skip_add[k]);
  }
  EXPECT_NE(vector_.idst4x4_add, portable_.idst4x4_add);
  EXPECT_NE(vector_.transquant_bypass_add, portable_.transquant_bypass_add);
}

TEST_P(TransformKernelsTest, InverseDctEqualsPortableWithinExtents) {
  std::mt19937 rng(117);
  struct Pattern {
    int magnitude;
    int density;
  };
  const Pattern kPatterns[] = {
      {8, 100}, {300, 40}, {4000, 15}, {32768, 100}, {32768, 5}};
  for (int k = 0; k < 4; ++k) {
    const int n = 4 << k;
    for (int trial = 0; trial < 60; ++trial) {
      const int width = 4 * (1 + static_cast<int>(rng() % (n / 4)));
      const int height = 4 * (1 + static_cast<int>(rng() % (n / 4)));
      const Pattern& p = kPatterns[trial % 5];
      std::vector<int16_t> c =
          RandomCoefficients(&rng, n, width, height, p.magnitude, p.density);
      // The extents are those of the caller: the last group row and column
      // that hold a coefficient are inside them.
      for (int content = 0; content < 4; ++content) {
        Compare(
            content, c,
            [&](const MainKernelTable& t, uint8_t* dst, int16_t* coeffs,
                int16_t* scratch) {
              t.idct_add[k](dst, kTxStride, coeffs, width, height, scratch);
            },
            "idct", n);
      }
    }
  }
}

TEST_P(TransformKernelsTest, OtherResidualKernelsEqualPortable) {
  std::mt19937 rng(1170);
  for (int k = 0; k < 4; ++k) {
    const int n = 4 << k;
    for (int trial = 0; trial < 20; ++trial) {
      const int magnitude = trial % 2 ? 32768 : 600;
      std::vector<int16_t> c = RandomCoefficients(&rng, n, n, n, magnitude, 70);
      for (int content = 0; content < 4; ++content) {
        Compare(
            content, c,
            [&](const MainKernelTable& t, uint8_t* dst, int16_t* coeffs,
                int16_t*) { t.transform_skip_add[k](dst, kTxStride, coeffs); },
            "transform skip", n);
        Compare(
            content, c,
            [&](const MainKernelTable& t, uint8_t* dst, int16_t* coeffs,
                int16_t*) {
              t.transquant_bypass_add(dst, kTxStride, coeffs, n);
            },
            "transquant bypass", n);
        Compare(
            content, c,
            [&](const MainKernelTable& t, uint8_t* dst, int16_t* coeffs,
                int16_t*) { t.idct_dc_add[k](dst, kTxStride, coeffs); },
            "dc", n);
        if (n == 4) {
          Compare(
              content, c,
              [&](const MainKernelTable& t, uint8_t* dst, int16_t* coeffs,
                  int16_t* scratch) {
                t.idst4x4_add(dst, kTxStride, coeffs, scratch);
              },
              "dst", n);
        }
      }
    }
  }
}

TEST_P(TransformKernelsTest, DcOnlyValuesAtTheClippingLimits) {
  const int16_t kDc[] = {1, 64, -64, -65, -66, 16383, -16384, 32767, -32768};
  for (int k = 0; k < 4; ++k) {
    const int n = 4 << k;
    for (int16_t dc : kDc) {
      std::vector<int16_t> c(n * n, 0);
      c[0] = dc;
      for (int content = 0; content < 4; ++content) {
        Compare(
            content, c,
            [&](const MainKernelTable& t, uint8_t* dst, int16_t* coeffs,
                int16_t*) { t.idct_dc_add[k](dst, kTxStride, coeffs); },
            "dc", n);
        // The full transform of a DC-only block gives the same picture.
        Compare(
            content, c,
            [&](const MainKernelTable& t, uint8_t* dst, int16_t* coeffs,
                int16_t* scratch) {
              t.idct_add[k](dst, kTxStride, coeffs, 4, 4, scratch);
            },
            "idct of dc", n);
      }
    }
  }
}

// The vector forms of the larger transforms leave the coefficients as they
// were (the intermediate goes to the scratch area).
TEST_P(TransformKernelsTest, LargerTransformsKeepTheCoefficients) {
  std::mt19937 rng(11);
  for (int k = 1; k < 4; ++k) {
    const int n = 4 << k;
    std::vector<int16_t> c = RandomCoefficients(&rng, n, n, n, 2000, 50);
    std::vector<int16_t> copy = c;
    TxPlane plane(&rng, 0);
    std::vector<int16_t> scratch(32 * 32);
    vector_.idct_add[k](plane.at(), kTxStride, copy.data(), n, n,
                        scratch.data());
    EXPECT_EQ(copy, c) << n;
  }
}

const KernelSetForms kTxKernelSets[] = {
    {"SSE41", &HasSse41, &transform_kernels_install_sse41},
    {"AVX2", &HasAvx2, &transform_kernels_install_avx2},
};

INSTANTIATE_TEST_SUITE_P(
    KernelSets,
    TransformKernelsTest,
    ::testing::ValuesIn(kTxKernelSets),
    [](const testing::TestParamInfo<KernelSetForms>& info) {
      return std::string(info.param.name);
    });

// The portable partial butterflies give the straightforward matrix product
// for blocks whose non-zero region is anywhere, also outside the extents a
// caller would pass (the portable forms find the region themselves).
TEST(PortableTransformTest, PartialButterfliesEqualTheMatrixProduct) {
  static const int kA[33] = {64, 90, 90, 90, 89, 88, 87, 85, 83, 82, 80,
                             78, 75, 73, 70, 67, 64, 61, 57, 54, 50, 46,
                             43, 38, 36, 31, 25, 22, 18, 13, 9,  4,  0};
  auto m = [&](int n, int k, int x) {
    if (k == 0)
      return 64;
    const int v = ((2 * x + 1) * k * (32 / n)) % 128;
    return v <= 32   ? kA[v]
           : v <= 64 ? -kA[64 - v]
           : v <= 96 ? -kA[v - 64]
                     : kA[128 - v];
  };
  auto clip16 = [](int64_t v) {
    return static_cast<int>(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  };
  const IdctAddFn kPortable[4] = {idct_add_4x4, idct_add_8x8, idct_add_16x16,
                                  idct_add_32x32};
  std::mt19937 rng(3);
  for (int k = 0; k < 4; ++k) {
    const int n = 4 << k;
    for (int trial = 0; trial < 30; ++trial) {
      const int w = 1 + static_cast<int>(rng() % n);
      const int h = 1 + static_cast<int>(rng() % n);
      std::vector<int16_t> c = RandomCoefficients(
          &rng, n, w, h, trial % 3 == 0 ? 32768 : 500, trial % 2 ? 100 : 10);
      std::vector<int> g(n * n), r(n * n);
      for (int x = 0; x < n; ++x)
        for (int y = 0; y < n; ++y) {
          int64_t e = 0;
          for (int j = 0; j < n; ++j)
            e += static_cast<int64_t>(m(n, j, y)) * c[j * n + x];
          g[y * n + x] = clip16((e + 64) >> 7);
        }
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
          int64_t e = 0;
          for (int j = 0; j < n; ++j)
            e += static_cast<int64_t>(m(n, j, x)) * g[y * n + j];
          r[y * n + x] = clip16((e + 2048) >> 12);
        }
      std::vector<uint8_t> pixels(n * n);
      for (auto& p : pixels)
        p = static_cast<uint8_t>(rng());
      std::vector<uint8_t> before = pixels;
      std::vector<int16_t> scratch(32 * 32);
      // Extents of 4 x 4 on purpose: the portable forms do not rely on them.
      kPortable[k](pixels.data(), n, c.data(), 4, 4, scratch.data());
      for (int i = 0; i < n * n; ++i) {
        const int expected = std::min(255, std::max(0, before[i] + r[i]));
        ASSERT_EQ(pixels[i], expected) << "n=" << n << " sample " << i;
      }
    }
  }
}

}  // namespace transform_kernels_test
}  // namespace vexovc1
