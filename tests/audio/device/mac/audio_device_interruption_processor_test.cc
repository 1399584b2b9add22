// The interruption processor over a scripted host and a real device thread
// whose delayed tasks follow the manual clock.
#include "audio/device/mac/audio_device_interruption_processor.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "audio/device/audio_device_event_observer.h"
#include "base/rtc/thread.h"
#include "gtest/gtest.h"
#include "media_engine/framework/nbr_message.h"
#include "tests/audio/device/device_test_clock.h"

namespace vexo {
namespace {

struct HostReport {
  int32_t key;
  int32_t code;
  int32_t device_type;
  int32_t stage;
  std::string text;
  int64_t elapsed;
};

class ScriptedHost : public AudioDeviceEventObserver {
 public:
  void on_event(int32_t key,
                int32_t code,
                std::unique_ptr<nbr::NBRMessage>& message) override {
    std::lock_guard<std::mutex> lock(mutex);
    HostReport r{key, code, -1, -1, "", -1};
    if (message) {
      auto& f = message->fields();
      r.device_type = f.get_int(2013).value_or(-1);
      r.stage = f.get_int(2102).value_or(-1);
      r.text = f.get_text(2105).value_or("");
      r.elapsed = f.get_int64(2107).value_or(-1);
    }
    reports.push_back(r);
  }
  void _restart_current_device(int32_t id, bool record, bool playout) override {
    std::lock_guard<std::mutex> lock(mutex);
    restarts.emplace_back(id, record, playout);
  }
  void get_device_state_snapshot(VexoAudioDeviceStateSnapshot* s) override {
    std::lock_guard<std::mutex> lock(mutex);
    *s = state;
    ++snapshots;
    snapshot_taken.notify_all();
  }
  // Waits (bounded) until more than `count` snapshots were taken.
  bool WaitForSnapshotsAbove(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return snapshot_taken.wait_for(lock, std::chrono::seconds(10),
                                   [&] { return snapshots > count; });
  }
  int Snapshots() {
    std::lock_guard<std::mutex> lock(mutex);
    return snapshots;
  }
  std::mutex mutex;
  std::condition_variable snapshot_taken;
  int snapshots = 0;
  VexoAudioDeviceStateSnapshot state;
  std::vector<HostReport> reports;
  std::vector<std::tuple<int32_t, bool, bool>> restarts;
};

class InterruptionProcessorTest : public ::testing::Test {
 protected:
  InterruptionProcessorTest() {
    thread_ = std::shared_ptr<rtc::Thread>(rtc::Thread::Create().release());
    thread_->Start();
    host_.state.device_thread_active = true;
    host_.state.can_record_restart = true;
    host_.state.can_playout_restart = true;
    host_.state.recording_running = true;
    host_.state.playout_running = true;
    host_.state.capture_device_name = "Mic";
    processor_.set_host(&host_, thread_);
  }
  ~InterruptionProcessorTest() override { thread_->Stop(); }
  // Runs what the device thread has due.
  void Flush() {
    for (int i = 0; i < 3; ++i)
      thread_->Invoke<void>(RTC_FROM_HERE, [] {});
  }
  std::vector<std::tuple<int32_t, bool, bool>> Restarts() {
    std::lock_guard<std::mutex> lock(host_.mutex);
    return host_.restarts;
  }

  device_test::ManualDeviceClock clock_;
  std::shared_ptr<rtc::Thread> thread_;
  ScriptedHost host_;
  AudioDeviceInterruptionProcessor processor_;
};

TEST_F(InterruptionProcessorTest, AllowedReportRestartsOnTheDeviceThread) {
  processor_.on_recording_runtime_no_callback(true, 3000);
  ASSERT_EQ(1u, host_.reports.size());
  const HostReport& r = host_.reports[0];
  EXPECT_EQ(5200, r.key);
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(1, r.device_type);
  EXPECT_EQ(24, r.stage);
  EXPECT_EQ("It doesn't get callback from system for 3000ms, restart it.",
            r.text);
  EXPECT_EQ(3000, r.elapsed);
  Flush();
  EXPECT_EQ((std::vector<std::tuple<int32_t, bool, bool>>{{1104, true, false}}),
            Restarts());
  EXPECT_FALSE(processor_.record_restart_pending());

  processor_.on_playout_runtime_no_callback(true, 2000);
  Flush();
  EXPECT_EQ(0, host_.reports[1].device_type);
  EXPECT_EQ(std::make_tuple(1204, false, true), Restarts().back());
}

TEST_F(InterruptionProcessorTest, ReportCases) {
  const struct {
    const char* name;
    bool allowed;
    bool permitted;
    bool pass;
    bool running;
    std::vector<int32_t> keys;
    std::vector<int32_t> codes;
    size_t restarts;
  } cases[] = {
      {"no permission", true, false, false, true, {5200}, {0}, 0},
      {"used up", false, true, false, true, {5200, 1007}, {-100, -12}, 0},
      {"passed", true, true, true, true, {}, {}, 0},
      {"passed, used up", false, true, true, true, {}, {}, 0},
      {"stopped before the task", true, true, false, false, {5200}, {0}, 0},
  };
  for (const auto& c : cases) {
    ScriptedHost host;
    host.state.device_thread_active = true;
    host.state.can_record_restart = c.permitted;
    host.state.recording_running = c.running;
    AudioDeviceInterruptionProcessor processor;
    processor.set_host(&host, thread_);
    processor.set_pass_restart_processing(c.pass);
    processor.on_recording_runtime_no_callback(c.allowed, 5000);
    Flush();
    std::vector<int32_t> keys;
    std::vector<int32_t> codes;
    for (const auto& r : host.reports) {
      keys.push_back(r.key);
      codes.push_back(r.code);
    }
    EXPECT_EQ(c.keys, keys) << c.name;
    EXPECT_EQ(c.codes, codes) << c.name;
    EXPECT_EQ(c.restarts, host.restarts.size()) << c.name;
    EXPECT_FALSE(processor.record_restart_pending()) << c.name;
    if (!c.allowed && !c.pass) {
      EXPECT_EQ(100, host.reports[0].stage);
      EXPECT_EQ("It hasn't get system callback after retried 3 time.",
                host.reports[0].text);
    }
  }
}

TEST_F(InterruptionProcessorTest, PlayoutGivesUpWith1008) {
  processor_.on_playout_runtime_no_callback(false, 1);
  ASSERT_EQ(2u, host_.reports.size());
  EXPECT_EQ("It hasn't get system callback after retried 3 times.",
            host_.reports[0].text);
  EXPECT_EQ(0, host_.reports[0].device_type);
  EXPECT_EQ(1008, host_.reports[1].key);
  EXPECT_EQ(-12, host_.reports[1].code);
}

TEST_F(InterruptionProcessorTest, NoHostOrNoThread) {
  processor_.clear_host();
  processor_.on_recording_runtime_no_callback(true, 1);
  EXPECT_TRUE(host_.reports.empty());
  // A thread that is gone: reported, pending, nothing posted.
  ScriptedHost host;
  host.state = host_.state;
  AudioDeviceInterruptionProcessor processor;
  {
    auto gone = std::shared_ptr<rtc::Thread>(rtc::Thread::Create().release());
    processor.set_host(&host, gone);
  }
  processor.on_recording_runtime_no_callback(true, 1);
  EXPECT_EQ(1u, host.reports.size());
  EXPECT_TRUE(processor.record_restart_pending());
  processor.set_record_restart_pending(false);
  EXPECT_FALSE(processor.record_restart_pending());
  processor.restart_device_on_property_change_of_processor(4);
  EXPECT_TRUE(host.restarts.empty());
}

TEST_F(InterruptionProcessorTest, DeviceThreadNotStartedKeepsThePending) {
  host_.state.device_thread_active = false;
  processor_.on_recording_runtime_no_callback(true, 1);
  Flush();
  EXPECT_TRUE(Restarts().empty());
  EXPECT_TRUE(processor_.record_restart_pending());
}

TEST_F(InterruptionProcessorTest, PropertyChangeDecidesAfter600Ms) {
  const struct {
    int32_t id;
    bool record_ok;
    bool playout_ok;
    std::vector<std::tuple<int32_t, bool, bool>> restarts;
  } cases[] = {
      {4, true, true, {{4, true, true}}},
      {4, false, true, {{4, false, true}}},
      {2, true, true, {{2, true, false}}},
      {3, true, true, {{3, false, true}}},
      {3, true, false, {}},
      {5, true, true, {}},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> lock(host_.mutex);
      host_.restarts.clear();
      host_.state.can_record_restart = true;
      host_.state.can_playout_restart = true;
    }
    const int snapshots = host_.Snapshots();
    processor_.restart_device_on_property_change_of_processor(c.id);
    clock_.AdvanceMs(599);
    Flush();
    EXPECT_TRUE(Restarts().empty()) << c.id;
    EXPECT_EQ(snapshots, host_.Snapshots()) << c.id;
    {
      // The decision reads the state at its time, not at the call.
      std::lock_guard<std::mutex> lock(host_.mutex);
      host_.state.can_record_restart = c.record_ok;
      host_.state.can_playout_restart = c.playout_ok;
    }
    clock_.AdvanceMs(1);
    // The due task may run after calls the device thread serves first: the
    // decision is waited for by the state snapshot it takes.
    ASSERT_TRUE(host_.WaitForSnapshotsAbove(snapshots)) << c.id;
    Flush();
    EXPECT_EQ(c.restarts, Restarts()) << c.id;
  }
}

TEST(InterruptionProcessorOptionsTest, PassRestartProcessing) {
  AudioDeviceInterruptionProcessor processor;
  std::unordered_map<int32_t, VaeDeviceOptionValue> options;
  EXPECT_FALSE(processor.should_pass_restart_processing(options));
  processor.set_pass_restart_processing(true);
  EXPECT_TRUE(processor.should_pass_restart_processing(options));
  processor.set_pass_restart_processing(false);
  options[1000] = VaeDeviceOptionValue::FromBool(true);
  EXPECT_TRUE(processor.should_pass_restart_processing(options));
  options[1000] = VaeDeviceOptionValue::FromBool(false);
  EXPECT_FALSE(processor.should_pass_restart_processing(options));
  processor.set_restarting(1, true);
  EXPECT_TRUE(processor.restarting(1));
  EXPECT_FALSE(processor.restarting(0));
  processor.set_restarting(7, true);
  EXPECT_FALSE(processor.restarting(7));
}

}  // namespace
}  // namespace vexo
