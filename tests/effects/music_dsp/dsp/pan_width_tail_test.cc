#include "effects/music_dsp/dsp/pan_width_tail.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

TEST(EqualPowerPan, Table) {
  const float root2 = std::sqrt(2.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct {
    float pan;
    float left, right;
  } cases[] = {{0.5f, 1.0f, 1.0f},
               {0.0f, root2, 0.0f},
               {1.0f, 0.0f, root2},
               {-0.3f, root2, 0.0f},
               {1.7f, 0.0f, root2},
               {nan, root2, 0.0f},
               {0.25f, root2 * std::cos(static_cast<float>(M_PI) / 8),
                root2 * std::sin(static_cast<float>(M_PI) / 8)}};
  for (const auto& c : cases) {
    const auto gains = equalPowerPan(c.pan);
    EXPECT_NEAR(gains.first, c.left, 1e-6) << c.pan;
    EXPECT_NEAR(gains.second, c.right, 1e-6) << c.pan;
  }
  // Between table points the law stays within the interpolation error.
  for (float p = 0.0f; p <= 1.0f; p += 0.01f) {
    const auto gains = equalPowerPan(p);
    EXPECT_NEAR(gains.first, root2 * std::cos(M_PI * p / 2), 2e-3) << p;
  }
}

TEST(StereoWidth, Table) {
  struct {
    float left, right, width, outLeft, outRight;
  } cases[] = {{1, 0, 0, 0.5f, 0.5f},         {1, 0, 2, 0.5f, -0.5f},
               {0.3f, -0.7f, 1, 0.3f, -0.7f}, {1, 0, 1.5f, 0.75f, -0.25f},
               {1, 0, -1, 0.5f, 0.5f},        {1, 0, 9, 0.5f, -0.5f}};
  for (const auto& c : cases) {
    const auto out = applyStereoWidth({c.left, c.right}, c.width);
    EXPECT_NEAR(out.first, c.outLeft, 1e-6) << c.width;
    EXPECT_NEAR(out.second, c.outRight, 1e-6) << c.width;
  }
}

TEST(EchoTail, Table) {
  const int32_t endless = 2147483647;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct {
    int32_t delay;
    float feedback, threshold;
    int32_t tail;
  } cases[] = {
      {1000, 0.5f, -60, 10965},
      {480, 0.0f, -80, 480},
      {480, 1.0f, -80, endless},
      {480, 1.5f, -80, endless},
      {960, 0.9999999f, -80, endless},  // used to overflow int
      {480, nan, -80, endless},
      {480, inf, -80, endless},
      {1000, -0.5f, -60, 10965},  // counts as 0.5
      {0, 0.5f, -60, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(echoTailLength(c.delay, c.feedback, c.threshold), c.tail)
        << c.delay << " " << c.feedback << " " << c.threshold;
  }
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
