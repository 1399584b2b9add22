#include "engine/callbacks/vexo_rtc_handler_manager.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "gtest/gtest.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"
#include "tests/engine/callbacks/handler_manager_fixture.h"
#include "tests/engine/engine_test_util.h"

namespace vexo {
namespace vexo_rtc_handler_manager_test_unit {

using test::EventLog;

class RecordingEngineHandler : public vexortc::IRtcEngineEventHandler {
 public:
  explicit RecordingEngineHandler(EventLog* log,
                                  const std::string& name = "engine")
      : log_(log), name_(name) {}
  void onWarning(int warn) override {
    log_->Add(name_ + ".onWarning " + std::to_string(warn));
  }
  void onError(int err) override {
    log_->Add(name_ + ".onError " + std::to_string(err));
  }
  void onConnectionStateChanged(vexortc::ConnectionState state) override {
    log_->Add(name_ + ".onConnectionStateChanged " + std::to_string(state));
  }
  void onMediaDeviceStateChanged(const char* id,
                                 vexortc::MediaDeviceType type,
                                 vexortc::MediaDeviceState state,
                                 vexortc::MediaDeviceError error) override {
    log_->Add(name_ + ".onMediaDeviceStateChanged " + id + " " +
              std::to_string(type) + " " + std::to_string(state) + " " +
              std::to_string(error));
  }
  void onAudioDeviceStateChanged(const char* id,
                                 vexortc::RTCAudioDeviceType type,
                                 vexortc::MediaDeviceState,
                                 vexortc::MediaDeviceError) override {
    log_->Add(name_ + ".onAudioDeviceStateChanged " + id + " " +
              std::to_string(type));
  }
  void onVideoDeviceStateChanged(const char* id,
                                 vexortc::DAREvuroDeviceType type,
                                 vexortc::MediaDeviceState,
                                 vexortc::MediaDeviceError) override {
    log_->Add(name_ + ".onVideoDeviceStateChanged " + id + " " +
              std::to_string(type));
  }
  void onSysStats(const vexortc::SysStats& stats) override {
    log_->Add(name_ + ".onSysStats " + std::to_string(stats.cpu_cores) + " " +
              std::to_string(stats.total_memory_usage) + " " +
              std::to_string(stats.total_memory_ratio));
  }
  void onEchoTestResult(vexortc::EchoTestResult result) override {
    log_->Add(name_ + ".onEchoTestResult " + std::to_string(result));
  }
  void onLogReport(const char* type, const char* content) override {
    log_->Add(name_ + ".onLogReport " + type + " " + content);
  }
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char* extra) override {
    log_->Add(name_ + ".onRoomStateChanged " + room_id + " " + uid + " " +
              std::to_string(state) + " " + extra);
  }
  void onUserMuteAudio(const char* uid, vexortc::MuteState state) override {
    log_->Add(name_ + ".onUserMuteAudio " + uid + " " + std::to_string(state));
  }
  void onFirstLocalAudioFrame(vexortc::StreamIndex index) override {
    log_->Add(name_ + ".onFirstLocalAudioFrame " + std::to_string(index));
  }
  void onAudioVolumeIndication(const vexortc::AudioVolumeInfo* speakers,
                               int count,
                               int total) override {
    std::string text = name_ + ".onAudioVolumeIndication " +
                       std::to_string(count) + " " + std::to_string(total);
    for (int i = 0; i < count; ++i)
      text += std::string(" ") + speakers[i].uid + ":" +
              std::to_string(speakers[i].linear_volume);
    log_->Add(text);
  }
  void onRoomMessageReceived(const char* uid, const char* message) override {
    log_->Add(name_ + ".onRoomMessageReceived " + uid + " " + message);
  }
  void onNetworkQuality(const vexortc::NetworkQualityStats& local,
                        const vexortc::NetworkQualityStats* remote,
                        int count) override {
    log_->Add(name_ + ".onNetworkQuality " + local.uid + " " +
              std::to_string(local.rtt) + " " + std::to_string(count) +
              (remote ? " list" : " null"));
  }
  void onUserBinaryMessageReceived(const char* uid,
                                   int size,
                                   const uint8_t* message) override {
    log_->Add(name_ + ".onUserBinaryMessageReceived " + uid + " " +
              std::to_string(size) + " " +
              std::string(reinterpret_cast<const char*>(message), size));
  }
  void onNetworkTypeChanged(vexortc::NetworkType type) override {
    log_->Add(name_ + ".onNetworkTypeChanged " + std::to_string(type));
  }

 private:
  EventLog* log_;
  std::string name_;
};

class RecordingDAREvuroHandler : public vexortc::IDAREvuroEventHandler {
 public:
  explicit RecordingDAREvuroHandler(EventLog* log) : log_(log) {}
  void onWarning(int warn) override {
    log_->Add("darevuro.onWarning " + std::to_string(warn));
  }
  void onEchoTestResult(vexortc::EchoTestResult result) override {
    log_->Add("darevuro.onEchoTestResult " + std::to_string(result));
  }
  void onUserMuteAudio(const char* room_id,
                       const char* uid,
                       vexortc::MuteState state) override {
    log_->Add(std::string("darevuro.onUserMuteAudio ") + room_id + " " + uid +
              " " + std::to_string(state));
  }
  void onCreateRoomStateChanged(const char* room_id, int error) override {
    log_->Add(std::string("darevuro.onCreateRoomStateChanged ") + room_id +
              " " + std::to_string(error));
  }

 private:
  EventLog* log_;
};

class RecordingRoomHandler : public vexortc::IRTCRoomEventHandler {
 public:
  RecordingRoomHandler(EventLog* log, const std::string& name)
      : log_(log), name_(name) {}
  void onRoomStateChanged(const char* room_id,
                          const char* uid,
                          int state,
                          const char*) override {
    log_->Add(name_ + ".onRoomStateChanged " + room_id + " " + uid + " " +
              std::to_string(state));
    if (on_state_)
      on_state_();
  }
  void onRoomWarning(int warn) override {
    log_->Add(name_ + ".onRoomWarning " + std::to_string(warn));
  }
  std::function<void()> on_state_;

 private:
  EventLog* log_;
  std::string name_;
};

class HandlerManagerTest : public test::HandlerManagerFixture {
 protected:
  BusMessage Record(int32_t type, int32_t callback_id) {
    BusMessage message(type, VEXO_FROM_HERE);
    message.AddParam("callback_name", MakeCallbackNameParam(callback_id));
    return message;
  }
  BusMessage RoomRecord(int32_t callback_id, const std::string& room_id) {
    BusMessage message = Record(kBusRoomCallback, callback_id);
    message.AddParam("room_id", MakeTextParam(room_id));
    message.AddParam("session_id", MakeTextParam("s"));
    return message;
  }
  void Post(BusMessage& message) { message.Post(engine_); }
  void UpdateRoomHandler(const std::string& room_id,
                         vexortc::IRTCRoomEventHandler* handler) {
    BusMessage update(kBusHandlerUpdate, VEXO_FROM_HERE);
    update.AddParam("room_id", MakeTextParam(room_id));
    update.AddParam("handler",
                    MakeValueParam<vexortc::IRTCRoomEventHandler*>(handler));
    update.Post(engine_);
  }

  // Waits until the callback queue holds `count` tasks (the test keeps the
  // queue's thread busy meanwhile).
  bool WaitForPending(int32_t count) {
    auto deadline = std::chrono::steady_clock::now() + test::kWaitTimeout;
    while (manager_->callback_queue()->PendingCount() < count) {
      if (std::chrono::steady_clock::now() > deadline)
        return false;
      std::this_thread::yield();
    }
    return true;
  }
};

TEST_F(HandlerManagerTest, EngineCallbacksReachTheEngineHandlerByCallbackId) {
  RecordingEngineHandler engine_handler(&log_);
  RecordingDAREvuroHandler darevuro_handler(&log_);
  manager_->SetEngineEventHandler(&engine_handler);
  manager_->SetDAREvuroEventHandler(&darevuro_handler);

  BusMessage warning = Record(kBusEngineCallback, kOnWarning);
  warning.AddParam("warn", MakeIntParam(-2017));
  Post(warning);
  BusMessage reconnecting = Record(kBusEngineCallback, kOnReconnecting);
  Post(reconnecting);
  BusMessage device = Record(kBusEngineCallback, kOnMediaDeviceStateChanged);
  device.AddParam("id", MakeTextParam("mic-1"));
  device.AddParam("type", MakeIntParam(5));
  device.AddParam("state", MakeIntParam(1));
  device.AddParam("error", MakeIntParam(0));
  Post(device);
  BusMessage camera = Record(kBusEngineCallback, kOnMediaDeviceStateChanged);
  camera.AddParam("id", MakeTextParam("cam-1"));
  camera.AddParam("type", MakeIntParam(3));
  camera.AddParam("state", MakeIntParam(1));
  camera.AddParam("error", MakeIntParam(0));
  Post(camera);
  BusMessage echo = Record(kBusEngineCallback, kOnEchoTestResult);
  echo.AddParam("error_code", MakeIntParam(1));
  Post(echo);
  BusMessage create = Record(kBusEngineCallback, kOnCreateRoomStateChanged);
  create.AddParam("room_id", MakeTextParam("r1"));
  create.AddParam("err", MakeIntParam(-1013));
  Post(create);
  Drain();
  EXPECT_EQ(log_.events(), (std::vector<std::string>{
                               "engine.onWarning -2017",
                               "engine.onConnectionStateChanged 4",
                               "engine.onMediaDeviceStateChanged mic-1 5 1 0",
                               "engine.onAudioDeviceStateChanged mic-1 2",
                               "engine.onMediaDeviceStateChanged cam-1 3 1 0",
                               "engine.onVideoDeviceStateChanged cam-1 1",
                               "engine.onEchoTestResult 1",
                               "darevuro.onEchoTestResult 1",
                               "darevuro.onCreateRoomStateChanged r1 -1013",
                           }));
}

TEST_F(HandlerManagerTest, EngineDataCallbacksBuildTheirRecords) {
  RecordingEngineHandler engine_handler(&log_);
  manager_->SetEngineEventHandler(&engine_handler);
  BusMessage stats = Record(kBusEngineDataCallback, kOnSysStats);
  stats.AddParam("cpu_cores", MakeUint32Param(8));
  stats.AddParam("cpu_app_usage", MakeDoubleParam(0.1));
  stats.AddParam("cpu_total_usage", MakeDoubleParam(0.2));
  stats.AddParam("memory_usage", MakeDoubleParam(0.3));
  stats.AddParam("full_memory", MakeUInt64Param(100));
  stats.AddParam("total_memoroy_usage", MakeUInt64Param(60));
  stats.AddParam("free_memory", MakeUInt64Param(40));
  stats.AddParam("memory_ratio", MakeDoubleParam(0.4));
  stats.AddParam("total_memory_raito", MakeDoubleParam(0.5));
  Post(stats);
  BusMessage network = Record(kBusEngineDataCallback, kOnNetworkTypeChanged);
  network.AddParam("type", MakeIntParam(2));
  Post(network);
  Drain();
  EXPECT_EQ(log_.events(),
            (std::vector<std::string>{"engine.onSysStats 8 60 0.500000",
                                      "engine.onNetworkTypeChanged 2"}));
}

TEST_F(HandlerManagerTest, RoomCallbacksChooseTheHandlerOfTheMode) {
  RecordingEngineHandler engine_handler(&log_);
  manager_->SetEngineEventHandler(&engine_handler);
  BusMessage state = RoomRecord(kOnRoomStateChanged, "room-a");
  state.AddParam("room_id", MakeTextParam("room-a"));
  state.AddParam("user_id", MakeTextParam("u1"));
  state.AddParam("state", MakeIntParam(0));
  state.AddParam("extra_info", MakeTextParam("{}"));
  Post(state);
  BusMessage mute = RoomRecord(kOnUserMuteAudio, "room-a");
  mute.AddParam("user_id", MakeTextParam("u2"));
  mute.AddParam("mute_state", MakeIntParam(1));
  Post(mute);
  BusMessage volume = RoomRecord(kOnAudioVolumeIndication, "room-a");
  std::vector<SpeakerRecord> speakers{{"u1", 10, 20}, {"u2", 30, 40}};
  volume.AddParam("speakers", MakeValueParam(speakers));
  volume.AddParam("speaker_number", MakeIntParam(2));
  volume.AddParam("total_volume", MakeIntParam(40));
  Post(volume);
  Drain();
  EXPECT_EQ(log_.events(),
            (std::vector<std::string>{
                "engine.onRoomStateChanged room-a u1 0 {}",
                "engine.onUserMuteAudio u2 1",
                "engine.onAudioVolumeIndication 2 40 u1:10 u2:30"}));

  // With a DAREvuro handler the room's own handler is used.
  RecordingDAREvuroHandler darevuro_handler(&log_);
  RecordingRoomHandler room_a(&log_, "room-a");
  manager_->SetDAREvuroEventHandler(&darevuro_handler);
  UpdateRoomHandler("room-a", &room_a);
  Post(state);
  Post(mute);
  Post(volume);
  BusMessage other_room = RoomRecord(kOnRoomStateChanged, "room-b");
  other_room.AddParam("room_id", MakeTextParam("room-b"));
  other_room.AddParam("user_id", MakeTextParam("u1"));
  other_room.AddParam("state", MakeIntParam(0));
  other_room.AddParam("extra_info", MakeTextParam(""));
  Post(other_room);
  BusMessage warning = RoomRecord(kOnWarning, "room-a");
  warning.AddParam("warn", MakeIntParam(-1));
  Post(warning);
  Drain();
  std::vector<std::string> events = log_.events();
  std::vector<std::string> tail(events.begin() + 3, events.end());
  EXPECT_EQ(tail,
            (std::vector<std::string>{"room-a.onRoomStateChanged room-a u1 0",
                                      "darevuro.onUserMuteAudio room-a u2 1",
                                      "room-a.onRoomWarning -1"}));
  UpdateRoomHandler("room-a", nullptr);
}

TEST_F(HandlerManagerTest, MalformedRecordsAreDroppedWithTheirDiagnostics) {
  RecordingEngineHandler engine_handler(&log_);
  manager_->SetEngineEventHandler(&engine_handler);
  struct Case {
    int32_t type;
    size_t params;
    const char* text;
  };
  const Case cases[] = {
      {kBusRoomCallback, 1, "Missing Callback event name\n"},
      {kBusRoomDataCallback, 2, "Missing Callback event name\n"},
      {kBusEngineCallback, 0, "Missing Callback event name\n"},
      {kBusCallbackTask, 2, "This message can only contain one parameter.\n"},
      {kBusHandlerUpdate, 3, "Invalidate Handler Update Message"},
      {kBusLogReport, 1, "Invalidate Message for LogReport\n"},
  };
  for (const Case& c : cases) {
    BusMessage message(c.type, VEXO_FROM_HERE);
    for (size_t i = 0; i < c.params; ++i)
      message.AddParam("p", MakeIntParam(0));
    ::testing::internal::CaptureStderr();
    message.Post(engine_);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.text) << c.type;
  }
  // Unknown ids name the callback.
  BusMessage unknown = Record(kBusEngineDataCallback, kOnWarning);
  ::testing::internal::CaptureStderr();
  Post(unknown);
  Drain();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "unhandler callback: OnWarning\n");
  BusMessage unnamed = RoomRecord(kOnPlayPublicStreamResult, "r");
  ::testing::internal::CaptureStderr();
  Post(unnamed);
  Drain();
  // That one goes to the engine log, not to the error stream.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(TakeEngineLog(),
            "Unknow Callback Name: OnPlayPublicStreamResult\n");
  EXPECT_TRUE(log_.events().empty());
}

TEST_F(HandlerManagerTest, NoHandlerInstalledForRoomCallbacks) {
  BusMessage state = RoomRecord(kOnRoomStateChanged, "room-a");
  ::testing::internal::CaptureStderr();
  Post(state);
  Drain();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "_user_handler and _room_handler are nullptrs\n");
}

TEST_F(HandlerManagerTest, EchoTestHoldsBackRoomCallbacksButLocalMedia) {
  RecordingEngineHandler engine_handler(&log_);
  manager_->SetEngineEventHandler(&engine_handler);
  BusMessage started = Record(kBusEngineDataCallback, kOnEchoTestStarted);
  Post(started);
  BusMessage state = RoomRecord(kOnRoomStateChanged, "room-a");
  Post(state);
  BusMessage local = RoomRecord(kOnFirstLocalAudioFrame, "room-a");
  local.AddParam("index", MakeIntParam(0));
  Post(local);
  BusMessage message = Record(kBusRoomDataCallback, kOnRoomMessageReceived);
  message.AddParam("room_id", MakeTextParam("room-a"));
  message.AddParam("user_id", MakeTextParam("u"));
  message.AddParam("message", MakeTextParam("hi"));
  Post(message);
  BusMessage warning = Record(kBusEngineCallback, kOnWarning);
  warning.AddParam("warn", MakeIntParam(1));
  Post(warning);
  BusMessage stopped = Record(kBusEngineDataCallback, kOnEchoTestStopped);
  Post(stopped);
  Post(message);
  Drain();
  EXPECT_EQ(log_.events(),
            (std::vector<std::string>{"engine.onFirstLocalAudioFrame 0",
                                      "engine.onWarning 1",
                                      "engine.onRoomMessageReceived u hi"}));
}

TEST_F(HandlerManagerTest, LogReportsFollowTheTraceFlag) {
  RecordingEngineHandler engine_handler(&log_);
  manager_->SetEngineEventHandler(&engine_handler);
  BusMessage report(kBusLogReport, VEXO_FROM_HERE);
  report.AddParam("log_type", MakeTextParam("live_webrtc_monitor_log"));
  report.AddParam("log_content", MakeTextParam("c"));
  Post(report);
  Drain();
  EXPECT_EQ(log_.events(),
            (std::vector<std::string>{
                "engine.onLogReport live_webrtc_monitor_log c"}));
}

TEST_F(HandlerManagerTest, MonitorLogsWaitWhileTheTraceIsActive) {
  RecordingEngineHandler engine_handler(&log_);
  manager_->SetEngineEventHandler(&engine_handler);
  CreateEngineProperties(engine_);
  GetEngineProperties(engine_)->SetLogReportTraceActive(true);
  for (const char* type : {"live_webrtc_monitor_log", "other_log"}) {
    BusMessage report(kBusLogReport, VEXO_FROM_HERE);
    report.AddParam("log_type", MakeTextParam(type));
    report.AddParam("log_content", MakeTextParam("c"));
    Post(report);
  }
  Drain();
  EXPECT_EQ(log_.events(),
            (std::vector<std::string>{"engine.onLogReport other_log c"}));
  DestroyEngineProperties(engine_);
}

TEST_F(HandlerManagerTest, RoomDataCallbacks) {
  RecordingEngineHandler engine_handler(&log_);
  manager_->SetEngineEventHandler(&engine_handler);
  BusMessage quality = Record(kBusRoomDataCallback, kOnNetworkQuality);
  quality.AddParam("room_id", MakeTextParam("room-a"));
  quality.AddParam("session_id", MakeTextParam("s"));
  quality.AddParam("local_net_quality", MakeValueParam(NetworkQualityRecord{
                                            "me", 42, 0.0, 0, 1, 0, 1}));
  quality.AddParam("remote_net_qualities",
                   MakeValueParam(std::vector<NetworkQualityRecord>()));
  Post(quality);
  BusMessage binary =
      Record(kBusRoomDataCallback, kOnUserBinaryMessageReceived);
  binary.AddParam("room_id", MakeTextParam("room-a"));
  binary.AddParam("user_id", MakeTextParam("u1"));
  binary.AddParam("size", MakeIntParam(3));
  binary.AddParam("message", MakeTextParam("abcdef"));
  Post(binary);
  BusMessage leave = Record(kBusRoomDataCallback, kOnLeaveRoom);
  leave.AddParam("room_id", MakeTextParam("room-a"));
  leave.AddParam("x", MakeIntParam(0));
  ::testing::internal::CaptureStderr();
  Post(leave);
  Drain();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "unhandler callback: OnLeaveRoom\n");
  EXPECT_EQ(log_.events(), (std::vector<std::string>{
                               "engine.onNetworkQuality me 42 0 null",
                               "engine.onUserBinaryMessageReceived u1 3 abc"}));
  // A DAREvuro handler without a room handler: nothing is called.
  RecordingDAREvuroHandler darevuro_handler(&log_);
  manager_->SetDAREvuroEventHandler(&darevuro_handler);
  Post(quality);
  Drain();
  EXPECT_EQ(log_.size(), 2u);
}

TEST_F(HandlerManagerTest, CallbackTaskRunsOnlyWithAnEngineHandler) {
  test::Latch ran;
  int runs = 0;
  auto post_task = [&] {
    BusMessage task(kBusCallbackTask, VEXO_FROM_HERE);
    task.AddParam("task", MakeValueParam<std::function<void()>>([&] {
                    ++runs;
                    EXPECT_TRUE(manager_->callback_queue()->IsCurrent());
                  }));
    task.Post(engine_);
  };
  post_task();
  Drain();
  EXPECT_EQ(runs, 0);
  RecordingEngineHandler engine_handler(&log_);
  manager_->SetEngineEventHandler(&engine_handler);
  post_task();
  Drain();
  EXPECT_EQ(runs, 1);
}

TEST_F(HandlerManagerTest, ReplacedRoomHandlerGetsTheQueuedCallbacks) {
  RecordingDAREvuroHandler darevuro_handler(&log_);
  manager_->SetDAREvuroEventHandler(&darevuro_handler);
  RecordingRoomHandler old_handler(&log_, "old");
  RecordingRoomHandler new_handler(&log_, "new");
  UpdateRoomHandler("room-a", &old_handler);
  // Hold the callback thread so that records queue up behind it.
  test::Latch blocked;
  test::Latch release;
  manager_->callback_queue()->PostTask(VEXO_FROM_HERE, [&] {
    blocked.Open();
    release.Wait();
  });
  ASSERT_TRUE(blocked.Wait());
  for (int i = 0; i < 3; ++i) {
    BusMessage state = RoomRecord(kOnRoomStateChanged, "room-a");
    state.AddParam("room_id", MakeTextParam("room-a"));
    state.AddParam("user_id", MakeTextParam("u" + std::to_string(i)));
    state.AddParam("state", MakeIntParam(i));
    state.AddParam("extra_info", MakeTextParam(""));
    Post(state);
  }
  // The update jumps the queue and its publisher waits until it is applied.
  std::thread updater([&] { UpdateRoomHandler("room-a", &new_handler); });
  ASSERT_TRUE(WaitForPending(4));
  release.Open();
  updater.join();
  Drain();
  EXPECT_EQ(log_.events(),
            (std::vector<std::string>{"new.onRoomStateChanged room-a u0 0",
                                      "new.onRoomStateChanged room-a u1 1",
                                      "new.onRoomStateChanged room-a u2 2"}));
  // Removing the handler from inside one of its callbacks does not block.
  new_handler.on_state_ = [this] { UpdateRoomHandler("room-a", nullptr); };
  BusMessage state = RoomRecord(kOnRoomStateChanged, "room-a");
  state.AddParam("room_id", MakeTextParam("room-a"));
  state.AddParam("user_id", MakeTextParam("u9"));
  state.AddParam("state", MakeIntParam(9));
  state.AddParam("extra_info", MakeTextParam(""));
  Post(state);
  Post(state);
  Drain();
  EXPECT_EQ(log_.size(), 4u);
}

TEST_F(HandlerManagerTest, NoCallbackRunsAfterStopReturns) {
  RecordingEngineHandler engine_handler(&log_);
  manager_->SetEngineEventHandler(&engine_handler);
  test::Latch blocked;
  test::Latch release;
  manager_->callback_queue()->PostTask(VEXO_FROM_HERE, [&] {
    blocked.Open();
    release.Wait();
  });
  ASSERT_TRUE(blocked.Wait());
  for (int i = 0; i < 100; ++i) {
    BusMessage warning = Record(kBusEngineCallback, kOnWarning);
    warning.AddParam("warn", MakeIntParam(i));
    Post(warning);
  }
  std::thread stopper([&] { manager_->Stop(); });
  // The clearing task goes in front of the queued callbacks.
  ASSERT_TRUE(WaitForPending(101));
  release.Open();
  stopper.join();
  const size_t after_stop = log_.size();
  BusMessage late = Record(kBusEngineCallback, kOnWarning);
  late.AddParam("warn", MakeIntParam(1000));
  Post(late);
  EXPECT_EQ(log_.size(), after_stop);
  EXPECT_EQ(after_stop, 0u);
}

}  // namespace vexo_rtc_handler_manager_test_unit
}  // namespace vexo
