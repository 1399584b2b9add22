#include "engine/facade/vexo_rtc_echo_test_processor.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/facade/vexo_rtc_darevuro_engine.h"
#include "room/facade/vexo_rtc_room.h"
#include "room/manager/room_manager.h"
#include "room/signaling/signaling_ack.h"
#include "room/signaling/signaling_message_records.h"
#include "room/signaling/signaling_request.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/callback_names.h"
#include "stats/traces/callback_records.h"

namespace vexo {
namespace echo_test_processor {

constexpr char kSourceFile[] = "vexo_rtc_echo_test_processor";
constexpr char kSubscriberName[] = "EchoTestEventHandler";
constexpr int64_t kMinStopToStartMs = 5000;
constexpr char kStartApi[] = "StartEchoTest";
constexpr char kStopApi[] = "StopEchoTest";

// The last stopEchoTest of any processor, wall-clock ms; 0 before the first.
std::atomic<int64_t> g_last_stop_ms{0};

SourceLocation Here(int line) {
  return SourceLocation(kSourceFile, line);
}

// "{n1: v1, n2: v2, ...}".
std::string ParamsText(
    std::initializer_list<std::pair<const char*, std::string>> params) {
  std::string text = "{";
  bool first = true;
  for (const auto& param : params) {
    if (!first)
      text += ", ";
    first = false;
    text += param.first;
    text += ": ";
    text += param.second;
  }
  return text + "}";
}

const char* BoolText(bool value) {
  return value ? "true" : "false";
}

// Parameter `position` (from 1) as int; 0 when missing.
int32_t IntParamAt(const BusMessage& message, size_t position) {
  return BusValueAt<int32_t>(message, position, 0);
}

}  // namespace echo_test_processor

EchoTestProcessor::EchoTestProcessor(const EngineContextRef& engine)
    : EchoTestProcessor(engine, Options()) {}

EchoTestProcessor::EchoTestProcessor(const EngineContextRef& engine,
                                     Options options)
    : engine_(engine), options_(std::move(options)) {
  if (!options_.wall_clock)
    options_.wall_clock = [] { return WallClockNowMs(); };
  MessageBus::SubscribeAnonymous(
      kBusSignalingAck,
      Wrap([this](const BusMessage& message) { OnRoomAck(message); }), engine_);
  MessageBus::SubscribeAnonymous(
      kBusSignalingRequest,
      Wrap([this](const BusMessage& message) { OnRoomRequest(message); }),
      engine_);
}

EchoTestProcessor::~EchoTestProcessor() {
  Invalidate();
}

int64_t EchoTestProcessor::Now() const {
  return options_.wall_clock();
}

void EchoTestProcessor::ResetLastStopTimeForTesting() {
  echo_test_processor::g_last_stop_ms = 0;
}

int64_t EchoTestProcessor::EchoDelayMs(int delay) {
  // Compared unsigned: a negative delay counts as too large.
  const unsigned int value = static_cast<unsigned int>(delay);
  return value >= 2u && value <= 10u ? static_cast<int64_t>(delay) * 1000
                                     : 2000;
}

std::string EchoTestProcessor::session_id() {
  std::lock_guard<std::mutex> lock(fields_mutex_);
  return session_id_;
}

std::vector<std::string> EchoTestProcessor::joined_rooms() {
  GateReadScope scope(joined_gate_);
  return joined_rooms_;
}

std::string EchoTestProcessor::RoomKey() {
  std::shared_ptr<EngineProperties> properties = GetEngineProperties(engine_);
  return properties ? properties->GetRoomKey() : std::string();
}

void EchoTestProcessor::RecordApiCall(const char* api_name,
                                      const std::string& key,
                                      const std::string& params) {
  ReportRtcSdkApiCall(engine_, key, api_name, 0, params);
}

void EchoTestProcessor::PostGuarded(std::function<void()> task) {
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock())
    queue->PostTask(echo_test_processor::Here(__LINE__), Wrap(std::move(task)));
}

void EchoTestProcessor::OnRoomRequest(const BusMessage& message) {
  // The room publishes its typed request objects.
  auto typed = std::static_pointer_cast<SignalingRequest>(
      BusMessage::GetParam(message, "request_obj"));
  if (!typed)
    return;
  const SignalingRequestRecord record = SignalingRequestRecordOf(*typed);
  const SignalingRequestRecord* request = &record;
  GateWriteScope scope(joined_gate_);
  auto it =
      std::find(joined_rooms_.begin(), joined_rooms_.end(), request->room_id);
  if (request->name == "joinRoom" || request->name == "reconnected") {
    if (it == joined_rooms_.end())
      joined_rooms_.push_back(request->room_id);
  } else if (request->name == "leaveRoom" && it != joined_rooms_.end()) {
    joined_rooms_.erase(it);
  }
}

void EchoTestProcessor::OnRoomAck(const BusMessage& message) {
  auto typed = std::static_pointer_cast<SignalingAck>(
      BusMessage::GetParam(message, "ack_name"));
  if (!typed)
    return;
  const SignalingAckRecord record = SignalingAckRecordOf(*typed);
  const SignalingAckRecord* ack = &record;
  const bool drop = (ack->name == "joinRoom" && ack->code != 200) ||
                    (ack->name == "leaveRoom" && ack->code == 200);
  if (!drop)
    return;
  GateWriteScope scope(joined_gate_);
  joined_rooms_.erase(
      std::remove(joined_rooms_.begin(), joined_rooms_.end(), ack->room_id),
      joined_rooms_.end());
}

int EchoTestProcessor::startEchoTest(vexortc::EchoTestConfig config,
                                     int delay) {
  auto log = [](int severity) {
    return EngineLogMessage(severity, echo_test_processor::Here(__LINE__),
                            "startEchoTest", "RtcApiCall");
  };
  int refused = 0;
  if (testing_) {
    log(kEngineLogInfo) << "startEchoTest failed, in testing.";
    refused = -1;
  } else if (!config.enable_audio && !config.enable_video) {
    log(kEngineLogInfo)
        << "startEchoTest failed, none audio nor video needs to be tested.";
    refused = -3;
  } else if (!IsValidDAREvuroRoomId(config.room_id) || !config.uid ||
             !*config.uid) {
    log(kEngineLogInfo) << "startEchoTest failed, parameter invalid."
                        << ", roomId: "
                        << (config.room_id ? config.room_id : "")
                        << ", duration: " << delay;
    refused = -4;
  } else {
    GateReadScope scope(joined_gate_);
    if (!joined_rooms_.empty()) {
      log(kEngineLogInfo) << "startEchoTest failed, current user is in room.";
      refused = -2;
    }
  }
  std::string stored_room_id;
  {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    stored_room_id = room_id_;
  }
  if (refused != 0) {
    log(kEngineLogInfo) << "parameter failed. roomid: " << stored_room_id;
    RecordApiCall(echo_test_processor::kStartApi, RoomKey(),
                  echo_test_processor::ParamsText(
                      {{"message", "starEchoTest fail"},
                       {"room_id", stored_room_id},
                       {"error_code", std::to_string(refused)}}));
    return refused;
  }
  const int64_t last_stop = echo_test_processor::g_last_stop_ms.load();
  if (last_stop > 0 &&
      Now() < last_stop + echo_test_processor::kMinStopToStartMs) {
    log(kEngineLogInfo) << "interval short failed. roomid: " << stored_room_id;
    ReportResult(vexortc::kEchoTestIntervalShort);
    return 0;
  }

  std::string session;
  {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    session_id_ = CreateRandomHexString32();
    session = session_id_;
    testing_ = true;
    room_id_ = config.room_id;
    uid_ = config.uid;
    view_ = config.view;
    token_ = config.token ? config.token : "";
    echo_uid_ = uid_ + "_self";
    enable_audio_ = config.enable_audio;
    enable_video_ = config.enable_video;
    audio_report_interval_ = config.audio_report_interval;
  }
  const std::string room_id = config.room_id;
  RecordApiCall(
      echo_test_processor::kStartApi, JoinWithUnderscore(room_id, session),
      echo_test_processor::ParamsText(
          {{"message", "starEchoTest success"},
           {"parameter",
            "room_id: " + room_id + ", user_id: " + config.uid + ", audio: " +
                echo_test_processor::BoolText(config.enable_audio) +
                ", video: " +
                echo_test_processor::BoolText(config.enable_video) +
                ", delay: " + std::to_string(delay) + ", interval: " +
                std::to_string(config.audio_report_interval)}}));

  if (createEchoTestRoom() != 0) {
    testing_ = false;
    log(kEngineLogInfo) << "createEchoTestRoom failed. roomid: " << room_id;
    RecordApiCall(echo_test_processor::kStartApi, RoomKey(),
                  echo_test_processor::ParamsText(
                      {{"message", "starEchoTest fail, room already exists"},
                       {"room_id", room_id},
                       {"error_code", "-5"}}));
    return -5;
  }

  MessageBus::Subscribe(
      kBusEngineCallback,
      Wrap([this](const BusMessage& message) { OnEngineCallback(message); }),
      echo_test_processor::kSubscriberName, engine_);
  MessageBus::Subscribe(
      kBusRoomCallback,
      Wrap([this](const BusMessage& message) { OnRoomCallback(message); }),
      echo_test_processor::kSubscriberName, engine_);

  BusMessage started(kBusEngineDataCallback,
                     echo_test_processor::Here(__LINE__));
  started.AddParam("callback_name", MakeCallbackNameParam(kOnEchoTestStarted));
  started.Post(engine_);

  PostGuarded([this, delay] { RunTest(delay); });
  if (std::shared_ptr<TaskQueue> queue = engine_.GetWorkerQueue().lock()) {
    // The time-out carries its test's session id: a later test is not its
    // business.
    queue->PostDelayedTask(echo_test_processor::Here(__LINE__),
                           options_.timeout_ms * 1000000,
                           Wrap([this, session] { OnTimeout(session); }), -1);
  }
  log(kEngineLogInfo) << "startEchoTest success.";
  return 0;
}

int EchoTestProcessor::createEchoTestRoom() {
  GateWriteScope scope(room_gate_);
  std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_).lock();
  if (!rooms)
    return -5;
  std::string room_id;
  std::string echo_uid;
  void* view = nullptr;
  {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    room_id = room_id_;
    echo_uid = echo_uid_;
    view = view_;
  }
  VexoRtcRoom* room = rooms->CreateRoom(engine_, room_id, 1, false);
  if (!room)
    return -5;
  vexortc::VideoCanvas canvas;
  canvas.view = view;
  canvas.render_mode = 2;
  canvas.background_color = 0;
  room->setRemoteVideoCanvas(echo_uid.c_str(), vexortc::kStreamIndexMain,
                             canvas);
  test_room_ = room;
  return 0;
}

void EchoTestProcessor::RunTest(int delay) {
  result_state_ = 0;
  // The audio and video managers and the peer-connection layer take the
  // capture state and the play delay (EchoDelayMs) when they exist; without
  // them those steps are skipped.
  (void)EchoDelayMs(delay);
  StartDetector();
}

void EchoTestProcessor::StartDetector() {
  GateWriteScope scope(room_gate_);
  if (!test_room_)
    return;
  std::string token;
  std::string uid;
  {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    token = token_;
    uid = uid_;
  }
  test_room_->enableSubscribeLocalStream(true);
  test_room_->muteAllRemoteAudio(vexortc::MuteState(0));
  test_room_->muteAllRemoteVideo(vexortc::MuteState(0));
  test_room_->enableAutoSubscribe(vexortc::SubscribeMode(1),
                                  vexortc::SubscribeMode(1));
  test_room_->setCustomUserRole("detector");
  vexortc::UserInfo user;
  user.uid = uid.c_str();
  vexortc::RoomConfig config;
  config.room_profile_type = vexortc::RoomProfileType(0);
  config.is_auto_publish = true;
  config.is_auto_subscribe_audio = true;
  config.is_auto_subscribe_video = true;
  test_room_->joinRoom(token.c_str(), user, config);
}

void EchoTestProcessor::ReportResult(int result) {
  PostGuarded([this, result] { PublishResult(result); });
}

void EchoTestProcessor::PublishResult(int result) {
  if (result_state_ == 4 || result_state_ == 5)
    return;
  if (result == vexortc::kEchoTestInternalError)
    result_state_ = 5;
  else if (result == vexortc::kEchoTestSuccess)
    result_state_ = 4;
  BusMessage record(kBusEngineCallback, echo_test_processor::Here(__LINE__));
  record.AddParam("callback_name", MakeCallbackNameParam(kOnEchoTestResult));
  record.AddParam("error_code", MakeIntParam(result));
  record.Post(engine_);
}

void EchoTestProcessor::StopAndReport(int result) {
  // The result travels with the stop, so that it is published right after
  // the room is gone and before the stop's own evaluation, whichever thread
  // the stop comes from.
  StopTest(result);
}

void EchoTestProcessor::OnTimeout(const std::string& session_id) {
  if (!testing_ || session_id.empty() || session_id != this->session_id())
    return;
  if (result_state_ == 5)
    return;
  StopAndReport(vexortc::kEchoTestTimeout);
}

void EchoTestProcessor::OnEngineCallback(const BusMessage& message) {
  if (message.params().empty()) {
    EngineLogMessage(kEngineLogWarning, echo_test_processor::Here(__LINE__),
                     "OnEngineCallback", "RtcApiCall")
        << "Missing Callback event name";
    return;
  }
  bool audio = false;
  bool video = false;
  {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    audio = enable_audio_;
    video = enable_video_;
  }
  switch (echo_test_processor::IntParamAt(message, 1)) {
    case kOnDisconnected:
    case kOnConnectionLost:
      if (testing_)
        StopAndReport(vexortc::kEchoTestInternalError);
      break;
    case kOnLocalAudioStateChanged:
      if (echo_test_processor::IntParamAt(message, 4) != 0 && audio)
        ReportResult(vexortc::kEchoTestAudioDeviceError);
      break;
    case kOnLocalVideoStateChanged:
      if (echo_test_processor::IntParamAt(message, 4) != 0 && video)
        ReportResult(vexortc::kEchoTestVideoDeviceError);
      break;
    default:
      break;
  }
}

void EchoTestProcessor::OnRoomCallback(const BusMessage& message) {
  if (message.params().size() < 2) {
    EngineLogMessage(kEngineLogWarning, echo_test_processor::Here(__LINE__),
                     "OnRoomCallback", "RtcApiCall")
        << "Missing Callback event name";
    return;
  }
  std::string room_id;
  std::string echo_uid;
  bool audio = false;
  bool video = false;
  {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    room_id = room_id_;
    echo_uid = echo_uid_;
    audio = enable_audio_;
    video = enable_video_;
  }
  if (room_id.empty() || room_id != BusTextAt(message, 2))
    return;
  switch (echo_test_processor::IntParamAt(message, 1)) {
    case kOnRoomStateChanged:
      if (echo_test_processor::IntParamAt(message, 6) != 0)
        StopAndReport(vexortc::kEchoTestInternalError);
      break;
    case kOnError:
      StopAndReport(vexortc::kEchoTestInternalError);
      break;
    case kOnFirstLocalAudioFrame:
      if (echo_test_processor::IntParamAt(message, 4) == 0)
        local_audio_seen_ = true;
      break;
    case kOnFirstLocalVideoFrameCaptured: {
      const int32_t* index = BusParamByName<int32_t>(message, "index");
      if (index && *index == 0)
        local_video_seen_ = true;
      break;
    }
    case kOnFirstRemoteAudioFrame: {
      const OwnedRemoteStreamKey* key =
          BusParamAt<OwnedRemoteStreamKey>(message, 4);
      if (key && key->room_id == room_id && key->user_id == echo_uid) {
        echo_audio_seen_ = true;
        if (echo_video_seen_ || !video)
          ReportResult(vexortc::kEchoTestSuccess);
      }
      break;
    }
    case kOnFirstRemoteVideoFrameDecoded:
      if (room_id == BusTextAt(message, 4) &&
          echo_uid == BusTextAt(message, 5)) {
        echo_video_seen_ = true;
        if (echo_audio_seen_ || !audio)
          ReportResult(vexortc::kEchoTestSuccess);
      }
      break;
    case kOnStreamSubscribed:
      if (echo_uid == BusTextAt(message, 5) &&
          echo_test_processor::IntParamAt(message, 4) != 0)
        StopAndReport(vexortc::kEchoTestInternalError);
      break;
    case kOnAudioStreamBanned:
      if (audio && echo_uid == BusTextAt(message, 4) &&
          BusValueAt<bool>(message, 5))
        ReportResult(vexortc::kEchoTestAudioReceiveError);
      break;
    case kOnVideoStreamBanned:
      if (video && echo_uid == BusTextAt(message, 4) &&
          BusValueAt<bool>(message, 5))
        ReportResult(vexortc::kEchoTestVideoReceiveError);
      break;
    default:
      break;
  }
}

int EchoTestProcessor::stopEchoTest() {
  return StopTest(-1);
}

int EchoTestProcessor::StopTest(int stop_result) {
  std::string room_id;
  std::string session;
  {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    room_id = room_id_;
    session = session_id_;
  }
  RecordApiCall(echo_test_processor::kStopApi,
                JoinWithUnderscore(room_id, session),
                echo_test_processor::ParamsText(
                    {{"message", "stopEchoTest"}, {"room_id", room_id}}));
  {
    GateReadScope scope(room_gate_);
    if (!testing_ || !test_room_)
      return -1;
  }
  if (!testing_.exchange(false))
    return -1;
  EngineLogMessage(kEngineLogInfo, echo_test_processor::Here(__LINE__),
                   "stopEchoTest", "RtcApiCall")
      << "stopEchoTest entered.";
  BusMessage removal(kBusRoomRemoval, echo_test_processor::Here(__LINE__));
  removal.AddParam("room_id", MakeTextParam(room_id));
  removal.AddParam("is_common", MakeBoolParam(false));
  removal.Post(engine_);
  BusMessage stopped(kBusEngineDataCallback,
                     echo_test_processor::Here(__LINE__));
  stopped.AddParam("callback_name", MakeCallbackNameParam(kOnEchoTestStopped));
  stopped.Post(engine_);
  MessageBus::Unsubscribe(kBusRoomCallback,
                          echo_test_processor::kSubscriberName, engine_);
  MessageBus::Unsubscribe(kBusEngineCallback,
                          echo_test_processor::kSubscriberName, engine_);
  PostGuarded([this, stop_result] { FinishStop(stop_result); });
  {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    room_id_.clear();
    uid_.clear();
    session_id_.clear();
    echo_uid_.clear();
    token_.clear();
  }
  echo_test_processor::g_last_stop_ms = Now();
  return 0;
}

void EchoTestProcessor::FinishStop(int stop_result) {
  {
    GateWriteScope scope(room_gate_);
    if (test_room_) {
      test_room_->leaveRoom();
      test_room_->destroy();
      test_room_ = nullptr;
    }
  }
  std::vector<int> evaluated = EvaluateResult();
  local_audio_seen_ = false;
  local_video_seen_ = false;
  echo_audio_seen_ = false;
  echo_video_seen_ = false;
  result_state_ = 0;
  if (stop_result >= 0)
    PublishResult(stop_result);
  for (int result : evaluated)
    PublishResult(result);
}

std::vector<int> EchoTestProcessor::EvaluateResult() {
  std::vector<int> results;
  if (result_state_ == 4 || result_state_ == 5)
    return results;
  bool audio = false;
  bool video = false;
  {
    std::lock_guard<std::mutex> lock(fields_mutex_);
    audio = enable_audio_;
    video = enable_video_;
  }
  if (audio && !echo_audio_seen_) {
    results.push_back(local_audio_seen_ ? vexortc::kEchoTestAudioReceiveError
                                        : vexortc::kEchoTestAudioDeviceError);
  }
  if (video && !echo_video_seen_) {
    results.push_back(local_video_seen_ ? vexortc::kEchoTestVideoReceiveError
                                        : vexortc::kEchoTestVideoDeviceError);
  }
  return results;
}

}  // namespace vexo
