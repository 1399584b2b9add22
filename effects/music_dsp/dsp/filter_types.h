// Filter support of the music DSP library: the response enumeration shared
// by the state variable filter, the one-pole filter and the filter
// parameters, the bilinear-transform frequency warping (exact and fast
// forms), the first-order topology-preserving filter and the leaky
// integrator. Filters are used by one thread each; coefficient updates
// happen only in setters whose value changed.
#ifndef EFFECTS_MUSIC_DSP_DSP_FILTER_TYPES_H_
#define EFFECTS_MUSIC_DSP_DSP_FILTER_TYPES_H_

#include <cstdint>
#include <string>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

enum FilterType : int32_t {
  LowPass = 0,
  HighPass = 1,
  BandPass = 2,
  NormalisedBandPass = 3,
  Bell = 4,
  HighShelf = 5,
  LowShelf = 6,
  AllPass = 7,
  Notch = 8,
  Morph = 9,
  Undefined = 10,
};

// "LowPass" ... "Morph" for 0 to 9; "Undefined" for every other value.
std::string filterTypeName(int32_t type);
// Exact, case-sensitive match of one of the eleven texts ("Undefined" gives
// 10); any other text gives AllPass (7).
int32_t filterTypeFromName(const std::string& name);

float hzToAngular(float hz);
float angularToHz(float angular);
// (2 fs) tan(w / (2 fs)), with fastTan when `fast` is set.
float prewarp(bool fast, float angular, double sampleRate);
// (2 fs) atan(w / (2 fs)), with fastAtan when `fast` is set.
float unwarp(bool fast, float angular, double sampleRate);
// Rational approximations (error below 1e-4 up to 1.4 rad).
float fastTan(float x);
float fastAtan(float x);

// Cutoffs at or above half the rate make the bilinear coefficient infinite
// or negative and the filters diverge; coefficient updates use at most this
// fraction of the rate (the stored cutoff stays as set).
constexpr double kMaximumCutoffFraction = 0.49;
// min(cutoff, 0.49 rate); NaN counts as 0.
float limitCutoff(float cutoffHz, double sampleRate);
// Linear gains from settings documents: NaN counts as 1, the rest is held
// in [1e-6, 1e6] (-120 to +120 dB), so the gain factors stay finite.
float limitGain(float gain);

// First-order trapezoidal filter with low-pass, high-pass, shelving and
// all-pass outputs. Set the sample rate and cutoff before processing.
class OnePoleFilter {
 public:
  explicit OnePoleFilter(int32_t type);

  // Coefficients are computed only for positive finite rates.
  void setSampleRate(double sampleRate);
  void setCutoff(float cutoffHz);
  void setType(int32_t type);
  // Linear shelf gain (held as by limitGain): k = sqrt(gain) for HighShelf,
  // 1/sqrt(gain) for LowShelf, 1 otherwise.
  void setGain(float gain);
  void reset() { s_ = 0.0f; }
  float process(float x);

  int32_t type() const { return type_; }
  float cutoff() const { return cutoff_; }
  float coefficient() const { return g_; }
  float shelfFactor() const { return k_; }

 private:
  void updateCoefficient();

  int32_t type_;
  double sampleRate_ = -1.0;
  float cutoff_ = -1.0f;
  float gain_ = -1.0f;
  float k_ = 1.0f;
  float g_ = 0.25f;
  float s_ = 0.0f;
};

// y := x + a y, with a = clamp(1 - leak, 0, 1).
class LeakyIntegrator {
 public:
  void initialise(float leak);
  void setLeak(float leak);
  float process(float x);
  void reset() { y_ = 0.0f; }

 private:
  float a_ = 1.0f;
  float y_ = 0.0f;
};

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_FILTER_TYPES_H_
