// The audio nodes' processors at 48 kHz stereo, 10 ms per iteration: the
// time-pitch modifier (pitch +3 / speed 100, pitch 0 / speed 150), the
// spectrum analyser, the loudness normaliser, the ducking processor, the
// multi-source mixer with 8 identified and 2 anonymous sources, and the
// loudness meter beside libebur128 (momentary, short-term and gated modes)
// on the same frames.
// librubberband's real-time stretcher runs at pitch +3 / speed 100 and pitch
// 0 / speed 150 as the peer of the time-pitch modifier (GPL: linked into
// this benchmark only). "allocs_per_frame" counts heap allocations after a
// warm-up (goal 0 for our processors).
#include <ebur128.h>
#include <math.h>
#include <rubberband/rubberband-c.h>
#include <stdint.h>

#include <memory>
#include <random>
#include <vector>

#include "bench/common/allocation_counter.h"
#include "benchmark/benchmark.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/dsp/audio_spectrum_analyzer.h"
#include "voice/dsp/ducking_processor.h"
#include "voice/dsp/loudness_meter.h"
#include "voice/dsp/loudness_normalizer_processor.h"
#include "voice/dsp/smart_mixer.h"
#include "voice/dsp/vv_time_pitch_modifier.h"

namespace {

constexpr int kNodeRate = 48000;
constexpr size_t kNodeFrame = 480;
constexpr size_t kNodeFrames = 300;  // 3 s, looped

// 3 s of interleaved stereo: a buzzy vowel that starts and stops every
// 300 ms over quiet noise, with the right channel a little different.
const std::vector<int16_t>& NodeSignal(unsigned seed) {
  static std::vector<std::vector<int16_t>> signals(16);
  std::vector<int16_t>& x = signals[seed % signals.size()];
  if (!x.empty()) {
    return x;
  }
  x.resize(2 * kNodeFrame * kNodeFrames);
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 60.0);
  const double f0 = 110.0 + 17.0 * seed;
  for (size_t i = 0; i < x.size() / 2; ++i) {
    const bool voiced = (i / 14400) % 2 == 0;
    const double t = static_cast<double>(i) / kNodeRate;
    const double v = voiced ? 6000.0 * (sin(2 * M_PI * f0 * t) +
                                        0.5 * sin(2 * M_PI * 3 * f0 * t))
                            : 0.0;
    x[2 * i] = static_cast<int16_t>(v + noise(rng));
    x[2 * i + 1] = static_cast<int16_t>(0.8 * v + noise(rng));
  }
  return x;
}

// An int16 frame of `length` samples per channel (10 ms unless given)
// loaded from a signal.
class NodeFrame {
 public:
  explicit NodeFrame(size_t channels, size_t length = kNodeFrame)
      : channels_(channels), length_(length) {
    frame_.set_sample_rate_hz(kNodeRate);
    frame_.set_num_channels(channels);
    frame_.Reserve(length * channels * sizeof(int16_t));
  }
  // Frame f of the signal (stereo, read from position f x 10 ms); mono
  // takes the left channel.
  nbr::NBRAudioFrame* Load(const std::vector<int16_t>& x, size_t f) {
    const size_t limit = x.size() / 2 - length_;
    const int16_t* from =
        x.data() + 2 * ((kNodeFrame * (f % kNodeFrames)) % limit);
    frame_.set_samples_per_channel(length_);
    int16_t* to = frame_.mutable_data();
    for (size_t i = 0; i < length_; ++i) {
      for (size_t c = 0; c < channels_; ++c) {
        to[i * channels_ + c] = from[2 * i + c];
      }
    }
    return &frame_;
  }

 private:
  size_t channels_;
  size_t length_;
  nbr::NBRAudioFrame frame_;
};

// Runs `step(f)` once per iteration after a warm-up of one pass over the
// signal, and reports the allocations per frame.
template <typename Step>
void RunNodeFrames(benchmark::State& state, Step step) {
  for (size_t f = 0; f < kNodeFrames; ++f) {
    step(f);
  }
  size_t f = 0;
  int64_t frames = 0;
  const uint64_t before = vexo_bench::HeapAllocations();
  for (auto _ : state) {
    step(f);
    f = (f + 1) % kNodeFrames;
    ++frames;
  }
  const uint64_t allocations = vexo_bench::HeapAllocations() - before;
  state.SetItemsProcessed(frames);
  state.counters["allocs_per_frame"] =
      frames ? static_cast<double>(allocations) / frames : 0;
}

// The time-pitch modifier: every call takes speed x 10 ms of input and
// gives 10 ms.
void RunTimePitch(benchmark::State& state, int32_t pitch, int32_t speed) {
  std::unique_ptr<nbr::VVTimePitchModifier> tpm =
      nbr::create_vv_time_pitch_modifier({kNodeRate, 2, pitch, speed});
  if (tpm == nullptr) {
    state.SkipWithError("time-pitch modifier refused the configuration");
    return;
  }
  int32_t length = 0;
  tpm->get_input_length(&length);
  NodeFrame frame(2, static_cast<size_t>(length));
  const std::vector<int16_t>& x = NodeSignal(5);
  RunNodeFrames(state, [&](size_t f) {
    nbr::NBRAudioFrame* fr = frame.Load(x, f);
    tpm->tpm_process_frame(fr);
    benchmark::DoNotOptimize(fr->data()[0]);
  });
}

void BM_TimePitchPitchPlus3Speed100(benchmark::State& state) {
  RunTimePitch(state, 3, 100);
}
BENCHMARK(BM_TimePitchPitchPlus3Speed100);

void BM_TimePitchPitch0Speed150(benchmark::State& state) {
  RunTimePitch(state, 0, 150);
}
BENCHMARK(BM_TimePitchPitch0Speed150);

void BM_SpectrumAnalyzer(benchmark::State& state) {
  nbr::AudioSpectrumAnalyzer analyzer(512, 0.1f);
  NodeFrame frame(2);
  const std::vector<int16_t>& x = NodeSignal(6);
  RunNodeFrames(state, [&](size_t f) {
    nbr::NBRAudioFrame* fr = frame.Load(x, f);
    analyzer.AddFrame(fr);
    analyzer.UpdateActivityFromLevel(fr);
    benchmark::DoNotOptimize(analyzer.Spectrum()[1]);
  });
}
BENCHMARK(BM_SpectrumAnalyzer);

void BM_LoudnessNormalizer(benchmark::State& state) {
  std::unique_ptr<nbr::LoudnessNormalizerProcessor> p =
      nbr::CreateLoudnessNormalizer(kNodeRate, 2);
  NodeFrame frame(2);
  const std::vector<int16_t>& x = NodeSignal(1);
  RunNodeFrames(state, [&](size_t f) {
    nbr::NBRAudioFrame* fr = frame.Load(x, f);
    p->process(fr);
    benchmark::DoNotOptimize(fr->data()[0]);
  });
}
BENCHMARK(BM_LoudnessNormalizer);

void BM_DuckingProcessor(benchmark::State& state) {
  nbr::DuckingProcessor ducking;
  NodeFrame music(2), speech(2);
  const std::vector<int16_t>& m = NodeSignal(2);
  const std::vector<int16_t>& s = NodeSignal(3);
  RunNodeFrames(state, [&](size_t f) {
    nbr::NBRAudioFrame* main = music.Load(m, f);
    ducking.process(main, speech.Load(s, f));
    benchmark::DoNotOptimize(main->data()[0]);
  });
}
BENCHMARK(BM_DuckingProcessor);

void BM_SmartMixer(benchmark::State& state) {
  nbr::SmartMixer* mixer = nbr::SmartMixerCreate(kNodeRate);
  std::vector<int16_t> out(2 * kNodeFrame);
  RunNodeFrames(state, [&](size_t f) {
    const size_t offset = 2 * kNodeFrame * (f % kNodeFrames);
    for (int id = 1; id <= 8; ++id) {
      nbr::SmartMixerAddSource(
          mixer,
          {id, NodeSignal(static_cast<unsigned>(id)).data() + offset, 1});
    }
    for (unsigned k = 0; k < 2; ++k) {
      nbr::SmartMixerAddSource(mixer,
                               {0, NodeSignal(9 + k).data() + offset, 1});
    }
    nbr::SmartMixerMix(mixer, out.data(), kNodeFrame);
    benchmark::DoNotOptimize(out[0]);
  });
  nbr::SmartMixerFree(mixer);
}
BENCHMARK(BM_SmartMixer);

// Planar float copies of the signal for the meters.
struct NodePlanar {
  explicit NodePlanar(const std::vector<int16_t>& x)
      : left(x.size() / 2), right(x.size() / 2), interleaved(x.size()) {
    for (size_t i = 0; i < left.size(); ++i) {
      left[i] = x[2 * i] / 32768.0f;
      right[i] = x[2 * i + 1] / 32768.0f;
      interleaved[2 * i] = left[i];
      interleaved[2 * i + 1] = right[i];
    }
  }
  std::vector<float> left, right, interleaved;
};

void BM_LoudnessMeter(benchmark::State& state) {
  const NodePlanar x(NodeSignal(4));
  nbr::LoudnessMeter* meter = nbr::meter_create(2, nullptr, kNodeRate);
  std::vector<float> momentary(kNodeFrame), short_term(kNodeFrame),
      integrated(kNodeFrame);
  RunNodeFrames(state, [&](size_t f) {
    const size_t offset = kNodeFrame * (f % kNodeFrames);
    const float* in[2] = {x.left.data() + offset, x.right.data() + offset};
    nbr::meter_process(meter, in, momentary.data(), short_term.data(),
                       integrated.data(), kNodeFrame);
    benchmark::DoNotOptimize(integrated[kNodeFrame - 1]);
  });
  nbr::meter_free(meter);
}
BENCHMARK(BM_LoudnessMeter);

// libebur128 on the same frames, reading the three values after every
// frame (`every` 1) or once per 100 ms step (`every` 10, the rate at which
// ours changes; ours reports them for every sample). libebur128 sums its
// window's samples at every momentary and short-term read; histogram mode
// keeps its gated value's cost independent of the run's length, as our
// sliding history is.
void RunEbur128(benchmark::State& state, size_t every) {
  const NodePlanar x(NodeSignal(4));
  ebur128_state* st = ebur128_init(2, kNodeRate,
                                   EBUR128_MODE_M | EBUR128_MODE_S |
                                       EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM);
  double m = 0, s = 0, i = 0;
  RunNodeFrames(state, [&](size_t f) {
    const size_t offset = 2 * kNodeFrame * (f % kNodeFrames);
    ebur128_add_frames_float(st, x.interleaved.data() + offset, kNodeFrame);
    if (f % every == 0) {
      ebur128_loudness_momentary(st, &m);
      ebur128_loudness_shortterm(st, &s);
      ebur128_loudness_global(st, &i);
    }
    benchmark::DoNotOptimize(i);
  });
  ebur128_destroy(&st);
}

void BM_Ebur128PeerReadEveryFrame(benchmark::State& state) {
  RunEbur128(state, 1);
}
BENCHMARK(BM_Ebur128PeerReadEveryFrame);

void BM_Ebur128PeerReadEveryStep(benchmark::State& state) {
  RunEbur128(state, 10);
}
BENCHMARK(BM_Ebur128PeerReadEveryStep);

// librubberband's real-time stretcher: 10 ms of output per iteration,
// feeding input as it asks for it.
void RunRubberBand(benchmark::State& state, double semitones, double speed) {
  const NodePlanar x(NodeSignal(5));
  RubberBandState rb =
      rubberband_new(kNodeRate, 2, RubberBandOptionProcessRealTime, 1.0 / speed,
                     pow(2.0, semitones / 12.0));
  rubberband_set_max_process_size(rb, 4096);
  std::vector<float> out_l(kNodeFrame), out_r(kNodeFrame);
  float* out[2] = {out_l.data(), out_r.data()};
  size_t read = 0;
  const size_t total = x.left.size();
  RunNodeFrames(state, [&](size_t) {
    while (rubberband_available(rb) < static_cast<int>(kNodeFrame)) {
      unsigned need = rubberband_get_samples_required(rb);
      if (need == 0) {
        need = kNodeFrame;
      }
      if (need > 4096) {
        need = 4096;
      }
      if (read + need > total) {
        read = 0;
      }
      const float* in[2] = {x.left.data() + read, x.right.data() + read};
      rubberband_process(rb, in, need, 0);
      read += need;
    }
    rubberband_retrieve(rb, out, kNodeFrame);
    benchmark::DoNotOptimize(out_l[0]);
  });
  rubberband_delete(rb);
}

void BM_RubberBandPitchPlus3Speed100(benchmark::State& state) {
  RunRubberBand(state, 3.0, 1.0);
}
BENCHMARK(BM_RubberBandPitchPlus3Speed100);

void BM_RubberBandPitch0Speed150(benchmark::State& state) {
  RunRubberBand(state, 0.0, 1.5);
}
BENCHMARK(BM_RubberBandPitch0Speed150);

}  // namespace
