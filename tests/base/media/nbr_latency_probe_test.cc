#include "base/media/nbr_latency_probe.h"

#include <thread>
#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace latency_probe {
namespace {

std::vector<int16_t> Block(int16_t level, size_t first_loud = 0) {
  std::vector<int16_t> block(480, 0);
  for (size_t i = first_loud; i < block.size(); ++i)
    block[i] = (i % 2) ? level : static_cast<int16_t>(-level);
  return block;
}

TEST(NbrLatencyProbeTest, RecordsPacketsOnlyWhileStarted) {
  NotePacket(Stage::kEncoderOutput, 1);
  ASSERT_TRUE(Start(16, 1000));
  NotePacket(Stage::kEncoderOutput, 960);
  NotePacket(Stage::kJitterBufferInput, 960);
  const std::vector<Event> events = Stop();
  NotePacket(Stage::kJitterBufferOutput, 960);
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(Stage::kEncoderOutput, events[0].stage);
  EXPECT_EQ(960u, events[0].value);
  EXPECT_EQ(Stage::kJitterBufferInput, events[1].stage);
  EXPECT_LE(events[0].time_ns, events[1].time_ns);
  EXPECT_TRUE(Stop().empty());
  EXPECT_FALSE(Recording());
}

TEST(NbrLatencyProbeTest, NotesOnlyOnsetsOfLoudBlocksPerStage) {
  ASSERT_TRUE(Start(16, 1000));
  const std::vector<int16_t> quiet = Block(100);
  const std::vector<int16_t> loud = Block(8000, 120);
  NoteBlock(Stage::kCapture, quiet.data(), quiet.size());
  NoteBlock(Stage::kCapture, loud.data(), loud.size());  // onset
  NoteBlock(Stage::kCapture, loud.data(), loud.size());  // still loud
  NoteBlock(Stage::kPlayout, loud.data(), loud.size());  // own state
  NoteBlock(Stage::kCapture, quiet.data(), quiet.size());
  NoteBlock(Stage::kCapture, loud.data(), loud.size());  // onset again
  NoteBlock(Stage::kCapture, nullptr, 480);              // ignored
  NoteBlock(Stage::kCapture, quiet.data(), 0);           // ignored
  const std::vector<Event> events = Stop();
  ASSERT_EQ(3u, events.size());
  EXPECT_EQ(Stage::kCapture, events[0].stage);
  EXPECT_EQ(120u, events[0].value);  // where the loud samples start
  EXPECT_EQ(Stage::kPlayout, events[1].stage);
  EXPECT_EQ(Stage::kCapture, events[2].stage);
}

TEST(NbrLatencyProbeTest, RestartForgetsLoudnessAndEvents) {
  const std::vector<int16_t> loud = Block(8000);
  ASSERT_TRUE(Start(16, 1000));
  NoteBlock(Stage::kEncoderInput, loud.data(), loud.size());
  ASSERT_TRUE(Start(16, 1000));
  NoteBlock(Stage::kEncoderInput, loud.data(), loud.size());
  EXPECT_EQ(1u, Stop().size());
}

TEST(NbrLatencyProbeTest, RefusesBadLimitsAndDropsEventsPastTheLimit) {
  EXPECT_FALSE(Start(0, 1000));
  EXPECT_FALSE(Start(kMaxEvents + 1, 1000));
  EXPECT_FALSE(Start(4, -1));
  EXPECT_FALSE(Recording());
  ASSERT_TRUE(Start(2, 1000));
  EXPECT_FALSE(Start(0, 1000));
  EXPECT_TRUE(Recording());  // a refused start leaves the recording running
  for (uint32_t i = 0; i < 5; ++i)
    NotePacket(Stage::kEncoderOutput, i);
  const std::vector<Event> events = Stop();
  ASSERT_EQ(2u, events.size());
  EXPECT_EQ(0u, events[0].value);
  EXPECT_EQ(1u, events[1].value);
}

TEST(NbrLatencyProbeTest, ThreadsNoteWhileAnotherStops) {
  ASSERT_TRUE(Start(1000, 1000));
  const std::vector<int16_t> loud = Block(8000);
  const std::vector<int16_t> quiet = Block(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (uint32_t i = 0; i < 2000; ++i) {
        NotePacket(Stage::kJitterBufferInput, i);
        const std::vector<int16_t>& b = (i + t) % 2 ? loud : quiet;
        NoteBlock(Stage::kPlayout, b.data(), b.size());
      }
    });
  }
  const std::vector<Event> events = Stop();
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_LE(events.size(), 1000u);
  EXPECT_TRUE(Stop().empty());
}

}  // namespace
}  // namespace latency_probe
}  // namespace nbr
