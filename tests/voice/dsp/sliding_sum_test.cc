#include "voice/dsp/sliding_sum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

TEST(SlidingSumTest, SumsTheLastLengthInputs) {
  const struct {
    size_t length;
    std::vector<float> in;
    std::vector<float> out;
  } cases[] = {
      {4, {1, 2, 3, 4, 5}, {1, 3, 6, 10, 14}},
      {2, {1, 2, 3, 4, 5}, {1, 3, 5, 7, 9}},
      {3, {5, -5, 1, 0, 0, 0}, {5, 0, 1, -4, 1, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    SlidingSum* s = sliding_sum_create(1, c.length);
    ASSERT_NE(s, nullptr);
    std::vector<float> out(c.in.size());
    const float* in[] = {c.in.data()};
    float* o[] = {out.data()};
    sliding_sum_process(s, in, o, c.in.size());
    EXPECT_EQ(out, c.out);
    // After a reset the window starts empty again.
    sliding_sum_reset(s);
    sliding_sum_process(s, in, o, c.in.size());
    EXPECT_EQ(out, c.out);
    sliding_sum_free(s);
  }
}

// Over a long stream the error of each sum stays at the level of one
// window's rounding: the block rebuild keeps it from growing.
TEST(SlidingSumTest, LongStreamsStayExactInPlaceOnTwoChannels) {
  const size_t length = 400, n = 200000;
  std::mt19937 rng(38114);
  std::uniform_real_distribution<float> d(0.0f, 1.0f);
  std::vector<float> a(n), b(n);
  for (size_t i = 0; i < n; ++i) {
    a[i] = 100.0f + d(rng);  // a large offset makes drift visible
    b[i] = d(rng) - 0.5f;
  }
  const std::vector<float> a0 = a, b0 = b;
  SlidingSum* s = sliding_sum_create(2, length);
  for (size_t done = 0; done < n; done += 480) {
    const size_t len = std::min<size_t>(480, n - done);
    const float* in[] = {a.data() + done, b.data() + done};
    float* out[] = {a.data() + done, b.data() + done};
    sliding_sum_process(s, in, out, len);
  }
  double sa = 0, sb = 0, worst_a = 0, worst_b = 0;
  for (size_t i = 0; i < n; ++i) {
    sa += a0[i];
    sb += b0[i];
    if (i >= length) {
      sa -= a0[i - length];
      sb -= b0[i - length];
    }
    worst_a = std::max(worst_a, std::fabs(a[i] - sa));
    worst_b = std::max(worst_b, std::fabs(b[i] - sb));
  }
  EXPECT_LT(worst_a, 0.05);  // sums near 40200: float spacing 0.004
  EXPECT_LT(worst_b, 2e-3);
  sliding_sum_free(s);
}

TEST(SlidingSumTest, RefusesShortWindowsAndAdvancesWithoutChannels) {
  voice_log_test::VoiceLogCapture log;
  EXPECT_EQ(sliding_sum_create(1, 1), nullptr);
  EXPECT_EQ(sliding_sum_create(1, 0), nullptr);
  EXPECT_EQ(log.Count(4, "[VexoVoice][SlidingSum][::sliding_sum_create]"), 2u);
  SlidingSum* s = sliding_sum_create(0, 4);
  ASSERT_NE(s, nullptr);
  sliding_sum_process(s, nullptr, nullptr, 5);
  EXPECT_EQ(s->position, 2u);
  sliding_sum_free(s);
  sliding_sum_process(nullptr, nullptr, nullptr, 5);
}

}  // namespace
}  // namespace nbr
