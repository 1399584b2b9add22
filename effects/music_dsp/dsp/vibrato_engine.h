// Vibrato by a modulated delay: each channel is read from its own modulated
// delay line whose delay swings sinusoidally around 20 ms. The depth is asked
// for in semitones of pitch deviation and converted to a delay swing for the
// current rate; new rate and depth values reach the lines only when the
// oscillator crosses zero, so the delay never jumps.
//
// One thread; setters between samples. prepare may grow the lines (it
// allocates); the per-sample step does not.
#ifndef EFFECTS_MUSIC_DSP_DSP_VIBRATO_ENGINE_H_
#define EFFECTS_MUSIC_DSP_DSP_VIBRATO_ENGINE_H_

#include <cstdint>
#include <utility>

#include "effects/music_dsp/dsp/delay_lines.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

// Delay swing in ms that makes a sinusoidal delay at `rateHz` deviate the
// pitch by `semitones` at its peaks: (2^(s/12) - 1) / (2 pi) / f * 1000.
float vibratoDepthMs(float rateHz, float semitones);

class VibratoEngine {
 public:
  static constexpr int32_t kDefaultLineLength = 2400;
  static constexpr float kCentreDelayMs = 20.0f;

  explicit VibratoEngine(int32_t lineLength = kDefaultLineLength);

  // Sets the lines' rate and the derived sample values. Lines shorter than
  // the 40 ms the delay can reach at this rate (plus one sample) grow.
  void prepare(double sampleRate);
  // Phases to 0, lines and clamp flags cleared; rate and depth stay and are
  // applied at the next zero crossing.
  void reset();
  // Non-finite values are ignored; a negative rate counts as 0 and a
  // negative depth gives no swing.
  void setRate(float hz);
  void setDepth(float semitones);
  // Non-finite values are ignored.
  void setWetness(float wetness);

  std::pair<float, float> processStereo(float left, float right);
  std::pair<float, float> processMono(float x) { return processStereo(x, x); }
  bool wasClamped() const { return left_.delayClamped || right_.delayClamped; }

  float rate() const { return rate_; }
  float depth() const { return depth_; }
  float depthMs() const { return depthMs_; }
  float wetness() const { return wetness_; }
  const ModulatedDelayLine& line(int32_t channel) const {
    return channel == 0 ? left_ : right_;
  }

 private:
  void deriveDepth();
  void applyRequest(ModulatedDelayLine& line) const;
  static float step(ModulatedDelayLine& line, float x);

  float rate_ = 0.0f;
  float depth_ = 0.0f;
  float depthMs_ = 0.0f;
  float wetness_ = 0.0f;
  ModulatedDelayLine left_;
  ModulatedDelayLine right_;
  float previousOscillator_ = 0.0f;
};

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_VIBRATO_ENGINE_H_
