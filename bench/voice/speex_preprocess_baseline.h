// speexdsp's preprocessor as the baseline of the capture chain's
// benchmarks: one 10 ms frame per iteration over a looped signal, with only
// the given features on; reports heap allocations per frame.
#ifndef BENCH_VOICE_SPEEX_PREPROCESS_BASELINE_H_
#define BENCH_VOICE_SPEEX_PREPROCESS_BASELINE_H_

#include <benchmark/benchmark.h>
#include <speex/speex_preprocess.h>
#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <vector>

#include "bench/common/allocation_counter.h"

namespace vexo_bench {

// `signal` holds `frames` frames of rate / 100 samples.
inline void RunSpeexPreprocess(benchmark::State& state,
                               int rate,
                               const std::vector<int16_t>& signal,
                               size_t frames,
                               bool agc,
                               bool denoise) {
  const size_t frame = static_cast<size_t>(rate / 100);
  SpeexPreprocessState* st =
      speex_preprocess_state_init(static_cast<int>(frame), rate);
  int agc_on = agc ? 1 : 0;
  int denoise_on = denoise ? 1 : 0;
  int off = 0;
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_AGC, &agc_on);
  // The VAD is off by default (setting it only warns).
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DENOISE, &denoise_on);
  speex_preprocess_ctl(st, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  std::vector<spx_int16_t> work(frame);
  for (size_t f = 0; f < frames; ++f) {  // warm-up
    std::copy(signal.begin() + f * frame, signal.begin() + (f + 1) * frame,
              work.begin());
    speex_preprocess_run(st, work.data());
  }
  size_t f = 0;
  int64_t processed = 0;
  const uint64_t before = HeapAllocations();
  for (auto _ : state) {
    std::copy(signal.begin() + f * frame, signal.begin() + (f + 1) * frame,
              work.begin());
    speex_preprocess_run(st, work.data());
    benchmark::DoNotOptimize(work[0]);
    f = (f + 1) % frames;
    ++processed;
  }
  const uint64_t allocations = HeapAllocations() - before;
  speex_preprocess_state_destroy(st);
  state.SetItemsProcessed(processed);
  state.counters["allocs_per_frame"] =
      processed ? static_cast<double>(allocations) / processed : 0;
}

}  // namespace vexo_bench

#endif  // BENCH_VOICE_SPEEX_PREPROCESS_BASELINE_H_
