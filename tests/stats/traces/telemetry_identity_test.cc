// The telemetry identity: the common header template, the per-room entries
// and the room list kept by the engine's event writer.
#include "stats/traces/telemetry_identity.h"

#include <gtest/gtest.h>

#include <any>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/traces/api_call_report.h"
#include "stats/traces/room_telemetry.h"
#include "stats/traces/rtc_sdk_callback_report.h"
#include "stats/traces/telemetry_recorder.h"

namespace vexo {
namespace telemetry_identity_test {

class TelemetryIdentityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    recorder_ = GetTelemetryRecorder(engine_);
    ASSERT_NE(recorder_, nullptr);
  }
  void TearDown() override {
    DestroyLogReportComponent(engine_);
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  template <typename T>
  T Common(int32_t number) {
    std::optional<std::any> field = recorder_->CommonField(number);
    EXPECT_TRUE(field.has_value()) << number;
    return field ? std::any_cast<T>(*field) : T();
  }
  std::vector<TelemetryRoomInfoListElement> List() {
    return recorder_->RoomInfoLists();
  }

  EngineContextRef engine_;
  std::shared_ptr<RecordingTelemetryEventWriter> recorder_;
};

TEST_F(TelemetryIdentityTest, LogReportFillsTheCommonHeaderAtCreation) {
  EXPECT_EQ(Common<int32_t>(14), 5);  // COMMON_OS_LINUX
  const std::string session = Common<std::string>(26);
  EXPECT_EQ(session.size(), 32u);
  for (char c : session)
    EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << session;
  EXPECT_EQ(session, GetLogReportComponent(engine_)->engine_session_id());
  EXPECT_FALSE(Common<std::string>(882).empty());
}

TEST_F(TelemetryIdentityTest, CommonSettersSetOneFieldEach) {
  SetTelemetryDeviceId(engine_, "dev");
  SetTelemetryProtocol(engine_, 1);
  SetTelemetryServerTime(engine_, int64_t{1} << 41);
  SetTelemetryCommonField977(engine_, true);
  SetTelemetryRtcBusinessId(engine_, "");
  SetTelemetryMultiLinkStates(engine_, {1, 2, 2, 0, 1});
  SetTelemetryDeviceStatus(engine_, 2);
  SetTelemetryDevicePolicyId(engine_, "policy");
  SetTelemetryRtcAppId(engine_, "app");
  EXPECT_EQ(Common<std::string>(10), "dev");
  EXPECT_EQ(Common<int32_t>(24), 1);
  EXPECT_EQ(Common<int64_t>(1181), int64_t{1} << 41);
  EXPECT_TRUE(Common<bool>(977));
  // An empty text is present.
  EXPECT_EQ(Common<std::string>(27), "");
  EXPECT_EQ(Common<std::vector<int32_t>>(1437),
            (std::vector<int32_t>{1, 2, 2, 0, 1}));
  SetTelemetryMultiLinkStates(engine_, {});
  EXPECT_TRUE(Common<std::vector<int32_t>>(1437).empty());
  EXPECT_EQ(Common<int32_t>(1434), 2);
  EXPECT_EQ(TelemetryDevicePolicyId(engine_), "policy");
  EXPECT_EQ(Common<std::string>(11), "app");
  // A field none of them sets stays absent (the log report sets 12 and 13
  // itself).
  EXPECT_FALSE(recorder_->CommonField(35).has_value());
}

TEST_F(TelemetryIdentityTest, RoomSettersChangeOnlyExistingEntries) {
  SetTelemetryRoomId(engine_, "r_s", "r");
  EXPECT_FALSE(HasTelemetryRoom(engine_, "r_s"));
  AddTelemetryRoom(engine_, "r_s");
  SetTelemetryRoomId(engine_, "r_s", "r");
  SetTelemetryRoomUserId(engine_, "r_s", "u");
  SetTelemetryRoomMultiChatMode(engine_, "r_s", true);
  SetTelemetryRoomChannelRole(engine_, "r_s", 3);
  AddTelemetryRoom(engine_, "r_s");  // An existing entry stays.
  TelemetryRoomIdentity identity;
  ASSERT_TRUE(GetTelemetryRoom(engine_, "r_s", &identity));
  EXPECT_EQ(identity.room_id, "r");
  EXPECT_EQ(identity.user_id, "u");
  EXPECT_TRUE(identity.multi_chat_mode);
  EXPECT_EQ(identity.channel_role, 3);
  // Leaving empties the user id; the field stays present.
  SetTelemetryRoomUserId(engine_, "r_s", "");
  EXPECT_EQ(recorder_->Room("r_s")->user_id, "");
  RemoveTelemetryRoom(engine_, "r_s");
  RemoveTelemetryRoom(engine_, "r_s");
  EXPECT_FALSE(HasTelemetryRoom(engine_, "r_s"));
}

TEST_F(TelemetryIdentityTest, RoomListElementsAreEqualByPresentTexts) {
  AddTelemetryRoomInfoList(engine_, MakeRoomInfoListArgs("r1", "u", "s1"));
  AddTelemetryRoomInfoList(engine_, MakeRoomInfoListArgs("r1", "u", "s1"));
  EXPECT_EQ(List().size(), 1u);
  // The same texts with one field absent is another element.
  RoomInfoEntry partial;
  partial.room_id = MakeEventSlot<std::string>("r1");
  partial.user_id = MakeEventSlot<std::string>("u");
  AddTelemetryRoomInfoList(engine_, partial);
  AddTelemetryRoomInfoList(engine_, MakeRoomInfoListArgs("r2", "u", "s2"));
  EXPECT_EQ(TelemetryRoomInfoList(engine_),
            (std::vector<std::string>{"r1/u/s1", "r1/u/", "r2/u/s2"}));
  EXPECT_FALSE(List()[1].rtc_session_id.has_value());
  // Leaving one room removes only its own element.
  RemoveTelemetryRoomInfoList(engine_, MakeRoomInfoListArgs("r1", "u", "s1"));
  EXPECT_EQ(TelemetryRoomInfoList(engine_),
            (std::vector<std::string>{"r1/u/", "r2/u/s2"}));
}

TEST_F(TelemetryIdentityTest, UpdateWritesPresentSlotsOfMatchingElements) {
  AddTelemetryRoomInfoList(engine_, MakeRoomInfoListArgs("r1", "u", "s1"));
  AddTelemetryRoomInfoList(engine_, MakeRoomInfoListArgs("r2", "u", "s2"));
  RoomInfoEntry change;
  change.user_id = MakeEventSlot<std::string>("v");
  std::vector<std::string> seen;
  UpdateTelemetryRoomInfoLists(engine_, change,
                               [&seen](const RoomInfoEntry& element) {
                                 seen.push_back(*element.room_id);
                                 return *element.room_id == "r2";
                               });
  EXPECT_EQ(seen, (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(TelemetryRoomInfoList(engine_),
            (std::vector<std::string>{"r1/u/s1", "r2/v/s2"}));
  // Without a predicate nothing happens.
  UpdateTelemetryRoomInfoLists(engine_, change, nullptr);
}

TEST_F(TelemetryIdentityTest, NothingChangesOnceTheLogReportIsGone) {
  std::shared_ptr<RecordingTelemetryEventWriter> kept = recorder_;
  DestroyLogReportComponent(engine_);
  kept->ClearCalls();
  SetTelemetryDeviceId(engine_, "late");
  AddTelemetryRoom(engine_, "k");
  AddTelemetryRoomInfoList(engine_, MakeRoomInfoListArgs("r", "u", "s"));
  EXPECT_TRUE(kept->Calls().empty());
  EXPECT_FALSE(kept->Room("k").has_value());
}

// The API-call, callback, invoke-status and error reports make exactly one
// writer call each, in the order of the calls.
TEST_F(TelemetryIdentityTest, ReportFunctionsWriteThroughTheWriter) {
  recorder_->ClearCalls();
  ReportRtcSdkApiCall(engine_, "k", "joinRoom", -2, "{}");
  ReportRtcSdkCallback(engine_, "k", "onRoomStateChanged", 0, "state");
  ReportRtcInvokeStatus(engine_, "k", "ok", 0, "setAudioConfig", "s1", 12);
  ReportRtcError(engine_, "k", "WaterMark_Error", 7);
  std::vector<TelemetryCall> calls = recorder_->Calls();
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].operation, "WriteRtcSdkApiCall");
  EXPECT_EQ(std::any_cast<std::string>(calls[0].args[0]), "joinRoom");
  EXPECT_EQ(std::any_cast<int64_t>(calls[0].args[1]), -2);
  EXPECT_EQ(calls[1].operation, "WriteRtcSdkCallback");
  EXPECT_EQ(calls[2].operation, "WriteRtcInvokeStatus");
  EXPECT_EQ(std::any_cast<std::string>(calls[2].args[2]), "setAudioConfig");
  EXPECT_EQ(std::any_cast<int64_t>(calls[2].args[4]), 12);
  EXPECT_EQ(calls[3].operation, "WriteRtcError");
  EXPECT_EQ(std::any_cast<int64_t>(calls[3].args[1]), 7);
}

}  // namespace telemetry_identity_test
}  // namespace vexo
