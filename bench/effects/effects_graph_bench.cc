// Microseconds per 10 ms block at 48 kHz (480 samples) of the music DSP
// core's block operations: the 2->1 and 1->2 channel-adapting copy and add,
// and filling a ParameterChanges list with a 480-point curve (then clearing
// it, as every block does), beside a plain copy loop of the same block in the
// same run. Each row reports heap allocations per block after warm-up (goal
// 0). Later graph rows join this program.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/common/allocation_counter.h"
#include "effects/music_dsp/core/audio_buffer.h"
#include "effects/music_dsp/core/parameter_changes.h"

namespace {

namespace Core = Melodan::VuzezAVO::Core;

constexpr int kGraphBenchBlock = 480;
constexpr int kGraphBenchWarmUp = 16;

void GraphBenchAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

Core::AudioBuffer GraphBenchSignal(int channels) {
  Core::AudioBuffer buffer(channels, kGraphBenchBlock);
  for (int c = 0; c < channels; ++c) {
    for (int i = 0; i < kGraphBenchBlock; ++i) {
      buffer.getArrayOfChannels()[c][i] =
          static_cast<float>((i * 7 + c * 13) % 97) / 97.0f - 0.5f;
    }
  }
  return buffer;
}

Core::AudioBufferView GraphBenchView(Core::AudioBuffer& buffer) {
  return {buffer.getNumChannels(), buffer.getNumSamples(),
          buffer.getArrayOfChannels()};
}

// Arguments: source channels, destination channels, add (0 copy, 1 add).
void BM_AdaptingChannels(benchmark::State& state) {
  Core::AudioBuffer source = GraphBenchSignal(static_cast<int>(state.range(0)));
  Core::AudioBuffer destination(static_cast<int>(state.range(1)),
                                kGraphBenchBlock);
  const bool add = state.range(2) != 0;
  const Core::AudioBufferView in = GraphBenchView(source);
  const Core::AudioBufferView out = GraphBenchView(destination);
  for (int i = 0; i < kGraphBenchWarmUp; ++i) {
    Core::copyAdaptingChannels(in, out);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    if (add) {
      Core::addAdaptingChannels(in, out);
    } else {
      Core::copyAdaptingChannels(in, out);
    }
    benchmark::DoNotOptimize(destination.getArrayOfChannels()[0][0]);
    benchmark::ClobberMemory();
  }
  GraphBenchAllocations(state, before);
  state.SetLabel(add ? "add" : "copy");
}
BENCHMARK(BM_AdaptingChannels)
    ->ArgNames({"src", "dst", "add"})
    ->Args({2, 1, 0})
    ->Args({1, 2, 0})
    ->Args({2, 1, 1})
    ->Args({1, 2, 1})
    ->Args({1, 1, 0})
    ->Args({2, 2, 0})
    ->Unit(benchmark::kMicrosecond);

// The baseline: a plain per-channel copy loop over the same block.
// Argument: channels.
void BM_PlainCopyLoop(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  Core::AudioBuffer source = GraphBenchSignal(channels);
  Core::AudioBuffer destination(channels, kGraphBenchBlock);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    for (int c = 0; c < channels; ++c) {
      const float* in = source.getArrayOfChannels()[c];
      float* out = destination.getArrayOfChannels()[c];
      for (int i = 0; i < kGraphBenchBlock; ++i) {
        out[i] = in[i];
      }
    }
    benchmark::DoNotOptimize(destination.getArrayOfChannels()[0][0]);
    benchmark::ClobberMemory();
  }
  GraphBenchAllocations(state, before);
}
BENCHMARK(BM_PlainCopyLoop)
    ->ArgName("channels")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMicrosecond);

// One parameter's 480-point curve per block into a list made the way blocks
// make theirs (entries grown to room for 480 points off the audio thread).
void BM_ParameterChangesFill(benchmark::State& state) {
  Core::ParameterChanges changes(512, kGraphBenchBlock);
  auto fill = [&changes] {
    changes.clear();
    for (int i = 0; i < kGraphBenchBlock; ++i) {
      changes.addParameterChange(3, {static_cast<double>(i),
                                     static_cast<float>(i) / kGraphBenchBlock});
    }
  };
  for (int i = 0; i < kGraphBenchWarmUp; ++i) {
    fill();
  }
  if (changes.findEntry(3) == nullptr ||
      changes.findEntry(3)->getPoints().size() != kGraphBenchBlock) {
    state.SkipWithError("the curve did not fit");
    return;
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    fill();
    benchmark::DoNotOptimize(changes.findEntry(3)->getValueAt(240.5));
  }
  GraphBenchAllocations(state, before);
}
BENCHMARK(BM_ParameterChangesFill)->Unit(benchmark::kMicrosecond);

}  // namespace
