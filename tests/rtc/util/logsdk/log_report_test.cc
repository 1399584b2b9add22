#include "rtc/util/logsdk/log_report.h"

#include "base/engine/icmp_ping_report.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "gtest/gtest.h"

namespace vexo {
namespace {

// Keeps the ICMP ping events it is handed.
class PingEventWriter : public TelemetryEventWriter {
 public:
  struct Ping {
    int32_t state;
    std::string host;
    std::string ip;
    int64_t rtt_ms;
    float loss_rate;
  };
  void WriteRtcIcmpPingEvent(int32_t state,
                             std::string host,
                             std::string ip,
                             int64_t rtt_ms,
                             float loss_rate) override {
    pings.push_back({state, host, ip, rtt_ms, loss_rate});
  }
  std::vector<Ping> pings;
};

std::shared_ptr<TelemetryEventWriter> MakePingEventWriter() {
  return std::make_shared<PingEventWriter>();
}

// The ICMP ping task's results become "RtcIcmpPingEventMessage" events of
// the engine's log report once the component exists, and are dropped again
// once it is gone.
TEST(LogReportTest, IcmpPingResultsBecomeTelemetryEvents) {
  SetTelemetryEventWriterFactory(&MakePingEventWriter);
  EngineContextRef engine;
  CreateLogReportComponent(engine);
  SetTelemetryEventWriterFactory(nullptr);
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  ASSERT_TRUE(report);
  auto* writer = static_cast<PingEventWriter*>(report->GetEventWriter().get());

  ReportIcmpPing(engine, 0, "example.test", "127.0.0.1", 3, 0.2f);
  ASSERT_EQ(1u, writer->pings.size());
  EXPECT_EQ(0, writer->pings[0].state);
  EXPECT_EQ("example.test", writer->pings[0].host);
  EXPECT_EQ("127.0.0.1", writer->pings[0].ip);
  EXPECT_EQ(3, writer->pings[0].rtt_ms);
  EXPECT_FLOAT_EQ(0.2f, writer->pings[0].loss_rate);

  DestroyLogReportComponent(engine);
  ReportIcmpPing(engine, 1, "example.test", "", 0, 1.0f);
  EXPECT_EQ(1u, writer->pings.size());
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
