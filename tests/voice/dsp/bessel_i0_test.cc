#include "voice/dsp/bessel_i0.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nbr {
namespace {

TEST(BesselI0Test, MatchesTheLibraryFunction) {
  EXPECT_EQ(bessel_i0(0.0f), 1.0f);
  double worst = 0;
  for (int i = -800; i <= 800; ++i) {
    const float x = i * 0.05f;  // -40..40, both sides of 3.75
    const double want = std::cyl_bessel_i(0.0, std::fabs(double{x}));
    const double got = bessel_i0(x);
    worst = std::max(worst, std::fabs(got - want) / want);
    ASSERT_EQ(bessel_i0(x), bessel_i0(-x)) << x;
  }
  // The approximations' own error (below 1.9e-7) plus the float rounding.
  EXPECT_LT(worst, 3e-7);
}

TEST(BesselI0Test, ContinuousAtTheSeamOfTheTwoForms) {
  const float below = std::nextafter(3.75f, 0.0f);
  const double a = bessel_i0(below), b = bessel_i0(3.75f);
  EXPECT_LT(std::fabs(a - b) / b, 5e-7);
  EXPECT_NEAR(b, std::cyl_bessel_i(0.0, 3.75), 3e-7 * b);
}

}  // namespace
}  // namespace nbr
