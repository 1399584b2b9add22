// The loudness analyser, its level histogram and the analog gain manager:
// clipping, start-up volume, compression steering and the closed loop with
// the gain control and a simulated microphone on synthetic speech
// (tests/data/voice/make_agc_speech.sh: espeak-ng and sox).
#include "voice/agc/agc_manager_direct.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "voice/agc/agc_loudness_analyzer.h"
#include "voice/agc/gain_control_impl.h"
#include "voice/base/voice_log.h"
#include "voice/base/voice_mutex.h"

namespace nimbra {
namespace {

TEST(SpeechLevelHistogramTest, BinEdges) {
  EXPECT_NEAR(SpeechLevelBinCentre(0), 0.0759621091765857, 1e-13);
  EXPECT_NEAR(SpeechLevelBinCentre(76), 35664.7189489147, 1e-8);
  const struct {
    double rms;
    int bin;
  } cases[] = {
      {0.0, 0},
      {0.0759621091765857, 0},
      {40000.0, 76},
      {35664.7189489147, 76},
      {SpeechLevelBinCentre(30), 30},
      {SpeechLevelBinCentre(30) * 1.01, 30},
      {(SpeechLevelBinCentre(30) + SpeechLevelBinCentre(31)) / 2 + 1e-9, 31}};
  for (const auto& c : cases)
    EXPECT_EQ(SpeechLevelHistogram::BinIndex(c.rms), c.bin) << c.rms;
  EXPECT_EQ(SpeechLevelHistogram::Create(-1), nullptr);
}

TEST(SpeechLevelHistogramTest, TransientRunsOfSevenAreRemovedEightStay) {
  for (int run : {7, 8}) {
    auto h = SpeechLevelHistogram::Create(100);
    for (int i = 0; i < run; ++i)
      h->Update(1000.0, 0.9);
    h->Update(1000.0, 0.1);
    const double expected = run == 7 ? 0.0 : run * floor(0.9 * 1024) / 1024;
    EXPECT_DOUBLE_EQ(h->AudioContent(), expected) << run;
    EXPECT_EQ(h->num_updates(), run + 1);
  }
}

TEST(SpeechLevelHistogramTest, WindowForgetsOldEntries) {
  auto h = SpeechLevelHistogram::Create(10);
  for (int i = 0; i < 10; ++i)
    h->Update(100.0, 1.0);
  EXPECT_NEAR(h->MeanLevel(),
              SpeechLevelBinCentre(SpeechLevelHistogram::BinIndex(100.0)),
              1e-9);
  for (int i = 0; i < 10; ++i)
    h->Update(10000.0, 1.0);
  EXPECT_NEAR(h->MeanLevel(),
              SpeechLevelBinCentre(SpeechLevelHistogram::BinIndex(10000.0)),
              1e-6);
  EXPECT_DOUBLE_EQ(h->AudioContent(), 10.0);
  h->Reset();
  EXPECT_EQ(h->AudioContent(), 0.0);
  EXPECT_EQ(h->MeanLevel(), SpeechLevelBinCentre(0));
}

TEST(AgcLoudnessAnalyzerTest, ClippedRatio) {
  AgcLoudnessAnalyzer a(0, nullptr);
  std::vector<int16_t> frame(160, 1000);
  for (int i = 0; i < 16; ++i)
    frame[i * 10] = i % 2 ? 32767 : -32768;
  EXPECT_FLOAT_EQ(a.ClippedRatio(frame.data(), frame.size()), 0.1f);
  frame[5] = 32767;
  EXPECT_FLOAT_EQ(a.ClippedRatio(frame.data(), frame.size()), 0.10625f);
  EXPECT_EQ(a.ClippedRatio(nullptr, 0), 0.0f);
}

TEST(AgcLoudnessAnalyzerTest, TargetLevels) {
  AgcLoudnessAnalyzer a(1, nullptr);
  EXPECT_EQ(a.TargetLevel(), -18);
  for (int bad : {0, -100, 5})
    EXPECT_EQ(a.SetTargetLevel(bad), -1) << bad;
  EXPECT_EQ(a.TargetLevel(), -18);
  EXPECT_EQ(a.SetTargetLevel(-99), 0);
  EXPECT_EQ(a.SetTargetLevel(-1), 0);
  EXPECT_EQ(a.TargetLevel(), -1);
  EXPECT_EQ(a.VoiceProbability(), 1.0f);
}

TEST(AgcLoudnessAnalyzerTest, LevelErrorAfterAWindow) {
  // -18 dBFS on the loudness scale is 20 log10(rms) = 72.
  AgcLoudnessAnalyzer a(1, nullptr);
  int32_t error = 99;
  const double rms = pow(10.0, 62.0 / 20);  // 10 dB too quiet
  for (int i = 0; i < 99; ++i)
    a.AddChunk(rms, 1.0);
  EXPECT_FALSE(a.GetLevelError(&error));
  a.AddChunk(rms, 1.0);
  ASSERT_TRUE(a.GetLevelError(&error));
  EXPECT_NEAR(error, 10, 1);
  EXPECT_EQ(a.histogram().num_updates(), 0);
}

TEST(AgcLoudnessAnalyzerTest, SilenceInModeZeroReportsWithoutAValue) {
  AgcLoudnessAnalyzer lenient(0, nullptr);
  AgcLoudnessAnalyzer strict(1, nullptr);
  for (int window = 0; window < 2; ++window) {
    for (int i = 0; i < 200; ++i) {
      lenient.AddChunk(10.0, 0.0);
      strict.AddChunk(10.0, 0.0);
    }
    int32_t error = 1234;
    EXPECT_TRUE(lenient.GetLevelError(&error));
    EXPECT_EQ(error, 1234);
    EXPECT_EQ(lenient.histogram().num_updates(), 0);
    EXPECT_FALSE(strict.GetLevelError(&error));
  }
}

// A gain control that records the settings and can refuse gains.
class RecordingGainControl : public GainControl {
 public:
  int32_t set_enabled(bool) override { return 0; }
  bool enabled() const override { return true; }
  int32_t set_analog_level(int32_t) override { return 0; }
  int32_t analog_level() const override { return 0; }
  int32_t set_mode(int32_t m) override {
    mode_ = m;
    return 0;
  }
  int32_t mode() const override { return mode_; }
  int32_t set_target_level(int32_t t) override {
    target_ = t;
    return 0;
  }
  int32_t target_level() const override { return target_; }
  int32_t set_compression_gain(int32_t g) override {
    ++gain_calls;
    if (g > refuse_above)
      return -1;
    gain_ = g;
    return 0;
  }
  int32_t compression_gain() const override { return gain_; }
  int32_t set_limiter_enabled(bool l) override {
    limiter_ = l;
    return 0;
  }
  bool limiter_enabled() const override { return limiter_; }
  int32_t set_level_limits(int32_t, int32_t) override { return 0; }
  int32_t level_minimum() const override { return 0; }
  int32_t level_maximum() const override { return 255; }
  bool saturation_warning() const override { return false; }

  int32_t refuse_above = 1000;
  int gain_calls = 0;

 private:
  int32_t mode_ = 0, target_ = 0, gain_ = 0;
  bool limiter_ = false;
};

class VolumeStore : public MicVolumeAccess {
 public:
  void set_mic_volume(int32_t v) override { volume = v; }
  int32_t mic_volume() const override { return volume; }
  int32_t volume = 128;
};

// An analyser whose error reports are scripted.
class ScriptedAnalyzer : public AgcLoudnessAnalyzer {
 public:
  ScriptedAnalyzer() : AgcLoudnessAnalyzer(1, nullptr) {}
  void Analyze(const int16_t*, size_t, int32_t) override {}
  bool GetLevelError(int32_t* error) override {
    if (!pending)
      return false;
    pending = false;
    if (has_value)
      *error = next_error;
    return true;
  }
  bool pending = false;
  bool has_value = true;
  int32_t next_error = 0;
};

class AgcManagerDirectTest : public testing::Test {
 protected:
  void Make(int32_t analog_mode, int32_t volume) {
    store_.volume = volume;
    manager_ = std::make_unique<AgcManagerDirect>(nullptr, &gc_, &store_, 0, 70,
                                                  false, false);
    ASSERT_EQ(manager_->Initialize(12), 0);
    manager_->SetAnalogMode(analog_mode);
    auto scripted = std::make_unique<ScriptedAnalyzer>();
    analyzer_ = scripted.get();
    manager_->SetAnalyzerForTesting(std::move(scripted));
    manager_->Process(silence_.data(), silence_.size(), 16000);
  }
  void Report(int32_t error) {
    analyzer_->pending = true;
    analyzer_->has_value = true;
    analyzer_->next_error = error;
    manager_->Process(silence_.data(), silence_.size(), 16000);
  }

  std::vector<int16_t> silence_ = std::vector<int16_t>(160, 0);
  RecordingGainControl gc_;
  VolumeStore store_;
  std::unique_ptr<AgcManagerDirect> manager_;
  ScriptedAnalyzer* analyzer_ = nullptr;
};

TEST_F(AgcManagerDirectTest, InitializeConfiguresTheGainControl) {
  Make(1, 128);
  EXPECT_EQ(gc_.mode(), 2);
  EXPECT_EQ(gc_.target_level(), 2);
  EXPECT_EQ(gc_.compression_gain(), 7);
  EXPECT_TRUE(gc_.limiter_enabled());
  EXPECT_EQ(manager_->level(), 128);
  EXPECT_FALSE(manager_->startup());
}

std::vector<std::string>* g_manager_log_lines = nullptr;
void CaptureManagerLog(int level, const char* text) {
  if (g_manager_log_lines != nullptr && level == kVoiceLogInfo)
    g_manager_log_lines->push_back(text);
}

TEST_F(AgcManagerDirectTest, StartupVolumeTooLowIsRaised) {
  std::vector<std::string> lines;
  g_manager_log_lines = &lines;
  VoiceLogHandler* slot = GetVoiceLogHandler();
  const VoiceLogHandler saved = *slot;
  *slot = CaptureManagerLog;
  Make(1, 0);
  *slot = saved;
  g_manager_log_lines = nullptr;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0],
            "[VexoVoice][AgcManagerDirect][::CheckVolumeAndReset] Initial "
            "volume too low, raising to 12");
  EXPECT_EQ(store_.volume, 12);
  EXPECT_EQ(manager_->level(), 12);
  // After start-up a level of 0 is accepted silently and changes nothing.
  store_.volume = 0;
  manager_->SetMuted(true);
  manager_->SetMuted(false);
  manager_->Process(silence_.data(), silence_.size(), 16000);
  EXPECT_EQ(store_.volume, 0);
  EXPECT_EQ(manager_->level(), 12);
  // Levels outside 0..255 are refused.
  store_.volume = 300;
  EXPECT_EQ(manager_->CheckVolumeAndReset(), -1);
  EXPECT_EQ(manager_->level(), 12);
}

TEST_F(AgcManagerDirectTest, ClippingSequence) {
  Make(1, 200);
  ASSERT_EQ(manager_->level(), 200);
  std::vector<int16_t> frame(160, 1000);
  for (int i = 0; i < 16; ++i)
    frame[i * 10] = 32767;
  // 16 of 160 is a ratio of 0.1: not above the threshold.
  manager_->AnalyzeClipping(frame.data(), 1, frame.size());
  EXPECT_EQ(manager_->level(), 200);
  EXPECT_EQ(manager_->max_level(), 255);
  frame[5] = -32768;  // 17 of 160
  manager_->AnalyzeClipping(frame.data(), 1, frame.size());
  EXPECT_EQ(manager_->max_level(), 240);
  EXPECT_EQ(manager_->max_compression_gain(), 12);  // floor(15/185*6+.5) = 0
  EXPECT_EQ(manager_->level(), 185);
  EXPECT_EQ(store_.volume, 185);
  // The next 300 frames are not examined.
  for (int i = 0; i < 300; ++i)
    manager_->AnalyzeClipping(frame.data(), 1, frame.size());
  EXPECT_EQ(manager_->level(), 185);
  manager_->AnalyzeClipping(frame.data(), 1, frame.size());
  EXPECT_EQ(manager_->max_level(), 225);
  EXPECT_EQ(manager_->max_compression_gain(), 13);  // floor(30/185*6+.5) = 1
  EXPECT_EQ(manager_->level(), 170);
}

TEST_F(AgcManagerDirectTest, UserLevelChangeIsAdopted) {
  Make(1, 100);
  std::vector<int16_t> frame(160, 32767);
  store_.volume = 140;  // moved by more than 25
  manager_->AnalyzeClipping(frame.data(), 1, frame.size());
  EXPECT_EQ(manager_->level(), 140);
  EXPECT_EQ(store_.volume, 140);
}

TEST_F(AgcManagerDirectTest, CompressionStepsAtFramesTwentyAndForty) {
  Make(1, 128);
  ASSERT_EQ(manager_->compression(), 7);
  Report(10);  // error 12, raw 12: target 7 + 5 / 2 = 9, residual 0
  EXPECT_EQ(manager_->target_compression(), 9);
  EXPECT_EQ(manager_->level(), 128);
  int frame = 1;
  int at8 = 0, at9 = 0;
  while (frame < 60) {
    if (manager_->compression() == 8 && at8 == 0)
      at8 = frame;
    if (manager_->compression() == 9 && at9 == 0)
      at9 = frame;
    manager_->Process(silence_.data(), silence_.size(), 16000);
    ++frame;
  }
  EXPECT_EQ(at8, 20);
  EXPECT_EQ(at9, 40);
  EXPECT_EQ(gc_.compression_gain(), 9);
}

TEST_F(AgcManagerDirectTest, RefusedCompressionGainIsNotAssumed) {
  Make(1, 128);
  gc_.refuse_above = 7;
  Report(10);
  for (int i = 0; i < 60; ++i)
    manager_->Process(silence_.data(), silence_.size(), 16000);
  // The gain control still has 7, and so does the manager.
  EXPECT_EQ(gc_.compression_gain(), 7);
  EXPECT_EQ(manager_->compression(), 7);
  EXPECT_GE(gc_.gain_calls, 3);  // it keeps trying
  gc_.refuse_above = 1000;
  for (int i = 0; i < 40; ++i)
    manager_->Process(silence_.data(), silence_.size(), 16000);
  EXPECT_EQ(manager_->compression(), gc_.compression_gain());
  EXPECT_GE(manager_->compression(), 8);
}

TEST_F(AgcManagerDirectTest, ResidualErrorMovesTheLevel) {
  Make(1, 128);
  Report(20);  // error 22, raw 12, residual 10
  EXPECT_EQ(manager_->level(), AgcManagerDirect::LevelForGainChange(10, 128));
  EXPECT_GE(AgcLevelGainDb(manager_->level()) - AgcLevelGainDb(128), 10);
  EXPECT_EQ(store_.volume, manager_->level());
}

TEST_F(AgcManagerDirectTest, ModeZeroDecaysTheTarget) {
  Make(0, 128);
  Report(10);
  EXPECT_EQ(manager_->target_compression(), 8);  // 9 - 1
  const int expected[] = {7, 6, 5, 4, 4};
  for (int e : expected) {
    analyzer_->pending = true;
    analyzer_->has_value = false;
    manager_->Process(silence_.data(), silence_.size(), 16000);
    EXPECT_EQ(manager_->target_compression(), e);
  }
  EXPECT_EQ(manager_->level(), 128);
}

TEST(AgcLevelGainMapTest, LevelForGainChange) {
  EXPECT_EQ(AgcManagerDirect::LevelForGainChange(0, 100), 100);
  EXPECT_EQ(AgcManagerDirect::LevelForGainChange(-5, 12), 12);
  EXPECT_EQ(AgcManagerDirect::LevelForGainChange(100, 200), 255);
  EXPECT_EQ(AgcManagerDirect::LevelForGainChange(-100, 200), 12);
  const int up = AgcManagerDirect::LevelForGainChange(6, 100);
  EXPECT_GE(AgcLevelGainDb(up) - AgcLevelGainDb(100), 6);
  EXPECT_LT(AgcLevelGainDb(up - 1) - AgcLevelGainDb(100), 6);
  for (int l = 1; l < 256; ++l)
    EXPECT_GE(AgcLevelGainDb(l), AgcLevelGainDb(l - 1)) << l;
}

// The speech fixture, or an empty vector (with a failure) when it cannot be
// made.
std::vector<int16_t> LoadSpeech() {
  std::string dir_buffer = vexo_test::TempRoot() + "/agc_speech_XXXXXX";
  char* dir = dir_buffer.data();
  std::vector<int16_t> samples;
  if (mkdtemp(dir) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed";
    return samples;
  }
  const std::string cmd =
      std::string("sh " VEXO_TEST_DATA_DIR "/voice/make_agc_speech.sh ") + dir +
      " > /dev/null 2>&1";
  const int rc = system(cmd.c_str());
  const std::string raw = std::string(dir) + "/agc_speech.raw";
  std::ifstream f(raw, std::ios::binary);
  int16_t s;
  while (f.read(reinterpret_cast<char*>(&s), sizeof(s)))
    samples.push_back(s);
  unlink(raw.c_str());
  rmdir(dir);
  if (rc != 0 || samples.size() < 16000) {
    ADD_FAILURE() << "the speech fixture failed (rc " << rc
                  << "); it needs espeak-ng and sox";
    samples.clear();
  }
  return samples;
}

double RmsDbfs(const int16_t* x, size_t n) {
  double e = 0;
  for (size_t i = 0; i < n; ++i)
    e += static_cast<double>(x[i]) * x[i];
  return 10 * log10(e / n / (32768.0 * 32768.0) + 1e-20);
}

TEST(AgcClosedLoopTest, QuietSpeechReachesTheTarget) {
  std::vector<int16_t> speech = LoadSpeech();
  ASSERT_FALSE(speech.empty());
  // Scale the talker so its speech (10 ms chunks above -60 dBFS) sits at
  // -40 dBFS with the microphone at level 128.
  double energy = 0;
  size_t count = 0;
  for (size_t c = 0; c + 160 <= speech.size(); c += 160) {
    if (RmsDbfs(&speech[c], 160) > -60) {
      for (size_t i = 0; i < 160; ++i)
        energy += static_cast<double>(speech[c + i]) * speech[c + i];
      count += 160;
    }
  }
  const double speech_dbfs = 10 * log10(energy / count / (32768.0 * 32768.0));
  const double to_quiet = pow(10.0, (-40 - speech_dbfs) / 20);

  pthread_mutex_t mutex;
  InitRecursiveMutex(&mutex);
  {
    GainControlImpl gc(&mutex);
    gc.initialize(1, 16000);
    GainControlVolumeProxy proxy(&gc);
    proxy.set_mic_volume(128);
    AgcManagerDirect manager(nullptr, &gc, &proxy, 0, 70, false, false);
    ASSERT_EQ(manager.Initialize(9), 0);
    manager.SetMuted(false);
    manager.SetAnalogMode(1);

    std::vector<int16_t> frame(160);
    std::vector<double> out_chunks;
    const int frames = 3000;  // 30 s
    size_t pos = 0;
    for (int f = 0; f < frames; ++f) {
      // The microphone: its level scales the talker by the level map.
      const int level = proxy.mic_volume();
      const double mic =
          pow(10.0, (AgcLevelGainDb(level) - AgcLevelGainDb(128)) / 20.0);
      bool active = false;
      for (size_t i = 0; i < 160; ++i) {
        const double v = speech[pos] * to_quiet * mic;
        active = active || std::abs(speech[pos]) > 300;
        frame[i] =
            static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, v)));
        pos = (pos + 1) % speech.size();
      }
      const double in_dbfs = RmsDbfs(frame.data(), 160) -
                             20 * log10(mic);  // the talker before the mic
      manager.AnalyzeClipping(frame.data(), 1, 160);
      int16_t* bands[1] = {frame.data()};
      int16_t* const* channels[1] = {bands};
      ASSERT_EQ(gc.AnalyzeCaptureBands(channels, 1, 1, 160), 0);
      manager.Process(frame.data(), 160, 16000);
      ASSERT_EQ(gc.ProcessCaptureBands(channels, 1, 1, 160, false), 0);
      if (f >= frames - 500 && in_dbfs > -40 - 20)
        out_chunks.push_back(RmsDbfs(frame.data(), 160));
    }
    ASSERT_GT(out_chunks.size(), 100u);
    double e = 0;
    for (double d : out_chunks)
      e += pow(10.0, d / 10);
    const double out_dbfs = 10 * log10(e / out_chunks.size());
    printf(
        "closed loop: speech at %.1f dBFS after 30 s, level %d, "
        "compression %d dB\n",
        out_dbfs, proxy.mic_volume(), gc.compression_gain());
    EXPECT_NEAR(out_dbfs, -18, 3);
  }
  DestroyMutex(&mutex);
}

// Fixed digital mode with the defaults on speech: a quiet talker is raised
// close to the table's maximum (9 dB: 12 dB of compression in this mode less
// the 3 dB target); a loud talker gets little gain and its peaks stay below
// full scale (the limiter lets onsets through up to it, never past it).
TEST(AgcFixedDigitalSpeechTest, QuietRaisedLoudHeld) {
  std::vector<int16_t> speech = LoadSpeech();
  ASSERT_FALSE(speech.empty());
  int peak = 0;
  for (int16_t v : speech)
    peak = std::max(peak, std::abs(static_cast<int>(v)));
  const struct {
    double peak_dbfs;
    double min_gain_db, max_gain_db;  // on the speech level
    double max_out_peak_dbfs;
  } cases[] = {{-34, 6.0, 9.5, -15}, {-1, -4.0, 6.0, -0.1}};
  for (const auto& c : cases) {
    const double scale = pow(10.0, c.peak_dbfs / 20) * 32767 / peak;
    pthread_mutex_t mutex;
    InitRecursiveMutex(&mutex);
    double in_e = 0, out_e = 0;
    int out_peak = 0;
    {
      GainControlImpl gc(&mutex);
      gc.initialize(1, 16000);
      ASSERT_EQ(gc.set_mode(2), 0);
      std::vector<int16_t> frame(160);
      const size_t frames = speech.size() / 160;
      for (size_t f = 0; f < frames; ++f) {
        double e = 0;
        for (size_t i = 0; i < 160; ++i) {
          frame[i] = static_cast<int16_t>(lrint(speech[f * 160 + i] * scale));
          e += static_cast<double>(frame[i]) * frame[i];
        }
        int16_t* bands[1] = {frame.data()};
        int16_t* const* channels[1] = {bands};
        ASSERT_EQ(gc.ProcessCaptureBands(channels, 1, 1, 160, false), 0);
        if (f < 100)
          continue;  // the compressor settles
        // Speech frames only: louder than 40 dB below the peak.
        if (10 * log10(e / 160 + 1e-9) <
            20 * log10(pow(10.0, c.peak_dbfs / 20) * 32767) - 40)
          continue;
        in_e += e;
        for (size_t i = 0; i < 160; ++i) {
          out_e += static_cast<double>(frame[i]) * frame[i];
          out_peak = std::max(out_peak, std::abs(static_cast<int>(frame[i])));
        }
      }
    }
    DestroyMutex(&mutex);
    const double gain_db = 10 * log10(out_e / in_e);
    const double out_peak_dbfs = 20 * log10(out_peak / 32768.0);
    printf(
        "fixed digital: peak %.0f dBFS in, speech gain %.1f dB, "
        "output peak %.1f dBFS\n",
        c.peak_dbfs, gain_db, out_peak_dbfs);
    EXPECT_GE(gain_db, c.min_gain_db) << c.peak_dbfs;
    EXPECT_LE(gain_db, c.max_gain_db) << c.peak_dbfs;
    EXPECT_LE(out_peak_dbfs, c.max_out_peak_dbfs) << c.peak_dbfs;
    EXPECT_LT(out_peak, 32767) << c.peak_dbfs;
  }
}

}  // namespace
}  // namespace nimbra
