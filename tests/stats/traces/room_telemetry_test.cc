// The connection telemetry reports and the telemetry session context.
#include "stats/traces/room_telemetry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {
namespace room_telemetry_test {

class RoomTelemetryTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateLogReportComponent(engine_); }
  void TearDown() override {
    DestroyLogReportComponent(engine_);
    EngineContextRegistry::Destroy(engine_.engine_id());
  }
  std::vector<TelemetryEvent> Events() {
    return GetLogReportComponent(engine_)->Events();
  }
  EngineContextRef engine_;
};

TEST_F(RoomTelemetryTest, EachReportWritesOneNamedEvent) {
  ReportRtcGetAccess(engine_, 200, "answer", 35, 1, "h.test", "1.2.3.4", "r1",
                     "c1", "s1", 1, true);
  ReportRtcGetAccessPhase(engine_, "dns", 0, 5, "h.test", "1.2.3.4", 0, "r1",
                          "c1", "s1", "", 0, false);
  ReportRtcPreIceState(engine_, "CONNECTED", 2, "1.2.3.4", "conn", "s1", "");
  ReportRtcPreIce(engine_, "ice_start", 0, 10, 20, "1.2.3.4", "conn", "b1",
                  "s1", true, false, true, 2, false);
  ReportRtcPreConnection(engine_, "connecting", 0, 0, "s1", false, true, false);
  ReportRtcNodeChange(engine_, 0, "{}", 3, "1.2.3.4", "conn", "s1");
  ReportRtcSignalingSendFeedback(engine_, 0, "feedback");
  ReportRtcTransportStatistics(engine_, "{\"pairs\":[]}", "5.6.7.8");
  ReportSignalingMsgError(engine_, 0, "bad", 4);
  ReportRtcMultiLinkConfig(engine_, "cfg", 2);
  ReportRtcInterruptState(engine_, 1, 2, 3, 101);
  ReportRtcReportPreIceResult(engine_, 200, "", "https://r.test/x");
  struct Expect {
    const char* name;
    int32_t result;
    const char* message;
  } expected[] = {
      {"RtcGetAccessMessage", 200, "answer"},
      {"RtcGetAccessPhaseMessage", 0, "dns"},
      {"RtcPreIceStateMessage", 2, "CONNECTED"},
      {"RtcPreIceMessage", 0, "ice_start"},
      {"RtcPreConnectionMessage", 0, "connecting"},
      {"RtcNodeChangeMessage", 0, "{}"},
      {"RtcSignalingSendFeedbackMessage", 0, "feedback"},
      {"RtcTransportStatisticsMessage", 0, "{\"pairs\":[]}"},
      {"RtcSignalingMsgErrorMessage", 4, "bad"},
      {"RtcMultiLinkConfigMessage", 2, "cfg"},
      {"RtcInterruptStateMessage", 2,
       "count: 1, state: 2, reason: 3, error: 101"},
      {"RtcReportPreIceResultMessage", 200, ""},
  };
  std::vector<TelemetryEvent> events = Events();
  ASSERT_EQ(events.size(), sizeof(expected) / sizeof(expected[0]));
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(events[i].event_name, expected[i].name);
    EXPECT_EQ(events[i].result, expected[i].result);
    EXPECT_EQ(events[i].message, expected[i].message);
  }
  EXPECT_EQ(events[0].rtt_ms, 35);
  EXPECT_EQ(events[0].sdk_api_name, "r1|c1|s1");
  EXPECT_EQ(events[7].host, "5.6.7.8");
  EXPECT_EQ(events[11].host, "https://r.test/x");
}

// The business id reaches the common record of the events written after it
// was set, and leaves it when cleared; the invoke status names its stream.
TEST_F(RoomTelemetryTest, BusinessIdStampsLaterEvents) {
  ReportRtcInvokeStatus(engine_, "room", "before", 0, "Op", "stream-1", 0);
  SetTelemetryBusinessId(engine_, "biz-7");
  ReportRtcInvokeStatus(engine_, "room", "during", 0, "Op", "", 0);
  SetTelemetryBusinessId(engine_, "");
  ReportRtcInvokeStatus(engine_, "room", "after", 0, "Op", "", 0);
  const std::vector<TelemetryEvent> events = Events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].rtc_business_id, "");
  EXPECT_EQ(events[0].stream_id, "stream-1");
  EXPECT_EQ(events[1].rtc_business_id, "biz-7");
  EXPECT_EQ(events[2].rtc_business_id, "");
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
