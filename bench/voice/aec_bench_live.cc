// The live echo canceller's rows of aec_bench, in the same run as the AEC3
// rows and speexdsp's echo canceller:
//   BM_VAAecLive/RATE/NEURAL  time per 10 ms of VAAecLiveImpl (render feed
//       and capture chain: VexoAEC at level 2 with its noise suppressor
//       stage at level 3, the speech leveler, and with NEURAL 1 the neural
//       suppressor on a seeded random weight table) at 16 and 48 kHz, with
//       erle_db and noise_only_db as the AEC3 rows define them (the leveler
//       is on, so its gain counts against both), and heap allocations per
//       frame (the goal: only the neural suppressor's result vector);
//   BM_DenoiserNetwork/CACHED  the denoiser network alone for one frame:
//       CACHED 1 on the floats converted once at load (the library's form),
//       CACHED 0 converting the 20,855 int8 weights on every call first;
//   BM_LiveSpeexPreprocess/RATE  speexdsp's preprocessor (denoiser and
//       AGC) on the same capture, the peer of the suppressor and leveler.
// The signals are the quality tests' (make_aec_signals.sh, made once per
// run into a temporary folder): far-end espeak-ng speech, its echo over the
// 8 ms, -10 dB path plus -50 dBFS pink background as the capture.
#include <math.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "bench/voice/speex_preprocess_baseline.h"
#include "benchmark/benchmark.h"
#include "voice/aec/live/va_aeclive_impl.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"
#include "voice/ns/denoiser_network.h"

namespace {

struct LiveBenchSignals {
  bool ok = false;
  std::vector<int16_t> far;
  std::vector<int16_t> echo;
  std::vector<int16_t> background;
  std::vector<int16_t> capture;
};

std::vector<int16_t> LiveBenchRead(const std::string& path) {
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

const LiveBenchSignals& LiveBenchSignalsFor(int rate) {
  static std::map<int, LiveBenchSignals> signals;
  static bool made = false;
  if (!made) {
    made = true;
    char folder[] = "/tmp/aec_bench_live_XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      const std::string cmd = std::string("sh '" VEXO_TEST_DATA_DIR
                                          "/voice/make_aec_signals.sh' '") +
                              folder + "' > '" + folder + "/make.log' 2>&1";
      const bool made_ok = system(cmd.c_str()) == 0;
      for (int r : {16000, 48000}) {
        LiveBenchSignals& s = signals[r];
        const std::string suffix = "_" + std::to_string(r) + ".s16";
        const std::string base = std::string(folder) + "/";
        s.far = LiveBenchRead(base + "far_speech" + suffix);
        s.echo = LiveBenchRead(base + "echo_speech_d8" + suffix);
        s.background = LiveBenchRead(base + "background" + suffix);
        s.capture.resize(s.echo.size());
        for (size_t i = 0; i < s.capture.size() && i < s.background.size();
             ++i) {
          const int32_t v = s.echo[i] + s.background[i];
          s.capture[i] = static_cast<int16_t>(
              std::min<int32_t>(32767, std::max<int32_t>(-32768, v)));
        }
        s.ok = made_ok && !s.far.empty() && s.far.size() == s.capture.size();
      }
      const std::string rm = std::string("rm -rf '") + folder + "'";
      (void)system(rm.c_str());
    }
  }
  return signals[rate];
}

double LiveBenchDb(double a, double b) {
  return 10.0 * log10(std::max(a, 1e-9) / std::max(b, 1e-9));
}

void LiveBenchQuality(benchmark::State& state,
                      int rate,
                      const LiveBenchSignals& s,
                      const std::vector<int16_t>& output) {
  const size_t frame = static_cast<size_t>(rate / 100);
  double echo_in = 0.0, echo_out = 0.0, noise_in = 0.0, noise_out = 0.0;
  const size_t frames = s.capture.size() / frame;
  for (size_t f = 300; f < frames; ++f) {
    double e = 0.0, b = 0.0, in = 0.0, out = 0.0;
    for (size_t i = f * frame; i < (f + 1) * frame; ++i) {
      e += static_cast<double>(s.echo[i]) * s.echo[i];
      b += static_cast<double>(s.background[i]) * s.background[i];
      in += static_cast<double>(s.capture[i]) * s.capture[i];
      out += static_cast<double>(output[i]) * output[i];
    }
    if (e > 10.0 * b) {
      echo_in += in;
      echo_out += out;
    } else if (10.0 * e < b) {
      noise_in += in;
      noise_out += out;
    }
  }
  state.counters["erle_db"] = LiveBenchDb(echo_in, echo_out);
  state.counters["noise_only_db"] = LiveBenchDb(noise_in, noise_out);
}

void LiveBenchTimeCounters(benchmark::State& state,
                           int64_t processed,
                           uint64_t allocations) {
  state.SetItemsProcessed(processed);
  state.counters["allocs_per_frame"] =
      processed ? static_cast<double>(allocations) / processed : 0.0;
  state.counters["us_per_10ms"] = benchmark::Counter(
      static_cast<double>(processed) * 1e-6,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The 20,855 int8 values of a seeded random table, in file order.
std::vector<int8_t> LiveBenchRandomValues() {
  std::mt19937 rng(38134);
  std::uniform_int_distribution<int> d(-40, 40);
  std::vector<int8_t> values(nbr::DenoiserWeights::kValueCount);
  for (int8_t& v : values)
    v = static_cast<int8_t>(d(rng));
  return values;
}

bool LiveBenchLoadRandomTable() {
  const std::vector<int8_t> values = LiveBenchRandomValues();
  const std::vector<uint8_t> file =
      nbr::DenoiserWeights::EncodeFile(values.data());
  return nbr::LoadDenoiserWeightsFromMemory(file.data(), file.size());
}

void BM_VAAecLive(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const bool neural = state.range(1) != 0;
  const LiveBenchSignals& s = LiveBenchSignalsFor(rate);
  if (!s.ok) {
    state.SkipWithError(
        "make_aec_signals.sh failed: it needs espeak-ng, sox and "
        "python3-numpy (scripts/install_deps.sh --tests)");
    return;
  }
  if (neural && !LiveBenchLoadRandomTable()) {
    state.SkipWithError("the random denoiser table was refused");
    return;
  }
  pthread_mutex_t capture_lock;
  pthread_mutex_t render_lock;
  nimbra::InitRecursiveMutex(&capture_lock);
  nimbra::InitRecursiveMutex(&render_lock);
  {
    nbr::VAAecLiveImpl live(&capture_lock, &render_lock);
    nbr::AecLiveConfig config;
    config.sample_rate = rate;
    config.channel_num = 1;
    config.aec_channel_mode = 1;
    config.aec_level = 2;
    config.ans_level = 3;
    config.rnnoise_enable = neural;
    config.agc_enable = true;
    config.agc_mode = 1;
    if (!live.init_with_config(config)) {
      state.SkipWithError("init_with_config failed");
    } else {
      const size_t frame = static_cast<size_t>(rate / 100);
      const size_t frames = s.capture.size() / frame;
      nbr::VoiceAudioBuffer render(frame, 1, frame, 1, frame);
      nbr::VoiceAudioBuffer capture(frame, 1, frame, 1, frame);
      const auto run_frame = [&](size_t f) {
        memcpy(render.FullBandI16()[0], s.far.data() + f * frame,
               frame * sizeof(int16_t));
        live.ProcessRender(&render);
        memcpy(capture.FullBandI16()[0], s.capture.data() + f * frame,
               frame * sizeof(int16_t));
        live.aec_live_process_capture(&capture);
      };
      // The warm-up pass gives the quality figures.
      std::vector<int16_t> output(s.capture.size());
      for (size_t f = 0; f < frames; ++f) {
        run_frame(f);
        memcpy(output.data() + f * frame, capture.FullBandI16Const()[0],
               frame * sizeof(int16_t));
      }
      LiveBenchQuality(state, rate, s, output);
      size_t f = 0;
      int64_t processed = 0;
      const uint64_t before = vexo_bench::HeapAllocations();
      for (auto _ : state) {
        run_frame(f);
        benchmark::DoNotOptimize(capture.FullBandI16Const()[0][0]);
        f = (f + 1) % frames;
        ++processed;
      }
      LiveBenchTimeCounters(state, processed,
                            vexo_bench::HeapAllocations() - before);
    }
  }
  if (neural)
    nbr::UnloadDenoiserWeights();
  nimbra::DestroyMutex(&capture_lock);
  nimbra::DestroyMutex(&render_lock);
}

// The network's layers over floats converted from the int8 values on every
// call, in the library's order of operations.
class LiveBenchPerCallNetwork {
 public:
  explicit LiveBenchPerCallNetwork(const std::vector<int8_t>& values)
      : values_(values), floats_(values.size()) {
    const float* p = floats_.data();
    const auto dense = [&p](int32_t m, int32_t n, int32_t act) {
      nbr::DenoiserDenseLayer layer{p, p + n, m, n, act};
      p += n + m * n;
      return layer;
    };
    const auto gru = [&p](int32_t m, int32_t n, int32_t act) {
      nbr::DenoiserGruLayer layer{p, p + 3 * n, p + 3 * n + m * 3 * n,
                                  m, n,         act};
      p += 3 * n + m * 3 * n + n * 3 * n;
      return layer;
    };
    const int32_t g = nbr::kDenoiserGruSize;
    input_ = dense(nbr::kDenoiserFeatureCount, g, nbr::kDenoiserTanh);
    gru_a_ = gru(g, g, nbr::kDenoiserTanh);
    gru_b_ = gru(g, g, nbr::kDenoiserRelu);
    gru_c_ = gru(g, g, nbr::kDenoiserTanh);
    gain_ = dense(g, 22, nbr::kDenoiserSigmoid);
    voice_ = dense(g, 1, nbr::kDenoiserSigmoid);
  }

  void Run(float (*state)[nbr::kDenoiserGruSize],
           const float* features,
           float* gains,
           float* voice) {
    for (size_t i = 0; i < values_.size(); ++i)
      floats_[i] = values_[i];
    const int32_t g = nbr::kDenoiserGruSize;
    float x0[nbr::kDenoiserGruSize];
    float sum[nbr::kDenoiserGruSize];
    nbr::ComputeDense(input_, x0, features);
    nbr::ComputeGru(gru_a_, state[0], x0);
    nbr::ComputeDense(voice_, voice, state[0]);
    for (int32_t i = 0; i < g; ++i)
      sum[i] = x0[i] + state[0][i];
    nbr::ComputeGru(gru_b_, state[1], sum);
    for (int32_t i = 0; i < g; ++i)
      sum[i] = x0[i] + state[0][i] + state[1][i];
    nbr::ComputeGru(gru_c_, state[2], sum);
    nbr::ComputeDense(gain_, gains, state[2]);
  }

 private:
  const std::vector<int8_t> values_;
  std::vector<float> floats_;
  nbr::DenoiserDenseLayer input_, gain_, voice_;
  nbr::DenoiserGruLayer gru_a_, gru_b_, gru_c_;
};

void BM_DenoiserNetwork(benchmark::State& state) {
  const bool cached = state.range(0) != 0;
  const std::vector<int8_t> values = LiveBenchRandomValues();
  const std::vector<uint8_t> file =
      nbr::DenoiserWeights::EncodeFile(values.data());
  std::shared_ptr<const nbr::DenoiserWeights> weights =
      nbr::DenoiserWeights::Parse(file.data(), file.size());
  if (!weights) {
    state.SkipWithError("the random denoiser table was refused");
    return;
  }
  LiveBenchPerCallNetwork per_call(values);
  std::mt19937 rng(42);
  std::normal_distribution<float> d(0.0f, 1.0f);
  std::vector<std::vector<float>> features(64, std::vector<float>(42));
  for (auto& frame : features) {
    for (float& v : frame)
      v = d(rng);
  }
  float network_state[3][nbr::kDenoiserGruSize] = {};
  float gains[22];
  float voice = 0.0f;
  size_t f = 0;
  int64_t processed = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    if (cached) {
      nbr::RunDenoiserNetwork(*weights, network_state, features[f].data(),
                              gains, &voice);
    } else {
      per_call.Run(network_state, features[f].data(), gains, &voice);
    }
    benchmark::DoNotOptimize(gains[0]);
    benchmark::DoNotOptimize(voice);
    f = (f + 1) % features.size();
    ++processed;
  }
  state.SetItemsProcessed(processed);
  state.counters["allocs_per_frame"] =
      processed ? static_cast<double>(vexo_bench::HeapAllocations() - before) /
                      processed
                : 0.0;
}

void BM_LiveSpeexPreprocess(benchmark::State& state) {
  const int rate = static_cast<int>(state.range(0));
  const LiveBenchSignals& s = LiveBenchSignalsFor(rate);
  if (!s.ok) {
    state.SkipWithError(
        "make_aec_signals.sh failed: it needs espeak-ng, sox and "
        "python3-numpy (scripts/install_deps.sh --tests)");
    return;
  }
  const size_t frames = s.capture.size() / static_cast<size_t>(rate / 100);
  vexo_bench::RunSpeexPreprocess(state, rate, s.capture, frames, true, true);
}

BENCHMARK(BM_VAAecLive)
    ->Args({16000, 0})
    ->Args({16000, 1})
    ->Args({48000, 0})
    ->Args({48000, 1});
BENCHMARK(BM_DenoiserNetwork)->Arg(1)->Arg(0);
BENCHMARK(BM_LiveSpeexPreprocess)->Arg(16000)->Arg(48000);

}  // namespace
