// The f0 extractor per 10 ms block at 48 kHz (480 mono samples, a 20 ms
// analysis frame completing every other block): through PeltraCoreProcess
// on an identify-200 handle, with and without reading property 400 after
// each block, beside F0DetectorX::process called directly in the same run.
// Each row reports heap allocations per block after warm-up: the handle
// path makes one buffer view per block and each query copies the features
// out; the detector itself allocates nothing.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/allocation_counter.h"
#include "effects/peltra_interface/src/capi/peltra_core.h"
#include "effects/vorpa/f0_detector.h"

namespace {

constexpr int kF0BenchRate = 48000;
constexpr int kF0BenchBlock = 480;
constexpr int kF0BenchWarmUp = 32;

std::vector<float> F0BenchVoice(size_t count) {
  std::vector<float> samples(count);
  for (size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / kF0BenchRate;
    // A 180 Hz voice with two harmonics and a slow vibrato.
    const float phase =
        2.0f * 3.14159265f * (180.0f * t + 0.8f * std::sin(5.0f * t));
    samples[i] = 0.4f * std::sin(phase) + 0.2f * std::sin(2 * phase) +
                 0.1f * std::sin(3 * phase);
  }
  return samples;
}

void F0BenchAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

// Argument: 1 reads property 400 after every block.
void BM_F0ExtractorPeltraCore(benchmark::State& state) {
  const bool query = state.range(0) != 0;
  peltra::PeltraCoreHandle handle = nullptr;
  peltra::PeltraCoreExtractorSettings settings{kF0BenchRate, 1};
  if (peltra::PeltraCoreCreateHandleByIdentify(&handle, 200, &settings) != 0) {
    state.SkipWithError("no f0 extractor");
    return;
  }
  std::vector<float> voice = F0BenchVoice(kF0BenchRate);
  size_t offset = 0;
  float* channel = voice.data();
  peltra::PeltraCoreAudioBuffer buffer{1, kF0BenchBlock, 0, &channel};
  peltra::PeltraCoreBlock block{peltra::kPeltraCoreBlockAudioBuffer, 1,
                                &buffer};
  auto run = [&] {
    channel = voice.data() + offset;
    offset = (offset + kF0BenchBlock) % (voice.size() - kF0BenchBlock);
    peltra::PeltraCoreProcess(handle, &block, nullptr);
    if (query) {
      peltra::PeltraCoreProperty property{0, 400, 0, nullptr, 0};
      peltra::PeltraCoreGetPropertyById(handle, 400, &property);
      benchmark::DoNotOptimize(property.data);
      peltra::PeltraCorePropertyRelease(&property);
    }
  };
  for (int i = 0; i < kF0BenchWarmUp; ++i)
    run();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
  }
  F0BenchAllocations(state, before);
  peltra::PeltraCoreDestroyHandle(handle);
}
BENCHMARK(BM_F0ExtractorPeltraCore)->Arg(0)->Arg(1);

void BM_F0DetectorDirect(benchmark::State& state) {
  Vorpa::F0DetectorX detector(kF0BenchRate);
  std::vector<float> voice = F0BenchVoice(kF0BenchRate);
  size_t offset = 0;
  float* channel = voice.data();
  std::vector<Vorpa::NamedAudioBuffer> buffers;
  buffers.emplace_back("master", &channel, 1, kF0BenchBlock);
  auto* view = buffers[0].buffer();
  auto run = [&] {
    // The view reads channel 0 from its own pointer table: rebuild it in
    // place over the next block, without allocating.
    float* next = voice.data() + offset;
    offset = (offset + kF0BenchBlock) % (voice.size() - kF0BenchBlock);
    *static_cast<Vorpa::AudioBuffer2D*>(view) =
        Vorpa::AudioBuffer2D(&next, 1, kF0BenchBlock);
    detector.process(buffers);
  };
  for (int i = 0; i < kF0BenchWarmUp; ++i)
    run();
  // Drain once so the queue never fills during the measurement.
  detector.getFeatures();
  const uint64_t before = vexo_bench::HeapAllocations();
  uint64_t drained = 0;
  int blocks = 0;
  for (auto _ : state) {
    run();
    benchmark::ClobberMemory();
    // Drain before the 255-pair queue fills; the drain is the reader's
    // cost, not the block's, and is left out of the count.
    if (++blocks == 200) {
      state.PauseTiming();
      const uint64_t start = vexo_bench::HeapAllocations();
      detector.getFeatures();
      drained += vexo_bench::HeapAllocations() - start;
      blocks = 0;
      state.ResumeTiming();
    }
  }
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before - drained),
      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_F0DetectorDirect);

}  // namespace
