// The gear analysis of one 1280x720 OpenH264 camera layer on a simulated
// encoder and virtual clock: the pre-analysis node runs the codec analysis
// and the gear adapter on every frame; the simulated encoder takes the
// layer's gear size and frame rate, spends an encode time proportional to
// pixels x CPU load and reports it to the layer's overuse detector and
// encode-time window. Prints, per trace, one row a second and a summary,
// then times the node's per-frame analyses with their heap allocations.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/logging.h"
#include "bench/common/allocation_counter.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/tools/simulcast_quality_sim/gear_quality_sim.h"

namespace {

using nbr::NBRVideoFrame;
using nbr::gear_quality_sim::GearSim;
using TraceStep = nbr::gear_quality_sim::GearTraceStep;

void RunTrace(const char* name,
              const std::vector<TraceStep>& trace,
              int64_t duration_ms) {
  GearSim sim;
  const int64_t start = sim.now_ms();
  printf("== %s (1280x720@15 OpenH264, 2 Mbit/s max, quality algorithm Gear)\n",
         name);
  int64_t next_row = 0;
  std::string last_history;
  int changes = 0;
  std::vector<std::pair<int64_t, std::string>> change_log;
  while (sim.now_ms() - start < duration_ms) {
    const int64_t t = sim.now_ms() - start;
    size_t step = 0;
    while (step + 1 < trace.size() && trace[step + 1].start_ms <= t)
      ++step;
    sim.Frame(trace[step].bandwidth_bps, trace[step].load_percent);
    if (sim.history() != last_history) {
      last_history = sim.history();
      ++changes;
      change_log.emplace_back(t, last_history);
    }
    if (t >= next_row) {
      printf(
          "  t=%3llds bw=%4d kbit/s load=%3d%% layer=%dx%d@%d enc=%dms "
          "gear=%s\n",
          static_cast<long long>(t / 1000), trace[step].bandwidth_bps / 1000,
          trace[step].load_percent, sim.state().width, sim.state().height,
          sim.state().frame_rate, sim.last_encode_ms(),
          last_history.empty() ? "-" : last_history.c_str());
      next_row += 1000;
    }
  }
  printf("  summary: %d gear changes in %lld s\n", changes,
         static_cast<long long>(duration_ms / 1000));
  for (size_t i = 1; i < trace.size(); ++i) {
    const int64_t at = trace[i].start_ms;
    const std::pair<int64_t, std::string>* first = nullptr;
    for (const auto& entry : change_log) {
      if (entry.first >= at) {
        first = &entry;
        break;
      }
    }
    if (first != nullptr &&
        (i + 1 == trace.size() || first->first < trace[i + 1].start_ms)) {
      printf("    change at %llds: first gear after %lld ms: %s\n",
             static_cast<long long>(at / 1000),
             static_cast<long long>(first->first - at), first->second.c_str());
    } else {
      printf("    change at %llds: no gear change\n",
             static_cast<long long>(at / 1000));
    }
  }
}

void PrintTraces() {
  printf(
      "Anchors: initial gears at 1.6, 1.4, 1.2, 1.0, 0.8, 0.6, 0.4, 0.2 "
      "Mbit/s; a bitrate upgrade only 200 kbit/s above the gear; a bitrate "
      "downgrade at 80 %% of the gear's bitrate.\n");
  RunTrace("bandwidth 3 -> 0.6 -> 1.5 Mbit/s",
           nbr::gear_quality_sim::GearBandwidthTrace(), 90000);
  RunTrace("CPU load 40 -> 120 -> 40 %", nbr::gear_quality_sim::GearCpuTrace(),
           90000);
  RunTrace("both",
           {{0, 3000000, 40}, {30000, 600000, 120}, {60000, 1500000, 40}},
           90000);
}

// Cost of the node's analyses (codec analysis and gear adapter) per frame.
void BM_GearNodeFrame(benchmark::State& state) {
  GearSim sim;
  for (int i = 0; i < 100; ++i)
    sim.Frame(1500000, 40);
  const uint64_t allocations_before = vexo_bench::HeapAllocations();
  int64_t frames = 0;
  for (auto _ : state) {
    sim.Frame((frames / 300) % 2 ? 800000 : 1500000, 40);
    ++frames;
  }
  const uint64_t allocations =
      vexo_bench::HeapAllocations() - allocations_before;
  // The simulated capture's own frame allocations, counted apart.
  const uint64_t frame_before = vexo_bench::HeapAllocations();
  { auto frame = NBRVideoFrame::CreateI420(1280, 720); }
  const uint64_t per_capture = vexo_bench::HeapAllocations() - frame_before;
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) /
          static_cast<double>(frames > 0 ? frames : 1) -
      static_cast<double>(per_capture);
}
BENCHMARK(BM_GearNodeFrame);

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  PrintTraces();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
