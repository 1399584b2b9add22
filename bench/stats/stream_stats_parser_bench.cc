// Microseconds to flatten one report into the records of its streams: a
// report of 20 streams (4 published, 16 subscribed), each with a media
// stream object, one audio and one video RTP object and two track objects,
// walked once per stream and media kind as the statistics cache does each
// cycle.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "stats/rtc_stats_report.h"
#include "stats/rtcstats_objects.h"
#include "stats/stream_stats_parser.h"

namespace {

constexpr int kParserBenchPublished = 4;
constexpr int kParserBenchStreams = 20;

template <typename Rtp>
void ParserBenchFillRtp(Rtp* rtp,
                        const std::string& track,
                        const char* media,
                        uint32_t n) {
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

// Every stream's audio and video record from one report.
void BM_StreamStatsParserWholeReport(benchmark::State& bench) {
  rtc::scoped_refptr<const vexo::RTCStatsReport> report = ParserBenchReport();
  std::vector<vexo::StreamStatsState> states = ParserBenchStates();
  for (auto _ : bench) {
    for (vexo::StreamStatsState& state : states) {
      vexo::StreamStatsRecord audio;
      vexo::StreamStatsRecord video;
      benchmark::DoNotOptimize(
          vexo::StreamStatsParser::IntegrateAudioStreamStatsReport(
              report, &audio, &state));
      benchmark::DoNotOptimize(
          vexo::StreamStatsParser::IntegrateVideoStreamStatsReport(
              report, &video, &state));
    }
  }
  bench.SetItemsProcessed(bench.iterations() * kParserBenchStreams * 2);
}
BENCHMARK(BM_StreamStatsParserWholeReport)->Unit(benchmark::kMicrosecond);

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
