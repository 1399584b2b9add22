// The simulcast quality analysis on the simulated three-layer sender:
// prints, per CPU trace, one row a second (load, perf mask, frame rates,
// encode usage and encode times per channel) and a summary, then times the
// analysis per frame with its heap allocations. The whole pre-analysis node
// (bitrate, codec and simulcast quality analyses) runs the bandwidth,
// demand, receiver, encoder-error and CPU traces the same way, with the
// layer parameter (1019) and simulcast fallback (3009) messages.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "base/rtc/logging.h"
#include "bench/common/allocation_counter.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/tools/simulcast_quality_sim/simulcast_quality_sim.h"
#include "video/nbr_simulcast_quality_analysis.h"
#include "video/nbr_video_bitrate_analysis.h"

namespace {

using nbr::simulcast_quality_sim::LoadStep;
using nbr::simulcast_quality_sim::MaskChange;
using nbr::simulcast_quality_sim::SimConfig;
using nbr::simulcast_quality_sim::SimMessage;
using nbr::simulcast_quality_sim::SimResult;
using nbr::simulcast_quality_sim::SimulcastSim;
using nbr::simulcast_quality_sim::ValueStep;

int Popcount(int32_t mask) {
  return __builtin_popcount(static_cast<uint32_t>(mask));
}

// The whole node under one set of traces: rows, then the summary.
void PrintWholeNodeTrace(const char* name,
                         SimConfig config,
                         const std::vector<int64_t>& marks) {
  config.whole_node = true;
  SimulcastSim sim(config);
  sim.Run();
  const SimResult& result = sim.result();
  printf("== whole node: %s (320x180 300k, 640x360 800k, 1280x720 2000k @30)\n",
         name);
  for (const auto& second : result.seconds)
    printf("  %s\n", nbr::simulcast_quality_sim::FormatSecond(second).c_str());
  printf("  summary:\n");
  for (int64_t mark : marks) {
    // The layers sent just before the mark, and the first change after it.
    int32_t before = 0;
    for (const MaskChange& c : result.sent_changes) {
      if (c.time_ms < mark)
        before = c.mask;
    }
    const MaskChange* change = sim.FirstSentChangeAfter(mark);
    if (change != nullptr) {
      printf("    at %lld s: layers sent %s -> %s after %lld ms (%s)\n",
             static_cast<long long>(mark / 1000),
             nbr::simulcast_quality_sim::MaskText(before).c_str(),
             nbr::simulcast_quality_sim::MaskText(change->mask).c_str(),
             static_cast<long long>(change->time_ms - mark),
             Popcount(change->mask) < Popcount(before)   ? "fewer"
             : Popcount(change->mask) > Popcount(before) ? "more"
                                                         : "other");
    } else {
      printf("    at %lld s: no change of the layers sent\n",
             static_cast<long long>(mark / 1000));
    }
  }
  const double minutes = config.duration_ms / 60000.0;
  printf("    layer-set changes a minute: %.2f\n",
         (result.sent_changes.size() - 1) / minutes);
  printf("    time with allocations above target: %.2f s\n",
         result.frames_above_target / static_cast<double>(config.capture_fps));
  printf(
      "    time with no layer sent while one is demanded and the target is "
      "above 0: %.2f s\n",
      result.frames_without_demanded / static_cast<double>(config.capture_fps));
  int params = 0;
  for (const SimMessage& m : result.messages) {
    if (m.type == nbr::kVideoLayerParamsMessage) {
      ++params;
    } else {
      printf("    3009 at %lld ms: layers %s, %dx%d, report code %d\n",
             static_cast<long long>(m.time_ms),
             nbr::simulcast_quality_sim::MaskText(m.a).c_str(), m.b, m.c, m.d);
    }
  }
  printf("    1019 messages: %d\n", params);
  if (config.encoder_error_ms >= 0) {
    printf("    layer %d encoder: %s, after the error at %lld s: %s\n",
           config.encoder_error_layer, result.encoder_before_error.c_str(),
           static_cast<long long>(config.encoder_error_ms / 1000),
           result.encoder_after_error.c_str());
  }
}

SimConfig WholeNodeBase() {
  SimConfig config;
  config.trace = {{0, 40}};
  config.bandwidth = {{0, 3000000}};
  config.demand = {{0, 0b111}};
  config.receivers = {{0, 1}};
  return config;
}

void PrintTrace(const char* name, std::vector<LoadStep> trace) {
  SimConfig config;
  config.trace = trace;
  SimulcastSim sim(config);
  sim.Run();
  const SimResult& result = sim.result();
  printf(
      "== %s (320x180, 640x360, 1280x720 @30; 720p encodes in %.0f ms at "
      "100 %% load)\n",
      name, config.encode_ms_720p_full_load);
  for (const auto& second : result.seconds)
    printf("  %s\n", nbr::simulcast_quality_sim::FormatSecond(second).c_str());
  printf("  summary:\n");
  for (size_t i = 1; i < trace.size(); ++i) {
    const MaskChange* change = sim.FirstChangeAfter(trace[i].start_ms);
    if (change != nullptr &&
        (i + 1 == trace.size() || change->time_ms < trace[i + 1].start_ms)) {
      printf("    load %d %% at %lld ms: mask 0x%x after %lld ms\n",
             trace[i].cpu_load_percent,
             static_cast<long long>(trace[i].start_ms), change->mask,
             static_cast<long long>(change->time_ms - trace[i].start_ms));
    } else {
      printf("    load %d %% at %lld ms: no layer-set change\n",
             trace[i].cpu_load_percent,
             static_cast<long long>(trace[i].start_ms));
    }
  }
  const double minutes = config.duration_ms / 60000.0;
  printf("    layer-set changes a minute: %.2f\n",
         result.mask_changes.size() / minutes);
  printf("    frames without the smallest layer: %lld of %lld\n",
         static_cast<long long>(result.frames_without_smallest),
         static_cast<long long>(result.frames));
  for (size_t i = 1; i < result.mask_changes.size(); ++i) {
    printf("    change %zu after %lld ms (reactivation interval %d s)\n", i,
           static_cast<long long>(result.mask_changes[i].time_ms -
                                  result.mask_changes[i - 1].time_ms),
           config.min_reactivation_interval_s);
  }
  printf("    reports: %zu, first \"%s\", last \"%s\"\n",
         result.adaptions.size(),
         result.adaptions.empty() ? "" : result.adaptions.front().c_str(),
         result.adaptions.empty() ? "" : result.adaptions.back().c_str());
}

void PrintAll() {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  printf(
      "anchors: the smallest layer is always sent; a layer closes only "
      "after its frame rate reached its minimum; no reopen within the "
      "reactivation interval of the last close; a reopen needs the "
      "estimated encode time within the frame interval\n");
  PrintTrace("cpu 40 -> 120 -> 40 %", nbr::simulcast_quality_sim::CpuTrace());
  PrintTrace("cpu 40 -> 200 -> 40 %", {{0, 40}, {60000, 200}, {120000, 40}});

  printf(
      "anchors: the smallest demanded layer is always sent while the target "
      "is above 0; a stopped layer returns only when its minimum x 1.5 plus "
      "the target's jitter (at most its maximum) plus its pad fits; no "
      "reopen within the reactivation interval\n");
  SimConfig bandwidth = WholeNodeBase();
  bandwidth.bandwidth = nbr::simulcast_quality_sim::BandwidthTrace();
  bandwidth.duration_ms = 90000;
  PrintWholeNodeTrace("bandwidth 3 -> 0.6 -> 1.5 Mbit/s", bandwidth,
                      {30000, 60000});
  SimConfig demand = WholeNodeBase();
  demand.demand = nbr::simulcast_quality_sim::DemandTrace();
  demand.duration_ms = 120000;
  PrintWholeNodeTrace("demand 0b111 -> 0b011 -> 0b100 -> -1", demand,
                      {30000, 60000, 90000});
  SimConfig receivers = WholeNodeBase();
  receivers.receivers = nbr::simulcast_quality_sim::ReceiverTrace();
  receivers.encoder_error_ms = 45000;
  receivers.duration_ms = 60000;
  PrintWholeNodeTrace("receivers 1 -> 3, an encoder error on layer 0 at 45 s",
                      receivers, {30000, 45000});
  SimConfig cpu = WholeNodeBase();
  cpu.trace = nbr::simulcast_quality_sim::CpuTrace();
  cpu.duration_ms = 180000;
  PrintWholeNodeTrace("cpu 40 -> 120 -> 40 %", cpu, {60000, 120000});
  SimConfig both = WholeNodeBase();
  both.bandwidth = nbr::simulcast_quality_sim::BandwidthTrace();
  both.trace = {{0, 40}, {30000, 120}, {60000, 40}};
  both.duration_ms = 90000;
  PrintWholeNodeTrace("bandwidth and cpu at once", both, {30000, 60000});
}

// One captured frame of the 40 -> 120 -> 40 % trace, repeated: the analysis
// (timed on its own) and the channels' simulated encodes.
void BM_SimulcastAnalysisFrame(benchmark::State& state) {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  SimConfig config;
  config.duration_ms = 1ll << 50;
  config.trace = {{0, 40}, {30000, 120}, {60000, 40}, {90000, 120}};
  SimulcastSim sim(config);
  int64_t frames = 0;
  int64_t analysis_ns = 0;
  for (auto _ : state) {
    sim.Frame();
    analysis_ns += sim.last_analysis_ns();
    ++frames;
  }
  state.counters["analysis_us_per_frame"] =
      static_cast<double>(analysis_ns) / 1000.0 / std::max<int64_t>(frames, 1);
}
BENCHMARK(BM_SimulcastAnalysisFrame);

// The analysis alone on a steady sender, with its heap allocations.
void BM_SimulcastAnalysisOnly(benchmark::State& state) {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  SimConfig config;
  SimulcastSim sim(config);
  for (int i = 0; i < 300; ++i)
    sim.Frame();
  auto frame = nbr::NBRVideoFrame::CreateI420(16, 16);
  const uint64_t allocations_before = vexo_bench::HeapAllocations();
  int64_t frames = 0;
  for (auto _ : state) {
    sim.analysis()->AnalyzeAndProcess(frame.get());
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(vexo_bench::HeapAllocations() - allocations_before) /
      std::max<int64_t>(frames, 1);
}
BENCHMARK(BM_SimulcastAnalysisOnly);

// The whole node's three analyses per frame on the bandwidth trace, with
// their heap allocations (the simulated capture's frame counted apart).
void BM_WholeNodeFrame(benchmark::State& state) {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  SimConfig config = WholeNodeBase();
  config.whole_node = true;
  config.duration_ms = 1ll << 50;
  config.bandwidth = {{0, 3000000},     {30000, 600000},  {60000, 1500000},
                      {90000, 3000000}, {120000, 600000}, {150000, 1500000}};
  SimulcastSim sim(config);
  for (int i = 0; i < 300; ++i)
    sim.Frame();
  int64_t frames = 0;
  int64_t analysis_ns = 0;
  const uint64_t allocations_before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    sim.Frame();
    analysis_ns += sim.last_analysis_ns();
    ++frames;
  }
  const uint64_t allocations =
      vexo_bench::HeapAllocations() - allocations_before;
  const uint64_t frame_before = vexo_bench::HeapAllocations();
  { auto frame = nbr::NBRVideoFrame::CreateI420(16, 16); }
  const uint64_t per_capture = vexo_bench::HeapAllocations() - frame_before;
  state.counters["analyses_us_per_frame"] =
      static_cast<double>(analysis_ns) / 1000.0 / std::max<int64_t>(frames, 1);
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) / std::max<int64_t>(frames, 1) -
      static_cast<double>(per_capture);
}
BENCHMARK(BM_WholeNodeFrame);

}  // namespace

int main(int argc, char** argv) {
  PrintAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
