// The dispatch tables of the four callback message types, id by id: which
// handler operation each callback id reaches in each handler mode, and which
// ids are refused with their diagnostic line. Records carry only their
// leading parameters; the dispatchers read missing ones as defaults.
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_task_queue.h"
#include "engine/bus/vexo_rtc_bus_params.h"
#include "engine/callbacks/vexo_rtc_handler_manager.h"
#include "gtest/gtest.h"
#include "stats/traces/callback_names.h"
#include "tests/engine/callbacks/handler_manager_fixture.h"
#include "tests/engine/callbacks/recording_handlers.h"
#include "tests/engine/engine_test_util.h"

namespace vexo {
namespace callback_routing_test_unit {

using Calls = std::vector<std::string>;
using RoutingTable = std::map<int32_t, Calls>;

constexpr int32_t kLastId = 162;
constexpr char kRoom[] = "room-a";

// Engine callbacks (0x10002): the operation of each id. Ids 69 and 110 carry
// device type 0 (audio render device) by default, so the audio operation
// follows the general one.
const RoutingTable& EngineCallbackTable() {
  static const RoutingTable table = {
      {1, {"onStreamStateChanged"}},
      {2, {"onWarning"}},
      {3, {"onError"}},
      {7, {"onAudioMixingFinished"}},
      {8, {"onAudioMixingStateChanged"}},
      {10, {"onAudioEffectFinished"}},
      {32, {"onAudioPlaybackDeviceChanged"}},
      {33, {"onAudioRouteChanged"}},
      {34, {"onConnectionStateChanged"}},
      {35, {"onConnectionStateChanged"}},
      {36, {"onConnectionStateChanged"}},
      {37, {"onConnectionStateChanged"}},
      {38, {"onConnectionStateChanged"}},
      {39, {"onConnectionStateChanged"}},
      {40, {"onConnectionStateChanged"}},
      {41, {"onConnectionStateChanged"}},
      {42, {"onCloudProxyConnected"}},
      {50, {"onFirstLocalVideoFrameCaptured"}},
      {51, {"onLocalVideoSizeChanged"}},
      {52, {"onRemoteVideoSizeChanged"}},
      {60, {"onPerformanceAlarms"}},
      {62, {"onLocalAudioStateChanged"}},
      {63, {"onRemoteAudioStateChanged"}},
      {64, {"onLocalVideoStateChanged"}},
      {65, {"onRemoteVideoStateChanged"}},
      {69, {"onMediaDeviceStateChanged", "onAudioDeviceStateChanged"}},
      {76, {"onSysStats"}},
      {79, {"onHttpProxyState"}},
      {80, {"onHttpsProxyState"}},
      {81, {"onSocks5ProxyState"}},
      {90, {"onRecordingStateUpdate"}},
      {92, {"onLocalAudioPropertiesReport"}},
      {93, {"onRemoteAudioPropertiesReport"}},
      {95, {"onStreamSyncInfoReceived"}},
      {96, {"onNetworkDetectionResult"}},
      {97, {"onNetworkDetectionStopped"}},
      {100, {"onFirstPublicStreamVideoFrameDecoded"}},
      {101, {"onFirstPublicStreamAudioFrame"}},
      {104, {"onSEIStreamUpdate"}},
      {105, {"onAudioPlaybackDeviceTestVolume"}},
      {106, {"onEchoTestResult"}},
      {110, {"onMediaDeviceWarning", "onAudioDeviceWarning"}},
      {130, {"onLoginResult"}},
      {131, {"onLogout"}},
      {133, {"onServerParamsSetResult"}},
      {134, {"onGetPeerOnlineStatus"}},
      {135, {"onUserMessageReceivedOutsideRoom"}},
      {136, {"onUserBinaryMessageReceivedOutsideRoom"}},
      {137, {"onUserMessageSendResultOutsideRoom"}},
      {138, {"onServerMessageSendResult"}},
      {157, {"onPlayPublicStreamResult"}},
      {160, {"onCreateRoomStateChanged"}},
  };
  return table;
}
const std::set<int32_t> kEngineOnly = {1, 7, 10};
const std::set<int32_t> kDAREvuroOnly = {160};
const std::set<int32_t> kBothHandlers = {104, 106};

// Engine data callbacks (0x10008); 107 and 108 only move the echo-test flag.
const RoutingTable& EngineDataCallbackTable() {
  static const RoutingTable table = {
      {9, {"onAudioMixingPlayingProgress"}},
      {43, {"onNetworkTypeChanged"}},
      {76, {"onSysStats"}},
      {91, {"onRecordingProgressUpdate"}},
      {92, {"onLocalAudioPropertiesReport"}},
      {93, {"onRemoteAudioPropertiesReport"}},
      {94, {"onActiveSpeaker"}},
      {95, {"onStreamSyncInfoReceived"}},
      {105, {"onAudioPlaybackDeviceTestVolume"}},
      {107, {}},
      {108, {}},
      {135, {"onUserMessageReceivedOutsideRoom"}},
      {136, {"onUserBinaryMessageReceivedOutsideRoom"}},
      {137, {"onUserMessageSendResultOutsideRoom"}},
      {138, {"onServerMessageSendResult"}},
      {144, {"onSEIMessageReceived"}},
      {158, {"onPublicStreamSEIMessageReceived"}},
  };
  return table;
}

// Room callbacks (0x10005). Each row: the engine handler's operation (engine
// mode) and, in DAREvuro mode, "room.<op>" or "darevuro.<op>" or nothing.
struct RoomRow {
  const char* engine;
  const char* darevuro_mode;
};
const std::map<int32_t, RoomRow>& RoomCallbackTable() {
  static const std::map<int32_t, RoomRow> table = {
      {0, {"onRoomStateChanged", "room.onRoomStateChanged"}},
      {1, {"onStreamStateChanged", "room.onStreamStateChanged"}},
      {2, {"onWarning", "room.onRoomWarning"}},
      {3, {"onError", "room.onRoomError"}},
      {4, {"onAudioVolumeIndication", nullptr}},
      {5, {"onLeaveRoom", "room.onLeaveRoom"}},
      {6, {"onRoomStats", "room.onRoomStats"}},
      {12, {"onUserJoined", "room.onUserJoined"}},
      {13, {"onUserLeave", "room.onUserLeave"}},
      {14, {"onTokenWillExpire", "room.onTokenWillExpire"}},
      {15, {"onMuteAllRemoteAudio", "room.onMuteAllRemoteAudio"}},
      {16, {"onMuteAllRemoteVideo", "room.onMuteAllRemoteVideo"}},
      {17, {"onUserMuteAudio", "darevuro.onUserMuteAudio"}},
      {18, {"onUserEnableLocalAudio", nullptr}},
      {21, {"onFirstLocalAudioFrame", "darevuro.onFirstLocalAudioFrame"}},
      {22, {"onFirstRemoteAudioFrame", "darevuro.onFirstRemoteAudioFrame"}},
      {24, {"onStreamRemove", "room.onStreamRemove"}},
      {25, {"onStreamAdd", "room.onStreamAdd"}},
      {26, {"onUserPublishStream", "room.onUserPublishStream"}},
      {27, {"onUserUnpublishStream", "room.onUserUnpublishStream"}},
      {28, {"onUserPublishScreen", "room.onUserPublishScreen"}},
      {29, {"onUserUnpublishScreen", "room.onUserUnpublishScreen"}},
      {30, {"onStreamSubscribed", "room.onStreamSubscribed"}},
      {31, {"onStreamPublishSuccess", "room.onStreamPublishSuccess"}},
      {44, {"onUserMessageReceived", "room.onUserMessageReceived"}},
      {45, {"onUserBinaryMessageReceived", "room.onUserBinaryMessageReceived"}},
      {46, {"onUserMessageSendResult", "room.onUserMessageSendResult"}},
      {47, {"onRoomMessageReceived", "room.onRoomMessageReceived"}},
      {48, {"onRoomBinaryMessageReceived", "room.onRoomBinaryMessageReceived"}},
      {49, {"onRoomMessageSendResult", "room.onRoomMessageSendResult"}},
      {50,
       {"onFirstLocalVideoFrameCaptured",
        "darevuro.onFirstLocalVideoFrameCaptured"}},
      {51, {"onLocalVideoSizeChanged", "darevuro.onLocalVideoSizeChanged"}},
      {52, {"onRemoteVideoSizeChanged", "darevuro.onRemoteVideoSizeChanged"}},
      {53,
       {"onFirstRemoteVideoFrameDecoded",
        "darevuro.onFirstRemoteVideoFrameDecoded"}},
      {54,
       {"onFirstRemoteVideoFrameRendered",
        "darevuro.onFirstRemoteVideoFrameRendered"}},
      {56, {"onUserMuteVideo", "darevuro.onUserMuteVideo"}},
      {57, {"onUserEnableLocalVideo", nullptr}},
      // 58 and 59 call only the observer the record carries (none here).
      {58, {nullptr, nullptr}},
      {59, {nullptr, nullptr}},
      {62, {"onLocalAudioStateChanged", "darevuro.onLocalAudioStateChanged"}},
      {63, {"onRemoteAudioStateChanged", "darevuro.onRemoteAudioStateChanged"}},
      {64, {"onLocalVideoStateChanged", "darevuro.onLocalVideoStateChanged"}},
      {65, {"onRemoteVideoStateChanged", "darevuro.onRemoteVideoStateChanged"}},
      {66, {"onSubscribe", "room.onSubscribe"}},
      {67, {"onUnSubscribe", "room.onUnSubscribe"}},
      {68,
       {"onSimulcastSubscribeFallback",
        "darevuro.onSimulcastSubscribeFallback"}},
      {70,
       {"onAudioFrameSendStateChanged",
        "darevuro.onAudioFrameSendStateChanged"}},
      {71,
       {"onVideoFrameSendStateChanged",
        "darevuro.onVideoFrameSendStateChanged"}},
      {72,
       {"onScreenVideoFrameSendStateChanged",
        "darevuro.onScreenVideoFrameSendStateChanged"}},
      {73,
       {"onAudioFramePlayStateChanged",
        "darevuro.onAudioFramePlayStateChanged"}},
      {74,
       {"onVideoFramePlayStateChanged",
        "darevuro.onVideoFramePlayStateChanged"}},
      {75,
       {"onScreenVideoFramePlayStateChanged",
        "darevuro.onScreenVideoFramePlayStateChanged"}},
      {77, {"onLocalStreamStats", "room.onLocalStreamStats"}},
      {78, {"onRemoteStreamStats", "room.onRemoteStreamStats"}},
      {86, {"onUserStartAudioCapture", "darevuro.onUserStartAudioCapture"}},
      {87, {"onUserStopAudioCapture", "darevuro.onUserStopAudioCapture"}},
      {88, {"onUserStartVideoCapture", "darevuro.onUserStartVideoCapture"}},
      {89, {"onUserStopVideoCapture", "darevuro.onUserStopVideoCapture"}},
      {98, {"onForwardStreamStateChanged", "room.onForwardStreamStateChanged"}},
      {99, {"onForwardStreamEvent", "room.onForwardStreamEvent"}},
      {104, {"onSEIStreamUpdate", "darevuro.onSEIStreamUpdate"}},
      {144, {"onSEIMessageReceived", "darevuro.onSEIMessageReceived"}},
      {145, {nullptr, nullptr}},
      {147, {"onAudioStreamBanned", "room.onAudioStreamBanned"}},
      {148, {"onVideoStreamBanned", "room.onVideoStreamBanned"}},
      {149, {"onRoomModeChanged", "room.onRoomModeChanged"}},
      {150, {"onAVSyncStateChange", "room.onAVSyncStateChange"}},
      {156, {"onPushPublicStreamResult", "darevuro.onPushPublicStreamResult"}},
  };
  return table;
}

// Room data callbacks (0x10007): the same operation name on the engine
// handler (engine mode) or the room's handler (DAREvuro mode), except id 4,
// which only the engine handler has.
const RoutingTable& RoomDataCallbackTable() {
  static const RoutingTable table = {
      {4, {"onAudioVolumeIndication"}},
      {6, {"onRoomStats"}},
      {11, {"onNetworkQuality"}},
      {44, {"onUserMessageReceived"}},
      {45, {"onUserBinaryMessageReceived"}},
      {46, {"onUserMessageSendResult"}},
      {47, {"onRoomMessageReceived"}},
      {48, {"onRoomBinaryMessageReceived"}},
      {49, {"onRoomMessageSendResult"}},
      {77, {"onLocalStreamStats"}},
      {78, {"onRemoteStreamStats"}},
  };
  return table;
}

Calls Prefixed(const std::string& prefix, const Calls& calls) {
  Calls out;
  for (const std::string& call : calls)
    out.push_back(prefix + "." + call);
  return out;
}

std::string UnhandledLine(const char* prefix, int32_t id) {
  return std::string(prefix) + CallbackIdName(id) + "\n";
}

class CallbackRoutingTest : public test::HandlerManagerFixture {
 protected:
  void InstallEngineHandler() {
    manager_->SetEngineEventHandler(&engine_handler_);
  }
  void InstallDAREvuroHandler() {
    manager_->SetDAREvuroEventHandler(&darevuro_handler_);
  }
  void InstallRoomHandler() {
    BusMessage update(kBusHandlerUpdate, VEXO_FROM_HERE);
    update.AddParam("room_id", MakeTextParam(kRoom));
    update.AddParam("handler", MakeValueParam<vexortc::IRTCRoomEventHandler*>(
                                   &room_handler_));
    update.Post(engine_);
  }

  // Publishes a record of `type` for `id` with its leading parameters and
  // returns the calls it caused and what it wrote to the error stream, then
  // its engine log lines, each marked "[log] ".
  std::pair<Calls, std::string> Dispatch(int32_t type, int32_t id) {
    BusMessage record(type, VEXO_FROM_HERE);
    record.AddParam("callback_name", MakeCallbackNameParam(id));
    if (type == kBusRoomCallback || type == kBusRoomDataCallback) {
      record.AddParam("room_id", MakeTextParam(kRoom));
      record.AddParam("session_id", MakeTextParam("s"));
    }
    const size_t before = log_.size();
    ::testing::internal::CaptureStderr();
    record.Post(engine_);
    Drain();
    std::string errors = ::testing::internal::GetCapturedStderr();
    std::string logged = TakeEngineLog();
    for (size_t start = 0; start < logged.size();) {
      size_t end = logged.find('\n', start) + 1;
      errors += "[log] " + logged.substr(start, end - start);
      start = end;
    }
    Calls calls = log_.events();
    return {Calls(calls.begin() + before, calls.end()), errors};
  }

  // Dispatches every id from -1 to kLastId with `type` and compares the calls
  // with `expected` (nullopt: the id has no row and is refused with the line
  // that starts with `refused_prefix`).
  void CheckEveryId(
      int32_t type,
      const char* refused_prefix,
      const std::function<std::optional<Calls>(int32_t)>& expected) {
    for (int32_t id = -1; id <= kLastId; ++id) {
      SCOPED_TRACE("id " + std::to_string(id));
      auto result = Dispatch(type, id);
      std::optional<Calls> want = expected(id);
      if (!want) {
        EXPECT_TRUE(result.first.empty());
        EXPECT_EQ(result.second, UnhandledLine(refused_prefix, id));
      } else {
        EXPECT_EQ(result.second, "");
        EXPECT_EQ(result.first, *want);
      }
    }
  }

  test::AllOperationsEngineHandler engine_handler_{&log_, "engine"};
  test::AllOperationsDAREvuroHandler darevuro_handler_{&log_, "darevuro"};
  test::AllOperationsRoomHandler room_handler_{&log_, "room"};
};

TEST_F(CallbackRoutingTest, EngineCallbacksInEveryHandlerMode) {
  enum Mode { kEngine, kDAREvuro, kBoth };
  for (Mode mode : {kEngine, kDAREvuro, kBoth}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const bool engine_installed = mode != kDAREvuro;
    const bool darevuro_installed = mode != kEngine;
    manager_->SetEngineEventHandler(engine_installed ? &engine_handler_
                                                     : nullptr);
    manager_->SetDAREvuroEventHandler(darevuro_installed ? &darevuro_handler_
                                                         : nullptr);
    CheckEveryId(
        kBusEngineCallback,
        "Unhandled callback: ", [&](int32_t id) -> std::optional<Calls> {
          auto row = EngineCallbackTable().find(id);
          if (row == EngineCallbackTable().end())
            return std::nullopt;
          const bool to_engine = engine_installed && !kDAREvuroOnly.count(id);
          const bool to_darevuro =
              darevuro_installed && !kEngineOnly.count(id) &&
              (kBothHandlers.count(id) || kDAREvuroOnly.count(id) ||
               !engine_installed);
          Calls expected;
          if (to_engine)
            expected = Prefixed("engine", row->second);
          if (to_darevuro) {
            Calls more = Prefixed("darevuro", row->second);
            expected.insert(expected.end(), more.begin(), more.end());
          }
          return expected;
        });
  }
}

TEST_F(CallbackRoutingTest, EngineDataCallbacksInEveryHandlerMode) {
  for (bool engine_installed : {true, false}) {
    SCOPED_TRACE(engine_installed ? "engine handler" : "DAREvuro handler");
    manager_->SetEngineEventHandler(engine_installed ? &engine_handler_
                                                     : nullptr);
    manager_->SetDAREvuroEventHandler(engine_installed ? nullptr
                                                       : &darevuro_handler_);
    CheckEveryId(kBusEngineDataCallback, "unhandler callback: ",
                 [&](int32_t id) -> std::optional<Calls> {
                   auto row = EngineDataCallbackTable().find(id);
                   if (row == EngineDataCallbackTable().end())
                     return std::nullopt;
                   return Prefixed(engine_installed ? "engine" : "darevuro",
                                   row->second);
                 });
  }
}

TEST_F(CallbackRoutingTest, CallbacksWithoutAnyHandler) {
  // Engine records are dropped silently, room records name the missing
  // handlers, also for ids without a row.
  for (int32_t id : {0, 2, 76, 157, 161}) {
    SCOPED_TRACE(id);
    for (int32_t type : {kBusEngineCallback, kBusEngineDataCallback}) {
      auto result = Dispatch(type, id);
      EXPECT_TRUE(result.first.empty());
      EXPECT_EQ(result.second, "");
    }
    for (int32_t type : {kBusRoomCallback, kBusRoomDataCallback}) {
      auto result = Dispatch(type, id);
      EXPECT_TRUE(result.first.empty());
      EXPECT_EQ(result.second,
                "_user_handler and _room_handler are nullptrs\n");
    }
  }
}

TEST_F(CallbackRoutingTest, RoomCallbacksInEngineMode) {
  InstallEngineHandler();
  CheckEveryId(kBusRoomCallback, "[log] Unknow Callback Name: ",
               [](int32_t id) -> std::optional<Calls> {
                 auto row = RoomCallbackTable().find(id);
                 if (row == RoomCallbackTable().end())
                   return std::nullopt;
                 if (!row->second.engine)
                   return Calls();
                 return Calls{std::string("engine.") + row->second.engine};
               });
}

TEST_F(CallbackRoutingTest, RoomCallbacksInDAREvuroMode) {
  // The engine handler is installed too; DAREvuro mode never uses it.
  InstallEngineHandler();
  InstallDAREvuroHandler();
  for (bool with_room_handler : {false, true}) {
    SCOPED_TRACE(with_room_handler ? "room handler" : "no room handler");
    if (with_room_handler)
      InstallRoomHandler();
    CheckEveryId(kBusRoomCallback, "[log] Unknow Callback Name: ",
                 [&](int32_t id) -> std::optional<Calls> {
                   auto row = RoomCallbackTable().find(id);
                   if (row == RoomCallbackTable().end())
                     return std::nullopt;
                   const char* call = row->second.darevuro_mode;
                   const bool room_row =
                       call && std::string(call).rfind("room.", 0) == 0;
                   if (!call || (room_row && !with_room_handler))
                     return Calls();
                   return Calls{call};
                 });
  }
}

TEST_F(CallbackRoutingTest, RoomDataCallbacksInBothModes) {
  InstallEngineHandler();
  CheckEveryId(kBusRoomDataCallback,
               "unhandler callback: ", [](int32_t id) -> std::optional<Calls> {
                 auto row = RoomDataCallbackTable().find(id);
                 if (row == RoomDataCallbackTable().end())
                   return std::nullopt;
                 return Prefixed("engine", row->second);
               });
  // DAREvuro mode: the room's handler, which has no volume indication.
  InstallDAREvuroHandler();
  InstallRoomHandler();
  CheckEveryId(kBusRoomDataCallback,
               "unhandler callback: ", [](int32_t id) -> std::optional<Calls> {
                 auto row = RoomDataCallbackTable().find(id);
                 if (row == RoomDataCallbackTable().end())
                   return std::nullopt;
                 if (id == kOnAudioVolumeIndication)
                   return Calls();
                 return Prefixed("room", row->second);
               });
}

}  // namespace callback_routing_test_unit
}  // namespace vexo
