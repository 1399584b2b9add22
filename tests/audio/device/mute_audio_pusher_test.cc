#include "audio/device/mac/mute_audio_pusher.h"
#include "audio/device/mac/null_audio_poller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "base/rtc/thread.h"
#include "tests/audio/device/device_test_clock.h"

namespace vexo {
namespace {

class FakeDeviceTestInput : public AudioInputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t spc,
                                  size_t,
                                  size_t channels,
                                  uint32_t rate,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool first) override {
    const int16_t* s = static_cast<const int16_t*>(samples);
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < spc * channels; ++i)
      non_zero = non_zero || s[i] != 0;
    blocks.push_back({spc, channels, rate});
    any_first = any_first || first;
    cv.notify_all();
    return 0;
  }
  void on_recording_state(bool) override {}
  struct Block {
    size_t spc;
    size_t channels;
    uint32_t rate;
  };
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<Block> blocks;
  bool non_zero = false;
  bool any_first = false;
};

class FakeDeviceTestOutput : public AudioOutputTransport {
 public:
  int32_t FillPlayoutData(size_t spc,
                          size_t,
                          size_t channels,
                          uint32_t,
                          void*,
                          size_t& out,
                          int64_t*,
                          int64_t*,
                          bool) override {
    pulls.push_back(spc);
    out = spc * channels;
    return 0;
  }
  void on_playout_state(bool) override {}
  std::vector<size_t> pulls;
};

class FakeDeviceTestObserver : public AudioDeviceBufferObserver {
 public:
  void on_first_recorded_data(int64_t) override { ++first_recorded; }
  void on_recording_no_callback(int32_t) override {}
  void on_first_playout_data(int64_t) override {}
  void on_playout_no_callback(int32_t) override {}
  int first_recorded = 0;
};

TEST(MuteAudioPusherTest, PushesSilentBlocksThatAreNotRealData) {
  FakeDeviceTestObserver observer;
  AudioDeviceBuffer buffer(&observer);
  FakeDeviceTestInput input;
  buffer.attach_audio_input(&input);
  AudioDeviceParameters config;
  config.record_sample_rate = 16000;
  config.record_channels = 2;
  buffer.MarkRecordingStart();
  {
    MuteAudioPusher pusher(&buffer, &config);
    EXPECT_EQ(16000, buffer.RecordingSampleRate());
    EXPECT_EQ(2u, buffer.RecordingChannels());
    std::unique_lock<std::mutex> lock(input.mutex);
    ASSERT_TRUE(input.cv.wait_for(lock, std::chrono::seconds(10),
                                  [&] { return input.blocks.size() >= 3; }));
  }
  std::lock_guard<std::mutex> lock(input.mutex);
  EXPECT_FALSE(input.non_zero);
  EXPECT_FALSE(input.any_first);
  EXPECT_EQ(0, observer.first_recorded);
  EXPECT_EQ(160u, input.blocks[0].spc);
  EXPECT_EQ(2u, input.blocks[0].channels);
  EXPECT_EQ(16000u, input.blocks[0].rate);
}

TEST(NullAudioPollerTest, PullsTenMillisecondsEveryTenMilliseconds) {
  device_test::ManualDeviceClock clock;
  rtc::Thread* thread = rtc::Thread::Current();
  FakeDeviceTestObserver observer;
  AudioDeviceBuffer buffer(&observer);
  FakeDeviceTestOutput output;
  buffer.attach_audio_output(&output);
  AudioDeviceParameters config;
  config.playout_sample_rate = 48000;
  config.playout_channels = 1;
  {
    NullAudioPoller poller(&buffer, &config);
    EXPECT_EQ(48000, buffer.PlayoutSampleRate());
    for (int i = 0; i < 3; ++i) {
      clock.AdvanceMs(10);
      thread->ProcessMessages(0);
    }
    EXPECT_EQ((std::vector<size_t>{480, 480, 480}), output.pulls);
  }
  clock.AdvanceMs(50);
  thread->ProcessMessages(0);
  EXPECT_EQ(3u, output.pulls.size());  // stopped with the poller
}

}  // namespace
}  // namespace vexo
