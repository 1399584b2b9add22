// Rows of the voice primitives benchmark for the detectors, the neural
// speech model and the STFT objects: nanoseconds per 10 ms block (or per
// transform) and heap allocations per block after warm-up (expected 0).
//   - FrameVad at 16 kHz beside speexdsp's preprocessor with only its VAD
//     on, over the same frames in the same run;
//   - SpeechNetModel per frame (a seeded random weight table);
//   - the STFT class's real FFT at 512 points beside kiss_fftr alone, and the
//     analyser and synthesiser at 512 points, hop 128.
// Links into voice_primitives_bench with voice, kissfft-float and speexdsp.
#include <benchmark/benchmark.h>
#include <kissfft/kiss_fftr.h>
#include <speex/speex_preprocess.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "voice/effects/stft_frames.h"
#include "voice/vad/frame_vad.h"
#include "voice/vad/speech_net_model.h"

namespace {

constexpr int kNetBenchRate = 16000;
constexpr size_t kNetBenchBlock = 160;
constexpr size_t kNetBenchBlocks = 100;

// One second of a voiced sound with pauses and noise, in 10 ms blocks.
const std::vector<int16_t>& NetBenchFrames() {
  static const std::vector<int16_t> frames = [] {
    std::mt19937 rng(76);
    std::normal_distribution<double> noise(0.0, 200.0);
    std::vector<int16_t> s(kNetBenchBlock * kNetBenchBlocks);
    for (size_t i = 0; i < s.size(); ++i) {
      const bool voiced = (i / (kNetBenchBlock * 20)) % 2 == 0;
      const double phase = std::fmod(140.0 * i / kNetBenchRate, 1.0);
      const double v =
          (voiced ? 9000.0 * (2.0 * phase - 1.0) : 0.0) + noise(rng);
      s[i] = static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
    }
    return s;
  }();
  return frames;
}

void NetBenchAllocations(benchmark::State& state, uint64_t before) {
  state.counters["allocs_per_block"] = benchmark::Counter(
      static_cast<double>(vexo_bench::HeapAllocations() - before),
      benchmark::Counter::kAvgIterations);
}

void BM_FrameVad16k(benchmark::State& state) {
  const std::vector<int16_t>& frames = NetBenchFrames();
  nbr::FrameVad* vad = nbr::FrameVad::Create();
  nbr::FrameVad::Init(vad);
  nbr::FrameVad::SetMode(vad, 3);
  size_t block = 0;
  int speech = 0;
  for (int i = 0; i < 10; ++i) {  // warm-up
    nbr::FrameVad::Process(vad, kNetBenchRate, &frames[0], kNetBenchBlock);
  }
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    speech += nbr::FrameVad::Process(
        vad, kNetBenchRate, &frames[block * kNetBenchBlock], kNetBenchBlock);
    block = (block + 1) % kNetBenchBlocks;
  }
  NetBenchAllocations(state, before);
  benchmark::DoNotOptimize(speech);
  nbr::FrameVad::Free(vad);
}
BENCHMARK(BM_FrameVad16k);

void BM_SpeexPreprocessVadOnly16k(benchmark::State& state) {
  const std::vector<int16_t>& frames = NetBenchFrames();
  SpeexPreprocessState* st = speex_preprocess_state_init(
      static_cast<int>(kNetBenchBlock), kNetBenchRate);
  int on = 1;
  int off = 0;
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_VAD, &on);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &off);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, &off);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  std::vector<int16_t> work(kNetBenchBlock);
  size_t block = 0;
  int speech = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    std::copy(&frames[block * kNetBenchBlock],
              &frames[block * kNetBenchBlock] + kNetBenchBlock, work.begin());
    speech += speex_preprocess_run(st, work.data());
    block = (block + 1) % kNetBenchBlocks;
  }
  NetBenchAllocations(state, before);
  benchmark::DoNotOptimize(speech);
  speex_preprocess_state_destroy(st);
}
BENCHMARK(BM_SpeexPreprocessVadOnly16k);

void BM_SpeechNetModelFrame(benchmark::State& state) {
  std::vector<uint8_t> table(nbr::SpeechNetTable::kFileSize);
  const uint8_t header[8] = {'V', 'S', 'N', 'W', 1, 0, 0, 0};
  std::copy(header, header + 8, table.begin());
  std::mt19937 rng(7);
  for (size_t i = 8; i < table.size(); ++i) {
    table[i] = static_cast<uint8_t>(rng());
  }
  nbr::LoadSpeechNetWeightsFromMemory(table.data(), table.size());
  nbr::SpeechNetModel* model = nbr::SpeechNetModel::Create();
  nbr::SetSpeechNetLevel(model, static_cast<int>(state.range(0)));
  std::vector<std::vector<float>> spectra(
      16, std::vector<float>(nbr::kSpeechNetBins));
  std::uniform_real_distribution<float> amp(10.0f, 3000.0f);
  for (auto& s : spectra) {
    for (float& p : s) {
      const float a = amp(rng);
      p = a * a;
    }
  }
  size_t frame = 0;
  float sum = 0.0f;
  sum += nbr::ComputeSpeechProbability(model, spectra[0].data());
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    sum += nbr::ComputeSpeechProbability(model, spectra[frame].data());
    frame = (frame + 1) % spectra.size();
  }
  NetBenchAllocations(state, before);
  benchmark::DoNotOptimize(sum);
  nbr::SpeechNetModel::Destroy(model);
  nbr::UnloadSpeechNetWeights();
}
BENCHMARK(BM_SpeechNetModelFrame)->Arg(0)->Arg(3);

std::vector<float> NetBenchSignal(size_t n) {
  std::vector<float> x(n);
  for (size_t i = 0; i < n; ++i) {
    x[i] = std::sin(0.05f * static_cast<float>(i)) +
           0.25f * std::sin(0.61f * static_cast<float>(i));
  }
  return x;
}

void BM_StftRealFft512(benchmark::State& state) {
  nbr::FftObject* fft = nbr::fft_object_create(nullptr, 512, 0);
  const std::vector<float> in = NetBenchSignal(512);
  std::vector<float> out(2 * 257);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    nbr::fft_object_run(fft, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  NetBenchAllocations(state, before);
  nbr::fft_object_free(fft);
}
BENCHMARK(BM_StftRealFft512);

void BM_KissFftrAlone512(benchmark::State& state) {
  kiss_fftr_cfg cfg = kiss_fftr_alloc(512, 0, nullptr, nullptr);
  const std::vector<float> in = NetBenchSignal(512);
  std::vector<kiss_fft_cpx> out(257);
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    kiss_fftr(cfg, in.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  NetBenchAllocations(state, before);
  kiss_fftr_free(cfg);
}
BENCHMARK(BM_KissFftrAlone512);

std::vector<float> NetBenchHann(size_t n) {
  std::vector<float> w(n);
  for (size_t i = 0; i < n; ++i) {
    w[i] = 0.5f - 0.5f * std::cos(6.2831853f * (i + 0.5f) / n);
  }
  return w;
}

void BM_StftAnalyzer512Hop128(benchmark::State& state) {
  const std::vector<float> window = NetBenchHann(512);
  nbr::StftAnalyzer* a =
      nbr::stft_analyzer_create(1, 512, window.data(), 512, nullptr);
  const std::vector<float> in = NetBenchSignal(128 * 16);
  std::vector<float> spectrum(2 * 257);
  size_t hop = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    nbr::stft_analyzer_process_mono(a, &in[hop * 128], 128, spectrum.data());
    hop = (hop + 1) % 16;
    benchmark::DoNotOptimize(spectrum.data());
  }
  NetBenchAllocations(state, before);
  nbr::stft_analyzer_free(a);
}
BENCHMARK(BM_StftAnalyzer512Hop128);

void BM_StftSynthesizer512Hop128(benchmark::State& state) {
  const std::vector<float> window = NetBenchHann(512);
  nbr::StftAnalyzer* a =
      nbr::stft_analyzer_create(1, 512, window.data(), 512, nullptr);
  nbr::StftSynthesizer* s =
      nbr::stft_synthesizer_create(1, 512, window.data(), 512, nullptr);
  nbr::stft_synthesizer_set_scale(
      s, nbr::stft_window_gain(window.data(), 512, window.data(), 512, 128));
  const std::vector<float> in = NetBenchSignal(512);
  std::vector<float> spectrum(2 * 257);
  nbr::stft_analyzer_process_mono(a, in.data(), 512, spectrum.data());
  std::vector<float> out(129);
  const float* spectra[] = {spectrum.data()};
  float* outputs[] = {out.data()};
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    nbr::stft_synthesizer_process(s, spectra, outputs, 128);
    benchmark::DoNotOptimize(out.data());
  }
  NetBenchAllocations(state, before);
  nbr::stft_analyzer_free(a);
  nbr::stft_synthesizer_free(s);
}
BENCHMARK(BM_StftSynthesizer512Hop128);

}  // namespace
