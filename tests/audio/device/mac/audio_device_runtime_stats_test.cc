#include "audio/device/mac/audio_device_runtime_stats.h"

#include <memory>
#include <vector>

#include "audio/device/audio_device_event_observer.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_message.h"
#include "tests/audio/device/device_test_clock.h"

namespace vexo {
namespace {

struct StatsReport {
  int32_t type;
  int32_t code;
  int64_t threshold_ms;  // -1 without a message
  bool restart_allowed;
};

class ReportSink : public AudioDeviceEventObserver {
 public:
  void on_event(int32_t type,
                int32_t code,
                std::unique_ptr<nbr::NBRMessage>& message) override {
    StatsReport report{type, code, -1, false};
    if (message) {
      report.threshold_ms = message->fields().get_int64(2107).value_or(-2);
      report.restart_allowed = message->fields().get_bool(2101).value_or(false);
    }
    reports.push_back(report);
  }
  std::vector<StatsReport> reports;
};

class PassThroughInput : public AudioInputTransport {
 public:
  int32_t RecordedDataIsAvailable(const void* samples,
                                  size_t samples_per_channel,
                                  size_t bytes_per_frame,
                                  size_t channels,
                                  uint32_t sample_rate,
                                  uint32_t total_delay_ms,
                                  int32_t,
                                  uint32_t,
                                  bool,
                                  uint32_t&,
                                  bool first) override {
    last_samples = samples;
    last_count = samples_per_channel;
    last_bytes_per_frame = bytes_per_frame;
    last_channels = channels;
    last_rate = sample_rate;
    last_delay = total_delay_ms;
    last_first = first;
    return 7;
  }
  void on_recording_state(bool started) override { states.push_back(started); }
  const void* last_samples = nullptr;
  size_t last_count = 0;
  size_t last_bytes_per_frame = 0;
  size_t last_channels = 0;
  uint32_t last_rate = 0;
  uint32_t last_delay = 0;
  bool last_first = false;
  std::vector<bool> states;
};

// The checks run on the test thread's queue, timed by the manual clock.
class AudioDeviceRuntimeStatsTest : public ::testing::Test {
 protected:
  AudioDeviceRuntimeStatsTest() : thread_(rtc::Thread::Current()) {}
  void SetUp() override { ASSERT_NE(nullptr, thread_); }
  void TearDown() override {
    stats_.reset();
    thread_->ProcessMessages(0);
  }

  // Runs what is due now, then `seconds` one-second steps.
  void RunSeconds(int seconds) {
    thread_->ProcessMessages(0);
    for (int i = 0; i < seconds; ++i) {
      clock_.AdvanceMs(1000);
      thread_->ProcessMessages(0);
    }
  }
  void Deliver(int16_t value, size_t channels = 1) {
    std::vector<int16_t> samples(480 * channels, 0);
    samples[samples.size() - 1] = value;
    uint32_t level = 0;
    stats_->RecordedDataIsAvailable(samples.data(), 480, 2 * channels, channels,
                                    48000, 0, 0, 0, false, level, false);
  }
  void Restart() {
    stats_->UpdateAudioRecordStatus(false);
    stats_->UpdateAudioRecordStatus(true);
  }

  device_test::ManualDeviceClock clock_;
  rtc::Thread* thread_;
  ReportSink sink_;
  std::unique_ptr<AudioDeviceRuntimeStats> stats_ =
      std::make_unique<AudioDeviceRuntimeStats>(&sink_);
};

TEST_F(AudioDeviceRuntimeStatsTest, NoCaptureDataEscalatesThenGivesUp) {
  // The capture also stays silent; only the no-data reports are looked at.
  auto no_data = [this] {
    std::vector<StatsReport> out;
    for (const auto& r : sink_.reports) {
      if (r.type == 1104)
        out.push_back(r);
    }
    return out;
  };
  stats_->UpdateAudioRecordStatus(true);
  RunSeconds(1);
  EXPECT_TRUE(no_data().empty());
  // The third check tick, two seconds after the start.
  RunSeconds(1);
  ASSERT_EQ(1u, no_data().size());
  EXPECT_EQ(-100, no_data()[0].code);
  EXPECT_EQ(3000, no_data()[0].threshold_ms);
  EXPECT_TRUE(no_data()[0].restart_allowed);
  // Disarmed until the device restarts.
  RunSeconds(20);
  EXPECT_EQ(1u, no_data().size());

  const struct {
    int64_t threshold_ms;
    bool restart_allowed;
  } next[] = {{5000, true}, {10000, true}, {5000, false}};
  for (const auto& n : next) {
    Restart();
    RunSeconds(12);
    ASSERT_FALSE(no_data().empty());
    EXPECT_EQ(n.threshold_ms, no_data().back().threshold_ms);
    EXPECT_EQ(n.restart_allowed, no_data().back().restart_allowed);
  }
  EXPECT_EQ(4u, no_data().size());
  // Exhausted: restarts bring no more reports until the check points reset.
  Restart();
  RunSeconds(20);
  EXPECT_EQ(4u, no_data().size());
  stats_->reset_check_points(1);
  RunSeconds(3);
  ASSERT_EQ(5u, no_data().size());
  EXPECT_EQ(3000, no_data().back().threshold_ms);
}

TEST_F(AudioDeviceRuntimeStatsTest, OneCallASecondKeepsTheCaptureAlive) {
  stats_->UpdateAudioRecordStatus(true);
  for (int second = 0; second < 20; ++second) {
    Deliver(100);
    RunSeconds(1);
  }
  EXPECT_TRUE(sink_.reports.empty());
}

TEST_F(AudioDeviceRuntimeStatsTest, SilenceReportsAt5Then10Then15Seconds) {
  stats_->UpdateAudioRecordStatus(true);
  thread_->ProcessMessages(0);
  std::vector<int> report_seconds;
  for (int second = 1; second <= 45; ++second) {
    Deliver(0, 2);
    const size_t before = sink_.reports.size();
    clock_.AdvanceMs(1000);
    thread_->ProcessMessages(0);
    if (sink_.reports.size() > before)
      report_seconds.push_back(second);
  }
  // The tick right after the start already counts as a silent second.
  EXPECT_EQ((std::vector<int>{4, 14, 29}), report_seconds);
  for (const auto& r : sink_.reports) {
    EXPECT_EQ(1105, r.type);
    EXPECT_EQ(-10, r.code);
    EXPECT_EQ(-1, r.threshold_ms);  // no message
  }
}

TEST_F(AudioDeviceRuntimeStatsTest, OneLoudSampleOnAnyChannelResetsSilence) {
  stats_->UpdateAudioRecordStatus(true);
  thread_->ProcessMessages(0);
  for (int second = 1; second <= 12; ++second) {
    // Silent except one sample of the second channel every fourth second.
    Deliver(second % 4 == 0 ? 3 : 0, 2);
    clock_.AdvanceMs(1000);
    thread_->ProcessMessages(0);
  }
  EXPECT_TRUE(sink_.reports.empty());
}

TEST_F(AudioDeviceRuntimeStatsTest, PlayoutChecksDataButNeverSilence) {
  stats_->UpdateAudioPlaybackStatus(true);
  RunSeconds(2);
  ASSERT_EQ(1u, sink_.reports.size());
  EXPECT_EQ(1204, sink_.reports[0].type);
  EXPECT_EQ(3000, sink_.reports[0].threshold_ms);

  sink_.reports.clear();
  stats_->UpdateAudioPlaybackStatus(false);
  stats_->UpdateAudioPlaybackStatus(true);
  std::vector<int16_t> buffer(480, 0);
  for (int second = 0; second < 30; ++second) {
    size_t out = 0;
    stats_->FillPlayoutData(480, 2, 1, 48000, buffer.data(), out, nullptr,
                            nullptr, false);
    RunSeconds(1);
  }
  EXPECT_TRUE(sink_.reports.empty());
}

TEST_F(AudioDeviceRuntimeStatsTest, StoppedDirectionIsNotChecked) {
  stats_->UpdateAudioRecordStatus(true);
  stats_->UpdateAudioRecordStatus(false);
  RunSeconds(10);
  EXPECT_TRUE(sink_.reports.empty());
}

TEST_F(AudioDeviceRuntimeStatsTest, ForwardsUnchangedAndDropsWithoutInput) {
  PassThroughInput input;
  stats_->attach_audio_input(&input);
  std::vector<int16_t> samples(960, 1);
  uint32_t level = 0;
  EXPECT_EQ(7, stats_->RecordedDataIsAvailable(samples.data(), 480, 4, 2, 44100,
                                               33, 0, 0, false, level, true));
  EXPECT_EQ(samples.data(), input.last_samples);
  EXPECT_EQ(480u, input.last_count);
  EXPECT_EQ(4u, input.last_bytes_per_frame);
  EXPECT_EQ(2u, input.last_channels);
  EXPECT_EQ(44100u, input.last_rate);
  EXPECT_EQ(33u, input.last_delay);
  EXPECT_TRUE(input.last_first);
  stats_->on_recording_state(true);
  stats_->on_recording_state(false);
  EXPECT_EQ((std::vector<bool>{true, false}), input.states);
  stats_->dettach_audio_input();
  EXPECT_EQ(0, stats_->RecordedDataIsAvailable(samples.data(), 480, 4, 2, 44100,
                                               33, 0, 0, false, level, false));
  size_t out = 99;
  EXPECT_EQ(0, stats_->FillPlayoutData(480, 2, 1, 48000, samples.data(), out,
                                       nullptr, nullptr, false));
  EXPECT_EQ(0u, out);
}

TEST_F(AudioDeviceRuntimeStatsTest, TimerKeepsAOneSecondGrid) {
  stats_->UpdateAudioRecordStatus(true);
  AudioDeviceTimer& timer = stats_->cap_timer();
  EXPECT_EQ(0u, timer.tick_count());
  thread_->ProcessMessages(0);
  EXPECT_EQ(1u, timer.tick_count());
  // Half a second: nothing due.
  clock_.AdvanceMs(500);
  thread_->ProcessMessages(0);
  EXPECT_EQ(1u, timer.tick_count());
  // A 3 s stall: the late tick runs and the next one is due at once (it may
  // run in the same pass); the stall is not made up tick by tick.
  clock_.AdvanceMs(3000);
  thread_->ProcessMessages(0);
  const uint64_t after_stall = timer.tick_count();
  EXPECT_GE(after_stall, 2u);
  EXPECT_LE(after_stall, 3u);
  thread_->ProcessMessages(0);
  EXPECT_EQ(3u, timer.tick_count());
  // Then one a second again.
  clock_.AdvanceMs(999);
  thread_->ProcessMessages(0);
  EXPECT_EQ(3u, timer.tick_count());
  clock_.AdvanceMs(1);
  thread_->ProcessMessages(0);
  EXPECT_EQ(4u, timer.tick_count());
  stats_->UpdateAudioRecordStatus(false);
  clock_.AdvanceMs(5000);
  thread_->ProcessMessages(0);
  EXPECT_EQ(4u, timer.tick_count());
}

TEST(AudioDeviceRuntimeStatsNoObserverTest, TicksRunWithoutChecks) {
  device_test::ManualDeviceClock clock;
  rtc::Thread* thread = rtc::Thread::Current();
  AudioDeviceRuntimeStats stats(nullptr);
  stats.UpdateAudioRecordStatus(true);
  for (int i = 0; i < 10; ++i) {
    clock.AdvanceMs(1000);
    thread->ProcessMessages(0);
  }
  EXPECT_GE(stats.cap_timer().tick_count(), 10u);
}

}  // namespace
}  // namespace vexo
