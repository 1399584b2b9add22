// The simulcast quality analysis on the simulated three-layer sender:
// prints, per CPU trace, one row a second (load, perf mask, frame rates,
// encode usage and encode times per channel) and a summary, then times the
// analysis per frame with its heap allocations.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <algorithm>
#include <vector>

#include "base/rtc/logging.h"
#include "bench/common/allocation_counter.h"
#include "media_engine/nbr_video_frame.h"
#include "tests/tools/simulcast_quality_sim/simulcast_quality_sim.h"
#include "video/nbr_simulcast_quality_analysis.h"

namespace {

using nbr::simulcast_quality_sim::LoadStep;
using nbr::simulcast_quality_sim::MaskChange;
using nbr::simulcast_quality_sim::SimConfig;
using nbr::simulcast_quality_sim::SimResult;
using nbr::simulcast_quality_sim::SimulcastSim;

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

}  // namespace

int main(int argc, char** argv) {
  PrintAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
