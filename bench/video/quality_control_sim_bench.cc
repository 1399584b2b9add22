// The video quality control of one layer on the simulated encoder: prints,
// per trace, one row a second and a summary, then times the controller's
// per-frame update with its heap allocations.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/rtc/logging.h"
#include "bench/common/allocation_counter.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "tests/tools/video_quality_sim/video_quality_sim.h"

namespace {

using nbr::video_quality_sim::LayerSim;
using nbr::video_quality_sim::PipelineSim;
using nbr::video_quality_sim::SimConfig;
using nbr::video_quality_sim::SimResult;
using nbr::video_quality_sim::SimStep;
using nbr::video_quality_sim::TraceStep;

template <typename Sim>
void PrintTrace(const char* name,
                std::vector<TraceStep> trace,
                int32_t mode,
                bool enable_adapt = false,
                bool screen = false) {
  SimConfig config;
  config.trace = trace;
  config.mode = mode;
  config.enable_adapt = enable_adapt;
  config.screen = screen;
  Sim sim(config);
  sim.Run();
  const SimResult& result = sim.result();
  printf("== %s (mode %d, %s)\n", name, mode,
         screen ? "screen 1920x1080@30" : "1280x720@15, 2 Mbit/s max");
  for (const auto& second : result.seconds)
    printf("  %s\n", nbr::video_quality_sim::FormatSecond(second).c_str());
  printf("  summary:\n");
  for (size_t i = 1; i < trace.size(); ++i) {
    const SimStep* step = sim.FirstStepAfter(trace[i].start_ms);
    if (step != nullptr &&
        (i + 1 == trace.size() || step->time_ms < trace[i + 1].start_ms)) {
      printf("    change at %lld ms: first step after %lld ms (%dx%d@%d)\n",
             static_cast<long long>(trace[i].start_ms),
             static_cast<long long>(step->time_ms - trace[i].start_ms),
             step->width, step->height, step->framerate);
    } else {
      printf("    change at %lld ms: no step\n",
             static_cast<long long>(trace[i].start_ms));
    }
  }
  const double minutes = config.duration_ms / 60000.0;
  printf("    steps a minute: %.1f\n", result.steps.size() / minutes);
  // Seconds spent on a bitrate row whose bitrate is above the trace's.
  int above = 0;
  for (const auto& second : result.seconds) {
    if (sim.controller() == nullptr)
      break;
    const auto& table = sim.controller()->bitrate_table();
    if (second.row_index >= 0 &&
        static_cast<size_t>(second.row_index) < table.size() &&
        table[second.row_index].second * 1000 > second.bandwidth_bps) {
      ++above;
    }
  }
  printf("    seconds above the trace's table row: %d\n", above);
  printf("    lowest: %d pixels, %d fps; final: %dx%d@%d\n",
         result.lowest_pixels, result.lowest_framerate,
         result.seconds.back().width, result.seconds.back().height,
         result.seconds.back().framerate);
}

void PrintAll() {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  printf(
      "anchors: one table row down only after the 3 s average falls below "
      "the rows' midpoint; up only when target minus the 5 s spread reaches "
      "the upper row; the detector's first verdict 100 ms after its first "
      "check, then every 5 s\n");
  PrintTrace<LayerSim>("bandwidth 2 -> 0.4 -> 2 Mbit/s",
                       nbr::video_quality_sim::BandwidthTrace(), 0);
  PrintTrace<LayerSim>("cpu 40 -> 120 -> 40 %",
                       nbr::video_quality_sim::CpuTrace(), 0);
  PrintTrace<LayerSim>("both", nbr::video_quality_sim::BothTrace(), 0);
  PrintTrace<LayerSim>("bandwidth, clear mode",
                       nbr::video_quality_sim::BandwidthTrace(), 1);
  printf("-- through the pre-analysis node and the quality analysis\n");
  PrintTrace<PipelineSim>("pipeline: bandwidth 2 -> 0.4 -> 2 Mbit/s",
                          nbr::video_quality_sim::BandwidthTrace(), 0);
  PrintTrace<PipelineSim>("pipeline: cpu 40 -> 120 -> 40 %",
                          nbr::video_quality_sim::CpuTrace(), 0);
  PrintTrace<PipelineSim>("pipeline: both", nbr::video_quality_sim::BothTrace(),
                          0);
  PrintTrace<PipelineSim>("pipeline: bandwidth, clear mode",
                          nbr::video_quality_sim::BandwidthTrace(), 1);
  PrintTrace<PipelineSim>("pipeline: bandwidth, enable_adapt",
                          nbr::video_quality_sim::BandwidthTrace(), 0, true);
  printf(
      "screen anchors: one screen auto preset step a second at most; the "
      "bitrate adjuster lowers the QP only while the target exceeds 1.5 x "
      "the encoded bitrate (666667 bit/s for 1 Mbit/s)\n");
  PrintTrace<PipelineSim>("screen: still, video, still",
                          nbr::video_quality_sim::ScreenContentTrace(), 0,
                          false, true);
  PrintTrace<PipelineSim>("screen: encoded 50 % -> 170 % -> 50 % of target",
                          nbr::video_quality_sim::ScreenBitrateTrace(), 0,
                          false, true);
}

// One simulated frame: the controller update with its table lookups,
// hysteresis and QP check, the encode model and the detector and scaler
// reports.
void BM_QualityControllerFrame(benchmark::State& state) {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  SimConfig config;
  config.trace = nbr::video_quality_sim::BothTrace();
  config.duration_ms = 1ll << 50;
  LayerSim sim(config);
  const uint64_t allocations_before = vexo_bench::HeapAllocations();
  int64_t frames = 0;
  for (auto _ : state) {
    sim.Frame();
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(vexo_bench::HeapAllocations() - allocations_before) /
      std::max<int64_t>(frames, 1);
}
BENCHMARK(BM_QualityControllerFrame);

// One raw frame through the camera quality analysis alone (configuration
// load, performance step, controller update, state write-back), on a
// pipeline that ran the trace's first 10 s.
void BM_QualityAnalysisFrame(benchmark::State& state) {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  SimConfig config;
  config.trace = nbr::video_quality_sim::BothTrace();
  config.duration_ms = 10000;
  PipelineSim sim(config);
  sim.Run();
  nbr::NBRVideoAnalysisModule* analysis = sim.quality_analysis();
  std::unique_ptr<nbr::NBRVideoFrame> frame =
      nbr::NBRVideoFrame::CreateI420(64, 36);
  const uint64_t allocations_before = vexo_bench::HeapAllocations();
  int64_t frames = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(analysis->AnalyzeAndProcess(frame.get()));
    sim.AdvanceMs(66);
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(vexo_bench::HeapAllocations() - allocations_before) /
      std::max<int64_t>(frames, 1);
}
BENCHMARK(BM_QualityAnalysisFrame);

}  // namespace

int main(int argc, char** argv) {
  PrintAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
