// Microseconds to flatten one report into the records of its streams: a
// report of 20 streams (4 published, 16 subscribed), each with a media
// stream object, one audio and one video RTP object and two track objects
// with every member defined, walked once per stream and media kind as the
// statistics cache does each cycle. The whole-report run also prints the
// heap allocations per record ("allocs_per_record"): the values the record
// holds and the per-object member maps; records are moved into the cycle's
// list as the cache does, never copied (a record cannot be copied).
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "benchmark/benchmark.h"
#include "stats/model/rtc_stats_report.h"
#include "stats/model/rtcstats_objects.h"
#include "stats/stream_stats/stream_stats_parser.h"

namespace {

constexpr int kParserBenchPublished = 4;
constexpr int kParserBenchStreams = 20;

// Defines every listed member of `stats` with a value of its kind; the
// identity members the parser matches on are set afterwards.
template <typename T>
void ParserBenchDefine(const vexo::RTCStatsMemberBase* member, T value) {
  // The members are fields of the object being built, so writing through
  // the listed pointer writes the object's own member.
  *const_cast<vexo::RTCStatsMember<T>*>(
      static_cast<const vexo::RTCStatsMember<T>*>(member)) = std::move(value);
}

void ParserBenchDefineEveryMember(vexo::RTCStats* stats, uint32_t n) {
  using vexo::StatsMemberKind;
  for (const vexo::RTCStatsMemberBase* member : stats->Members()) {
    switch (member->kind()) {
      case StatsMemberKind::kBool:
        ParserBenchDefine(member, n % 2 == 0);
        break;
      case StatsMemberKind::kInt32:
        ParserBenchDefine(member, static_cast<int32_t>(n + 3));
        break;
      case StatsMemberKind::kUint32:
        ParserBenchDefine(member, n + 5);
        break;
      case StatsMemberKind::kInt64:
        ParserBenchDefine(member, int64_t{n} + 7);
        break;
      case StatsMemberKind::kUint64:
        ParserBenchDefine(member, uint64_t{n} + 11);
        break;
      case StatsMemberKind::kDouble:
        ParserBenchDefine(member, 0.25 + n);
        break;
      case StatsMemberKind::kString:
        ParserBenchDefine(member, std::string("text"));
        break;
      case StatsMemberKind::kSequenceInt32:
        ParserBenchDefine(member, std::vector<int32_t>{1, 2, 3});
        break;
      case StatsMemberKind::kSequenceUint32:
        ParserBenchDefine(member, std::vector<uint32_t>{1, 2, 3});
        break;
      case StatsMemberKind::kSequenceInt64:
        ParserBenchDefine(member, std::vector<int64_t>{1, 2, 3});
        break;
      case StatsMemberKind::kSequenceDouble:
        ParserBenchDefine(member, std::vector<double>{0.5, 1.5});
        break;
      case StatsMemberKind::kSequenceString:
        ParserBenchDefine(member, std::vector<std::string>{"a", "b"});
        break;
    }
  }
}

template <typename Rtp>
void ParserBenchFillRtp(Rtp* rtp,
                        const std::string& track,
                        const char* media,
                        uint32_t n) {
  ParserBenchDefineEveryMember(rtp, n);
  rtp->track_id = track;
  rtp->media_type = std::string(media);
  rtp->ssrc = 1000 + n;
  rtp->nack_count = n;
  rtp->bandwidth = 512.5 + n;
  rtp->fraction_lost = 0.01 * (n % 10);
  rtp->total_bandwidth = 2000 + n;
}

rtc::scoped_refptr<const vexo::RTCStatsReport> ParserBenchReport() {
  rtc::scoped_refptr<vexo::RTCStatsReport> report =
      vexo::RTCStatsReport::Create(1);
  for (int i = 0; i < kParserBenchStreams; ++i) {
    const std::string n = std::to_string(i);
    const bool published = i < kParserBenchPublished;
    auto stream = std::make_unique<vexo::RTCMediaStreamStats>(
        "RTCMediaStream_stream" + n, 1);
    ParserBenchDefineEveryMember(stream.get(), i);
    stream->track_ids = std::vector<std::string>{"audio" + n, "video" + n};
    report->AddStats(std::move(stream));
    for (const char* media : {"audio", "video"}) {
      const std::string track = media + n;
      if (published) {
        auto out = std::make_unique<vexo::RTCOutboundRtpStreamStats>(
            "RTCOutboundRTP_" + track, 1);
        ParserBenchFillRtp(out.get(), track, media, i);
        out->bytes_sent = uint64_t{1} << 20;
        out->rtt = 40;
        out->net_jitter = 2.5;
        report->AddStats(std::move(out));
      } else {
        auto in = std::make_unique<vexo::RTCInboundRtpStreamStats>(
            "RTCInboundRTP_" + track, 1);
        ParserBenchFillRtp(in.get(), track, media, i);
        in->bytes_received = uint64_t{1} << 20;
        in->rttms = 40u;
        in->jitter = 0.0125;
        report->AddStats(std::move(in));
      }
      auto stats = std::make_unique<vexo::RTCMediaStreamTrackStats>(track, 1);
      ParserBenchDefineEveryMember(stats.get(), i);
      stats->kind = std::string(media);
      report->AddStats(std::move(stats));
    }
  }
  return report;
}

std::vector<vexo::StreamStatsState> ParserBenchStates() {
  std::vector<vexo::StreamStatsState> states(kParserBenchStreams);
  for (int i = 0; i < kParserBenchStreams; ++i) {
    states[i].entry.media_stream_id = "stream" + std::to_string(i);
    states[i].entry.stream_id = "stream" + std::to_string(i);
    states[i].entry.room_id = "room";
    states[i].entry.direction = i < kParserBenchPublished ? 0 : 1;
  }
  return states;
}

// Every stream's audio and video record from one report, kept in the
// cycle's list as the statistics cache keeps them.
void BM_StreamStatsParserWholeReport(benchmark::State& bench) {
  rtc::scoped_refptr<const vexo::RTCStatsReport> report = ParserBenchReport();
  std::vector<vexo::StreamStatsState> states = ParserBenchStates();
  std::vector<std::pair<std::string, vexo::StreamStatsRecord>> records;
  records.reserve(kParserBenchStreams * 2);
  uint64_t allocations = 0;
  uint64_t made = 0;
  for (auto _ : bench) {
    records.clear();
    const uint64_t before = vexo_bench::HeapAllocations();
    for (vexo::StreamStatsState& state : states) {
      vexo::StreamStatsRecord audio;
      vexo::StreamStatsRecord video;
      if (vexo::StreamStatsParser::IntegrateAudioStreamStatsReport(
              report, &audio, &state))
        records.emplace_back(state.entry.stream_id, std::move(audio));
      if (vexo::StreamStatsParser::IntegrateVideoStreamStatsReport(
              report, &video, &state))
        records.emplace_back(state.entry.stream_id, std::move(video));
    }
    allocations += vexo_bench::HeapAllocations() - before;
    made += records.size();
    benchmark::DoNotOptimize(records.data());
  }
  if (made > 0 && records.size() != kParserBenchStreams * 2)
    bench.SkipWithError("a stream's record was not made");
  bench.counters["records"] = static_cast<double>(records.size());
  bench.counters["allocs_per_record"] =
      made == 0 ? 0.0
                : static_cast<double>(allocations) / static_cast<double>(made);
  bench.SetItemsProcessed(bench.iterations() * kParserBenchStreams * 2);
}
BENCHMARK(BM_StreamStatsParserWholeReport)->Unit(benchmark::kMicrosecond);

// One subscribed stream's audio plus video integration over the whole
// report, the figure a statistics cycle pays per stream.
void BM_StreamStatsParserOneStream(benchmark::State& bench) {
  rtc::scoped_refptr<const vexo::RTCStatsReport> report = ParserBenchReport();
  std::vector<vexo::StreamStatsState> states = ParserBenchStates();
  vexo::StreamStatsState& state = states.back();
  uint64_t allocations = 0;
  for (auto _ : bench) {
    const uint64_t before = vexo_bench::HeapAllocations();
    vexo::StreamStatsRecord audio;
    vexo::StreamStatsRecord video;
    benchmark::DoNotOptimize(
        vexo::StreamStatsParser::IntegrateAudioStreamStatsReport(report, &audio,
                                                                 &state));
    benchmark::DoNotOptimize(
        vexo::StreamStatsParser::IntegrateVideoStreamStatsReport(report, &video,
                                                                 &state));
    allocations += vexo_bench::HeapAllocations() - before;
  }
  bench.counters["allocs_per_record"] =
      static_cast<double>(allocations) /
      static_cast<double>(2 * std::max<int64_t>(1, bench.iterations()));
}
BENCHMARK(BM_StreamStatsParserOneStream)->Unit(benchmark::kMicrosecond);

// One subscribed stream's audio record alone.
void BM_StreamStatsParserOneAudioRecord(benchmark::State& bench) {
  rtc::scoped_refptr<const vexo::RTCStatsReport> report = ParserBenchReport();
  std::vector<vexo::StreamStatsState> states = ParserBenchStates();
  vexo::StreamStatsState& state = states.back();
  for (auto _ : bench) {
    vexo::StreamStatsRecord audio;
    benchmark::DoNotOptimize(
        vexo::StreamStatsParser::IntegrateAudioStreamStatsReport(report, &audio,
                                                                 &state));
  }
}
BENCHMARK(BM_StreamStatsParserOneAudioRecord)->Unit(benchmark::kMicrosecond);

}  // namespace
