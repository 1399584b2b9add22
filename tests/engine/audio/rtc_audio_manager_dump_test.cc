// The audio manager's audio dump over a private audio engine whose dump
// calls are recorded: the two server permissions, the saved request, the
// automatic stop of an API dump, the stop task's state record, and the
// server configuration that sets them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/engine/vae_engine_impl.h"
#include "base/engine/bus_param.h"
#include "base/engine/engine_log.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/vexo_rtc_bus_params.h"

namespace vexo {
namespace rtc_audio_manager_dump_test {

constexpr int32_t kAudioEngineSlot = 13;

class DumpRecordingEngine : public VexoAudioEngineImp {
 public:
  DumpRecordingEngine() : VexoAudioEngineImp(false) {}
  void set_audio_sample_callback(void* user_data,
                                 AudioSampleNotification notify) override {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(notify != nullptr ? "callback" : "callback null");
    user = user_data;
    this->notify = notify;
  }
  int32_t start_audio_sample(const char* path,
                             const AudioDumpConfig& switches) override {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::string("start ") + path);
    started.push_back(switches);
    return 0;
  }
  int32_t stop_audio_sample() override {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back("stop");
    stopped.notify_all();
    return 0;
  }
  int32_t set_server_configure(const char* json) override {
    std::lock_guard<std::mutex> lock(mutex);
    calls.push_back(std::string("configure ") + json);
    return 0;
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  bool WaitForStop() {
    std::unique_lock<std::mutex> lock(mutex);
    return stopped.wait_for(lock, std::chrono::seconds(20), [&] {
      return std::find(calls.begin(), calls.end(), "stop") != calls.end();
    });
  }

  std::mutex mutex;
  std::condition_variable stopped;
  std::vector<std::string> calls;
  std::vector<AudioDumpConfig> started;
  void* user = nullptr;
  AudioSampleNotification notify = nullptr;
};

class RtcAudioManagerDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    engine_ = new DumpRecordingEngine();
    engine_->init_engine();
    context_.InitRuntime();
    MessageBus::SubscribeAnonymous(
        kBusEngineCallback,
        [this](const BusMessage& m) {
          const int32_t* state = BusParamByName<int32_t>(m, "state");
          if (state == nullptr)
            return;
          std::lock_guard<std::mutex> lock(mutex_);
          states_.push_back(*state);
        },
        context_);
    context_.SetComponent(kAudioEngineSlot,
                          std::shared_ptr<VexoAudioEngineImp>(
                              engine_, [](VexoAudioEngineImp*) {}));
    SetEngineLogSink([this](int32_t severity, const std::string&,
                            const SourceLocation&, const std::string&,
                            const std::string& text) {
      if (severity != kEngineLogWarning)
        return;
      std::lock_guard<std::mutex> lock(mutex_);
      warnings_.push_back(text);
    });
    manager_ = std::make_unique<RtcAudioManager>(context_);
    manager_->Startup();
  }
  void TearDown() override {
    manager_.reset();
    SetEngineLogSink(nullptr);
    context_.RemoveComponent(kAudioEngineSlot);
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
    VexoAudioEngineImp::destroy_engine(engine_);
  }
  std::vector<int32_t> States() {
    manager_->FlushDumpQueueForTesting();
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    if (queue)
      queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
    std::lock_guard<std::mutex> lock(mutex_);
    return states_;
  }
  std::vector<std::string> Warnings() {
    std::lock_guard<std::mutex> lock(mutex_);
    return warnings_;
  }

  EngineContextRef context_;
  DumpRecordingEngine* engine_ = nullptr;
  std::unique_ptr<RtcAudioManager> manager_;
  std::mutex mutex_;
  std::vector<int32_t> states_;
  std::vector<std::string> warnings_;
};

AudioDumpConfig DecoderOnly() {
  AudioDumpConfig config;
  config.decoder_out_enable = true;
  return config;
}

TEST_F(RtcAudioManagerDumpTest, RefusedWithoutPermission) {
  EXPECT_EQ(-1, manager_->StartAudioDump(DecoderOnly(), "/tmp/dump"));
  EXPECT_EQ(-1, manager_->StopAudioDump());
  EXPECT_FALSE(manager_->audio_dump_running());
  EXPECT_FALSE(manager_->SavedAudioDump(nullptr, nullptr));
  ASSERT_FALSE(Warnings().empty());
  EXPECT_EQ(
      "audio dump audio_dump_start_ : 0 enable_audio_dump_ : 0global enable "
      "audio dump switch:0",
      Warnings().front());
  manager_->FlushDumpQueueForTesting();
  EXPECT_TRUE(engine_->Calls().empty());
}

// The global switch allows an API dump that stops by itself after the
// dump length; the notification is forwarded while it runs.
TEST_F(RtcAudioManagerDumpTest, ApiDumpStopsByItselfAfterItsLength) {
  manager_->SetServerConfig(
      R"({"engine_APM_dump_api_global_switch": {"enable": true},
          "engine_APM_dump": {"enable": false, "length": 11}})");
  ASSERT_EQ(0, manager_->StartAudioDump(DecoderOnly(), "/tmp/dump"));
  EXPECT_TRUE(manager_->audio_dump_running());
  ASSERT_TRUE(engine_->WaitForStop());
  manager_->FlushDumpQueueForTesting();
  EXPECT_FALSE(manager_->audio_dump_running());
  const std::vector<std::string> want = {"callback", "start /tmp/dump", "stop"};
  EXPECT_EQ(want, engine_->Calls());
  ASSERT_EQ(1u, engine_->started.size());
  EXPECT_TRUE(engine_->started[0].Switch(14));
  EXPECT_FALSE(engine_->started[0].Switch(8));
  // The engine's notification reaches the manager as event 5202.
  ASSERT_NE(nullptr, engine_->notify);
  engine_->notify(engine_->user, 0, "start");
  engine_->notify(engine_->user, -1, "error");
  engine_->notify(engine_->user, -3, "start");
  EXPECT_EQ((std::vector<int32_t>{1, 4}), States());
  // Idle again: a new start is accepted.
  EXPECT_EQ(0, manager_->StartAudioDump(AudioDumpConfig(), "/tmp/again"));
}

TEST_F(RtcAudioManagerDumpTest, StopCancelsTheAutomaticStopAndReportsIt) {
  manager_->SetServerConfig(
      R"({"engine_APM_dump_api_global_switch": {"enable": "true"}})");
  ASSERT_EQ(0, manager_->StartAudioDump(DecoderOnly(), "/tmp/dump"));
  // A second start while running is refused and keeps the saved request.
  AudioDumpConfig other;
  other.mix_out_enable = true;
  EXPECT_EQ(-1, manager_->StartAudioDump(other, "/tmp/other"));
  std::string path;
  AudioDumpConfig saved;
  ASSERT_TRUE(manager_->SavedAudioDump(&path, &saved));
  EXPECT_EQ("/tmp/dump", path);
  EXPECT_TRUE(saved == DecoderOnly());
  EXPECT_EQ(0, manager_->StopAudioDump());
  EXPECT_EQ(-1, manager_->StopAudioDump());
  EXPECT_EQ(std::vector<int32_t>{3}, States());
  const std::vector<std::string> want = {"callback", "start /tmp/dump",
                                         "callback null", "stop"};
  EXPECT_EQ(want, engine_->Calls());
}

// A dump the server asks for runs without limit, every point, empty path,
// and without the notification.
TEST_F(RtcAudioManagerDumpTest, ServerDumpRunsEveryPointWithoutLimit) {
  manager_->SetServerConfig(
      R"({"engine_APM_dump": {"enable": true, "length": 5}})");
  EXPECT_TRUE(manager_->audio_dump_running());
  manager_->FlushDumpQueueForTesting();
  EXPECT_EQ(std::vector<std::string>{"start "}, engine_->Calls());
  ASSERT_EQ(1u, engine_->started.size());
  EXPECT_TRUE(engine_->started[0] == AudioDumpConfig::All());
  EXPECT_EQ(0, manager_->StopAudioDump());
  manager_->FlushDumpQueueForTesting();
  const std::vector<std::string> want = {"start ", "callback null", "stop"};
  EXPECT_EQ(want, engine_->Calls());
}

TEST_F(RtcAudioManagerDumpTest, ServerConfigurationForms) {
  // Without "length" nothing changes.
  manager_->SetServerConfig(R"({"engine_APM_dump": {"enable": true}})");
  EXPECT_FALSE(manager_->audio_dump_running());
  ASSERT_FALSE(Warnings().empty());
  EXPECT_EQ("Not found enable and length object", Warnings().back());
  // A global switch without "enable" stores false.
  manager_->SetServerConfig(
      R"({"engine_APM_dump_api_global_switch": {"enable": true}})");
  manager_->SetServerConfig(R"({"engine_APM_dump_api_global_switch": {}})");
  EXPECT_EQ("Not found enable object", Warnings().back());
  EXPECT_EQ(-1, manager_->StartAudioDump(DecoderOnly(), "/tmp/dump"));
  // Not JSON: nothing.
  manager_->SetServerConfig("{not json");
  // The white list goes to the audio engine as the whole text.
  const std::string whitelist =
      R"({"engine_whitelist_config": {"devices": ["a"]}})";
  manager_->SetServerConfig(whitelist);
  manager_->SetServerConfig(R"({"engine_whitelist_config": ""})");
  EXPECT_EQ(std::vector<std::string>{"configure " + whitelist},
            engine_->Calls());
}

// The text form used in the start task's log line.
TEST(AudioDumpConfigTest, TextFormAndSwitchOrder) {
  AudioDumpConfig config;
  config.send2encoder_enable = true;
  const std::string text = AudioDumpConfigToString(config);
  EXPECT_EQ(0u, text.find(" [\taec_near_in_enable, off\t"));
  EXPECT_NE(std::string::npos, text.find("send2encoder_enable,  on \t"));
  EXPECT_EQ("decoder_out_enable, off\t]\n",
            text.substr(text.size() - std::string("decoder_out_enable, off\t]"
                                                  "\n")
                                          .size()));
  EXPECT_TRUE(config.Switch(8));
  EXPECT_FALSE(config.Switch(15));
  EXPECT_FALSE(config.Switch(-1));
  for (int32_t i = 0; i < AudioDumpConfig::kSwitches; ++i)
    EXPECT_TRUE(AudioDumpConfig::All().Switch(i)) << i;
}

}  // namespace rtc_audio_manager_dump_test
}  // namespace vexo
