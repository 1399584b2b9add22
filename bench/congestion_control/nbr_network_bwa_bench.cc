// Allocations per second through NBRNetworkBwa::Update with real resilience
// controllers: one audio sub-pipeline and the rest alternating video and
// screen, each observer fed with media and retransmission packets; the link
// reports 5 % loss and 150 ms round trip. Tiered (desired_bwa 1, each entry
// split by its controller) and adaptive (desired_bwa 0) allocation. Times
// advance 100 ms per update, as the controller's rate update does.
#include <memory>
#include <vector>

#include "bench/congestion_control/allocator_bench_rig.h"
#include "benchmark/benchmark.h"
#include "media_engine/congestion_control/nbr_network_bwa.h"
#include "media_engine/congestion_control/network_statistics.h"
#include "media_engine/congestion_control/report_block_statistics.h"
#include "media_engine/net/nbr_session_observer.h"

namespace {

void RunAllocator(benchmark::State& state, uint8_t desired_bwa) {
  nbr_bench::AllocatorBenchRig rig(desired_bwa,
                                   static_cast<int>(state.range(0)));
  for (auto _ : state)
    rig.Step(true);
  state.counters["allocations_per_s"] = benchmark::Counter(
      static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AllocatorTiered(benchmark::State& state) {
  RunAllocator(state, 1);
}
BENCHMARK(BM_AllocatorTiered)->Arg(1)->Arg(3)->Arg(6);

void BM_AllocatorAdaptive(benchmark::State& state) {
  RunAllocator(state, 0);
}
BENCHMARK(BM_AllocatorAdaptive)->Arg(1)->Arg(3)->Arg(6);

}  // namespace
