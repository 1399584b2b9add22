#include "media_engine/audio_jitter_buffer/buffer_level_smoother.h"

#include <cstdint>

#include "gtest/gtest.h"

namespace nbr {
namespace {

TEST(BufferLevelSmootherTest, ApproachesTheBufferLevel) {
  AudioJitterBufferConfig config;
  BufferLevelSmoother smoother(config);
  smoother.Update(4, 0, 960);
  EXPECT_EQ(3 * 4, smoother.FilteredLevel());
  for (int i = 0; i < 2000; ++i)
    smoother.Update(4, 0, 960);
  EXPECT_NEAR(1024, smoother.FilteredLevel(), 90);
  const int32_t before = smoother.FilteredLevel();
  smoother.Update(4, 480, 960);  // Half a packet removed by stretching.
  EXPECT_EQ(((253 * before) >> 8) + 12 - 128, smoother.FilteredLevel());
  smoother.Reset();
  smoother.Update(0, 480, 960);
  EXPECT_EQ(0, smoother.FilteredLevel());  // Never below 0.
}

// Arriving packets set the buffer size, so the Q8 level can be far above
// what a 32-bit product of it and the factor holds.
TEST(BufferLevelSmootherTest, LargeLevelsRiseSteadilyAndSaturate) {
  AudioJitterBufferConfig config;
  BufferLevelSmoother smoother(config);
  smoother.SetTargetBufferLevel(2);  // factor 252
  const int32_t packets = 1 << 22;
  int32_t previous = 0;
  for (int i = 0; i < 3000; ++i) {
    smoother.Update(packets, 0, 960);
    ASSERT_GE(smoother.FilteredLevel(), previous) << i;
    previous = smoother.FilteredLevel();
  }
  EXPECT_NEAR(packets * 256.0, smoother.FilteredLevel(), 2048.0);

  smoother.Reset();
  smoother.Update(INT32_MAX, 0, 960);
  EXPECT_EQ(INT32_MAX, smoother.FilteredLevel());
  smoother.Update(INT32_MAX, 0, 960);
  EXPECT_EQ(INT32_MAX, smoother.FilteredLevel());
  smoother.Update(0, 0, 960);
  EXPECT_EQ(static_cast<int32_t>((253 * int64_t{INT32_MAX}) >> 8),
            smoother.FilteredLevel());
}

TEST(BufferLevelSmootherTest, FactorByTarget) {
  AudioJitterBufferConfig config;
  BufferLevelSmoother smoother(config);
  const int32_t cases[][2] = {{1, 251}, {2, 252}, {3, 252}, {7, 253}, {8, 254}};
  for (const auto& c : cases) {
    smoother.SetTargetBufferLevel(c[0]);
    EXPECT_EQ(c[1], smoother.level_factor()) << c[0];
  }
}

TEST(BufferLevelSmootherTest, UnitModeReportsMilliseconds) {
  AudioJitterBufferConfig config;
  config.enable_target_level_unit_ms = true;
  BufferLevelSmoother smoother(config);
  for (int i = 0; i < 3000; ++i)
    smoother.Update(4, 0, 960);
  EXPECT_EQ(60, smoother.FilteredLevel());  // 3.x packets -> 3 x 20 ms
}

}  // namespace
}  // namespace nbr
