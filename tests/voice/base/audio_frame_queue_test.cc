#include "voice/base/audio_frame_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "voice/base/voice_log.h"

namespace nimbra {
namespace {

using nbr::NBRAudioFrame;

NBRAudioFrame QueueFrame(int16_t value,
                         size_t samples_per_channel,
                         int32_t rate,
                         size_t channels) {
  std::vector<int16_t> s(samples_per_channel * channels, value);
  NBRAudioFrame frame;
  EXPECT_TRUE(frame.UpdateData(s.data(), s.size() * 2, NBRAudioFrame::kInt16,
                               rate, channels));
  frame.set_timestamp(static_cast<uint32_t>(value));
  return frame;
}

TEST(AudioFrameQueueTest, FullQueueRestartsEmpty) {
  AudioFrameQueue queue(3);
  for (int16_t v = 1; v <= 4; ++v) {
    NBRAudioFrame f = QueueFrame(v, 160, 16000, 1);
    ASSERT_EQ(queue.Push(&f), 0);
  }
  EXPECT_EQ(queue.size(), 1u);
  NBRAudioFrame out;
  ASSERT_EQ(queue.Pop(&out), 0);
  EXPECT_FALSE(queue.underrun());
  EXPECT_EQ(out.timestamp(), 4u);
  EXPECT_EQ(out.data()[159], 4);
  EXPECT_EQ(queue.Push(nullptr), -1);
  EXPECT_EQ(queue.Pop(nullptr), -1);
}

TEST(AudioFrameQueueTest, FramesComeOutOldestFirstAsCopies) {
  AudioFrameQueue queue(8);
  NBRAudioFrame a = QueueFrame(1, 480, 48000, 2);
  NBRAudioFrame b = QueueFrame(2, 160, 16000, 1);
  queue.Push(&a);
  queue.Push(&b);
  a.mutable_data()[0] = 99;  // the queue holds its own copy
  NBRAudioFrame out;
  queue.Pop(&out);
  EXPECT_EQ(out.data()[0], 1);
  EXPECT_EQ(out.num_channels(), 2u);
  queue.Pop(&out);
  EXPECT_EQ(out.sample_rate_hz(), 16000);
  EXPECT_EQ(out.samples_per_channel(), 160u);
  EXPECT_EQ(queue.size(), 0u);
}

// The frames sit in a ring of reused slots: the order holds across the wrap,
// and a slot that held a larger frame hands out exactly the smaller one.
TEST(AudioFrameQueueTest, RingKeepsOrderAndFormatAcrossTheWrap) {
  AudioFrameQueue queue(3);
  NBRAudioFrame out;
  const struct {
    int16_t value;
    size_t samples;
    int32_t rate;
    size_t channels;
  } kFrames[] = {{1, 480, 48000, 2}, {2, 480, 48000, 2}, {3, 160, 16000, 1},
                 {4, 80, 8000, 1},   {5, 441, 44100, 1}, {6, 320, 32000, 2}};
  // Pushes 1 and 2, pops 1; pushes 3 (into the slot frame 1 left, which is
  // larger) and 4 (the ring grows behind a wrapped head), pops 2, 3, 4; then
  // 5 goes into a slot that held a larger frame and 6 into one that grows.
  const int kSteps[] = {+1, +1, -1, +1, +1, -1, -1, -1, +1, +1, -1, -1};
  size_t pushed = 0;
  size_t popped = 0;
  for (int step : kSteps) {
    if (step > 0) {
      const auto& f = kFrames[pushed++];
      NBRAudioFrame frame = QueueFrame(f.value, f.samples, f.rate, f.channels);
      ASSERT_EQ(queue.Push(&frame), 0);
      continue;
    }
    const auto& f = kFrames[popped++];
    ASSERT_EQ(queue.Pop(&out), 0);
    EXPECT_FALSE(queue.underrun());
    EXPECT_EQ(out.timestamp(), static_cast<uint32_t>(f.value));
    EXPECT_EQ(out.sample_rate_hz(), f.rate);
    EXPECT_EQ(out.num_channels(), f.channels);
    ASSERT_EQ(out.samples_per_channel(), f.samples);
    EXPECT_EQ(out.data()[0], f.value);
    EXPECT_EQ(out.data()[f.samples * f.channels - 1], f.value);
  }
  EXPECT_EQ(queue.size(), 0u);
  ASSERT_EQ(queue.Pop(&out), 0);
  EXPECT_TRUE(queue.underrun());
}

// A capacity of 0 behaves as 1: every push replaces the frame held.
TEST(AudioFrameQueueTest, CapacityZeroKeepsTheLastFrame) {
  AudioFrameQueue queue(0);
  for (int16_t v = 1; v <= 3; ++v) {
    NBRAudioFrame f = QueueFrame(v, 160, 16000, 1);
    ASSERT_EQ(queue.Push(&f), 0);
    EXPECT_EQ(queue.size(), 1u);
  }
  NBRAudioFrame out;
  ASSERT_EQ(queue.Pop(&out), 0);
  EXPECT_EQ(out.timestamp(), 3u);
}

TEST(AudioFrameQueueTest, SilenceFollowsTheConfiguredFormat) {
  struct Case {
    const char* name;
    size_t samples_per_channel;
    int32_t rate;
    size_t channels;
  };
  const Case cases[] = {
      {"default", 160, 16000, 1},
      {"48 kHz stereo", 480, 48000, 2},
      // 3840 octets: twice the Part's fixed 1920-octet silence source.
      {"48 kHz 4 channels", 480, 48000, 4},
      {"96 kHz 3 channels", 960, 96000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AudioFrameQueue queue(4);
    NBRAudioFrame stale = QueueFrame(5, 160, 16000, 1);
    queue.Push(&stale);
    if (c.rate != 16000)
      ASSERT_EQ(queue.Configure(c.samples_per_channel, c.rate, c.channels), 0);
    else
      queue.Pop(&stale);  // the default format: empty the queue by popping
    EXPECT_EQ(queue.size(), 0u) << "Configure drops queued frames";
    NBRAudioFrame out = QueueFrame(7, 1920, 48000, 4);  // old contents to clear
    ASSERT_EQ(queue.Pop(&out), 0);
    EXPECT_TRUE(queue.underrun());
    EXPECT_EQ(out.sample_rate_hz(), c.rate);
    EXPECT_EQ(out.num_channels(), c.channels);
    ASSERT_EQ(out.samples_per_channel(), c.samples_per_channel);
    for (size_t i = 0; i < c.samples_per_channel * c.channels; ++i)
      ASSERT_EQ(out.data()[i], 0) << i;
  }
}

TEST(AudioFrameQueueTest, ConfigureRefusesFormatsAFrameCannotCarry) {
  const VoiceLogHandler saved = *GetVoiceLogHandler();
  *GetVoiceLogHandler() = nullptr;
  AudioFrameQueue queue(2);
  ASSERT_EQ(queue.Configure(480, 48000, 2), 0);
  EXPECT_EQ(queue.Configure(480, 11025, 2), -1);
  EXPECT_EQ(queue.Configure(480, 48000, 5), -1);
  EXPECT_EQ(queue.Configure(0, 48000, 2), -1);
  EXPECT_EQ(queue.Configure(1921, 192000, 4), -1);
  EXPECT_EQ(queue.Configure(SIZE_MAX / 2, 48000, 4), -1);
  NBRAudioFrame out;
  queue.Pop(&out);
  EXPECT_EQ(out.samples_per_channel(), 480u);  // the last accepted format
  EXPECT_EQ(out.num_channels(), 2u);
  EXPECT_EQ(queue.Configure(1920, 192000, 4), 0);
  *GetVoiceLogHandler() = saved;
}

// Render threads push while the capture thread pops and reconfigures; run
// under ThreadSanitizer to check the locking.
TEST(AudioFrameQueueTest, PushPopAndConfigureFromSeveralThreads) {
  AudioFrameQueue queue(16);
  std::atomic<bool> stop{false};
  std::vector<std::thread> pushers;
  for (int t = 0; t < 3; ++t) {
    pushers.emplace_back([&queue, t] {
      NBRAudioFrame f = QueueFrame(static_cast<int16_t>(t + 1), 480, 48000, 2);
      for (int i = 0; i < 500; ++i)
        queue.Push(&f);
    });
  }
  std::thread popper([&] {
    NBRAudioFrame out;
    int pops = 0;
    while (!stop.load()) {
      queue.Pop(&out);
      const bool underrun = queue.underrun();
      if (!underrun) {
        EXPECT_EQ(out.samples_per_channel(), 480u);
        EXPECT_EQ(out.data()[959], out.data()[0]);
      }
      if (++pops % 97 == 0)
        queue.Configure(480, 48000, 2);
    }
  });
  for (std::thread& t : pushers)
    t.join();
  stop = true;
  popper.join();
  EXPECT_LE(queue.size(), 16u);
}

}  // namespace
}  // namespace nimbra
