#include "voice/ns/speech_activity_detector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "voice/base/voice_log.h"
#include "voice/vad/speech_net_model.h"
#include "voice/vad/speech_net_weights.h"

namespace nbr {
namespace {

// What the scripted model answers; the test changes it between frames.
struct ModelScript {
  float probability = 0.0f;
  float second = 0.0f;
  int32_t mode = -1;
  int calls = 0;
};

class ScriptedSpeechModel : public SpeechProbabilityModel {
 public:
  explicit ScriptedSpeechModel(ModelScript* script) : script_(script) {}
  void SetMode(int32_t mode) override { script_->mode = mode; }
  float Process(const float* /*power_spectrum*/) override {
    ++script_->calls;
    return script_->probability;
  }
  float SecondProbability() const override { return script_->second; }

 private:
  ModelScript* const script_;
};

class SpeechActivityDetectorTest : public ::testing::Test {
 protected:
  SpeechActivityDetectorTest()
      : detector_(std::make_unique<ScriptedSpeechModel>(&script_)),
        spectrum_(SpeechActivityDetector::kSpectrumBins, 1.0f) {}

  // One frame whose model probability is `p` (second probability `q`);
  // returns the decision.
  int32_t Frame(float p, float q = 0.0f) {
    script_.probability = p;
    script_.second = q;
    detector_.Update(spectrum_.data());
    return detector_.Decide();
  }

  ModelScript script_;
  SpeechActivityDetector detector_;
  std::vector<float> spectrum_;
};

TEST_F(SpeechActivityDetectorTest, StartsInAFiftyFrameHangover) {
  EXPECT_EQ(detector_.GetLevel(), 1);
  EXPECT_EQ(detector_.GetProbability(), 1.0f);
  EXPECT_EQ(detector_.Decide(), 2);
  for (int frame = 1; frame <= 49; ++frame)
    ASSERT_EQ(Frame(0.0f), 2) << "frame " << frame;
  EXPECT_EQ(Frame(0.0f), 0);
  EXPECT_FALSE(detector_.IsInHangover());
  for (int frame = 51; frame <= 60; ++frame)
    ASSERT_EQ(Frame(0.0f), 0) << "frame " << frame;
  EXPECT_EQ(script_.calls, 60);
}

// An onset reloads the hangover with 6: the onset frame and the next five
// say 2, whether the start-up hangover was still running or not.
TEST_F(SpeechActivityDetectorTest, OnsetReloadsTheHangoverWithSix) {
  for (int onset_frame : {10, 60}) {
    ModelScript script;
    SpeechActivityDetector detector(
        std::make_unique<ScriptedSpeechModel>(&script));
    const std::vector<float> spectrum(SpeechActivityDetector::kSpectrumBins);
    std::vector<int32_t> decisions;
    for (int frame = 1; frame <= onset_frame + 10; ++frame) {
      script.probability = frame == onset_frame ? 0.9f : 0.0f;
      detector.Update(spectrum.data());
      decisions.push_back(detector.Decide());
    }
    for (int frame = onset_frame; frame <= onset_frame + 10; ++frame) {
      EXPECT_EQ(decisions[frame - 1], frame <= onset_frame + 5 ? 2 : 0)
          << "onset at " << onset_frame << ", frame " << frame;
    }
  }
}

TEST_F(SpeechActivityDetectorTest, RiseOverTheHistoryMinimumIsAnOnset) {
  detector_.SetLevel(2);
  for (int i = 0; i < 8; ++i)
    detector_.UpdateHistoryAndAdapt(0.2f);
  ASSERT_FLOAT_EQ(detector_.history_min(), 0.2f);
  ASSERT_EQ(detector_.offset(), 0.0f);
  struct Case {
    float p;
    bool onset;
  };
  // Level 2: threshold 0.5, rise ratio 0.8, so a rise must pass 0.16 and
  // the margin 0.06.
  const Case cases[] = {{0.39f, true},  {0.35f, false}, {0.2f, false},
                        {0.37f, true},  {0.5f, true},   {0.51f, true},
                        {0.355f, false}};
  for (const Case& c : cases)
    EXPECT_EQ(detector_.IsOnset(c.p), c.onset) << c.p;
  // The standalone path keeps the hangover as it is.
  EXPECT_TRUE(detector_.IsInHangover());
  detector_.SetHangover(0);
  EXPECT_FALSE(detector_.IsInHangover());
  detector_.SetHangover(3);
  EXPECT_EQ(detector_.Decide(), 2);
}

TEST_F(SpeechActivityDetectorTest, LevelIsClampedAndPassedToTheModel) {
  const int32_t cases[][2] = {{7, 3}, {-1, 0}, {2, 2}, {3, 3}, {0, 0}};
  for (const auto& c : cases) {
    detector_.SetLevel(c[0]);
    EXPECT_EQ(detector_.GetLevel(), c[1]) << c[0];
    EXPECT_EQ(script_.mode, c[1]) << c[0];
  }
}

// A short run above the threshold raises the onset threshold by
// 0.4 x (peak - threshold), at least 0.01 and at most 0.06 in all.
TEST_F(SpeechActivityDetectorTest, ShortRunsRaiseTheOnsetThreshold) {
  struct Case {
    float peak;
    float offset;
  };
  const Case cases[] = {{0.9f, 0.06f}, {0.5f, 0.02f}, {0.47f, 0.01f}};
  for (const Case& c : cases) {
    ModelScript script;
    SpeechActivityDetector detector(
        std::make_unique<ScriptedSpeechModel>(&script));
    const std::vector<float> spectrum(SpeechActivityDetector::kSpectrumBins);
    for (float p : {0.0f, c.peak, 0.0f}) {
      script.probability = p;
      detector.Update(spectrum.data());
    }
    EXPECT_NEAR(detector.offset(), c.offset, 1e-6f) << c.peak;
  }
}

// A long run that stayed mostly below the raised threshold decays the
// raise to 0.4 of itself.
TEST_F(SpeechActivityDetectorTest, LongWeakRunDecaysTheRaise) {
  for (int i = 0; i < 10; ++i)
    Frame(0.44f);
  Frame(0.5f);  // onset: raise 0, one strong frame
  Frame(0.44f);
  ASSERT_NEAR(detector_.offset(), 0.02f, 1e-6f);
  // 0.46 is above the threshold 0.45 but below 0.47: neither strong nor an
  // onset (the history minimum 0.44 leaves no rise).
  for (int i = 0; i < 35; ++i) {
    Frame(0.46f);
    ASSERT_NEAR(detector_.offset(), 0.02f, 1e-6f) << i;
  }
  Frame(0.44f);
  EXPECT_NEAR(detector_.offset(), 0.008f, 1e-6f);
}

// History maximum above 0.55 for 21 updates in a row is an onset even below
// the raised threshold.
TEST_F(SpeechActivityDetectorTest, SustainedHighProbabilityIsAnOnset) {
  detector_.SetLevel(2);
  for (int i = 0; i < 10; ++i)
    Frame(0.45f);
  Frame(0.9f);
  Frame(0.45f);
  ASSERT_NEAR(detector_.offset(), 0.06f, 1e-6f);
  for (int i = 1; i <= 19; ++i)
    Frame(0.555f);
  EXPECT_FALSE(detector_.IsInHangover());
  EXPECT_NEAR(detector_.offset(), 0.06f, 1e-6f);
  EXPECT_EQ(Frame(0.555f), 2);
  EXPECT_EQ(detector_.offset(), 0.0f);
}

class SpeechDetectorLevel3Test : public SpeechActivityDetectorTest {
 protected:
  void SetUp() override {
    detector_.SetLevel(3);
    // The first 200 frames at level 3 only count, whatever the model says.
    for (int frame = 1; frame <= 200; ++frame)
      Frame(0.05f, frame == 200 ? 0.8f : 0.1f);
    ASSERT_EQ(detector_.extra_hangover(), 0);
    ASSERT_FALSE(detector_.IsInHangover());
  }
};

TEST_F(SpeechDetectorLevel3Test, StrongSecondProbabilityHoldsAThousandFrames) {
  EXPECT_EQ(Frame(0.05f, 0.8f), 1);
  EXPECT_EQ(detector_.extra_hangover(), 1000);
  for (int frame = 1; frame <= 999; ++frame)
    ASSERT_EQ(Frame(0.05f, 0.1f), 1) << "frame " << frame;
  EXPECT_EQ(Frame(0.05f, 0.1f), 0);
  EXPECT_EQ(detector_.extra_hangover(), 0);
  // Only quiet frames count it down, and below zero it goes on.
  Frame(0.05f, 0.1f);
  EXPECT_EQ(detector_.extra_hangover(), -1);
  Frame(0.05f, 0.3f);
  Frame(0.45f, 0.1f);  // an onset, not quiet
  EXPECT_EQ(detector_.extra_hangover(), -1);
  EXPECT_GE(Frame(0.05f, 0.35f), 1);
  EXPECT_EQ(detector_.extra_hangover(), 100);
}

TEST_F(SpeechDetectorLevel3Test, SecondProbabilityClassesChooseTheHangover) {
  struct Case {
    float second;
    int32_t extra;
  };
  const Case cases[] = {{0.3f, 0},   {0.35f, 100}, {0.45f, 200},
                        {0.5f, 200}, {0.6f, 400},  {0.75f, 1000}};
  for (const Case& c : cases) {
    ModelScript script;
    SpeechActivityDetector detector(
        std::make_unique<ScriptedSpeechModel>(&script));
    detector.SetLevel(3);
    const std::vector<float> spectrum(SpeechActivityDetector::kSpectrumBins);
    script.probability = 0.05f;
    for (int frame = 0; frame < 201; ++frame) {
      script.second = frame == 200 ? c.second : 0.3f;
      detector.Update(spectrum.data());
    }
    EXPECT_EQ(detector.extra_hangover(), c.extra) << c.second;
  }
  // A larger hangover is never cut back by a weaker class.
  Frame(0.05f, 0.8f);
  Frame(0.05f, 0.35f);
  EXPECT_EQ(detector_.extra_hangover(), 1000);
}

TEST_F(SpeechDetectorLevel3Test, ProbabilitiesAboveOneHalfSayLikelySpeech) {
  Frame(0.7f);  // an onset
  EXPECT_EQ(detector_.Decide(), 2);
  detector_.SetHangover(0);
  EXPECT_EQ(detector_.Decide(), 1);
  detector_.SetLevel(1);
  EXPECT_EQ(detector_.Decide(), 0);
  detector_.SetLevel(3);
  script_.second = 0.6f;
  script_.probability = 0.05f;
  EXPECT_EQ(detector_.Decide(), 1);  // the model's current second value
  script_.second = 0.0f;
  for (int i = 0; i < 10; ++i)
    Frame(0.05f);
  EXPECT_EQ(detector_.Decide(), 0);
}

std::vector<std::string>* g_detector_lines = nullptr;
void CollectDetectorLines(int /*level*/, const char* text) {
  g_detector_lines->push_back(text);
}

TEST_F(SpeechActivityDetectorTest, NullSpectrumChangesNothing) {
  std::vector<std::string> lines;
  nimbra::VoiceLogHandler* slot = nimbra::GetVoiceLogHandler();
  const nimbra::VoiceLogHandler saved = *slot;
  g_detector_lines = &lines;
  *slot = CollectDetectorLines;
  Frame(0.05f);
  EXPECT_EQ(detector_.Update(nullptr), 0.05f);
  EXPECT_EQ(detector_.Update(nullptr), 0.05f);
  *slot = saved;
  g_detector_lines = nullptr;
  EXPECT_EQ(script_.calls, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("[VexoVoice][SpeechActivityDetector][::Update] ", 0),
            0u)
      << lines[0];
  // The start-up hangover counted only the real frame.
  for (int frame = 2; frame <= 49; ++frame)
    ASSERT_EQ(Frame(0.0f), 2) << frame;
  EXPECT_EQ(Frame(0.0f), 0);
}

TEST_F(SpeechActivityDetectorTest, UnusableProbabilitiesAreBounded) {
  const float cases[][2] = {
      {std::numeric_limits<float>::quiet_NaN(), kSpeechNetUnusableProbability},
      {1.5f, 1.0f},
      {-0.25f, 0.0f},
      {std::numeric_limits<float>::infinity(), 1.0f},
      {0.4f, 0.4f}};
  for (const auto& c : cases) {
    script_.probability = c[0];
    EXPECT_EQ(detector_.Update(spectrum_.data()), c[1]) << c[0];
    EXPECT_EQ(detector_.GetProbability(), c[1]) << c[0];
    EXPECT_FALSE(std::isnan(detector_.history_max()));
  }
}

// The default detector runs the neural speech model: its probability, its
// mode and its second probability.
class SpeechNetDetectorTest : public ::testing::Test {
 protected:
  void SetUp() override { UnloadSpeechNetWeights(); }
  void TearDown() override { UnloadSpeechNetWeights(); }

  // A weight table of zeros except dense D's bias, -128: the primary output
  // is sigmoid(-0.5), below 0.5, so level 3 runs the second path, whose
  // zero layers answer 0.5.
  static bool LoadQuietTable() {
    std::vector<uint8_t> bytes(SpeechNetTable::kFileSize, 0);
    const uint8_t header[8] = {'V', 'S', 'N', 'W', 1, 0, 0, 0};
    std::memcpy(bytes.data(), header, sizeof(header));
    const size_t dense_d_bias = SpeechNetTable::kHeaderSize + 9408 + 1080 + 144;
    bytes[dense_d_bias] = 0x80;
    return LoadSpeechNetWeightsFromMemory(bytes.data(), bytes.size());
  }

  // A spectrum whose level changes from frame to frame, so that the
  // model's normalised features never settle at zero.
  static std::vector<float> VoicedSpectrum(int frame) {
    std::vector<float> power(SpeechActivityDetector::kSpectrumBins);
    const float level = 400.0f * (1.0f + 0.5f * std::sin(0.7f * frame));
    for (size_t k = 0; k < power.size(); ++k) {
      const float a = level * (1.0f + 0.5f * std::sin(0.3f * k));
      power[k] = a * a;
    }
    return power;
  }
};

TEST_F(SpeechNetDetectorTest, UsesTheSpeechNetModel) {
  const std::vector<float> power = VoicedSpectrum(0);
  SpeechActivityDetector without_table;
  EXPECT_FLOAT_EQ(without_table.Update(power.data()),
                  kSpeechNetUnusableProbability);

  ASSERT_TRUE(LoadQuietTable());
  SpeechActivityDetector detector;
  SpeechActivityDetector below_level3;
  SpeechNetModel* reference = SpeechNetModel::Create();
  detector.SetLevel(3);
  below_level3.SetLevel(2);
  for (int frame = 1; frame <= 201; ++frame) {
    const std::vector<float> spectrum = VoicedSpectrum(frame);
    const float expected = ComputeSpeechProbability(reference, spectrum.data());
    ASSERT_FLOAT_EQ(detector.Update(spectrum.data()), expected) << frame;
    below_level3.Update(spectrum.data());
  }
  SpeechNetModel::Destroy(reference);
  EXPECT_NEAR(detector.GetProbability(), 1.0f / (1.0f + std::exp(0.5f)), 1e-4f);
  // Second probability 0.5 on frame 201: class 1, 200 frames.
  EXPECT_EQ(detector.extra_hangover(), 200);
  EXPECT_EQ(detector.Decide(), 1);
  EXPECT_EQ(below_level3.extra_hangover(), 0);
  EXPECT_EQ(below_level3.Decide(), 0);
}

}  // namespace
}  // namespace nbr
