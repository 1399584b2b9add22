#include "engine/audio/rtc_audio_device_test.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/va_audio_aux_manager.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/audio_mixing/audio_mixing_aux_streams.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "stats/traces/callback_names.h"

namespace vexo {
namespace {

const SourceLocation kDeviceTestTestHere("rtc_audio_device_test_test", 1);

class DeviceTestInputStream : public VexoAudioInputStream {
 public:
  int32_t set_value(int32_t key, const VaeValue& value) override {
    values[key] = value;
    return 0;
  }
  void set_mute(bool) override {}
  void update_stream_format(const VaeAudioFormat&) override {}
  void set_stream_format(const VaeAudioFormat& f) override { format = f; }
  int32_t start_stream() override {
    started = true;
    return 0;
  }
  int32_t stop_stream() override {
    started = false;
    return 0;
  }
  void set_input_stream_sink(VexoAudioInputStreamSink*) override {}

  std::map<int32_t, VaeValue> values;
  VaeAudioFormat format;
  bool started = false;
};

// The audio engine of the tests: input streams and filters recorded, aux
// streams of the mixing layer (real sources), scripted level figures.
class DeviceTestEngineFake : public AudioDeviceTestEngine {
 public:
  VexoAudioInputStream* create_input_stream(const char* name) override {
    names.push_back(name);
    input = std::make_unique<DeviceTestInputStream>();
    return input.get();
  }
  void destroy_input_stream(VexoAudioInputStream* stream) override {
    if (stream == input.get())
      input.reset();
  }
  int32_t register_audio_filter(int32_t position,
                                IVexoAudioFilter* f) override {
    EXPECT_EQ(position, 2);
    filter = f;
    return 0;
  }
  int32_t unregister_audio_filter(int32_t, IVexoAudioFilter* f) override {
    if (filter == f)
      filter = nullptr;
    return 0;
  }
  bool get_engine_stats(AudioDeviceTestEngineStats* out) override {
    *out = stats;
    return true;
  }
  VexoAudioAuxStream* create_aux_stream(const char* name) override {
    names.push_back(name);
    ++aux_created;
    last_aux = aux.create_aux_stream(name);
    return last_aux;
  }
  void destroy_aux_stream(VexoAudioAuxStream* stream) override {
    ++aux_destroyed;
    aux.destroy_aux_stream(stream);
  }

  std::vector<std::string> names;
  std::unique_ptr<DeviceTestInputStream> input;
  IVexoAudioFilter* filter = nullptr;
  AudioDeviceTestEngineStats stats;
  MixingAuxStreamFactory aux;
  VexoAudioAuxStream* last_aux = nullptr;
  int aux_created = 0;
  int aux_destroyed = 0;
};

// Delayed tasks kept for the test to run.
class ScriptedDelays : public AudioDeviceTestDelays {
 public:
  struct Entry {
    int64_t delay_ns;
    std::function<void()> task;
    int64_t id;
  };
  bool PostDelayed(int64_t delay_ns,
                   std::function<void()> task,
                   int64_t task_id) override {
    std::lock_guard<std::mutex> lock(mutex);
    entries.push_back({delay_ns, std::move(task), task_id});
    return true;
  }
  void Cancel(int64_t task_id) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (it->id == task_id) {
        entries.erase(it);
        ++cancelled;
        return;
      }
    }
  }
  std::vector<Entry> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<Entry> taken;
    taken.swap(entries);
    return taken;
  }
  std::mutex mutex;
  std::vector<Entry> entries;
  int cancelled = 0;
};

class DeviceTestObserverLog : public IAudioDeviceTestObserver {
 public:
  void OnRecordTestStart() override { Add("start"); }
  void OnRecordTestStop() override { Add("stop"); }
  void SetTestState(int32_t state) override {
    Add("state " + std::to_string(state));
  }
  void Add(const std::string& e) {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(e);
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
  }
  std::mutex mutex;
  std::vector<std::string> events;
};

class RtcAudioDeviceTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.InitRuntime();
    MessageBus::SubscribeAnonymous(
        kBusEngineDataCallback,
        [this](const BusMessage& m) {
          const int32_t* name = BusParamByName<int32_t>(m, "callback_name");
          if (name == nullptr)
            return;
          std::lock_guard<std::mutex> lock(mutex_);
          if (*name == kOnAudioPlaybackDeviceTestVolume) {
            records_.push_back(
                "playback " +
                std::to_string(*BusParamByName<int32_t>(m, "audio_level")));
          } else if (*name == kOnLocalAudioPropertiesReport) {
            records_.push_back("record");
          }
        },
        context_);
    engine_ = std::make_shared<DeviceTestEngineFake>();
    delays_ = std::make_shared<ScriptedDelays>();
    test_ = std::make_unique<RtcAudioDeviceTest>(context_, engine_, &observer_);
    test_->SetDelaysForTesting(delays_);
  }
  void TearDown() override {
    OnWorker([this] { test_.reset(); });
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
    EXPECT_EQ(nbr::VaeAuxManager::instance()->stream_count(), 0u);
  }
  // Runs `f` on the worker queue, where the manager runs the tests.
  void OnWorker(std::function<void()> f) {
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    ASSERT_TRUE(queue && queue->PostTaskAndWait(kDeviceTestTestHere, f));
  }
  // Captured 10 ms blocks of 48 kHz mono with a ramp from `first`.
  static std::vector<int16_t> Block(int16_t first) {
    std::vector<int16_t> block(480);
    for (size_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<int16_t>(first + i);
    return block;
  }
  void Capture(std::vector<int16_t> block, int32_t rate, int32_t channels) {
    ::VexoAudioStreamBuffer buffer;
    buffer.data = block.data();
    buffer.length = block.size() * 2;
    buffer.format.sample_rate = rate;
    buffer.format.channel_num = channels;
    ASSERT_NE(engine_->filter, nullptr);
    EXPECT_EQ(engine_->filter->process_audio_buffer(&buffer), 0);
  }

  EngineContextRef context_;
  std::shared_ptr<DeviceTestEngineFake> engine_;
  std::shared_ptr<ScriptedDelays> delays_;
  DeviceTestObserverLog observer_;
  std::unique_ptr<RtcAudioDeviceTest> test_;
  std::mutex mutex_;
  std::vector<std::string> records_;
};

TEST_F(RtcAudioDeviceTestTest, RecordingPlaysBackWhatTheMicrophoneGave) {
  OnWorker([this] { test_->StartAudioDeviceRecordTest(5); });
  EXPECT_EQ(test_->record_interval_ms(), 10);
  EXPECT_EQ(test_->loopback_test_status(), 0);
  ASSERT_NE(engine_->input, nullptr);
  EXPECT_TRUE(engine_->input->started);
  EXPECT_EQ(engine_->input->format.sample_rate, 48000);
  EXPECT_EQ(engine_->input->format.channel_num, 1);
  EXPECT_FALSE(engine_->input->values[10002].AsBool());
  EXPECT_EQ(observer_.Take(), (std::vector<std::string>{"start"}));

  // A second start changes nothing.
  OnWorker([this] { test_->StartAudioDeviceRecordTest(500); });
  EXPECT_EQ(test_->record_interval_ms(), 10);

  // A format change drops what was recorded so far.
  Capture(Block(1), 16000, 1);
  std::vector<int16_t> recorded;
  for (int i = 0; i < 25; ++i) {
    std::vector<int16_t> block = Block(static_cast<int16_t>(i * 7));
    recorded.insert(recorded.end(), block.begin(), block.end());
    Capture(block, 48000, 1);
  }
  EXPECT_EQ(test_->record_length(), 25u * 960u);

  // The automatic stop was posted once, and is cancelled by the stop.
  std::vector<ScriptedDelays::Entry> pending;
  {
    std::lock_guard<std::mutex> lock(delays_->mutex);
    pending = delays_->entries;
  }
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].delay_ns, RtcAudioDeviceTest::kAutoStopNs);
  OnWorker([this] { test_->StopAudioDeviceRecordAndPlayTest(); });
  EXPECT_EQ(delays_->cancelled, 1);
  EXPECT_EQ(test_->loopback_test_status(), 1);
  EXPECT_EQ(engine_->input, nullptr);
  EXPECT_EQ(engine_->filter, nullptr);
  EXPECT_EQ(observer_.Take(), (std::vector<std::string>{"stop"}));

  // The playback stream pulls the recording block by block into the
  // playout mix.
  std::vector<int16_t> played;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end &&
         played.size() < recorded.size()) {
    nbr::NBRAudioFrame frame;
    frame.set_sample_rate_hz(48000);
    frame.set_num_channels(1);
    if (nbr::VaeAuxManager::instance()->mix_playout(&frame) != 0) {
      std::this_thread::yield();
      continue;
    }
    played.insert(played.end(), frame.data(),
                  frame.data() + frame.samples_per_channel());
  }
  EXPECT_TRUE(played == recorded);

  // Once the recording is played out the stop comes one second later.
  std::vector<ScriptedDelays::Entry> stops;
  while (std::chrono::steady_clock::now() < end && stops.empty()) {
    stops = delays_->Take();
    std::this_thread::yield();
  }
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_EQ(stops[0].delay_ns, RtcAudioDeviceTest::kPlayedOutStopNs);
  EXPECT_EQ(stops[0].id, -1);
  OnWorker(stops[0].task);
  EXPECT_EQ(test_->loopback_test_status(), 2);
  EXPECT_EQ(observer_.Take(), (std::vector<std::string>{"state -1"}));
  EXPECT_EQ(engine_->aux_destroyed, 1);
}

TEST_F(RtcAudioDeviceTestTest, AutomaticStopAndWrongStateCalls) {
  OnWorker([this] {
    test_->StopAudioDeviceRecordAndPlayTest();
    test_->StopAudioDevicePlayTest();
  });
  EXPECT_EQ(test_->loopback_test_status(), 2);
  EXPECT_EQ(engine_->names.size(), 0u);

  OnWorker([this] { test_->StartAudioDeviceRecordTest(2000); });
  std::vector<ScriptedDelays::Entry> pending = delays_->Take();
  ASSERT_EQ(pending.size(), 1u);
  observer_.Take();
  OnWorker(pending[0].task);
  EXPECT_EQ(observer_.Take(), (std::vector<std::string>{"state 3", "stop"}));
  EXPECT_EQ(test_->loopback_test_status(), 1);
  // Playing back: the application may end it at once.
  OnWorker([this] { test_->StopAudioDevicePlayTest(); });
  EXPECT_EQ(test_->loopback_test_status(), 2);
  EXPECT_EQ(engine_->aux_created, 1);
  EXPECT_EQ(engine_->aux_destroyed, 1);
}

// The capture thread keeps delivering while the worker queue stops the
// recording and starts the playback that pulls it.
TEST_F(RtcAudioDeviceTestTest, CaptureRacesTheStopOfTheRecording) {
  OnWorker([this] { test_->StartAudioDeviceRecordTest(100); });
  IVexoAudioFilter* filter = engine_->filter;
  ASSERT_NE(filter, nullptr);
  std::atomic<bool> done{false};
  std::thread capture([&] {
    std::vector<int16_t> block = Block(3);
    while (!done) {
      ::VexoAudioStreamBuffer buffer;
      buffer.data = block.data();
      buffer.length = block.size() * 2;
      buffer.format.sample_rate = 48000;
      buffer.format.channel_num = 1;
      filter->process_audio_buffer(&buffer);
    }
  });
  while (test_->record_length() == 0)
    std::this_thread::yield();
  OnWorker([this] { test_->StopAudioDeviceRecordAndPlayTest(); });
  OnWorker([this] { test_->StopAudioDevicePlayTest(); });
  done = true;
  capture.join();
  EXPECT_EQ(test_->loopback_test_status(), 2);
  EXPECT_EQ(test_->record_length(), 0u);
}

TEST_F(RtcAudioDeviceTestTest, LevelReports) {
  engine_->stats.level = 16383.9;
  engine_->stats.vad = 1;
  test_->ReportRecordLevel();
  engine_->stats.level = 0;
  test_->ReportRecordLevel();
  // Without a playback stream nothing is reported.
  test_->ReportPlaybackLevel();
  OnWorker([this] {});
  std::lock_guard<std::mutex> lock(mutex_);
  EXPECT_EQ(records_, (std::vector<std::string>{"record", "record"}));
}

TEST_F(RtcAudioDeviceTestTest, PlaybackTestAndVolumeNotice) {
  // A playback volume noticed before any playback applies to the next one.
  BusMessage notice(0x10012, kDeviceTestTestHere);
  notice.AddParam("internal_notify", MakeIntParam(13));
  notice.AddParam("volume", MakeIntParam(40));
  notice.Post(context_);
  OnWorker([this] {
    test_->StartAudioPlaybackDeviceTest("/nonexistent/test.wav", 0);
  });
  EXPECT_EQ(test_->playback_interval_ms(), 10);
  EXPECT_EQ(engine_->aux_created, 1);
  EXPECT_EQ(engine_->last_aux->get_gain(), 40);
  OnWorker([this] { test_->ReportPlaybackLevel(); });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    EXPECT_EQ(records_, (std::vector<std::string>{"playback 0"}));
  }
  OnWorker([this] { test_->StopAudioPlaybackDeviceTest(); });
  EXPECT_EQ(test_->playback_interval_ms(), -1);
  EXPECT_EQ(engine_->aux_destroyed, 1);
}

}  // namespace
}  // namespace vexo
