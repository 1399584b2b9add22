#include "audio/device/vae_device_manager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tests/audio/device/device_test_clock.h"

namespace vexo {
namespace {

struct ScriptedDevice {
  std::string id;
  std::string name;
  int64_t vid;
  int64_t pid;
};

// A device module with scripted devices; every call is recorded. Used on
// the device thread only, read by the test after a synchronous call.
class ScriptedDeviceModule : public AudioDeviceModuleImpl {
 public:
  ScriptedDeviceModule(AudioDeviceParameters* config,
                       AudioDeviceEventObserver* owner)
      : AudioDeviceModuleImpl(config, owner) {}

  int32_t init() override {
    inited = true;
    return 0;
  }
  int32_t reset_audio_layer(int32_t direction, int32_t layer) override {
    resets.push_back(std::to_string(direction) + ":" + std::to_string(layer));
    layers[direction] = layer;
    return 0;
  }
  int32_t active_audio_layer(int32_t direction, int32_t* layer) const override {
    auto it = layers.find(direction);
    if (it == layers.end())
      return -3;
    *layer = it->second;
    return 0;
  }
  int32_t get_device_count(int32_t direction) override {
    return static_cast<int32_t>(devices[direction].size());
  }
  int32_t get_device_by_index(int32_t direction,
                              int32_t index,
                              std::string* name,
                              std::string* guid) override {
    if (index < 0 || index >= get_device_count(direction))
      return -2;
    *name = devices[direction][index].name;
    *guid = devices[direction][index].id;
    return 0;
  }
  const ScriptedDevice* find(int32_t direction, const std::string& id) {
    for (const auto& d : devices[direction])
      if (d.id == id)
        return &d;
    return nullptr;
  }
  int32_t get_device_by_option(int32_t direction,
                               int32_t option,
                               std::string* name,
                               std::string* guid) override {
    const std::string id =
        option == 1 ? defaults[direction] : current[direction];
    const ScriptedDevice* d = find(direction, id);
    if (d == nullptr)
      return -8;
    *name = d->name;
    *guid = d->id;
    return 0;
  }
  int32_t get_device_info(int32_t direction,
                          const std::string& guid,
                          VexoAudioDeviceInfo* info) override {
    const ScriptedDevice* d = find(direction, guid);
    if (d == nullptr)
      return -8;
    CopyAudioDeviceText(info->deviceId, d->id);
    info->vid = d->vid;
    info->pid = d->pid;
    return 0;
  }
  int32_t check_device(int32_t direction, const std::string& id) override {
    return find(direction, id) != nullptr ? 0 : -8;
  }
  int32_t set_device(int32_t direction, const std::string& guid) override {
    set_device_calls.push_back(std::to_string(direction) + ":" + guid);
    if (find(direction, guid) == nullptr)
      return -8;
    current[direction] = guid;
    return 0;
  }
  int32_t start(int32_t direction) override {
    ++starts[direction];
    if (drive_buffer && direction == kDeviceTypeRecord)
      audio_buffer()->MarkRecordingStart();
    if (start_result[direction] == 0) {
      started[direction] = true;
      if (drive_buffer && direction == kDeviceTypeRecord)
        audio_buffer()->StartRecording();
    }
    return start_result[direction];
  }
  int32_t stop(int32_t direction) override {
    ++stops[direction];
    started[direction] = false;
    if (drive_buffer && direction == kDeviceTypeRecord)
      audio_buffer()->StopRecording();
    return 0;
  }
  bool is_started(int32_t direction) const override {
    auto it = started.find(direction);
    return it != started.end() && it->second;
  }
  int32_t start_fake_device(int32_t direction) override {
    fake[direction] = true;
    return 0;
  }
  int32_t stop_fake_device(int32_t direction) override {
    fake[direction] = false;
    return 0;
  }
  int32_t set_volume(int32_t direction, uint32_t volume) override {
    volumes.push_back({direction, volume});
    return 0;
  }
  int32_t set_value(int32_t direction,
                    int32_t key,
                    const VaeDeviceOptionValue& value) override {
    values.push_back(std::to_string(direction) + ":" + std::to_string(key) +
                     ":" + value.to_string());
    return set_value_result;
  }
  int32_t push_external_record_buffer(VaeAudioBuffer* frame,
                                      int64_t*) override {
    pushed_rates.push_back(frame->format.sample_rate);
    return 0;
  }
  int32_t push_external_playout_buffer(VaeAudioBuffer*,
                                       int64_t* result) override {
    *result = 77;
    return 0;
  }

  bool inited = false;
  // Starts and stops of recording drive the real device buffer, whose
  // no-callback check then runs on the device thread.
  bool drive_buffer = false;
  std::vector<std::string> resets;
  std::map<int32_t, int32_t> layers;
  std::map<int32_t, std::vector<ScriptedDevice>> devices;
  std::map<int32_t, std::string> defaults;
  std::map<int32_t, std::string> current;
  std::map<int32_t, int32_t> start_result;
  std::map<int32_t, int> starts, stops;
  std::map<int32_t, bool> started, fake;
  std::vector<std::string> set_device_calls;
  std::vector<std::pair<int32_t, uint32_t>> volumes;
  std::vector<std::string> values;
  std::vector<int32_t> pushed_rates;
  int32_t set_value_result = 0;
};

class ScriptedModuleFactory : public AudioDeviceModuleFactory {
 public:
  explicit ScriptedModuleFactory(
      std::function<void(ScriptedDeviceModule*)> script)
      : script_(std::move(script)) {}
  std::shared_ptr<AudioDeviceModuleImpl> create_audio_device_module(
      AudioDeviceParameters* config,
      VexoAudioDeviceManager* manager) override {
    auto module = std::make_shared<ScriptedDeviceModule>(config, manager);
    if (script_)
      script_(module.get());
    made = module;
    return module;
  }
  std::function<void(ScriptedDeviceModule*)> script_;
  std::weak_ptr<ScriptedDeviceModule> made;
};

struct ApiRecord {
  std::string name;
  int32_t code;
  Json::Value params;
};

class RecordingManagerObserver : public AudioDeviceManagerObserver {
 public:
  void on_api_call_entry(const std::string& api,
                         const std::string&,
                         int,
                         const std::string& params) override {
    Add(api, 0, params);
  }
  void on_api_call_error(const std::string& api,
                         const std::string&,
                         int,
                         int32_t code,
                         const std::string& params) override {
    Add(api, code, params);
  }
  void on_event(int32_t key, int32_t value, const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    events.push_back(std::to_string(key) + ":" + std::to_string(value) + ":" +
                     text);
  }
  void on_audio_device_state_changed(const std::string& id,
                                     int32_t type,
                                     int32_t state,
                                     const std::string&) override {
    std::lock_guard<std::mutex> lock(mutex);
    state_changes.push_back(id + ":" + std::to_string(type) + ":" +
                            std::to_string(state));
  }
  void on_default_device_changed(int32_t type,
                                 const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    default_changes.push_back(std::to_string(type) + ":" + text);
  }
  void on_volume_changed(int32_t type,
                         int32_t volume,
                         bool mute,
                         bool,
                         const std::string&) override {
    std::lock_guard<std::mutex> lock(mutex);
    volume_changes.push_back(std::to_string(type) + ":" +
                             std::to_string(volume) + ":" + (mute ? "1" : "0"));
  }
  void on_notify_engine_strategy(const std::string& text) override {
    std::lock_guard<std::mutex> lock(mutex);
    strategies.push_back(text);
    cv.notify_all();
  }
  void on_audio_share_device_system_default_changed() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++share_restarts;
  }
  void on_event_info(const VexoAudioDeviceEventInfo& info) override {
    std::lock_guard<std::mutex> lock(mutex);
    infos.push_back(info);
  }
  void Add(const std::string& api, int32_t code, const std::string& params) {
    Json::Value v;
    Json::Reader().parse(params, v);
    std::lock_guard<std::mutex> lock(mutex);
    apis.push_back({api, code, v});
  }
  std::vector<ApiRecord> Apis(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<ApiRecord> out;
    for (const auto& a : apis)
      if (a.name == name)
        out.push_back(a);
    return out;
  }
  // Waits until the strategy text `marker` arrived: every task posted
  // before it has run.
  void WaitFor(const std::string& marker) {
    std::unique_lock<std::mutex> lock(mutex);
    cv.wait(lock, [&] {
      return std::find(strategies.begin(), strategies.end(), marker) !=
             strategies.end();
    });
  }

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<ApiRecord> apis;
  std::vector<std::string> events, state_changes, default_changes,
      volume_changes, strategies;
  std::vector<VexoAudioDeviceEventInfo> infos;
  int share_restarts = 0;
};

class VaeDeviceManagerTest : public ::testing::Test {
 protected:
  void Make(bool real = true,
            std::function<void(ScriptedDeviceModule*)> extra = nullptr) {
    auto factory = std::make_unique<ScriptedModuleFactory>(
        [extra](ScriptedDeviceModule* m) {
          m->devices[0] = {{"11", "Speakers", 0x00ff, 0x1234},
                           {"12", "Headset", 65536, 7},
                           {"13", "Virtual Box", 1, 2}};
          m->devices[1] = {{"21", "Mic", 0x0a1b, 0x2c3d},
                           {"22", "Headset Mic", -1, -1}};
          m->defaults[0] = "11";
          m->defaults[1] = "21";
          if (extra)
            extra(m);
        });
    factory_ = factory.get();
    manager_ = std::make_unique<VexoAudioDeviceManager>(real, &context_,
                                                        std::move(factory));
    manager_->add_event_observer(&observer_);
    manager_->initialize();
  }
  // Runs every task posted so far, and the tasks those post in turn (each
  // round's marker queues behind what the tasks before it posted).
  void Flush() {
    for (int round = 0; round < 3; ++round) {
      const std::string marker = "flush-" + std::to_string(++flushes_);
      manager_->notify_engine_strategy(marker);
      observer_.WaitFor(marker);
    }
  }
  ScriptedDeviceModule* module() { return factory_->made.lock().get(); }
  std::string T() const {
    return std::to_string(
        static_cast<int64_t>(reinterpret_cast<intptr_t>(manager_.get())));
  }

  VaeDeviceManagerContext context_;
  RecordingManagerObserver observer_;
  ScriptedModuleFactory* factory_ = nullptr;
  std::unique_ptr<VexoAudioDeviceManager> manager_;
  int flushes_ = 0;
};

TEST_F(VaeDeviceManagerTest, InitialiseSelectsSystemDefaultsOfBothDirections) {
  Make();
  EXPECT_TRUE(module()->inited);
  EXPECT_EQ(11, module()->layers[0]);
  EXPECT_EQ(11, module()->layers[1]);
  EXPECT_EQ("11", manager_->current_device_guid(0));
  EXPECT_EQ("21", manager_->current_device_guid(1));
  // pid/vid texts: "%04x" below 65536, else "none"; -1 reads as none.
  EXPECT_EQ("00ff", manager_->device_vid_text(0));
  EXPECT_EQ("1234", manager_->device_pid_text(0));
  EXPECT_EQ("0a1b", manager_->device_vid_text(1));
  // The new playout device id is handed to the capture side.
  EXPECT_EQ(std::vector<std::string>{"1:1003:11"}, module()->values);
  EXPECT_EQ("capture-" + T() + "-NA", manager_->session_id(1));
  EXPECT_EQ("play-" + T() + "-NA", manager_->session_id(0));
  const AudioDeviceParameters config = manager_->device_config_copy();
  EXPECT_EQ(48000, config.playout_sample_rate);
  EXPECT_EQ(480, config.playout_frames_per_10ms);
  EXPECT_EQ(-1, config.record_frame_size_ms);
}

TEST_F(VaeDeviceManagerTest, SetDeviceNeedsFollowingOff) {
  Make();
  EXPECT_EQ(-2, manager_->set_device(0, "12"));
  EXPECT_EQ("11", manager_->current_device_guid(0));
  manager_->follow_system_playback_device(false);
  EXPECT_EQ(0, manager_->set_device(0, "12"));
  EXPECT_EQ("12", manager_->current_device_guid(0));
  EXPECT_EQ("none", manager_->device_vid_text(0));  // 65536
  // Turning following on again selects the system default at once.
  manager_->follow_system_playback_device(true);
  EXPECT_EQ("11", manager_->current_device_guid(0));
  const size_t calls = module()->set_device_calls.size();
  manager_->follow_system_playback_device(true);  // already following
  EXPECT_EQ(calls, module()->set_device_calls.size());
  EXPECT_EQ(-2, manager_->set_device(2, "12"));
}

TEST_F(VaeDeviceManagerTest, EmptyIdIsRefusedAndClearsCurrent) {
  Make();
  manager_->follow_system_capture_device(false);
  EXPECT_EQ(-2, manager_->set_device(1, nullptr));
  EXPECT_EQ("", manager_->current_device_guid(1));
  auto errors = observer_.Apis("[va_device] _set_device");
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(-2, errors.back().code);
  EXPECT_EQ("invalid device_type", errors.back().params["err_msg"].asString());
}

TEST_F(VaeDeviceManagerTest, PlayoutSwitchRestartsOnlyAWantedPlayout) {
  Make();
  manager_->follow_system_playback_device(false);
  ASSERT_EQ(0, manager_->start_device(0));
  EXPECT_EQ("play-" + T() + "-1", manager_->session_id(0));
  EXPECT_TRUE(context_.playout_running.load());
  ASSERT_EQ(0, manager_->set_device(0, "12"));
  EXPECT_EQ(2, module()->starts[0]);
  EXPECT_TRUE(module()->started[0]);
  EXPECT_EQ("play-" + T() + "-2", manager_->session_id(0));
  ASSERT_EQ(0, manager_->stop_device(0));
  EXPECT_FALSE(context_.playout_running.load());
  ASSERT_EQ(0, manager_->set_device(0, "11"));
  EXPECT_FALSE(module()->started[0]);
  EXPECT_EQ(2, module()->starts[0]);
}

TEST_F(VaeDeviceManagerTest, RefusedSwitchOfWantedDirectionReturnsRestart) {
  Make();
  manager_->follow_system_capture_device(false);
  ASSERT_EQ(0, manager_->start_device(1));
  // The module refuses the id; the wanted capture is started again and its
  // result (0) is the answer.
  EXPECT_EQ(0, manager_->set_device(1, "99"));
  EXPECT_TRUE(module()->started[1]);
  module()->start_result[1] = -7;
  EXPECT_EQ(-7, manager_->set_device(1, "22"));
  auto errors = observer_.Apis("[va_device] _set_device");
  EXPECT_EQ("failed", errors.back().params["err_msg"].asString());
}

struct VirtualDefaultCase {
  const char* name;
  std::vector<ScriptedDevice> playout;
  std::string default_id;
  std::string screen_id;  // "" leaves the screen device name unset
  std::string expected;
};

class VaeDeviceManagerVirtualTest
    : public VaeDeviceManagerTest,
      public ::testing::WithParamInterface<VirtualDefaultCase> {};

TEST_P(VaeDeviceManagerVirtualTest, VirtualDefaultPlayoutIsSkipped) {
  const VirtualDefaultCase& c = GetParam();
  Make(true, [&c](ScriptedDeviceModule* m) {
    m->devices[0] = c.playout;
    m->defaults[0] = c.default_id;
  });
  // The screen device name comes from the platform lookup, which has no
  // devices here: an unset and a failed lookup both leave it empty.
  if (!c.screen_id.empty())
    manager_->set_screen_device_id(c.screen_id.c_str());
  manager_->follow_system_playback_device(false);
  manager_->follow_system_playback_device(true);
  EXPECT_EQ(c.expected, manager_->current_device_guid(0));
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    VaeDeviceManagerVirtualTest,
    ::testing::Values(VirtualDefaultCase{"named_default_kept",
                                         {{"1", "A", 0, 0}, {"2", "B", 0, 0}},
                                         "2",
                                         "",
                                         "2"},
                      VirtualDefaultCase{
                          "empty_name_default_skipped",
                          {{"1", "", 0, 0}, {"2", "B", 0, 0}, {"3", "", 0, 0}},
                          "3",
                          "",
                          "2"},
                      VirtualDefaultCase{"all_virtual_last_kept",
                                         {{"1", "", 0, 0}, {"2", "", 0, 0}},
                                         "1",
                                         "7",
                                         "2"}),
    [](const ::testing::TestParamInfo<VirtualDefaultCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(VaeDeviceManagerTest, VolumeAboveScaleIsRefusedBeforeTheModule) {
  Make();
  EXPECT_EQ(0, manager_->set_volume(0, 255));
  EXPECT_EQ(-2, manager_->set_volume(0, 256));
  ASSERT_EQ(1u, module()->volumes.size());
  EXPECT_EQ(255u, module()->volumes[0].second);
}

TEST_F(VaeDeviceManagerTest, ReportApiGivesEachObserverItsOwnInstance) {
  Make();
  RecordingManagerObserver second;
  manager_->add_event_observer(&second);
  EXPECT_EQ(0, manager_->start_device(2));
  EXPECT_EQ(0, manager_->stop_device(2));
  auto a = observer_.Apis("[va_device] start_device");
  auto b = second.Apis("[va_device] start_device");
  ASSERT_EQ(1u, a.size());
  ASSERT_EQ(1u, b.size());
  EXPECT_NE(a[0].params["_inst"], b[0].params["_inst"]);
  EXPECT_FALSE(a[0].params.isMember("err_msg"));
  EXPECT_FALSE(a[0].params.isMember("elapse"));
  EXPECT_EQ(2, a[0].params["device_type"].asInt());
  EXPECT_EQ(1u, second.Apis("[va_device] stop_device").size());
  manager_->remove_event_observer(&second);
  manager_->remove_event_observer(&second);  // absent: only logged
  Json::Value params;
  manager_->report_api(nullptr, "x", "f", 1, 0, 0, nullptr);  // bad params
  EXPECT_TRUE(observer_.Apis("[va_device] x").empty());
}

TEST_F(VaeDeviceManagerTest, FailedStartIsReportedWithItsCode) {
  Make(true, [](ScriptedDeviceModule* m) { m->start_result[1] = -8; });
  EXPECT_EQ(-8, manager_->start_device(1));
  auto records = observer_.Apis("[va_device] start_device");
  ASSERT_EQ(2u, records.size());
  EXPECT_EQ(-8, records[1].code);
  EXPECT_TRUE(records[1].params.isMember("elapse"));
  EXPECT_FALSE(context_.capture_running.load());
}

TEST_F(VaeDeviceManagerTest, ShutdownStopsEverythingAndClearsWishes) {
  Make();
  manager_->start_device(0);
  manager_->start_device(1);
  manager_->shutdown_current_device();
  EXPECT_FALSE(module()->started[0]);
  EXPECT_FALSE(module()->started[1]);
  EXPECT_FALSE(context_.capture_running.load());
  // Nothing is wanted any more: a switch leaves the device stopped.
  manager_->follow_system_capture_device(false);
  manager_->set_device(1, "22");
  EXPECT_FALSE(module()->started[1]);
}

TEST_F(VaeDeviceManagerTest, UnsupportedOperationsAnswerFixedValues) {
  Make();
  EXPECT_EQ(-1, manager_->add_enable_audio_route_reference());
  EXPECT_EQ(-1, manager_->remove_enable_audio_route_reference());
  EXPECT_EQ(-5,
            manager_->set_ios_external_audio_session_configuration(1, 2, 3));
  EXPECT_EQ(-5, manager_->set_audio_route(1));
  EXPECT_EQ(-5, manager_->set_default_audio_route(1));
  EXPECT_EQ(-1, manager_->get_audio_route());
  EXPECT_EQ(0, manager_->get_route_device_status());
  EXPECT_EQ(-5, manager_->init_hardware_ear_monitor());
  EXPECT_EQ(-5, manager_->enable_hardware_ear_monitor(true));
  EXPECT_FALSE(manager_->is_hardware_ear_monitor_supported());
  EXPECT_EQ(-5, manager_->set_ear_monitor_reverb(1));
  EXPECT_EQ(-5, manager_->set_ear_monitor_equalizer(1));
  EXPECT_EQ(-5, manager_->update_ear_monitor_volume());
  EXPECT_EQ(-5, manager_->set_record_media_mode_mic_source(1));
  EXPECT_FALSE(manager_->is_ios_screen_captured());
  auto records = observer_.Apis("[va_device] set_audio_route");
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(-5, records[0].code);
  EXPECT_EQ("not implemented", records[0].params["err_msg"].asString());
  EXPECT_TRUE(observer_.Apis("[va_device] get_audio_route").empty());
}

TEST_F(VaeDeviceManagerTest, EngineWithoutRealDevicesSwitchesToExternal) {
  Make(false);
  Flush();
  EXPECT_EQ(15, module()->layers[0]);
  EXPECT_EQ(15, module()->layers[1]);
  EXPECT_TRUE(manager_->external_enabled(0));
  EXPECT_TRUE(manager_->external_enabled(1));
  {
    std::lock_guard<std::mutex> lock(observer_.mutex);
    EXPECT_NE(
        std::find(observer_.strategies.begin(), observer_.strategies.end(),
                  "set_external_audio_device(device_type:1,enable:1)"),
        observer_.strategies.end());
  }
  EXPECT_TRUE(module()->set_device_calls.empty());
  EXPECT_EQ(-2, manager_->set_external_audio_device(0, false));
  EXPECT_EQ(-2, manager_->set_external_audio_device(2, false));
  auto records = observer_.Apis("[va_device] set_external_audio_device");
  EXPECT_EQ("This engine does not support real device",
            records.back().params["err_msg"].asString());
}

TEST_F(VaeDeviceManagerTest, ExternalTypeAboveOneIsInvalid) {
  Make();
  EXPECT_EQ(-2, manager_->set_external_audio_device(2, true));
  EXPECT_EQ("device_type invalid",
            observer_.Apis("[va_device] set_external_audio_device")
                .back()
                .params["err_msg"]
                .asString());
  EXPECT_EQ(0, manager_->set_external_audio_device(1, true));
  Flush();
  EXPECT_TRUE(manager_->external_enabled(1));
}

struct ExternalFrameCase {
  const char* name;
  int32_t rate;
  int32_t channels;
  int32_t codec;
  size_t length;
  int32_t expected;
};

class VaeDeviceManagerExternalFrameTest
    : public VaeDeviceManagerTest,
      public ::testing::WithParamInterface<ExternalFrameCase> {};

TEST_P(VaeDeviceManagerExternalFrameTest, FrameChecks) {
  const ExternalFrameCase& c = GetParam();
  Make();
  std::vector<uint8_t> data(1764, 1);
  VaeAudioBuffer frame;
  frame.payload = data.data();
  frame.length = c.length;
  frame.format.sample_rate = c.rate;
  frame.format.channel_num = c.channels;
  frame.format.codec_type = c.codec;
  EXPECT_EQ(c.expected, manager_->push_external_record_frame(&frame));
  EXPECT_EQ(c.expected == 0, context_.capture_running.load());
  EXPECT_EQ(c.expected, manager_->push_external_playout_frame(&frame));
  if (c.expected == 0) {
    EXPECT_EQ(77, frame.extra_b);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases,
    VaeDeviceManagerExternalFrameTest,
    ::testing::Values(
        ExternalFrameCase{"ok_44100_2", 44100, 2, 10000, 1764, 0},
        ExternalFrameCase{"rate_22050", 22050, 2, 10000, 1764, -2},
        ExternalFrameCase{"three_channels", 48000, 3, 10000, 1764, -2},
        ExternalFrameCase{"codec_opus", 48000, 1, 10001, 1764, -2},
        ExternalFrameCase{"empty", 48000, 1, 10000, 0, -2}),
    [](const ::testing::TestParamInfo<ExternalFrameCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(VaeDeviceManagerTest, ScreenCaptureSessionsCountUp) {
  Make();
  EXPECT_EQ("share_capture-" + T() + "-NA", manager_->session_id(2));
  manager_->enable_screen_capture(false);
  manager_->enable_screen_capture(true);
  manager_->enable_screen_capture(true);
  EXPECT_EQ("share_capture-" + T() + "-2", manager_->session_id(2));
  manager_->set_screen_device_id(nullptr);
  EXPECT_EQ("null guid", observer_.Apis("[va_device] set_screen_device_id")
                             .back()
                             .params["err_msg"]
                             .asString());
}

TEST_F(VaeDeviceManagerTest, DeviceOptionsAreStoredAndFailuresReported) {
  Make();
  module()->set_value_result = -4;
  char text[] = "speaker-uid";
  manager_->set_value(0, 1006, VaeDeviceOptionValue::FromText(text));
  text[0] = 'X';  // the stored option is the manager's own copy
  manager_->set_value(1, 1002, VaeValue(true));
  Flush();
  const AudioDeviceParameters config = manager_->device_config_copy();
  ASSERT_EQ(1u, config.device_options.count(1006));
  EXPECT_EQ("speaker-uid", config.device_options.at(1006).to_string());
  auto errors = observer_.Apis("[va_device] set_value");
  ASSERT_EQ(2u, errors.size());
  EXPECT_EQ(-4, errors[0].code);
  EXPECT_EQ("speaker-uid", errors[0].params["value"].asString());
  EXPECT_EQ("failed", errors[0].params["err_msg"].asString());
}

std::unique_ptr<nbr::NBRMessage> DeviceListMessage(const std::string& id,
                                                   const std::string& name) {
  auto m = std::make_unique<nbr::NBRMessage>(9);
  VexoAudioDeviceInfo info;
  CopyAudioDeviceText(info.deviceId, id);
  CopyAudioDeviceText(info.deviceName, name);
  m->fields().set_text(2011, std::string(info.deviceId, 512));
  m->fields().set_text(2012, std::string(info.deviceName, 512));
  return m;
}

TEST_F(VaeDeviceManagerTest, DefaultPlayoutChangeIsFollowedAndReported) {
  Make();
  auto m = DeviceListMessage("12", "Headset");
  manager_->on_event(5104, 0, m);
  EXPECT_EQ(nullptr, m);  // taken over
  Flush();
  EXPECT_EQ("12", manager_->current_device_guid(0));
  std::lock_guard<std::mutex> lock(observer_.mutex);
  ASSERT_EQ(1u, observer_.default_changes.size());
  EXPECT_EQ("0:device_id: 12, device_name: Headset",
            observer_.default_changes[0]);
  ASSERT_FALSE(observer_.infos.empty());
  EXPECT_EQ(30, observer_.infos.back().device_stage);
  EXPECT_EQ("playout system default change", observer_.infos.back().system_api);
  EXPECT_EQ("12", observer_.infos.back().device_id);
}

TEST_F(VaeDeviceManagerTest, RemovalOfAnotherDeviceOnlyReports) {
  Make();
  auto m = DeviceListMessage("22", "Headset Mic");
  manager_->on_event(5103, 0, m);
  Flush();
  EXPECT_EQ("21", manager_->current_device_guid(1));
  std::lock_guard<std::mutex> lock(observer_.mutex);
  EXPECT_EQ(std::vector<std::string>{"22:1:8"}, observer_.state_changes);
}

TEST_F(VaeDeviceManagerTest, RemovalOfCurrentCaptureSelectsDefault) {
  Make();
  manager_->follow_system_capture_device(false);
  manager_->set_device(1, "22");
  manager_->follow_system_capture_device(true);  // back to default 21
  module()->defaults[1] = "22";
  auto m = DeviceListMessage("21", "Mic");
  manager_->on_event(5103, 0, m);
  Flush();
  EXPECT_EQ("22", manager_->current_device_guid(1));
}

struct VolumeCase {
  int32_t key;
  int32_t raw;
  bool system;
  int32_t expected_percent;
};

TEST_F(VaeDeviceManagerTest, VolumeEventsScaleForContextNotObservers) {
  Make();
  const VolumeCase cases[] = {
      {5110, 255, false, 100}, {5111, 128, false, 50}, {5111, 51, true, 20}};
  for (const VolumeCase& c : cases) {
    auto m = std::make_unique<nbr::NBRMessage>(9);
    m->fields().set(2016, nbr::NbrMessageValue::FromInt32(c.raw));
    m->fields().set(2017, nbr::NbrMessageValue::FromBool(true));
    m->fields().set(2018, nbr::NbrMessageValue::FromBool(c.system));
    m->fields().set(2013,
                    nbr::NbrMessageValue::FromInt32(c.key == 5110 ? 1 : 0));
    m->fields().set_text(2011, "21");
    manager_->on_event(c.key, 0, m);
  }
  Flush();
  EXPECT_EQ(100, context_.capture_volume.load());
  EXPECT_EQ(50, context_.playout_volume.load());
  EXPECT_EQ(20, context_.playout_system_volume.load());
  EXPECT_TRUE(context_.playout_mute.load());
  std::lock_guard<std::mutex> lock(observer_.mutex);
  EXPECT_EQ((std::vector<std::string>{"1:255:1", "0:128:1", "0:51:1"}),
            observer_.volume_changes);
}

TEST_F(VaeDeviceManagerTest, EventsMissingTheirFieldsAreDropped) {
  Make();
  std::unique_ptr<nbr::NBRMessage> empty = std::make_unique<nbr::NBRMessage>(9);
  for (int32_t key : {1006, 1101, 1102, 5000, 5102, 5201, 5501}) {
    auto m = std::make_unique<nbr::NBRMessage>(9);
    manager_->on_event(key, 0, m);
  }
  std::unique_ptr<nbr::NBRMessage> none;
  manager_->on_event(4242, 3, none);  // null message: forwarded, no text
  auto first = std::make_unique<nbr::NBRMessage>(2003);
  first->fields().set(2300, nbr::NbrMessageValue::FromInt64(12));
  manager_->on_event(1101, 0, first);
  Flush();
  std::lock_guard<std::mutex> lock(observer_.mutex);
  EXPECT_EQ((std::vector<std::string>{"4242:3:", "1101:0:time_since_start:12"}),
            observer_.events);
}

TEST_F(VaeDeviceManagerTest, TeardownStopsAndReleasesTheModule) {
  Make();
  manager_->start_device(1);
  std::shared_ptr<ScriptedDeviceModule> held = factory_->made.lock();
  ASSERT_TRUE(held->started[1]);
  manager_.reset();
  EXPECT_FALSE(held->started[1]);
  EXPECT_FALSE(held->fake[0]);
  EXPECT_EQ(1, held.use_count());  // the manager let go of its share
}

TEST_F(VaeDeviceManagerTest, ReconfigurationOfExternalDirections) {
  Make(false);
  manager_->set_external_audio_apm_enable(false);
  Flush();
  module()->resets.clear();
  manager_->update_audio_device("test", true, true, true, false);
  Flush();
  // Both layers already external: nothing is reset, formats are 0, the
  // software processing switch is the external one, no default selection.
  EXPECT_TRUE(module()->resets.empty());
  const AudioDeviceParameters config = manager_->device_config_copy();
  EXPECT_EQ(0, config.record_sample_rate);
  EXPECT_EQ(0, config.playout_channels);
  EXPECT_FALSE(context_.enable_sw_apm);
  EXPECT_TRUE(module()->set_device_calls.empty());
  EXPECT_EQ(15, context_.active_capture_layer);
  EXPECT_TRUE(module()->started[1]);
  EXPECT_TRUE(module()->started[0]);
  auto reports = observer_.Apis("[va_device] update_audio_device");
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ("PlatformExternalAudio",
            reports[0].params["expected_capture_audio_layer"].asString());
  EXPECT_EQ("[0,0,1]", reports[0].params["wanted_rec_format"].asString());
}

TEST_F(VaeDeviceManagerTest, MediaModeChangeResetsRealDirectionsOnly) {
  Make();
  context_.adm.record_sr = 44100;
  context_.adm.record_chn = 2;
  context_.adm.record_sr_voip = 16000;
  context_.spatializer = true;
  context_.adm.play_chn = 1;
  manager_->update_audio_device("voice", true, true, true, false);
  Flush();
  EXPECT_TRUE(module()->resets.size() == 2u);  // only the two at init
  EXPECT_EQ(16000, manager_->device_config_copy().record_sample_rate);
  EXPECT_EQ(2, manager_->device_config_copy().playout_channels);  // stereo
  manager_->set_external_audio_device(1, true);
  Flush();
  module()->resets.clear();
  manager_->update_audio_device("media", true, true, true, true);
  Flush();
  // The capture layer changes to external; the render side is reset for
  // the media mode change.
  EXPECT_EQ((std::vector<std::string>{"1:15", "0:11"}), module()->resets);
  const AudioDeviceParameters config = manager_->device_config_copy();
  EXPECT_TRUE(config.media_mode);
  EXPECT_EQ(0, config.record_sample_rate);
  EXPECT_EQ(10, config.record_frame_size_ms);
}

TEST_F(VaeDeviceManagerTest, CaptureWithoutLocalSourceRunsTheFakeDevice) {
  Make();
  manager_->update_audio_device("no_local", true, false, false, false);
  Flush();
  EXPECT_FALSE(module()->started[1]);
  EXPECT_TRUE(module()->fake[1]);
  EXPECT_TRUE(context_.fake_device.load());
  EXPECT_TRUE(context_.aec_sw.present);  // voice mode: always present
  EXPECT_TRUE(context_.updated.load());
  manager_->update_audio_device("local", true, true, false, false);
  Flush();
  EXPECT_TRUE(module()->started[1]);
  EXPECT_FALSE(module()->fake[1]);
}

VexoAudioDeviceWhitelistEntry WhitelistEntry(std::vector<std::string> pidvids,
                                             std::vector<std::string> micpids,
                                             bool apm) {
  VexoAudioDeviceWhitelistEntry e;
  e.pidvids = std::move(pidvids);
  e.micpids = std::move(micpids);
  e.apm_enable = {true, apm};
  e.aec_type = {true, 3};
  return e;
}

struct WhitelistCase {
  const char* name;
  ScriptedDevice playout;
  ScriptedDevice record;
  std::vector<VexoAudioDeviceWhitelistEntry> list;
  int32_t rooms_flag;
  const char* expected_event;  // "" for none
  bool expected_apm;
  int32_t expected_aec_type;  // -1: not applied
};

class VaeDeviceManagerWhitelistTest
    : public VaeDeviceManagerTest,
      public ::testing::WithParamInterface<WhitelistCase> {};

TEST_P(VaeDeviceManagerWhitelistTest, MatchesAndApplies) {
  const WhitelistCase& c = GetParam();
  context_.whitelist = c.list;
  context_.meetings_rooms_flag = c.rooms_flag;
  Make(true, [&c](ScriptedDeviceModule* m) {
    m->devices[0] = {c.playout};
    m->devices[1] = {c.record};
    m->defaults[0] = c.playout.id;
    m->defaults[1] = c.record.id;
  });
  Flush();  // the whitelist events of the initial device selection
  {
    std::lock_guard<std::mutex> lock(observer_.mutex);
    observer_.events.clear();
  }
  context_.aec_type = {};
  manager_->update_device_whitelist_configure();
  Flush();
  std::lock_guard<std::mutex> lock(observer_.mutex);
  if (std::string(c.expected_event).empty()) {
    EXPECT_TRUE(observer_.events.empty());
  } else {
    ASSERT_EQ(1u, observer_.events.size());
    EXPECT_EQ(c.expected_event, observer_.events[0]);
  }
  EXPECT_EQ(c.expected_apm, context_.enable_sw_apm);
  EXPECT_EQ(c.expected_aec_type >= 0, context_.aec_type.present);
  if (c.expected_aec_type >= 0) {
    EXPECT_EQ(c.expected_aec_type, context_.aec_type.value);
  }
}

// pid/vid text: pid then vid, "%04x" each: pid 0x0002 vid 0x0001 -> 00020001.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    VaeDeviceManagerWhitelistTest,
    ::testing::Values(WhitelistCase{"headset_in_pidvids",
                                    {"1", "H", 1, 2},
                                    {"2", "H", 1, 2},
                                    {WhitelistEntry({"00020001"}, {}, false)},
                                    2,
                                    "5108:0:",
                                    false,
                                    3},
                      WhitelistCase{"headset_only_in_micpids",
                                    {"1", "H", 1, 2},
                                    {"2", "H", 1, 2},
                                    {WhitelistEntry({}, {"00020001"}, false)},
                                    2,
                                    "5108:-1:",
                                    true,
                                    -1},
                      WhitelistCase{"mic_differs_first_micpids_entry",
                                    {"1", "S", 5, 6},
                                    {"2", "M", 1, 2},
                                    {WhitelistEntry({}, {"x"}, true),
                                     WhitelistEntry({}, {"00020001"}, false),
                                     WhitelistEntry({}, {"00020001"}, true)},
                                    2,
                                    "5108:0:",
                                    false,
                                    3},
                      WhitelistCase{
                          "no_ids_never_hit",
                          {"1", "S", -1, -1},
                          {"2", "M", -1, -1},
                          {WhitelistEntry({"nonenone"}, {"nonenone"}, false)},
                          2,
                          "5108:-1:",
                          true,
                          -1},
                      WhitelistCase{"other_vendor_flag_does_nothing",
                                    {"1", "H", 1, 2},
                                    {"2", "H", 1, 2},
                                    {WhitelistEntry({"00020001"}, {}, false)},
                                    1,
                                    "",
                                    true,
                                    -1}),
    [](const ::testing::TestParamInfo<WhitelistCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(VaeDeviceManagerTest, WhitelistApmSwitchReachesReconfiguration) {
  context_.whitelist = {WhitelistEntry({"00020001"}, {}, false)};
  Make(true, [](ScriptedDeviceModule* m) {
    m->devices[0] = {{"1", "H", 1, 2}};
    m->devices[1] = {{"2", "H", 1, 2}};
    m->defaults[0] = "1";
    m->defaults[1] = "2";
  });
  manager_->update_audio_device("x", false, false, false, false);
  Flush();
  EXPECT_FALSE(context_.enable_sw_apm);
}

std::unique_ptr<nbr::NBRMessage> EventReport(int32_t type) {
  auto m = std::make_unique<nbr::NBRMessage>(2106);
  m->fields().set(2013, nbr::NbrMessageValue::FromInt32(type));
  m->fields().set(2102, nbr::NbrMessageValue::FromInt32(4));
  m->fields().set_text(2105, "format changed");
  return m;
}

class VaeDeviceManagerRestartTest : public VaeDeviceManagerTest {
 protected:
  // The manager's threads read the clock: they end before it is removed.
  ~VaeDeviceManagerRestartTest() override { manager_.reset(); }
  device_test::ManualDeviceClock clock_;
};

TEST_F(VaeDeviceManagerRestartTest, FormatChangeRestartsAfterTheDelay) {
  Make();
  manager_->update_audio_device("call", true, true, true, false);
  Flush();
  ASSERT_EQ(1, module()->starts[0]);
  ASSERT_EQ(1, module()->starts[1]);
  auto report = EventReport(0);
  manager_->on_event(5200, -23, report);
  Flush();
  EXPECT_EQ(1, module()->starts[0]);  // not before 600 ms
  clock_.AdvanceMs(599);
  Flush();
  EXPECT_EQ(1, module()->starts[0]);
  clock_.AdvanceMs(1);
  Flush();
  EXPECT_EQ(2, module()->starts[0]);
  EXPECT_EQ(1, module()->starts[1]);  // only the reported direction
  std::lock_guard<std::mutex> lock(observer_.mutex);
  ASSERT_FALSE(observer_.infos.empty());
  EXPECT_EQ("format changed", observer_.infos.back().verbose);
  EXPECT_EQ(-23, observer_.infos.back().rtc_error);
}

TEST_F(VaeDeviceManagerRestartTest, ScreenFormatChangeAsksForScreenRestart) {
  Make();
  auto report = EventReport(2);
  manager_->on_event(5200, -23, report);
  Flush();
  std::lock_guard<std::mutex> lock(observer_.mutex);
  EXPECT_EQ(1, observer_.share_restarts);
}

TEST_F(VaeDeviceManagerRestartTest, NoRestartWithoutPermissionOrDevice) {
  Make();
  // No reconfiguration yet: restarts are not permitted.
  auto report = EventReport(1);
  manager_->on_event(5200, -23, report);
  clock_.AdvanceMs(700);
  Flush();
  EXPECT_EQ(0, module()->starts[1]);
  manager_->update_audio_device("call", true, true, true, false);
  Flush();
  // The playout device went away: a restart of both stops at the playout
  // check and leaves recording alone too.
  module()->devices[0].clear();
  manager_->_restart_current_device(4, true, true);
  Flush();
  EXPECT_EQ(1, module()->starts[0]);
  EXPECT_EQ(1, module()->starts[1]);
}

TEST_F(VaeDeviceManagerRestartTest, RestartVoidsAPendingNoCallbackCheck) {
  Make(true, [](ScriptedDeviceModule* m) { m->drive_buffer = true; });
  manager_->update_audio_device("call", true, true, false, false);
  Flush();
  clock_.AdvanceMs(3000);
  auto changed = std::make_unique<nbr::NBRMessage>(9);
  changed->fields().set_text(2010, "stream format");
  changed->fields().set(2014, nbr::NbrMessageValue::FromBool(true));
  manager_->on_event(1006, 0, changed);
  Flush();
  clock_.AdvanceMs(600);  // the restart runs: a new start, a new check
  Flush();
  ASSERT_EQ(2, module()->starts[1]);
  clock_.AdvanceMs(2500);  // the first check's time: void
  Flush();
  auto count_checks = [this] {
    std::lock_guard<std::mutex> lock(observer_.mutex);
    return std::count(observer_.events.begin(), observer_.events.end(),
                      "1102:0:time_check_duration:5");
  };
  EXPECT_EQ(0, count_checks());
  clock_.AdvanceMs(2600);  // the restart's own check
  Flush();
  EXPECT_EQ(1, count_checks());
}

TEST_F(VaeDeviceManagerRestartTest, LostRuntimeCallbacksRestartThreeTimes) {
  Make();
  manager_->update_audio_device("call", true, true, false, false);
  Flush();
  // The runtime statistics allow three restarts; the fourth report comes
  // without the permission.
  for (int i = 0; i < 4; ++i) {
    auto lost = std::make_unique<nbr::NBRMessage>(9);
    lost->fields().set(2101, nbr::NbrMessageValue::FromBool(i < 3));
    lost->fields().set(2107, nbr::NbrMessageValue::FromInt64(3000));
    manager_->on_event(1104, -100, lost);
    Flush();
  }
  // One start from the reconfiguration, three restarts, then it gives up.
  EXPECT_EQ(4, module()->starts[1]);
  std::lock_guard<std::mutex> lock(observer_.mutex);
  int restart_records = 0;
  for (const auto& info : observer_.infos) {
    if (info.device_stage == kDeviceStageRestart) {
      ++restart_records;
      EXPECT_EQ("It doesn't get callback from system for 3000ms, restart it.",
                info.verbose);
      EXPECT_EQ("21", info.device_id);
    }
  }
  EXPECT_EQ(3, restart_records);
  // Not forwarded as a plain event.
  for (const auto& e : observer_.events)
    EXPECT_NE(0u, e.rfind("1104", 0));
}

}  // namespace
}  // namespace vexo
