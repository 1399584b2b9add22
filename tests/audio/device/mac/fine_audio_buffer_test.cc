#include "audio/device/mac/fine_audio_buffer.h"

#include <stdint.h>

#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

// A device buffer whose playout blocks count up sample by sample (so order
// and loss are visible) and which records every block it is handed.
class ScriptedDeviceBuffer : public AudioDeviceBuffer {
 public:
  ScriptedDeviceBuffer(int32_t rate, size_t channels)
      : AudioDeviceBuffer(nullptr) {
    SetPlayoutSampleRate(rate);
    SetRecordingSampleRate(rate);
    SetPlayoutChannels(channels);
    SetRecordingChannels(channels);
  }

  int32_t PullPlayoutData(size_t samples_per_channel,
                          int64_t* timing) override {
    ++requests;
    last_timing = timing;
    if (fail_on_request == requests)
      return 0;
    requested_ = samples_per_channel;
    return static_cast<int32_t>(samples_per_channel);
  }
  int32_t CopyPlayoutData(int16_t* destination) override {
    const size_t n = requested_ * PlayoutChannels();
    for (size_t i = 0; i < n; ++i)
      destination[i] = next_sample++;
    return static_cast<int32_t>(requested_);
  }
  int32_t StoreRecordedSamples(const int16_t* samples,
                               size_t samples_per_channel) override {
    stored.emplace_back(samples,
                        samples + samples_per_channel * RecordingChannels());
    return 0;
  }
  void SetDelays(int32_t playout, int32_t record) override {
    delays.emplace_back(playout, record);
  }
  int32_t PushRecordedData(bool real_data) override {
    pushes_real += real_data ? 1 : 0;
    return 0;
  }

  int requests = 0;
  int fail_on_request = -1;
  int64_t* last_timing = nullptr;
  int16_t next_sample = 1;
  std::vector<std::vector<int16_t>> stored;
  std::vector<std::pair<int32_t, int32_t>> delays;
  int pushes_real = 0;

 private:
  size_t requested_ = 0;
};

std::vector<int16_t> Ramp(int16_t first, size_t count) {
  std::vector<int16_t> v(count);
  for (size_t i = 0; i < count; ++i)
    v[i] = static_cast<int16_t>(first + static_cast<int16_t>(i));
  return v;
}

TEST(FineAudioBufferTest, SamplesPer10MsFollowRate) {
  const struct {
    int32_t rate;
    uint64_t per_10ms;
  } cases[] = {{48000, 480}, {44100, 441}, {16000, 160}, {8000, 80}};
  for (const auto& c : cases) {
    ScriptedDeviceBuffer device(c.rate, 1);
    FineAudioBuffer fine(&device);
    EXPECT_EQ(c.per_10ms, fine.playout_samples_per_channel_10ms()) << c.rate;
    EXPECT_EQ(c.per_10ms, fine.record_samples_per_channel_10ms()) << c.rate;
  }
}

// 48 kHz stereo, 512-frame callbacks: two blocks then one per call, with the
// cache shrinking by 64 samples each time, and the samples continuous.
TEST(FineAudioBufferTest, PlayoutWorkedExampleKeepsSamplesContinuous) {
  ScriptedDeviceBuffer device(48000, 2);
  FineAudioBuffer fine(&device);
  const struct {
    int requests_after;
    size_t cached_after;
  } steps[] = {{2, 896}, {3, 832}, {4, 768}};
  std::vector<int16_t> out(1024);
  int16_t expected_first = 1;
  for (const auto& s : steps) {
    int64_t timing = 0;
    fine.PullPlayoutSamples(out.data(), out.size(), 30, &timing);
    EXPECT_EQ(s.requests_after, device.requests);
    EXPECT_EQ(s.cached_after, fine.playout_cache_size());
    EXPECT_EQ(&timing, device.last_timing);
    EXPECT_EQ(Ramp(expected_first, 1024), out);
    expected_first = static_cast<int16_t>(expected_first + 1024);
  }
}

TEST(FineAudioBufferTest, PlayoutExactBlockAndEmptyRequest) {
  ScriptedDeviceBuffer device(48000, 1);
  FineAudioBuffer fine(&device);
  std::vector<int16_t> out(480);
  fine.PullPlayoutSamples(out.data(), 480, 30, nullptr);
  EXPECT_EQ(1, device.requests);
  EXPECT_EQ(0u, fine.playout_cache_size());
  EXPECT_EQ(Ramp(1, 480), out);

  fine.PullPlayoutSamples(out.data(), 0, 30, nullptr);
  EXPECT_EQ(1, device.requests);
}

TEST(FineAudioBufferTest, FailedBlockGivesSilenceAndKeepsEarlierBlocks) {
  ScriptedDeviceBuffer device(48000, 1);
  FineAudioBuffer fine(&device);
  device.fail_on_request = 3;
  std::vector<int16_t> out(1200, 7);
  fine.PullPlayoutSamples(out.data(), out.size(), 30, nullptr);
  EXPECT_EQ(std::vector<int16_t>(1200, 0), out);
  EXPECT_EQ(960u, fine.playout_cache_size());

  // The two cached blocks serve the next request first.
  fine.PullPlayoutSamples(out.data(), out.size(), 30, nullptr);
  EXPECT_EQ(Ramp(1, 1200), out);
  EXPECT_EQ(4, device.requests);
}

TEST(FineAudioBufferTest, RecordDeliversWholeBlocksInOrder) {
  ScriptedDeviceBuffer device(16000, 2);  // block of 320 samples
  FineAudioBuffer fine(&device);
  const std::vector<int16_t> first = Ramp(1, 300);
  fine.PushRecordedSamples(first.data(), first.size(), 30);
  EXPECT_TRUE(device.stored.empty());

  // Brings the cache to two and a half blocks: two go out, half stays.
  const std::vector<int16_t> second = Ramp(301, 500);
  fine.PushRecordedSamples(second.data(), second.size(), 30);
  ASSERT_EQ(2u, device.stored.size());
  EXPECT_EQ(Ramp(1, 320), device.stored[0]);
  EXPECT_EQ(Ramp(321, 320), device.stored[1]);
  EXPECT_EQ(160u, fine.record_cache_size());
  EXPECT_EQ(2, device.pushes_real);

  // A record-only instance passes a playout delay of 0.
  for (const auto& d : device.delays)
    EXPECT_EQ(std::make_pair(0, 30), d);

  const std::vector<int16_t> third = Ramp(801, 160);
  fine.PushRecordedSamples(third.data(), third.size(), 30);
  ASSERT_EQ(3u, device.stored.size());
  EXPECT_EQ(Ramp(641, 320), device.stored[2]);
  EXPECT_EQ(0u, fine.record_cache_size());
}

TEST(FineAudioBufferTest, RecordCarriesLatestPlayoutDelay) {
  ScriptedDeviceBuffer device(8000, 1);
  FineAudioBuffer fine(&device);
  std::vector<int16_t> out(80);
  fine.PullPlayoutSamples(out.data(), out.size(), 42, nullptr);
  const std::vector<int16_t> in = Ramp(1, 80);
  fine.PushRecordedSamples(in.data(), in.size(), 30);
  ASSERT_EQ(1u, device.delays.size());
  EXPECT_EQ(std::make_pair(42, 30), device.delays[0]);
}

TEST(FineAudioBufferTest, CacheGrowsByHalfAndClearingKeepsCapacity) {
  ScriptedDeviceBuffer device(8000, 1);  // block of 80 samples
  FineAudioBuffer fine(&device);
  const std::vector<int16_t> in = Ramp(1, 60);
  fine.PushRecordedSamples(in.data(), 60, 30);
  EXPECT_EQ(60u, fine.record_cache_capacity());
  fine.PushRecordedSamples(in.data(), 10, 30);
  EXPECT_EQ(90u, fine.record_cache_capacity());  // 60 + 60 / 2 > 70
  fine.ClearRecordCache();
  EXPECT_EQ(0u, fine.record_cache_size());
  EXPECT_EQ(90u, fine.record_cache_capacity());
}

// A format without a block is refused instead of looping forever.
TEST(FineAudioBufferTest, ZeroBlockIsRefused) {
  const struct {
    int32_t rate;
    size_t channels;
  } cases[] = {{99, 1}, {48000, 0}};
  for (const auto& c : cases) {
    ScriptedDeviceBuffer device(c.rate, c.channels);
    FineAudioBuffer fine(&device);
    std::vector<int16_t> out(64, 5);
    fine.PullPlayoutSamples(out.data(), out.size(), 30, nullptr);
    EXPECT_EQ(std::vector<int16_t>(64, 0), out);
    EXPECT_EQ(0, device.requests);
    fine.PushRecordedSamples(out.data(), out.size(), 30);
    EXPECT_TRUE(device.stored.empty());
    EXPECT_EQ(0u, fine.record_cache_size());
  }
}

}  // namespace
}  // namespace vexo
