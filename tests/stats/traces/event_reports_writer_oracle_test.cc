// The event-report functions through the serialising writer, against
// Debian's python3-protobuf (tests/rtc/util/logsdk/telemetry_writer_oracle.py):
// every one of the 70 functions makes one record that python decodes with
// classes made by protoc from the project's schema, once with nothing
// denied and once with a ConfigFromServer, built by python, that denies
// every checked field through the log transfer's deny lists.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <any>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/src/log_transfer.h"
#include "rtc/util/logsdk/src/serializing_telemetry_event_writer.h"
#include "stats/traces/event_reports.h"
#include "tests/stats/traces/event_report_cases.h"
#include "tests/support/temp_dir.h"

namespace vexo {
namespace writer_oracle_test {

using event_report_cases::AllReports;
using event_report_cases::Fixtures;
using event_report_cases::ReportCase;

constexpr int64_t kClockUs = 1'700'000'000'123'999;
constexpr uint64_t kServerMs = 1'700'000'000'777;

// Hands the records to the test; deny checks go to the log transfer.
class CaptureTransport : public TelemetryRecordTransport {
 public:
  bool IsEventDenied(const std::string& app_id, int32_t event_key) override {
    return LogTransfer::Instance().IsEventDenied(app_id, event_key);
  }
  bool IsFieldDenied(const std::string& app_id,
                     int32_t event_key,
                     int32_t field) override {
    return LogTransfer::Instance().IsFieldDenied(app_id, event_key, field);
  }
  uint64_t GetServerTimeMs() override { return kServerMs; }
  void Record(int32_t,
              const std::string&,
              int32_t,
              std::string record) override {
    std::lock_guard<std::mutex> lock(mutex);
    records.push_back(std::move(record));
  }
  void SendCommon(int32_t, const std::string&, const std::string&) override {}
  void SendEngineCreate(int32_t, const std::string&) override {}
  void SendEngineDestroy(int32_t, const std::string&) override {}

  std::mutex mutex;
  std::vector<std::string> records;
};

std::shared_ptr<CaptureTransport>& Transport() {
  static auto* transport = new std::shared_ptr<CaptureTransport>();
  return *transport;
}

std::shared_ptr<TelemetryEventWriter> MakeCapturingWriter() {
  return std::make_shared<SerializingTelemetryEventWriter>(
      1, Transport(), [] { return kClockUs; });
}

std::string SourceRoot() {
  return std::string(VEXO_TEST_DATA_DIR) + "/../..";
}

int RunOracle(const std::string& args, std::string* output) {
  const std::string log = ::testing::TempDir() + "telemetry_writer_oracle_" +
                          std::to_string(::getpid()) + ".log";
  const std::string command =
      "/usr/bin/python3 '" + SourceRoot() +
      "/tests/rtc/util/logsdk/telemetry_writer_oracle.py' " + args + " > '" +
      log + "' 2>&1";
  const int rc = std::system(command.c_str());
  std::ifstream in(log);
  output->assign(std::istreambuf_iterator<char>(in),
                 std::istreambuf_iterator<char>());
  std::remove(log.c_str());
  return rc;
}

// One argument as kind, tab, value.
std::string ArgLine(const std::any& arg) {
  if (const auto* s = std::any_cast<std::string>(&arg))
    return "s\t" + *s;
  if (const auto* i = std::any_cast<int32_t>(&arg))
    return "i32\t" + std::to_string(*i);
  if (const auto* l = std::any_cast<int64_t>(&arg))
    return "i64\t" + std::to_string(*l);
  if (const auto* b = std::any_cast<bool>(&arg))
    return std::string("b\t") + (*b ? "1" : "0");
  if (const auto* f = std::any_cast<float>(&arg)) {
    char text[64];
    std::snprintf(text, sizeof(text), "%.9g", *f);
    return std::string("f\t") + text;
  }
  return "r\t";
}

class WriterOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern_buffer =
        vexo_test::TempRoot() + "/writer_oracle_XXXXXX";
    char* pattern = pattern_buffer.data();
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    work_ = pattern;
    app_id_ = "oracle-app-" + std::to_string(::getpid());
    Transport() = std::make_shared<CaptureTransport>();
    SetTelemetryEventWriterFactory(&MakeCapturingWriter);
  }
  void TearDown() override {
    SetTelemetryEventWriterFactory(nullptr);
    std::system(("rm -rf '" + work_ + "'").c_str());
  }

  // Runs every report function on a fresh log report and writes each
  // record and its arguments as <name>_<n>.bin and <name>_<n>.args.
  void RunPass(const std::string& name, const std::string& app_id) {
    EngineContextRef engine;
    CreateLogReportComponent(engine);
    std::shared_ptr<TelemetryEventWriter> writer =
        GetLogReportComponent(engine)->GetEventWriter();
    writer->SetDeviceId("oracle-device");
    writer->SetAppId(app_id);
    std::vector<ReportCase> cases = AllReports();
    for (const ReportCase& c : cases) {
      writer->AddRoom(c.room_key);
      writer->SetRoomId(c.room_key, std::string("room-of-") + c.room_key);
    }
    Fixtures fixtures;
    for (size_t n = 0; n < cases.size(); ++n) {
      const size_t before = Transport()->records.size();
      cases[n].report(engine, fixtures);
      ASSERT_EQ(Transport()->records.size(), before + 1) << cases[n].operation;
      const std::string stem = work_ + "/" + name + "_" + std::to_string(n);
      std::ofstream(stem + ".bin", std::ios::binary)
          << Transport()->records.back();
      std::ofstream args(stem + ".args", std::ios::binary);
      args << "s\t" << cases[n].room_key << "\n";
      for (const std::any& arg : cases[n].args)
        args << ArgLine(arg) << "\n";
    }
    DestroyLogReportComponent(engine);
    EngineContextRegistry::Destroy(engine.engine_id());
  }

  std::string work_;
  std::string app_id_;
};

TEST_F(WriterOracleTest, PythonDecodesEveryEventAsTheSchemaSays) {
  std::string output;
  ASSERT_EQ(RunOracle("config '" + SourceRoot() + "' '" + work_ + "' '" +
                          app_id_ + "'",
                      &output),
            0)
      << output;
  std::ifstream in(work_ + "/config.bin", std::ios::binary);
  const std::string config((std::istreambuf_iterator<char>(in)),
                           std::istreambuf_iterator<char>());
  ASSERT_FALSE(config.empty());
  LogTransfer::Instance().OnServerMessage(3, config);

  RunPass("plain", "");
  RunPass("denied", app_id_);
  std::ofstream(work_ + "/expect.txt")
      << "time_ms " << kClockUs / 1000 << "\nserver_ms " << kServerMs
      << "\ndevice_id oracle-device\n";
  EXPECT_EQ(
      RunOracle("check '" + SourceRoot() + "' '" + work_ + "' plain denied",
                &output),
      0)
      << output;
}

}  // namespace writer_oracle_test
}  // namespace vexo
