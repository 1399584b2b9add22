// Microseconds and heap allocations (expected 0 after warm-up) of the music
// DSP building blocks:
//   - the state variable filter (low-pass and bell) and the modulated delay
//     line (a chorus-style read and write) per 10 ms block of 48 kHz stereo;
//   - one real FFT pair (forward and inverse) at 1024 and 4096 points, with
//     kiss_fftr / kiss_fftri on the same data in the same run, and at 1000
//     and 4099 points (no peer for sizes that are no power of two).
// The engines' rows are in music_dsp_bench_engines.cc and the processors'
// rows (reverb, pitch shifter, limiter, vibrato, mixer, with a parameter
// change every block) in music_dsp_bench_processors.cc.
#include <benchmark/benchmark.h>
#include <kissfft/kiss_fftr.h>

#include <cmath>
#include <complex>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "effects/music_dsp/dsp/delay_lines.h"
#include "effects/music_dsp/dsp/fft.h"
#include "effects/music_dsp/dsp/state_variable_filter.h"

namespace {

namespace dsp = Melodan::VuzezAVO::DSP;

constexpr int kMusicBenchRate = 48000;
constexpr int kMusicBenchFrames = kMusicBenchRate / 100;
constexpr int kMusicBenchWarmUp = 20;

void reportMusicAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

// Two channels of a two-tone signal, planar.
std::vector<std::vector<float>> musicBenchBlock() {
  std::vector<std::vector<float>> block(2,
                                        std::vector<float>(kMusicBenchFrames));
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < kMusicBenchFrames; ++i) {
      const double t = static_cast<double>(i) / kMusicBenchRate;
      block[c][i] =
          static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * t) +
                             0.1 * std::sin(2 * M_PI * (3000 + c) * t));
    }
  }
  return block;
}

void BM_StateVariableFilterBlock(benchmark::State& state) {
  const int32_t type = static_cast<int32_t>(state.range(0));
  std::vector<dsp::StateVariableFilter> filters(2,
                                                dsp::StateVariableFilter(type));
  for (auto& f : filters) {
    f.setSampleRate(kMusicBenchRate);
    f.setCutoff(2000.0f);
    f.setGain(2.0f);
    f.setDampingCoefficient(0.7071f);
  }
  // The same input every block (processing in place would decay the
  // signal into denormals and time those instead).
  const std::vector<std::vector<float>> input = musicBenchBlock();
  std::vector<std::vector<float>> block = input;
  auto run = [&] {
    for (int c = 0; c < 2; ++c) {
      const float* in = input[c].data();
      float* out = block[c].data();
      for (int i = 0; i < kMusicBenchFrames; ++i)
        out[i] = filters[c].processSample(in[i]);
    }
  };
  for (int i = 0; i < kMusicBenchWarmUp; ++i)
    run();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(block[0].data());
  }
  reportMusicAllocations(state, before);
}
BENCHMARK(BM_StateVariableFilterBlock)
    ->Arg(dsp::LowPass)
    ->Arg(dsp::Bell)
    ->Unit(benchmark::kMicrosecond);

void BM_ModulatedDelayLineBlock(benchmark::State& state) {
  // The vibrato's capacity: 40 ms plus two samples.
  const int32_t length = kMusicBenchRate * 40 / 1000 + 2;
  std::vector<dsp::ModulatedDelayLine> lines(2,
                                             dsp::ModulatedDelayLine(length));
  for (auto& line : lines) {
    line.maximumDelaySamples = 0.02f * kMusicBenchRate;
    line.depthSamples = 0.01f * kMusicBenchRate;
    line.phaseIncrement = 2.0f / kMusicBenchRate;
  }
  const std::vector<std::vector<float>> input = musicBenchBlock();
  std::vector<std::vector<float>> block = input;
  auto run = [&] {
    for (int c = 0; c < 2; ++c) {
      dsp::ModulatedDelayLine& line = lines[c];
      const float* in = input[c].data();
      float* out = block[c].data();
      for (int i = 0; i < kMusicBenchFrames; ++i) {
        const float x = in[i];
        const float wet = line.line.readAtDelay(x, line.modulatedDelay());
        line.line.write(x);
        line.advancePhase();
        out[i] = 0.5f * (x + wet);
      }
    }
  };
  for (int i = 0; i < kMusicBenchWarmUp; ++i)
    run();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    run();
    benchmark::DoNotOptimize(block[0].data());
  }
  reportMusicAllocations(state, before);
}
BENCHMARK(BM_ModulatedDelayLineBlock)->Unit(benchmark::kMicrosecond);

std::vector<float> fftBenchInput(int n) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    x[i] = static_cast<float>(std::sin(0.01 * i) + 0.25 * std::cos(0.37 * i));
  return x;
}

void BM_RealFftPair(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  dsp::FFT<float> fft;
  fft.prepare(n);
  std::vector<float> x = fftBenchInput(n);
  std::vector<std::complex<float>> spectrum(static_cast<size_t>(n / 2 + 1));
  std::vector<float> back(static_cast<size_t>(n));
  for (int i = 0; i < kMusicBenchWarmUp; ++i) {
    fft.forwardReal(x.data(), spectrum.data());
    fft.inverseReal(spectrum.data(), back.data());
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    fft.forwardReal(x.data(), spectrum.data());
    fft.inverseReal(spectrum.data(), back.data());
    benchmark::DoNotOptimize(back.data());
  }
  reportMusicAllocations(state, before);
}
BENCHMARK(BM_RealFftPair)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(1000)
    ->Arg(4099)
    ->Unit(benchmark::kMicrosecond);

void BM_KissFftrPair(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  kiss_fftr_cfg forward = kiss_fftr_alloc(n, 0, nullptr, nullptr);
  kiss_fftr_cfg inverse = kiss_fftr_alloc(n, 1, nullptr, nullptr);
  std::vector<float> x = fftBenchInput(n);
  std::vector<kiss_fft_cpx> spectrum(static_cast<size_t>(n / 2 + 1));
  std::vector<float> back(static_cast<size_t>(n));
  const float scale = 1.0f / n;
  auto pair = [&] {
    kiss_fftr(forward, x.data(), spectrum.data());
    kiss_fftri(inverse, spectrum.data(), back.data());
    // kiss_fftri is unscaled; the front end's inverse carries 1/N.
    for (float& v : back)
      v *= scale;
  };
  for (int i = 0; i < kMusicBenchWarmUp; ++i)
    pair();
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    pair();
    benchmark::DoNotOptimize(back.data());
  }
  reportMusicAllocations(state, before);
  kiss_fftr_free(forward);
  kiss_fftr_free(inverse);
}
BENCHMARK(BM_KissFftrPair)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

}  // namespace
