// Microseconds per 10 ms block of the AEC3 canceller's linear stage: the
// partitioned filter's Filter() + Adapt() in its plain and SSE2 forms at the
// default NLMS length (4 partitions) and at 12, and one whole subtractor
// block (NLMS and stage-wise stages, default lengths 4 and 3). Each row
// reports its heap allocations per block after warm-up (expected 0).
#include <benchmark/benchmark.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "voice/aec/aecx/aecx_rings.h"
#include "voice/aec/aecx/partitioned_filter.h"
#include "voice/aec/aecx/subtractor_summary.h"
#include "voice/aec/aecx/subtractor_x.h"
#include "voice/base/cpu_features.h"

namespace {

constexpr int kAecxBenchBins = nbr::kAecxPowerBins;
constexpr int kAecxBenchRing = 89;  // the render delay buffer's default ring
constexpr int kAecxBenchWarmUp = 20;

nbr::SplitSpectrum AecxBenchSpectrum(std::mt19937* rng, float sigma) {
  std::normal_distribution<float> n(0.0f, sigma);
  nbr::SplitSpectrum s;
  for (float& v : s.values)
    v = n(*rng);
  return s;
}

void AecxBenchAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

// Arguments: partitions, simd (0 plain, 1 SSE2).
void BM_PartitionedFilterBlock(benchmark::State& state) {
  const int partitions = static_cast<int>(state.range(0));
  const int simd = state.range(1) != 0 ? nbr::QueryCpuFeature(0) : 0;
  if (state.range(1) != 0 && simd == 0) {
    state.SkipWithError("no SSE2 on this processor");
    return;
  }
  std::mt19937 rng(1);
  std::vector<nbr::SplitSpectrum> ring;
  for (int i = 0; i < kAecxBenchRing; ++i)
    ring.push_back(AecxBenchSpectrum(&rng, 400.0f));
  nbr::PartitionedFilter filter(partitions, simd);
  std::vector<uint64_t> mask(kAecxBenchBins, 1);
  std::vector<float> mu(kAecxBenchBins, 0.3f);
  std::vector<float> x2(kAecxBenchBins, 50000.0f);
  const nbr::SplitSpectrum e = AecxBenchSpectrum(&rng, 100.0f);
  nbr::SplitSpectrum s;
  int32_t position = 0;
  auto block = [&] {
    position = nbr::RingStepBack(position, kAecxBenchRing);
    filter.Filter(ring.data(), kAecxBenchRing, &s, position);
    filter.Adapt(ring.data(), kAecxBenchRing, mask.data(), mu.data(), e,
                 position, x2.data(), partitions);
    benchmark::DoNotOptimize(s.values[3]);
  };
  for (int i = 0; i < kAecxBenchWarmUp; ++i)
    block();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    block();
  AecxBenchAllocations(state, before);
}
BENCHMARK(BM_PartitionedFilterBlock)
    ->ArgNames({"partitions", "simd"})
    ->Args({4, 0})
    ->Args({4, 1})
    ->Args({12, 0})
    ->Args({12, 1})
    ->Unit(benchmark::kMicrosecond);

// Argument: simd (0 plain, 1 SSE2 kernels).
void BM_SubtractorBlock(benchmark::State& state) {
  const int simd = state.range(0) != 0 ? nbr::QueryCpuFeature(0) : 0;
  if (state.range(0) != 0 && simd == 0) {
    state.SkipWithError("no SSE2 on this processor");
    return;
  }
  std::mt19937 rng(2);
  nbr::FftRing ring(kAecxBenchRing);
  for (nbr::SplitSpectrum& x : ring.spectra)
    x = AecxBenchSpectrum(&rng, 400.0f);
  const nbr::RenderView view(nullptr, nullptr, &ring, nullptr);
  nbr::SubtractorX sx(false, false, 4, 3, simd);
  std::fill(sx.narrow_mask(), sx.narrow_mask() + kAecxBenchBins, 1);
  std::fill(sx.wide_mask(), sx.wide_mask() + kAecxBenchBins, 1);
  const nbr::SplitSpectrum y = AecxBenchSpectrum(&rng, 300.0f);
  std::vector<float> y2(kAecxBenchBins);
  for (int k = 0; k < kAecxBenchBins; ++k)
    y2[k] = y.re(k) * y.re(k) + y.im(k) * y.im(k);
  const std::vector<float> coherence(kAecxBenchBins, 0.9f);
  nbr::SplitSpectrum e;
  std::vector<float> e2(kAecxBenchBins);
  nbr::SubtractorSummary summary;
  auto block = [&] {
    ring.read = nbr::RingStepBack(ring.read, ring.size);
    const nbr::RenderSelection render = sx.SelectRender(
        false, true, 3, false, 3, true, nullptr, &view, nullptr);
    summary.Clear();
    sx.SetSaturation(false);
    sx.Process(simd, render, y, coherence.data(), y2.data(), &e, e2.data(),
               &summary, 0);
    benchmark::DoNotOptimize(summary.error_level);
  };
  for (int i = 0; i < kAecxBenchWarmUp; ++i)
    block();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state)
    block();
  AecxBenchAllocations(state, before);
}
BENCHMARK(BM_SubtractorBlock)
    ->ArgName("simd")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
