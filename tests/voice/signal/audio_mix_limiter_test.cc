#include "voice/signal/audio_mix_limiter.h"

#include <gtest/gtest.h>
#include <math.h>

#include <vector>

#include "tests/voice/voice_log_capture.h"

namespace nbr {
namespace {

TEST(LimiterGainCurveTest, RegionsAndPieces) {
  struct Case {
    float level;
    float gain;
    int region;
  };
  const Case cases[] = {
      {1000.0f, 1.0f, 0},
      {30057.297f, 1.0f, 1},  // the identity ends below x0; gain still 1
      {31000.0f, -7.35325784e-06f * 31000.0f + 1.22462904f, 1},
      {33724.8438f, -2.22249691e-05f * 33724.8438f + 1.70452619f, 2},
      {36000.0f, -2.01361545e-05f * 36000.0f + 1.63129747f, 2},
      {36766.3f, 32768.0f / 36766.3f, 3},
      {40000.0f, 0.8192f, 3},
  };
  LimiterGainCurve curve;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_FLOAT_EQ(c.gain, curve.LookUpGainToApply(c.level));
    EXPECT_EQ(c.region, curve.stats().region);
  }
  const GainCurveStats stats = curve.stats();
  EXPECT_TRUE(stats.available);
  EXPECT_EQ(1u, stats.look_ups_identity_region);
  EXPECT_EQ(2u, stats.look_ups_knee_region);
  EXPECT_EQ(2u, stats.look_ups_limiter_region);
  EXPECT_EQ(2u, stats.look_ups_saturation_region);
  EXPECT_EQ(1u, stats.region_duration_frames);
  // The pieces join: no jump at any piece start.
  float previous = curve.LookUpGainToApply(30057.4f);
  for (float level = 30058.0f; level < 36766.0f; level += 1.0f) {
    const float gain = curve.LookUpGainToApply(level);
    ASSERT_NEAR(previous, gain, 1e-3f) << level;
    ASSERT_LE(gain, previous + 1e-6f) << level;
    previous = gain;
  }
}

TEST(LimiterLevelEstimatorTest, FramesMultiplesOf2000HzAnd44100) {
  struct Case {
    size_t rate;
    bool framed;
    size_t sub_frame;
  };
  const Case cases[] = {
      {8000, true, 4},    {16000, true, 8},   {32000, true, 16},
      {44100, true, 22},  {48000, true, 24},  {96000, true, 48},
      {192000, true, 96}, {22050, false, 0},  {11025, false, 0},
      {1000, false, 0},   {384000, false, 0}, {0, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    LimiterLevelEstimator estimator(c.rate);
    EXPECT_EQ(c.framed, estimator.framed());
    EXPECT_EQ(c.sub_frame, estimator.samples_per_sub_frame());
  }
}

class AudioLimiterTest : public ::testing::Test {
 protected:
  AudioFrameView View(std::vector<float>* samples) {
    pointers_[0] = samples->data();
    AudioFrameView view;
    view.channels = pointers_;
    view.num_channels = 1;
    view.samples_per_channel = samples->size();
    return view;
  }
  float* pointers_[1] = {nullptr};
};

TEST_F(AudioLimiterTest, The441stSampleBelongsToTheLastSubFrame) {
  AudioLimiter limiter(44100, "AudioMixer");
  std::vector<float> samples(441, 100.0f);
  samples[440] = 40000.0f;
  std::vector<float> gains;
  limiter.Process(View(&samples), &gains);
  ASSERT_EQ(441u, gains.size());
  EXPECT_FLOAT_EQ(40000.0f, limiter.LastAudioLevel());
  // The look-ahead gives sub-frame 18 the peak too: the gain falls over it
  // and holds through the 23 samples of the last one.
  const float low = 32768.0f / 40000.0f;
  EXPECT_FLOAT_EQ(1.0f, gains[18 * 22 - 1]);
  EXPECT_FLOAT_EQ(1.0f + 11 * (low - 1.0f) / 22, gains[18 * 22 + 11]);
  for (size_t i = 19 * 22; i < 441; ++i)
    ASSERT_FLOAT_EQ(low, gains[i]) << i;
  EXPECT_FLOAT_EQ(32767.0f, samples[440]);  // 40000 x 0.8192, limited
}

TEST_F(AudioLimiterTest, LastSubFrameAt44100InterpolatesOver23Samples) {
  AudioLimiter limiter(44100, "AudioMixer");
  std::vector<float> samples(441, 100.0f);
  samples[400] = 40000.0f;  // in sub-frame 18; 19 is quiet and decays
  std::vector<float> gains;
  limiter.Process(View(&samples), &gains);
  const float f19 = 32768.0f / 40000.0f;
  const float level20 = 100.0f * 0.00011509657f + 40000.0f * 0.9998849f;
  const float f20 = 32768.0f / level20;
  ASSERT_GT(f20, f19);
  EXPECT_FLOAT_EQ(f19, gains[19 * 22]);
  EXPECT_FLOAT_EQ(f19 + 22 * (f20 - f19) / 23, gains[440]);
}

TEST_F(AudioLimiterTest, FallingGainFollowsTheAttackCurve) {
  AudioLimiter limiter(16000, "AudioMixer");
  std::vector<float> samples(160, 40000.0f);
  std::vector<float> gains;
  limiter.Process(View(&samples), &gains);
  const float target = 32768.0f / 40000.0f;
  // (1 - i / 8)^8 from the previous factor (1) to this one.
  for (size_t i = 0; i < 8; ++i) {
    const float t = 1.0f - i / 8.0f;
    EXPECT_NEAR(powf(t, 8.0f) * (1.0f - target) + target, gains[i], 1e-6f);
  }
  for (size_t i = 8; i < 160; ++i)
    ASSERT_FLOAT_EQ(target, gains[i]) << i;
  EXPECT_FLOAT_EQ(32767.0f, samples[0]);    // gain 1 on 40000, limited
  EXPECT_FLOAT_EQ(32767.0f, samples[100]);  // 40000 x 0.8192 = 32768
  // The envelope decays by its factor per sub-frame once the peak is gone;
  // Reset clears only the envelope.
  std::vector<float> quiet(160, 0.0f);
  limiter.Process(View(&quiet), &gains);
  EXPECT_NEAR(40000.0f * powf(0.9998849f, 20), limiter.LastAudioLevel(), 1.0f);
  limiter.Reset();
  EXPECT_EQ(0.0f, limiter.LastAudioLevel());
}

TEST_F(AudioLimiterTest, ViewsItCannotFrameAreLeftUntouched) {
  struct Case {
    size_t rate;
    size_t samples;
    const char* report;
  };
  // An unframed rate, a 10 ms frame that is not 20 sub-frames, a view of
  // another length than the rate's 10 ms, and more than 10 ms at 192 kHz.
  // Each is reported once per limiter as a failed check.
  const Case cases[] = {
      {22050, 220,
       "Check failed: a % b == 0\n# 220500 is not evenly divisible by 1000"},
      {1000, 10,
       "Check failed: a % b == 0\n# 10 is not evenly divisible by 20"},
      {48000, 160, "Check failed: n == frame (160 vs. 480)"},
      {16000, 480, "Check failed: n == frame (480 vs. 160)"},
      {384000, 3840,
       "Check failed: frame <= kLimiterMaxSamplesPerChannel (3840 vs. 1920)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    voice_log_test::VoiceLogCapture log;
    AudioLimiter limiter(c.rate, "AudioMixer");
    for (int i = 0; i < 3; ++i) {
      std::vector<float> samples(c.samples, 50000.0f);
      std::vector<float> gains;
      limiter.Process(View(&samples), &gains);
      EXPECT_EQ(50000.0f, samples[0]);
      EXPECT_EQ(50000.0f, samples.back());
      ASSERT_EQ(c.samples, gains.size());
      EXPECT_EQ(1.0f, gains.back());
    }
    EXPECT_FALSE(limiter.GetGainCurveStats().available);
    ASSERT_EQ(1u, log.lines().size());
    EXPECT_EQ(1u, log.Count(nimbra::kVoiceLogError, c.report))
        << log.lines()[0].text;
  }
}

}  // namespace
}  // namespace nbr
