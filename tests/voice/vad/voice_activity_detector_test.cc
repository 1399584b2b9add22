#include "voice/vad/voice_activity_detector.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/rtc/logging.h"
#include "gtest/gtest.h"
#include "tests/support/temp_dir.h"
#include "voice/signal/fixed_ratio_resampler.h"
#include "voice/vad/vad_gmm_models.h"

namespace nbr {
namespace {

// A standalone detector with a fixed decision, counting its frames.
class FixedStandaloneVad : public StandaloneVad {
 public:
  explicit FixedStandaloneVad(int decision, std::vector<size_t>* frames)
      : decision_(decision), frames_(frames) {}

 protected:
  int ProcessFrame(const int16_t*, size_t length) override {
    if (frames_)
      frames_->push_back(length);
    return decision_;
  }
  int SetFrameMode(int) override { return 0; }

 private:
  const int decision_;
  std::vector<size_t>* frames_;
};

class ErrorLines : public rtc::LogSink {
 public:
  ErrorLines() { rtc::LogMessage::AddLogToStream(this, rtc::LS_ERROR); }
  ~ErrorLines() override { rtc::LogMessage::RemoveLogToStream(this); }
  void OnLogLine(const std::string& text) override { lines.push_back(text); }
  size_t Count(const std::string& needle) const {
    size_t n = 0;
    for (const std::string& l : lines)
      n += l.find(needle) != std::string::npos;
    return n;
  }
  std::vector<std::string> lines;
};

std::vector<int16_t> DetectorSawtooth(double f0, int rate, size_t n) {
  std::vector<int16_t> x(n);
  for (size_t i = 0; i < n; ++i) {
    const double phase = fmod(f0 * static_cast<double>(i) / rate, 1.0);
    x[i] = static_cast<int16_t>(lrint(8000.0 * (2.0 * phase - 1.0)));
  }
  return x;
}

// Runs `x` through `vad` in 10 ms chunks; returns every probability.
std::vector<double> RunChunks(VoiceActivityDetector* vad,
                              const std::vector<int16_t>& x,
                              int rate) {
  const size_t chunk = static_cast<size_t>(rate / 100);
  std::vector<double> all;
  for (size_t pos = 0; pos + chunk <= x.size(); pos += chunk) {
    vad->AnalyzeChunk(x.data() + pos, chunk, rate);
    const auto& p = vad->chunkwise_voice_probabilities();
    EXPECT_EQ(p.size(), vad->chunkwise_rms().size());
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

class VoiceActivityDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetVadInverseCovariancesForTesting(); }
};

TEST_F(VoiceActivityDetectorTest, ResultsOnEveryThirdChunk) {
  VoiceActivityDetector vad;
  EXPECT_TRUE(vad.has_standalone_vad());
  EXPECT_EQ(1.0f, vad.last_voice_probability());
  const std::vector<int16_t> x = DetectorSawtooth(150.0, 16000, 160 * 9);
  float last = 0.0f;
  for (int call = 0; call < 9; ++call) {
    vad.AnalyzeChunk(x.data() + 160 * call, 160, 16000);
    const size_t want = call % 3 == 2 ? 3 : 0;
    ASSERT_EQ(want, vad.chunkwise_voice_probabilities().size()) << call;
    ASSERT_EQ(want, vad.chunkwise_rms().size()) << call;
    if (want) {
      last = static_cast<float>(vad.chunkwise_voice_probabilities().back());
      for (double rms : vad.chunkwise_rms())
        EXPECT_GT(rms, 1000.0);
      for (double p : vad.chunkwise_voice_probabilities()) {
        EXPECT_GE(p, 0.0);
        EXPECT_LE(p, 1.0);
      }
    } else if (call < 2) {
      EXPECT_EQ(1.0f, vad.last_voice_probability());
    }
    if (call > 2) {
      EXPECT_EQ(last, vad.last_voice_probability()) << call;
    }
  }
}

TEST_F(VoiceActivityDetectorTest, QuietAudioIsSilence) {
  std::vector<size_t> frames;
  VoiceActivityDetector vad(std::make_unique<FixedStandaloneVad>(1, &frames));
  std::vector<int16_t> x(160 * 6, 0);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = (i % 7) - 3;  // RMS about 2
  for (int call = 0; call < 6; ++call) {
    vad.AnalyzeChunk(x.data() + 160 * call, 160, 16000);
    if (call % 3 == 2) {
      EXPECT_EQ(std::vector<double>(3, 0.01),
                vad.chunkwise_voice_probabilities());
      ASSERT_EQ(3u, vad.chunkwise_rms().size());
      for (double rms : vad.chunkwise_rms())
        EXPECT_LT(rms, 5.0);
      EXPECT_EQ(0.01f, vad.last_voice_probability());
    }
  }
  EXPECT_TRUE(frames.empty());  // silence does not consult the detectors
}

// Without a standalone detector the pitch-based part decides alone: the
// same results as with one that always says voice (0.5 changes nothing).
TEST_F(VoiceActivityDetectorTest, PitchBasedPartDecidesAlone) {
  const std::vector<int16_t> x = DetectorSawtooth(140.0, 16000, 16000);
  VoiceActivityDetector alone(nullptr);
  std::vector<size_t> frames;
  VoiceActivityDetector voice(std::make_unique<FixedStandaloneVad>(1, &frames));
  VoiceActivityDetector no_voice(
      std::make_unique<FixedStandaloneVad>(0, nullptr));
  const std::vector<double> p_alone = RunChunks(&alone, x, 16000);
  const std::vector<double> p_voice = RunChunks(&voice, x, 16000);
  const std::vector<double> p_none = RunChunks(&no_voice, x, 16000);
  ASSERT_EQ(99u, p_alone.size());
  EXPECT_EQ(p_alone, p_voice);
  // The standalone detector ran once per 30 ms over all of it.
  EXPECT_EQ(std::vector<size_t>(33, 480), frames);
  double sum_voice = 0.0;
  double sum_none = 0.0;
  for (size_t i = 0; i < p_voice.size(); ++i) {
    sum_voice += p_voice[i];
    sum_none += p_none[i];
  }
  EXPECT_LT(sum_none, sum_voice);
}

// Other rates are brought to 16 kHz by the fixed-ratio resampler first: the
// results equal those of a detector fed that resampler's output at 16 kHz.
// A rate pair the resampler has no mode for (44.1 to 16 kHz) is refused.
TEST_F(VoiceActivityDetectorTest, OtherRatesAreResampled) {
  for (int rate : {8000, 32000, 48000}) {
    SCOPED_TRACE(rate);
    VoiceActivityDetector vad;
    const size_t chunk = static_cast<size_t>(rate / 100);
    const std::vector<int16_t> x = DetectorSawtooth(150.0, rate, chunk * 9);
    const std::vector<double> p = RunChunks(&vad, x, rate);
    EXPECT_EQ(9u, p.size());
    EXPECT_NE(1.0f, vad.last_voice_probability());

    nimbra::Resampler resampler(rate, 16000, 1);
    std::vector<int16_t> at_16k(160 * 9);
    for (size_t c = 0; c < 9; ++c) {
      size_t written = 0;
      ASSERT_EQ(0, resampler.Push(&x[c * chunk], chunk, &at_16k[c * 160], 160,
                                  &written));
      ASSERT_EQ(160u, written);
    }
    VoiceActivityDetector direct;
    EXPECT_EQ(p, RunChunks(&direct, at_16k, 16000));
    EXPECT_EQ(direct.chunkwise_rms(), vad.chunkwise_rms());
  }
  ErrorLines errors;
  VoiceActivityDetector vad;
  const std::vector<int16_t> x = DetectorSawtooth(150.0, 44100, 441 * 9);
  EXPECT_TRUE(RunChunks(&vad, x, 44100).empty());
  EXPECT_EQ(1u, errors.Count("voice_activity_detector, line 42"));
}

// Bad input gives no results and one error line per failed check.
TEST_F(VoiceActivityDetectorTest, BadInputIsLoggedOnce) {
  ErrorLines errors;
  VoiceActivityDetector vad;
  const std::vector<int16_t> x = DetectorSawtooth(150.0, 16000, 960);
  for (int i = 0; i < 4; ++i) {
    vad.AnalyzeChunk(x.data(), 160, 0);
    vad.AnalyzeChunk(x.data(), 160, -16000);
    vad.AnalyzeChunk(x.data(), 160, 1000000);
    EXPECT_TRUE(vad.chunkwise_voice_probabilities().empty());
  }
  EXPECT_EQ(1u, errors.Count("voice_activity_detector, line 42"));
  EXPECT_EQ(1u, errors.Count("Check failed: resampler_.ResetIfNeeded("));
  for (size_t length : {150u, 170u, 320u}) {
    for (int i = 0; i < 3; ++i) {
      vad.AnalyzeChunk(x.data(), length, 16000);
      EXPECT_TRUE(vad.chunkwise_voice_probabilities().empty());
    }
  }
  EXPECT_EQ(1u, errors.Count("voice_activity_detector, line 51"));
  // Good chunks still work afterwards, and a null chunk is refused.
  vad.AnalyzeChunk(nullptr, 160, 16000);
  EXPECT_TRUE(vad.chunkwise_voice_probabilities().empty());
  std::vector<double> p = RunChunks(&vad, x, 16000);
  EXPECT_EQ(6u, p.size());
}

// Sanity of the models: speech scores higher than noise on average.
TEST_F(VoiceActivityDetectorTest, SpeechScoresHigherThanNoise) {
  std::string folder_buffer = vexo_test::TempRoot() + "/vad_speech_XXXXXX";
  char* folder = folder_buffer.data();
  ASSERT_NE(nullptr, mkdtemp(folder));
  const std::string command =
      std::string("sh " VEXO_TEST_DATA_DIR "/voice/make_vad_speech.sh ") +
      folder + " 2>&1";
  ASSERT_EQ(0, system(command.c_str()))
      << "espeak-ng and sox make the speech (scripts/install_deps.sh --tests)";
  const std::string raw = std::string(folder) + "/speech.raw";
  std::ifstream file(raw, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)),
                          std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 32000u * 2);
  std::vector<int16_t> speech(bytes.size() / 2);
  for (size_t i = 0; i < speech.size(); ++i) {
    speech[i] = static_cast<int16_t>(
        static_cast<uint8_t>(bytes[2 * i]) |
        static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8);
  }
  unlink(raw.c_str());
  unlink((std::string(folder) + "/speech.wav").c_str());
  rmdir(folder);

  std::mt19937 rng(8);
  std::normal_distribution<double> dist(0.0, 2000.0);
  std::vector<int16_t> noise(speech.size());
  for (auto& v : noise)
    v = static_cast<int16_t>(std::clamp(dist(rng), -32768.0, 32767.0));

  auto mean = [](const std::vector<double>& p) {
    double s = 0.0;
    for (double v : p)
      s += v;
    return p.empty() ? 0.0 : s / p.size();
  };
  VoiceActivityDetector speech_vad;
  VoiceActivityDetector noise_vad;
  const double p_speech = mean(RunChunks(&speech_vad, speech, 16000));
  const double p_noise = mean(RunChunks(&noise_vad, noise, 16000));
  EXPECT_GT(p_speech, p_noise);
  RecordProperty("mean_probability_speech", std::to_string(p_speech));
  RecordProperty("mean_probability_noise", std::to_string(p_noise));
  printf("mean voice probability: speech %.3f, noise %.3f\n", p_speech,
         p_noise);
}

}  // namespace
}  // namespace nbr
