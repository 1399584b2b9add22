// Voice primitives benchmark, fixed-point rows: nimbra::Resampler 48 <-> 16
// kHz beside soxr and speexdsp on the same 10 ms blocks, SplRealFft at 512
// points beside kiss_fftr, and the QMF pair at 32 kHz. Each row reports the
// heap allocations per block after warm-up (operator new; the resampler's
// per-call temporaries come from malloc, which the counter does not see).
#include <kiss_fftr.h>
#include <soxr.h>
#include <speex/speex_resampler.h>

#include <cmath>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "benchmark/benchmark.h"
#include "voice/signal/fixed_ratio_resampler.h"
#include "voice/signal/spl_real_fft.h"
#include "voice/signal/spl_resample.h"

namespace {

std::vector<int16_t> Tone(int rate, size_t n) {
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    v[i] = static_cast<int16_t>(8000 * std::sin(2 * M_PI * 997.0 * i / rate) +
                                3000 * std::sin(2 * M_PI * 3100.0 * i / rate));
  }
  return v;
}

void ReportAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before) /
      static_cast<double>(state.iterations()));
}

void BM_NimbraResampler(benchmark::State& state) {
  const int in_hz = static_cast<int>(state.range(0));
  const int out_hz = static_cast<int>(state.range(1));
  nimbra::Resampler r(in_hz, out_hz, 1);
  const auto in = Tone(in_hz, in_hz / 100);
  std::vector<int16_t> out(out_hz / 100);
  size_t len = 0;
  r.Push(in.data(), in.size(), out.data(), out.size(), &len);  // warm-up
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    r.Push(in.data(), in.size(), out.data(), out.size(), &len);
    benchmark::DoNotOptimize(out.data());
  }
  ReportAllocations(state, before);
}

void BM_SoxrResampler(benchmark::State& state) {
  const int in_hz = static_cast<int>(state.range(0));
  const int out_hz = static_cast<int>(state.range(1));
  const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t err = nullptr;
  soxr_t soxr = soxr_create(in_hz, out_hz, 1, &err, &io, &q, nullptr);
  const auto in = Tone(in_hz, in_hz / 100);
  std::vector<int16_t> out(out_hz / 100 + 64);
  size_t idone = 0, odone = 0;
  soxr_process(soxr, in.data(), in.size(), &idone, out.data(), out.size(),
               &odone);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    soxr_process(soxr, in.data(), in.size(), &idone, out.data(), out.size(),
                 &odone);
    benchmark::DoNotOptimize(out.data());
  }
  ReportAllocations(state, before);
  soxr_delete(soxr);
}

void BM_SpeexResampler(benchmark::State& state) {
  const int in_hz = static_cast<int>(state.range(0));
  const int out_hz = static_cast<int>(state.range(1));
  int err = 0;
  SpeexResamplerState* s = speex_resampler_init(
      1, in_hz, out_hz, SPEEX_RESAMPLER_QUALITY_VOIP, &err);
  const auto in = Tone(in_hz, in_hz / 100);
  std::vector<int16_t> out(out_hz / 100 + 64);
  spx_uint32_t in_len = in.size();
  spx_uint32_t out_len = out.size();
  speex_resampler_process_int(s, 0, in.data(), &in_len, out.data(), &out_len);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    in_len = in.size();
    out_len = out.size();
    speex_resampler_process_int(s, 0, in.data(), &in_len, out.data(), &out_len);
    benchmark::DoNotOptimize(out.data());
  }
  ReportAllocations(state, before);
  speex_resampler_destroy(s);
}

void BM_SplRealFft512(benchmark::State& state) {
  std::vector<size_t> ip(2 + 32, 0);
  std::vector<float> w(256);
  std::vector<float> block(512);
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<float>(std::sin(0.1 * i));
  }
  std::vector<float> a = block;
  nbr::SplRealFft(512, 1, a.data(), ip.data(), w.data());  // builds tables
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    a = block;
    nbr::SplRealFft(512, 1, a.data(), ip.data(), w.data());
    benchmark::DoNotOptimize(a.data());
  }
  ReportAllocations(state, before);
}

void BM_KissFftr512(benchmark::State& state) {
  kiss_fftr_cfg cfg = kiss_fftr_alloc(512, 0, nullptr, nullptr);
  std::vector<float> block(512);
  for (size_t i = 0; i < block.size(); ++i) {
    block[i] = static_cast<float>(std::sin(0.1 * i));
  }
  std::vector<kiss_fft_cpx> spectrum(257);
  kiss_fftr(cfg, block.data(), spectrum.data());
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    kiss_fftr(cfg, block.data(), spectrum.data());
    benchmark::DoNotOptimize(spectrum.data());
  }
  ReportAllocations(state, before);
  kiss_fftr_free(cfg);
}

// One 10 ms block at 32 kHz split into its two bands and merged again.
void BM_Qmf32k(benchmark::State& state) {
  const auto in = Tone(32000, 320);
  std::vector<int16_t> low(160), high(160), out(320);
  int32_t a1[6] = {}, a2[6] = {}, s1[6] = {}, s2[6] = {};
  nbr::SplQmfAnalysis(in.data(), 320, low.data(), high.data(), a1, a2);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    nbr::SplQmfAnalysis(in.data(), 320, low.data(), high.data(), a1, a2);
    nbr::SplQmfSynthesis(low.data(), high.data(), 160, out.data(), s1, s2);
    benchmark::DoNotOptimize(out.data());
  }
  ReportAllocations(state, before);
}

}  // namespace

BENCHMARK(BM_NimbraResampler)->Args({48000, 16000})->Args({16000, 48000});
BENCHMARK(BM_SoxrResampler)->Args({48000, 16000})->Args({16000, 48000});
BENCHMARK(BM_SpeexResampler)->Args({48000, 16000})->Args({16000, 48000});
BENCHMARK(BM_SplRealFft512);
BENCHMARK(BM_KissFftr512);
BENCHMARK(BM_Qmf32k);
