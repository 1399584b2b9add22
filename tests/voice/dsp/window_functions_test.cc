#include "voice/dsp/window_functions.h"

#include <cmath>
#include <functional>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

using WindowMaker = std::function<void(float*, int32_t)>;

// Fills n values between sentinels, so a write outside the array shows.
std::vector<float> RunWindow(const WindowMaker& make, int32_t n) {
  std::vector<float> buffer(static_cast<size_t>(n > 0 ? n : 0) + 2, -7.0f);
  make(buffer.data() + 1, n);
  EXPECT_EQ(buffer.front(), -7.0f) << "wrote before the array, n " << n;
  EXPECT_EQ(buffer.back(), -7.0f) << "wrote past the array, n " << n;
  return std::vector<float>(buffer.begin() + 1, buffer.end() - 1);
}

struct NamedWindow {
  const char* name;
  WindowMaker make;
};

std::vector<NamedWindow> AllWindows() {
  return {
      {"generalized hamming 0.6",
       [](float* w, int32_t n) { GeneralizedHammingWindow(w, n, 0.6f); }},
      {"hann", [](float* w, int32_t n) { HannWindow(w, n); }},
      {"hamming", [](float* w, int32_t n) { HammingWindow(w, n); }},
      {"sqrt hann", [](float* w, int32_t n) { SqrtHannWindow(w, n); }},
      {"tukey 0.5", [](float* w, int32_t n) { TukeyWindow(w, n, 0.5f); }},
      {"kaiser 6", [](float* w, int32_t n) { KaiserWindow(w, n, 6.0f); }},
  };
}

TEST(WindowFunctionsTest, WorkedValues) {
  struct Case {
    const char* name;
    WindowMaker make;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"hann 5",
       [](float* w, int32_t n) { HannWindow(w, n); },
       {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}},
      {"sqrt hann 5",
       [](float* w, int32_t n) { SqrtHannWindow(w, n); },
       {0.0f, 0.70710677f, 1.0f, 0.70710677f, 0.0f}},
      {"tukey 0.5 over 9",
       [](float* w, int32_t n) { TukeyWindow(w, n, 0.5f); },
       {0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f}},
      {"hamming 5",
       [](float* w, int32_t n) { HammingWindow(w, n); },
       {0.54f - 0.46f, 0.54f, 0.54f + 0.46f, 0.54f, 0.54f - 0.46f}},
      {"generalized hamming 0.5 is hann",
       [](float* w, int32_t n) { GeneralizedHammingWindow(w, n, 0.5f); },
       {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}},
      // A taper over the whole window is the Hann window.
      {"tukey 1 over 5",
       [](float* w, int32_t n) { TukeyWindow(w, n, 1.0f); },
       {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}},
      // Above 1 the taper is held at the whole window.
      {"tukey 4 over 5",
       [](float* w, int32_t n) { TukeyWindow(w, n, 4.0f); },
       {0.0f, 0.5f, 1.0f, 0.5f, 0.0f}},
      {"tukey 0 over 4",
       [](float* w, int32_t n) { TukeyWindow(w, n, 0.0f); },
       {1.0f, 1.0f, 1.0f, 1.0f}},
      {"tukey nan over 3",
       [](float* w, int32_t n) { TukeyWindow(w, n, std::nanf("")); },
       {1.0f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    const std::vector<float> w =
        RunWindow(c.make, static_cast<int32_t>(c.expected.size()));
    ASSERT_EQ(w.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < w.size(); ++i)
      EXPECT_NEAR(w[i], c.expected[i], 1e-7f) << c.name << " at " << i;
  }
}

TEST(WindowFunctionsTest, OnePointIsOneAndNoPointsWriteNothing) {
  for (const NamedWindow& window : AllWindows()) {
    EXPECT_EQ(RunWindow(window.make, 1), std::vector<float>{1.0f})
        << window.name;
    EXPECT_TRUE(RunWindow(window.make, 0).empty()) << window.name;
    EXPECT_TRUE(RunWindow(window.make, -3).empty()) << window.name;
    window.make(nullptr, 8);  // ignored
  }
}

TEST(WindowFunctionsTest, EveryMemberIsSymmetricAndMatchesItsFormula) {
  const double pi = 3.14159265358979323846;
  for (int32_t n : {2, 3, 8, 9, 64, 257}) {
    for (const NamedWindow& window : AllWindows()) {
      const std::vector<float> w = RunWindow(window.make, n);
      for (int32_t i = 0; i < n; ++i)
        EXPECT_EQ(w[i], w[n - 1 - i]) << window.name << " n " << n << " " << i;
    }
    const std::vector<float> hann =
        RunWindow([](float* w, int32_t m) { HannWindow(w, m); }, n);
    const std::vector<float> root =
        RunWindow([](float* w, int32_t m) { SqrtHannWindow(w, m); }, n);
    for (int32_t i = 0; i < n; ++i) {
      const double c = std::cos(2 * pi * i / (n - 1));
      EXPECT_NEAR(hann[i], 0.5 - 0.5 * c, 1e-7) << n << " " << i;
      EXPECT_FLOAT_EQ(root[i], std::sqrt(hann[i])) << n << " " << i;
    }
  }
}

TEST(WindowFunctionsTest, TukeyHasAFlatTopBetweenItsTapers) {
  // alpha 0.25 over 101 points: tapers of ceil(0.25 x 100 / 2) = 13 values.
  const std::vector<float> w =
      RunWindow([](float* out, int32_t n) { TukeyWindow(out, n, 0.25f); }, 101);
  EXPECT_EQ(w[0], 0.0f);
  for (int i = 1; i < 13; ++i) {
    EXPECT_GT(w[i], w[i - 1]) << i;
    EXPECT_LT(w[i], 1.0f) << i;
  }
  for (int i = 13; i <= 87; ++i)
    EXPECT_EQ(w[i], 1.0f) << i;
}

TEST(WindowFunctionsTest, KaiserFollowsTheBesselRatio) {
  // I0 by its power series in double precision.
  auto i0 = [](double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 60; ++k) {
      term *= (x / (2.0 * k)) * (x / (2.0 * k));
      sum += term;
    }
    return sum;
  };
  for (float beta : {2.0f, 8.6f}) {
    for (int32_t n : {7, 32}) {
      const std::vector<float> w = RunWindow(
          [beta](float* out, int32_t m) { KaiserWindow(out, m, beta); }, n);
      for (int32_t i = 0; i < n; ++i) {
        const double r = (2.0 * i - n + 1) / (n - 1);
        const double expected = i0(beta * std::sqrt(1 - r * r)) / i0(beta);
        EXPECT_NEAR(w[i], expected, 1e-6) << beta << " " << n << " " << i;
      }
      // The ends are 1 / I0(beta), the middle 1.
      EXPECT_NEAR(w[0], 1.0 / i0(beta), 1e-6);
      if (n % 2 == 1) {
        EXPECT_NEAR(w[(n - 1) / 2], 1.0, 1e-6);
      }
    }
  }
}

}  // namespace
}  // namespace nbr
