// The stereo chorus of the chorus processor: each channel runs through its
// own modulated delay line read by one or two taps whose delays swing by the
// depth around the maximum delay under a sine oscillator; the wet signal is
// fed back into the line and mixed with the dry input.
//
// One thread; setters between samples take effect at the next sample. The
// lines are allocated at construction; the per-sample step never allocates.
#ifndef EFFECTS_MUSIC_DSP_DSP_CHORUS_ENGINE_H_
#define EFFECTS_MUSIC_DSP_DSP_CHORUS_ENGINE_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "effects/music_dsp/dsp/delay_lines.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

class ChorusEngine {
 public:
  static constexpr int32_t kDefaultLineLength = 1200;

  ChorusEngine();
  explicit ChorusEngine(int32_t lineLength);

  // Stores the rate on both lines and derives the phase increment and the
  // delay and depth in samples. Rates that are not finite and positive are
  // ignored.
  void setSampleRate(double sampleRate);
  // Maximum delay in ms (the depth follows it down). Reads are clamped to
  // the line, so a delay beyond it reads the line's far end. Non-finite
  // values are ignored, negative ones count as 0.
  void setDelay(float ms);
  // At most the maximum delay; non-finite ignored, negative as 0.
  void setDepth(float ms);
  // Oscillator rate in Hz; non-finite ignored.
  void setRate(float hz);
  void setSpread(float spread);
  // Clamped to [-1, 1] (NaN as 0) so the feedback loop cannot grow without
  // bound.
  void setFeedback(float feedback);
  void setMix(float mix) { mix_ = mix; }
  void setBypass(bool bypass) { bypass_ = bypass; }
  // Both lines' oscillators read copies of the table. An empty table is
  // refused (false) and the old one kept.
  bool setOscillatorTable(const std::vector<float>& table);
  // Phases 0, lines cleared, clamp flags cleared.
  void reset();
  bool wasClamped() const { return left_.delayClamped || right_.delayClamped; }

  std::pair<float, float> processStereo(float left, float right);
  std::pair<float, float> processMono(float x) { return processStereo(x, x); }

  float feedback() const { return feedback_; }
  float mix() const { return mix_; }
  float spread() const { return spread_; }
  const ModulatedDelayLine& line(int32_t channel) const {
    return channel == 0 ? left_ : right_;
  }

 private:
  static float tapDelay(ModulatedDelayLine& line, float offset);

  float feedback_ = 0.0f;
  float mix_ = 0.0f;
  float spread_ = 1.0f;
  float leftOffsetA_ = 0.0f;
  float leftOffsetB_ = -0.375f;
  float rightOffsetA_ = -0.25f;
  float rightOffsetB_ = -0.125f;
  bool bypass_ = false;
  ModulatedDelayLine left_;
  ModulatedDelayLine right_;
};

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_CHORUS_ENGINE_H_
