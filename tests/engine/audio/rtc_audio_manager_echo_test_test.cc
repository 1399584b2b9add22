// The audio manager's echo test over a private audio engine whose options
// are recorded: the streams it makes and drops, the test length from the
// file's duration (a sox-made WAV), and the engine's stage-200 notices
// turned into progress, verdicts and device warnings.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/vexo_audio_device_info.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/engine/vae_engine_options.h"
#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "tests/engine/audio/bus_record_lines.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace rtc_audio_manager_echo_test_test {

constexpr int32_t kAudioEngineSlot = 13;

class OptionRecordingEngine : public VexoAudioEngineImp {
 public:
  OptionRecordingEngine() : VexoAudioEngineImp(false) {}
  int32_t set_value(int32_t key, const VaeValue& value) override {
    {
      std::lock_guard<std::mutex> lock(mutex);
      options[key].push_back(value.AsInt32());
    }
    return VexoAudioEngineImp::set_value(key, value);
  }
  std::vector<int32_t> Option(int32_t key) {
    std::lock_guard<std::mutex> lock(mutex);
    return options[key];
  }
  std::mutex mutex;
  std::map<int32_t, std::vector<int32_t>> options;
};

class EchoTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VexoAudioEngineImp::set_device_manager_factory(nullptr);
    engine_ = new OptionRecordingEngine();
    engine_->init_engine();
    context_.InitRuntime();
    records_.Subscribe(context_,
                       {int32_t{kBusEngineCallback}, int32_t{0x10022}});
  }
  void TearDown() override {
    manager_.reset();
    context_.RemoveComponent(kAudioEngineSlot);
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
    VexoAudioEngineImp::destroy_engine(engine_);
  }
  void MakeManager(bool with_engine) {
    if (with_engine) {
      context_.SetComponent(kAudioEngineSlot,
                            std::shared_ptr<VexoAudioEngineImp>(
                                engine_, [](VexoAudioEngineImp*) {}));
    }
    manager_ = std::make_unique<RtcAudioManager>(context_);
    manager_->Startup();
  }
  std::vector<std::string> Take() {
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    if (queue)
      queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
    return records_.Take();
  }
  static VexoAudioDeviceEventInfo Notice(int32_t flow,
                                         int32_t error,
                                         const std::string& verbose) {
    VexoAudioDeviceEventInfo info;
    info.device_type = flow;
    info.device_stage = 200;
    info.rtc_error = error;
    info.verbose = verbose;
    info.device_id = "mic";
    return info;
  }

  EngineContextRef context_;
  OptionRecordingEngine* engine_ = nullptr;
  std::unique_ptr<RtcAudioManager> manager_;
  BusRecordLines records_;
};

TEST_F(EchoTestTest, ProgressTexts) {
  MakeManager(false);
  const std::string progress40 =
      "65538 callback_name=OnEchoTestProgress percentage=40";
  struct Case {
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"progress:40,result:0", {progress40}},
      {"progress:100,result:2",
       {"65538 callback_name=onEchoTestResult echoTestResult=2 "
        "in_room_test=0"}},
      {"p:100.0,r:2",
       {"65538 callback_name=OnEchoTestProgress percentage=100"}},
      {"p:0100,r:2", {"65538 callback_name=OnEchoTestProgress percentage=100"}},
      {"p:abc,r:2", {"65538 callback_name=OnEchoTestProgress percentage=0"}},
      // A trailing separator adds no piece; a leading one makes three.
      {"progress:40,result:0,", {progress40}},
      {",progress:40,result:0", {}},
      {"a:1,b:2,c:3", {}},
      {"progress40,result:0", {}},
      {"progress:40,result:0:1", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    manager_->on_event_info(Notice(1, -208, c.text));
    EXPECT_EQ(c.want, Take()) << c.text;
  }
}

TEST_F(EchoTestTest, DetectionsBecomeWarnings) {
  MakeManager(false);
  manager_->on_event_info(Notice(1, -200, ""));
  const std::vector<std::string> leak = {
      "65538 callback_name=onEchoTestResult echoTestResult=3 in_room_test=1",
      "65570 callback_name=OnMediaDeviceWarning device_type=1 device_id=mic "
      "warning_code=-6002",
      "65538 callback_name=OnMediaDeviceWarning id=mic type=1 warn=11"};
  EXPECT_EQ(leak, Take());
  manager_->on_event_info(Notice(1, -206, ""));
  const std::vector<std::string> howling = {
      "65570 callback_name=OnMediaDeviceWarning device_type=1 device_id=mic "
      "warning_code=-6010",
      "65538 callback_name=OnMediaDeviceWarning id=mic type=1 warn=16"};
  EXPECT_EQ(howling, Take());
  manager_->on_event_info(Notice(1, -202, ""));
  manager_->on_event_info(Notice(0, -200, ""));
  manager_->on_event_info(Notice(2, -208, "p:40,r:0"));
  EXPECT_TRUE(Take().empty());
}

TEST_F(EchoTestTest, StartPlaysTheFileTwiceAndStopsAtOneHundredPercent) {
  std::string path_buffer = vexo_test::TempRoot() + "/echo_testXXXXXX";
  char* path = path_buffer.data();
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  unlink(path);
  const std::string file = std::string(path) + ".wav";
  ASSERT_EQ(0, system(("sox -q -n -r 48000 -c 1 -b 16 " + file +
                       " synth 7 sine 440 vol 0.1 2>/dev/null")
                          .c_str()))
      << "sox is missing (scripts/install_deps.sh installs it)";
  MakeManager(true);
  manager_->StopEchoTest();
  EXPECT_EQ(std::vector<int32_t>{0},
            engine_->Option(kEngineOptEnablePreMeetingEchoDetect));
  EXPECT_FALSE(manager_->echo_test_running());

  manager_->StartEchoTest(file.c_str());
  EXPECT_TRUE(manager_->echo_test_running());
  EXPECT_EQ((std::vector<int32_t>{0, 1}),
            engine_->Option(kEngineOptEnablePreMeetingEchoDetect));
  EXPECT_EQ(std::vector<int32_t>{14000},
            engine_->Option(kEngineOptTestFileLength));
  // A second start only sets the detection again.
  manager_->StartEchoTest(file.c_str());
  EXPECT_EQ(std::vector<int32_t>{14000},
            engine_->Option(kEngineOptTestFileLength));

  manager_->on_event_info(Notice(1, -208, "progress:100,result:1"));
  Take();
  EXPECT_FALSE(manager_->echo_test_running());
  EXPECT_EQ((std::vector<int32_t>{0, 1, 1, 0}),
            engine_->Option(kEngineOptEnablePreMeetingEchoDetect));
  unlink(file.c_str());
}

}  // namespace rtc_audio_manager_echo_test_test
}  // namespace vexo
