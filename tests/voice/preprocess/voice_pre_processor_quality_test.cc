// End-to-end bands of the voice pre-processor on the echo canceller's
// signals (tests/data/voice/make_aec_signals.sh: espeak-ng far end in one
// voice, near end in another, sox pink background, the 60 ms -10 dB echo
// path), at 16 kHz: echo return loss enhancement over the far-end-only
// stretches for AEC types 3 and 8 with noise suppression modes 0, 1 and 2
// and gain control on, the near end's signal-to-noise ratio against the
// clean near end on single talk, and the gain control lifting a -40 dBFS
// talker. The bands sit a few dB under the first measurements (in the
// comments).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "voice/base/nbr_audio_frame.h"
#include "voice/preprocess/voice_pre_processor.h"

namespace nbr {
namespace {

constexpr int kQualityRate = 16000;
constexpr size_t kQualityFrame = 160;

std::vector<int16_t> PrepQualityRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  std::vector<int16_t> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16_t>(
        static_cast<uint8_t>(bytes[2 * i]) |
        (static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8));
  }
  return out;
}

class PrepQualityTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char cwd[4096];
    folder_ =
        new std::string(std::string(getcwd(cwd, sizeof(cwd)) ? cwd : ".") +
                        "/prep_signals_" + std::to_string(getpid()));
    const std::string cmd =
        "command -v espeak-ng >/dev/null && command -v sox >/dev/null && "
        "sh '" VEXO_TEST_DATA_DIR "/voice/make_aec_signals.sh' '" +
        *folder_ + "' > '" + *folder_ + ".log' 2>&1";
    made_ = system(cmd.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    const std::string cmd = "rm -rf '" + *folder_ + "' '" + *folder_ + ".log'";
    (void)system(cmd.c_str());
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(made_) << "make_aec_signals.sh failed; it needs espeak-ng, "
                          "sox and python3-numpy (scripts/install_deps.sh "
                          "--tests); see "
                       << *folder_ << ".log";
  }
  static std::vector<int16_t> Signal(const std::string& name) {
    return PrepQualityRead(*folder_ + "/" + name + "_" +
                           std::to_string(kQualityRate) + ".s16");
  }

  // Render frame f, then capture frame f, over the whole signal.
  static std::vector<int16_t> Run(VXDefaultPreProcessImpl* prep,
                                  const std::vector<int16_t>& far,
                                  const std::vector<int16_t>& capture) {
    std::vector<int16_t> out(capture.size());
    NBRAudioFrame render(7680 * sizeof(int16_t), NBRAudioFrame::kInt16);
    NBRAudioFrame frame(7680 * sizeof(int16_t), NBRAudioFrame::kInt16);
    for (NBRAudioFrame* f : {&render, &frame}) {
      f->set_sample_rate_hz(kQualityRate);
      f->set_num_channels(1);
      f->set_samples_per_channel(kQualityFrame);
    }
    for (size_t at = 0; at + kQualityFrame <= capture.size();
         at += kQualityFrame) {
      if (!far.empty()) {
        std::copy(far.begin() + at, far.begin() + at + kQualityFrame,
                  render.mutable_data());
        prep->prep_process_render_frame(&render);
      }
      std::copy(capture.begin() + at, capture.begin() + at + kQualityFrame,
                frame.mutable_data());
      EXPECT_EQ(prep->prep_process_capture_frame(&frame), 0);
      std::copy(frame.data(), frame.data() + kQualityFrame, out.begin() + at);
    }
    return out;
  }

  static std::string* folder_;
  static bool made_;
};

std::string* PrepQualityTest::folder_ = nullptr;
bool PrepQualityTest::made_ = false;

double PrepQualityDb(double a, double b) {
  return 10.0 * std::log10(std::max(a, 1e-9) / std::max(b, 1e-9));
}

TEST_F(PrepQualityTest, EchoIsReducedByBothChains) {
  const std::vector<int16_t> far = Signal("far_speech");
  const std::vector<int16_t> echo = Signal("echo_speech_d60");
  const std::vector<int16_t> background = Signal("background");
  ASSERT_EQ(far.size(), echo.size());
  ASSERT_EQ(far.size(), background.size());
  std::vector<int16_t> capture(far.size());
  for (size_t i = 0; i < far.size(); ++i)
    capture[i] = static_cast<int16_t>(
        std::clamp<int32_t>(echo[i] + background[i], -32768, 32767));
  const struct {
    int32_t type;
    int32_t ans_mode;
    double min_erle_db;
  } kCases[] = {
      // Measured: 3/0 43.5, 3/1 24.8, 3/2 43.8, 8/0 40.0, 8/2 40.0 dB (mode 1
      // runs without the AEC3X suppressor, and here without denoiser
      // weights).
      {3, 0, 38.0}, {3, 1, 20.0}, {3, 2, 38.0}, {8, 0, 35.0}, {8, 2, 35.0},
  };
  for (const auto& c : kCases) {
    VXDefaultPreProcessImpl prep;
    AecConfig aec = *prep.get_aec_config();
    aec.type = c.type;
    prep.set_aec_config(&aec);
    AnsConfig ans = *prep.get_ans_config();
    ans.mode = c.ans_mode;
    prep.set_ans_config(&ans);
    ASSERT_EQ(prep.prep_initialize(), 0);
    const std::vector<int16_t> out = Run(&prep, far, capture);
    double in_e = 0.0, out_e = 0.0;
    for (size_t f = 300; (f + 1) * kQualityFrame <= out.size(); ++f) {
      double e = 0.0, b = 0.0, fi = 0.0, fo = 0.0;
      for (size_t i = f * kQualityFrame; i < (f + 1) * kQualityFrame; ++i) {
        e += static_cast<double>(echo[i]) * echo[i];
        b += static_cast<double>(background[i]) * background[i];
        fi += static_cast<double>(capture[i]) * capture[i];
        fo += static_cast<double>(out[i]) * out[i];
      }
      if (e > 10.0 * b) {
        in_e += fi;
        out_e += fo;
      }
    }
    const double erle = PrepQualityDb(in_e, out_e);
    printf("type %d ans mode %d: ERLE %.1f dB\n", c.type, c.ans_mode, erle);
    EXPECT_GT(erle, c.min_erle_db) << c.type << "/" << c.ans_mode;
  }
}

TEST_F(PrepQualityTest, GainControlLiftsAQuietTalker) {
  std::vector<int16_t> near = Signal("near");
  ASSERT_FALSE(near.empty());
  // The near end scaled to -40 dBFS RMS over its speech.
  double e = 0.0;
  size_t active = 0;
  for (int16_t s : near) {
    if (std::abs(s) > 30) {
      e += static_cast<double>(s) * s;
      ++active;
    }
  }
  ASSERT_GT(active, 0u);
  const double rms = std::sqrt(e / active) / 32768.0;
  const double scale = std::pow(10.0, -40.0 / 20.0) / rms;
  for (int16_t& s : near)
    s = static_cast<int16_t>(std::lround(s * scale));
  VXDefaultPreProcessImpl prep;
  AecConfig aec = *prep.get_aec_config();
  aec.enable = false;
  prep.set_aec_config(&aec);
  ASSERT_EQ(prep.prep_initialize(), 0);
  const std::vector<int16_t> out = Run(&prep, {}, near);
  // The second half of the talk (after 8 s) against the same input.
  const size_t from = 8 * kQualityRate;
  double in_e = 0.0, out_e = 0.0;
  for (size_t i = from; i < near.size(); ++i) {
    in_e += static_cast<double>(near[i]) * near[i];
    out_e += static_cast<double>(out[i]) * out[i];
  }
  const double gain = PrepQualityDb(out_e, in_e);
  printf("AGC gain on a -40 dBFS talker: %.1f dB\n", gain);
  // Measured: 5.1 dB.
  EXPECT_GT(gain, 3.0);
}

// The output against the clean near end: the lag and the gain that fit the
// output best to the near end over [from, to), then the near end's energy
// over the energy of what is left (noise, echo and distortion), in dB.
struct PrepNearEndFit {
  size_t lag = 0;
  double gain = 0.0;
  double snr_db = 0.0;
};

PrepNearEndFit PrepFitNearEnd(const std::vector<int16_t>& near,
                              const std::vector<int16_t>& out,
                              size_t from,
                              size_t to,
                              size_t max_lag) {
  PrepNearEndFit best;
  double best_corr = -1.0;
  for (size_t lag = 0; lag <= max_lag; ++lag) {
    double cross = 0.0, out_e = 0.0;
    for (size_t i = from; i < to && i + lag < out.size(); ++i) {
      cross += static_cast<double>(near[i]) * out[i + lag];
      out_e += static_cast<double>(out[i + lag]) * out[i + lag];
    }
    const double corr = cross / std::sqrt(std::max(out_e, 1e-9));
    if (corr > best_corr) {
      best_corr = corr;
      best.lag = lag;
    }
  }
  double cross = 0.0, near_e = 0.0;
  for (size_t i = from; i < to && i + best.lag < out.size(); ++i) {
    cross += static_cast<double>(near[i]) * out[i + best.lag];
    near_e += static_cast<double>(near[i]) * near[i];
  }
  best.gain = cross / std::max(near_e, 1e-9);
  double residual = 0.0;
  for (size_t i = from; i < to && i + best.lag < out.size(); ++i) {
    const double d = out[i + best.lag] - best.gain * near[i];
    residual += d * d;
  }
  best.snr_db = PrepQualityDb(best.gain * best.gain * near_e, residual);
  return best;
}

// Single talk at the near end over a -45 dBFS background: the output is
// measured against the clean near end, over the near end's stretch (5 s to
// 11 s, words and the pauses between them), for both chains and each noise
// suppression mode, with gain control on.
TEST_F(PrepQualityTest, NearEndAgainstTheCleanNearEndOnSingleTalk) {
  const std::vector<int16_t> near = Signal("near");
  const std::vector<int16_t> background = Signal("background");
  ASSERT_EQ(near.size(), background.size());
  std::vector<int16_t> noise(background.size());
  for (size_t i = 0; i < noise.size(); ++i)
    noise[i] = static_cast<int16_t>(
        std::clamp<int32_t>(std::lround(background[i] * 1.78), -32768, 32767));
  std::vector<int16_t> capture(near.size());
  for (size_t i = 0; i < near.size(); ++i)
    capture[i] = static_cast<int16_t>(
        std::clamp<int32_t>(near[i] + noise[i], -32768, 32767));
  const size_t from = 5 * kQualityRate;
  const size_t to =
      std::min(near.size(), static_cast<size_t>(11 * kQualityRate));
  const PrepNearEndFit input = PrepFitNearEnd(near, capture, from, to, 0);
  printf("near-end SNR of the capture: %.1f dB\n", input.snr_db);
  const struct {
    int32_t type;
    int32_t ans_mode;
    bool agc;
    double min_snr_db;
  } kCases[] = {
      {3, 0, true, 0.0},  {3, 1, true, 0.0}, {3, 2, true, 0.0},
      {8, 0, true, 0.0},  {8, 2, true, 0.0}, {3, 0, false, 0.0},
      {3, 2, false, 0.0},
  };
  for (const auto& c : kCases) {
    VXDefaultPreProcessImpl prep;
    AecConfig aec = *prep.get_aec_config();
    aec.type = c.type;
    prep.set_aec_config(&aec);
    AnsConfig ans = *prep.get_ans_config();
    ans.mode = c.ans_mode;
    ans.level = 3;
    prep.set_ans_config(&ans);
    AgcConfig agc = *prep.get_agc_config();
    agc.agc_enable = c.agc;
    prep.set_agc_config(&agc);
    ASSERT_EQ(prep.prep_initialize(), 0);
    const std::vector<int16_t> out = Run(&prep, {}, capture);
    const PrepNearEndFit fit = PrepFitNearEnd(near, out, from, to, 800);
    printf(
        "type %d ans mode %d agc %d: near-end SNR %.1f dB (lag %zu, gain "
        "%.2f)\n",
        c.type, c.ans_mode, c.agc, fit.snr_db, fit.lag, fit.gain);
    EXPECT_GT(fit.snr_db, c.min_snr_db)
        << c.type << "/" << c.ans_mode << "/" << c.agc;
  }
}

}  // namespace
}  // namespace nbr
