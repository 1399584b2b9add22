#include "voice/vad/voice_detection_impl.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tests/voice/voice_log_capture.h"
#include "voice/base/voice_mutex.h"
#include "voice/common/voice_audio_buffer.h"

namespace nbr {
namespace {

class VoiceDetectionImplTest : public ::testing::Test {
 protected:
  VoiceDetectionImplTest() { nimbra::InitRecursiveMutex(&mutex_); }
  ~VoiceDetectionImplTest() override { nimbra::DestroyMutex(&mutex_); }

  pthread_mutex_t mutex_;
};

// espeak-ng speech at 16 kHz (tests/data/voice/make_frame_vad_fixture.sh).
std::vector<int16_t> DetectionSpeech() {
  std::ifstream in(VEXO_TEST_DATA_DIR "/voice/frame_vad_speech_16k.s16",
                   std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                          std::istreambuf_iterator<char>());
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(
        static_cast<uint8_t>(bytes[2 * i]) |
        (static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i + 1])) << 8));
  }
  return samples;
}

void LoadMono(VoiceAudioBuffer* buffer, const int16_t* samples, size_t n) {
  int16_t* const* channels = buffer->FullBandI16();
  for (size_t i = 0; i < n; ++i)
    channels[0][i] = samples[i];
}

TEST_F(VoiceDetectionImplTest, LikelihoodMapsToDetectorMode) {
  const struct {
    int likelihood;
    int mode;
  } kCases[] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {4, 2}, {-1, 2}};
  for (const auto& c : kCases) {
    EXPECT_EQ(VoiceDetectionModeForLikelihood(c.likelihood), c.mode)
        << c.likelihood;
  }
}

TEST_F(VoiceDetectionImplTest, LikelihoodWhileDisabledAppliesOnEnable) {
  VoiceDetectionImpl detection(&mutex_);
  EXPECT_FALSE(detection.IsEnabled());
  EXPECT_EQ(detection.GetLikelihood(), VoiceDetectionImpl::LikelihoodLow);
  EXPECT_EQ(detection.GetFrameSizeMs(), 10);
  EXPECT_EQ(detection.SetLikelihood(3), 0);
  EXPECT_EQ(detection.detector(), nullptr);
  detection.Initialize(16000);
  EXPECT_EQ(detection.detector(), nullptr);
  EXPECT_EQ(detection.SetEnabled(true), 0);
  ASSERT_NE(detection.detector(), nullptr);
  EXPECT_EQ(detection.GetLikelihood(), 3);

  // Mode 0 and mode 3 thresholds differ; a fresh detector set to mode 0
  // holds the same thresholds as the component's.
  FrameVad* reference = FrameVad::Create();
  ASSERT_EQ(FrameVad::Init(reference), 0);
  ASSERT_EQ(FrameVad::SetMode(reference, 0), 0);
  EXPECT_EQ(0, memcmp(reference->individual, detection.detector()->individual,
                      sizeof(reference->individual)));
  EXPECT_EQ(0, memcmp(reference->total, detection.detector()->total,
                      sizeof(reference->total)));
  ASSERT_EQ(FrameVad::SetMode(reference, 3), 0);
  EXPECT_NE(0, memcmp(reference->total, detection.detector()->total,
                      sizeof(reference->total)));
  FrameVad::Free(reference);
}

TEST_F(VoiceDetectionImplTest, SecondEnableKeepsTheDetector) {
  VoiceDetectionImpl detection(&mutex_);
  detection.Initialize(16000);
  detection.SetEnabled(true);
  const FrameVad* first = detection.detector();
  ASSERT_NE(first, nullptr);
  detection.SetEnabled(true);
  EXPECT_EQ(detection.detector(), first);
  detection.SetEnabled(false);
  EXPECT_EQ(detection.detector(), nullptr);
}

TEST_F(VoiceDetectionImplTest, FrameSizeInSamples) {
  const struct {
    int rate;
    int ms;
    size_t samples;
  } kCases[] = {
      {16000, 10, 160}, {48000, 10, 480}, {8000, 30, 240}, {32000, 20, 640}};
  for (const auto& c : kCases) {
    VoiceDetectionImpl detection(&mutex_);
    detection.SetEnabled(true);
    detection.Initialize(c.rate);
    detection.SetFrameSizeMs(c.ms);
    EXPECT_EQ(detection.frame_size_samples(), c.samples) << c.rate;
    EXPECT_EQ(detection.sample_rate_hz(), c.rate);
  }
}

TEST_F(VoiceDetectionImplTest, DetectsSpeechAndSilenceOnTheLowBand) {
  const std::vector<int16_t> speech = DetectionSpeech();
  ASSERT_GT(speech.size(), 16000u) << "fixture missing";
  VoiceDetectionImpl detection(&mutex_);
  detection.Initialize(16000);
  detection.SetEnabled(true);
  VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
  int active = 0;
  int passive = 0;
  for (size_t pos = 0; pos + 160 <= speech.size(); pos += 160) {
    LoadMono(&buffer, speech.data() + pos, 160);
    buffer.SetVadActivity(2);
    detection.ProcessCapture(&buffer);
    ASSERT_NE(buffer.VadActivity(), 2);
    EXPECT_EQ(detection.HasVoice(), buffer.VadActivity() == 0);
    active += buffer.VadActivity() == 0;
    passive += buffer.VadActivity() == 1;
  }
  // The fixture has speech with silence around it: both decisions occur.
  EXPECT_GT(active, 20);
  EXPECT_GT(passive, 20);
}

TEST_F(VoiceDetectionImplTest, ExternalDecisionLastsOneFrame) {
  VoiceDetectionImpl detection(&mutex_);
  detection.Initialize(16000);
  detection.SetEnabled(true);
  VoiceAudioBuffer buffer(160, 1, 160, 1, 160);  // silence
  detection.ProcessCapture(&buffer);
  EXPECT_FALSE(detection.HasVoice());

  detection.SetHasVoice(true);
  buffer.SetVadActivity(2);
  detection.ProcessCapture(&buffer);
  EXPECT_TRUE(detection.HasVoice());
  EXPECT_EQ(buffer.VadActivity(), 2);  // not written while skipped

  detection.ProcessCapture(&buffer);
  EXPECT_FALSE(detection.HasVoice());
  EXPECT_EQ(buffer.VadActivity(), 1);
}

TEST_F(VoiceDetectionImplTest, RefusedRateOrLengthChangesNothing) {
  voice_log_test::VoiceLogCapture log;
  VoiceAudioBuffer buffer(160, 1, 160, 1, 160);
  {
    // 22050 Hz is no detector rate: the result is -1 and nothing changes.
    VoiceDetectionImpl detection(&mutex_);
    detection.Initialize(22050);
    detection.SetEnabled(true);
    buffer.SetVadActivity(2);
    detection.ProcessCapture(&buffer);
    EXPECT_EQ(buffer.VadActivity(), 2);
  }
  {
    // 30 ms at 16 kHz is longer than the 160-sample low band: refused
    // without reading past it.
    VoiceDetectionImpl detection(&mutex_);
    detection.Initialize(16000);
    detection.SetEnabled(true);
    detection.SetFrameSizeMs(30);
    detection.ProcessCapture(&buffer);
    EXPECT_EQ(buffer.VadActivity(), 2);
  }
  {
    VoiceDetectionImpl detection(&mutex_);  // disabled
    detection.Initialize(16000);
    detection.ProcessCapture(&buffer);
    EXPECT_EQ(buffer.VadActivity(), 2);
    EXPECT_FALSE(detection.HasVoice());
  }
}

}  // namespace
}  // namespace nbr
