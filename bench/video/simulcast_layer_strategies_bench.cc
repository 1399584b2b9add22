// The layer choice and bitrate split of a three-layer simulcast stream
// (1280x720, 640x360, 320x180) on a virtual clock: the bitrate analysis's
// pre-allocator and allocator fed 30 frames a second from bandwidth,
// CPU-load (perf mask) and demand traces. Prints per trace one row a second
// and a summary, then times one frame of both strategies with its heap
// allocations.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/rtc/logging.h"
#include "bench/common/allocation_counter.h"
#include "video/quality/nbr_layer_bitrate_allocator.h"
#include "video/quality/nbr_layer_pre_allocator.h"
#include "video/quality/nbr_resolution_class.h"
#include "video/quality/nbr_video_bitrate_analysis_rules.h"

namespace {

using nbr::BitrateAllocationConfig;
using nbr::LayerAllocationInput;
using nbr::LayerBitrateConfig;
using nbr::PreAllocationInput;

constexpr int64_t kFrameMs = 33;
constexpr int64_t kPhaseMs = 20000;

struct Phase {
  int32_t target_bps;
  uint32_t perf_mask;
  int32_t demand;  // -1: no demand report (all layers).
};

struct Trace {
  const char* name;
  std::vector<Phase> phases;
};

std::vector<LayerBitrateConfig> Layers() {
  struct Size {
    int32_t width, height, max_bps;
  } const sizes[] = {
      {1280, 720, 1500000}, {640, 360, 600000}, {320, 180, 200000}};
  std::vector<nbr::EncoderConfig> configs;
  for (const Size& size : sizes) {
    nbr::EncoderConfig c;
    c.width = size.width;
    c.height = size.height;
    c.max_bitrate = size.max_bps;
    c.frame_rate = 30;
    c.layer_id = static_cast<int32_t>(configs.size());
    configs.push_back(c);
  }
  std::vector<LayerBitrateConfig> layers;
  for (const auto& c : configs) {
    layers.push_back(nbr::nbr_bitrate_rules::BuildLayerBitrateConfig(
        c, 3, &nbr::ClassTargetBitrateBps));
  }
  return layers;
}

BitrateAllocationConfig Config() {
  BitrateAllocationConfig c;
  c.on_demand_enabled = true;
  c.min_first = true;
  c.allocation_mode = 0;
  c.startup_time_ms = 2000;
  c.perf_fallback_enabled = true;
  return c;
}

// The strategies as the bitrate analysis drives them, frame by frame.
class SimulcastSim {
 public:
  SimulcastSim()
      : layers_(Layers()),
        pre_(nbr::CreateLayerPreAllocator(1, layers_, Config())),
        allocator_(nbr::CreateLayerBitrateAllocator(1, layers_, Config())) {}

  void Frame(const Phase& phase, int64_t now_ms) {
    PreAllocationInput in;
    in.demand_mask =
        nbr::nbr_bitrate_rules::DemandMaskInForce(phase.demand, 0b111, 3);
    in.perf_active_mask = phase.perf_mask;
    in.target_bps = phase.target_bps;
    in.now_ms = now_ms;
    in.demand_counts = {1, 1, 1};
    in.share_threshold = 0.5f;
    const uint32_t bits = pre_->PreAllocate(in);
    LayerAllocationInput a;
    a.layer_bits = bits;
    a.target_bps = phase.target_bps;
    a.now_ms = now_ms;
    a.demand_counts = in.demand_counts;
    a.share_threshold = in.share_threshold;
    allocation_ = allocator_->Allocate(a);
    if (bits != bits_) {
      reason_ = pre_->FallbackReason();
      code_ = nbr::nbr_bitrate_rules::FallbackReportCode(reason_).value_or(-1);
      bits_ = bits;
      ++changes_;
    }
    demand_ = in.demand_mask;
  }

  const std::vector<LayerBitrateConfig>& layers() const { return layers_; }
  uint32_t bits() const { return bits_; }
  uint32_t demand() const { return demand_; }
  const std::vector<int32_t>& allocation() const { return allocation_; }
  int32_t reason() const { return reason_; }
  int32_t code() const { return code_; }
  int changes() const { return changes_; }

 private:
  std::vector<LayerBitrateConfig> layers_;
  std::unique_ptr<nbr::NBRLayerPreAllocator> pre_;
  std::unique_ptr<nbr::NBRLayerBitrateAllocator> allocator_;
  std::vector<int32_t> allocation_;
  uint32_t bits_ = 0;
  uint32_t demand_ = 0;
  int32_t reason_ = 0;
  int32_t code_ = -1;
  int changes_ = -1;  // The first choice is not a change.
};

int Popcount(uint32_t v) {
  return nbr::nbr_layer_bitrate::PopCount(v);
}

void RunTrace(const Trace& trace) {
  SimulcastSim sim;
  printf("== %s\n", trace.name);
  for (const auto& layer : sim.layers()) {
    printf("  layer %d: %lldx%lld min %d target %d max %d\n", layer.index,
           static_cast<long long>(layer.width),
           static_cast<long long>(layer.height), layer.min_bps,
           layer.target_bps, layer.max_bps);
  }
  int64_t above_ms = 0;
  int64_t nothing_sent_ms = 0;
  std::vector<int64_t> first_change_ms(trace.phases.size(), -1);
  int32_t last_code = -1;
  const int64_t total_ms = kPhaseMs * static_cast<int64_t>(trace.phases.size());
  uint32_t phase_start_bits = 0;
  for (int64_t t = 0; t < total_ms; t += kFrameMs) {
    const size_t p = static_cast<size_t>(t / kPhaseMs);
    const Phase& phase = trace.phases[p];
    const int64_t now = 100000 + t;
    if (t % kPhaseMs < kFrameMs)
      phase_start_bits = sim.bits();
    sim.Frame(phase, now);
    int64_t sum = 0;
    for (int32_t a : sim.allocation())
      sum += a;
    if (sum > phase.target_bps)
      above_ms += kFrameMs;
    if (sim.bits() == 0 && sim.demand() != 0 && phase.target_bps > 0)
      nothing_sent_ms += kFrameMs;
    if (p > 0 && first_change_ms[p] < 0 && sim.bits() != phase_start_bits)
      first_change_ms[p] = t - static_cast<int64_t>(p) * kPhaseMs;
    if (t % 1000 < kFrameMs || sim.code() != last_code) {
      printf(
          "  t=%6.2fs target=%7d bits=0b%d%d%d alloc=[%7d %7d %7d] "
          "perf=0x%x demand=0x%x",
          t / 1000.0, phase.target_bps, (sim.bits() >> 2) & 1,
          (sim.bits() >> 1) & 1, sim.bits() & 1, sim.allocation()[0],
          sim.allocation()[1], sim.allocation()[2], phase.perf_mask,
          sim.demand());
      if (sim.code() != last_code) {
        printf(" 3009 reason=%d code=%d", sim.reason(), sim.code());
        last_code = sim.code();
      }
      printf("\n");
    }
  }
  printf("  summary:\n");
  for (size_t p = 1; p < trace.phases.size(); ++p) {
    if (first_change_ms[p] >= 0) {
      printf("    phase %zu: layer set changed after %lld ms\n", p,
             static_cast<long long>(first_change_ms[p]));
    } else {
      printf("    phase %zu: layer set unchanged\n", p);
    }
  }
  printf("    layer-set changes a minute: %.1f\n",
         sim.changes() / (total_ms / 60000.0));
  printf("    time with allocations above the target: %lld ms\n",
         static_cast<long long>(above_ms));
  printf(
      "    time with no layer sent while one is demanded and the target is "
      "above 0: %lld ms (never expected)\n",
      static_cast<long long>(nothing_sent_ms));
  printf("    final layers: %d\n", Popcount(sim.bits()));
}

std::vector<Trace> Traces() {
  return {
      {"bandwidth 3 -> 0.6 -> 1.5 Mbit/s",
       {{3000000, 0b111, -1}, {600000, 0b111, -1}, {1500000, 0b111, -1}}},
      {"cpu load 40 -> 120 -> 40 % (perf mask 0b111 -> 0b110 -> 0b111)",
       {{3000000, 0b111, -1}, {3000000, 0b110, -1}, {3000000, 0b111, -1}}},
      {"demand 0b111 -> 0b011 -> 0b100 -> -1",
       {{3000000, 0b111, 0b111},
        {3000000, 0b111, 0b011},
        {3000000, 0b111, 0b100},
        {3000000, 0b111, -1}}},
  };
}

void PrintAll() {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  printf(
      "anchors: the smallest demanded layer is always sent while the target "
      "is above 0; a stopped layer returns only when its minimum x 1.5 plus "
      "the target's jitter (at most its maximum) plus its pad fits\n");
  for (const Trace& trace : Traces())
    RunTrace(trace);
}

// One frame of the layer choice and the bitrate split.
void BM_SimulcastStrategiesFrame(benchmark::State& state) {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  SimulcastSim sim;
  const std::vector<Trace> traces = Traces();
  const Trace& trace = traces[0];
  int64_t t = 0;
  const uint64_t allocations_before = vexo_bench::HeapAllocations();
  int64_t frames = 0;
  for (auto _ : state) {
    const size_t p = static_cast<size_t>((t / kPhaseMs) % trace.phases.size());
    sim.Frame(trace.phases[p], 100000 + t);
    t += kFrameMs;
    ++frames;
  }
  state.counters["allocs_per_frame"] =
      static_cast<double>(vexo_bench::HeapAllocations() - allocations_before) /
      std::max<int64_t>(frames, 1);
}
BENCHMARK(BM_SimulcastStrategiesFrame);

}  // namespace

int main(int argc, char** argv) {
  PrintAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
