#include "voice/dsp/delay_line.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

std::vector<float> DelayRamp(size_t n, float start) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = start + static_cast<float>(i);
  }
  return x;
}

TEST(DelayLineTest, DelaysByTheSetAmount) {
  const struct {
    size_t max_delay;
    size_t requested;
    size_t applied;
  } cases[] = {
      {48000, 1440, 1440},    // 30 ms at 48 kHz
      {48000, 50000, 48000},  // limited to the capacity
      {48000, 0, 0},         {68, 68, 68}, {1, 1, 1}, {0, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    DelayLine* line = delay_line_create(1, c.max_delay);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->capacity, c.max_delay + 1);
    EXPECT_EQ(delay_line_set_delay(line, c.requested), c.applied);
    EXPECT_EQ(delay_line_delay(line), c.applied);
    const size_t n = c.applied + 300;
    std::vector<float> x = DelayRamp(n, 1.0f);
    float* ch[] = {x.data()};
    delay_line_process(line, ch, n);
    for (size_t i = 0; i < n; ++i) {
      const float want = i < c.applied ? 0.0f : 1.0f + (i - c.applied);
      ASSERT_EQ(x[i], want) << i;
    }
    EXPECT_EQ(delay_line_delay(line), c.applied);
    delay_line_free(line);
  }
}

TEST(DelayLineTest, ChannelsShareThePositionsAndChunksJoin) {
  DelayLine* whole = delay_line_create(2, 100);
  DelayLine* chunked = delay_line_create(2, 100);
  delay_line_set_delay(whole, 37);
  delay_line_set_delay(chunked, 37);
  std::vector<float> a = DelayRamp(500, 1.0f), b = DelayRamp(500, -1000.0f);
  std::vector<float> a2 = a, b2 = b;
  float* w[] = {a.data(), b.data()};
  delay_line_process(whole, w, 500);
  // Chunks of 1, 3, 7, 15... samples.
  for (size_t done = 0, step = 1; done < 500; step = step * 2 + 1) {
    const size_t len = std::min<size_t>(step, 500 - done);
    float* ch[] = {a2.data() + done, b2.data() + done};
    delay_line_process(chunked, ch, len);
    done += len;
  }
  EXPECT_EQ(a, a2);
  EXPECT_EQ(b, b2);
  EXPECT_EQ(a[37], 1.0f);
  EXPECT_EQ(b[37], -1000.0f);
  EXPECT_EQ(whole->write_pos, chunked->write_pos);
  EXPECT_EQ(whole->read_pos, chunked->read_pos);
  delay_line_free(whole);
  delay_line_free(chunked);
}

TEST(DelayLineTest, ClearKeepsTheDelayAndShorterDelayJumps) {
  DelayLine* line = delay_line_create(1, 10);
  delay_line_set_delay(line, 4);
  std::vector<float> x = DelayRamp(8, 1.0f);
  float* ch[] = {x.data()};
  delay_line_process(line, ch, 8);
  EXPECT_EQ(x[7], 4.0f);
  // Delay 1 reads the sample before the newest: no cross-fade.
  delay_line_set_delay(line, 1);
  std::vector<float> y = {100.0f, 101.0f};
  float* ych[] = {y.data()};
  delay_line_process(line, ych, 2);
  EXPECT_EQ(y[0], 8.0f);
  EXPECT_EQ(y[1], 100.0f);
  delay_line_clear(line);
  EXPECT_EQ(delay_line_delay(line), 1u);
  std::vector<float> z = {5.0f, 6.0f};
  float* zch[] = {z.data()};
  delay_line_process(line, zch, 2);
  EXPECT_EQ(z[0], 0.0f);
  EXPECT_EQ(z[1], 5.0f);
  delay_line_free(line);
}

TEST(DelayLineTest, RefusesSizesThatCannotBeAllocated) {
  voice_log_test::VoiceLogCapture log;
  EXPECT_EQ(delay_line_create(1, SIZE_MAX), nullptr);
  EXPECT_EQ(delay_line_create(8, SIZE_MAX / 8), nullptr);
  EXPECT_EQ(log.Count(4, "[VexoVoice][DelayLine][::delay_line_create]"), 2u);
  // No channels: only the positions move.
  DelayLine* line = delay_line_create(0, 3);
  ASSERT_NE(line, nullptr);
  delay_line_set_delay(line, 2);
  delay_line_process(line, nullptr, 5);
  EXPECT_EQ(delay_line_delay(line), 2u);
  EXPECT_EQ(line->write_pos, 1u);
  delay_line_free(line);
  // A null record is ignored.
  delay_line_process(nullptr, nullptr, 4);
  delay_line_clear(nullptr);
  EXPECT_EQ(delay_line_set_delay(nullptr, 3), 0u);
  delay_line_free(nullptr);
}

}  // namespace
}  // namespace nbr
