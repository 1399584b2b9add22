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

}  // namespace
}  // namespace vexo
