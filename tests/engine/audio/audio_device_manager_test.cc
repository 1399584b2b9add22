#include "engine/audio/audio_device_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_task_queue.h"
#include "engine/audio_mixing/audio_mixing_aux_streams.h"
#include "engine/permissions/media_permission.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace {

const SourceLocation kDeviceManagerTestHere("audio_device_manager_test", 1);

// One scripted device of the fake device face.
struct ScriptedDevice {
  std::string id;
  std::string name;
  std::string container;
  int32_t property = -1;
  int32_t volume_set_able = -1;
  bool info_fails = false;
  bool index_fails = false;
};

// The audio engine's device face over two scripted lists.
class ScriptedDeviceFace : public IVexoAudioEngineDevice {
 public:
  std::vector<ScriptedDevice> lists[2];
  std::string system_default[2];
  std::string in_use[2];
  bool following[2] = {false, false};
  std::vector<std::string> calls;
  uint32_t volume[2] = {0, 0};
  bool mute[2] = {false, false};
  int32_t check_result = 0;
  std::string checked_id;

  int32_t get_devices_num(int32_t d) override {
    return static_cast<int32_t>(lists[d].size());
  }
  int32_t set_device(int32_t d, const char* id) override {
    calls.push_back("set_device " + std::to_string(d) + " " + id);
    if (following[d])
      return -2;
    in_use[d] = id;
    return 0;
  }
  void follow_system_playback_device(bool follow) override {
    following[0] = follow;
  }
  void follow_system_capture_device(bool follow) override {
    following[1] = follow;
  }
  int32_t get_device_by_index(int32_t d,
                              int32_t index,
                              char name[kVexoAudioDeviceTextSize],
                              char guid[kVexoAudioDeviceTextSize]) override {
    const ScriptedDevice& dev = lists[d][index];
    if (dev.index_fails)
      return -1;
    std::strncpy(name, dev.name.c_str(), kVexoAudioDeviceTextSize - 1);
    std::strncpy(guid, dev.id.c_str(), kVexoAudioDeviceTextSize - 1);
    return 0;
  }
  int32_t get_device_by_option(int32_t d,
                               int32_t option,
                               char name[kVexoAudioDeviceTextSize],
                               char guid[kVexoAudioDeviceTextSize]) override {
    const std::string& id = option == 1 ? system_default[d] : in_use[d];
    if (id.empty())
      return -3;
    std::strncpy(guid, id.c_str(), kVexoAudioDeviceTextSize - 1);
    std::strncpy(name, "n", kVexoAudioDeviceTextSize - 1);
    return 0;
  }
  int32_t get_device_info(int32_t d,
                          const char* id,
                          VexoAudioDeviceInfo* info) override {
    for (const ScriptedDevice& dev : lists[d]) {
      if (dev.id != id)
        continue;
      if (dev.info_fails)
        return -1;
      CopyAudioDeviceText(info->containerId, dev.container);
      info->property = dev.property;
      info->volumeSetAble = dev.volume_set_able;
      info->vid = 0x1234;
      info->pid = 0x99;
      return 0;
    }
    return -1;
  }
  int32_t check_device_active(int32_t, const char* id) override {
    checked_id = id;
    return check_result;
  }
  int32_t start_device(int32_t) override { return 0; }
  int32_t stop_device(int32_t) override { return 0; }
  int32_t set_volume(int32_t d, int32_t v) override {
    if (v > 255)
      return -2;
    volume[d] = static_cast<uint32_t>(v);
    return 0;
  }
  int32_t get_volume(int32_t d, uint32_t* v) override {
    *v = volume[d];
    return 0;
  }
  int32_t set_mute(int32_t d, bool m) override {
    mute[d] = m;
    return 0;
  }
  int32_t get_mute(int32_t d, bool* m) override {
    *m = mute[d];
    return 0;
  }
  int32_t set_audio_route(int32_t) override { return 0; }
  int32_t set_default_audio_route(int32_t r) override {
    route = r;
    return 0;
  }
  int32_t route = -1;
  int32_t set_external_audio_device(int32_t, bool) override { return 0; }
  int32_t push_external_record_frame(VaeAudioBuffer*) override { return 0; }
  int32_t push_external_playout_frame(VaeAudioBuffer*) override { return 0; }
  int32_t get_audio_route() override { return -1; }
  int32_t add_enable_audio_route_reference() override { return 0; }
  int32_t remove_enable_audio_route_reference() override { return 0; }
  int32_t set_ios_external_audio_session_configuration(int32_t,
                                                       int32_t,
                                                       int32_t) override {
    return 0;
  }
  int32_t init_hardware_ear_monitor() override { return 0; }
  int32_t set_device_value(int32_t, int32_t, const VaeValue&) override {
    return 0;
  }
};

class DeviceManagerHooks : public IRecordTestHooks {
 public:
  void OnRecordTestStart() override { ++starts; }
  void OnRecordTestStop() override { ++stops; }
  int starts = 0;
  int stops = 0;
};

// The permission checker the tests install; its answer is scripted.
std::mutex g_device_manager_permission_mutex;
int g_device_manager_permission_answer = 1;
bool g_device_manager_permission_late = false;
MediaPermissionCallback g_device_manager_late_callback;

void ScriptedMicrophoneChecker(MediaPermissionCallback callback) {
  std::lock_guard<std::mutex> lock(g_device_manager_permission_mutex);
  if (g_device_manager_permission_late) {
    g_device_manager_late_callback = callback;
    return;
  }
  callback(g_device_manager_permission_answer);
}

class AudioDeviceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.InitRuntime();
    InstallTelemetryRecorder();
    CreateLogReportComponent(context_);
    manager_ = std::make_unique<AudioDeviceManagerImpl>(context_, &hooks_,
                                                        &face_, nullptr);
  }
  void TearDown() override {
    SetMediaPermissionChecker(kMediaPermissionAudio, nullptr);
    manager_.reset();
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
  }
  void Drain() {
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    ASSERT_TRUE(queue && queue->PostTaskAndWait(kDeviceManagerTestHere, [] {}));
  }
  std::vector<TelemetryCall> Events(const std::string& name) {
    std::vector<TelemetryCall> out;
    if (std::shared_ptr<LogReport> report = GetLogReportComponent(context_)) {
      for (const TelemetryCall& e : RecordedCalls(context_))
        if (e.operation == WriterOperationOf(name))
          out.push_back(e);
    }
    return out;
  }
  TelemetryCall LastCall() {
    std::vector<TelemetryCall> calls = Events("RtcSdkApiCallMessage");
    return calls.empty() ? TelemetryCall() : calls.back();
  }

  EngineContextRef context_;
  ScriptedDeviceFace face_;
  DeviceManagerHooks hooks_;
  std::unique_ptr<AudioDeviceManagerImpl> manager_;
};

TEST_F(AudioDeviceManagerTest, EnumerationMapsEveryDeviceAndSnapshotsIt) {
  face_.lists[0] = {
      {"spk-1", "Built-in", "box-1", 0, 1},
      {"bt-1", "Headset", "box-2", 1, 0},
      {"virt", "Loopback", "", 2, -1},
      {"usb", "USB", "u", 3, 1},
      {"hdmi", "Display", "d", 4, 1},
      {"gone", "Gone", "", 0, 1, false, true},
      {"noinfo", "NoInfo", "ignored", 0, 1, true},
  };
  face_.system_default[0] = "bt-1";
  vexortc::IDeviceCollection* list = manager_->enumerateAudioPlaybackDevices();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->getCount(), 6);
  struct Expected {
    const char* id;
    int transport;
    int settable;
    bool is_default;
    const char* container;
  };
  const Expected expected[] = {
      {"spk-1", 1, 1, false, "box-1"}, {"bt-1", 2, 0, true, "box-2"},
      {"virt", 6, -1, false, ""},      {"usb", 0, 1, false, "u"},
      {"hdmi", 5, 1, false, "d"},      {"noinfo", 0, -1, false, ""},
  };
  for (int i = 0; i < 6; ++i) {
    vexortc::DeviceCollectionEntry entry;
    ASSERT_EQ(list->getDevice(i, &entry), 0);
    EXPECT_STREQ(entry.device_id, expected[i].id);
    EXPECT_EQ(entry.transport_type, expected[i].transport) << i;
    EXPECT_EQ(entry.volume_settable, expected[i].settable) << i;
    EXPECT_EQ(entry.is_system_default, expected[i].is_default) << i;
    EXPECT_STREQ(entry.container_id, expected[i].container);
  }
  // Later changes leave a handed-out list alone.
  face_.lists[0].clear();
  EXPECT_EQ(list->getCount(), 6);
  char name[512] = "untouched";
  char id[512] = "untouched";
  EXPECT_EQ(list->getDevice(6, name, id), -1);
  EXPECT_STREQ(name, "untouched");
  list->release();

  const TelemetryCall call = LastCall();
  EXPECT_EQ(ArgText(call, 0), "EnumerateAudioPlaybackDevices");
  EXPECT_EQ(
      ArgText(call, 2).find("{AudioPlaybackDevices: {{name: Built-in, "
                            "guid: spk-1, containerId: box-1, vid: 4660, "
                            "pid: 153, transportType: 1, volumeSettable: 1, "
                            "isSystemDefault: 0}"),
      0u)
      << ArgText(call, 2);
  EXPECT_NE(
      ArgText(call, 2).find("{name: NoInfo, guid: noinfo, containerId: none, "
                            "vid: 0, pid: 0, transportType: 0, "
                            "volumeSettable: -1, isSystemDefault: 0}}}"),
      std::string::npos)
      << ArgText(call, 2);

  vexortc::IDeviceCollection* empty = manager_->enumerateAudioCaptureDevices();
  EXPECT_EQ(empty->getCount(), 0);
  empty->release();
  EXPECT_EQ(ArgText(LastCall(), 0), "EnumerateAudioCaptureDevices");
  EXPECT_EQ(ArgText(LastCall(), 2), "{AudioRecordingDevices: {}}");
}

TEST_F(AudioDeviceManagerTest, SelectionByIdAndFollowingTheSystem) {
  face_.lists[0] = {{"a", "A", ""}, {"b", "B", ""}};
  face_.lists[1] = {{"mic", "Mic", ""}};
  EXPECT_EQ(manager_->setAudioPlaybackDevice(nullptr), -1);
  EXPECT_EQ(ArgText(LastCall(), 2), "{device_id: }");
  EXPECT_EQ(manager_->setAudioPlaybackDevice(""), -1);
  EXPECT_EQ(manager_->setAudioPlaybackDevice("c"), -1);
  EXPECT_EQ(manager_->setAudioPlaybackDevice("b"), 0);
  EXPECT_EQ(manager_->setAudioCaptureDevice("mic"), 0);
  EXPECT_EQ(face_.calls,
            (std::vector<std::string>{"set_device 0 b", "set_device 1 mic"}));
  std::vector<TelemetryCall> devices = Events("RtcAudioDeviceMessage");
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(ArgText(devices[0], 1), "name: B, id: b");
  EXPECT_EQ(ArgInt(devices[1], 0), 1);

  char in_use[512] = {0};
  EXPECT_EQ(manager_->getAudioPlaybackDevice(in_use), 0);
  EXPECT_STREQ(in_use, "b");
  EXPECT_EQ(ArgText(LastCall(), 2), "{device_id: b}");
  EXPECT_EQ(manager_->getAudioPlaybackDevice(nullptr), -1);

  manager_->followSystemPlaybackDevice(true);
  EXPECT_EQ(ArgText(LastCall(), 2), "{followed: true}");
  EXPECT_EQ(manager_->setAudioPlaybackDevice("a"), -2);
  manager_->followSystemPlaybackDevice(false);
  EXPECT_EQ(manager_->setAudioPlaybackDevice("a"), 0);
}

TEST_F(AudioDeviceManagerTest, VolumeAndMuteOfTheSelectedDevices) {
  EXPECT_EQ(manager_->setAudioPlaybackDeviceVolume(256), -2);
  EXPECT_EQ(manager_->setAudioPlaybackDeviceVolume(200), 0);
  EXPECT_EQ(manager_->setAudioCaptureDeviceVolume(30), 0);
  unsigned int volume = 0;
  EXPECT_EQ(manager_->getAudioPlaybackDeviceVolume(&volume), 0);
  EXPECT_EQ(volume, 200u);
  EXPECT_EQ(ArgText(LastCall(), 2), "{volume: 200}");
  EXPECT_EQ(manager_->getAudioCaptureDeviceVolume(&volume), 0);
  EXPECT_EQ(volume, 30u);
  const size_t calls = Events("RtcSdkApiCallMessage").size();
  EXPECT_EQ(manager_->getAudioCaptureDeviceVolume(nullptr), -1);
  EXPECT_EQ(Events("RtcSdkApiCallMessage").size(), calls);

  EXPECT_EQ(manager_->setAudioCaptureDeviceMute(true), 0);
  EXPECT_EQ(ArgText(LastCall(), 2), "{mute: 1}");
  bool mute = false;
  EXPECT_EQ(manager_->getAudioCaptureDeviceMute(&mute), 0);
  EXPECT_TRUE(mute);
  EXPECT_EQ(manager_->getAudioPlaybackDeviceMute(&mute), 0);
  EXPECT_FALSE(mute);
  EXPECT_EQ(ArgText(LastCall(), 2), "{mute: 0}");
}

TEST_F(AudioDeviceManagerTest, DeviceCheckResultsAndMicrophonePermission) {
  const std::pair<int32_t, int> table[] = {
      {0, 0},   {-1, -5}, {-2, -6}, {-3, -1}, {-4, -5},  {-5, -5},
      {-6, -2}, {-7, -5}, {-8, -3}, {-9, -4}, {-10, -5}, {7, -5}};
  for (const auto& row : table) {
    face_.check_result = row.first;
    EXPECT_EQ(manager_->initAudioPlaybackDeviceForTest("x"), row.second)
        << row.first;
  }
  face_.check_result = 0;
  EXPECT_EQ(manager_->initAudioPlaybackDeviceForTest(nullptr), 0);
  EXPECT_EQ(face_.checked_id, "");

  // No checker installed: refused whatever the id.
  face_.checked_id = "not asked";
  EXPECT_EQ(manager_->initAudioCaptureDeviceForTest("mic"), -2);
  EXPECT_EQ(face_.checked_id, "not asked");

  SetMediaPermissionChecker(kMediaPermissionAudio, ScriptedMicrophoneChecker);
  g_device_manager_permission_answer = 0;
  EXPECT_EQ(manager_->initAudioCaptureDeviceForTest("mic"), -2);
  g_device_manager_permission_answer = 1;
  face_.check_result = -8;
  EXPECT_EQ(manager_->initAudioCaptureDeviceForTest("mic"), -3);
  EXPECT_EQ(face_.checked_id, "mic");

  // A prompt answered late: refused now; the late answer touches nothing of
  // the finished call.
  g_device_manager_permission_late = true;
  EXPECT_EQ(manager_->initAudioCaptureDeviceForTest("mic"), -2);
  MediaPermissionCallback late;
  {
    std::lock_guard<std::mutex> lock(g_device_manager_permission_mutex);
    late = g_device_manager_late_callback;
    g_device_manager_permission_late = false;
  }
  ASSERT_TRUE(late);
  late(1);
}

TEST_F(AudioDeviceManagerTest, DeviceTestStateTable) {
  struct Step {
    const char* call;
    int expected;
    int32_t state_after;
  };
  auto run = [this](const std::string& call) {
    if (call == "start playback")
      return manager_->startAudioPlaybackDeviceTest("/tmp/none.wav", 100);
    if (call == "stop playback")
      return manager_->stopAudioPlaybackDeviceTest();
    if (call == "start record")
      return manager_->startAudioDeviceRecordTest(100);
    if (call == "stop record")
      return manager_->stopAudioDeviceRecordAndPlayTest();
    return manager_->stopAudioDevicePlayTest();
  };
  const Step steps[] = {
      {"stop playback", -1, -1}, {"stop record", -1, -1},
      {"stop play", -1, -1},     {"start playback", 0, 0},
      {"start playback", -1, 0}, {"start record", -1, 0},
      {"stop play", -1, 0},      {"stop playback", 0, -1},
      {"start record", 0, 2},    {"start playback", -1, 2},
      {"stop play", 0, -1},      {"start record", 0, 2},
      {"stop record", 0, 3},     {"stop record", -1, 3},
      {"stop play", 0, -1},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(run(step.call), step.expected) << step.call;
    EXPECT_EQ(manager_->test_state(), step.state_after) << step.call;
  }
  Drain();
  EXPECT_EQ(hooks_.starts, 2);
  EXPECT_EQ(hooks_.stops, 1);
  EXPECT_EQ(manager_->startAudioPlaybackDeviceTest(nullptr, 10), -1);
  EXPECT_EQ(ArgText(LastCall(), 0), "StopAudioDevicePlayTest");

  // The device test's own state changes reach the manager.
  manager_->SetTestState(3);
  EXPECT_EQ(manager_->test_state(), 3);
  EXPECT_EQ(manager_->stopAudioDevicePlayTest(), 0);
}

TEST_F(AudioDeviceManagerTest, TestOperationsFailWhenNothingCanRunThem) {
  context_.GetWorkerQueue().lock()->Stop();
  EXPECT_EQ(manager_->startAudioPlaybackDeviceTest("/tmp/a.wav", 100), -1);
  EXPECT_EQ(manager_->test_state(), -1);
  EXPECT_EQ(manager_->startAudioDeviceRecordTest(100), -1);
  EXPECT_EQ(manager_->test_state(), -1);
  manager_->SetTestState(2);
  EXPECT_EQ(manager_->stopAudioDevicePlayTest(), -1);
  EXPECT_EQ(manager_->test_state(), 2);
  EXPECT_EQ(manager_->stopAudioDeviceRecordAndPlayTest(), -1);
  EXPECT_EQ(manager_->test_state(), 2);
}

TEST(AudioDeviceManagerWithoutEngineTest, DeviceOperationsFail) {
  EngineContextRef context;
  context.InitRuntime();
  {
    AudioDeviceManagerImpl manager(context, nullptr, nullptr, nullptr);
    vexortc::IDeviceCollection* list = manager.enumerateAudioPlaybackDevices();
    EXPECT_EQ(list->getCount(), 0);
    list->release();
    EXPECT_EQ(manager.setAudioPlaybackDevice("a"), -1);
    unsigned int volume = 7;
    EXPECT_EQ(manager.getAudioPlaybackDeviceVolume(&volume), -1);
    EXPECT_EQ(volume, 7u);
    EXPECT_EQ(manager.initAudioPlaybackDeviceForTest("a"), -1);
  }
  context.ShutdownRuntime();
  EngineContextRegistry::Destroy(context.engine_id());
}

// The standalone manager over scripted engine pieces.
class StandaloneInputStream : public VexoAudioInputStream {
 public:
  int32_t set_value(int32_t key, const VaeValue& value) override {
    values[key] = value;
    return 0;
  }
  void set_mute(bool) override {}
  void update_stream_format(const VaeAudioFormat&) override {}
  void set_stream_format(const VaeAudioFormat& f) override { format = f; }
  int32_t start_stream() override { return start_result; }
  int32_t stop_stream() override { return 0; }
  void set_input_stream_sink(VexoAudioInputStreamSink* s) override { sink = s; }
  std::map<int32_t, VaeValue> values;
  VaeAudioFormat format;
  VexoAudioInputStreamSink* sink = nullptr;
  int32_t start_result = 0;
};

struct StandaloneRecord {
  ScriptedDeviceFace face;
  std::vector<std::string> names;
  std::map<int32_t, bool> options;
  std::vector<std::string> option_log;
  StandaloneInputStream* last_input = nullptr;
  int inputs_destroyed = 0;
  int aux_destroyed = 0;
  std::string aux_path;
  bool engine_gone = false;
};

class ScriptedStandaloneEngine : public StandaloneDeviceEngine {
 public:
  explicit ScriptedStandaloneEngine(StandaloneRecord* record)
      : record_(record) {}
  ~ScriptedStandaloneEngine() override { record_->engine_gone = true; }
  IVexoAudioEngineDevice* device() override { return &record_->face; }
  VexoAudioInputStream* create_input_stream(const char* name) override {
    record_->names.push_back(name);
    inputs_.push_back(std::make_unique<StandaloneInputStream>());
    record_->last_input = inputs_.back().get();
    return record_->last_input;
  }
  void destroy_input_stream(VexoAudioInputStream*) override {
    ++record_->inputs_destroyed;
  }
  int32_t set_value(int32_t key, const VaeValue& value) override {
    record_->options[key] = value.AsBool();
    record_->option_log.push_back(std::to_string(key) + "=" +
                                  (value.AsBool() ? "1" : "0"));
    return 0;
  }
  VexoAudioAuxStream* create_aux_stream(const char* name) override {
    record_->names.push_back(name);
    return aux_.create_aux_stream(name);
  }
  void destroy_aux_stream(VexoAudioAuxStream* stream) override {
    ++record_->aux_destroyed;
    aux_.destroy_aux_stream(stream);
  }

 private:
  StandaloneRecord* record_;
  std::vector<std::unique_ptr<StandaloneInputStream>> inputs_;
  MixingAuxStreamFactory aux_;
};

class VolumeLog : public vexortc::IAudioDeviceEventHandler {
 public:
  void onRecordingAudioVolumeIndication(int volume) override {
    events.push_back("recording " + std::to_string(volume));
  }
  void onLoopbackAudioVolumeIndication(int volume) override {
    events.push_back("loopback " + std::to_string(volume));
  }
  std::vector<std::string> events;
};

// A 10 ms block of 48 kHz mono PCM at `amplitude` (a square wave).
VaeAudioBuffer PcmBlock(std::vector<int16_t>* samples, int16_t amplitude) {
  samples->assign(480, amplitude);
  for (size_t i = 1; i < samples->size(); i += 2)
    (*samples)[i] = static_cast<int16_t>(-amplitude);
  VaeAudioBuffer buffer;
  buffer.payload = reinterpret_cast<uint8_t*>(samples->data());
  buffer.length = samples->size() * 2;
  buffer.format.codec_type = 10000;
  return buffer;
}

TEST(StandaloneAudioDeviceManagerTest, ListOutlivesReleaseAndFollowsDevices) {
  StandaloneRecord record;
  record.face.lists[0] = {{"a", "A", "box", 0, 1}};
  record.face.system_default[0] = "a";
  auto* manager = new AudioDeviceManagerExImpl(
      nullptr, std::make_unique<ScriptedStandaloneEngine>(&record));
  vexortc::IDeviceCollection* list = manager->enumerateAudioPlaybackDevices();
  manager->release();
  EXPECT_FALSE(record.engine_gone);

  EXPECT_EQ(list->getCount(), 1);
  record.face.lists[0].push_back({"b", "B", ""});  // plugged in
  EXPECT_EQ(list->getCount(), 2);
  char name[512] = {0};
  char id[512] = {0};
  EXPECT_EQ(list->getDevice(1, name, id), 0);
  EXPECT_STREQ(id, "b");
  EXPECT_EQ(list->getDevice(2, name, id), -1);
  vexortc::DeviceCollectionEntry entry;
  ASSERT_EQ(list->getDevice(0, &entry), 0);
  EXPECT_STREQ(entry.device_name, "A");
  EXPECT_EQ(entry.transport_type, 1);
  EXPECT_TRUE(entry.is_system_default);
  EXPECT_EQ(list->getDevice(2, &entry), -1);
  list->release();
  EXPECT_TRUE(record.engine_gone);
}

TEST(StandaloneAudioDeviceManagerTest, SpeakerphoneSelectionAndPlaybackTest) {
  StandaloneRecord record;
  record.face.lists[1] = {{"mic", "Mic", ""}};
  auto* manager = new AudioDeviceManagerExImpl(
      nullptr, std::make_unique<ScriptedStandaloneEngine>(&record));
  EXPECT_EQ(manager->setEnableSpeakerphone(true), 0);
  EXPECT_EQ(record.face.route, 3);
  EXPECT_EQ(manager->setEnableSpeakerphone(false), 0);
  EXPECT_EQ(record.face.route, 2);
  EXPECT_EQ(manager->setAudioCaptureDevice(nullptr), -1);
  EXPECT_EQ(manager->setAudioCaptureDevice("mic"), 0);
  EXPECT_EQ(record.face.in_use[1], "mic");
  // The engine manager's record test is not this manager's.
  EXPECT_EQ(manager->startAudioDeviceRecordTest(100), 0);
  EXPECT_TRUE(record.names.empty());
  // A playback test of a file that cannot be opened fails to start.
  EXPECT_NE(manager->startAudioPlaybackDeviceTest("/nonexistent.wav", 0), 0);
  EXPECT_EQ(record.names, (std::vector<std::string>{"playback_device_test"}));
  EXPECT_EQ(manager->stopAudioPlaybackDeviceTest(), 0);
  EXPECT_EQ(record.aux_destroyed, 1);
  EXPECT_EQ(manager->stopAudioPlaybackDeviceTest(), 0);
  manager->release();
}

TEST(StandaloneAudioDeviceManagerTest, VolumeReportsOfRecordingAndLoopback) {
  StandaloneRecord record;
  VolumeLog log;
  auto* manager = new AudioDeviceManagerExImpl(
      &log, std::make_unique<ScriptedStandaloneEngine>(&record));
  int64_t now = 1000;
  manager->SetClockForTesting([&now] { return now; });

  ASSERT_EQ(manager->startAudioRecordingDeviceTest(100), 0);
  StandaloneInputStream* recording = record.last_input;
  ASSERT_NE(recording, nullptr);
  EXPECT_EQ(recording->format.sample_rate, 48000);
  EXPECT_EQ(recording->format.bitrate_bps, 96000);
  EXPECT_FALSE(recording->values[10001].AsBool());
  std::vector<int16_t> pcm;
  // Full scale: level 0, volume 254; -6 dB: level 6, volume 242.
  const VaeAudioBuffer loud = PcmBlock(&pcm, 32767);
  EXPECT_EQ(recording->sink->on_push_audio_buffer(recording, loud), 0);
  now = 1100;  // one interval: not yet
  recording->sink->on_push_audio_buffer(recording, loud);
  now = 1101;
  recording->sink->on_push_audio_buffer(recording, loud);
  now = 1150;
  recording->sink->on_push_audio_buffer(recording, loud);
  std::vector<int16_t> half_pcm;
  const VaeAudioBuffer half = PcmBlock(&half_pcm, 16384);
  now = 1202;
  recording->sink->on_push_audio_buffer(recording, half);
  std::vector<int16_t> quiet_pcm;
  const VaeAudioBuffer silent = PcmBlock(&quiet_pcm, 0);
  now = 1303;
  recording->sink->on_push_audio_buffer(recording, silent);
  EXPECT_EQ(log.events, (std::vector<std::string>{
                            "recording 254", "recording 242", "recording 0"}));

  // No interval, no reports.
  log.events.clear();
  ASSERT_EQ(manager->startAudioRecordingDeviceTest(0), 0);
  EXPECT_EQ(record.inputs_destroyed, 1);
  now = 5000;
  EXPECT_EQ(
      record.last_input->sink->on_push_audio_buffer(record.last_input, loud),
      -1);
  EXPECT_TRUE(log.events.empty());

  ASSERT_EQ(manager->startAudioDeviceLoopbackTest(10), 0);
  EXPECT_EQ(record.option_log, (std::vector<std::string>{"41=1", "3=1"}));
  StandaloneInputStream* loopback = record.last_input;
  now = 5011;
  loopback->sink->on_push_audio_buffer(loopback, loud);
  EXPECT_EQ(log.events, (std::vector<std::string>{"loopback 254"}));

  // Release ends every test; the loopback options go back to false.
  manager->release();
  EXPECT_EQ(record.option_log,
            (std::vector<std::string>{"41=1", "3=1", "41=0", "3=0"}));
  EXPECT_EQ(record.inputs_destroyed, 3);
  EXPECT_TRUE(record.engine_gone);
}

}  // namespace
}  // namespace vexo
