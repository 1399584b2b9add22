// The engine kit: business id, media encryption, feedback, network
// detection, runtime parameters, network type, ICE interruption and the
// checks of the media operations.
#include <any>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/engine/bus_param.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "engine/kit/engine_kit_impl_base.h"
#include "gtest/gtest.h"
#include "room/manager/room_manager.h"
#include "stats/traces/callback_names.h"
#include "tests/engine/kit/kit_test_engine.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace test {
namespace engine_kit_test {

class EngineKitTest : public ::testing::Test {
 protected:
  EngineKitTest() {
    CreateEngineProperties(engine_.engine());
    kit_ = std::make_unique<EngineKitImplBase>(engine_.engine(), "app");
  }
  ~EngineKitTest() override { kit_.reset(); }

  std::vector<TelemetryCall> Calls(const std::string& name) {
    std::vector<TelemetryCall> found;
    for (const TelemetryCall& event : engine_.ApiCalls())
      if (ArgText(event, 0) == name)
        found.push_back(event);
    return found;
  }

  KitTestEngine engine_;
  std::unique_ptr<EngineKitImplBase> kit_;
};

TEST_F(EngineKitTest, BusinessIdCharactersAndLength) {
  std::string longest(128, 'a');
  longest.replace(0, 10, "Az09-.@_xy");
  EXPECT_EQ(kit_->SetBusinessId(longest.c_str()), 0);
  EXPECT_EQ(kit_->GetBusinessId(), longest);
  EXPECT_EQ(GetEngineProperties(engine_.engine())->GetBusinessId(), longest);
  std::string too_long(129, 'b');
  for (const char* bad : {"has space", "", static_cast<const char*>(nullptr),
                          too_long.c_str(), "semi;colon"}) {
    SCOPED_TRACE(bad ? bad : "null");
    EXPECT_EQ(kit_->SetBusinessId(bad), -6002);
    EXPECT_EQ(kit_->GetBusinessId(), longest);
  }
  EXPECT_TRUE(Calls("SetBusinessId").empty());
  size_t lines = engine_.LogLines("RtcApiCall").size();
  EXPECT_EQ(kit_->SetBusinessId(longest.c_str()), 0);
  EXPECT_EQ(engine_.LogLines("RtcApiCall").size(), lines);
}

TEST_F(EngineKitTest, EncryptionKeyIsPaddedWithOnesToThirtySixOctets) {
  std::string key(16, 'k');
  kit_->SetEncryptInfo(vexortc::kEncryptTypeAES256CBC, key.data(), 16);
  engine_.Flush();
  EncryptionSettings settings = engine_.factory_wrapper()->encrypt_info();
  ASSERT_EQ(settings.key.size(), 36u);
  EXPECT_EQ(std::string(settings.key.begin(), settings.key.begin() + 16), key);
  for (size_t i = 16; i < 36; ++i)
    EXPECT_EQ(settings.key[i], 0x01);
  EXPECT_EQ(settings.cipher, 3);
  EXPECT_FALSE(settings.custom_handler);
  std::vector<TelemetryCall> calls = Calls("SetEncryptInfo");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ArgText(calls[0], 2), "{encrypt_type: 2}");
  // A 16-octet key for a 32-octet cipher is warned about, without the key.
  bool warned = false;
  for (const KitLogLine& line : engine_.LogLines("RtcApiCall")) {
    EXPECT_EQ(line.text.find("kkkk"), std::string::npos) << line.text;
    if (line.severity == kEngineLogWarning &&
        line.text.find("key shorter") != std::string::npos)
      warned = true;
  }
  EXPECT_TRUE(warned);
}

TEST_F(EngineKitTest, EncryptionKeyLongerThanThirtySixIsCut) {
  std::string key(40, 'x');
  key[35] = 'y';
  key[36] = 'z';
  kit_->SetEncryptInfo(vexortc::kEncryptTypeAES128ECB, key.data(), 40);
  engine_.Flush();
  EncryptionSettings settings = engine_.factory_wrapper()->encrypt_info();
  EXPECT_EQ(std::string(settings.key.begin(), settings.key.end()),
            key.substr(0, 36));
  EXPECT_EQ(settings.cipher, 4);
}

TEST_F(EngineKitTest, UnknownCipherTypeIsRefusedAndKeepsEncryption) {
  std::string key(32, 'q');
  kit_->SetEncryptInfo(vexortc::kEncryptTypeAES256ECB, key.data(), 32);
  kit_->SetEncryptInfo(static_cast<vexortc::EncryptType>(7), key.data(), 32);
  engine_.Flush();
  EXPECT_EQ(engine_.factory_wrapper()->encrypt_info().cipher, 5);
  std::vector<TelemetryCall> calls = Calls("SetEncryptInfo");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(ArgText(calls[1], 2), "{encrypt_type: 7}");
  EXPECT_EQ(ArgInt(calls[1], 1), 9999);
}

TEST_F(EngineKitTest, EncryptionWithoutKeyDoesNothing) {
  kit_->SetEncryptInfo(vexortc::kEncryptTypeAES128CBC, nullptr, 16);
  kit_->SetEncryptInfo(vexortc::kEncryptTypeAES128CBC, "abc", 0);
  engine_.Flush();
  EXPECT_TRUE(Calls("SetEncryptInfo").empty());
  EXPECT_EQ(engine_.factory_wrapper()->encrypt_info().cipher, 0);
  EXPECT_TRUE(engine_.factory_wrapper()->encrypt_info().key.empty());
}

TEST_F(EngineKitTest, CustomCipherTypeGivesAnEmptyKey) {
  std::string key(16, 'k');
  kit_->SetEncryptInfo(vexortc::kEncryptTypeAES128CBC, key.data(), 16);
  kit_->SetEncryptInfo(vexortc::kEncryptTypeCustomize, key.data(), 16);
  engine_.Flush();
  EncryptionSettings settings = engine_.factory_wrapper()->encrypt_info();
  EXPECT_TRUE(settings.key.empty());
  EXPECT_EQ(settings.cipher, 0);
}

TEST_F(EngineKitTest, FeedbackRecordsTheUnionOfTypes) {
  // Bit 16 lies beyond the named options; the kit reads raw integers.
  std::underlying_type_t<vexortc::ProblemFeedbackOption> raw[] = {1, 4, 16};
  auto* types = reinterpret_cast<vexortc::ProblemFeedbackOption*>(raw);
  // No feedback client in this engine.
  EXPECT_EQ(kit_->FeedBack(types, 3, "choppy"), -1);
  std::vector<TelemetryCall> calls = Calls("FeedBack");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ArgText(calls[0], 2), "{type: 21, problem_desc: choppy}");
  EXPECT_EQ(kit_->FeedBack(types, 0, ""), -1);
  EXPECT_EQ(ArgText(Calls("FeedBack")[1], 2), "{type: 0, problem_desc: }");
}

TEST_F(EngineKitTest, NetworkDetectionChecksAndEmptyRoomKey) {
  GetEngineProperties(engine_.engine())->SetRoomKey("room-key");
  EXPECT_EQ(kit_->StartNetworkDetection(false, 0, false, 0),
            vexortc::kNetworkDetectionStartReturnParamErr);
  EXPECT_EQ(kit_->StartNetworkDetection(true, 50, false, 0),
            vexortc::kNetworkDetectionStartReturnParamErr);
  EXPECT_EQ(kit_->StartNetworkDetection(true, 0, true, 10000),
            vexortc::kNetworkDetectionStartReturnNotSupport);
  std::vector<TelemetryCall> calls = Calls("StartNetworkDetection");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].room_key, "");
  EXPECT_EQ(ArgText(calls[1], 2),
            "{probe_uplink: 1, expected_uplink_bitrate: 50, probe_downlink: "
            "0, expected_downlink_biterate: 0}");
  kit_->EnableAutoPublish(true);
  EXPECT_EQ(Calls("EnableAutoPublish")[0].room_key, "room-key");
}

// The older engine interface's join reads automatic publishing from the room
// manager: switching it off before the join must reach it.
TEST_F(EngineKitTest, AutoPublishReachesTheRoomManager) {
  CreateRoomManager(engine_.engine());
  kit_ = std::make_unique<EngineKitImplBase>(engine_.engine(), "app");
  std::shared_ptr<RoomManager> rooms = GetRoomManager(engine_.engine()).lock();
  ASSERT_TRUE(rooms);
  ASSERT_TRUE(rooms->auto_publish());
  kit_->EnableAutoPublish(false);
  engine_.Flush();
  EXPECT_FALSE(rooms->auto_publish());
  EXPECT_FALSE(GetEngineProperties(engine_.engine())->GetAutoPublish());
  kit_->EnableAutoPublish(true);
  engine_.Flush();
  EXPECT_TRUE(rooms->auto_publish());
  kit_.reset();
  DestroyRoomManager(engine_.engine());
}

TEST_F(EngineKitTest, NetworkDetectionAfterTheQueueStopped) {
  engine_.engine().ShutdownRuntime();
  EXPECT_EQ(kit_->StartNetworkDetection(true, 0, false, 0),
            vexortc::kNetworkDetectionStartReturnNotSupport);
}

TEST_F(EngineKitTest, NetworkTypeIsStoredAndReportedEachTime) {
  kit_->SetNetworkType(2, "abc");
  kit_->SetNetworkType(2, "abc");
  engine_.Flush();
  std::vector<BusMessage> events = engine_.Callbacks(kOnNetworkTypeChanged);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(*BusParamByName<int32_t>(events[0], "type"), 2);
  // The value carries its decimal text, as every network-type record does.
  const std::shared_ptr<BusParam> type = events[0].params()[1].second;
  ASSERT_TRUE(type && type->text);
  EXPECT_EQ(*type->text, "2");
  EXPECT_TRUE(engine_.LogContains(
      "SetNetworkType, type:2, revise type:2, extra_info:abc"));
  int stored = -5;
  WeakQueueRef(engine_.engine().GetWorkerQueue(), VEXO_FROM_HERE)
      .InvokeSync([&] { stored = kit_->network_type_for_testing(); });
  EXPECT_EQ(stored, 2);
  // Each change is a callback telemetry event, and the header template takes
  // the type shifted by one (type -1 is its first value, 0) and the Wi-Fi
  // band (0 without a Wi-Fi monitor).
  std::vector<TelemetryCall> traces =
      RecordedCalls(engine_.engine(), "WriteRtcSdkCallback");
  ASSERT_EQ(traces.size(), 2u);
  EXPECT_EQ(ArgText(traces[0], 0), "OnNetworkTypeChanged");
  EXPECT_EQ(ArgInt(traces[0], 1), 0);
  EXPECT_EQ(ArgText(traces[0], 2), "{type: WIFI, extra_info: abc}");
  kit_->SetNetworkType(-1, nullptr);
  engine_.Flush();
  std::shared_ptr<RecordingTelemetryEventWriter> recorder =
      GetTelemetryRecorder(engine_.engine());
  ASSERT_TRUE(recorder);
  std::optional<std::any> network = recorder->CommonField(30);
  ASSERT_TRUE(network.has_value());
  EXPECT_EQ(std::any_cast<int32_t>(*network), 0);
  EXPECT_EQ(
      ArgText(RecordedCalls(engine_.engine(), "WriteRtcSdkCallback").back(), 2),
      "{type: UNKNOWN, extra_info: }");
}

TEST_F(EngineKitTest, NetworkTypeNames) {
  EXPECT_STREQ(NetworkTypeShortName(-1), "UNKNOWN");
  EXPECT_STREQ(NetworkTypeShortName(-7), "UNKNOWN");
  EXPECT_STREQ(NetworkTypeShortName(2), "WIFI");
  EXPECT_STREQ(NetworkTypeShortName(6), "5G");
  EXPECT_STREQ(NetworkTypeShortName(7), "UNKNOWN");
  EXPECT_EQ(NetworkTypeNames().at(5), "NetworkTypeMobile4G");
  EXPECT_EQ(NetworkTypeNames().count(7), 0u);
}

void PublishIceEvent(const EngineContextRef& engine, int code, bool value) {
  BusMessage event(0x1000E, VEXO_FROM_HERE);
  event.AddParam("sig_name",
                 std::make_shared<BusParam>(std::make_shared<int32_t>(code),
                                            std::make_shared<std::string>()));
  event.AddParam("interrupted",
                 std::make_shared<BusParam>(std::make_shared<bool>(value),
                                            std::make_shared<std::string>()));
  event.Post(engine);
}

TEST_F(EngineKitTest, IceInterruptionFollowsSignalingEvents) {
  PublishIceEvent(engine_.engine(), 8, true);
  engine_.Flush();
  EXPECT_FALSE(engine_.LogContains("SetIceInterruptState"));
  PublishIceEvent(engine_.engine(), 9, true);
  engine_.Flush();
  bool interrupted = false;
  WeakQueueRef(engine_.engine().GetWorkerQueue(), VEXO_FROM_HERE)
      .InvokeSync([&] { interrupted = kit_->ice_interrupted_for_testing(); });
  EXPECT_TRUE(interrupted);
  EXPECT_TRUE(engine_.LogContains("SetIceInterruptState, interrupted:1"));
}

TEST_F(EngineKitTest, DestroyedKitIgnoresSignalingEvents) {
  kit_.reset();
  PublishIceEvent(engine_.engine(), 9, true);
  engine_.Flush();
  EXPECT_FALSE(engine_.LogContains("SetIceInterruptState"));
}

TEST_F(EngineKitTest, FileRecordingChecks) {
  struct Case {
    int stream_index;
    const char* path;
    int file_type;
    int recording_type;
    int expected;
  } cases[] = {
      {1, "/tmp/rec", 1, 1, 0},  {1, "/tmp/rec", 1, 2, -1},
      {0, "/tmp/rec", 0, 1, -1}, {0, nullptr, 1, 0, -1},
      {0, "", 1, 0, -1},         {0, "/tmp/rec", 2, 0, -1},
      {2, "/tmp/rec", 1, 0, -1}, {0, "/tmp/rec", 1, 3, -1},
      {0, "C:\\rec\\", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.stream_index) + " " +
                 (c.path ? c.path : "null") + " " +
                 std::to_string(c.file_type) + " " +
                 std::to_string(c.recording_type));
    vexortc::RecordingConfig config;
    config.dir_path = c.path;
    config.file_type = static_cast<vexortc::RecordingFileType>(c.file_type);
    EXPECT_EQ(kit_->StartFileRecording(
                  static_cast<vexortc::StreamIndex>(c.stream_index), config,
                  static_cast<vexortc::RecordingType>(c.recording_type)),
              c.expected);
  }
  EXPECT_EQ(Calls("StartFileRecording").size(), std::size(cases));
  EXPECT_EQ(ArgText(Calls("StartFileRecording")[0], 2),
            "{stream_index: 1, path: /tmp/rec, file_type: 1, recording_type: "
            "1}");
}

TEST_F(EngineKitTest, PublicStreamAndExtensionChecks) {
  EXPECT_EQ(kit_->StartPlayPublicStream(""), -1);
  EXPECT_EQ(kit_->StopPlayPublicStream(nullptr), -1);
  EXPECT_TRUE(
      engine_.LogContains("StartPlayPublicStream with invalide streamid"));
  EXPECT_TRUE(Calls("StartPlayPublicStream").empty());
  EXPECT_EQ(kit_->StartPlayPublicStream("ps1"), 0);
  EXPECT_EQ(ArgText(Calls("StartPlayPublicStream")[0], 2),
            "{publicStreamId: ps1}");
  kit_->SendScreenCaptureExtensionMessage("hello", 0);
  EXPECT_TRUE(Calls("SendScreenCaptureExtensionMessage").empty());
  const char message[] = {'h', 'i', '\0', 'x'};
  kit_->SendScreenCaptureExtensionMessage(message, sizeof(message));
  EXPECT_EQ(ArgText(Calls("SendScreenCaptureExtensionMessage")[0], 2),
            "message: hi");
  EXPECT_EQ(kit_->StartPushStream(0, ""), -1);
}

TEST_F(EngineKitTest, RuntimeParametersAreRecordedEvenWhenUnparsable) {
  kit_->SetRuntimeParameters("{not json");
  kit_->SetRuntimeParameters(nullptr);
  kit_->SetRuntimeParameters(
      "{\"rtc.audio_preprocess_subthread\": true, \"rtc.fg_config\": \"x\"}");
  engine_.Flush();
  std::vector<TelemetryCall> calls = Calls("SetRuntimeParameters");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(ArgText(calls[0], 2), "{parameters: {not json}");
  EXPECT_EQ(ArgText(calls[1], 2), "{parameters: }");
  // Only the first key of the list is handled: the fg config wins.
  EXPECT_EQ(engine_.audio_manager()->GetState().options.count(12), 0u);
  kit_->SetRuntimeParameters("{\"rtc.audio_preprocess_subthread\": true}");
  engine_.Flush();
  EXPECT_EQ(engine_.audio_manager()->GetState().options[12], 1);
}

TEST_F(EngineKitTest, CloudProxyListLeavesOutEntriesWithoutAddress) {
  vexortc::CloudProxyInfo infos[2];
  infos[0].cloud_proxy_ip = "10.0.0.2";
  infos[0].cloud_proxy_port = 8080;
  infos[1].cloud_proxy_ip = nullptr;
  infos[1].cloud_proxy_port = 9090;
  vexortc::CloudProxyConfiguration config;
  config.cloud_proxies = infos;
  config.cloud_proxy_count = 2;
  kit_->StartCloudProxy(config, true);
  std::shared_ptr<EngineProperties> properties =
      GetEngineProperties(engine_.engine());
  EXPECT_EQ(properties->GetCloudProxyList(), TextList({"10.0.0.2"}));
  EXPECT_EQ(properties->GetCloudProxyPorts(), IntList({8080}));
  std::vector<TelemetryCall> calls = Calls("StartCloudProxy");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ArgText(calls[0], 2),
            "{cloud_proxies_info: [{cloud_proxy_ip: 10.0.0.2, "
            "cloud_proxy_port: 8080\n}]}");
  kit_->StartCloudProxy(vexortc::CloudProxyConfiguration(), false);
  EXPECT_TRUE(properties->GetCloudProxyList().empty());
  EXPECT_TRUE(properties->GetCloudProxyPorts().empty());
  calls = Calls("StopCloudProxy");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(ArgText(calls[0], 2), "");
}

}  // namespace engine_kit_test
}  // namespace test
}  // namespace vexo
