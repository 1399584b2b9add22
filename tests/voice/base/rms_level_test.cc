#include "voice/base/rms_level.h"

#include <gtest/gtest.h>

#include <vector>

namespace nbr {
namespace {

TEST(RmsLevelTest, LevelsOfConstantSignals) {
  struct Case {
    int16_t value;
    int level;
  };
  // Mean square v^2 against 2^30: -10 log10(v^2 / 2^30) + 0.5, truncated.
  const Case cases[] = {
      {-32768, 0}, {32767, 0}, {16384, 6}, {1000, 30}, {1, 90}, {0, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    RmsLevel rms;
    std::vector<int16_t> s(480, c.value);
    rms.Analyze(s.data(), s.size());
    EXPECT_EQ(rms.Average(), c.level);
  }
}

TEST(RmsLevelTest, SilenceCountsAndReadingClears) {
  RmsLevel rms;
  std::vector<int16_t> loud(480, 16384);
  rms.Analyze(loud.data(), loud.size());
  rms.AnalyzeMuted(480 * 3);  // a quarter of the power: 6 dB lower
  EXPECT_EQ(rms.Average(), 12);
  EXPECT_EQ(rms.Average(), 127);  // nothing since the last read
  rms.AnalyzeMuted(480);
  EXPECT_EQ(rms.Average(), 127);
  rms.Analyze(nullptr, 480);
  EXPECT_EQ(rms.Average(), 127);
}

}  // namespace
}  // namespace nbr
