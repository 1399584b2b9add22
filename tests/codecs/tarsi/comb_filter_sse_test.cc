#include "codecs/tarsi/celt/x86/comb_filter_sse.h"

#include <random>
#include <vector>

#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/celt/cpu_support.h"
#include "gtest/gtest.h"

namespace comb_filter_sse_test {

bool HasSse41() {
#if defined(__x86_64__) || defined(__i386__)
  return __builtin_cpu_supports("sse4.1");
#else
  return true;
#endif
}

// History the filters may reach back to: the longest period plus two taps.
constexpr int kHistory = 1026;
// Longest run of samples one call filters (a 20 ms frame at 48 kHz).
constexpr int kLongest = 960;

// Signal samples up to 2^27 in magnitude with a share of extremes, so that
// the saturation at the signal bound is reached while the generic form's
// 32-bit sums stay exact.
std::vector<int32_t> RandomSignal(std::mt19937* rng, int n) {
  std::uniform_int_distribution<int32_t> v(-(1 << 27), 1 << 27);
  std::uniform_int_distribution<int> pick(0, 7);
  std::vector<int32_t> out(n);
  for (int32_t& x : out) {
    const int p = pick(*rng);
    x = p == 0 ? (1 << 27) : (p == 1 ? -(1 << 27) : v(*rng));
  }
  return out;
}

int16_t RandomWord(std::mt19937* rng) {
  std::uniform_int_distribution<int> v(-32768, 32767);
  std::uniform_int_distribution<int> pick(0, 9);
  const int p = pick(*rng);
  return static_cast<int16_t>(p == 0 ? -32768 : (p == 1 ? 32767 : v(*rng)));
}

int RandomPeriod(std::mt19937* rng) {
  std::uniform_int_distribution<int> t(15, kHistory - 2);
  std::uniform_int_distribution<int> pick(0, 3);
  return pick(*rng) == 0 ? 15 : t(*rng);
}

// Runs a kernel both in place (the decoder's recursive use) and from a
// separate input (the encoder's use) and returns both outputs, history
// included, so that a write outside the n samples shows as well.
template <typename Kernel>
std::vector<int32_t> RunBoth(const std::vector<int32_t>& signal,
                             Kernel kernel) {
  std::vector<int32_t> in_place = signal;
  kernel(in_place.data() + kHistory, in_place.data() + kHistory);
  std::vector<int32_t> out(signal.size(), 7);
  kernel(out.data() + kHistory, signal.data() + kHistory);
  in_place.insert(in_place.end(), out.begin(), out.end());
  return in_place;
}

// The SSE4.1 constant filter gives exactly the generic form's samples for
// every length a call can have (the encoder's look-ahead offset makes any
// length up to a frame possible) and periods from the shortest up.
TEST(CombFilterVectorForms, ConstantFilterMatchesGenericForm) {
  ASSERT_TRUE(HasSse41()) << "the test machine lacks SSE4.1";
  std::mt19937 rng(118);
  for (int n = 0; n <= kLongest; n++) {
    for (int rep = 0; rep < 3; rep++) {
      const std::vector<int32_t> signal =
          RandomSignal(&rng, kHistory + kLongest + 8);
      const int t = RandomPeriod(&rng);
      const int16_t g0 = RandomWord(&rng);
      const int16_t g1 = RandomWord(&rng);
      const int16_t g2 = RandomWord(&rng);
      const auto expected = RunBoth(signal, [&](int32_t* y, const int32_t* x) {
        comb_filter_const(y, x, t, n, g0, g1, g2);
      });
      const auto actual = RunBoth(signal, [&](int32_t* y, const int32_t* x) {
        comb_filter_const_sse41(y, x, t, n, g0, g1, g2);
      });
      ASSERT_EQ(actual, expected) << "n " << n << " t " << t;
    }
  }
}

// The SSE4.1 cross-fade gives exactly the generic form's samples for every
// overlap length up to the mode's 120, random windows and both periods.
TEST(CombFilterVectorForms, CrossFadeMatchesGenericForm) {
  ASSERT_TRUE(HasSse41()) << "the test machine lacks SSE4.1";
  std::mt19937 rng(1181);
  for (int n = 0; n <= 120; n++) {
    for (int rep = 0; rep < 20; rep++) {
      const std::vector<int32_t> signal = RandomSignal(&rng, kHistory + 130);
      std::vector<int16_t> window(n + 1);
      for (int16_t& w : window)
        w = RandomWord(&rng);
      const int t0 = RandomPeriod(&rng);
      const int t1 = RandomPeriod(&rng);
      int16_t gains[6];
      for (int16_t& g : gains)
        g = RandomWord(&rng);
      const auto expected = RunBoth(signal, [&](int32_t* y, const int32_t* x) {
        comb_filter_fade(y, x, t0, t1, n, gains, window.data());
      });
      const auto actual = RunBoth(signal, [&](int32_t* y, const int32_t* x) {
        comb_filter_fade_sse41(y, x, t0, t1, n, gains, window.data());
      });
      ASSERT_EQ(actual, expected) << "n " << n << " t0 " << t0 << " t1 " << t1;
    }
  }
}

// The whole filter at the SSE4.1 level gives the generic level's output on
// the frame shapes the codec uses: the decoder's first short block and the
// rest of a frame, the encoder's negative gains, changing and unchanged
// filters, and a zero new gain.
TEST(CombFilterVectorForms, WholeFilterMatchesAcrossLevels) {
  ASSERT_TRUE(HasSse41()) << "the test machine lacks SSE4.1";
  const OpusMdcCustomMode* mode =
      opus_mdc_custom_mode_create(48000, 960, nullptr);
  ASSERT_NE(mode, nullptr);
  std::mt19937 rng(11811);
  std::uniform_int_distribution<int> tapset(0, 2);
  std::uniform_int_distribution<int> gain(-24576, 24576);
  for (const int n : {120, 240, 360, 480, 720, 840, 960, 17}) {
    for (int rep = 0; rep < 40; rep++) {
      const std::vector<int32_t> signal =
          RandomSignal(&rng, kHistory + kLongest + 8);
      const int t0 = RandomPeriod(&rng);
      const int t1 = rep % 4 == 0 ? t0 : RandomPeriod(&rng);
      const int16_t g0 = static_cast<int16_t>(gain(rng));
      const int16_t g1 = rep % 5 == 0 ? 0 : static_cast<int16_t>(gain(rng));
      const int ts0 = tapset(rng);
      const int ts1 = rep % 4 == 0 ? ts0 : tapset(rng);
      const int overlap = n >= mode->overlap ? mode->overlap : 0;
      auto run = [&](int level) {
        return RunBoth(signal, [&](int32_t* y, const int32_t* x) {
          pitch_comb_filter(y, const_cast<int32_t*>(x), t0, t1, n, g0, g1, ts0,
                            ts1, mode->window, overlap, level);
        });
      };
      ASSERT_EQ(run(3), run(0)) << "n " << n << " rep " << rep;
    }
  }
}

// The filter tables follow the processor level like the other kernels.
TEST(CombFilterVectorForms, DispatchSlots) {
  for (int slot = 0; slot < 3; slot++) {
    EXPECT_EQ(kCombFilterConstTable[slot], &comb_filter_const);
    EXPECT_EQ(kCombFilterFadeTable[slot], &comb_filter_fade);
  }
  for (int slot = 3; slot < 5; slot++) {
    EXPECT_EQ(kCombFilterConstTable[slot], &comb_filter_const_sse41);
    EXPECT_EQ(kCombFilterFadeTable[slot], &comb_filter_fade_sse41);
  }
  for (int slot = 5; slot < 8; slot++) {
    EXPECT_EQ(kCombFilterConstTable[slot], nullptr);
    EXPECT_EQ(kCombFilterFadeTable[slot], nullptr);
  }
  if (HasSse41()) {
    EXPECT_EQ(kCombFilterConstTable[select_processor_level() & 7],
              &comb_filter_const_sse41);
  }
}

}  // namespace comb_filter_sse_test
