// Costs of the telemetry and statistics paths that run on every API call and
// every message: nanoseconds per ReportRtcSdkApiCall into the recording
// writer and with the engine gone, nanoseconds per DcMessageStats
// OnMessageSent and OnMessageAcked from four threads, and microseconds per
// statistics cycle (OnStatsReport) of 20 streams.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/engine/message_bus.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "benchmark/benchmark.h"
#include "rtc/util/logsdk/log_report.h"
#include "stats/dc_message_stats.h"
#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stats_cache.h"
#include "stats/traces/event_reports.h"
#include "stats/traces/telemetry_recorder.h"

namespace {

void BM_ReportRtcSdkApiCallRecorded(benchmark::State& state) {
  vexo::InstallTelemetryRecorder();
  vexo::EngineContextRef engine(vexo::EngineContextRegistry::Create());
  vexo::CreateLogReportComponent(engine);
  const std::string key = "room_0123456789abcdef0123456789abcdef";
  const std::string params = "{\"stream_id\":\"s1\",\"enable\":true}";
  for (auto _ : state)
    vexo::ReportRtcSdkApiCall(engine, key, "publishStream", 0, params);
  vexo::DestroyLogReportComponent(engine);
  vexo::EngineContextRegistry::Destroy(engine.engine_id());
}
BENCHMARK(BM_ReportRtcSdkApiCallRecorded);

void BM_ReportRtcSdkApiCallEngineGone(benchmark::State& state) {
  vexo::EngineContextRef engine(vexo::EngineContextRegistry::Create());
  vexo::EngineContextRegistry::Destroy(engine.engine_id());
  const std::string key = "room_0123456789abcdef0123456789abcdef";
  const std::string params = "{\"stream_id\":\"s1\",\"enable\":true}";
  for (auto _ : state)
    vexo::ReportRtcSdkApiCall(engine, key, "publishStream", 0, params);
}
BENCHMARK(BM_ReportRtcSdkApiCallEngineGone);

vexo::DcMessageStats& SharedDcStats() {
  static auto* stats = new vexo::DcMessageStats();
  return *stats;
}

void BM_DcMessageSent(benchmark::State& state) {
  const std::string peer = "peer_" + std::to_string(state.thread_index() % 2);
  for (auto _ : state)
    SharedDcStats().OnMessageSent(peer, "me", "", 1, false, 64, 1);
}
BENCHMARK(BM_DcMessageSent)->Threads(4);

void BM_DcMessageAcked(benchmark::State& state) {
  const std::string peer = "peer_" + std::to_string(state.thread_index() % 2);
  for (auto _ : state)
    SharedDcStats().OnMessageAcked(peer, 12, 3, 4, 1, 1);
}
BENCHMARK(BM_DcMessageAcked)->Threads(4);

void BM_OnStatsReport20Streams(benchmark::State& state) {
  vexo::InstallTelemetryRecorder();
  vexo::EngineContextRef engine(vexo::EngineContextRegistry::Create());
  auto bus = std::make_shared<vexo::MessageBus>();
  engine.SetComponent(vexo::kSlotMessageBus, bus);
  vexo::CreateLogReportComponent(engine);
  {
    vexo::StatsCache cache(engine);
    std::map<std::string, vexo::StreamStatsEntry> entries;
    for (int i = 0; i < 20; ++i) {
      vexo::StreamStatsEntry& entry = entries["stream_" + std::to_string(i)];
      entry.room_id = "room";
      entry.stream_id = "stream_" + std::to_string(i);
      entry.media_stream_id = "ms_" + std::to_string(i);
      entry.direction = i % 2;
    }
    cache.UpdateStreams(entries, 2000, false, false);
    rtc::scoped_refptr<vexo::RTCStatsReport> report =
        vexo::RTCStatsReport::Create(1);
    auto perf =
        std::make_unique<vexo::RTCPerformanceStats>("RTCPerformance", 1);
    perf->cpu_app_usage = 0.25;
    perf->cpu_cores = 8u;
    report->AddStats(std::move(perf));
    // Each stream with an audio and a video track and their RTP objects, so
    // that every cycle parses 40 stream records and writes their media
    // statistics events.
    for (int i = 0; i < 20; ++i) {
      const std::string n = std::to_string(i);
      auto stream = std::make_unique<vexo::RTCMediaStreamStats>(
          "RTCMediaStream_ms_" + n, 1);
      stream->track_ids = std::vector<std::string>{"a" + n, "v" + n};
      report->AddStats(std::move(stream));
      for (const char* kind : {"audio", "video"}) {
        std::unique_ptr<vexo::RTCRtpStreamStats> rtp;
        const std::string id = std::string(kind) + "_rtp_" + n;
        if (i % 2 == 0)
          rtp = std::make_unique<vexo::RTCOutboundRtpStreamStats>(id, 1);
        else
          rtp = std::make_unique<vexo::RTCInboundRtpStreamStats>(id, 1);
        rtp->track_id = std::string(kind[0] == 'a' ? "a" : "v") + n;
        rtp->media_type = std::string(kind);
        report->AddStats(std::move(rtp));
      }
    }
    for (auto _ : state)
      cache.OnStatsReport(report);
  }
  vexo::DestroyLogReportComponent(engine);
  vexo::EngineContextRegistry::Destroy(engine.engine_id());
}
BENCHMARK(BM_OnStatsReport20Streams)->Unit(benchmark::kMicrosecond);

}  // namespace
