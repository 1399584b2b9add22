// The feed-forward compressor core of the limiter, compressor and gate
// processors: a soft-knee gain computer on the instantaneous level in dB, an
// attack/release follower of the gain reduction per channel, optional stereo
// linking, make-up gain and a look-ahead delay of the audio path. Beside it
// the one-pole coefficient functions used for parameter smoothing.
//
// One thread per engine. Per-sample steps never allocate; prepare and the
// look-ahead setter resize the delay lines (they allocate).
#ifndef EFFECTS_MUSIC_DSP_DSP_DYNAMICS_ENGINE_H_
#define EFFECTS_MUSIC_DSP_DSP_DYNAMICS_ENGINE_H_

#include <cmath>
#include <cstdint>
#include <utility>

#include "effects/music_dsp/dsp/delay_lines.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

// Per-sample factor of a one-pole smoother with time constant `timeMs`:
// 0 when `mode` is not 0 (instant), else exp(-1000 / (timeMs * rate)) in
// single precision.
float smoothingCoefficient(int32_t mode, float timeMs, double sampleRate);
// The same expression without the instant flag.
float smoothingCoefficient(float timeMs, double sampleRate);

// The static soft-knee curve: the change in dB (<= 0 for ratio >= 1) that a
// level of `levelDb` gets.
float gainComputer(float levelDb, float ratio, float thresholdDb, float kneeDb);

// 20 log10(|v|), with 0 (and any non-finite sample) read as the smallest
// normal float, so silence gives about -758.6 dB.
float detectorLevel(float sample);

struct DynamicsSettings {
  double sampleRate = 1.0;
  float thresholdDb = 0.0f;
  float ratio = 1.0f;
  float kneeDb = 0.0f;
  float attackMs = 1.0f;
  float releaseMs = 1.0f;
  float makeUpDb = 0.0f;
  float lookAheadMs = 0.0f;
  bool stereoLink = false;
};

// One-pole follower whose coefficient depends on the direction of change.
struct EnvelopeFollower {
  float attackCoefficient = 0.0f;
  float releaseCoefficient = 0.0f;
  float state = 0.0f;
};

// attack = exp(-1000 / (attackMs * rate)), release likewise; a time that
// gives no factor in [0, 1] (NaN, negative) gives 0.
void setFollowerCoefficients(EnvelopeFollower& follower,
                             float attackMs,
                             float releaseMs,
                             double sampleRate);
// state := x + (state - x) * (attack if x > state else release); returns it.
float followerStep(EnvelopeFollower& follower, float target);
void setFollowerState(EnvelopeFollower& follower, float value);

class DynamicsEngine {
 public:
  DynamicsEngine();
  explicit DynamicsEngine(const DynamicsSettings& settings);

  // Stores the rate, resizes both look-ahead lines and recomputes the
  // follower coefficients.
  void prepare(double sampleRate);
  // Followers to 0, look-ahead lines cleared; settings stay.
  void reset();

  void setThreshold(float db) { settings_.thresholdDb = db; }
  void setRatio(float ratio) { settings_.ratio = ratio; }
  void setKnee(float db) { settings_.kneeDb = db; }
  // Non-finite values are ignored.
  void setMakeUp(float db) {
    if (std::isfinite(db))
      settings_.makeUpDb = db;
  }
  void setStereoLink(bool link) { settings_.stereoLink = link; }
  // Ignored when unchanged; otherwise store and recompute the coefficients.
  void setAttack(float ms);
  void setRelease(float ms);
  // A new value resizes both lines (positions restart at 0); the same value
  // again leaves them running.
  void setLookAhead(float ms);
  // Reserves both lines for look-aheads up to `maximumMs` at the current
  // rate, so that setLookAhead within it never allocates.
  void reserveLookAhead(float maximumMs);

  float processMono(float x);
  float processMono(float signal, float detector);
  std::pair<float, float> processStereo(float left, float right);
  std::pair<float, float> processStereo(std::pair<float, float> signal,
                                        std::pair<float, float> detector);

  const DynamicsSettings& settings() const { return settings_; }
  const EnvelopeFollower& follower(int32_t channel) const {
    return channel == 0 ? follower1_ : follower2_;
  }
  // Delay of the audio path in samples.
  int32_t lookAheadSamples() const { return line1_.length(); }

 private:
  void resizeLines();
  void updateCoefficients();
  float reduction(float detector) const;

  DynamicsSettings settings_;
  EnvelopeFollower follower1_;
  EnvelopeFollower follower2_;
  AudioDelayLine line1_;
  AudioDelayLine line2_;
};

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_DYNAMICS_ENGINE_H_
