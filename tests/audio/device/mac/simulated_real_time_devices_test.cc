// The AudioUnit devices over simulated units that a clock drives: capture
// read from a WAV file, playout written to one; on the manual clock sample
// by sample, and in real time end to end.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/audio_device_buffer.h"
#include "audio/device/audio_device_event_observer.h"
#include "audio/device/mac/audio_record_au_mac.h"
#include "audio/device/mac/audio_render_au_mac.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_message.h"
#include "tests/audio/device/simulated_core_audio_hal.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace {

using device_test::SimulatedCoreAudioHal;

class ClockedInput : public AudioInputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t samples_per_channel,
                                  size_t,
                                  size_t channels,
                                  uint32_t,
                                  uint32_t,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool) override {
    const auto* s = static_cast<const int16_t*>(samples);
    std::lock_guard<std::mutex> lock(mutex);
    received.insert(received.end(), s, s + samples_per_channel * channels);
    ++blocks;
    return 0;
  }
  void on_recording_state(bool) override {}
  std::mutex mutex;
  std::vector<int16_t> received;
  int blocks = 0;
};

class ClockedOutput : public AudioOutputTransport {
 public:
  int32_t FillPlayoutData(size_t samples_per_channel,
                          size_t,
                          size_t channels,
                          uint32_t,
                          void* buffer,
                          size_t& samples_out,
                          int64_t*,
                          int64_t*,
                          bool) override {
    auto* out = static_cast<int16_t*>(buffer);
    samples_out = samples_per_channel * channels;
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = 0; i < samples_out; ++i)
      out[i] = static_cast<int16_t>(given.size() + i);
    given.insert(given.end(), out, out + samples_out);
    cv.notify_all();
    return 0;
  }
  void on_playout_state(bool) override {}
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<int16_t> given;
};

class QuietSink : public AudioDeviceEventObserver {
 public:
  void on_event(int32_t, int32_t, std::unique_ptr<nbr::NBRMessage>&) override {}
};

class SimulatedRealTimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir_buffer = vexo_test::TempRoot() + "/vexo_simclock_XXXXXX";
    char* dir = dir_buffer.data();
    ASSERT_NE(nullptr, mkdtemp(dir));
    dir_ = dir;
    hal_.AddDevice(SimulatedCoreAudioHal::MakeDevice(10, "mic", "Mic", 2, 0));
    hal_.AddDevice(
        SimulatedCoreAudioHal::MakeDevice(20, "speaker", "Speaker", 0, 2));
    buffer_.attach_audio_input(&input_);
    buffer_.attach_audio_output(&output_);
  }
  void TearDown() override {
    hal_.StopRealTimeClock();
    std::string command = "rm -rf " + dir_;
    (void)system(command.c_str());
  }

  std::string dir_;
  SimulatedCoreAudioHal hal_;
  QuietSink sink_;
  AudioDeviceParameters config_;
  AudioDeviceBuffer buffer_{nullptr};
  ClockedInput input_;
  ClockedOutput output_;
};

TEST_F(SimulatedRealTimeTest, CaptureFromWavOnTheManualClock) {
  // 0.3 s of a 440 Hz stereo tone, made by sox.
  const std::string wav = dir_ + "/tone.wav";
  const std::string command = "sox -n -r 48000 -c 2 -b 16 -e signed-integer " +
                              wav + " synth 0.3 sine 440 vol 0.5";
  ASSERT_EQ(0, system(command.c_str())) << "sox missing?";
  std::vector<int16_t> tone;
  int rate = 0;
  size_t channels = 0;
  ASSERT_TRUE(SimulatedCoreAudioHal::ReadWav(wav, &tone, &rate, &channels));
  ASSERT_EQ(48000, rate);
  ASSERT_EQ(2u, channels);
  ASSERT_TRUE(hal_.LoadCaptureWav(wav));

  AudioRecordAUMac recorder(&config_, &sink_, std::make_shared<CoreAudioApi>());
  recorder.attach_audio_buffer(&buffer_);
  ASSERT_EQ(0, recorder.set_device(1, "10"));
  ASSERT_EQ(0, recorder.start(1));
  hal_.AdvanceClock(100);  // ten 480-frame callbacks
  EXPECT_EQ(10, input_.blocks);
  hal_.AdvanceClock(5);  // half a callback owed: nothing yet
  EXPECT_EQ(10, input_.blocks);
  hal_.AdvanceClock(5);
  EXPECT_EQ(11, input_.blocks);
  ASSERT_EQ(0, recorder.stop(1));
  hal_.AdvanceClock(100);  // stopped units owe nothing
  EXPECT_EQ(11, input_.blocks);
  ASSERT_EQ(11u * 960, input_.received.size());
  EXPECT_EQ(std::vector<int16_t>(tone.begin(), tone.begin() + 11 * 960),
            input_.received);
}

TEST_F(SimulatedRealTimeTest, PlayoutToWavInRealTime) {
  const std::string wav = dir_ + "/played.wav";
  ASSERT_TRUE(hal_.StartPlayoutWav(wav, 48000, 2));
  AudioRenderAUMac renderer(&config_, &sink_, std::make_shared<CoreAudioApi>());
  renderer.attach_audio_buffer(&buffer_);
  ASSERT_EQ(0, renderer.set_device(0, "20"));
  ASSERT_EQ(0, renderer.start(0));
  hal_.StartRealTimeClock(10);
  {
    // 0.2 s of playout, paced by the real-time clock (bounded wait).
    std::unique_lock<std::mutex> lock(output_.mutex);
    ASSERT_TRUE(output_.cv.wait_for(lock, std::chrono::seconds(10), [&] {
      return output_.given.size() >= 20u * 960;
    }));
  }
  hal_.StopRealTimeClock();
  ASSERT_EQ(0, renderer.stop(0));
  hal_.FinishPlayoutWav();
  std::vector<int16_t> played;
  int rate = 0;
  size_t channels = 0;
  ASSERT_TRUE(SimulatedCoreAudioHal::ReadWav(wav, &played, &rate, &channels));
  EXPECT_EQ(48000, rate);
  EXPECT_EQ(2u, channels);
  // Every sample the transport gave was played, in order.
  std::lock_guard<std::mutex> lock(output_.mutex);
  ASSERT_GE(played.size(), 20u * 960);
  ASSERT_LE(played.size(), output_.given.size());
  EXPECT_EQ(std::vector<int16_t>(output_.given.begin(),
                                 output_.given.begin() + played.size()),
            played);
}

}  // namespace
}  // namespace vexo
