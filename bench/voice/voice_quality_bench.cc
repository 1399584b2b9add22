// Quality and speed of the capture chain's gain control and voice activity
// detectors beside speexdsp's preprocessor and webrtc-audio-processing, all
// on the same 16 kHz signals in the same run: espeak-ng speech in two voices
// (tests/data/voice/make_agc_speech.sh, made at start in a temporary
// folder), alone and with generated white noise at 10 dB SNR.
//
// Before the timed rows, main prints a table:
// - gain control: active-speech level of the output over the first and the
//   last 5 s for talkers at -40 and -20 dBFS active level and one peaking at
//   0 dBFS, and the samples at full scale in the input and the output;
// - voice activity: frame accuracy against labels from the clean speech (a
//   10 ms frame is speech within 30 dB of the talker's loud frames).
// The timed rows give the time per 10 ms frame of each processor.
#include <speex/speex_preprocess.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "benchmark/benchmark.h"
#include "voice/base/nbr_audio_frame.h"
#include "voice/preprocess/voice_pre_processor.h"
#include "voice/vad/voice_activity_detector.h"
#include "webrtc/modules/audio_processing/include/audio_processing.h"

namespace {

constexpr int kRate = 16000;
constexpr size_t kFrame = 160;

struct Speech {
  std::vector<double> clean;  // at full scale peak -3 dBFS
  std::vector<bool> labels;   // per 10 ms
  bool ok = false;
};

const Speech& TheSpeech() {
  static Speech s = [] {
    Speech out;
    const char* tmp = getenv("TMPDIR");
    std::string folder = std::string(tmp ? tmp : "/tmp") + "/vq_bench_XXXXXX";
    if (!mkdtemp(&folder[0]))
      return out;
    const std::string command = "sh " VEXO_TEST_DATA_DIR
                                "/voice/make_agc_speech.sh " +
                                folder + " >/dev/null 2>&1";
    const std::string raw = folder + "/agc_speech.raw";
    if (system(command.c_str()) == 0) {
      std::ifstream f(raw, std::ios::binary);
      std::vector<char> bytes((std::istreambuf_iterator<char>(f)),
                              std::istreambuf_iterator<char>());
      // Three passes of the two voices, about 25 s.
      for (int pass = 0; pass < 3; ++pass) {
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
          out.clean.push_back(static_cast<int16_t>(
              static_cast<uint8_t>(bytes[i]) |
              static_cast<uint16_t>(static_cast<uint8_t>(bytes[i + 1])) << 8));
        }
        out.clean.insert(out.clean.end(), kRate / 2, 0.0);
      }
    }
    unlink(raw.c_str());
    rmdir(folder.c_str());
    out.clean.resize(out.clean.size() / kFrame * kFrame);
    const size_t frames = out.clean.size() / kFrame;
    std::vector<double> rms(frames);
    for (size_t f = 0; f < frames; ++f) {
      double e = 0.0;
      for (size_t i = 0; i < kFrame; ++i)
        e += out.clean[f * kFrame + i] * out.clean[f * kFrame + i];
      rms[f] = std::sqrt(e / kFrame);
    }
    std::vector<double> sorted = rms;
    std::sort(sorted.begin(), sorted.end());
    const double loud = frames ? sorted[frames * 95 / 100] : 0.0;
    for (double r : rms)
      out.labels.push_back(r > loud * std::pow(10.0, -30.0 / 20.0));
    out.ok = frames > 1000;
    return out;
  }();
  return s;
}

double ActiveLevelDbfs(const std::vector<double>& x,
                       const std::vector<bool>& labels,
                       size_t first_frame,
                       size_t end_frame) {
  double e = 0.0;
  size_t n = 0;
  for (size_t f = first_frame; f < end_frame && f < labels.size(); ++f) {
    if (!labels[f])
      continue;
    for (size_t i = 0; i < kFrame; ++i)
      e += x[f * kFrame + i] * x[f * kFrame + i];
    n += kFrame;
  }
  return n ? 10.0 * std::log10(e / n / (32768.0 * 32768.0) + 1e-20) : -200.0;
}

std::vector<int16_t> ToInt16(const std::vector<double>& x) {
  std::vector<int16_t> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] =
        static_cast<int16_t>(std::lrint(std::clamp(x[i], -32768.0, 32767.0)));
  return out;
}

size_t FullScale(const std::vector<int16_t>& x) {
  size_t n = 0;
  for (int16_t v : x)
    n += v >= 32767 || v <= -32767;
  return n;
}

// A 10 ms processor: in place on int16 frames.
class Processor {
 public:
  virtual ~Processor() = default;
  virtual void Process(int16_t* frame) = 0;
  // The last frame's voice decision, for the detectors.
  virtual bool Voice() const { return false; }
  // The digital gain in use, dB, where the processor tells it.
  virtual double GainDb() { return NAN; }
};

// Our pre-processor with only the gain control on (its defaults: mode 0,
// target -6, digital gain 9, limiter on).
class OurAgc : public Processor {
 public:
  OurAgc() : frame_(7680 * sizeof(int16_t), nbr::NBRAudioFrame::kInt16) {
    frame_.set_sample_rate_hz(kRate);
    frame_.set_num_channels(1);
    frame_.set_samples_per_channel(kFrame);
    nbr::AecConfig aec;
    aec.enable = false;
    prep_.set_aec_config(&aec);
    nbr::AnsConfig ans;
    ans.enable = false;
    prep_.set_ans_config(&ans);
    prep_.prep_initialize();
  }
  void Process(int16_t* frame) override {
    std::copy(frame, frame + kFrame, frame_.mutable_data());
    prep_.prep_process_capture_frame(&frame_);
    std::copy(frame_.data(), frame_.data() + kFrame, frame);
  }
  // The compression gain the gain manager has set, dB.
  double GainDb() override { return prep_.get_stats()->agc_gain_db; }

 private:
  nbr::VXDefaultPreProcessImpl prep_;
  nbr::NBRAudioFrame frame_;
};

class SpeexProcessor : public Processor {
 public:
  SpeexProcessor(bool agc, bool vad)
      : st_(speex_preprocess_state_init(static_cast<int>(kFrame), kRate)) {
    int on = 1, off = 0;
    speex_preprocess_ctl(st_, SPEEX_PREPROCESS_SET_DENOISE, &off);
    speex_preprocess_ctl(st_, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    speex_preprocess_ctl(st_, SPEEX_PREPROCESS_SET_AGC, agc ? &on : &off);
    speex_preprocess_ctl(st_, SPEEX_PREPROCESS_SET_VAD, vad ? &on : &off);
  }
  ~SpeexProcessor() override { speex_preprocess_state_destroy(st_); }
  void Process(int16_t* frame) override {
    voice_ = speex_preprocess_run(st_, frame) != 0;
  }
  bool Voice() const override { return voice_; }

 private:
  SpeexPreprocessState* st_;
  bool voice_ = false;
};

// webrtc-audio-processing: its digital gain control (adaptive digital,
// target 3 dB below full scale, compression gain 9 dB, limiter) or its
// voice detection alone.
class WebrtcProcessor : public Processor {
 public:
  explicit WebrtcProcessor(bool agc) : apm_(webrtc::AudioProcessing::Create()) {
    apm_->Initialize(kRate, kRate, kRate, webrtc::AudioProcessing::kMono,
                     webrtc::AudioProcessing::kMono,
                     webrtc::AudioProcessing::kMono);
    apm_->high_pass_filter()->Enable(false);
    if (agc) {
      apm_->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
      apm_->gain_control()->set_target_level_dbfs(3);
      apm_->gain_control()->set_compression_gain_db(9);
      apm_->gain_control()->enable_limiter(true);
      apm_->gain_control()->Enable(true);
    } else {
      apm_->voice_detection()->Enable(true);
    }
  }
  void Process(int16_t* frame) override {
    for (size_t i = 0; i < kFrame; ++i)
      in_[i] = frame[i] / 32768.0f;
    const float* src[1] = {in_};
    float* dst[1] = {out_};
    apm_->ProcessStream(src, kFrame, kRate, webrtc::AudioProcessing::kMono,
                        kRate, webrtc::AudioProcessing::kMono, dst);
    for (size_t i = 0; i < kFrame; ++i)
      frame[i] = static_cast<int16_t>(
          std::lrint(std::clamp(out_[i] * 32768.0f, -32768.0f, 32767.0f)));
    voice_ = apm_->voice_detection()->is_enabled() &&
             apm_->voice_detection()->stream_has_voice();
  }
  bool Voice() const override { return voice_; }

 private:
  std::unique_ptr<webrtc::AudioProcessing> apm_;
  float in_[kFrame];
  float out_[kFrame];
  bool voice_ = false;
};

// Our detector of the gain control's loudness analysis: voice when its
// probability exceeds 0.5. Results come three frames at a time and lag the
// input by up to two frames; each is assigned to the frame it analysed.
class OurVad : public Processor {
 public:
  void Process(int16_t* frame) override {
    vad_.AnalyzeChunk(frame, kFrame, kRate);
    const std::vector<double>& p = vad_.chunkwise_voice_probabilities();
    for (double v : p)
      decisions_.push_back(v > 0.5);
  }
  const std::vector<bool>& decisions() const { return decisions_; }

 private:
  nbr::VoiceActivityDetector vad_;
  std::vector<bool> decisions_;
};

std::vector<double> Scaled(const std::vector<double>& x, double gain) {
  std::vector<double> out(x.size());
  for (size_t i = 0; i < x.size(); ++i)
    out[i] = x[i] * gain;
  return out;
}

std::vector<double> WithWhiteNoise(const Speech& s, double snr_db) {
  double e = 0.0;
  size_t n = 0;
  for (size_t f = 0; f < s.labels.size(); ++f) {
    if (!s.labels[f])
      continue;
    for (size_t i = 0; i < kFrame; ++i)
      e += s.clean[f * kFrame + i] * s.clean[f * kFrame + i];
    n += kFrame;
  }
  const double sigma = std::sqrt(e / n / std::pow(10.0, snr_db / 10.0));
  std::mt19937 rng(134);
  std::normal_distribution<double> noise(0.0, sigma);
  std::vector<double> out = s.clean;
  for (double& v : out)
    v += noise(rng);
  return out;
}

void PrintGainRows(const Speech& s) {
  printf("gain control (16 kHz, %.1f s of speech)\n",
         s.clean.size() / static_cast<double>(kRate));
  printf("%-34s %8s %9s %9s %8s %8s %7s %7s\n", "processor / input", "in dBFS",
         "out 0-5s", "out last5", "clip in", "clip out", "gain5s", "gainend");
  const double active = ActiveLevelDbfs(s.clean, s.labels, 0, s.labels.size());
  double peak = 0.0;
  for (double v : s.clean)
    peak = std::max(peak, std::fabs(v));
  struct Input {
    const char* name;
    double gain;
  };
  const Input inputs[] = {
      {"-40 dBFS", std::pow(10.0, (-40.0 - active) / 20.0)},
      {"-20 dBFS", std::pow(10.0, (-20.0 - active) / 20.0)},
      {"0 dBFS peak", 32767.0 / peak},
  };
  const size_t frames = s.labels.size();
  for (const Input& in : inputs) {
    const std::vector<int16_t> input = ToInt16(Scaled(s.clean, in.gain));
    for (int kind = 0; kind < 3; ++kind) {
      std::unique_ptr<Processor> p;
      const char* name = "";
      if (kind == 0) {
        p = std::make_unique<OurAgc>();
        name = "ours (mode 0, -6, 9)";
      } else if (kind == 1) {
        p = std::make_unique<SpeexProcessor>(true, false);
        name = "speexdsp AGC";
      } else {
        p = std::make_unique<WebrtcProcessor>(true);
        name = "webrtc digital (3, 9)";
      }
      std::vector<int16_t> out = input;
      double gain_5s = NAN;
      for (size_t f = 0; f < frames; ++f) {
        p->Process(&out[f * kFrame]);
        if (f == 499)
          gain_5s = p->GainDb();
      }
      std::vector<double> y(out.begin(), out.end());
      std::vector<double> x(input.begin(), input.end());
      printf("%-21s %-12s %8.1f %9.1f %9.1f %8zu %8zu %7.1f %7.1f\n", name,
             in.name, ActiveLevelDbfs(x, s.labels, 0, frames),
             ActiveLevelDbfs(y, s.labels, 0, 500),
             ActiveLevelDbfs(y, s.labels, frames - 500, frames),
             FullScale(input), FullScale(out), gain_5s, p->GainDb());
    }
  }
}

double Accuracy(const std::vector<bool>& decisions,
                const std::vector<bool>& labels) {
  size_t right = 0;
  const size_t n = std::min(decisions.size(), labels.size());
  for (size_t f = 0; f < n; ++f)
    right += decisions[f] == labels[f];
  return n ? 100.0 * right / n : 0.0;
}

void PrintVadRows(const Speech& s) {
  printf("\nvoice activity: frame accuracy %%, speech share %.1f %%\n",
         100.0 * std::count(s.labels.begin(), s.labels.end(), true) /
             s.labels.size());
  printf("%-34s %8s %8s\n", "detector", "clean", "10 dB");
  const std::vector<int16_t> clean = ToInt16(s.clean);
  const std::vector<int16_t> noisy = ToInt16(WithWhiteNoise(s, 10.0));
  const size_t frames = s.labels.size();
  for (int kind = 0; kind < 3; ++kind) {
    double acc[2];
    const char* name = "";
    for (int c = 0; c < 2; ++c) {
      std::vector<int16_t> x = c == 0 ? clean : noisy;
      std::vector<bool> decisions;
      if (kind == 0) {
        OurVad vad;
        for (size_t f = 0; f < frames; ++f)
          vad.Process(&x[f * kFrame]);
        decisions = vad.decisions();
        name = "ours (pitch-based, p > 0.5)";
      } else {
        std::unique_ptr<Processor> p;
        if (kind == 1) {
          p = std::make_unique<SpeexProcessor>(false, true);
          name = "speexdsp VAD";
        } else {
          p = std::make_unique<WebrtcProcessor>(false);
          name = "webrtc voice detection";
        }
        for (size_t f = 0; f < frames; ++f) {
          p->Process(&x[f * kFrame]);
          decisions.push_back(p->Voice());
        }
      }
      acc[c] = Accuracy(decisions, s.labels);
    }
    printf("%-34s %8.1f %8.1f\n", name, acc[0], acc[1]);
  }
  printf("\n");
}

// Timed rows: one 10 ms frame per iteration over the -20 dBFS talker.
template <typename Make>
void RunTimed(benchmark::State& state, Make make) {
  const Speech& s = TheSpeech();
  if (!s.ok) {
    state.SkipWithError(
        "no speech (espeak-ng and sox: scripts/install_deps.sh)");
    return;
  }
  const std::vector<int16_t> input = ToInt16(Scaled(s.clean, 0.1));
  std::unique_ptr<Processor> p = make();
  const size_t frames = s.labels.size();
  std::vector<int16_t> work(kFrame);
  size_t f = 0;
  for (auto _ : state) {
    std::copy(input.begin() + f * kFrame, input.begin() + (f + 1) * kFrame,
              work.begin());
    p->Process(work.data());
    benchmark::DoNotOptimize(work[0]);
    f = (f + 1) % frames;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_OurGainControl(benchmark::State& state) {
  RunTimed(state, [] { return std::make_unique<OurAgc>(); });
}
void BM_SpeexAgc(benchmark::State& state) {
  RunTimed(state, [] { return std::make_unique<SpeexProcessor>(true, false); });
}
void BM_WebrtcAdaptiveDigitalAgc(benchmark::State& state) {
  RunTimed(state, [] { return std::make_unique<WebrtcProcessor>(true); });
}
void BM_OurVoiceActivityDetector(benchmark::State& state) {
  RunTimed(state, [] { return std::make_unique<OurVad>(); });
}
void BM_SpeexVad(benchmark::State& state) {
  RunTimed(state, [] { return std::make_unique<SpeexProcessor>(false, true); });
}
void BM_WebrtcVoiceDetection(benchmark::State& state) {
  RunTimed(state, [] { return std::make_unique<WebrtcProcessor>(false); });
}
// Each of ours beside its peers, alternating.
BENCHMARK(BM_OurGainControl)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpeexAgc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WebrtcAdaptiveDigitalAgc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OurVoiceActivityDetector)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpeexVad)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WebrtcVoiceDetection)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  const Speech& s = TheSpeech();
  if (!s.ok) {
    fprintf(stderr,
            "voice_quality_bench: no speech could be made (espeak-ng and sox; "
            "scripts/install_deps.sh --tests)\n");
    return 1;
  }
  PrintGainRows(s);
  PrintVadRows(s);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
