// The SSE4.1 and AVX2 intra kernels (planar, DC, angular) against the
// portable forms: every block size, every mode with a vector form, random
// and extreme (0 / 255) references. The reference arrays are heap blocks of
// exactly the 2N + 1 samples a kernel may read, so that a load past them is
// caught by the address sanitizer builds; the destination has guard
// samples around the block.
#include "codecs/vexovc1/intra_kernels.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "codecs/vexovc1/decoder_context.h"
#include "codecs/vexovc1/intra_kernel_table.h"
#include "codecs/vexovc1/main_kernel_table.h"

namespace vexovc1 {
namespace intra_kernels_test {

constexpr int kIntraStride = 48;

struct IntraSet {
  const char* name;
  KernelSet set;
};

class IntraKernelsTest : public ::testing::TestWithParam<IntraSet> {
 protected:
  void SetUp() override {
    detect_cpu_features();
    main_kernel_table_limit_kernel_set(GetParam().set);
    const bool available = main_kernel_table_kernel_set() == GetParam().set;
    intra_kernel_table_init(&vector_, 8);
    main_kernel_table_limit_kernel_set(KernelSet::kPortable);
    intra_kernel_table_init(&portable_, 8);
    main_kernel_table_limit_kernel_set(KernelSet::kAvx2);
    if (!available)
      GTEST_SKIP() << GetParam().name << " is not available here";
  }
  IntraKernelTable portable_;
  IntraKernelTable vector_;
};

// Runs both kernels on copies of one destination and compares everything.
template <typename Run>
void ExpectSame(const Run& portable,
                const Run& vector,
                int n,
                std::mt19937* rng,
                const char* what,
                int mode) {
  for (int content = 0; content < 3; ++content) {
    // Exactly top[-1 .. 2n - 1] and left[-1 .. 2n - 1].
    std::vector<uint8_t> top(2 * n + 1), left(2 * n + 1);
    for (auto* a : {&top, &left})
      for (auto& v : *a)
        v = content == 0   ? static_cast<uint8_t>((*rng)())
            : content == 1 ? static_cast<uint8_t>(((*rng)() & 1) * 255)
                           : static_cast<uint8_t>(250 + (*rng)() % 6);
    left[0] = top[0];
    std::vector<uint8_t> a(kIntraStride * (n + 2), 0x77);
    std::vector<uint8_t> b = a;
    portable(a.data() + kIntraStride + 4, top.data() + 1, left.data() + 1);
    vector(b.data() + kIntraStride + 4, top.data() + 1, left.data() + 1);
    ASSERT_EQ(a, b) << what << " n=" << n << " mode " << mode << " content "
                    << content;
  }
}

using IntraRun = std::function<void(uint8_t*, const uint8_t*, const uint8_t*)>;

TEST_P(IntraKernelsTest, PlanarAndDcEqualPortable) {
  std::mt19937 rng(17);
  for (int k = 0; k < 4; ++k) {
    const int n = 4 << k;
    EXPECT_NE(vector_.planar[k], portable_.planar[k]) << n;
    EXPECT_NE(vector_.dc[k], portable_.dc[k]) << n;
    for (int trial = 0; trial < 20; ++trial) {
      ExpectSame<IntraRun>(
          [&](uint8_t* d, const uint8_t* t, const uint8_t* l) {
            portable_.planar[k](d, kIntraStride, t, l);
          },
          [&](uint8_t* d, const uint8_t* t, const uint8_t* l) {
            vector_.planar[k](d, kIntraStride, t, l);
          },
          n, &rng, "planar", 0);
      ExpectSame<IntraRun>(
          [&](uint8_t* d, const uint8_t* t, const uint8_t* l) {
            portable_.dc[k](d, kIntraStride, t, l);
          },
          [&](uint8_t* d, const uint8_t* t, const uint8_t* l) {
            vector_.dc[k](d, kIntraStride, t, l);
          },
          n, &rng, "dc", 1);
    }
  }
}

TEST_P(IntraKernelsTest, AngularModesEqualPortable) {
  std::mt19937 rng(34);
  for (int mode = 2; mode <= 34; ++mode) {
    if (mode == 10 || mode == 26)
      continue;
    for (int k = 0; k < 4; ++k) {
      const int n = 4 << k;
      for (int trial = 0; trial < 8; ++trial) {
        ExpectSame<IntraRun>(
            [&](uint8_t* d, const uint8_t* t, const uint8_t* l) {
              portable_.angular[mode - 2](d, kIntraStride, n, l, t, mode);
            },
            [&](uint8_t* d, const uint8_t* t, const uint8_t* l) {
              vector_.angular[mode - 2](d, kIntraStride, n, l, t, mode);
            },
            n, &rng, "angular", mode);
      }
    }
  }
}

const IntraSet kIntraSets[] = {{"SSE41", KernelSet::kSse41},
                               {"AVX2", KernelSet::kAvx2}};

INSTANTIATE_TEST_SUITE_P(KernelSets,
                         IntraKernelsTest,
                         ::testing::ValuesIn(kIntraSets),
                         [](const testing::TestParamInfo<IntraSet>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace intra_kernels_test
}  // namespace vexovc1
