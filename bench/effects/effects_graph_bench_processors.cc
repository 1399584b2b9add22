// Microseconds per 10 ms block at 48 kHz (480 samples) of the gain processor
// at block rate and with a 480-point automation curve, and of the
// gain-and-pan processor, mono and stereo, beside a plain loop scaling the
// same block by a constant in the same run. Each row reports heap
// allocations per block after warm-up (goal 0).
#include <benchmark/benchmark.h>

#include "bench/common/allocation_counter.h"
#include "effects/music_dsp/core/block.h"
#include "effects/music_dsp/processors/gain_processors.h"

namespace {

namespace Core = Melodan::VuzezAVO::Core;
namespace Processors = Melodan::VuzezAVO::Processors;

constexpr int kGainBenchBlock = 480;
constexpr int kGainBenchWarmUp = 16;

void GainBenchAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

void GainBenchFill(Core::Block& block) {
  for (int c = 0; c < block.audio.getNumChannels(); ++c) {
    for (int i = 0; i < kGainBenchBlock; ++i) {
      block.audio.getArrayOfChannels()[c][i] =
          static_cast<float>((i * 5 + c * 11) % 89) / 89.0f - 0.5f;
    }
  }
}

// Arguments: channels, automation (0 block rate, 1 a 480-point curve).
void BM_GainProcessor(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const bool automated = state.range(1) != 0;
  Processors::GainProcessor gain;
  Core::Block input(channels, kGainBenchBlock);
  Core::Block output(channels, kGainBenchBlock);
  GainBenchFill(input);
  gain.getParameters().at(0).setPlainValue(-6.0f);
  gain.prepare(kGainBenchBlock, 48000.0);
  if (automated) {
    for (int i = 0; i < kGainBenchBlock; ++i) {
      input.parameterChanges.addParameterChange(
          0, {static_cast<double>(i), 0.2f + 0.4f * i / kGainBenchBlock});
    }
  }
  for (int i = 0; i < kGainBenchWarmUp; ++i) {
    gain.process(input, output);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    gain.process(input, output);
    benchmark::DoNotOptimize(output.audio.getArrayOfChannels()[0][0]);
    benchmark::ClobberMemory();
  }
  GainBenchAllocations(state, before);
  state.SetLabel(automated ? "curve" : "block rate");
}
BENCHMARK(BM_GainProcessor)
    ->ArgNames({"ch", "curve"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Unit(benchmark::kMicrosecond);

// Argument: channels.
void BM_GainAndPanProcessor(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  Processors::GainAndPanProcessor processor(false, -6.0f, 0.3f);
  Core::Block input(channels, kGainBenchBlock);
  Core::Block output(channels, kGainBenchBlock);
  GainBenchFill(input);
  processor.prepare(kGainBenchBlock, 48000.0);
  for (int i = 0; i < kGainBenchWarmUp; ++i) {
    processor.process(input, output);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    processor.process(input, output);
    benchmark::DoNotOptimize(output.audio.getArrayOfChannels()[0][0]);
    benchmark::ClobberMemory();
  }
  GainBenchAllocations(state, before);
}
BENCHMARK(BM_GainAndPanProcessor)
    ->ArgNames({"ch"})
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

// The baseline: the same block scaled by a constant. Argument: channels.
void BM_PlainGainLoop(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  Core::Block input(channels, kGainBenchBlock);
  Core::Block output(channels, kGainBenchBlock);
  GainBenchFill(input);
  const float g = 0.5f;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    for (int c = 0; c < channels; ++c) {
      const float* in = input.audio.getArrayOfChannels()[c];
      float* out = output.audio.getArrayOfChannels()[c];
      for (int i = 0; i < kGainBenchBlock; ++i) {
        out[i] = in[i] * g;
      }
    }
    benchmark::DoNotOptimize(output.audio.getArrayOfChannels()[0][0]);
    benchmark::ClobberMemory();
  }
  GainBenchAllocations(state, before);
}
BENCHMARK(BM_PlainGainLoop)
    ->ArgNames({"ch"})
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
