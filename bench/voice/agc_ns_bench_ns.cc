// Noise-suppressor rows of the capture-chain benchmark, beside speexdsp's
// preprocessor with only its denoiser on, over the same 10 ms frames in the
// same run. Time is per 10 ms frame at 16 and 48 kHz for each of the
// suppressor's two steps (analysis, gain) in modes 0 and 1;
// "allocs_per_frame" counts heap allocations after a warm-up (goal 0; the
// only ones are the voice log's two for the gain step's level line, every
// 1201 frames: 0.00167).
//
// Our suppressor works on the 129-bin power spectrum of the 16 kHz lower
// band whatever the capture rate; the spectra are computed before the timed
// loop (the audio processor owns that transform), and at 48 kHz the step
// also forms the upper-band gain (band count 3). The lower band at 48 kHz is
// taken as every third sample of the frame, which gives the same work.
// speexdsp denoises the full band with its own transform, so its figure
// includes that transform.
#include <kissfft/kiss_fftr.h>
#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "bench/voice/speex_preprocess_baseline.h"
#include "benchmark/benchmark.h"
#include "voice/ns/ns_core.h"

namespace {

using nimbra::NsCoreAnalyze;
using nimbra::NsCoreCreate;
using nimbra::NsCoreFree;
using nimbra::NsCoreInit;
using nimbra::NsCoreSetMode;
using nimbra::NsCoreSetPolicy;
using nimbra::NsCoreState;
using nimbra::WebRtcNs_ProcessCore;

constexpr size_t kNsBenchFrames = 300;  // 3 s, looped
constexpr int kNsBenchBins = 129;

// 300 ms of a vowel (a 140 Hz buzz through a 700 Hz resonance) over
// -40 dBFS white noise, then 300 ms of the noise alone, repeated.
const std::vector<int16_t>& NsBenchSignal(int rate) {
  static std::map<int, std::vector<int16_t>> signals;
  auto it = signals.find(rate);
  if (it != signals.end())
    return it->second;
  std::vector<int16_t> x(static_cast<size_t>(rate / 100) * kNsBenchFrames);
  std::mt19937 rng(17);
  std::normal_distribution<double> noise(0.0, 330.0);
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
        lrint(std::clamp(60.0 * y + noise(rng), -32768.0, 32767.0)));
  }
  return signals.emplace(rate, std::move(x)).first->second;
}

// The lower band's folded spectra of every frame: 512-point
// square-root-Hann transform, hop 160, folded to 129 bins (room for 153).
struct NsBenchSpectra {
  std::vector<float> power;   // kNsBenchFrames x 153
  std::vector<float> energy;  // kNsBenchFrames
};

const NsBenchSpectra& NsBenchSpectraFor(int rate) {
  static std::map<int, NsBenchSpectra> cache;
  auto it = cache.find(rate);
  if (it != cache.end())
    return it->second;
  const std::vector<int16_t>& signal = NsBenchSignal(rate);
  const size_t step = static_cast<size_t>(rate / 16000);
  NsBenchSpectra out;
  out.power.assign(kNsBenchFrames * 153, 0.0f);
  out.energy.assign(kNsBenchFrames, 0.0f);
  kiss_fftr_cfg cfg = kiss_fftr_alloc(512, 0, nullptr, nullptr);
  std::vector<float> line(512, 0.0f);
  float window[512];
  for (int i = 0; i < 512; ++i)
    window[i] = static_cast<float>(sqrt(0.5 - 0.5 * cos(2.0 * M_PI * i / 512)));
  for (size_t f = 0; f < kNsBenchFrames; ++f) {
    std::copy(line.begin() + 160, line.end(), line.begin());
    for (size_t i = 0; i < 160; ++i)
      line[352 + i] = signal[(f * 160 + i) * step];
    float in[512];
    for (int i = 0; i < 512; ++i)
      in[i] = line[i] * window[i];
    kiss_fft_cpx bins[257];
    kiss_fftr(cfg, in, bins);
    float* p = &out.power[f * 153];
    for (int k = 0; k < 128; ++k) {
      p[k] = bins[2 * k].r * bins[2 * k].r + bins[2 * k].i * bins[2 * k].i +
             bins[2 * k + 1].r * bins[2 * k + 1].r +
             bins[2 * k + 1].i * bins[2 * k + 1].i;
      out.energy[f] += p[k];
    }
    p[128] = bins[256].r * bins[256].r;
  }
  kiss_fftr_free(cfg);
  return cache.emplace(rate, std::move(out)).first->second;
}

// range(0): rate; range(1): mode; range(2): 0 times the analysis, 1 the
// gain step (both run every frame).
void BM_NsCoreStep(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const int mode = static_cast<int>(state.range(1));
  const bool time_gain = state.range(2) == 1;
  const size_t bands = rate == 48000 ? 3 : 1;
  const NsBenchSpectra& spectra = NsBenchSpectraFor(rate);
  NsCoreState* ns = NsCoreCreate();
  NsCoreInit(ns, rate);
  NsCoreSetMode(ns, mode);
  NsCoreSetPolicy(ns, 2);
  float work[153];
  float high = 1.0f;
  auto frame = [&](size_t f, double* seconds) {
    std::copy(&spectra.power[f * 153], &spectra.power[f * 153] + 153, work);
    const auto t0 = std::chrono::steady_clock::now();
    NsCoreAnalyze(ns, work, spectra.energy[f], 0.0f);
    const auto t1 = std::chrono::steady_clock::now();
    WebRtcNs_ProcessCore(ns, bands, work, &high);
    const auto t2 = std::chrono::steady_clock::now();
    if (seconds != nullptr) {
      *seconds =
          std::chrono::duration<double>(time_gain ? t2 - t1 : t1 - t0).count();
    }
  };
  for (size_t f = 0; f < kNsBenchFrames * 2; ++f)  // warm-up, past start-up
    frame(f % kNsBenchFrames, nullptr);
  size_t f = 0;
  int64_t frames = 0;
  // Counted around the two steps only: with manual timing the benchmark
  // library allocates a little per batch of iterations.
  uint64_t allocations = 0;
  for (auto _ : state) {
    double seconds = 0.0;
    const uint64_t before = vexo_bench::HeapAllocations();
    frame(f, &seconds);
    allocations += vexo_bench::HeapAllocations() - before;
    benchmark::DoNotOptimize(ns->smoothed_gain[0]);
    state.SetIterationTime(seconds);
    f = (f + 1) % kNsBenchFrames;
    ++frames;
  }
  NsCoreFree(ns);
  benchmark::DoNotOptimize(high);
  state.SetItemsProcessed(frames);
  state.counters["allocs_per_frame"] =
      frames ? static_cast<double>(allocations) / frames : 0;
  state.SetLabel(
      std::string(time_gain ? "gain step" : "analysis") +
      (mode == 1 ? ", mode 1 (IMCRA, Bark)" : ", mode 0 (quantiles, Wiener)"));
}
BENCHMARK(BM_NsCoreStep)
    ->ArgsProduct({{16000, 48000}, {0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_SpeexPreprocessDenoiseOnly(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  vexo_bench::RunSpeexPreprocess(state, rate, NsBenchSignal(rate),
                                 kNsBenchFrames, false, true);
  state.SetLabel("speexdsp, denoise only, own transform included");
}
BENCHMARK(BM_SpeexPreprocessDenoiseOnly)
    ->Arg(16000)
    ->Arg(48000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
