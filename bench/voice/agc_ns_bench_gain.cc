// Gain-path rows of the capture-chain benchmark, beside speexdsp's
// preprocessor with only its AGC on, over the same 10 ms frames in the same
// run. Time is per 10 ms frame at 16 and 48 kHz; "allocs_per_frame" counts
// heap allocations after a warm-up (goal 0).
//
// Our gain path runs on the split bands (at 48 kHz three bands of 160
// samples; here the frame's samples are dealt into three bands, which costs
// the same as a real band split); speexdsp works on the full band with its
// own transform, so its figure includes that transform.
#include <math.h>
#include <pthread.h>
#include <stdint.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "bench/voice/speex_preprocess_baseline.h"
#include "benchmark/benchmark.h"
#include "voice/agc/agc_manager_direct.h"
#include "voice/agc/gain_control_impl.h"
#include "voice/base/voice_mutex.h"

namespace {

constexpr size_t kAgcBenchFrames = 300;  // 3 s, looped

// 300 ms of a vowel (a 140 Hz buzz through a 700 Hz resonance) at about
// -30 dBFS, then 300 ms of quiet noise, repeated; at `rate`.
const std::vector<int16_t>& AgcBenchSignal(int rate) {
  static std::map<int, std::vector<int16_t>> signals;
  auto it = signals.find(rate);
  if (it != signals.end())
    return it->second;
  std::vector<int16_t> x(static_cast<size_t>(rate / 100) * kAgcBenchFrames);
  std::mt19937 rng(11);
  std::normal_distribution<double> noise(0.0, 40.0);
  const double theta = 2.0 * 3.14159265358979 * 700.0 / rate;
  double y1 = 0.0, y2 = 0.0;
  const size_t half_period = static_cast<size_t>(rate) * 3 / 10;
  for (size_t i = 0; i < x.size(); ++i) {
    const bool voiced = (i / half_period) % 2 == 0;
    const double phase = fmod(140.0 * i / rate, 1.0);
    const double buzz = voiced ? 2.0 * phase - 1.0 : 0.0;
    const double y = buzz + 2.0 * 0.97 * cos(theta) * y1 - 0.97 * 0.97 * y2;
    y2 = y1;
    y1 = y;
    x[i] = static_cast<int16_t>(
        lrint(std::clamp(40.0 * y + noise(rng), -32768.0, 32767.0)));
  }
  return signals.emplace(rate, std::move(x)).first->second;
}

// One frame's bands: 1 x 160 at 16 kHz, 3 x 160 at 48 kHz.
class BenchBands {
 public:
  explicit BenchBands(int rate)
      : bands_(rate == 48000 ? 3 : 1), data_(bands_ * 160) {
    for (size_t b = 0; b < bands_; ++b)
      pointers_[b] = &data_[b * 160];
    channels_[0] = pointers_;
  }
  void Load(const int16_t* frame) {
    for (size_t i = 0; i < bands_ * 160; ++i)
      pointers_[i % bands_][i / bands_] = frame[i];
  }
  int16_t* const* const* channels() { return channels_; }
  size_t bands() const { return bands_; }
  const int16_t* low() const { return pointers_[0]; }

 private:
  size_t bands_;
  std::vector<int16_t> data_;
  int16_t* pointers_[3] = {};
  int16_t* const* channels_[1] = {};
};

// The capture chain's gain modules as the pre-processor wires them, in
// adaptive analog mode.
struct GainPath {
  explicit GainPath(int rate)
      : gc(&mutex),
        proxy(&gc),
        manager(nullptr, &gc, &proxy, 0, 70, false, false),
        bands(rate) {
    gc.initialize(1, rate);
    proxy.set_mic_volume(128);
    manager.Initialize(9);
    manager.SetMuted(false);
    manager.SetAnalogMode(1);
  }
  static pthread_mutex_t* NewMutex() {
    static pthread_mutex_t m;
    nimbra::InitRecursiveMutex(&m);
    return &m;
  }
  pthread_mutex_t& mutex = *NewMutex();
  nimbra::GainControlImpl gc;
  nimbra::GainControlVolumeProxy proxy;
  nimbra::AgcManagerDirect manager;
  BenchBands bands;
};

enum class GainStep { kAnalyze, kManager, kProcess };

void RunGainStep(benchmark::State& state, GainStep step) {
  const int rate = static_cast<int>(state.range(0));
  const size_t frame = static_cast<size_t>(rate / 100);
  const std::vector<int16_t>& signal = AgcBenchSignal(rate);
  GainPath path(rate);
  auto one_frame = [&](size_t f, bool timed_only) {
    path.bands.Load(signal.data() + f * frame);
    if (!timed_only || step == GainStep::kAnalyze)
      path.gc.AnalyzeCaptureBands(path.bands.channels(), 1, path.bands.bands(),
                                  160);
    if (!timed_only || step == GainStep::kManager)
      path.manager.Process(path.bands.low(), 160, 16000);
    if (!timed_only || step == GainStep::kProcess)
      path.gc.ProcessCaptureBands(path.bands.channels(), 1, path.bands.bands(),
                                  160, false);
  };
  for (size_t f = 0; f < kAgcBenchFrames; ++f)  // warm-up: the whole chain
    one_frame(f, false);
  size_t f = 0;
  int64_t frames = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    // Each step runs on its own from the loaded frame; the analysis feeds
    // the processing through the AGC state as in the chain.
    one_frame(f, true);
    benchmark::DoNotOptimize(path.bands.low()[0]);
    f = (f + 1) % kAgcBenchFrames;
    ++frames;
  }
  const uint64_t allocations = vexo_bench::HeapAllocations() - before;
  state.SetItemsProcessed(frames);
  state.counters["allocs_per_frame"] =
      frames ? static_cast<double>(allocations) / frames : 0;
}

void BM_GainControlAnalyzeCapture(benchmark::State& state) {
  RunGainStep(state, GainStep::kAnalyze);
}
void BM_AgcManagerDirectProcess(benchmark::State& state) {
  RunGainStep(state, GainStep::kManager);
}
void BM_GainControlProcessCapture(benchmark::State& state) {
  RunGainStep(state, GainStep::kProcess);
}
BENCHMARK(BM_GainControlAnalyzeCapture)
    ->Arg(16000)
    ->Arg(48000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgcManagerDirectProcess)
    ->Arg(16000)
    ->Arg(48000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GainControlProcessCapture)
    ->Arg(16000)
    ->Arg(48000)
    ->Unit(benchmark::kMicrosecond);

// The whole gain path of one frame, for comparison with the peer.
void BM_GainPathWholeFrame(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const size_t frame = static_cast<size_t>(rate / 100);
  const std::vector<int16_t>& signal = AgcBenchSignal(rate);
  GainPath path(rate);
  for (size_t f = 0; f < kAgcBenchFrames; ++f) {
    path.bands.Load(signal.data() + f * frame);
    path.gc.AnalyzeCaptureBands(path.bands.channels(), 1, path.bands.bands(),
                                160);
    path.manager.Process(path.bands.low(), 160, 16000);
    path.gc.set_analog_level(path.proxy.mic_volume());
    path.gc.ProcessCaptureBands(path.bands.channels(), 1, path.bands.bands(),
                                160, false);
  }
  size_t f = 0;
  int64_t frames = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    path.bands.Load(signal.data() + f * frame);
    path.gc.AnalyzeCaptureBands(path.bands.channels(), 1, path.bands.bands(),
                                160);
    path.manager.Process(path.bands.low(), 160, 16000);
    path.gc.ProcessCaptureBands(path.bands.channels(), 1, path.bands.bands(),
                                160, false);
    benchmark::DoNotOptimize(path.bands.low()[0]);
    f = (f + 1) % kAgcBenchFrames;
    ++frames;
  }
  const uint64_t allocations = vexo_bench::HeapAllocations() - before;
  state.SetItemsProcessed(frames);
  state.counters["allocs_per_frame"] =
      frames ? static_cast<double>(allocations) / frames : 0;
}
BENCHMARK(BM_GainPathWholeFrame)
    ->Arg(16000)
    ->Arg(48000)
    ->Unit(benchmark::kMicrosecond);

void BM_SpeexPreprocessAgcOnly(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  vexo_bench::RunSpeexPreprocess(state, rate, AgcBenchSignal(rate),
                                 kAgcBenchFrames, true, false);
}
BENCHMARK(BM_SpeexPreprocessAgcOnly)
    ->Arg(16000)
    ->Arg(48000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
