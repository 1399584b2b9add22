// The audio manager's start and stop, device lists and their events, volume
// observers, vendor id and the audio engine's telemetry, over an audio
// engine whose device face is a scripted table.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "audio/device/vexo_audio_device_info.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/vexo_audio_engine_component.h"
#include "base/engine/persistent_cache.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/engine/audio/bus_record_lines.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace rtc_audio_manager_devices_test {

constexpr int32_t kAudioEngineSlot = 13;

struct ScriptedDevice {
  std::string id;
  std::string name;
  int32_t property = 0;
  int32_t volume_settable = 0;
  bool readable = true;
};

// An audio engine whose device face answers from per-flow tables.
class ScriptedDeviceEngine : public VexoAudioEngineImp {
 public:
  ScriptedDeviceEngine() : VexoAudioEngineImp(false) {}

  int32_t get_devices_num(int32_t flow) override {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int32_t>(devices[flow].size());
  }
  int32_t get_device_by_index(int32_t flow,
                              int32_t index,
                              char name[kVexoAudioDeviceTextSize],
                              char id[kVexoAudioDeviceTextSize]) override {
    std::lock_guard<std::mutex> lock(mutex);
    const ScriptedDevice& d = devices[flow].at(index);
    std::snprintf(name, kVexoAudioDeviceTextSize, "%s", d.name.c_str());
    std::snprintf(id, kVexoAudioDeviceTextSize, "%s", d.id.c_str());
    return 0;
  }
  int32_t get_device_by_option(int32_t flow,
                               int32_t option,
                               char name[kVexoAudioDeviceTextSize],
                               char id[kVexoAudioDeviceTextSize]) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (option != 1 || defaults[flow].empty())
      return -1;
    std::snprintf(name, kVexoAudioDeviceTextSize, "%s", defaults[flow].c_str());
    std::snprintf(id, kVexoAudioDeviceTextSize, "%s", defaults[flow].c_str());
    return 0;
  }
  int32_t get_device_info(int32_t flow,
                          const char* id,
                          VexoAudioDeviceInfo* info) override {
    std::lock_guard<std::mutex> lock(mutex);
    for (const ScriptedDevice& d : devices[flow]) {
      if (d.id != id)
        continue;
      if (!d.readable)
        return -1;
      CopyAudioDeviceText(info->deviceId, d.id);
      CopyAudioDeviceText(info->deviceName, d.name);
      info->deviceFlow = flow;
      info->property = d.property;
      info->volumeSetAble = d.volume_settable;
      return 0;
    }
    return -1;
  }
  int32_t set_value(int32_t key, const VaeValue& value) override {
    std::lock_guard<std::mutex> lock(mutex);
    values[key] = value;
    return 0;
  }
  int32_t add_enable_audio_route_reference() override {
    std::lock_guard<std::mutex> lock(mutex);
    ++route_references;
    return 0;
  }
  int32_t remove_enable_audio_route_reference() override {
    std::lock_guard<std::mutex> lock(mutex);
    --route_references;
    return 0;
  }
  int32_t set_server_configure(const char* json) override {
    std::lock_guard<std::mutex> lock(mutex);
    server_configures.push_back(json ? json : "");
    return 0;
  }
  int32_t set_audio_mode_strategy(int32_t strategy) override {
    std::lock_guard<std::mutex> lock(mutex);
    strategies.push_back(strategy);
    return 0;
  }
  int32_t Int(int32_t key) {
    std::lock_guard<std::mutex> lock(mutex);
    return values.count(key) ? values.at(key).AsInt32() : -999;
  }

  std::mutex mutex;
  std::map<int32_t, std::vector<ScriptedDevice>> devices;
  std::map<int32_t, std::string> defaults;
  std::map<int32_t, VaeValue> values;
  int route_references = 0;
  std::vector<std::string> server_configures;
  std::vector<int32_t> strategies;
};

struct ListCall {
  int32_t event;
  std::string changed;
  std::vector<std::string> list_a;
  std::vector<std::string> list_b;
};

class ListRecorder : public AudioDeviceListObserver {
 public:
  void OnAudioDeviceListChanged(int32_t event,
                                const AudioDeviceRecord* changed,
                                int32_t changed_count,
                                const AudioDeviceRecord* list_a,
                                int32_t count_a,
                                const AudioDeviceRecord* list_b,
                                int32_t count_b) override {
    ListCall call;
    call.event = event;
    if (changed_count > 0)
      call.changed = changed->device_id;
    for (int32_t i = 0; i < count_a; ++i)
      call.list_a.push_back(list_a[i].device_id);
    for (int32_t i = 0; i < count_b; ++i)
      call.list_b.push_back(list_b[i].device_id);
    calls.push_back(call);
  }
  std::vector<ListCall> calls;
};

class VolumeRecorder : public AudioDeviceVolumeObserver {
 public:
  void OnDeviceVolumeChanged(int32_t volume, bool muted, bool) override {
    volumes.push_back(volume * (muted ? -1 : 1));
  }
  std::vector<int32_t> volumes;
};

class RtcAudioManagerDevicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.InitRuntime();
    InstallTelemetryRecorder();
    CreateLogReportComponent(context_);
    persistentcache_clear();
    engine_ = std::make_shared<ScriptedDeviceEngine>();
    engine_->devices[1] = {{"mic-a", "Mic A", 0, 1},
                           {"mic-b", "Mic B", 1, 0},
                           {"mic-c", "Mic C", 2, 7}};
    engine_->devices[0] = {{"spk-a", "Speaker A", 4, 1}};
    engine_->defaults[1] = "mic-b";
    engine_->defaults[0] = "spk-a";
    context_.SetComponent(
        kAudioEngineSlot,
        std::static_pointer_cast<VexoAudioEngineImp>(engine_));
    records_.Subscribe(context_, {int32_t{kBusEngineCallback}});
  }
  void TearDown() override {
    manager_.reset();
    context_.RemoveComponent(kAudioEngineSlot);
    DestroyLogReportComponent(context_);
    persistentcache_clear();
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
  }
  void Start() {
    manager_ = std::make_unique<RtcAudioManager>(context_);
    manager_->Startup();
  }
  std::vector<std::string> Records() {
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    if (queue)
      queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
    return records_.Take();
  }
  std::vector<TelemetryCall> Events(const std::string& name) {
    std::vector<TelemetryCall> found;
    for (const TelemetryCall& event : RecordedCalls(context_)) {
      if (event.operation == WriterOperationOf(name))
        found.push_back(event);
    }
    return found;
  }
  static std::vector<std::string> Ids(
      const std::vector<AudioDeviceRecord>& list) {
    std::vector<std::string> ids;
    for (const AudioDeviceRecord& record : list)
      ids.push_back(record.device_id);
    return ids;
  }

  EngineContextRef context_;
  std::shared_ptr<ScriptedDeviceEngine> engine_;
  std::unique_ptr<RtcAudioManager> manager_;
  BusRecordLines records_;
};

TEST_F(RtcAudioManagerDevicesTest, StartupReadsTheDeviceListsAndRecords) {
  // One capture device cannot be read: it still takes its place.
  engine_->devices[1][2].readable = false;
  Start();
  const std::vector<AudioDeviceRecord> capture = manager_->GetCaptureDevices();
  ASSERT_EQ(3u, capture.size());
  EXPECT_STREQ("mic-a", capture[0].device_id);
  EXPECT_STREQ("Mic A", capture[0].device_name);
  EXPECT_EQ(1, capture[0].kind);  // built-in
  EXPECT_EQ(1, capture[0].volume_settable);
  EXPECT_FALSE(capture[0].is_current);
  EXPECT_STREQ("mic-b", capture[1].device_id);
  EXPECT_EQ(2, capture[1].kind);  // Bluetooth
  EXPECT_EQ(0, capture[1].volume_settable);
  EXPECT_TRUE(capture[1].is_current);
  EXPECT_STREQ("", capture[2].device_id);  // the unreadable one: empty
  EXPECT_EQ(-1, capture[2].volume_settable);
  const std::vector<AudioDeviceRecord> playout = manager_->GetPlayoutDevices();
  ASSERT_EQ(1u, playout.size());
  EXPECT_EQ(5, playout[0].kind);  // display audio
  EXPECT_TRUE(playout[0].is_current);
  EXPECT_STREQ("mic-b", manager_->GetCurrentCaptureDevice().device_id);
  EXPECT_STREQ("spk-a", manager_->GetCurrentPlayoutDevice().device_id);
  EXPECT_TRUE(Events("RtcAudioDeviceMessage").empty());
  // The main and screen tracks exist; a second start changes nothing.
  std::shared_ptr<audio_tracks::LocalAudioTrack> main =
      manager_->GetLocalAudioTrack(0);
  ASSERT_TRUE(main);
  EXPECT_TRUE(manager_->GetLocalAudioTrack(1));
  AudioObserverStream* capture_stream = manager_->ObserverStreamOf(0);
  manager_->Startup();
  EXPECT_EQ(main, manager_->GetLocalAudioTrack(0));
  EXPECT_EQ(capture_stream, manager_->ObserverStreamOf(0));
  EXPECT_EQ(3u, manager_->GetCaptureDevices().size());
}

TEST_F(RtcAudioManagerDevicesTest, NoCaptureDeviceWritesOneTelemetryEvent) {
  engine_->devices[1].clear();
  engine_->devices[0].clear();
  Start();
  EXPECT_TRUE(manager_->GetCaptureDevices().empty());
  const std::vector<TelemetryCall> events = Events("RtcAudioDeviceMessage");
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("not find available audio equipment", ArgText(events[0], 1));
  EXPECT_EQ(1002, ArgInt(events[0], 2));
  EXPECT_STREQ("", manager_->GetCurrentCaptureDevice().device_id);
}

TEST_F(RtcAudioManagerDevicesTest, StartupWithoutHookProviderDoesNothing) {
  manager_ = std::make_unique<RtcAudioManager>(context_, nullptr);
  manager_->Startup();
  EXPECT_FALSE(manager_->started());
  EXPECT_FALSE(manager_->GetLocalAudioTrack(0));
  EXPECT_TRUE(manager_->GetCaptureDevices().empty());
  EXPECT_EQ(0, manager_->route_reference_count());
}

TEST_F(RtcAudioManagerDevicesTest, AddedAndRemovedDevicesReachTheObserver) {
  Start();
  ListRecorder observer;
  EXPECT_EQ(0, manager_->SetDeviceListObserver(&observer));
  Records();
  engine_->devices[1].push_back({"mic-d", "Mic D", 0, 1});
  manager_->on_audio_device_state_changed("mic-d", 1, 1, "");
  ASSERT_EQ(1u, observer.calls.size());
  EXPECT_EQ(kSystemEventAddInput, observer.calls[0].event);
  EXPECT_EQ("mic-d", observer.calls[0].changed);
  EXPECT_EQ(3u, observer.calls[0].list_a.size());  // n
  EXPECT_EQ((std::vector<std::string>{"mic-a", "mic-b", "mic-c", "mic-d"}),
            observer.calls[0].list_b);  // n + 1, the new device last
  // Removal: the removed device last in the first list.
  manager_->on_audio_device_state_changed("mic-a", 1, 8, "");
  ASSERT_EQ(2u, observer.calls.size());
  EXPECT_EQ(kSystemEventRemoveInput, observer.calls[1].event);
  EXPECT_EQ((std::vector<std::string>{"mic-b", "mic-c", "mic-d", "mic-a"}),
            observer.calls[1].list_a);
  EXPECT_EQ((std::vector<std::string>{"mic-b", "mic-c", "mic-d"}),
            observer.calls[1].list_b);
  EXPECT_EQ((std::vector<std::string>{"mic-b", "mic-c", "mic-d"}),
            Ids(manager_->GetCaptureDevices()));
  // A playout device added; an unknown change and an unreadable device
  // reach nobody.
  engine_->devices[0].push_back({"spk-b", "Speaker B", 0, 1});
  manager_->on_audio_device_state_changed("spk-b", 0, 1, "");
  manager_->on_audio_device_state_changed("spk-b", 0, 4, "");
  manager_->on_audio_device_state_changed("nothing", 1, 8, "");
  ASSERT_EQ(3u, observer.calls.size());
  EXPECT_EQ(kSystemEventAddOutput, observer.calls[2].event);
  const std::vector<std::string> records = Records();
  ASSERT_EQ(5u, records.size());
  EXPECT_NE(std::string::npos, records[0].find("id=mic-d"));
  EXPECT_NE(std::string::npos, records[0].find("state=Added"));
  EXPECT_NE(std::string::npos, records[1].find("state=Removed"));
  manager_->SetDeviceListObserver(nullptr);
  manager_->on_audio_device_state_changed("spk-b", 0, 8, "");
  EXPECT_EQ(3u, observer.calls.size());
}

TEST_F(RtcAudioManagerDevicesTest, DefaultChangeResignsBeforeBecoming) {
  Start();
  ListRecorder observer;
  manager_->SetDeviceListObserver(&observer);
  Records();
  engine_->defaults[1] = "mic-a";
  manager_->on_default_device_changed(1, "mic-a");
  ASSERT_EQ(1u, observer.calls.size());
  EXPECT_EQ(kSystemEventDefaultCaptureChanged, observer.calls[0].event);
  EXPECT_EQ(std::vector<std::string>{"mic-b"}, observer.calls[0].list_a);
  EXPECT_EQ(std::vector<std::string>{"mic-a"}, observer.calls[0].list_b);
  const std::vector<std::string> records = Records();
  ASSERT_EQ(2u, records.size());
  EXPECT_NE(std::string::npos, records[0].find("id=mic-b"));
  EXPECT_NE(std::string::npos, records[0].find("state=ResignSystemDefault"));
  EXPECT_NE(std::string::npos, records[1].find("id=mic-a"));
  EXPECT_NE(std::string::npos, records[1].find("state=BecomeSystemDefault"));
  const std::vector<AudioDeviceRecord> capture = manager_->GetCaptureDevices();
  EXPECT_TRUE(capture[0].is_current);
  EXPECT_FALSE(capture[1].is_current);
  // No default device any more: the current record empties.
  engine_->defaults[0].clear();
  manager_->on_default_device_changed(0, "");
  EXPECT_STREQ("", manager_->GetCurrentPlayoutDevice().device_id);
  EXPECT_FALSE(manager_->GetPlayoutDevices()[0].is_current);
  EXPECT_EQ(1u, observer.calls.size());
}

TEST_F(RtcAudioManagerDevicesTest, VolumeObserversKeepOneDevice) {
  Start();
  VolumeRecorder a;
  VolumeRecorder b;
  manager_->SetPlayoutVolumeObserver("A", &a);
  manager_->SetPlayoutVolumeObserver("B", &b);
  manager_->on_volume_changed(0, 40, false, false, "A");
  manager_->on_volume_changed(0, 50, true, false, "B");
  manager_->on_volume_changed(1, 60, false, false, "B");  // capture map
  EXPECT_TRUE(a.volumes.empty());
  EXPECT_EQ(std::vector<int32_t>{-50}, b.volumes);
  manager_->SetPlayoutVolumeObserver("B", nullptr);
  manager_->on_volume_changed(0, 70, false, false, "B");
  EXPECT_EQ(std::vector<int32_t>{-50}, b.volumes);
  manager_->SetCaptureVolumeObserver("mic", &a);
  manager_->on_volume_changed(1, 30, false, false, "mic");
  manager_->on_volume_changed(2, 30, false, false, "mic");
  EXPECT_EQ(std::vector<int32_t>{30}, a.volumes);
}

TEST_F(RtcAudioManagerDevicesTest, CachedVendorIdTexts) {
  manager_ = std::make_unique<RtcAudioManager>(context_);
  struct Case {
    const char* text;
    int32_t want;
  } cases[] = {{"2abc", 2}, {"abc", 0}, {"", 0}, {"17", 17}, {"-3", -3}};
  for (const Case& c : cases) {
    persistentcache_set_value("audio_render_id", c.text, 0, -1);
    EXPECT_EQ(c.want, manager_->GetCachedVendorID()) << c.text;
  }
  manager_->SetCachedVendorID(9);
  EXPECT_EQ("9", persistentcache_get_value("audio_render_id"));
}

TEST_F(RtcAudioManagerDevicesTest, VendorIdUpdatesOptionAndRouteReferences) {
  Start();
  // Start-up applied the cached id 0 (none cached) by force: one reference.
  EXPECT_EQ(1, manager_->route_reference_count());
  EXPECT_EQ(1, engine_->route_references);
  EXPECT_EQ(0, engine_->Int(kEngineOptMeetingsRoomsFlag));
  manager_->OnVendorIDUpdated(3, false);
  manager_->OnVendorIDUpdated(3, false);  // the same id: nothing
  EXPECT_EQ(2, engine_->route_references);
  manager_->OnVendorIDUpdated(3, true);  // forced: one more
  EXPECT_EQ(3, engine_->route_references);
  EXPECT_EQ("3", persistentcache_get_value("audio_render_id"));
  size_t configures = 0;
  {
    std::lock_guard<std::mutex> lock(engine_->mutex);
    configures = engine_->server_configures.size();
  }
  manager_->OnVendorIDUpdated(2, false);
  EXPECT_EQ(2, engine_->route_references);
  EXPECT_EQ(2, engine_->Int(kEngineOptMeetingsRoomsFlag));
  {
    std::lock_guard<std::mutex> lock(engine_->mutex);
    // The white-list text of the engine's properties.
    EXPECT_EQ(configures + 1, engine_->server_configures.size());
  }
  EXPECT_EQ(0, manager_->SetEngineOption(11, 1));
  EXPECT_EQ(1, engine_->Int(kEngineOptMeetingsRoomsFlag));
  EXPECT_EQ(1, engine_->route_references);
  // Shutdown gives one back.
  manager_->Shutdown();
  EXPECT_EQ(0, engine_->route_references);
  EXPECT_EQ(0, manager_->route_reference_count());
  EXPECT_EQ(100, engine_->Int(kEngineOptPlaybackVolume));
  EXPECT_EQ(100, engine_->Int(kEngineOptRecordVolume));
  EXPECT_EQ(100, engine_->Int(kEngineOptScreenVolume));
  EXPECT_FALSE(manager_->GetLocalAudioTrack(0));
}

TEST_F(RtcAudioManagerDevicesTest, ApiCallErrorsBecomeTelemetryAndWarnings) {
  Start();
  Records();
  manager_->on_api_call_entry("set_volume", "{\"v\":3}");
  manager_->on_engine_info("[1]");
  manager_->on_api_call_error("set_audio_route", -301, "{\"elapse\":\"12\"}");
  manager_->on_api_call_error("set_audio_route", -304, "{}");
  manager_->on_api_call_error("set_audio_route", -300, "not json");
  const std::vector<TelemetryCall> calls = Events("VaeApiCallMessage");
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ("set_volume", ArgText(calls[0], 0));
  EXPECT_EQ("{\"v\":3}", ArgText(calls[0], 1));
  EXPECT_EQ("", ArgText(calls[0], 2));
  EXPECT_EQ("", ArgText(calls[0], 3));
  EXPECT_EQ("[va_engine] engine_info", ArgText(calls[1], 0));
  EXPECT_EQ(-301, ArgInt(calls[2], 4));
  EXPECT_EQ(12, ArgInt(calls[2], 5));
  EXPECT_EQ(-304, ArgInt(calls[3], 4));
  EXPECT_EQ(0, ArgInt(calls[3], 5));
  const std::vector<std::string> records = Records();
  ASSERT_EQ(1u, records.size());
  EXPECT_NE(std::string::npos, records[0].find("warn=21"));
  EXPECT_NE(std::string::npos, records[0].find("id= "));
}

TEST_F(RtcAudioManagerDevicesTest, DeviceEventTelemetryAndStartReports) {
  Start();
  struct Case {
    int32_t stage;
    int32_t error;
    int32_t flow;
    int32_t stage_code;
    std::vector<int32_t> kinds;
    int32_t error_code;
  } cases[] = {
      {3, -5, 1, 2, {2, 3}, 6}, {3, 0, 1, 2, {}, 0},
      {4, -3, 0, 4, {}, 0},     {5, 0, 0, 5, {5}, 1},
      {7, -11, 1, 7, {3}, 12},  {7, -6, 1, 7, {}, 0},
      {16, 0, 1, 16, {1}, 1},   {17, -20, 0, 17, {4}, 13},
      {100, 0, 1, 35, {3}, 1},  {100, -7, 1, 35, {6}, 8},
      {100, -10, 1, 35, {}, 0}, {22, 0, 1, 21, {}, 0},
      {29, 0, 1, 37, {}, 0},    {31, 0, 1, 30, {}, 0},
      {18, 0, 1, 0, {}, 0},     {200, 0, 1, 36, {}, 0},
  };
  for (const Case& c : cases) {
    const size_t before = RecordedCalls(context_).size();
    VexoAudioDeviceEventInfo info;
    info.device_stage = c.stage;
    info.rtc_error = c.error;
    info.device_type = c.flow;
    info.media_mode = "communication";
    info.event_session_id = "s1";
    manager_->on_event_info(info);
    std::vector<TelemetryCall> events = RecordedCalls(context_);
    events.erase(events.begin(), events.begin() + before);
    std::vector<int32_t> kinds;
    int32_t event_stage = -1;
    for (const TelemetryCall& e : events) {
      if (e.operation == "WriteRtcDeviceError") {
        event_stage = static_cast<int32_t>(ArgInt(e, 16));
        EXPECT_EQ(2, ArgInt(e, 15)) << "communication mode";
      } else if (e.operation == "WriteRtcAudioDeviceEvent") {
        kinds.push_back(static_cast<int32_t>(ArgInt(e, 1)));
        EXPECT_EQ(c.error_code, ArgInt(e, 10)) << c.stage << "/" << c.error;
      }
    }
    EXPECT_EQ(c.stage_code, event_stage) << c.stage;
    EXPECT_EQ(c.kinds, kinds) << c.stage << "/" << c.error;
  }
}

TEST_F(RtcAudioManagerDevicesTest, ScenarioStrategyAndEngineOptions) {
  Start();
  EXPECT_EQ(0x01, AudioScenarioStrategy(0));
  EXPECT_EQ(0x31, AudioScenarioStrategy(1));
  EXPECT_EQ(0x3f, AudioScenarioStrategy(2));
  EXPECT_EQ(0x00, AudioScenarioStrategy(3));
  EXPECT_EQ(0x30, AudioScenarioStrategy(4));
  EXPECT_EQ(0x00, AudioScenarioStrategy(9));
  manager_->SetAudioScenario(2);
  {
    std::lock_guard<std::mutex> lock(engine_->mutex);
    EXPECT_EQ(std::vector<int32_t>{0x3f}, engine_->strategies);
  }
  manager_->SetVoiceChangerType(7);
  EXPECT_EQ(0, engine_->Int(kEngineOptVoiceChangerType));
  manager_->SetVoiceReverbType(3);
  EXPECT_EQ(103, engine_->Int(kEngineOptVoiceReverbType));
  manager_->SetVoiceReverbType(0);
  EXPECT_EQ(100, engine_->Int(kEngineOptVoiceReverbType));
  // Volume adjustment: the last playback volume, or 100 when off.
  manager_->SetPlaybackVolume(60);
  manager_->EnableVolumeAdjust(false);
  EXPECT_EQ(100, engine_->Int(kEngineOptPlaybackVolume));
  manager_->EnableVolumeAdjust(true);
  EXPECT_EQ(60, engine_->Int(kEngineOptPlaybackVolume));
  // Muting the main track soft-mutes the engine (option 42); the screen
  // track's mute leaves the main one.
  manager_->MuteLocalAudio(true, false);
  EXPECT_EQ(1, engine_->Int(42));
  EXPECT_FALSE(manager_->GetLocalAudioTrack(0)->IsEnabled());
  manager_->MuteLocalAudio(false, true);
  EXPECT_FALSE(manager_->GetLocalAudioTrack(0)->IsEnabled());
  manager_->MuteLocalAudio(false, false);
  EXPECT_TRUE(manager_->GetLocalAudioTrack(0)->IsEnabled());
  EXPECT_EQ(0, engine_->Int(42));
  EXPECT_EQ(0, manager_->SetMobileMicStrategy(2));
  EXPECT_EQ(2, engine_->Int(kEngineOptMobileMicStrategy));
}

// The component hooks of slot 13: a second creation keeps the first
// holder; without a property store nothing is made.
TEST(AudioEngineComponentTest, CreateKeepsTheFirstHolder) {
  EngineContextRef context;
  context.InitRuntime();
  CreateAudioEngineComponent(context, false, false);
  EXPECT_FALSE(GetAudioEngineComponent(context));
  CreateAudioEngineComponent(context, true, false);
  std::shared_ptr<VexoAudioEngineImp> first = GetAudioEngineComponent(context);
  ASSERT_TRUE(first);
  CreateAudioEngineComponent(context, true, false);
  EXPECT_EQ(first, GetAudioEngineComponent(context));
  first.reset();
  DestroyAudioEngineComponent(context);
  EXPECT_FALSE(GetAudioEngineComponent(context));
  context.ShutdownRuntime();
  EngineContextRegistry::Destroy(context.engine_id());
}

}  // namespace rtc_audio_manager_devices_test
}  // namespace vexo
