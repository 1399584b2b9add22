// The audio manager as the audio engine's event handler: the event and
// device-information tables become callback records, warnings and the
// main track's capture state; the push watchdog reports pushing that
// starts and stops, on a clock of the test.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/device/vexo_audio_device_info.h"
#include "audio/engine/vae_engine_impl.h"
#include "audio/vexo_audio_engine_component.h"
#include "base/engine/bus_param.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/audio/internal_audio_source.h"
#include "engine/audio/local_audio_track.h"
#include "engine/audio/rtc_audio_manager.h"
#include "engine/audio/screen_audio_capturer.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "tests/engine/audio/bus_record_lines.h"

namespace vexo {
namespace rtc_audio_manager_device_events_test {

constexpr int32_t kAudioEngineSlot = 13;

class StateRecorder : public AudioCaptureStateObserver {
 public:
  void OnCaptureStateChanged(int32_t state, int32_t error) override {
    std::lock_guard<std::mutex> lock(mutex);
    states.push_back(std::to_string(state) + "," + std::to_string(error));
  }
  std::mutex mutex;
  std::vector<std::string> states;
};

class DeviceEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    context_.InitRuntime();
    records_.Subscribe(context_, {int32_t{kBusEngineCallback}, int32_t{0x10022},
                                  int32_t{0x10020}});
    // The event tables run without an audio engine, whose own device
    // events would interleave with the ones a case hands in.
    if (with_engine_) {
      CreateAudioEngineComponent(context_, true, false);
      audio_ = context_.GetComponentAs<VexoAudioEngineImp>(kAudioEngineSlot);
      ASSERT_TRUE(audio_);
      engine_ = audio_.get();
    }
    manager_ = std::make_unique<RtcAudioManager>(context_);
    manager_->Startup();
    manager_->SetClockForTesting([this] { return now_ms_; });
  }
  void TearDown() override {
    track_.reset();
    manager_.reset();
    audio_.reset();
    if (with_engine_)
      DestroyAudioEngineComponent(context_);
    context_.ShutdownRuntime();
    EngineContextRegistry::Destroy(context_.engine_id());
  }
  // Records and capture states so far (the worker queue drained first);
  // both are taken away.
  std::vector<std::string> Take() {
    std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
    if (queue)
      queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
    std::vector<std::string> taken = records_.Take();
    std::lock_guard<std::mutex> state_lock(states_.mutex);
    for (const std::string& state : states_.states)
      taken.push_back("capture state " + state);
    states_.states.clear();
    return taken;
  }
  // The push notices among the records (the engine's device events are
  // left out).
  std::vector<std::string> PushNotices() {
    std::vector<std::string> notices;
    for (const std::string& line : Take()) {
      if (line.rfind("65568 ", 0) == 0)
        notices.push_back(line);
    }
    return notices;
  }
  void WithMainTrack() {
    track_ = manager_->CreateLocalAudioTrack(0);
    ASSERT_TRUE(track_);
    track_->SetCaptureStateObserver(&states_);
  }
  // The track reports changed states only: start each case from one no
  // event sets (2, encoding).
  void ResetCaptureState() {
    if (track_)
      track_->SetCaptureState(2, 0);
    Take();
  }

  bool with_engine_ = false;
  EngineContextRef context_;
  std::shared_ptr<VexoAudioEngineImp> audio_;
  VexoAudioEngineImp* engine_ = nullptr;
  std::unique_ptr<RtcAudioManager> manager_;
  std::shared_ptr<audio_tracks::LocalAudioTrack> track_;
  BusRecordLines records_;
  StateRecorder states_;
  int64_t now_ms_ = 1000;
};

TEST_F(DeviceEventsTest, RouteEvents) {
  manager_->on_event(1000, 7, "x");
  EXPECT_EQ(-1, manager_->audio_route());
  EXPECT_TRUE(Take().empty());
  manager_->on_event(1000, 3, "plug");
  EXPECT_EQ(3, manager_->audio_route());
  const std::vector<std::string> want = {
      "65538 callback_name=OnAudioRouteChanged device=Speakerphone "
      "routing=AUDIO_ROUTE_SPEAKER_PHONE reason=plug",
      "65538 callback_name=OnAudioPlaybackDeviceChanged device=Speakerphone "
      "routing=AUDIO_ROUTE_SPEAKER_PHONE reason=plug"};
  EXPECT_EQ(want, Take());
}

// Each event on an internal and on an external source: the records and
// capture states it gives.
TEST_F(DeviceEventsTest, CaptureAndPlayoutEventTable) {
  WithMainTrack();
  struct Case {
    int32_t type;
    int32_t value;
    bool external;
    std::vector<std::string> want;
  } cases[] = {
      {1100,
       -6,
       false,
       {"65538 callback_name=OnWarning warn=-5002", "capture state 3,2"}},
      {1100, -6, true, {}},
      {1100,
       -8,
       false,
       {"65538 callback_name=OnWarning warn=-5005", "capture state 3,5"}},
      {1100,
       -3,
       false,
       {"65538 callback_name=OnWarning warn=-5003", "capture state 3,4"}},
      {1100, 0, true, {"65570 callback_name=unknow_callback"}},
      {1101, 0, false, {"capture state 1,0"}},
      {1103, 0, false, {"capture state 0,0"}},
      {1104, -1, true, {"capture state 3,1"}},
      {1104, -2, false, {}},
      {1105,
       0,
       false,
       {"65538 callback_name=OnWarning warn=-5007",
        "65538 callback_name=OnMediaDeviceWarning id= type=1 warn=2"}},
      {1007, 0, false, {"65538 callback_name=OnWarning warn=-5003"}},
      {1007, 0, true, {}},
      {5108,
       1,
       false,
       {"65570 callback_name=OnMediaDeviceChanged device_type=0 state=0 "
        "error=13 verbose=current audio device is not white list"}},
      {5202, 0, false, {"65538 callback_name=unknow_callback state=1"}},
      {5202, 0, false, {}},  // text without start, stop or error
      {5202, -1, false, {"65538 callback_name=unknow_callback state=2"}},
      {5202, -3, false, {}},
      {4242, 0, false, {}},
  };
  const char* texts[] = {"", "",        "",      "",     "",      "",
                         "", "",        "",      "",     "",      "",
                         "", "restart", "other", "stop", "start", ""};
  // The internal cases first: this engine cannot go back from the
  // external recording device.
  for (bool external : {false, true}) {
    if (external) {
      ASSERT_EQ(0, manager_->SetAudioSourceType(false));
    }
    size_t n = 0;
    for (const Case& c : cases) {
      const char* text = texts[n++];
      if (c.external != external)
        continue;
      ResetCaptureState();
      manager_->on_event(c.type, c.value, text);
      EXPECT_EQ(c.want, Take()) << c.type << " " << c.value;
    }
  }
}

// Two engines sharing the audio engine both receive each device event; the
// warning reaches only the engine whose join, leave or capture change made
// the devices start or stop.
TEST_F(DeviceEventsTest, SharedDeviceWarningsReachTheEngineThatCausedThem) {
  EngineContextRef other;
  other.InitRuntime();
  BusRecordLines other_records;
  other_records.Subscribe(other, {int32_t{kBusEngineCallback}});
  {
    RtcAudioManager second(other);
    second.Startup();
    auto take_other = [&] {
      if (std::shared_ptr<TaskQueue> queue = other.GetWorkerQueue().lock())
        queue->PostTaskAndWait(VEXO_FROM_HERE, [] {});
      return other_records.Take();
    };
    const std::vector<std::string> playout = {
        "65538 callback_name=OnWarning warn=-5004"};
    const std::vector<std::string> none;
    struct Step {
      const char* what;
      std::function<void()> operation;
      bool first_warned;
    } steps[] = {
        {"second starts joining", [&] { second.OnJoinStarting(); }, false},
        {"first starts joining", [&] { manager_->OnJoinStarting(); }, true},
        {"second joins", [&] { second.SetInRoom(true); }, false},
        {"first joins", [&] { manager_->SetInRoom(true); }, true},
        {"second leaves", [&] { second.SetInRoom(false); }, false},
        {"first starts capture", [&] { manager_->StartAudioCapture(); }, true},
        {"first leaves", [&] { manager_->SetInRoom(false); }, true},
    };
    for (const Step& step : steps) {
      SCOPED_TRACE(step.what);
      step.operation();
      Take();
      take_other();
      // The shared engine hands the device's answer to both.
      manager_->on_event(1200, -3, "");
      second.on_event(1200, -3, "");
      EXPECT_EQ(step.first_warned ? playout : none, Take());
      EXPECT_EQ(step.first_warned ? none : playout, take_other());
    }
  }
  // With the second engine gone the first reports every device warning.
  manager_->on_event(1008, 0, "");
  EXPECT_EQ(
      (std::vector<std::string>{"65538 callback_name=OnWarning warn=-5004"}),
      Take());
  other.ShutdownRuntime();
  EngineContextRegistry::Destroy(other.engine_id());
}

TEST_F(DeviceEventsTest, DeviceStatesAndScreenAudio) {
  WithMainTrack();
  ResetCaptureState();
  manager_->PublishMediaDeviceState("x", 1, 3, 2);
  const std::vector<std::string> busy = {
      "65538 callback_name=OnMediaDeviceStateChanged id=x "
      "type=AudioCaptureDevice state=RuntimeError error=DeviceBusy",
      "capture state 3,3"};
  EXPECT_EQ(busy, Take());
  ResetCaptureState();
  manager_->PublishMediaDeviceState("x", 1, 3, 1);
  EXPECT_EQ(
      std::vector<std::string>{
          "65538 callback_name=OnMediaDeviceStateChanged id=x "
          "type=AudioCaptureDevice state=RuntimeError "
          "error=DeviceNoPermission"},
      Take());
  // The capturer's notices name the screen audio device.
  manager_->OnScreenAudioCaptureStarted();
  manager_->OnScreenAudioCaptureError(4);
  const std::vector<std::string> screen = {
      "65538 callback_name=OnMediaDeviceStateChanged id=screen_capture_audio "
      "type=ScreenAudioCaptureDevice state=Started error=OK",
      "65538 callback_name=OnMediaDeviceStateChanged id=screen_capture_audio "
      "type=ScreenAudioCaptureDevice state=RuntimeError "
      "error=DeviceNotFound"};
  EXPECT_EQ(screen, Take());
  // Without a screen track the track operations answer -1; frames and PCM
  // go nowhere.
  EXPECT_EQ(-1, manager_->StartAudioLocalShare());
  EXPECT_EQ(-1, manager_->EnableScreenAudioShare());
  EXPECT_EQ(-1, manager_->SetAudioShareDevice("dev"));
  const int16_t pcm[960] = {};
  manager_->OnScreenAudioPcm(pcm, 480, 0, 2, 48000);
  manager_->OnScreenAudioFrame(nullptr);
  // This platform has no screen-audio capturer.
  EXPECT_EQ(nullptr, CreatePlatformScreenAudioCapturer(nullptr));
}

// With the engine's audio engine: its deliveries and its external
// recording device.
class EngineDeviceEventsTest : public DeviceEventsTest {
 protected:
  void SetUp() override {
    with_engine_ = true;
    DeviceEventsTest::SetUp();
  }
  // Capture switched to pushed frames, once the engine's external
  // recording device takes them (the switch runs on the device thread).
  void StartExternalCapture() {
    ASSERT_EQ(0, manager_->SetAudioSourceType(false));
    stream_ = audio_->create_input_stream("published");
    ASSERT_NE(nullptr, stream_);
    VaeAudioFormat format;
    format.sample_rate = 48000;
    format.channel_num = 1;
    format.codec_type = 10000;
    format.bitrate_bps = 256000;
    format.frame_duration_ms = 20;
    ASSERT_EQ(0, stream_->apply_stream_format(format));
    ASSERT_EQ(0, stream_->start_stream());
    std::vector<int16_t> silence(960, 0);
    VaeAudioBuffer prime;
    prime.payload = reinterpret_cast<uint8_t*>(silence.data());
    prime.length = silence.size() * sizeof(int16_t);
    prime.format.sample_rate = 48000;
    prime.format.channel_num = 1;
    prime.format.codec_type = 10000;
    int32_t primed = -1;
    for (int i = 0; i < 2000 && primed != 0; ++i) {
      audio_->sync_worker();
      audio_->get_devices_num(1);
      audio_->device_manager()->start_device(1);
      primed = audio_->push_external_record_frame(&prime);
    }
    ASSERT_EQ(0, primed);
  }
  void TearDown() override {
    if (stream_)
      audio_->destroy_input_stream(stream_);
    DeviceEventsTest::TearDown();
  }
  VexoAudioInputStreamImpl* stream_ = nullptr;
};

// The engine's own delivery reaches the manager on its callback thread.
TEST_F(EngineDeviceEventsTest, EngineDeliversItsEventsToTheManager) {
  Take();
  engine_->on_event(5202, 0, "start");
  // The callback thread delivers in posting order: wait (bounded) for the
  // dump state record among whatever else the engine reports.
  const std::string want = "65538 callback_name=unknow_callback state=1";
  bool seen = false;
  for (int i = 0; i < 2000 && !seen; ++i) {
    engine_->sync_worker();
    for (const std::string& line : Take())
      seen = seen || line == want;
  }
  EXPECT_TRUE(seen);
}

TEST_F(DeviceEventsTest, DeviceInformationTable) {
  WithMainTrack();
  struct Case {
    int32_t flow;
    int32_t stage;
    int32_t error;
    std::vector<std::string> want;
  } cases[] = {
      {1,
       3,
       -11,
       {"65570 callback_name=OnMediaDeviceError device_type=1 device_id=mic "
        "error_code=-4000",
        "65538 callback_name=OnMediaDeviceStateChanged id=mic "
        "type=AudioCaptureDevice state=RuntimeError error=DeviceNotFound"}},
      {0,
       3,
       -18,
       {"65570 callback_name=OnMediaDeviceError device_type=0 device_id=mic "
        "error_code=-4102",
        "65538 callback_name=OnMediaDeviceStateChanged id=mic "
        "type=AudioRenderDevice state=RuntimeError error=DeviceBusy"}},
      // Busy capture also fails the main track's capture.
      {1,
       3,
       -18,
       {"65570 callback_name=OnMediaDeviceError device_type=1 device_id=mic "
        "error_code=-4003",
        "65538 callback_name=OnMediaDeviceStateChanged id=mic "
        "type=AudioCaptureDevice state=RuntimeError error=DeviceBusy",
        "capture state 3,3"}},
      // -5 is neither an error notice nor a state change.
      {1, 3, -5, {}},
      {2,
       4,
       -6,
       {"65570 callback_name=OnMediaDeviceError device_type=5 device_id=mic "
        "error_code=-4302",
        "65538 callback_name=OnMediaDeviceStateChanged "
        "id=screen_capture_audio type=ScreenAudioCaptureDevice "
        "state=RuntimeError error=DeviceNoPermission"}},
      {1,
       7,
       -11,
       {"65570 callback_name=OnMediaDeviceError device_type=1 device_id=mic "
        "error_code=-4000"}},
      {1,
       100,
       0,
       {"65570 callback_name=OnMediaDeviceError device_type=1 device_id=mic "
        "error_code=0",
        "65538 callback_name=OnMediaDeviceStateChanged id=mic "
        "type=AudioCaptureDevice state=Started error=OK"}},
      {2,
       100,
       -100,
       {"65570 callback_name=OnMediaDeviceWarning device_type=5 "
        "device_id=mic warning_code=-6516",
        "65538 callback_name=OnMediaDeviceStateChanged "
        "id=screen_capture_audio type=ScreenAudioCaptureDevice "
        "state=RuntimeError error=DeviceNoCallback"}},
      {1,
       100,
       -101,
       {"65570 callback_name=OnMediaDeviceWarning device_type=1 "
        "device_id=mic warning_code=-6500",
        "65538 callback_name=OnMediaDeviceStateChanged id=mic "
        "type=AudioCaptureDevice state=RuntimeError error=DeviceFailure"}},
      {1,
       5,
       0,
       {"65538 callback_name=OnMediaDeviceStateChanged id=mic "
        "type=AudioCaptureDevice state=Stopped error=OK"}},
  };
  for (const Case& c : cases) {
    ResetCaptureState();
    VexoAudioDeviceEventInfo info;
    info.device_type = c.flow;
    info.device_stage = c.stage;
    info.rtc_error = c.error;
    info.device_id = "mic";
    manager_->on_event_info(info);
    EXPECT_EQ(c.want, Take()) << c.flow << " " << c.stage << " " << c.error;
  }
}

// One "push" true per start of pushing, one false per silence of at least
// the timeout, on the test's clock.
TEST_F(EngineDeviceEventsTest, PushWatchdogReportsStartAndSilence) {
  StartExternalCapture();
  // Switching the capture to pushed audio switched the watchdog on.
  EXPECT_TRUE(manager_->EnablePushWatchdog(true));
  std::vector<int16_t> samples(480, 100);
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = 48000;
  builder.channel = 1;
  builder.data = reinterpret_cast<uint8_t*>(samples.data());
  builder.data_size = static_cast<int64_t>(samples.size() * 2);
  builder.deep_copy = false;
  vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(manager_->PushExternalAudioFrame(frame));
    now_ms_ += 10;
  }
  EXPECT_TRUE(manager_->push_watchdog_running());
  const std::string start =
      "65568 media_type=unknow_conversion push=1 elapse=0";
  EXPECT_EQ(std::vector<std::string>{start}, PushNotices());
  // 4999 ms after the last push: still pushing.
  now_ms_ += 4999 - 10;
  manager_->RunPushWatchdog();
  EXPECT_TRUE(PushNotices().empty());
  now_ms_ += 1001;  // a 6 s gap
  manager_->RunPushWatchdog();
  manager_->RunPushWatchdog();
  EXPECT_EQ(
      std::vector<std::string>{
          "65568 media_type=unknow_conversion push=0 elapse=6000"},
      PushNotices());
  // Pushing again starts a new episode.
  ASSERT_TRUE(manager_->PushExternalAudioFrame(frame));
  EXPECT_EQ(std::vector<std::string>{start}, PushNotices());
  frame->release();
  EXPECT_TRUE(manager_->EnablePushWatchdog(false));
  EXPECT_FALSE(manager_->push_watchdog_running());
  EXPECT_EQ(
      std::vector<std::string>{
          "65568 media_type=unknow_conversion push=0 elapse=0"},
      PushNotices());
}

// A pushing thread against the watchdog's runs and its switching on the
// worker queue: one start notice per episode (a start never follows a
// start without a stop between; switching off always says stopped).
TEST_F(EngineDeviceEventsTest, PushWatchdogAgainstAPushingThread) {
  StartExternalCapture();
  manager_->EnablePushWatchdog(true);
  std::vector<int16_t> samples(480, 100);
  vexortc::AudioFrameBuilder builder;
  builder.sample_rate = 48000;
  builder.channel = 1;
  builder.data = reinterpret_cast<uint8_t*>(samples.data());
  builder.data_size = static_cast<int64_t>(samples.size() * 2);
  builder.deep_copy = false;
  vexortc::IAudioFrame* frame = buildAudioFrame(&builder);
  std::thread pusher([this, frame] {
    for (int i = 0; i < 400; ++i)
      manager_->PushExternalAudioFrame(frame);
  });
  std::shared_ptr<TaskQueue> queue = context_.GetWorkerQueue().lock();
  ASSERT_TRUE(queue);
  for (int i = 0; i < 40; ++i) {
    queue->PostTaskAndWait(VEXO_FROM_HERE, [this, i] {
      manager_->RunPushWatchdog();
      manager_->EnablePushWatchdog(i % 2 == 1);
    });
  }
  pusher.join();
  manager_->EnablePushWatchdog(false);
  frame->release();
  bool pushing = false;
  for (const std::string& notice : PushNotices()) {
    const bool start = notice.find("push=1") != std::string::npos;
    if (start) {
      EXPECT_FALSE(pushing) << "a second start notice";
    }
    pushing = start;
  }
  EXPECT_FALSE(pushing);
}

}  // namespace rtc_audio_manager_device_events_test
}  // namespace vexo
