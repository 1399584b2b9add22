#include "effects/music_dsp/dsp/envelope_generator.h"

#include <cmath>
#include <stdexcept>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

using Stage = EnvelopeGenerator::Stage;
using EnvelopeState = EnvelopeGenerator::State;
using SampleParameters = EnvelopeParameters<float>;

constexpr float kEnvelopeEpsilon = 0.00000011920929f;
constexpr float kJustBelowOne = 0.99999988f;
constexpr float kMinimumCurveFactor = 0.000001f;
constexpr float kMaximumCurveFactor = 100.0f;

float clampRange(float x, float lo, float hi) {
  if (!(x > lo))
    return lo;
  return x < hi ? x : hi;
}

float nonNegativeTime(float ms) {
  return ms > 0.0f ? ms : 0.0f;  // NaN counts as 0
}

float curveFactor(float curve) {
  return clampRange(std::pow(10.0f, 2.0f - 8.0f * curve), kMinimumCurveFactor,
                    kMaximumCurveFactor);
}

float toSamples(float ms, double sampleRate) {
  return static_cast<float>(
      std::trunc(static_cast<double>(nonNegativeTime(ms)) * sampleRate *
                 static_cast<double>(0.001f)));
}

void leaveAttack(EnvelopeState& s, const SampleParameters& p) {
  s.stage = (p.sustainLevel == 1.0f || p.decaySamples == 0.0f)
                ? EnvelopeGenerator::Sustain
                : EnvelopeGenerator::Decay;
}

float noStep(EnvelopeState&, const SampleParameters&, float) {
  return 0.0f;
}

}  // namespace

EnvelopeGenerator::StageFunction buildHandleAttackFunction(int32_t type) {
  if (type == 0) {
    return [](EnvelopeState& s, const SampleParameters& p, float) {
      const float before = s.level;
      s.level = clampRange(s.level + s.attackIncrement, 0.0f, 1.0f);
      if (s.level >= 1.0f)
        leaveAttack(s, p);
      return before;
    };
  }
  if (type == 1) {
    return [](EnvelopeState& s, const SampleParameters& p, float factor) {
      const float before = s.level;
      const float target = 1.0f + factor;
      s.level = target + (s.level - target) * s.attackCoefficient;
      if (std::fabs(s.level - target) < std::fabs(1.0f - target))
        s.level = 1.0f;
      if (s.level >= kJustBelowOne)
        leaveAttack(s, p);
      return before;
    };
  }
  return noStep;
}

EnvelopeGenerator::StageFunction buildHandleDecayFunction(int32_t type) {
  if (type == 0) {
    return [](EnvelopeState& s, const SampleParameters& p, float) {
      const float before = s.level;
      float v = s.level + s.decayIncrement;
      if (v > 1.0f)
        v = 1.0f;
      s.level = p.sustainLevel > v ? p.sustainLevel : v;
      if (p.sustainLevel >= s.level)
        s.stage = EnvelopeGenerator::Sustain;
      return before;
    };
  }
  if (type == 1) {
    return [](EnvelopeState& s, const SampleParameters& p, float factor) {
      const float before = s.level;
      const float target = p.sustainLevel - factor;
      s.level = target + (s.level - target) * s.decayCoefficient;
      if (std::fabs(s.level - target) < std::fabs(p.sustainLevel - target))
        s.level = p.sustainLevel;
      if (s.level <= p.sustainLevel + kEnvelopeEpsilon)
        s.stage = EnvelopeGenerator::Sustain;
      return before;
    };
  }
  return noStep;
}

EnvelopeGenerator::StageFunction buildHandleReleaseFunction(int32_t type) {
  if (type == 0) {
    return [](EnvelopeState& s, const SampleParameters&, float) {
      const float before = s.level;
      s.level = clampRange(s.level + s.releaseIncrement, 0.0f, 1.0f);
      if (s.level == 0.0f)
        s.stage = EnvelopeGenerator::Off;
      return before;
    };
  }
  if (type == 1) {
    return [](EnvelopeState& s, const SampleParameters&, float factor) {
      const float before = s.level;
      const float target = -factor;
      s.level = target + (s.level - target) * s.releaseCoefficient;
      if (std::fabs(s.level - target) < std::fabs(target))
        s.level = 0.0f;
      if (std::fabs(s.level) < kEnvelopeEpsilon)
        s.stage = EnvelopeGenerator::Off;
      return before;
    };
  }
  return noStep;
}

EnvelopeGenerator::StageFunction buildHandleSustainFunction() {
  return [](EnvelopeState& s, const SampleParameters& p, float) {
    const float before = s.level;
    s.level = p.sustainLevel;
    return before;
  };
}

EnvelopeGenerator::StageFunction buildHandleHoldFunction() {
  return [](EnvelopeState& s, const SampleParameters& p, float) {
    s.holdCounter += 1;
    if (static_cast<float>(s.holdCounter) >= p.holdSamples) {
      s.stage = p.releaseSamples == 0.0f ? EnvelopeGenerator::Off
                                         : EnvelopeGenerator::Release;
      s.holdCounter = 0;
    }
    return s.level;
  };
}

EnvelopeGenerator::StageFunction buildHandleOffFunction() {
  return [](EnvelopeState& s, const SampleParameters&, float) {
    s.level = 0.0f;
    return 0.0f;
  };
}

EnvelopeGenerator::EnvelopeGenerator(const Settings& settings)
    : type_(settings.envelopeType),
      attack_(buildHandleAttackFunction(settings.envelopeType)),
      decay_(buildHandleDecayFunction(settings.envelopeType)),
      sustain_(buildHandleSustainFunction()),
      hold_(buildHandleHoldFunction()),
      release_(buildHandleReleaseFunction(settings.envelopeType)),
      off_(buildHandleOffFunction()) {
  if (settings.sustainLevel != 1.0f)
    setSustainLevel(settings.sustainLevel);
  setAttackTime(settings.attackMs);
  setDecayTime(settings.decayMs);
  setHoldTime(settings.holdMs);
  setReleaseTime(settings.releaseMs);
  if (settings.attackCurve != -1.0f)
    setAttackCurve(settings.attackCurve);
  if (settings.decayCurve != -1.0f)
    setDecayCurve(settings.decayCurve);
  if (settings.releaseCurve != -1.0f)
    setReleaseCurve(settings.releaseCurve);
  state_.stage = Off;
  state_.level = 0.0f;
}

void EnvelopeGenerator::setSampleRate(double sampleRate) {
  if (!(sampleRate > 0.0))
    throw std::runtime_error("Sample rate must be > 0");
  sampleRate_ = sampleRate;
  parameters_.attackSamples = toSamples(attackMs_, sampleRate_);
  parameters_.decaySamples = toSamples(decayMs_, sampleRate_);
  parameters_.holdSamples = toSamples(holdMs_, sampleRate_);
  parameters_.releaseSamples = toSamples(releaseMs_, sampleRate_);
}

void EnvelopeGenerator::setAttackTime(float ms) {
  if (ms == attackMs_)
    return;
  attackMs_ = nonNegativeTime(ms);
  parameters_.attackSamples = toSamples(attackMs_, sampleRate_);
}

void EnvelopeGenerator::setDecayTime(float ms) {
  if (ms == decayMs_)
    return;
  decayMs_ = nonNegativeTime(ms);
  parameters_.decaySamples = toSamples(decayMs_, sampleRate_);
}

void EnvelopeGenerator::setHoldTime(float ms) {
  if (ms == holdMs_)
    return;
  holdMs_ = nonNegativeTime(ms);
  parameters_.holdSamples = toSamples(holdMs_, sampleRate_);
}

void EnvelopeGenerator::setReleaseTime(float ms) {
  if (ms == releaseMs_)
    return;
  releaseMs_ = nonNegativeTime(ms);
  parameters_.releaseSamples = toSamples(releaseMs_, sampleRate_);
}

void EnvelopeGenerator::setSustainLevel(float level) {
  if (level == parameters_.sustainLevel)
    return;
  parameters_.sustainLevel = clampRange(level, 0.0f, 1.0f);
  state_.sustainIncrement = 0.0f;
  state_.sustainCoefficient = 1.0f;
}

void EnvelopeGenerator::setAttackCurve(float curve) {
  if (curve == attackCurve_)
    return;
  attackCurve_ = clampRange(curve, 0.0f, 1.0f);
  attackFactor_ = curveFactor(attackCurve_);
}

void EnvelopeGenerator::setDecayCurve(float curve) {
  if (curve == decayCurve_)
    return;
  decayCurve_ = clampRange(curve, 0.0f, 1.0f);
  decayFactor_ = curveFactor(decayCurve_);
}

void EnvelopeGenerator::setReleaseCurve(float curve) {
  if (curve == releaseCurve_)
    return;
  releaseCurve_ = clampRange(curve, 0.0f, 1.0f);
  releaseFactor_ = curveFactor(releaseCurve_);
}

void EnvelopeGenerator::setAttackCurveFactor(float factor) {
  attackFactor_ = clampRange(factor, kMinimumCurveFactor, kMaximumCurveFactor);
}

void EnvelopeGenerator::setDecayCurveFactor(float factor) {
  decayFactor_ = clampRange(factor, kMinimumCurveFactor, kMaximumCurveFactor);
}

void EnvelopeGenerator::setReleaseCurveFactor(float factor) {
  releaseFactor_ = clampRange(factor, kMinimumCurveFactor, kMaximumCurveFactor);
}

void EnvelopeGenerator::reset() {
  state_.stage = Off;
  state_.holdCounter = 0;
}

void EnvelopeGenerator::gateOn() {
  state_.stage = Attack;
  const float l0 = state_.level;
  const float a = parameters_.attackSamples;
  if (a > 0.0f) {
    state_.attackIncrement = clampRange((1.0f - l0) / a, 0.0f, 1.0f);
    state_.attackCoefficient = std::pow(
        clampRange(attackFactor_ / (attackFactor_ + 1.0f - l0), 0.0f, 1.0f),
        1.0f / a);
  } else {
    state_.attackIncrement = 0.0f;
    state_.attackCoefficient = 1.0f;
  }
  if (a == 0.0f) {
    state_.stage = Decay;
    state_.level = 1.0f;
  }
  const float d = parameters_.decaySamples;
  const float s = parameters_.sustainLevel;
  if (d > 0.0f) {
    state_.decayIncrement = -clampRange((1.0f - s) / d, 0.0f, 1.0f);
    state_.decayCoefficient = std::pow(
        clampRange(decayFactor_ / (1.0f + decayFactor_ - s), 0.0f, 1.0f),
        1.0f / d);
  } else {
    state_.decayIncrement = 0.0f;
    state_.decayCoefficient = 1.0f;
  }
  if (a == 0.0f && d == 0.0f)
    state_.stage = Sustain;
}

void EnvelopeGenerator::gateOff() {
  state_.stage = Hold;
  state_.holdIncrement = 0.0f;
  state_.holdCoefficient = 1.0f;
  if (parameters_.holdSamples == 0.0f)
    state_.stage = Release;
  const float l1 = state_.level;
  const float r = parameters_.releaseSamples;
  if (r > 0.0f) {
    state_.releaseIncrement = -clampRange(l1 / r, 0.0f, 1.0f);
    state_.releaseCoefficient =
        std::pow(clampRange(releaseFactor_ / (releaseFactor_ + l1), 0.0f, 1.0f),
                 1.0f / r);
  } else {
    state_.releaseIncrement = 0.0f;
    state_.releaseCoefficient = 1.0f;
  }
  if (parameters_.holdSamples == 0.0f && r == 0.0f) {
    state_.stage = Off;
    state_.level = 0.0f;
  }
}

float EnvelopeGenerator::getNextValue(float gate) {
  const int32_t stage = state_.stage;
  if (gate >= 0.5f && (stage == Hold || stage == Release || stage == Off))
    gateOn();
  else if (gate < 0.5f &&
           (stage == Attack || stage == Decay || stage == Sustain))
    gateOff();
  switch (state_.stage) {
    case Attack:
      return attack_(state_, parameters_, attackFactor_);
    case Decay:
      return decay_(state_, parameters_, decayFactor_);
    case Sustain:
      return sustain_(state_, parameters_, 0.0f);
    case Hold:
      return hold_(state_, parameters_, 0.0f);
    case Release:
      return release_(state_, parameters_, releaseFactor_);
    default:
      return off_(state_, parameters_, 0.0f);
  }
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
