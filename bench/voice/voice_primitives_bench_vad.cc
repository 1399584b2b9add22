// Rows of the voice primitives benchmark: the voice activity detector at
// 16 kHz beside speexdsp's preprocessor with only its VAD on, over the same
// 10 ms frames in the same run. Time is per 10 ms block; "allocs_per_block"
// counts heap allocations after a warm-up (expected 0); "voice_share" is the
// share of blocks each detector calls voice (probability above 0.5 for ours).
#include <math.h>
#include <speex/speex_preprocess.h>
#include <stdint.h>

#include <algorithm>
#include <random>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "benchmark/benchmark.h"
#include "voice/vad/voice_activity_detector.h"

namespace {

constexpr int kVadBenchRate = 16000;
constexpr size_t kVadBenchBlock = 160;
constexpr size_t kVadBenchBlocks = 300;  // 3 s

// 300 ms of a vowel (a 140 Hz buzz through a 600 Hz resonance), then 300 ms
// of quiet noise, repeated.
const std::vector<int16_t>& VadBenchFrames() {
  static const std::vector<int16_t> frames = [] {
    std::vector<int16_t> x(kVadBenchBlock * kVadBenchBlocks);
    std::mt19937 rng(5);
    std::normal_distribution<double> noise(0.0, 300.0);
    const double theta = 2.0 * 3.14159265358979 * 600.0 / kVadBenchRate;
    double y1 = 0.0;
    double y2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
      const bool voiced = (i / 4800) % 2 == 0;
      const double phase = fmod(140.0 * i / kVadBenchRate, 1.0);
      const double buzz = voiced ? 2.0 * phase - 1.0 : 0.0;
      const double y = buzz + 2.0 * 0.97 * cos(theta) * y1 - 0.97 * 0.97 * y2;
      y2 = y1;
      y1 = y;
      x[i] = static_cast<int16_t>(
          lrint(std::clamp(600.0 * y + noise(rng), -32768.0, 32767.0)));
    }
    return x;
  }();
  return frames;
}

void BM_VoiceActivityDetector16k(benchmark::State& state) {
  const std::vector<int16_t>& frames = VadBenchFrames();
  nbr::VoiceActivityDetector vad;
  for (size_t b = 0; b < kVadBenchBlocks; ++b)  // warm-up
    vad.AnalyzeChunk(frames.data() + b * kVadBenchBlock, kVadBenchBlock,
                     kVadBenchRate);
  size_t block = 0;
  int64_t blocks = 0;
  int64_t voiced = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    vad.AnalyzeChunk(frames.data() + block * kVadBenchBlock, kVadBenchBlock,
                     kVadBenchRate);
    for (double p : vad.chunkwise_voice_probabilities())
      voiced += p > 0.5;
    benchmark::DoNotOptimize(vad.last_voice_probability());
    block = (block + 1) % kVadBenchBlocks;
    ++blocks;
  }
  const uint64_t allocations = vexo_bench::HeapAllocations() - before;
  state.SetItemsProcessed(blocks);
  state.counters["allocs_per_block"] =
      blocks ? static_cast<double>(allocations) / blocks : 0;
  state.counters["voice_share"] =
      blocks ? static_cast<double>(voiced) / blocks : 0;
}
BENCHMARK(BM_VoiceActivityDetector16k);

void BM_SpeexPreprocessVad16k(benchmark::State& state) {
  const std::vector<int16_t>& frames = VadBenchFrames();
  SpeexPreprocessState* st =
      speex_preprocess_state_init(kVadBenchBlock, kVadBenchRate);
  int on = 1;
  int off = 0;
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_VAD, &on);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &off);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, &off);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  std::vector<spx_int16_t> work(kVadBenchBlock);
  for (size_t b = 0; b < kVadBenchBlocks; ++b) {  // warm-up
    work.assign(frames.begin() + b * kVadBenchBlock,
                frames.begin() + (b + 1) * kVadBenchBlock);
    speex_preprocess_run(st, work.data());
  }
  size_t block = 0;
  int64_t blocks = 0;
  int64_t voiced = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    // The preprocessor works in place: each block starts from the frames.
    std::copy(frames.begin() + block * kVadBenchBlock,
              frames.begin() + (block + 1) * kVadBenchBlock, work.begin());
    voiced += speex_preprocess_run(st, work.data()) != 0;
    block = (block + 1) % kVadBenchBlocks;
    ++blocks;
  }
  const uint64_t allocations = vexo_bench::HeapAllocations() - before;
  speex_preprocess_state_destroy(st);
  state.SetItemsProcessed(blocks);
  state.counters["allocs_per_block"] =
      blocks ? static_cast<double>(allocations) / blocks : 0;
  state.counters["voice_share"] =
      blocks ? static_cast<double>(voiced) / blocks : 0;
}
BENCHMARK(BM_SpeexPreprocessVad16k);

}  // namespace
