#include "codecs/tarsi/celt/celt.h"

#include "codecs/tarsi/celt/cpu_support.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace celt_test {

TEST(CeltCommonTest, ErrorAndVersionTexts) {
  const struct {
    int code;
    const char* text;
  } cases[] = {{0, "success"},           {-1, "invalid argument"},
               {-2, "buffer too small"}, {-3, "internal error"},
               {-4, "corrupted stream"}, {-5, "request not implemented"},
               {-6, "invalid state"},    {-7, "memory allocation failed"},
               {1, "unknown error"},     {-8, "unknown error"}};
  for (const auto& c : cases)
    EXPECT_STREQ(tarsi_strerror(c.code), c.text) << c.code;
  EXPECT_STREQ(tarsi_get_version_string(), "libtarsi 1.3.1-fixed");
}

TEST(CeltCommonTest, UpsamplingFactors) {
  EXPECT_EQ(upsampling_factor(48000), 1);
  EXPECT_EQ(upsampling_factor(24000), 2);
  EXPECT_EQ(upsampling_factor(16000), 3);
  EXPECT_EQ(upsampling_factor(12000), 4);
  EXPECT_EQ(upsampling_factor(8000), 6);
}

TEST(CeltCommonDeathTest, FatalReportNamesFileLineAndCondition) {
  EXPECT_DEATH(upsampling_factor(44100),
               "Fatal \\(internal\\) error in .*celt.cc, line [0-9]+: "
               "assertion failed: 0");
}

class CombFilterTest : public ::testing::Test {
 protected:
  static constexpr int kHistory = 1024 + 3;
  void SetUp() override {
    std::mt19937 rng(11);
    x_.resize(kHistory + 480);
    for (auto& v : x_)
      v = static_cast<int32_t>(rng() % 200001) - 100000;
    for (int i = 0; i < 120; i++)
      window_[i] = static_cast<int16_t>(i * 273);
  }
  std::vector<int32_t> x_;
  int16_t window_[120];
};

TEST_F(CombFilterTest, ZeroGainsInPlaceLeaveTheSignal) {
  std::vector<int32_t> before = x_;
  int32_t* p = x_.data() + kHistory;
  pitch_comb_filter(p, p, 100, 200, 480, 0, 0, 0, 1, window_, 120, 0);
  EXPECT_EQ(before, x_);
}

TEST_F(CombFilterTest, SameParametersFilterWithoutCrossFade) {
  const int t = 137;
  const int16_t g = 20000;
  std::vector<int32_t> y(480);
  int32_t* x = x_.data() + kHistory;
  pitch_comb_filter(y.data(), x, t, t, 480, g, g, 1, 1, window_, 120, 0);
  const int32_t g10 = (g * 15200 + 16384) >> 15;
  const int32_t g11 = (g * 8784 + 16384) >> 15;
  for (int i = 0; i < 480; i++) {
    int64_t v =
        x[i] + ((g10 * static_cast<int64_t>(x[i - t])) >> 15) +
        ((g11 * static_cast<int64_t>(x[i - t + 1] + x[i - t - 1])) >> 15);
    ASSERT_EQ(y[i], v) << i;
  }
}

TEST_F(CombFilterTest, ShortPeriodsAreRaisedAndOutputIsLimited) {
  std::vector<int32_t> big(kHistory + 480, 290000000);
  std::vector<int32_t> y(480);
  pitch_comb_filter(y.data(), big.data() + kHistory, 3, 3, 480, 32767, 32767, 2,
                    2, window_, 120, 0);
  for (int32_t v : y)
    EXPECT_EQ(v, 300000000);
}

}  // namespace celt_test

namespace celt_test {

TEST(CpuSupportTest, LevelFollowsTheProcessorAndEveryUsedSlotAgrees) {
  const int level = select_processor_level();
  EXPECT_EQ(level, select_processor_level());  // Read once, stable.
#if defined(__x86_64__) || defined(__i386__)
  EXPECT_EQ(level, __builtin_cpu_supports("sse4.1") ? 3
                   : __builtin_cpu_supports("sse2") ? 2
                                                    : 0);
#else
  EXPECT_EQ(level, 0);
#endif
  std::mt19937 rng(21);
  for (int trial = 0; trial < 200; trial++) {
    const int n = rng() % 300;
    std::vector<int16_t> x(n + 3), y(n + 3);
    for (int i = 0; i < n + 3; i++) {
      x[i] = static_cast<int16_t>(rng());
      y[i] = static_cast<int16_t>(rng());
    }
    int64_t ref = 0;
    for (int i = 0; i < n; i++)
      ref += int64_t(x[i]) * y[i];
    for (int level = 0; level <= 4; level++) {
      EXPECT_EQ(inner_product_dispatch(x.data(), y.data(), n, level),
                static_cast<int32_t>(static_cast<uint32_t>(ref)));
    }
    if (n >= 3) {
      int32_t sums[5][4] = {};
      for (int level = 0; level <= 4; level++)
        kCorrelationKernelTable[level](x.data(), y.data(), sums[level], n);
      for (int k = 0; k < 4; k++) {
        int64_t r = 0;
        for (int j = 0; j < n; j++)
          r += int64_t(x[j]) * y[j + k];
        for (int level = 0; level <= 4; level++)
          EXPECT_EQ(sums[level][k],
                    static_cast<int32_t>(static_cast<uint32_t>(r)));
      }
    }
  }
  EXPECT_EQ(inner_product(nullptr, nullptr, 0), 0);
}

}  // namespace celt_test
