#include "audio/device/audio_device_buffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "base/rtc/thread.h"
#include "tests/audio/device/device_test_clock.h"

namespace vexo {
namespace {

class BufferTestInput : public AudioInputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t samples_per_channel,
                                  size_t bytes_per_frame,
                                  size_t channels,
                                  uint32_t sample_rate,
                                  uint32_t total_delay_ms,
                                  int32_t,
                                  uint32_t,
                                  bool key_pressed,
                                  uint32_t&,
                                  bool first) override {
    const int16_t* s = static_cast<const int16_t*>(samples);
    last.assign(s, s + samples_per_channel * channels);
    last_spc = samples_per_channel;
    last_bpf = bytes_per_frame;
    last_rate = sample_rate;
    last_delay = total_delay_ms;
    last_key = key_pressed;
    firsts.push_back(first);
    return result;
  }
  void on_recording_state(bool started) override { states.push_back(started); }

  std::vector<int16_t> last;
  size_t last_spc = 0;
  size_t last_bpf = 0;
  uint32_t last_rate = 0;
  uint32_t last_delay = 0;
  bool last_key = false;
  std::vector<bool> firsts;
  std::vector<bool> states;
  int32_t result = 0;
};

class BufferTestOutput : public AudioOutputTransport {
 public:
  int32_t FillPlayoutData(size_t samples_per_channel,
                          size_t,
                          size_t channels,
                          uint32_t,
                          void* buffer,
                          size_t& samples_out,
                          int64_t* elapsed_time_ms,
                          int64_t*,
                          bool first) override {
    int16_t* out = static_cast<int16_t*>(buffer);
    for (size_t i = 0; i < samples_per_channel * channels; ++i)
      out[i] = static_cast<int16_t>(next++);
    samples_out = samples_per_channel * channels;
    *elapsed_time_ms = 42;
    firsts.push_back(first);
    return 0;
  }
  void on_playout_state(bool started) override { states.push_back(started); }

  int16_t next = 1;
  std::vector<bool> firsts;
  std::vector<bool> states;
};

class BufferTestObserver : public AudioDeviceBufferObserver {
 public:
  void on_first_recorded_data(int64_t ms) override { first_rec.push_back(ms); }
  void on_recording_no_callback(int32_t p) override { rec_nocb.push_back(p); }
  void on_first_playout_data(int64_t ms) override { first_play.push_back(ms); }
  void on_playout_no_callback(int32_t p) override { play_nocb.push_back(p); }

  std::vector<int64_t> first_rec, first_play;
  std::vector<int32_t> rec_nocb, play_nocb;
};

// The checks are posted to the calling thread's queue: the test's own
// (main) thread, run with ProcessMessages(0) after moving the clock.
class AudioDeviceBufferTest : public ::testing::Test {
 protected:
  AudioDeviceBufferTest() : thread_(rtc::Thread::Current()) {}
  ~AudioDeviceBufferTest() override {
    buffer_.reset();
    thread_->ProcessMessages(0);
  }
  void RunFor(int64_t ms) {
    clock_.AdvanceMs(ms);
    thread_->ProcessMessages(0);
  }

  device_test::ManualDeviceClock clock_;
  rtc::Thread* thread_;
  BufferTestObserver observer_;
  std::unique_ptr<AudioDeviceBuffer> buffer_ =
      std::make_unique<AudioDeviceBuffer>(&observer_);
};

TEST_F(AudioDeviceBufferTest, RecordedBlockReachesTransportWithFormat) {
  BufferTestInput input;
  buffer_->attach_audio_input(&input);
  buffer_->SetRecordingSampleRate(48000);
  buffer_->SetRecordingChannels(2);
  buffer_->SetDelays(30, 12);
  buffer_->SetKeyPressed(true);
  std::vector<int16_t> block(960);
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<int16_t>(i * 3 - 700);
  ASSERT_EQ(0, buffer_->StoreRecordedSamples(block.data(), 480));
  EXPECT_EQ(0, buffer_->PushRecordedData(true));
  EXPECT_EQ(block, input.last);
  EXPECT_EQ(480u, input.last_spc);
  EXPECT_EQ(4u, input.last_bpf);
  EXPECT_EQ(48000u, input.last_rate);
  EXPECT_EQ(42u, input.last_delay);
  EXPECT_TRUE(input.last_key);
  // A smaller block afterwards is delivered whole, without stale samples.
  std::vector<int16_t> small(20, 5);
  buffer_->StoreRecordedSamples(small.data(), 10);
  buffer_->PushRecordedData(true);
  EXPECT_EQ(small, input.last);
  buffer_->ZeroRecordedSamples();
  buffer_->PushRecordedData(true);
  EXPECT_EQ(std::vector<int16_t>(20, 0), input.last);
}

TEST_F(AudioDeviceBufferTest, FirstRecordedBlockCountsOnlyRealData) {
  BufferTestInput input;
  buffer_->attach_audio_input(&input);
  buffer_->SetRecordingChannels(1);
  int16_t s[10] = {1};
  buffer_->MarkRecordingStart();
  buffer_->StoreRecordedSamples(s, 10);
  clock_.AdvanceMs(7);
  buffer_->PushRecordedData(false);  // silent pusher block
  EXPECT_TRUE(observer_.first_rec.empty());
  clock_.AdvanceMs(5);
  buffer_->PushRecordedData(true);
  buffer_->PushRecordedData(true);
  EXPECT_EQ(std::vector<int64_t>{12}, observer_.first_rec);
  EXPECT_EQ((std::vector<bool>{false, true, false}), input.firsts);
  // A new start mark re-arms the first-block report.
  buffer_->MarkRecordingStart();
  buffer_->PushRecordedData(true);
  EXPECT_EQ(2u, observer_.first_rec.size());
}

TEST_F(AudioDeviceBufferTest, PlayoutPullFillsAndCopies) {
  BufferTestOutput output;
  buffer_->attach_audio_output(&output);
  buffer_->SetPlayoutSampleRate(16000);
  buffer_->SetPlayoutChannels(2);
  buffer_->MarkPlayoutStart();
  clock_.AdvanceMs(3);
  int64_t elapsed = 0;
  EXPECT_EQ(160, buffer_->PullPlayoutData(160, &elapsed));
  EXPECT_EQ(42, elapsed);
  std::vector<int16_t> copy(320);
  EXPECT_EQ(160, buffer_->CopyPlayoutData(copy.data()));
  for (size_t i = 0; i < copy.size(); ++i)
    ASSERT_EQ(static_cast<int16_t>(i + 1), copy[i]);
  EXPECT_EQ(std::vector<int64_t>{3}, observer_.first_play);
  buffer_->PullPlayoutData(160, nullptr);
  EXPECT_EQ((std::vector<bool>{true, false}), output.firsts);
}

TEST_F(AudioDeviceBufferTest, PlayoutSizeChangeZeroesBlockWithoutTransport) {
  BufferTestOutput output;
  buffer_->attach_audio_output(&output);
  buffer_->SetPlayoutChannels(1);
  buffer_->PullPlayoutData(4, nullptr);
  buffer_->dettach_audio_output();
  // A new size without a transport: the block is zeroed, nothing pulled.
  EXPECT_EQ(0, buffer_->PullPlayoutData(8, nullptr));
  std::vector<int16_t> copy(8, -1);
  EXPECT_EQ(8, buffer_->CopyPlayoutData(copy.data()));
  EXPECT_EQ(std::vector<int16_t>(8, 0), copy);
}

TEST_F(AudioDeviceBufferTest, ZeroChannelsDropsInsteadOfDividing) {
  BufferTestInput input;
  BufferTestOutput output;
  buffer_->attach_audio_input(&input);
  buffer_->attach_audio_output(&output);
  int16_t s[4] = {1, 2, 3, 4};
  buffer_->StoreRecordedSamples(s, 4);
  EXPECT_EQ(0, buffer_->PushRecordedData(true));
  EXPECT_TRUE(input.firsts.empty());
  EXPECT_EQ(0, buffer_->PullPlayoutData(160, nullptr));
  EXPECT_TRUE(output.firsts.empty());
}

struct NoCallbackCase {
  const char* name;
  bool playout;
  bool callback_before_check;
  bool restart_within_check;
  size_t expected_reports;
};

class AudioDeviceBufferNoCallbackTest
    : public AudioDeviceBufferTest,
      public ::testing::WithParamInterface<NoCallbackCase> {};

TEST_P(AudioDeviceBufferNoCallbackTest, CheckFiresOnlyForASilentStart) {
  const NoCallbackCase& c = GetParam();
  BufferTestInput input;
  BufferTestOutput output;
  buffer_->attach_audio_input(&input);
  buffer_->attach_audio_output(&output);
  buffer_->SetRecordingChannels(1);
  buffer_->SetPlayoutChannels(1);
  auto start = [&] {
    if (c.playout) {
      buffer_->MarkPlayoutStart();
      buffer_->StartPlayout();
      buffer_->StartPlayout();  // a second start posts no second check
    } else {
      buffer_->MarkRecordingStart();
      buffer_->StartRecording();
      buffer_->StartRecording();
    }
  };
  start();
  if (c.callback_before_check) {
    RunFor(4999);
    int16_t s[10] = {};
    buffer_->StoreRecordedSamples(s, 10);
    buffer_->PushRecordedData(true);
    buffer_->PullPlayoutData(10, nullptr);
  }
  if (c.restart_within_check) {
    RunFor(2000);
    if (c.playout)
      buffer_->StopPlayout();
    else
      buffer_->StopRecording();
    start();
    RunFor(3001);  // the first check falls due here and is void
    EXPECT_TRUE(observer_.play_nocb.empty());
    EXPECT_TRUE(observer_.rec_nocb.empty());
  }
  RunFor(5001);
  const auto& reports = c.playout ? observer_.play_nocb : observer_.rec_nocb;
  EXPECT_EQ(c.expected_reports, reports.size());
  for (int32_t p : reports)
    EXPECT_EQ(5, p);
  EXPECT_TRUE((c.playout ? observer_.rec_nocb : observer_.play_nocb).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    AudioDeviceBufferNoCallbackTest,
    ::testing::Values(NoCallbackCase{"playout_silent", true, false, false, 1},
                      NoCallbackCase{"playout_called", true, true, false, 0},
                      NoCallbackCase{"playout_restart", true, false, true, 1},
                      NoCallbackCase{"record_silent", false, false, false, 1},
                      NoCallbackCase{"record_called", false, true, false, 0},
                      NoCallbackCase{"record_restart", false, false, true, 1}),
    [](const ::testing::TestParamInfo<NoCallbackCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(AudioDeviceBufferTest, StopBeforeCheckVoidsIt) {
  buffer_->MarkPlayoutStart();
  buffer_->StartPlayout();
  buffer_->StopPlayout();
  RunFor(6000);
  EXPECT_TRUE(observer_.play_nocb.empty());
}

TEST_F(AudioDeviceBufferTest, TransportsSeeStartAndStopOnce) {
  BufferTestInput input;
  BufferTestOutput output;
  buffer_->attach_audio_input(&input);
  buffer_->attach_audio_output(&output);
  buffer_->StopRecording();  // not recording: nothing
  buffer_->StartRecording();
  buffer_->StartRecording();
  buffer_->StopRecording();
  buffer_->StopRecording();
  buffer_->StartPlayout();
  buffer_->StopPlayout();
  EXPECT_EQ((std::vector<bool>{true, false}), input.states);
  EXPECT_EQ((std::vector<bool>{true, false}), output.states);
}

TEST_F(AudioDeviceBufferTest, OnlyZerosFlagClearsAtFirstNonZeroBlock) {
  BufferTestInput input;
  buffer_->attach_audio_input(&input);
  buffer_->SetRecordingChannels(1);
  buffer_->MarkRecordingStart();
  buffer_->StartRecording();
  int16_t zeros[8] = {};
  buffer_->StoreRecordedSamples(zeros, 8);
  buffer_->PushRecordedData(true);
  EXPECT_TRUE(buffer_->recorded_only_zeros());
  int16_t sound[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  buffer_->StoreRecordedSamples(sound, 8);
  buffer_->PushRecordedData(true);
  EXPECT_FALSE(buffer_->recorded_only_zeros());
  buffer_->StopRecording();
  buffer_->StartRecording();  // a new recording starts silent again
  EXPECT_TRUE(buffer_->recorded_only_zeros());
  buffer_->StopRecording();
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// A transport detached by its owner is never called afterwards: the owner
// may free it at once while another thread keeps pushing.
TEST(AudioDeviceBufferTransportTest, DetachedTransportIsNeverCalledAgain) {
  struct Counting : AudioInputTransport {
    int32_t RecordedDataIsAvailable(const void*,
                                    size_t,
                                    size_t,
                                    size_t,
                                    uint32_t,
                                    uint32_t,
                                    int32_t,
                                    uint32_t,
                                    bool,
                                    uint32_t&,
                                    bool) override {
      EXPECT_TRUE(alive);
      ++calls;
      return 0;
    }
    void on_recording_state(bool) override {}
    bool alive = true;
    int calls = 0;
  };
  AudioDeviceBuffer buffer(nullptr);
  buffer.SetRecordingSampleRate(16000);
  buffer.SetRecordingChannels(1);
  std::atomic<bool> stop{false};
  std::thread pusher([&] {
    std::vector<int16_t> block(160, 1);
    while (!stop) {
      buffer.StoreRecordedSamples(block.data(), 160);
      buffer.PushRecordedData(true);
    }
  });
  for (int round = 0; round < 200; ++round) {
    auto transport = std::make_unique<Counting>();
    buffer.attach_audio_input(transport.get());
    std::this_thread::yield();
    buffer.dettach_audio_input();
    transport->alive = false;
    transport.reset();
  }
  stop = true;
  pusher.join();
}

}  // namespace
}  // namespace vexo
