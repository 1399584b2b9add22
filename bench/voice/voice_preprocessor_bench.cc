// The voice pre-processor per 10 ms, one render frame and one capture frame
// an iteration, beside speexdsp on the same frames in the same run:
//   BM_PrepModular/RATE  VXDefaultPreProcessImpl with AEC type 3 (AEC3X),
//       noise suppression mode 0 and gain control, at 16 and 48 kHz mono;
//   BM_PrepLive/RATE     the same with AEC type 8 (the AEC-live chain);
//   BM_PrepSpeex/RATE    speex_echo_cancellation followed by
//       speex_preprocess_run with its denoiser and AGC on.
// Each row reports erle_db (capture over output energy on the stretches
// where the echo is ten times the background, after 3 s, measured on one
// untimed pass over the whole signal), noise_only_db (the same on the
// stretches where the background dominates), us_per_10ms and
// allocs_per_frame (heap allocations per frame after warm-up; the goal for
// the pre-processor's frame paths is 0). The signals are the echo
// canceller's benchmark signals (bench/voice/aec_bench_signals.h) with the
// echo over the 60 ms, -10 dB path: espeak-ng far-end speech, its echo, plus
// -50 dBFS pink background as the capture.
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <stdint.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "bench/voice/aec_bench_signals.h"
#include "benchmark/benchmark.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/preprocess/voice_pre_processor.h"

namespace {

// The echo canceller's signals with the echo over the 60 ms path.
const aec_bench::Signals& PrepBenchSignalsFor(int rate) {
  return aec_bench::SignalsFor(rate, "d60");
}

nbr::NBRAudioFrame PrepBenchFrame(int rate) {
  nbr::NBRAudioFrame frame(7680 * sizeof(int16_t), nbr::NBRAudioFrame::kInt16);
  frame.set_sample_rate_hz(rate);
  frame.set_num_channels(1);
  frame.set_samples_per_channel(static_cast<size_t>(rate / 100));
  return frame;
}

std::unique_ptr<nbr::VXDefaultPreProcessImpl> PrepBenchMake(int type) {
  auto prep = std::make_unique<nbr::VXDefaultPreProcessImpl>();
  nbr::AecConfig aec = *prep->get_aec_config();
  aec.type = type;
  prep->set_aec_config(&aec);
  nbr::AnsConfig ans = *prep->get_ans_config();
  ans.mode = 0;
  prep->set_ans_config(&ans);
  prep->prep_initialize();
  return prep;
}

// One render frame and one capture frame of frame `f`; the capture result
// goes into `out` when given.
void PrepBenchStep(nbr::VXDefaultPreProcessImpl* prep,
                   const aec_bench::Signals& s,
                   size_t n,
                   size_t f,
                   nbr::NBRAudioFrame* render,
                   nbr::NBRAudioFrame* capture,
                   int16_t* out) {
  std::copy(s.far_i16.begin() + f * n, s.far_i16.begin() + (f + 1) * n,
            render->mutable_data());
  prep->prep_process_render_frame(render);
  std::copy(s.capture_i16.begin() + f * n, s.capture_i16.begin() + (f + 1) * n,
            capture->mutable_data());
  prep->prep_process_capture_frame(capture);
  if (out != nullptr)
    std::copy(capture->data(), capture->data() + n, out);
}

void RunPrep(benchmark::State& state, int type) {
  const int rate = static_cast<int>(state.range(0));
  const aec_bench::Signals& s = PrepBenchSignalsFor(rate);
  if (!s.ok) {
    state.SkipWithError(aec_bench::kSignalsMissing);
    return;
  }
  const size_t n = static_cast<size_t>(rate / 100);
  const size_t frames = s.capture.size() / n;
  nbr::NBRAudioFrame render = PrepBenchFrame(rate);
  nbr::NBRAudioFrame capture = PrepBenchFrame(rate);
  {
    // Quality pass over the whole signal, untimed.
    auto prep = PrepBenchMake(type);
    std::vector<int16_t> output(frames * n);
    for (size_t f = 0; f < frames; ++f)
      PrepBenchStep(prep.get(), s, n, f, &render, &capture, &output[f * n]);
    aec_bench::Quality(state, rate, s, output);
  }
  auto prep = PrepBenchMake(type);
  for (size_t f = 0; f < 300; ++f)  // warm-up
    PrepBenchStep(prep.get(), s, n, f, &render, &capture, nullptr);
  size_t f = 300;
  int64_t processed = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    PrepBenchStep(prep.get(), s, n, f, &render, &capture, nullptr);
    benchmark::DoNotOptimize(capture.data()[0]);
    f = f + 1 < frames ? f + 1 : 300;
    ++processed;
  }
  aec_bench::TimeCounters(state, processed,
                          vexo_bench::HeapAllocations() - before);
}

void BM_PrepModular(benchmark::State& state) {
  RunPrep(state, 3);
}

void BM_PrepLive(benchmark::State& state) {
  RunPrep(state, 8);
}

struct SpeexChain {
  SpeexEchoState* echo;
  SpeexPreprocessState* pre;
  explicit SpeexChain(int rate) {
    const int n = rate / 100;
    // A filter of 200 ms covers the 60 ms path.
    echo = speex_echo_state_init(n, rate / 5);
    speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &rate);
    pre = speex_preprocess_state_init(n, rate);
    int on = 1;
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_AGC, &on);
    speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
  }
  ~SpeexChain() {
    speex_preprocess_state_destroy(pre);
    speex_echo_state_destroy(echo);
  }
  void Step(const int16_t* far, const int16_t* near, int16_t* out) {
    speex_echo_cancellation(echo, near, far, out);
    speex_preprocess_run(pre, out);
  }
};

void BM_PrepSpeex(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const aec_bench::Signals& s = PrepBenchSignalsFor(rate);
  if (!s.ok) {
    state.SkipWithError(aec_bench::kSignalsMissing);
    return;
  }
  const size_t n = static_cast<size_t>(rate / 100);
  const size_t frames = s.capture.size() / n;
  {
    SpeexChain chain(rate);
    std::vector<int16_t> output(frames * n);
    for (size_t f = 0; f < frames; ++f)
      chain.Step(&s.far_i16[f * n], &s.capture_i16[f * n], &output[f * n]);
    aec_bench::Quality(state, rate, s, output);
  }
  SpeexChain chain(rate);
  std::vector<int16_t> out(n);
  for (size_t f = 0; f < 300; ++f)
    chain.Step(&s.far_i16[f * n], &s.capture_i16[f * n], out.data());
  size_t f = 300;
  int64_t processed = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    chain.Step(&s.far_i16[f * n], &s.capture_i16[f * n], out.data());
    benchmark::DoNotOptimize(out[0]);
    f = f + 1 < frames ? f + 1 : 300;
    ++processed;
  }
  aec_bench::TimeCounters(state, processed,
                          vexo_bench::HeapAllocations() - before);
}

BENCHMARK(BM_PrepModular)
    ->Arg(16000)
    ->Arg(48000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepLive)->Arg(16000)->Arg(48000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepSpeex)->Arg(16000)->Arg(48000)->Unit(benchmark::kMicrosecond);

}  // namespace
