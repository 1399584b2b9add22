// The AEC3 canceller's benchmark: time per 10 ms of AudioProcessor (the
// main reference's FeedRender, CheckSaturation and ProcessCapture, with the
// echo suppressor at level 2, the classic noise suppressor and the activity
// detector on; rows with the detector off follow) at 16 and 48 kHz, beside
// speexdsp's echo canceller with a 200 ms tail followed by its preprocessor's
// denoiser, in the same run and on the same frames.
//
// The signals are the quality tests' (tests/data/voice/make_aec_signals.sh,
// made once per run into a temporary folder): far-end espeak-ng speech, its
// echo over the 8 ms, -10 dB path and -50 dBFS pink background noise as the
// capture. Each row first runs the 14 s once (the warm-up) and reports:
//   erle_db         echo reduction over the frames after 3 s whose echo
//                   stands 10 dB above the background;
//   noise_only_db   attenuation of the frames after 3 s where the echo is
//                   10 dB below the background (noise only);
//   allocs_per_frame heap allocations per timed frame (goal 0);
//   us_per_10ms     time per 10 ms frame.
// The timed loop then repeats the frames, continuing the same state. The
// band splitting of the capture buffers is done before the loop (it belongs
// to the pre-processor); the loop copies the split bands in.
#include <math.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "bench/voice/aec_bench_signals.h"
#include "benchmark/benchmark.h"
#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/audio_processor.h"
#include "voice/common/voice_audio_buffer.h"

namespace {

void BM_AecxAudioProcessor(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const aec_bench::Signals& s = aec_bench::SignalsFor(rate);
  if (!s.ok) {
    state.SkipWithError(aec_bench::kSignalsMissing);
    return;
  }
  const size_t frame = static_cast<size_t>(rate / 100);
  const size_t bands = frame / 160;
  const size_t frames = s.capture.size() / frame;
  nbr::AudioProcessor ap(nbr::AecxConfig(), rate);
  ap.SetEchoSuppressionLevel(2);
  ap.SetNoiseSuppressionEnabled(true);
  ap.SetNoiseSuppressionLevel(2);
  ap.SetVadEnabled(state.range(1) != 0);
  nbr::VoiceAudioBuffer render(frame, 1, frame, 1, frame);
  nbr::VoiceAudioBuffer capture(frame, 1, frame, 1, frame);

  // The warm-up: one pass over the signals, splitting and merging the
  // bands, keeping the split bands for the timed loop.
  std::vector<float> output(s.capture.size(), 0.0f);
  std::vector<float> far_bands(s.far.size()), capture_bands(s.capture.size());
  for (size_t f = 0; f < frames; ++f) {
    const float* x = s.far.data() + f * frame;
    const float* y = s.capture.data() + f * frame;
    render.LoadFloatChannels(&x);
    capture.LoadFloatChannels(&y);
    if (bands > 1) {
      render.SplitBands();
      capture.SplitBands();
    }
    for (size_t b = 0; b < bands; ++b) {
      std::copy(render.BandsOfChannelF(0)[b],
                render.BandsOfChannelF(0)[b] + 160,
                far_bands.begin() + f * frame + b * 160);
      std::copy(capture.BandsOfChannelF(0)[b],
                capture.BandsOfChannelF(0)[b] + 160,
                capture_bands.begin() + f * frame + b * 160);
    }
    ap.FeedRender(render, false);
    ap.CheckSaturation(capture);
    ap.ProcessCapture(&capture, false, true, false, false);
    if (bands > 1)
      capture.MergeBands();
    std::copy(capture.FullBandF()[0], capture.FullBandF()[0] + frame,
              output.begin() + f * frame);
  }
  // The stage's delay: 352 samples of each 16 kHz band.
  const size_t delay = 352 * bands;
  output.erase(output.begin(), output.begin() + delay);
  aec_bench::Quality(state, rate, s, output);

  size_t f = 0;
  int64_t processed = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    const size_t at = f * frame;
    for (size_t b = 0; b < bands; ++b) {
      std::copy(far_bands.begin() + at + b * 160,
                far_bands.begin() + at + (b + 1) * 160,
                render.BandsOfChannelF(0)[b]);
      std::copy(capture_bands.begin() + at + b * 160,
                capture_bands.begin() + at + (b + 1) * 160,
                capture.BandsOfChannelF(0)[b]);
    }
    std::copy(s.capture.begin() + at, s.capture.begin() + at + frame,
              capture.FullBandF()[0]);
    ap.FeedRender(render, false);
    ap.CheckSaturation(capture);
    ap.ProcessCapture(&capture, false, true, false, false);
    benchmark::DoNotOptimize(capture.BandsOfChannelF(0)[0][0]);
    f = (f + 1) % frames;
    ++processed;
  }
  aec_bench::TimeCounters(state, processed,
                          vexo_bench::HeapAllocations() - before);
}

void BM_SpeexEchoDenoise(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const aec_bench::Signals& s = aec_bench::SignalsFor(rate);
  if (!s.ok) {
    state.SkipWithError(aec_bench::kSignalsMissing);
    return;
  }
  const size_t frame = static_cast<size_t>(rate / 100);
  const size_t frames = s.capture.size() / frame;
  const std::vector<int16_t>& far = s.far_i16;
  const std::vector<int16_t>& capture = s.capture_i16;
  SpeexEchoState* echo =
      speex_echo_state_init(static_cast<int>(frame), rate / 5);  // 200 ms
  int sampling_rate = rate;
  speex_echo_ctl(echo, SPEEX_ECHO_SET_SAMPLING_RATE, &sampling_rate);
  SpeexPreprocessState* pre =
      speex_preprocess_state_init(static_cast<int>(frame), rate);
  int on = 1, off = 0;
  speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DENOISE, &on);
  speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_AGC, &off);
  speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_DEREVERB, &off);
  speex_preprocess_ctl(pre, SPEEX_PREPROCESS_SET_ECHO_STATE, echo);
  std::vector<spx_int16_t> out(frame);
  std::vector<float> output(capture.size(), 0.0f);
  for (size_t f = 0; f < frames; ++f) {
    speex_echo_cancellation(echo, capture.data() + f * frame,
                            far.data() + f * frame, out.data());
    speex_preprocess_run(pre, out.data());
    std::copy(out.begin(), out.end(), output.begin() + f * frame);
  }
  aec_bench::Quality(state, rate, s, output);

  size_t f = 0;
  int64_t processed = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    speex_echo_cancellation(echo, capture.data() + f * frame,
                            far.data() + f * frame, out.data());
    speex_preprocess_run(pre, out.data());
    benchmark::DoNotOptimize(out[0]);
    f = (f + 1) % frames;
    ++processed;
  }
  aec_bench::TimeCounters(state, processed,
                          vexo_bench::HeapAllocations() - before);
  speex_preprocess_state_destroy(pre);
  speex_echo_state_destroy(echo);
}

// Second argument: the activity detector on (1) or off (0).
BENCHMARK(BM_AecxAudioProcessor)
    ->Args({16000, 1})
    ->Args({48000, 1})
    ->Args({16000, 0})
    ->Args({48000, 0});
BENCHMARK(BM_SpeexEchoDenoise)->Arg(16000)->Arg(48000);

}  // namespace
