#include "voice/dsp/loudness_agc.h"

#include <math.h>

#include <vector>

#include "gtest/gtest.h"

namespace nbr {
namespace {

constexpr float kAgcTestPi = 3.14159265358979f;

float AgcDb(float g) {
  return 20.0f * log10f(g);
}

// Feeds `seconds` of a mono 1 kHz sine in 10 ms blocks and returns the gain
// after every block.
std::vector<float> AgcRun(LoudnessAgc* a, float amp, float seconds) {
  const size_t block = 480;
  const size_t blocks = static_cast<size_t>(seconds * 100);
  std::vector<float> gains;
  std::vector<float> x(block);
  size_t t = 0;
  for (size_t b = 0; b < blocks; ++b) {
    for (size_t i = 0; i < block; ++i, ++t) {
      x[i] = amp * sinf(2 * kAgcTestPi * 1000 * static_cast<float>(t) / 48000);
    }
    float* p = x.data();
    loudness_agc_process(a, &p, &p, block);
    gains.push_back(a->gain);
  }
  return gains;
}

// Amplitude of a 1 kHz sine whose meter level (amplitude unit, about
// 1.08 x the sine's amplitude) is `db`.
float AgcAmplitude(float db) {
  return powf(10.0f, db / 20.0f) / 1.0814f;
}

TEST(LoudnessAgcTest, DefaultsAndFactors) {
  LoudnessAgc* a = loudness_agc_create(1, 48000.0f);
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->params[0], 0.15848932f);
  EXPECT_FLOAT_EQ(a->params[1], 0.017782794f);
  EXPECT_FLOAT_EQ(a->params[3], 10.0f);
  EXPECT_FLOAT_EQ(a->params[4], 0.31622776f);
  EXPECT_FLOAT_EQ(a->params[5], powf(10.0f, 3.0f / 48000.0f / 20.0f));
  // The per-sample factor lies within float precision of 1.
  EXPECT_NEAR(loudness_agc_get_param(a, 5), 3.0f, 0.05f);
  EXPECT_NEAR(loudness_agc_get_param(a, 0), -16.0f, 1e-4f);
  EXPECT_EQ(meter_unit(a->meter), 1);
  EXPECT_EQ(loudness_agc_set_param(a, 12, 5.0f), 5.0f);
  EXPECT_EQ(loudness_agc_get_param(a, 12), 0.0f);
  loudness_agc_free(a);
  EXPECT_EQ(loudness_agc_create(0, 48000.0f), nullptr);
}

TEST(LoudnessAgcTest, QuietSignalRisesThreeDbPerSecondToTheCap) {
  LoudnessAgc* a = loudness_agc_create(1, 48000.0f);
  loudness_agc_set_param(a, 1, -50.0f);  // the -36 dB signal counts as active
  const std::vector<float> g = AgcRun(a, AgcAmplitude(-36.0f), 10.0f);
  const float slope = (AgcDb(g[399]) - AgcDb(g[199])) / 2.0f;
  EXPECT_NEAR(slope, 3.0f, 0.05f);
  for (size_t i = 1; i < 600; ++i) {
    ASSERT_GE(g[i], g[i - 1]) << i;
  }
  // 20 dB at 3 dB/s after the first 0.1 s step: reached before 7 s, held.
  EXPECT_EQ(g[699], 10.0f);
  EXPECT_EQ(g[999], 10.0f);
  loudness_agc_free(a);
}

TEST(LoudnessAgcTest, LoudSignalFallsThreeDbPerSecondToTheFloor) {
  LoudnessAgc* a = loudness_agc_create(1, 48000.0f);
  // -4 dB: 12 dB of cut would be needed, the floor stops it at 10 dB.
  const std::vector<float> g = AgcRun(a, AgcAmplitude(-4.0f), 6.0f);
  const float slope = (AgcDb(g[250]) - AgcDb(g[150])) / 1.0f;
  EXPECT_NEAR(slope, -3.0f, 0.05f);
  EXPECT_FLOAT_EQ(g[499], 0.31622776f);
  EXPECT_FLOAT_EQ(g[599], 0.31622776f);
  loudness_agc_free(a);
}

TEST(LoudnessAgcTest, BypassPassesWhileTheGainAdapts) {
  LoudnessAgc* a = loudness_agc_create(1, 48000.0f);
  EXPECT_EQ(loudness_agc_set_param(a, 7, 1.0f), 1.0f);
  EXPECT_EQ(loudness_agc_get_param(a, 7), 1.0f);
  AgcRun(a, AgcAmplitude(-6.0f), 1.0f);
  EXPECT_LT(a->gain, 0.95f);
  std::vector<float> x(32, 0.25f);
  float* p = x.data();
  loudness_agc_process(a, &p, &p, 32);
  EXPECT_EQ(x[31], 0.25f);
  loudness_agc_set_param(a, 7, 0.0f);
  const float gain = a->gain;
  std::vector<float> y(1, 0.25f);
  p = y.data();
  loudness_agc_process(a, &p, &p, 1);
  EXPECT_NEAR(y[0], 0.25f * gain, 1e-3f);
  loudness_agc_free(a);
}

TEST(LoudnessAgcTest, WindowOfThirtyPointFiveIsIgnoredAndTenRebuilds) {
  LoudnessAgc* a = loudness_agc_create(1, 48000.0f);
  AgcRun(a, AgcAmplitude(-6.0f), 1.0f);
  const float gain = a->gain;
  const LoudnessMeter* meter = a->meter;
  loudness_agc_set_window(a, 30.5f);
  loudness_agc_set_window(a, 0.0f);
  loudness_agc_set_window(a, -10.0f);
  EXPECT_EQ(a->meter, meter);
  EXPECT_EQ(a->gain, gain);
  EXPECT_EQ(loudness_agc_window(a), 30.0f);
  loudness_agc_set_window(a, 10.0f);
  EXPECT_EQ(loudness_agc_window(a), 10.0f);
  EXPECT_EQ(a->meter->history_steps, 100u);
  EXPECT_EQ(meter_unit(a->meter), 1);
  EXPECT_EQ(a->gain, 1.0f);
  loudness_agc_free(a);
}

TEST(LoudnessAgcTest, GivenActivityOverridesTheGateForOneCall) {
  LoudnessAgc* a = loudness_agc_create(1, 48000.0f);
  AgcRun(a, AgcAmplitude(-6.0f), 1.0f);
  const float gain = a->gain;
  loudness_agc_set_activity(a, 0);
  std::vector<float> x(480, 0.3f);
  float* p = x.data();
  loudness_agc_process(a, &p, &p, 480);
  EXPECT_EQ(a->gain, gain);
  EXPECT_EQ(a->activity_given, 0);
  loudness_agc_free(a);
}

}  // namespace
}  // namespace nbr
