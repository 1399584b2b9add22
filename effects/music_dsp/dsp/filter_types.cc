#include "effects/music_dsp/dsp/filter_types.h"

#include <cmath>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

const char* const kFilterTypeNames[] = {
    "LowPass", "HighPass",  "BandPass", "NormalisedBandPass",
    "Bell",    "HighShelf", "LowShelf", "AllPass",
    "Notch",   "Morph",     "Undefined"};

constexpr float kTwoPiFloat = 6.2831855f;

// tan(b pi / 4) for b in [-1, 1].
float fastTanKernel(float b) {
  const float b2 = b * b;
  return (0.13451612f * b2 - 3.1678302f) * b / (b2 - 4.033322f);
}

float clampUnit(float x) {
  if (!(x > 0.0f))
    return 0.0f;
  return x < 1.0f ? x : 1.0f;
}

}  // namespace

std::string filterTypeName(int32_t type) {
  if (type < 0 || type > 9)
    return "Undefined";
  return kFilterTypeNames[type];
}

int32_t filterTypeFromName(const std::string& name) {
  for (int32_t type = 0; type <= 10; ++type) {
    if (name == kFilterTypeNames[type])
      return type;
  }
  return AllPass;
}

float hzToAngular(float hz) {
  return hz * kTwoPiFloat;
}

float angularToHz(float angular) {
  return angular / kTwoPiFloat;
}

float prewarp(bool fast, float angular, double sampleRate) {
  const float t = static_cast<float>(1.0 / sampleRate);
  const float x = angular * t * 0.5f;
  return 2.0f / t * (fast ? fastTan(x) : std::tan(x));
}

float unwarp(bool fast, float angular, double sampleRate) {
  const float t = static_cast<float>(1.0 / sampleRate);
  const float x = angular * t * 0.5f;
  return 2.0f / t * (fast ? fastAtan(x) : std::atan(x));
}

float fastTan(float x) {
  x = std::fmod(x, kTwoPiFloat);
  const int32_t k = static_cast<int32_t>(1.2732395f * x);
  switch (k) {
    case 0:
      return fastTanKernel(1.2732395f * x);
    case 1:
      return 1.0f / fastTanKernel(1.2732395f * (1.5707964f - x));
    case 2:
      return -1.0f / fastTanKernel(1.2732395f * (x - 1.5707964f));
    case 3:
      return -fastTanKernel(1.2732395f * (3.1415927f - x));
    case 4:
      return fastTanKernel(1.2732395f * (x - 3.1415927f));
    case 5:
      return 1.0f / fastTanKernel(1.2732395f * (4.712389f - x));
    case 6:
      return -1.0f / fastTanKernel(1.2732395f * (x - 4.712389f));
    case 7:
      return -fastTanKernel(1.2732395f * (kTwoPiFloat - x));
    default:
      return 0.0f;
  }
}

float fastAtan(float x) {
  const float m = std::fabs(x);
  const float c = m > 1.0f ? 1.0f / m : m;
  const bool rotated = c > 0.2679492f;
  const float d = rotated ? (c - 0.57735026f) / (0.57735026f * c + 1.0f) : c;
  const float d2 = d * d;
  float e = (0.43784973f * d2 + 1.6867629f) * d / (d2 + 1.6867633f);
  if (rotated)
    e += 0.5235988f;
  if (m > 1.0f)
    e = 1.5707964f - e;
  return x < 0.0f ? -e : e;
}

float limitCutoff(float cutoffHz, double sampleRate) {
  if (std::isnan(cutoffHz))
    return 0.0f;
  const double limit = kMaximumCutoffFraction * sampleRate;
  return cutoffHz > limit ? static_cast<float>(limit) : cutoffHz;
}

float limitGain(float gain) {
  if (std::isnan(gain))
    return 1.0f;
  if (gain < 1e-6f)
    return 1e-6f;
  return gain > 1e6f ? 1e6f : gain;
}

OnePoleFilter::OnePoleFilter(int32_t type) : type_(type) {}

void OnePoleFilter::setSampleRate(double sampleRate) {
  if (sampleRate == sampleRate_)
    return;
  sampleRate_ = sampleRate;
  updateCoefficient();
}

void OnePoleFilter::setCutoff(float cutoffHz) {
  if (cutoffHz == cutoff_)
    return;
  cutoff_ = cutoffHz;
  updateCoefficient();
}

void OnePoleFilter::setType(int32_t type) {
  if (type == type_)
    return;
  type_ = type;
  updateCoefficient();
}

void OnePoleFilter::setGain(float gain) {
  if (gain == gain_)
    return;
  gain_ = gain;
  if (type_ == HighShelf)
    k_ = std::sqrt(limitGain(gain));
  else if (type_ == LowShelf)
    k_ = 1.0f / std::sqrt(limitGain(gain));
  else
    k_ = 1.0f;
  updateCoefficient();
}

void OnePoleFilter::updateCoefficient() {
  // Users set the rate first; until then (and for rates that are not
  // positive and finite) the coefficient is left as it was.
  if (!(sampleRate_ > 0.0) || !std::isfinite(sampleRate_))
    return;
  const float shelf = (type_ == HighShelf || type_ == LowShelf) ? k_ : 1.0f;
  // Only meaningful once rate and cutoff are set; the limit keeps g finite
  // and positive for any cutoff.
  const float cutoff = limitCutoff(cutoff_, sampleRate_);
  g_ = static_cast<float>(prewarp(false, hzToAngular(cutoff), sampleRate_) *
                          shelf / (2.0 * sampleRate_));
}

float OnePoleFilter::process(float x) {
  const float lp = (g_ * x + s_) / (1.0f + g_);
  const float hp = x - lp;
  s_ += 2.0f * g_ * hp;
  switch (type_) {
    case LowPass:
      return lp;
    case HighPass:
      return hp;
    case HighShelf:
      return lp + k_ * k_ * hp;
    case LowShelf:
      return lp / (k_ * k_) + hp;
    case AllPass:
      return 2.0f * lp - x;
    default:
      return 0.0f;
  }
}

void LeakyIntegrator::initialise(float leak) {
  a_ = clampUnit(1.0f - leak);
  y_ = 0.0f;
}

void LeakyIntegrator::setLeak(float leak) {
  a_ = clampUnit(1.0f - leak);
}

float LeakyIntegrator::process(float x) {
  y_ = x + a_ * y_;
  return y_;
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
