#include "effects/music_dsp/dsp/state_variable_filter.h"

#include <cmath>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

StateVariableFilter::StateVariableFilter(int32_t type, uint8_t tangentMode)
    : type_(type), tangentMode_(tangentMode) {}

void StateVariableFilter::setType(int32_t type) {
  if (type == type_)
    return;
  type_ = type;
  deriveGainFactor();
  updateCoefficients();
}

void StateVariableFilter::setSampleRate(double sampleRate) {
  sampleRate_ = sampleRate;
  updateCoefficients();
}

void StateVariableFilter::setCutoff(float cutoffHz) {
  if (cutoffHz == cutoff_)
    return;
  cutoff_ = cutoffHz;
  updateCoefficients();
}

void StateVariableFilter::setGain(float gain) {
  gain = limitGain(gain);
  if (gain == gain_)
    return;
  gain_ = gain;
  deriveGainFactor();
  updateCoefficients();
}

void StateVariableFilter::setDampingCoefficient(float damping) {
  if (std::isnan(damping))
    damping_ = 1.0f;
  else
    damping_ = damping > 0.0f ? damping : 0.0f;
}

void StateVariableFilter::deriveGainFactor() {
  switch (type_) {
    case Bell:
      k_ = std::pow(gain_, -0.5f);
      break;
    case HighShelf:
      k_ = std::pow(gain_, 0.25f);
      break;
    case LowShelf:
      k_ = std::pow(gain_, -0.25f);
      break;
    default:
      k_ = 1.0f;
      break;
  }
}

float StateVariableFilter::prototypeFrequency() const {
  // Without a rate there is nothing to warp; g stays as constructed.
  const float cutoff = limitCutoff(cutoff_, sampleRate_);
  float warped = prewarp(tangentMode_ != 0, hzToAngular(cutoff), sampleRate_);
  if (type_ == HighShelf || type_ == LowShelf)
    warped *= k_;
  return warped;
}

void StateVariableFilter::updateCoefficients() {
  if (!(sampleRate_ > 0.0) || !std::isfinite(sampleRate_))
    return;
  const float g =
      static_cast<float>(prototypeFrequency() / (2.0 * sampleRate_));
  g1_ = g;
  g2_ = g;
}

float StateVariableFilter::effectiveDamping() const {
  return type_ == Bell ? damping_ * k_ : damping_;
}

float StateVariableFilter::processSample(float x) {
  const float r2 = 2.0f * effectiveDamping();
  const float g = g1_;
  const float hp = (x - (g + r2) * s1_ - s2_) / (g * g + g * r2 + 1.0f);
  const float bp = s1_ + g * hp;
  s1_ = bp + g * hp;
  const float lp = s2_ + g2_ * bp;
  s2_ = lp + g2_ * bp;
  const float bpn = r2 * bp;
  switch (type_) {
    case LowPass:
      return lp;
    case HighPass:
      return hp;
    case BandPass:
      return bp;
    case NormalisedBandPass:
      return bpn;
    case Bell:
      return x + (gain_ - 1.0f) * bpn;
    case HighShelf:
      return lp + k_ * k_ * bpn + k_ * k_ * k_ * k_ * hp;
    case LowShelf:
      return hp + bpn / (k_ * k_) + lp / (k_ * k_ * k_ * k_);
    case AllPass:
      return x - 2.0f * bpn;
    case Notch:
      return x - bpn;
    case Morph:
      return morph_ >= 0.0f ? bpn + morph_ * (hp - bpn)
                            : bpn - morph_ * (lp + bpn);
    default:
      return 0.0f;
  }
}

void StateVariableFilter::reset() {
  s1_ = 0.0f;
  s2_ = 0.0f;
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
