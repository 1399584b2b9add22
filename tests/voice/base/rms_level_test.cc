#include "voice/base/rms_level.h"

#include <vector>

#include <gtest/gtest.h>

namespace nbr {
namespace {

TEST(AudioRmsLevelTest, LevelsOfConstantSignals) {
  struct Case {
    int16_t value;
    int level;
  };
  // -10 log10(v^2 / 32768^2) + 0.5, truncated; 127 at or below the floor.
  const Case cases[] = {
      {-32768, 0}, {32767, 0}, {16384, 6}, {1000, 30}, {1, 90}, {0, 127},
  };
  for (const Case& c : cases) {
    AudioRmsLevel rms;
    std::vector<int16_t> s(480, c.value);
    rms.Analyze(s.data(), s.size());
    EXPECT_EQ(rms.Average(), c.level) << c.value;
    EXPECT_EQ(rms.Average(), 127) << "nothing since the last read";
  }
}

// Muted blocks of the same size count as silence; a block of another size
// discards what was gathered.
TEST(AudioRmsLevelTest, MutedBlocksAndBlockSizeChanges) {
  AudioRmsLevel rms;
  std::vector<int16_t> loud(480, 16384);
  rms.Analyze(loud.data(), loud.size());
  for (int i = 0; i < 3; ++i)
    rms.AnalyzeMuted(480);  // a quarter of the power: 6 dB lower
  EXPECT_EQ(rms.Average(), 12);

  rms.Analyze(loud.data(), loud.size());
  std::vector<int16_t> quiet(160, 1000);
  rms.Analyze(quiet.data(), quiet.size());  // the loud block is gone
  EXPECT_EQ(rms.Average(), 30);

  rms.Analyze(loud.data(), loud.size());
  rms.AnalyzeMuted(960);  // another size: starts again, only silence
  EXPECT_EQ(rms.Average(), 127);

  rms.Analyze(nullptr, 480);
  rms.Analyze(loud.data(), 0);
  EXPECT_EQ(rms.Average(), 127);
}

TEST(AudioRmsLevelTest, AverageAndPeak) {
  AudioRmsLevel rms;
  EXPECT_EQ(rms.AverageAndPeak().average, 127);
  EXPECT_EQ(rms.AverageAndPeak().peak, 127);
  std::vector<int16_t> loud(480, 16384), quiet(480, 1000);
  rms.Analyze(quiet.data(), quiet.size());
  rms.Analyze(loud.data(), loud.size());
  rms.Analyze(quiet.data(), quiet.size());
  const AudioRmsLevel::Levels levels = rms.AverageAndPeak();
  EXPECT_EQ(levels.peak, 6);
  EXPECT_EQ(levels.average, 11);  // 10 log10(3 / (1 + 2 / 268.4)) = 10.74
  EXPECT_EQ(rms.AverageAndPeak().average, 127);
  std::vector<int16_t> zero(480, 0);
  rms.Analyze(zero.data(), zero.size());
  EXPECT_EQ(rms.AverageAndPeak().peak, 127);
}

}  // namespace
}  // namespace nbr
