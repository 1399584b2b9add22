// Nanoseconds per engine-layer log line (VEXO_ENGINE_LOG with a text and a
// number) through the log report service's engine log sink:
//   - file logging on: the line is queued for the log SDK's text log, which
//     the service's 50 ms timer writes into a scratch folder;
//   - file logging off: the line becomes a log record on the bus of the
//     engine, whose log report drops it (as it does with file logging off);
// and, in the same run, the same statement with no sink installed (the
// cost of building the line alone).
#include <stdlib.h>

#include <string>

#include "base/engine/engine_log.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "base/engine/vexo_rtc_engine_properties.h"
#include "benchmark/benchmark.h"
#include "rtc/util/logsdk/log_report.h"
#include "rtc/util/logsdk/log_report_service.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_transfer.h"

namespace {

// One engine with its bus, property store and log report, and a scratch
// folder for the text log; removed at the end of the run.
class BenchEngine {
 public:
  BenchEngine() {
    char pattern[] = "/tmp/vexo_log_bench_XXXXXX";
    const char* made = mkdtemp(pattern);
    dir_ = made ? made : "/tmp";
    vexo::LogSdkEnv::Instance().SetRootDir(dir_ + "/root/");
    vexo::LogSdkEnv::Instance().SetLogPath(dir_);
    vexo::LogSdkEnv::Instance().SetReportUrl("");
    engine_.InitRuntime();
    engine_.SetAppId("bench");
    vexo::CreateEngineProperties(engine_);
    // Records stay on the machine: no websocket upload address.
    vexo::GetEngineProperties(engine_)->SetLogSdkWebsocketUrl(
        "wss://127.0.0.1:9/report");
    vexo::CreateLogReportComponent(engine_);
  }
  ~BenchEngine() {
    vexo::DestroyLogReportComponent(engine_);
    vexo::DestroyEngineProperties(engine_);
    engine_.ShutdownRuntime();
    vexo::EngineContextRegistry::Destroy(engine_.engine_id());
    vexo::SetEngineLogSink(nullptr);
    system(("rm -rf '" + dir_ + "'").c_str());
  }

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  vexo::EngineContextRef engine_;
};

BenchEngine& Engine() {
  static BenchEngine* engine = new BenchEngine();
  return *engine;
}

void LogLines(benchmark::State& state) {
  int64_t i = 0;
  for (auto _ : state) {
    VEXO_ENGINE_LOG(vexo::kEngineLogInfo, "Bench")
        << "bench line number " << i++;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EngineLogLineFileLoggingOn(benchmark::State& state) {
  Engine();
  vexo::SetEngineLogSink(&vexo::LogReportService::OnEngineLog);
  vexo::LogSdkEnv::Instance().SetLogPath(Engine().dir());
  LogLines(state);
  vexo::LogTransfer::Instance().FlushTextLog();
}

void BM_EngineLogLineFileLoggingOff(benchmark::State& state) {
  Engine();
  vexo::SetEngineLogSink(&vexo::LogReportService::OnEngineLog);
  vexo::LogSdkEnv::Instance().SetLogPath("");
  LogLines(state);
}

void BM_EngineLogLineNoSink(benchmark::State& state) {
  Engine();
  vexo::SetEngineLogSink(nullptr);
  LogLines(state);
}

BENCHMARK(BM_EngineLogLineFileLoggingOn)->MinTime(1.0);
BENCHMARK(BM_EngineLogLineFileLoggingOff)->MinTime(1.0);
BENCHMARK(BM_EngineLogLineNoSink)->MinTime(1.0);

}  // namespace
