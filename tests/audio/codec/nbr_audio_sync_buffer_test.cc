#include "audio/codec/nbr_audio_sync_buffer.h"

#include <gtest/gtest.h>

#include <vector>

namespace nbr {
namespace nbr_audio_sync_buffer_test {

std::vector<int16_t> Ramp(int n, int start = 1) {
  std::vector<int16_t> v(n);
  for (int i = 0; i < n; ++i) {
    v[i] = static_cast<int16_t>(start + i);
  }
  return v;
}

TEST(AudioSyncBufferTest, GrowsByTwiceTheShortfall) {
  NBRAudioSyncBuffer buffer;
  buffer.Init(48000, 1, 5760, 10);
  auto first = Ramp(5000);
  buffer.Append(first.data(), 5000);
  auto second = Ramp(1000, 20000);
  buffer.Append(second.data(), 1000);
  EXPECT_EQ(buffer.capacity(), 7760u);
  EXPECT_EQ(buffer.count(), 6000u);
  EXPECT_EQ(buffer.data()[4999], 5000);
  EXPECT_EQ(buffer.data()[5000], 20000);
}

TEST(AudioSyncBufferTest, GrowthBeyondTheLimitDropsTheBlock) {
  NBRAudioSyncBuffer buffer;
  buffer.Init(48000, 1, 5760, 10);
  auto block = Ramp(5000);
  buffer.Append(block.data(), 5000);
  std::vector<int16_t> big(15000, 3);
  buffer.Append(big.data(), 15000);  // 5760 + 30000 > 34560
  EXPECT_EQ(buffer.count(), 5000u);
  EXPECT_EQ(buffer.capacity(), 5760u);
  EXPECT_EQ(buffer.data()[4999], 5000);
  // Capacity requests above the limit are cut at Init.
  buffer.Init(48000, 1, 100000, 10);
  EXPECT_EQ(buffer.capacity(), NBRAudioSyncBuffer::kMaxCapacity);
}

TEST(AudioSyncBufferTest, PopsWholeFramesInOrder) {
  NBRAudioSyncBuffer buffer;
  buffer.Init(48000, 2, 5760, 10);
  auto block = Ramp(959);
  buffer.Append(block.data(), 959);
  std::vector<int16_t> frame(960, -1);
  EXPECT_EQ(buffer.PopFrame(frame.data()), 0u);
  EXPECT_EQ(frame[0], -1);
  auto more = Ramp(1000, 960);
  buffer.Append(more.data(), 1000);
  EXPECT_EQ(buffer.PopFrame(frame.data()), 960u);
  EXPECT_EQ(frame[0], 1);
  EXPECT_EQ(frame[959], 960);
  EXPECT_EQ(buffer.count(), 999u);
  EXPECT_EQ(buffer.data()[0], 961);
  EXPECT_EQ(buffer.PopFrame(nullptr), 960u);
  EXPECT_EQ(buffer.count(), 39u);
}

TEST(AudioSyncBufferTest, MutedPopsSilenceAndStillConsumes) {
  NBRAudioSyncBuffer buffer;
  buffer.Init(48000, 2, 5760, 10);
  auto block = Ramp(1920);
  buffer.Append(block.data(), 1920);
  buffer.set_muted(true);
  std::vector<int16_t> frame(960, -1);
  EXPECT_EQ(buffer.PopFrame(frame.data()), 960u);
  for (int16_t s : frame) {
    ASSERT_EQ(s, 0);
  }
  EXPECT_EQ(buffer.count(), 960u);
  buffer.set_muted(false);
  EXPECT_EQ(buffer.PopFrame(frame.data()), 960u);
  EXPECT_EQ(frame[0], 961);
}

TEST(AudioSyncBufferTest, IgnoresEmptyAppends) {
  NBRAudioSyncBuffer buffer;
  buffer.Init(16000, 1, 320, 10);
  buffer.Append(nullptr, 100);
  int16_t s = 1;
  buffer.Append(&s, 0);
  buffer.Append(&s, -5);
  EXPECT_EQ(buffer.count(), 0u);
  EXPECT_EQ(buffer.play_timestamp(), 0u);
}

}  // namespace nbr_audio_sync_buffer_test
}  // namespace nbr
