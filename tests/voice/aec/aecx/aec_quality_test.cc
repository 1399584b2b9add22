// Quality bands of the whole AEC3 canceller (AudioProcessor) on the
// signals tests/data/voice/make_aec_signals.sh makes at test time (espeak-ng
// speech, sox pink noise, numpy echo paths), at 16 and 48 kHz, with render
// and capture fed in lockstep as the pre-processor does: per 10 ms,
// FeedRender, CheckSaturation, then ProcessCapture on the band-split
// capture. Levels are compared over whole passages; nothing is timed.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "voice/aec/aecx/aecx_config.h"
#include "voice/aec/aecx/audio_processor.h"
#include "voice/common/voice_audio_buffer.h"

namespace nbr {
namespace {

const int kQualityRates[] = {16000, 48000};

std::vector<float> QualityReadS16(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  const std::streamoff size = in.tellg();
  std::vector<unsigned char> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()),
          static_cast<std::streamsize>(bytes.size()));
  std::vector<float> out(bytes.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<int16_t>(static_cast<uint16_t>(
        bytes[2 * i] | static_cast<uint16_t>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

std::vector<float> QualityMix(const std::vector<float>& a,
                              const std::vector<float>& b,
                              float b_gain = 1.0f) {
  std::vector<float> out(a);
  for (size_t i = 0; i < out.size() && i < b.size(); ++i)
    out[i] += b_gain * b[i];
  return out;
}

// Energy of each 10 ms frame.
std::vector<double> QualityFrameEnergy(const std::vector<float>& x,
                                       int rate,
                                       size_t shift = 0) {
  const size_t frame = static_cast<size_t>(rate / 100);
  std::vector<double> out(x.size() / frame, 0.0);
  for (size_t f = 0; f < out.size(); ++f) {
    for (size_t i = 0; i < frame; ++i) {
      const size_t n = f * frame + i + shift;
      if (n < x.size())
        out[f] += static_cast<double>(x[n]) * x[n];
    }
  }
  return out;
}

struct QualitySetup {
  bool processing = true;
  int32_t echo_level = 2;
  bool noise_suppression = true;
  int32_t noise_level = 2;
  bool vad = true;
};

struct QualityResult {
  // The output, advanced by the stage's delay of 352 band samples.
  std::vector<float> output;
  // The delay reports of every 10th frame.
  std::vector<int32_t> delays;
  AecxStatistics last;
};

QualityResult RunQuality(int rate,
                         const std::vector<float>& far,
                         const std::vector<float>& capture,
                         const QualitySetup& setup) {
  const size_t frame = static_cast<size_t>(rate / 100);
  const size_t bands = frame / 160;
  AudioProcessor ap(AecxConfig(), rate);
  ap.SetProcessingEnabled(setup.processing);
  ap.SetEchoSuppressionLevel(setup.echo_level);
  ap.SetNoiseSuppressionEnabled(setup.noise_suppression);
  ap.SetNoiseSuppressionLevel(setup.noise_level);
  ap.SetVadEnabled(setup.vad);
  VoiceAudioBuffer render(frame, 1, frame, 1, frame);
  VoiceAudioBuffer near(frame, 1, frame, 1, frame);
  QualityResult result;
  std::vector<float> out(capture.size(), 0.0f);
  const size_t frames = std::min(far.size(), capture.size()) / frame;
  for (size_t f = 0; f < frames; ++f) {
    const float* x = far.data() + f * frame;
    const float* y = capture.data() + f * frame;
    render.LoadFloatChannels(&x);
    near.LoadFloatChannels(&y);
    if (bands > 1) {
      render.SplitBands();
      near.SplitBands();
    }
    if (setup.processing)
      ap.FeedRender(render, false);
    ap.CheckSaturation(near);
    ap.ProcessCapture(&near, false, true, false, false);
    if (bands > 1)
      near.MergeBands();
    std::copy(near.FullBandF()[0], near.FullBandF()[0] + frame,
              out.begin() + f * frame);
    if (f % 10 == 0) {
      ap.GetStatistics(&result.last);
      result.delays.push_back(result.last.delay_ms);
    }
  }
  ap.GetStatistics(&result.last);
  const size_t delay = 352 * bands;
  result.output.assign(out.begin() + std::min(delay, out.size()), out.end());
  result.output.resize(out.size(), 0.0f);
  return result;
}

double QualityDb(double a, double b) {
  return 10.0 * log10(std::max(a, 1e-9) / std::max(b, 1e-9));
}

class AecQualityTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char cwd[4096];
    folder_ =
        new std::string(std::string(getcwd(cwd, sizeof(cwd)) ? cwd : ".") +
                        "/aec_quality_" + std::to_string(getpid()));
    const std::string cmd =
        "command -v espeak-ng >/dev/null && command -v "
        "sox >/dev/null && sh '" VEXO_TEST_DATA_DIR
        "/voice/make_aec_signals.sh' '" +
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

  static std::vector<float> Signal(const std::string& name, int rate) {
    return QualityReadS16(*folder_ + "/" + name + "_" + std::to_string(rate) +
                          ".s16");
  }

  static std::string* folder_;
  static bool made_;
};

std::string* AecQualityTest::folder_ = nullptr;
bool AecQualityTest::made_ = false;

// Echo return loss enhancement over far-end single talk (capture: the echo
// and the background, no near end), from 3 s on, over the frames whose echo
// stands 10 dB above the background, on the 8 ms, -10 dB path.
TEST_F(AecQualityTest, EchoIsReducedByAtLeast15DbInSingleTalk) {
  for (int rate : kQualityRates) {
    SCOPED_TRACE(rate);
    const std::vector<float> far = Signal("far_speech", rate);
    const std::vector<float> echo = Signal("echo_speech_d8", rate);
    const std::vector<float> capture =
        QualityMix(echo, Signal("background", rate));
    const QualityResult r = RunQuality(rate, far, capture, QualitySetup());
    const std::vector<double> echo_e = QualityFrameEnergy(echo, rate);
    const std::vector<double> in_e = QualityFrameEnergy(capture, rate);
    const std::vector<double> out_e = QualityFrameEnergy(r.output, rate);
    const double frame = rate / 100;
    // Frames whose echo is at least 10 dB above the -50 dBFS background.
    const double active = frame * pow(32768.0 * pow(10.0, -40.0 / 20.0), 2);
    double in = 0.0, out = 0.0;
    for (size_t f = 300; f < echo_e.size(); ++f) {
      if (echo_e[f] > active) {
        in += in_e[f];
        out += out_e[f];
      }
    }
    const double erle = QualityDb(in, out);
    printf(
        "[ quality  ] %d Hz: ERLE %.1f dB (statistics: ERL %.1f dB, ERLE "
        "%.1f dB)\n",
        rate, erle, r.last.echo_return_loss,
        r.last.echo_return_loss_enhancement);
    EXPECT_GE(erle, 15.0);
  }
}

// The delay reports follow the path: the 60 and 150 ms paths are reported
// 90 ms apart.
TEST_F(AecQualityTest, DelayReportsFollowThePath) {
  for (int rate : kQualityRates) {
    SCOPED_TRACE(rate);
    const std::vector<float> far = Signal("far_speech", rate);
    int32_t reported[2];
    const char* kPaths[] = {"echo_speech_d60", "echo_speech_d150"};
    for (int p = 0; p < 2; ++p) {
      const std::vector<float> capture =
          QualityMix(Signal(kPaths[p], rate), Signal("background", rate));
      const QualityResult r = RunQuality(rate, far, capture, QualitySetup());
      // The report of the last four seconds that occurs most often.
      std::vector<int32_t> late(r.delays.end() - 40, r.delays.end());
      std::sort(late.begin(), late.end());
      int32_t best = late[0];
      size_t best_count = 0;
      for (size_t i = 0; i < late.size();) {
        size_t j = i;
        while (j < late.size() && late[j] == late[i])
          ++j;
        if (j - i > best_count) {
          best_count = j - i;
          best = late[i];
        }
        i = j;
      }
      reported[p] = best;
      printf("[ quality  ] %d Hz %s: delay %d ms (last %d ms)\n", rate,
             kPaths[p], best, r.last.delay_ms);
    }
    EXPECT_NEAR(reported[1] - reported[0], 90, 10);
  }
}

// Near-end speech in double talk keeps its level within 6 dB.
TEST_F(AecQualityTest, NearEndKeepsItsLevelInDoubleTalk) {
  for (int rate : kQualityRates) {
    SCOPED_TRACE(rate);
    const std::vector<float> far = Signal("far_speech", rate);
    const std::vector<float> near = Signal("near", rate);
    const std::vector<float> capture =
        QualityMix(QualityMix(Signal("echo_speech_d8", rate), near),
                   Signal("background", rate));
    const QualityResult r = RunQuality(rate, far, capture, QualitySetup());
    const std::vector<double> near_e = QualityFrameEnergy(near, rate);
    const std::vector<double> out_e = QualityFrameEnergy(r.output, rate);
    const double frame = rate / 100;
    const double active = frame * pow(32768.0 * pow(10.0, -45.0 / 20.0), 2);
    double in = 0.0, out = 0.0;
    for (size_t f = 500; f < near_e.size(); ++f) {
      if (near_e[f] > active) {
        in += near_e[f];
        out += out_e[f];
      }
    }
    const double change = QualityDb(out, in);
    printf("[ quality  ] %d Hz: near end in double talk %+.1f dB\n", rate,
           change);
    EXPECT_NEAR(change, 0.0, 6.0);
  }
}

// With echo processing disabled and the suppressor at policy 2, speech in
// pink noise at +10 dB SNR: the noise-only passage drops by at least 10 dB
// and speech passages lose at most 3 dB.
TEST_F(AecQualityTest, NoiseSuppressionAtPolicyTwo) {
  for (int rate : kQualityRates) {
    SCOPED_TRACE(rate);
    const std::vector<float> speech = Signal("near", rate);
    const std::vector<float> noise = Signal("background", rate);
    const std::vector<double> speech_e = QualityFrameEnergy(speech, rate);
    const std::vector<double> noise_e = QualityFrameEnergy(noise, rate);
    const double frame = rate / 100;
    const double active = frame * pow(32768.0 * pow(10.0, -50.0 / 20.0), 2);
    double speech_sum = 0.0, noise_sum = 0.0;
    size_t speech_frames = 0;
    for (size_t f = 0; f < speech_e.size(); ++f) {
      if (speech_e[f] > active) {
        speech_sum += speech_e[f];
        ++speech_frames;
      }
      noise_sum += noise_e[f];
    }
    // Noise 10 dB below the speech's active level.
    const double speech_level = speech_sum / speech_frames;
    const double noise_level = noise_sum / noise_e.size();
    const float gain =
        static_cast<float>(sqrt(speech_level / noise_level / 10.0));
    const std::vector<float> input = QualityMix(speech, noise, gain);
    QualitySetup setup;
    setup.processing = false;
    setup.noise_level = 2;
    const QualityResult r = RunQuality(rate, speech, input, setup);
    const std::vector<double> in_e = QualityFrameEnergy(input, rate);
    const std::vector<double> out_e = QualityFrameEnergy(r.output, rate);
    double noise_in = 0.0, noise_out = 0.0, speech_in = 0.0, speech_out = 0.0;
    for (size_t f = 0; f < in_e.size(); ++f) {
      // The noise-only passage after a second of learning.
      if (f >= 100 && f < 490) {
        noise_in += in_e[f];
        noise_out += out_e[f];
      }
      // Speech frames at least 10 dB above the noise.
      if (speech_e[f] > 10.0 * gain * gain * noise_e[f]) {
        speech_in += in_e[f];
        speech_out += out_e[f];
      }
    }
    const double noise_drop = QualityDb(noise_in, noise_out);
    const double speech_loss = QualityDb(speech_in, speech_out);
    printf(
        "[ quality  ] %d Hz: noise-only %.1f dB down, speech %.1f dB "
        "down\n",
        rate, noise_drop, speech_loss);
    EXPECT_GE(noise_drop, 10.0);
    EXPECT_LE(speech_loss, 3.0);
  }
}

}  // namespace
}  // namespace nbr
