// A control envelope between 0 and 1 driven by a gate: attack, decay,
// sustain, a hold after the gate closes, release and off. Each stage's
// per-sample step is a function object chosen at construction from the
// envelope type (0 linear, 1 exponential segments; other types leave
// attack, decay and release at 0 for ever). Called once per sample on the
// audio thread; nothing allocates after construction. Set the sample rate
// before use.
#ifndef EFFECTS_MUSIC_DSP_DSP_ENVELOPE_GENERATOR_H_
#define EFFECTS_MUSIC_DSP_DSP_ENVELOPE_GENERATOR_H_

#include <cstdint>
#include <functional>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

// The stage times of an envelope in samples (whole numbers).
template <typename T>
struct EnvelopeParameters {
  T attackSamples = 0;
  T decaySamples = 0;
  T sustainLevel = 1;
  T holdSamples = 0;
  T releaseSamples = 0;
};

class EnvelopeGenerator {
 public:
  enum Stage : int32_t {
    Attack = 0,
    Decay = 1,
    Sustain = 2,
    Hold = 3,
    Release = 4,
    Off = 5,
  };

  // Per-sample state shared with the stage functions.
  struct State {
    float attackIncrement = 0.0f;
    float decayIncrement = 0.0f;
    float sustainIncrement = 1.0f;
    float holdIncrement = 0.0f;
    float releaseIncrement = 0.0f;
    float attackCoefficient = 0.0f;
    float decayCoefficient = 0.0f;
    float sustainCoefficient = 1.0f;
    float holdCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
    int32_t stage = Off;
    float level = 0.0f;
    int32_t holdCounter = 0;
  };

  // Construction settings: times in ms, sustain level and curves in [0, 1]
  // (a curve of -1 leaves its factor at 100, a nearly straight segment).
  struct Settings {
    float attackMs = 0.0f;
    float decayMs = 0.0f;
    float sustainLevel = 1.0f;
    float holdMs = 0.0f;
    float releaseMs = 0.0f;
    int32_t envelopeType = 0;
    float attackCurve = -1.0f;
    float decayCurve = -1.0f;
    float releaseCurve = -1.0f;
  };

  // One stage's step: returns the level before its update (Off and the
  // no-op stages return 0). The float is the stage's curve factor.
  using StageFunction =
      std::function<float(State&, const EnvelopeParameters<float>&, float)>;

  explicit EnvelopeGenerator(const Settings& settings);

  // A rate <= 0 (or NaN) raises std::runtime_error "Sample rate must be > 0"
  // and changes nothing.
  void setSampleRate(double sampleRate);
  // Times below 0 (and NaN) count as 0; unchanged values are ignored.
  void setAttackTime(float ms);
  void setDecayTime(float ms);
  void setHoldTime(float ms);
  void setReleaseTime(float ms);
  // Clamped to [0, 1]; followed at once by decay and sustain.
  void setSustainLevel(float level);
  // t in [0, 1] (clamped) gives the factor clamp(10^(2 - 8t), 1e-6, 100).
  void setAttackCurve(float curve);
  void setDecayCurve(float curve);
  void setReleaseCurve(float curve);
  // Factors directly, clamped to [1e-6, 100].
  void setAttackCurveFactor(float factor);
  void setDecayCurveFactor(float factor);
  void setReleaseCurveFactor(float factor);

  // One sample for the gate (>= 0.5 is on).
  float getNextValue(float gate);
  float process(float gate) { return getNextValue(gate); }
  // Back to Off; the level is cleared by the next step.
  void reset();

  float getLevel() const { return state_.level; }
  int32_t getStage() const { return state_.stage; }
  double getSampleRate() const { return sampleRate_; }
  float getAttackTime() const { return attackMs_; }
  float getDecayTime() const { return decayMs_; }
  float getSustainLevel() const { return parameters_.sustainLevel; }
  float getHoldTime() const { return holdMs_; }
  float getReleaseTime() const { return releaseMs_; }
  int32_t getType() const { return type_; }
  float getAttackCurve() const { return attackCurve_; }
  float getDecayCurve() const { return decayCurve_; }
  float getReleaseCurve() const { return releaseCurve_; }
  float getAttackCurveFactor() const { return attackFactor_; }
  float getDecayCurveFactor() const { return decayFactor_; }
  float getReleaseCurveFactor() const { return releaseFactor_; }
  const EnvelopeParameters<float>& getParameters() const { return parameters_; }

 private:
  void gateOn();
  void gateOff();

  State state_;
  EnvelopeParameters<float> parameters_;
  float attackMs_ = 0.0f;
  float decayMs_ = 0.0f;
  float holdMs_ = 0.0f;
  float releaseMs_ = 0.0f;
  double sampleRate_ = -1.0;
  int32_t type_ = 0;
  float attackFactor_ = 100.0f;
  float decayFactor_ = 100.0f;
  float releaseFactor_ = 100.0f;
  float attackCurve_ = -1.0f;
  float decayCurve_ = -1.0f;
  float releaseCurve_ = -1.0f;
  StageFunction attack_;
  StageFunction decay_;
  StageFunction sustain_;
  StageFunction hold_;
  StageFunction release_;
  StageFunction off_;
};

EnvelopeGenerator::StageFunction buildHandleAttackFunction(int32_t type);
EnvelopeGenerator::StageFunction buildHandleDecayFunction(int32_t type);
EnvelopeGenerator::StageFunction buildHandleReleaseFunction(int32_t type);
EnvelopeGenerator::StageFunction buildHandleSustainFunction();
EnvelopeGenerator::StageFunction buildHandleHoldFunction();
EnvelopeGenerator::StageFunction buildHandleOffFunction();

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_ENVELOPE_GENERATOR_H_
