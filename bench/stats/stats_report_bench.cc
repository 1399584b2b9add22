// Microseconds to gather a stats report of 4 local and 16 remote tracks with
// every member of every object defined (assigned field by field, as the
// stats collector does), and to write that report's JSON text. Both must
// stay far below the 50 ms lifetime of a cached report.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "stats/model/rtc_stats_report.h"
#include "stats/model/rtcstats_objects.h"

namespace {

constexpr int kStatsBenchLocalTracks = 4;
constexpr int kStatsBenchRemoteTracks = 16;

// One value per kind, varied by a running counter.
void StatsBenchSet(vexo::RTCStatsMember<bool>* m, uint32_t n) {
  *m = (n & 1) != 0;
}
void StatsBenchSet(vexo::RTCStatsMember<int32_t>* m, uint32_t n) {
  *m = -static_cast<int32_t>(n);
}
void StatsBenchSet(vexo::RTCStatsMember<uint32_t>* m, uint32_t n) {
  *m = n * 1000u;
}
void StatsBenchSet(vexo::RTCStatsMember<int64_t>* m, uint32_t n) {
  *m = int64_t{1} << 40 | n;
}
void StatsBenchSet(vexo::RTCStatsMember<uint64_t>* m, uint32_t n) {
  *m = uint64_t{1} << 50 | n;
}
void StatsBenchSet(vexo::RTCStatsMember<double>* m, uint32_t n) {
  *m = n / 7.0;
}
void StatsBenchSet(vexo::RTCStatsMember<std::string>* m, uint32_t n) {
  *m = "value_" + std::to_string(n);
}
template <typename T>
void StatsBenchSet(vexo::RTCStatsMember<std::vector<T>>* m, uint32_t n) {
  *m = std::vector<T>{static_cast<T>(n), static_cast<T>(n + 1),
                      static_cast<T>(n + 2), static_cast<T>(n + 3)};
}

#define VEXO_STATS_BENCH_SET(Class, field, name) \
  StatsBenchSet(&stats->field, n++);

template <typename T>
std::unique_ptr<T> StatsBenchTrack(const std::string& id, const char* kind) {
  auto stats = std::make_unique<T>(id, 1700000000000000, kind);
  uint32_t n = 1;
  VEXO_MEDIA_STREAM_TRACK_STATS_MEMBERS(VEXO_STATS_BENCH_SET)
  return stats;
}

std::unique_ptr<vexo::RTCInboundRtpStreamStats> StatsBenchInbound(
    const std::string& id) {
  auto stats =
      std::make_unique<vexo::RTCInboundRtpStreamStats>(id, 1700000000000000);
  uint32_t n = 1;
  VEXO_RTP_STREAM_STATS_MEMBERS(VEXO_STATS_BENCH_SET)
  VEXO_INBOUND_RTP_STREAM_STATS_MEMBERS(VEXO_STATS_BENCH_SET)
  return stats;
}

std::unique_ptr<vexo::RTCOutboundRtpStreamStats> StatsBenchOutbound(
    const std::string& id) {
  auto stats =
      std::make_unique<vexo::RTCOutboundRtpStreamStats>(id, 1700000000000000);
  uint32_t n = 1;
  VEXO_RTP_STREAM_STATS_MEMBERS(VEXO_STATS_BENCH_SET)
  VEXO_OUTBOUND_RTP_STREAM_STATS_MEMBERS(VEXO_STATS_BENCH_SET)
  return stats;
}

std::unique_ptr<vexo::VexoAudioLevelInfo> StatsBenchLevel(
    const std::string& id) {
  auto stats = std::make_unique<vexo::VexoAudioLevelInfo>(id, 1);
  uint32_t n = 1;
  VEXO_AUDIO_LEVEL_INFO_MEMBERS(VEXO_STATS_BENCH_SET)
  return stats;
}

// The report a collector gathers for one call: per track its track, RTP
// stream and level objects; the connection-wide objects once.
rtc::scoped_refptr<vexo::RTCStatsReport> StatsBenchGather() {
  auto report = vexo::RTCStatsReport::Create(1700000000000000);
  for (int i = 0; i < kStatsBenchLocalTracks + kStatsBenchRemoteTracks; ++i) {
    const bool local = i < kStatsBenchLocalTracks;
    const char* kind = i % 2 ? "video" : "audio";
    const std::string number = std::to_string(i);
    report->AddStats(StatsBenchTrack<vexo::RTCMediaStreamTrackStats>(
        std::string("RTCMediaStreamTrack_") +
            (local ? "sender_" : "receiver_") + number,
        kind));
    if (local) {
      report->AddStats(
          StatsBenchOutbound("RTCOutboundRTPAudioStream_" + number));
    } else {
      report->AddStats(StatsBenchInbound("RTCInboundRTPAudioStream_" + number));
    }
    report->AddStats(StatsBenchLevel("RTCAudioLevel_" + number));
  }
  {
    auto stats = std::make_unique<vexo::RTCTransportStats>(
        "RTCTransport_audio_1", 1700000000000000);
    uint32_t n = 1;
    VEXO_TRANSPORT_STATS_MEMBERS(VEXO_STATS_BENCH_SET)
    report->AddStats(std::move(stats));
  }
  {
    auto stats = std::make_unique<vexo::RTCIceCandidatePairStats>(
        "RTCIceCandidatePair_a_b", 1700000000000000);
    uint32_t n = 1;
    VEXO_ICE_CANDIDATE_PAIR_STATS_MEMBERS(VEXO_STATS_BENCH_SET)
    report->AddStats(std::move(stats));
  }
  {
    auto stats = std::make_unique<vexo::RTCPerformanceStats>("RTCPerformance",
                                                             1700000000000000);
    uint32_t n = 1;
    VEXO_PERFORMANCE_STATS_MEMBERS(VEXO_STATS_BENCH_SET)
    report->AddStats(std::move(stats));
  }
  {
    auto stats = std::make_unique<vexo::RTCPeerConnectionStats>(
        "RTCPeerConnection", 1700000000000000);
    uint32_t n = 1;
    VEXO_PEER_CONNECTION_STATS_MEMBERS(VEXO_STATS_BENCH_SET)
    report->AddStats(std::move(stats));
  }
  return report;
}

#undef VEXO_STATS_BENCH_SET

void BM_StatsReportGather(benchmark::State& state) {
  for (auto _ : state) {
    auto report = StatsBenchGather();
    benchmark::DoNotOptimize(report.get());
  }
}
BENCHMARK(BM_StatsReportGather)->Unit(benchmark::kMicrosecond);

void BM_StatsReportToJson(benchmark::State& state) {
  auto report = StatsBenchGather();
  size_t bytes = 0;
  for (auto _ : state) {
    std::string json = report->ToJson();
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
  state.counters["objects"] = static_cast<double>(report->size());
}
BENCHMARK(BM_StatsReportToJson)->Unit(benchmark::kMicrosecond);

void BM_StatsReportCopy(benchmark::State& state) {
  auto report = StatsBenchGather();
  for (auto _ : state) {
    auto copy = report->Copy();
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_StatsReportCopy)->Unit(benchmark::kMicrosecond);

}  // namespace
