// The two-pole topology-preserving (trapezoidal) state variable filter of the
// music DSP library: one pass gives high-pass, band-pass and low-pass at once,
// combined into ten responses (FilterType). Coefficients are recomputed only
// when cutoff, sample rate, type or gain change; damping and morph enter the
// per-sample formula directly. One thread per filter; no allocation.
#ifndef EFFECTS_MUSIC_DSP_DSP_STATE_VARIABLE_FILTER_H_
#define EFFECTS_MUSIC_DSP_DSP_STATE_VARIABLE_FILTER_H_

#include <cmath>
#include <cstdint>

#include "effects/music_dsp/dsp/filter_types.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

class StateVariableFilter {
 public:
  // tangentMode 0: exact tangent, otherwise the fast tangent. Set the sample
  // rate and cutoff before processing.
  explicit StateVariableFilter(int32_t type = LowPass, uint8_t tangentMode = 0);

  void setType(int32_t type);
  // Coefficients are computed only for positive finite rates.
  void setSampleRate(double sampleRate);
  // The stored cutoff stays as set; coefficients use at most 0.49 x rate.
  void setCutoff(float cutoffHz);
  // Linear gain of Bell and the shelves, held as by limitGain.
  void setGain(float gain);
  // R = 1 / (2Q); NaN counts as 1 and negative values as 0 (a negative
  // damping would make the filter diverge).
  void setDampingCoefficient(float damping);
  // NaN counts as 0.
  void setMorph(float morph) { morph_ = std::isnan(morph) ? 0.0f : morph; }
  void updateCoefficients();
  float processSample(float x);
  void reset();

  // R, times k for Bell.
  float effectiveDamping() const;
  // The prewarped angular frequency, times k for the shelves.
  float prototypeFrequency() const;

  int32_t type() const { return type_; }
  double sampleRate() const { return sampleRate_; }
  float cutoff() const { return cutoff_; }
  float gain() const { return gain_; }
  float gainFactor() const { return k_; }
  float dampingCoefficient() const { return damping_; }
  float morph() const { return morph_; }
  float coefficient() const { return g1_; }

 private:
  void deriveGainFactor();

  float g1_ = 0.25f;
  float s1_ = 0.0f;
  float g2_ = 0.25f;
  float s2_ = 0.0f;
  int32_t type_;
  double sampleRate_ = 0.0;
  float cutoff_ = 0.0f;
  float damping_ = 1.0f;
  float gain_ = 1.0f;
  float k_ = 1.0f;
  float morph_ = 0.0f;
  uint8_t tangentMode_;
};

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_STATE_VARIABLE_FILTER_H_
