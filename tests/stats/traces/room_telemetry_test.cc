// The room layer's telemetry identity setters and the telemetry session
// context. (Each connection event's one writer call is checked by the table
// of tests/stats/traces/event_report_cases.h.)
#include "stats/traces/room_telemetry.h"

#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"
#include "tests/support/telemetry_calls.h"

namespace vexo {
namespace room_telemetry_test {

class RoomTelemetryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallTelemetryRecorder();
    CreateLogReportComponent(engine_);
    // The log report's own header setters are not under test.
    ClearRecordedCalls(engine_);
  }
  void TearDown() override {
    DestroyLogReportComponent(engine_);
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  std::vector<TelemetryCall> Events() { return RecordedCalls(engine_); }
  // The business id of the common header template; empty when unset.
  std::string BusinessId() {
    std::optional<std::any> field =
        GetTelemetryRecorder(engine_)->CommonField(27);
    const std::string* text =
        field ? std::any_cast<std::string>(&*field) : nullptr;
    return text ? *text : std::string();
  }
  EngineContextRef engine_;
};

// The business id reaches the common record of the events written after it
// was set, and leaves it when cleared; the invoke status names its stream.
TEST_F(RoomTelemetryTest, BusinessIdStampsLaterEvents) {
  ReportRtcInvokeStatus(engine_, "room", "before", 0, "Op", "stream-1", 0);
  EXPECT_EQ(BusinessId(), "");
  SetTelemetryBusinessId(engine_, "biz-7");
  EXPECT_EQ(BusinessId(), "biz-7");
  ReportRtcInvokeStatus(engine_, "room", "during", 0, "Op", "", 0);
  SetTelemetryBusinessId(engine_, "");
  EXPECT_EQ(BusinessId(), "");
  ReportRtcInvokeStatus(engine_, "room", "after", 0, "Op", "", 0);
  const std::vector<TelemetryCall> events =
      RecordedCalls(engine_, "WriteRtcInvokeStatus");
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(ArgText(events[0], 3), "stream-1");
  EXPECT_EQ(ArgText(events[1], 0), "during");
  // The setter is kept between the events in the order of the calls.
  std::vector<TelemetryCall> all = GetTelemetryRecorder(engine_)->Calls();
  std::vector<std::string> order;
  for (const TelemetryCall& c : all)
    order.push_back(c.operation);
  EXPECT_EQ(order, (std::vector<std::string>{
                       "WriteRtcInvokeStatus", "SetRtcBusinessId",
                       "WriteRtcInvokeStatus", "SetRtcBusinessId",
                       "WriteRtcInvokeStatus"}));
  EngineContextRef other;
  SetTelemetryBusinessId(other, "ignored");  // no log report: nothing
  EngineContextRegistry::Destroy(other.engine_id());
}

TEST_F(RoomTelemetryTest, NothingIsWrittenWithoutALogReport) {
  EngineContextRef other;
  ReportRtcInterruptState(other, 1, 1, 0, 0);
  EXPECT_TRUE(Events().empty());
}

TEST_F(RoomTelemetryTest, SessionContextIsKeptPerEngine) {
  EngineContextRef other;
  SetTelemetryMediaServerIp(engine_, "1.2.3.4");
  SetTelemetryConnectionId(engine_, "conn");
  SetTelemetryIceProtocol(engine_, 1);
  SetTelemetryMultiLinkSwitches(engine_, {1, 2, 0});
  TelemetrySessionContext mine = GetTelemetrySessionContext(engine_);
  EXPECT_EQ(mine.media_server_ip, "1.2.3.4");
  EXPECT_EQ(mine.connection_id, "conn");
  EXPECT_EQ(mine.ice_protocol, 1);
  EXPECT_EQ(mine.multi_link_switches, (std::vector<int32_t>{1, 2, 0}));
  TelemetrySessionContext theirs = GetTelemetrySessionContext(other);
  EXPECT_TRUE(theirs.media_server_ip.empty());
  EXPECT_EQ(theirs.ice_protocol, -1);
  SetTelemetryMultiLinkSwitches(engine_, {});
  EXPECT_TRUE(GetTelemetrySessionContext(engine_).multi_link_switches.empty());
  EngineContextRegistry::Destroy(other.engine_id());
}

}  // namespace room_telemetry_test
}  // namespace vexo
