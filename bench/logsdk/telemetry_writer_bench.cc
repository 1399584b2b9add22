// Events per second of the serialising telemetry writer through
// LogTransfer::Record with the real-time road on (records go into the
// mapped record files of a scratch state directory):
//   - WriteRtcSdkApiCall with a room entry and a filled Common template;
//   - WriteRtcMediaStatistics with a 300-field StreamsInfoArgs, the
//     performance record and a field-deny list for the application;
// and, in the same run, the bare protobuf-lite baseline: serializing the
// same prepared LogWrappers. The main prints the ratios.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "benchmark/benchmark.h"
#include "rtc/util/logsdk/proto/log_sdk_config.pb.h"
#include "rtc/util/logsdk/proto/log_wrapper.pb.h"
#include "rtc/util/logsdk/src/log_sdk_env.h"
#include "rtc/util/logsdk/src/log_transfer.h"
#include "rtc/util/logsdk/src/serializing_telemetry_event_writer.h"

namespace {

constexpr char kSession[] = "bench0123456789abcdef0123456789ab";
constexpr char kApp[] = "bench-app";

namespace setters {
#include "rtc/util/logsdk/proto/streams_info_setters.inc"
}  // namespace setters

// 300 present fields: the first 300 singular fields of StreamsInfoMessage
// from 83 up, each with a value of its kind (found through the writer's
// generated field setters).
class BenchStreamsInfo final : public vexo::StreamsInfoArgs {
 public:
  enum Kind { kInt, kReal, kBool, kText };
  BenchStreamsInfo() {
    StreamsInfoMessage probe;
    for (int number = 83; number < 2048 && fields_.size() < 300; ++number) {
      if (setters::SetStreamsInfoInt(&probe, number, 1))
        fields_.push_back({number, kInt});
      else if (setters::SetStreamsInfoReal(&probe, number, 1.0))
        fields_.push_back({number, kReal});
      else if (setters::SetStreamsInfoBool(&probe, number, true))
        fields_.push_back({number, kBool});
      else if (setters::SetStreamsInfoText(&probe, number, "x"))
        fields_.push_back({number, kText});
    }
  }
  void ForEachValue(vexo::StreamsInfoValueSink& sink) const override {
    for (const auto& [number, kind] : fields_) {
      switch (kind) {
        case kInt:
          sink.OnInt32(number, number);
          break;
        case kReal:
          sink.OnDouble(number, number * 0.5);
          break;
        case kBool:
          sink.OnBool(number, true);
          break;
        case kText:
          sink.OnText(number, "openh264");
          break;
      }
    }
  }

 private:
  std::vector<std::pair<int, Kind>> fields_;
};

class Fixture {
 public:
  static Fixture& Get() {
    static Fixture* fixture = new Fixture();
    return *fixture;
  }

  std::shared_ptr<vexo::SerializingTelemetryEventWriter> writer;
  vexo::PerformanceValues performance;
  vexo::PerfControllerStates states;

 private:
  Fixture() {
    char pattern[] = "/tmp/vexo_writer_bench_XXXXXX";
    const char* dir = mkdtemp(pattern);
    const std::string root = dir ? dir : "/tmp";
    setenv("HOME", root.c_str(), 1);
    vexo::LogSdkEnv::Instance().SetRootDir(root + "/root/");
    vexo::LogSdkEnv::Instance().SetLogPath(root + "/logs");
    vexo::LogTransfer& transfer = vexo::LogTransfer::Instance();
    transfer.SetWebSocketUpload(kSession, true);
    // A field-deny list for the application: 40 of the checked fields of
    // the media statistics event.
    ConfigFromServer config;
    config.set_rtc_app_id(kApp);
    EventDenyConfig& rule = (*config.mutable_event_deny_config())[44];
    rule.set_deny_type(EventDenyConfig::FIELDLIST);
    for (int field = 1084; field < 1124; ++field)
      (*rule.mutable_field_list())[field] = true;
    transfer.OnServerMessage(3, config.SerializeAsString());

    writer = std::make_shared<vexo::SerializingTelemetryEventWriter>(1);
    writer->SetDeviceId("0123456789abcdef0123456789abcdef");
    writer->SetOs(5);
    writer->SetRtcSdkVersion("3.58.1.100");
    writer->SetEngineSessionId(kSession);
    writer->SetNetworkType(3);
    writer->SetDeviceModel("Standard PC");
    writer->SetDeviceBrand("QEMU");
    writer->SetAppId(kApp);
    writer->AddRoom("room_1");
    writer->SetRoomId("room_1", "room");
    writer->SetRoomUserId("room_1", "user_0001");
    writer->SetRoomSessionId("room_1", "0123456789abcdef0123456789abcdef");
    performance.cpu_app_usage = 0.25f;
    performance.cpu_total_usage = 0.5f;
    performance.thread_count = 80;
    states.unit_limit_state = 1;
  }
};

void BM_WriteRtcSdkApiCall(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  for (auto _ : state) {
    f.writer->WriteRtcSdkApiCall("room_1", "publishStream", 0,
                                 "{stream_id: s1, enable: 1}");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteRtcSdkApiCall);

void BM_WriteRtcMediaStatistics(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  BenchStreamsInfo streams;
  for (auto _ : state) {
    f.writer->WriteRtcMediaStatistics(streams, f.performance, f.states,
                                      "10.0.0.1", 0.25f, 0.5f, 0.1f);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteRtcMediaStatistics);

// The envelopes the writer builds, prepared once: the baseline is their
// serialization alone.
LogWrapper CapturedEnvelope(bool media) {
  struct Capture final : vexo::TelemetryRecordTransport {
    bool IsEventDenied(const std::string& a, int32_t k) override {
      return vexo::LogTransfer::Instance().IsEventDenied(a, k);
    }
    bool IsFieldDenied(const std::string& a, int32_t k, int32_t f) override {
      return vexo::LogTransfer::Instance().IsFieldDenied(a, k, f);
    }
    uint64_t GetServerTimeMs() override { return 0; }
    void Record(int32_t, const std::string&, int32_t, std::string r) override {
      record = std::move(r);
    }
    void SendCommon(int32_t, const std::string&, const std::string&) override {}
    void SendEngineCreate(int32_t, const std::string&) override {}
    void SendEngineDestroy(int32_t, const std::string&) override {}
    std::string record;
  };
  auto capture = std::make_shared<Capture>();
  Fixture& f = Fixture::Get();
  vexo::SerializingTelemetryEventWriter writer(1, capture);
  writer.SetDeviceId("0123456789abcdef0123456789abcdef");
  writer.SetOs(5);
  writer.SetRtcSdkVersion("3.58.1.100");
  writer.SetEngineSessionId(kSession);
  writer.SetNetworkType(3);
  writer.SetDeviceModel("Standard PC");
  writer.SetDeviceBrand("QEMU");
  writer.SetAppId(kApp);
  writer.AddRoom("room_1");
  writer.SetRoomId("room_1", "room");
  writer.SetRoomUserId("room_1", "user_0001");
  writer.SetRoomSessionId("room_1", "0123456789abcdef0123456789abcdef");
  if (media) {
    writer.WriteRtcMediaStatistics(BenchStreamsInfo(), f.performance, f.states,
                                   "10.0.0.1", 0.25f, 0.5f, 0.1f);
  } else {
    writer.WriteRtcSdkApiCall("room_1", "publishStream", 0,
                              "{stream_id: s1, enable: 1}");
  }
  LogWrapper envelope;
  envelope.ParseFromString(capture->record);
  return envelope;
}

void Baseline(benchmark::State& state, bool media) {
  const LogWrapper envelope = CapturedEnvelope(media);
  for (auto _ : state) {
    std::string out = envelope.SerializeAsString();
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["octets"] = static_cast<double>(envelope.ByteSizeLong());
}

void BM_BaselineSerializeApiCall(benchmark::State& state) {
  Baseline(state, false);
}
BENCHMARK(BM_BaselineSerializeApiCall);

void BM_BaselineSerializeMediaStatistics(benchmark::State& state) {
  Baseline(state, true);
}
BENCHMARK(BM_BaselineSerializeMediaStatistics);

// Collects the rates to print the ratios after the run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      auto found = run.counters.find("items_per_second");
      if (found != run.counters.end())
        rates_[run.benchmark_name()] = found->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    auto ratio = [this](const char* writer, const char* baseline) {
      auto w = rates_.find(writer);
      auto b = rates_.find(baseline);
      if (w == rates_.end() || b == rates_.end() || w->second == 0)
        return;
      std::printf("%s: %.0f events/s, baseline %.0f/s, baseline/writer %.2f\n",
                  writer, w->second, b->second, b->second / w->second);
    };
    ratio("BM_WriteRtcSdkApiCall", "BM_BaselineSerializeApiCall");
    ratio("BM_WriteRtcMediaStatistics", "BM_BaselineSerializeMediaStatistics");
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  return 0;
}
