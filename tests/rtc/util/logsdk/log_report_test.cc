#include "rtc/util/logsdk/log_report.h"

#include "base/engine/icmp_ping_report.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

// The ICMP ping task's results become telemetry events of the engine's log
// report once the component exists, and are dropped again once it is gone.
TEST(LogReportTest, IcmpPingResultsBecomeTelemetryEvents) {
  EngineContextRef engine;
  CreateLogReportComponent(engine);
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  ASSERT_TRUE(report);

  ReportIcmpPing(engine, 0, "127.0.0.1", "5/5", 3, 0.2f);
  std::vector<TelemetryEvent> events = report->Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("RtcIcmpPingEventMessage", events[0].event_name);
  EXPECT_EQ(0, events[0].result);
  EXPECT_EQ("127.0.0.1", events[0].host);
  EXPECT_EQ("5/5", events[0].message);
  EXPECT_EQ(3, events[0].rtt_ms);
  EXPECT_FLOAT_EQ(0.2f, events[0].loss_rate);

  DestroyLogReportComponent(engine);
  ReportIcmpPing(engine, 1, "127.0.0.1", "", 0, 1.0f);
  EXPECT_EQ(1u, report->Events().size());
  EngineContextRegistry::Destroy(engine.engine_id());
}

// The writer is there from construction, also without an implementation
// installed (it then drops every call); the server values keep their
// defaults until set, and a negative count keeps the one in force.
TEST(LogReportTest, WriterAndServerValues) {
  LogReport report;
  ASSERT_NE(report.GetEventWriter(), nullptr);
  EXPECT_EQ(report.engine_session_id().size(), 32u);
  report.GetEventWriter()->WriteRtcError("key", "dropped", 1);
  LogReportServerConfig config = report.server_config();
  EXPECT_FALSE(config.enable_abort_deadlock);
  EXPECT_EQ(config.abort_after_deadlock_times, 10);
  report.SetServerConfig(true, 3);
  report.SetServerConfig(true, -4);
  config = report.server_config();
  EXPECT_TRUE(config.enable_abort_deadlock);
  EXPECT_EQ(config.abort_after_deadlock_times, 3);
}

}  // namespace
}  // namespace vexo
