// Nanoseconds per 10 ms block of the band-split voice buffer (load, split,
// merge and store at 48 kHz stereo), the three-band filter bank alone and
// the level meter. Each row also reports its heap allocations per block
// after warm-up (expected 0).
#include <benchmark/benchmark.h>
#include <math.h>

#include <vector>

#include "bench/common/allocation_counter.h"
#include "voice/base/audio_level_meter.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/common/voice_audio_buffer.h"
#include "voice/preprocess/three_band_filter_bank.h"

namespace {

constexpr int kBufferBenchWarmUp = 20;

nbr::NBRAudioFrame BufferBenchFrame() {
  std::vector<int16_t> samples(960);
  for (size_t k = 0; k < 480; ++k) {
    const int16_t v =
        static_cast<int16_t>(9000 * sin(2 * M_PI * 440.0 * k / 48000.0));
    samples[2 * k] = v;
    samples[2 * k + 1] = static_cast<int16_t>(v / 2);
  }
  nbr::NBRAudioFrame frame;
  frame.UpdateData(samples.data(), samples.size() * 2,
                   nbr::NBRAudioFrame::kInt16, 48000, 2);
  return frame;
}

void ReportBufferBenchAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

// Which steps of the buffer one row runs per block.
enum BufferBenchSteps {
  kBufferLoad = 1,
  kBufferSplit = 2,
  kBufferMerge = 4,
  kBufferStore = 8,
};

void BM_VoiceAudioBuffer48kStereo(benchmark::State& state) {
  const int steps = static_cast<int>(state.range(0));
  nbr::VoiceAudioBuffer buffer(480, 2, 480, 2, 480);
  nbr::NBRAudioFrame in = BufferBenchFrame();
  nbr::NBRAudioFrame out = BufferBenchFrame();
  auto run = [&] {
    if (steps & kBufferLoad)
      buffer.LoadFrame(in, -1);
    if (steps & kBufferSplit)
      buffer.SplitBands();
    if (steps & kBufferMerge)
      buffer.MergeBands();
    if (steps & kBufferStore)
      buffer.StoreFrame(&out, true);
  };
  for (int i = 0; i < kBufferBenchWarmUp; ++i)
    run();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(out.data());
  }
  ReportBufferBenchAllocations(state, before);
}
BENCHMARK(BM_VoiceAudioBuffer48kStereo)
    ->ArgName("steps")
    ->Arg(kBufferLoad)
    ->Arg(kBufferLoad | kBufferSplit)
    ->Arg(kBufferLoad | kBufferSplit | kBufferMerge)
    ->Arg(kBufferLoad | kBufferSplit | kBufferMerge | kBufferStore);

void BM_ThreeBandFilterBank(benchmark::State& state) {
  const bool merge = state.range(0) != 0;
  nbr::ThreeBandFilterBank bank(480);
  std::vector<float> full(480);
  for (size_t k = 0; k < full.size(); ++k)
    full[k] = static_cast<float>(9000 * sin(2 * M_PI * 1000.0 * k / 48000.0));
  std::vector<float> band_store(480);
  float* bands[3] = {&band_store[0], &band_store[160], &band_store[320]};
  bank.Analysis(full.data(), 480, bands);
  for (int i = 0; i < kBufferBenchWarmUp; ++i) {
    if (merge)
      bank.Synthesis(bands, 160, full.data());
    else
      bank.Analysis(full.data(), 480, bands);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    if (merge)
      bank.Synthesis(bands, 160, full.data());
    else
      bank.Analysis(full.data(), 480, bands);
    benchmark::DoNotOptimize(band_store.data());
    benchmark::DoNotOptimize(full.data());
  }
  ReportBufferBenchAllocations(state, before);
}
BENCHMARK(BM_ThreeBandFilterBank)->ArgName("merge")->Arg(0)->Arg(1);

// The meter as the nodes use it per block: the peak of a 48 kHz stereo
// frame and the RMS update of its samples.
void BM_AudioLevelMeter(benchmark::State& state) {
  nbr::AudioLevelMeter meter;
  nbr::NBRAudioFrame frame = BufferBenchFrame();
  const size_t count = frame.samples_per_channel() * frame.num_channels();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    meter.ComputeLevel(frame, 0.01);
    meter.UpdateRmsLevel(frame.data(), count);
  }
  benchmark::DoNotOptimize(meter.RmsLevelDb());
  ReportBufferBenchAllocations(state, before);
}
BENCHMARK(BM_AudioLevelMeter);

}  // namespace
