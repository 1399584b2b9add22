// The voice pre-processor per 10 ms, one render frame and one capture frame
// an iteration, beside speexdsp on the same frames in the same run:
//   BM_PrepModular/RATE  VXDefaultPreProcessImpl with AEC type 3 (AEC3X),
//       noise suppression mode 0 and gain control, at 16 and 48 kHz mono;
//   BM_PrepLive/RATE     the same with AEC type 8 (the AEC-live chain);
//   BM_PrepSpeex/RATE    speex_echo_cancellation followed by
//       speex_preprocess_run with its denoiser and AGC on.
// Each row reports erle_db (capture over output energy on the stretches
// where the echo is ten times the background, after 3 s, measured on one
// untimed pass over the whole signal) and allocs_per_frame (heap
// allocations per frame after warm-up; the goal for the pre-processor's
// frame paths is 0). The signals are the echo canceller's
// (make_aec_signals.sh, made once per run into a temporary folder):
// espeak-ng far-end speech, its echo over the 60 ms, -10 dB path, plus
// -50 dBFS pink background as the capture.
#include <math.h>
#include <speex/speex_echo.h>
#include <speex/speex_preprocess.h>
#include <stdint.h>
#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "benchmark/benchmark.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/preprocess/voice_pre_processor.h"

namespace {

struct PrepBenchSignals {
  bool ok = false;
  std::vector<int16_t> far;
  std::vector<int16_t> echo;
  std::vector<int16_t> background;
  std::vector<int16_t> capture;
};

std::vector<int16_t> PrepBenchRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  std::vector<char> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint16_t lo = static_cast<unsigned char>(bytes[2 * i]);
    const uint16_t hi = static_cast<unsigned char>(bytes[2 * i + 1]);
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(lo | hi << 8));
  }
  return out;
}

const PrepBenchSignals& PrepBenchSignalsFor(int rate) {
  static std::map<int, PrepBenchSignals> signals;
  static bool made = false;
  if (!made) {
    made = true;
    char folder[] = "/tmp/voice_preprocessor_bench_XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      const std::string cmd = std::string("sh '" VEXO_TEST_DATA_DIR
                                          "/voice/make_aec_signals.sh' '") +
                              folder + "' > '" + folder + "/make.log' 2>&1";
      const bool made_ok = system(cmd.c_str()) == 0;
      for (int r : {16000, 48000}) {
        PrepBenchSignals& s = signals[r];
        const std::string suffix = "_" + std::to_string(r) + ".s16";
        const std::string base = std::string(folder) + "/";
        s.far = PrepBenchRead(base + "far_speech" + suffix);
        s.echo = PrepBenchRead(base + "echo_speech_d60" + suffix);
        s.background = PrepBenchRead(base + "background" + suffix);
        s.capture.resize(s.echo.size());
        for (size_t i = 0; i < s.capture.size() && i < s.background.size();
             ++i) {
          s.capture[i] = static_cast<int16_t>(
              std::clamp<int32_t>(s.echo[i] + s.background[i], -32768, 32767));
        }
        s.ok = made_ok && !s.far.empty() && s.far.size() == s.capture.size();
      }
      const std::string rm = std::string("rm -rf '") + folder + "'";
      (void)system(rm.c_str());
    }
  }
  return signals[rate];
}

double PrepBenchErle(int rate,
                     const PrepBenchSignals& s,
                     const std::vector<int16_t>& output) {
  const size_t frame = static_cast<size_t>(rate / 100);
  double in = 0.0, out = 0.0;
  const size_t frames = std::min(s.capture.size(), output.size()) / frame;
  for (size_t f = 300; f < frames; ++f) {
    double e = 0.0, b = 0.0, fi = 0.0, fo = 0.0;
    for (size_t i = f * frame; i < (f + 1) * frame; ++i) {
      e += static_cast<double>(s.echo[i]) * s.echo[i];
      b += static_cast<double>(s.background[i]) * s.background[i];
      fi += static_cast<double>(s.capture[i]) * s.capture[i];
      fo += static_cast<double>(output[i]) * output[i];
    }
    if (e > 10.0 * b) {
      in += fi;
      out += fo;
    }
  }
  return 10.0 * log10(std::max(in, 1e-9) / std::max(out, 1e-9));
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
                   const PrepBenchSignals& s,
                   size_t n,
                   size_t f,
                   nbr::NBRAudioFrame* render,
                   nbr::NBRAudioFrame* capture,
                   int16_t* out) {
  std::copy(s.far.begin() + f * n, s.far.begin() + (f + 1) * n,
            render->mutable_data());
  prep->prep_process_render_frame(render);
  std::copy(s.capture.begin() + f * n, s.capture.begin() + (f + 1) * n,
            capture->mutable_data());
  prep->prep_process_capture_frame(capture);
  if (out != nullptr)
    std::copy(capture->data(), capture->data() + n, out);
}

void RunPrep(benchmark::State& state, int type) {
  const int rate = static_cast<int>(state.range(0));
  const PrepBenchSignals& s = PrepBenchSignalsFor(rate);
  if (!s.ok) {
    state.SkipWithError("make_aec_signals.sh failed (espeak-ng, sox, numpy)");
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
    state.counters["erle_db"] = PrepBenchErle(rate, s, output);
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
  const uint64_t allocations = vexo_bench::HeapAllocations() - before;
  state.SetItemsProcessed(processed);
  state.counters["allocs_per_frame"] =
      processed ? static_cast<double>(allocations) / processed : 0.0;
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
  const PrepBenchSignals& s = PrepBenchSignalsFor(rate);
  if (!s.ok) {
    state.SkipWithError("make_aec_signals.sh failed (espeak-ng, sox, numpy)");
    return;
  }
  const size_t n = static_cast<size_t>(rate / 100);
  const size_t frames = s.capture.size() / n;
  {
    SpeexChain chain(rate);
    std::vector<int16_t> output(frames * n);
    for (size_t f = 0; f < frames; ++f)
      chain.Step(&s.far[f * n], &s.capture[f * n], &output[f * n]);
    state.counters["erle_db"] = PrepBenchErle(rate, s, output);
  }
  SpeexChain chain(rate);
  std::vector<int16_t> out(n);
  for (size_t f = 0; f < 300; ++f)
    chain.Step(&s.far[f * n], &s.capture[f * n], out.data());
  size_t f = 300;
  int64_t processed = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    chain.Step(&s.far[f * n], &s.capture[f * n], out.data());
    benchmark::DoNotOptimize(out[0]);
    f = f + 1 < frames ? f + 1 : 300;
    ++processed;
  }
  const uint64_t allocations = vexo_bench::HeapAllocations() - before;
  state.SetItemsProcessed(processed);
  state.counters["allocs_per_frame"] =
      processed ? static_cast<double>(allocations) / processed : 0.0;
}

BENCHMARK(BM_PrepModular)
    ->Arg(16000)
    ->Arg(48000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepLive)->Arg(16000)->Arg(48000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrepSpeex)->Arg(16000)->Arg(48000)->Unit(benchmark::kMicrosecond);

}  // namespace
