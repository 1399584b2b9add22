// The two-microphone combiner: path alignment, the clamp, block handling,
// and the difference path's response (numpy, tests/data/voice/
// combiner_model.py): -90 degrees across the speech band.
#include "voice/dsp/dual_mic_combiner.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/voice/python_oracle.h"
#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

constexpr size_t kSetStart[3] = {0, 34, 51};

std::vector<float> CombinerNoise(size_t n, uint32_t seed, float scale) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-scale, scale);
  std::vector<float> x(n);
  for (float& v : x) {
    v = d(rng);
  }
  return x;
}

// All taps of filter set `set`, from the shared half table.
std::vector<double> FullTaps(uint32_t set) {
  const size_t taps[3] = {137, 69, 35};
  const size_t t = taps[set];
  const float* half = kCombinerHalfCoefficients + kSetStart[set];
  std::vector<double> h(t, 0.0);
  for (size_t k = 0; k < t / 2; ++k) {
    h[k] = half[k];
    h[t - 1 - k] = -half[k];
  }
  h[t / 2] = half[t / 2];
  return h;
}

// 0.5 x (sum delayed + FIR of the difference), clamped, in double.
std::vector<double> ReferenceCombine(const std::vector<float>& x0,
                                     const std::vector<float>& x1,
                                     uint32_t set,
                                     double clamp) {
  const size_t delays[3] = {68, 34, 17};
  const std::vector<double> h = FullTaps(set);
  std::vector<double> y(x0.size());
  for (size_t i = 0; i < x0.size(); ++i) {
    double s = 0;
    if (i >= delays[set]) {
      s = double{x0[i - delays[set]]} + x1[i - delays[set]];
    }
    double f = 0;
    for (size_t k = 0; k < h.size() && k <= i; ++k) {
      f += h[k] * (double{x0[i - k]} - x1[i - k]);
    }
    y[i] = std::min(clamp, std::max(-clamp, 0.5 * (s + f)));
  }
  return y;
}

TEST(DualMicCombinerTest, CreatedWithSetZeroAndUnitFullScale) {
  DualMicCombiner* c = combiner_create();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(combiner_mode(c), 0u);
  EXPECT_EQ(delay_line_delay(c->sum_delay), 68u);
  EXPECT_EQ(combiner_get_param(c, 0), 1.0f);
  EXPECT_EQ(c->clamp, 0.9999f);
  EXPECT_EQ(c->coefficients[1], kCombinerHalfCoefficients + 34);
  EXPECT_EQ(c->states[2], c->history + 51);
  EXPECT_NEAR(kCombinerHalfCoefficients[67], -2.0 / M_PI, 3e-4);
  EXPECT_EQ(kCombinerHalfCoefficients[68], 0.0f);
  combiner_free(c);
  combiner_free(nullptr);
}

// Identical microphones: the difference is zero and the output is the input
// delayed by the set's delay, within the clamp.
TEST(DualMicCombinerTest, IdenticalInputsComeOutDelayedAndClamped) {
  const struct {
    uint32_t set;
    size_t delay;
  } cases[] = {{0, 68}, {1, 34}, {2, 17}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    DualMicCombiner* m = combiner_create();
    EXPECT_FLOAT_EQ(combiner_set_param(m, 0, 32767.0f), 32763.72f);
    ASSERT_EQ(combiner_set_mode(m, c.set), 0);
    EXPECT_EQ(delay_line_delay(m->sum_delay), c.delay);
    std::vector<float> x = CombinerNoise(480, 9 + c.set, 40000.0f);
    const std::vector<float> in = x;
    const float* ch[] = {x.data(), x.data()};
    combiner_process(m, ch, x.data(), 480);  // in place over channel 0
    float peak = 0;
    for (size_t i = 0; i < 480; ++i) {
      const float want =
          i < c.delay
              ? 0.0f
              : std::min(m->clamp, std::max(-m->clamp, in[i - c.delay]));
      ASSERT_EQ(x[i], want) << i;
      peak = std::max(peak, std::fabs(x[i]));
    }
    EXPECT_EQ(peak, 0.9999f * 32767.0f);
    combiner_free(m);
  }
}

TEST(DualMicCombinerTest, MatchesTheTwoPathModel) {
  for (uint32_t set = 0; set < 3; ++set) {
    SCOPED_TRACE(set);
    DualMicCombiner* m = combiner_create();
    combiner_set_param(m, 0, 32768.0f);
    combiner_set_mode(m, set);
    const std::vector<float> x0 = CombinerNoise(1000, 1, 20000.0f);
    const std::vector<float> x1 = CombinerNoise(1000, 2, 20000.0f);
    std::vector<float> y(1000);
    // Frames of 160 as the capture chain gives them at 16 kHz.
    for (size_t off = 0; off < 1000; off += 160) {
      const size_t n = std::min<size_t>(160, 1000 - off);
      const float* ch[] = {x0.data() + off, x1.data() + off};
      combiner_process(m, ch, y.data() + off, n);
    }
    const std::vector<double> want =
        ReferenceCombine(x0, x1, set, 0.9999 * 32768.0);
    for (size_t i = 0; i < y.size(); ++i) {
      ASSERT_NEAR(y[i], want[i], 0.05) << i;
    }
    combiner_free(m);
  }
}

// A fresh combiner's first 68 outputs (set 0) come from the filter path
// alone; 50 samples in one call (blocks of 32 and 18) equal 50 calls of one.
TEST(DualMicCombinerTest, FilterPathFirstAndBlocksJoin) {
  const std::vector<float> x0 = CombinerNoise(50, 3, 1000.0f);
  const std::vector<float> x1 = CombinerNoise(50, 4, 1000.0f);
  DualMicCombiner* once = combiner_create();
  DualMicCombiner* single = combiner_create();
  combiner_set_param(once, 0, 32767.0f);
  combiner_set_param(single, 0, 32767.0f);
  std::vector<float> a(50), b(50);
  const float* ch[] = {x0.data(), x1.data()};
  combiner_process(once, ch, a.data(), 50);
  for (size_t i = 0; i < 50; ++i) {
    const float* one[] = {x0.data() + i, x1.data() + i};
    combiner_process(single, one, b.data() + i, 1);
  }
  EXPECT_EQ(a, b);
  // Until the sum path's delay has passed, only the difference counts: the
  // same output as the difference on one microphone and silence on the
  // other.
  std::vector<float> half(50), zero(50, 0.0f), diff(50);
  for (size_t i = 0; i < 50; ++i) {
    diff[i] = x0[i] - x1[i];
  }
  DualMicCombiner* fir_only = combiner_create();
  combiner_set_param(fir_only, 0, 32767.0f);
  const float* dch[] = {diff.data(), zero.data()};
  combiner_process(fir_only, dch, half.data(), 50);
  EXPECT_EQ(a, half);
  combiner_free(once);
  combiner_free(single);
  combiner_free(fir_only);
}

// The difference path's response, from its impulse response: an impulse on
// one microphone and its negative on the other leaves the sum at zero.
TEST(DualMicCombinerTest, DifferencePathShiftsByNinetyDegrees) {
  const struct {
    uint32_t set;
    double rate;
    double ripple_db;  // largest |magnitude| in 300..3400 Hz
  } cases[] = {
      {0, 16000, 0.6}, {0, 48000, 0.6}, {1, 16000, 1.0},
      {1, 48000, 3.0}, {2, 16000, 1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "set " << c.set << " at " << c.rate);
    DualMicCombiner* m = combiner_create();
    combiner_set_mode(m, c.set);
    const size_t taps = m->taps[c.set];
    std::vector<float> x0(taps, 0.0f), x1(taps, 0.0f), y(taps);
    x0[0] = 1.0f;
    x1[0] = -1.0f;
    const float* ch[] = {x0.data(), x1.data()};
    combiner_process(m, ch, y.data(), taps);
    combiner_free(m);

    voice_test::OracleFolder dir;
    ASSERT_FALSE(dir.path().empty());
    std::ofstream(dir.File("taps.f32"), std::ios::binary)
        .write(reinterpret_cast<const char*>(y.data()), taps * sizeof(float));
    char args[96];
    snprintf(args, sizeof(args), " %g 300 3400", c.rate);
    std::string log;
    ASSERT_EQ(voice_test::RunVoiceOracle("combiner_model.py", dir.path() + args,
                                         &log),
              0)
        << "the numpy model needs /usr/bin/python3 with python3-numpy: " << log;
    const std::vector<float> r =
        voice_test::ReadFloat32File(dir.File("response.f32"));
    ASSERT_EQ(r.size(), 5u);
    EXPECT_NEAR(r[0], -90.0, 0.01) << "phase";
    EXPECT_NEAR(r[1], -90.0, 0.01) << "phase";
    EXPECT_GT(r[2], -c.ripple_db) << "magnitude";
    EXPECT_LT(r[3], c.ripple_db) << "magnitude";
    EXPECT_EQ(r[4], 0.0f) << "odd symmetry about the sum delay";
  }
}

TEST(DualMicCombinerTest, SettingsAndRefusals) {
  voice_log_test::VoiceLogCapture log;
  DualMicCombiner* m = combiner_create();
  EXPECT_EQ(combiner_set_param(m, 1, 5.0f), 5.0f);
  EXPECT_EQ(combiner_get_param(m, 0), 1.0f);
  EXPECT_EQ(combiner_get_param(m, 1), 0.0f);
  EXPECT_FLOAT_EQ(combiner_set_param(m, 0, 32768.0f), 32764.723f);
  // A full scale that is not positive would invert the clamp: refused.
  EXPECT_EQ(combiner_set_param(m, 0, -1.0f), -1.0f);
  EXPECT_TRUE(std::isnan(combiner_set_param(m, 0, NAN)));
  EXPECT_EQ(combiner_get_param(m, 0), 32768.0f);
  EXPECT_EQ(log.Count(4, "[VexoVoice][DualMicCombiner][::combiner_set_param]"),
            1u);
  EXPECT_EQ(combiner_set_mode(m, 3), -1);
  EXPECT_EQ(combiner_mode(m), 0u);
  EXPECT_EQ(log.Count(4, "[VexoVoice][DualMicCombiner][::combiner_set_mode]"),
            1u);
  combiner_free(m);
  combiner_process(nullptr, nullptr, nullptr, 4);
  EXPECT_EQ(combiner_set_mode(nullptr, 1), -1);
}

// A sample that is not a number comes out as 0 (not as a full-scale
// click) and leaves the filter once it has passed its 137 taps.
TEST(DualMicCombinerTest, NotANumberPassesAsSilence) {
  DualMicCombiner* m = combiner_create();
  combiner_set_param(m, 0, 32767.0f);
  std::vector<float> x0 = CombinerNoise(480, 11, 1000.0f);
  std::vector<float> x1 = CombinerNoise(480, 12, 1000.0f);
  x0[10] = NAN;
  std::vector<float> y(480);
  const float* ch[] = {x0.data(), x1.data()};
  combiner_process(m, ch, y.data(), 480);
  for (size_t i = 0; i < 480; ++i) {
    const bool touched = i >= 10 && i < 10 + 137;
    if (touched) {
      ASSERT_EQ(y[i], 0.0f) << i;
    } else {
      ASSERT_TRUE(std::isfinite(y[i])) << i;
      ASSERT_NE(y[i], 0.0f) << i;
    }
  }
  combiner_free(m);
}

// A set change clears the shared history: the new set starts as a fresh
// combiner would (shown on the difference path, with the sum at zero).
TEST(DualMicCombinerTest, SetChangeStartsTheNewFilterFromSilence) {
  const std::vector<float> x0 = CombinerNoise(400, 5, 1000.0f);
  std::vector<float> x1(400);
  for (size_t i = 0; i < 400; ++i) {
    x1[i] = -x0[i];
  }
  DualMicCombiner* used = combiner_create();
  std::vector<float> y(200), fresh_y(200);
  const float* first[] = {x0.data(), x1.data()};
  combiner_process(used, first, y.data(), 200);
  combiner_set_mode(used, 1);
  DualMicCombiner* fresh = combiner_create();
  combiner_set_mode(fresh, 1);
  const float* second[] = {x0.data() + 200, x1.data() + 200};
  combiner_process(used, second, y.data(), 200);
  combiner_process(fresh, second, fresh_y.data(), 200);
  EXPECT_EQ(y, fresh_y);
  // Reset does the same for the current set.
  combiner_reset(used);
  combiner_reset(fresh);
  combiner_process(used, first, y.data(), 200);
  combiner_process(fresh, first, fresh_y.data(), 200);
  EXPECT_EQ(y, fresh_y);
  combiner_free(used);
  combiner_free(fresh);
}

}  // namespace
}  // namespace nbr
