#include "effects/music_dsp/dsp/envelope_generator.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {
namespace {

EnvelopeGenerator makeEnvelope(float attack,
                               float decay,
                               float sustain,
                               float hold,
                               float release,
                               int32_t type = 0) {
  EnvelopeGenerator::Settings settings;
  settings.attackMs = attack;
  settings.decayMs = decay;
  settings.sustainLevel = sustain;
  settings.holdMs = hold;
  settings.releaseMs = release;
  settings.envelopeType = type;
  EnvelopeGenerator envelope(settings);
  envelope.setSampleRate(1000.0);
  return envelope;
}

TEST(EnvelopeGeneratorTest, LinearEnvelopeAtOneKilohertz) {
  EnvelopeGenerator env = makeEnvelope(10, 10, 0.5f, 0, 10);
  EXPECT_EQ(env.getStage(), EnvelopeGenerator::Off);
  std::vector<float> on;
  for (int i = 0; i < 40; ++i)
    on.push_back(env.getNextValue(1.0f));
  // 0, 0.1, ..., 1.0 (attack), then 0.95 ... 0.5 (decay), then 0.5.
  for (int i = 0; i <= 10; ++i)
    EXPECT_NEAR(on[i], 0.1f * i, 1e-5) << i;
  EXPECT_GE(std::count_if(on.begin() + 10, on.begin() + 13,
                          [](float v) { return std::fabs(v - 1.0f) < 1e-5; }),
            1);
  int decaySteps = 0;
  for (int i = 11; i < 40; ++i) {
    const float step = on[i - 1] - on[i];
    if (step > 1e-4) {
      EXPECT_NEAR(step, 0.05f, 1e-5) << i;
      ++decaySteps;
    }
  }
  EXPECT_EQ(decaySteps, 10);
  EXPECT_NEAR(on.back(), 0.5f, 1e-6);
  EXPECT_EQ(env.getStage(), EnvelopeGenerator::Sustain);
  // Gate off: one tenth of 0.5 per sample down to 0, then Off.
  std::vector<float> off;
  for (int i = 0; i < 15; ++i)
    off.push_back(env.getNextValue(0.0f));
  EXPECT_NEAR(off[0], 0.5f, 1e-6);
  for (int i = 1; i <= 10; ++i)
    EXPECT_NEAR(off[i], 0.5f - 0.05f * i, 1e-5) << i;
  EXPECT_EQ(off.back(), 0.0f);
  EXPECT_EQ(env.getStage(), EnvelopeGenerator::Off);
}

TEST(EnvelopeGeneratorTest, HeldGateDoesNotRetrigger) {
  EnvelopeGenerator env = makeEnvelope(10, 10, 0.5f, 0, 10);
  for (int i = 0; i < 100; ++i)
    env.getNextValue(1.0f);
  ASSERT_EQ(env.getStage(), EnvelopeGenerator::Sustain);
  for (int i = 0; i < 100; ++i)
    EXPECT_EQ(env.getNextValue(1.0f), 0.5f);
  EXPECT_EQ(env.getStage(), EnvelopeGenerator::Sustain);
}

TEST(EnvelopeGeneratorTest, ZeroTimesSkipStages) {
  EnvelopeGenerator env = makeEnvelope(0, 0, 0.7f, 0, 0);
  EXPECT_EQ(env.getNextValue(1.0f), 1.0f);  // sustain runs at once
  EXPECT_EQ(env.getStage(), EnvelopeGenerator::Sustain);
  EXPECT_FLOAT_EQ(env.getNextValue(1.0f), 0.7f);
  EXPECT_EQ(env.getNextValue(0.0f), 0.0f);  // hold 0, release 0: at once 0
  EXPECT_EQ(env.getStage(), EnvelopeGenerator::Off);
}

TEST(EnvelopeGeneratorTest, HoldKeepsTheLevelBeforeRelease) {
  EnvelopeGenerator env = makeEnvelope(0, 0, 0.8f, 5, 10);
  env.getNextValue(1.0f);
  env.getNextValue(1.0f);
  for (int i = 0; i < 5; ++i) {
    EXPECT_FLOAT_EQ(env.getNextValue(0.0f), 0.8f) << i;
  }
  EXPECT_EQ(env.getStage(), EnvelopeGenerator::Release);
  EXPECT_FLOAT_EQ(env.getNextValue(0.0f), 0.8f);
  EXPECT_NEAR(env.getNextValue(0.0f), 0.72f, 1e-5);
}

TEST(EnvelopeGeneratorTest, OtherTypesNeverLeaveAttack) {
  EnvelopeGenerator env = makeEnvelope(10, 10, 0.5f, 0, 10, 2);
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(env.getNextValue(1.0f), 0.0f);
  EXPECT_EQ(env.getStage(), EnvelopeGenerator::Attack);
}

TEST(EnvelopeGeneratorTest, ExponentialSegmentsReachTheirEnds) {
  EnvelopeGenerator::Settings settings;
  settings.attackMs = 20;
  settings.decayMs = 20;
  settings.sustainLevel = 0.4f;
  settings.releaseMs = 20;
  settings.envelopeType = 1;
  settings.attackCurve = 0.5f;
  settings.decayCurve = 0.5f;
  settings.releaseCurve = 0.5f;
  EnvelopeGenerator env(settings);
  env.setSampleRate(1000.0);
  EXPECT_NEAR(env.getAttackCurveFactor(), 0.01f, 1e-6);
  int toSustain = 0;
  while (env.getStage() != EnvelopeGenerator::Sustain && toSustain < 100) {
    env.getNextValue(1.0f);
    ++toSustain;
  }
  EXPECT_LE(toSustain, 42);
  EXPECT_GE(toSustain, 38);
  int toOff = 0;
  while (env.getStage() != EnvelopeGenerator::Off && toOff < 100) {
    env.getNextValue(0.0f);
    ++toOff;
  }
  EXPECT_LE(toOff, 22);
  EXPECT_EQ(env.getNextValue(0.0f), 0.0f);
}

TEST(EnvelopeGeneratorTest, SettingsAndErrors) {
  EnvelopeGenerator::Settings settings;
  settings.attackMs = -5;
  settings.sustainLevel = 3;
  EnvelopeGenerator env(settings);
  EXPECT_EQ(env.getAttackTime(), 0.0f);
  EXPECT_EQ(env.getSustainLevel(), 1.0f);
  // Unset curves leave the nearly straight factor.
  EXPECT_EQ(env.getAttackCurveFactor(), 100.0f);
  EXPECT_EQ(env.getReleaseCurve(), -1.0f);
  env.setDecayCurve(1.0f);
  EXPECT_FLOAT_EQ(env.getDecayCurveFactor(), 0.000001f);
  env.setReleaseCurveFactor(1e9f);
  EXPECT_EQ(env.getReleaseCurveFactor(), 100.0f);
  env.setReleaseTime(std::nanf(""));
  EXPECT_EQ(env.getReleaseTime(), 0.0f);
  env.setSampleRate(1000);
  for (double bad : {0.0, -48000.0, std::nan("")}) {
    try {
      env.setSampleRate(bad);
      FAIL() << bad;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "Sample rate must be > 0");
    }
    EXPECT_EQ(env.getSampleRate(), 1000.0);
  }
  env.setHoldTime(12.7f);
  EXPECT_EQ(env.getParameters().holdSamples, 12.0f);
}

}  // namespace
}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
