// The event-report functions: each makes exactly one call of its name on
// the engine's event writer, with its arguments in order, and nothing once
// the engine's log report is gone.
#include "stats/traces/event_reports.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <typeindex>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/dc_message_stats.h"
#include "stats/stream_stats/stream_stats_record.h"
#include "stats/traces/stream_telemetry.h"
#include "stats/traces/telemetry_recorder.h"
#include "tests/stats/traces/event_report_cases.h"

namespace vexo {
namespace event_reports_test {

using event_report_cases::AllReports;
using event_report_cases::Fixtures;
using event_report_cases::ReportCase;
using event_report_cases::SameArg;

class EventReportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    recorder_ = GetTelemetryRecorder(engine_);
    ASSERT_NE(recorder_, nullptr);
    recorder_->ClearCalls();
  }
  void TearDown() override {
    DestroyLogReportComponent(engine_);
    EngineContextRegistry::Destroy(engine_.engine_id());
  }

  EngineContextRef engine_;
  std::shared_ptr<RecordingTelemetryEventWriter> recorder_;
  Fixtures fixtures_;
};

TEST_F(EventReportsTest, EachFunctionMakesItsOneWriterCallWithItsArguments) {
  std::vector<ReportCase> cases = AllReports();
  ASSERT_EQ(cases.size(), 70u);
  std::vector<int32_t> keys;
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.operation);
    recorder_->ClearCalls();
    c.report(engine_, fixtures_);
    std::vector<TelemetryCall> calls = recorder_->Calls();
    ASSERT_EQ(calls.size(), 1u);
    const TelemetryCall& call = calls[0];
    EXPECT_EQ(call.operation, c.operation);
    EXPECT_EQ(call.event_key, c.event_key);
    EXPECT_EQ(call.room_key, c.room_key);
    // Room-bound events carry the room's entry, empty for an unknown key.
    EXPECT_EQ(call.room.has_value(), std::string(c.room_key).size() > 0);
    ASSERT_EQ(call.args.size(), c.args.size());
    for (size_t i = 0; i < c.args.size(); ++i)
      EXPECT_TRUE(SameArg(c.args[i], call.args[i])) << "argument " << i;
    keys.push_back(c.event_key);
  }
  // The event keys ascend and skip those that no event has.
  for (int32_t skipped : {4, 5, 16, 31, 32, 38, 39, 48, 56})
    EXPECT_EQ(std::count(keys.begin(), keys.end(), skipped), 0) << skipped;
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST_F(EventReportsTest, NothingIsWrittenOnceTheLogReportIsGone) {
  std::shared_ptr<RecordingTelemetryEventWriter> kept = recorder_;
  DestroyLogReportComponent(engine_);
  for (const ReportCase& c : AllReports())
    c.report(engine_, fixtures_);
  EXPECT_TRUE(kept->Calls().empty());
  // An engine that was never registered behaves the same.
  EngineContextRef gone;
  EngineContextRegistry::Destroy(gone.engine_id());
  ReportRtcSdkApiCall(gone, "k", "api", 0, "m");
  EXPECT_TRUE(kept->Calls().empty());
}

TEST_F(EventReportsTest, EmptyAndNullTextsAreRecordedAsEmptyTexts) {
  const char* null_text = nullptr;
  ReportRtcSdkApiCall(engine_, std::string(), null_text, 5, "");
  std::vector<TelemetryCall> calls = recorder_->CallsOf("WriteRtcSdkApiCall");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].room_key, "");
  ASSERT_EQ(calls[0].args.size(), 3u);
  EXPECT_EQ(std::any_cast<std::string>(calls[0].args[0]), "");
  EXPECT_EQ(std::any_cast<int64_t>(calls[0].args[1]), 5);
  EXPECT_EQ(std::any_cast<std::string>(calls[0].args[2]), "");
}

TEST_F(EventReportsTest, RoomBoundEventsCarryTheEntryOfTheirKey) {
  std::shared_ptr<TelemetryEventWriter> writer = EventWriterOf(engine_);
  ReportRtcError(engine_, "r_s", "before", 1);
  writer->AddRoom("r_s");
  writer->SetRoomId("r_s", "r");
  writer->SetRoomUserId("r_s", "");
  ReportRtcError(engine_, "r_s", "after", 2);
  writer->RemoveRoom("r_s");
  ReportRtcError(engine_, "r_s", "removed", 3);
  std::vector<TelemetryCall> calls = recorder_->CallsOf("WriteRtcError");
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_FALSE(calls[0].room->room_id.has_value());
  EXPECT_EQ(calls[1].room->room_id, "r");
  // An empty text is present.
  EXPECT_EQ(calls[1].room->user_id, "");
  EXPECT_FALSE(calls[1].room->rtc_session_id.has_value());
  EXPECT_FALSE(calls[2].room->room_id.has_value());
  EXPECT_LT(calls[0].sequence, calls[1].sequence);
}

TEST_F(EventReportsTest, RecordsAreHandedOnWithTheirSharedValues) {
  StreamStatsRecord record;
  record.SetAt<uint32_t>(0, 30u);
  fixtures_.DcUserMessageEntry_list.resize(1);
  fixtures_.DcUserMessageEntry_list[0].peer_user_id =
      std::make_shared<std::string>("peer");
  ReportRtcMediaStatistics(engine_, record, fixtures_.performanceValues,
                           fixtures_.perfControllerStates, "1.2.3.4", 1.0f,
                           0.0f, 1.0f);
  ReportRtcMessageStatistics(engine_, fixtures_.DcUserMessageEntry_list,
                             fixtures_.DcRoomMessageEntry_list, "ip");
  std::vector<TelemetryCall> calls = recorder_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  const auto& slots = std::any_cast<const StreamStatsSlots&>(calls[0].args[0]);
  ASSERT_EQ(slots.present.size(), 1u);
  // The stored value itself, not a copy; empty slots stay empty.
  EXPECT_EQ(slots.At(0), record.SharedAt(0));
  EXPECT_EQ(slots.At(1), nullptr);
  const auto& users =
      std::any_cast<const std::vector<DcUserMessageEntry>&>(calls[1].args[0]);
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(*users[0].peer_user_id, "peer");
  EXPECT_TRUE(
      std::any_cast<const std::vector<DcRoomMessageEntry>&>(calls[1].args[1])
          .empty());
}

}  // namespace event_reports_test
}  // namespace vexo
