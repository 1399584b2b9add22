// The reverb engine of the reverb processor: a twelve-line feedback delay
// network. Every line is a plain delay of a prime number of samples whose
// input is the dry input plus a fixed orthogonal mix of all lines' previous
// outputs; a high-shelf loss per line sets separate decay times below and
// above the damping frequency; four lines pass a short sine-modulated delay;
// the wet signal passes an optional low-pass and high-pass filter, the
// stereo width, and is mixed with the dry signal.
//
// One thread (the owning processor's processing thread) calls setters and
// processing. Setters recompute coefficients only when a value changes;
// prepare may grow the modulated delays (it allocates), processing never
// allocates.
#ifndef EFFECTS_MUSIC_DSP_DSP_FEEDBACK_DELAY_NETWORK_REVERB_H_
#define EFFECTS_MUSIC_DSP_DSP_FEEDBACK_DELAY_NETWORK_REVERB_H_

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "effects/music_dsp/dsp/delay_lines.h"
#include "effects/music_dsp/dsp/filter_types.h"
#include "effects/music_dsp/dsp/state_variable_filter.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

constexpr int32_t kFeedbackDelayNetworkLines = 12;

// The fixed structure of the network, one entry per line.
struct FeedbackDelayNetworkConfiguration {
  using Gains = std::array<float, kFeedbackDelayNetworkLines>;
  Gains inputGainsLeft{};
  Gains inputGainsRight{};
  Gains outputGainsLeft{};
  Gains outputGainsRight{};
  std::array<int32_t, kFeedbackDelayNetworkLines> delayLengths{};
  // Row i weighs all lines' previous outputs in line i's feedback sum.
  std::array<Gains, kFeedbackDelayNetworkLines> feedbackMatrix{};
};

// Built once: left on the even lines, right on the odd ones, the prime
// lengths 2027 ... 4013 samples and an orthogonal feedback matrix.
const FeedbackDelayNetworkConfiguration&
defaultFeedbackDelayNetworkConfiguration();

class FeedbackDelayNetworkReverb {
 public:
  FeedbackDelayNetworkReverb();

  // Stores the rate (ignored unless finite and positive), derives the
  // modulated delays' sample values and the filters, recomputes the line
  // gains.
  void prepare(double sampleRate);
  // Clears every line, filter state and oscillator phase.
  void reset();

  // Decay times in seconds are kept within [0.001, 10000]; NaN is ignored.
  void setDecayTime(float seconds);
  void setHighFrequencyDecayTime(float seconds);
  // Damping frequency = 12000 * 2^(-4x) Hz.
  void setDamping(float normalised);
  // At least 1 Hz; NaN is ignored.
  void setDampingFrequency(float hz);
  // Read delay swing of lines 0, 3, 6 and 9: 2x ms within [0, 10]. NaN is
  // ignored.
  void setModulationDepth(float x);
  // Oscillator rate in Hz; negative counts as 0, non-finite is ignored.
  void setModulationRate(float hz);
  void setFrozen(bool frozen) { frozen_ = frozen ? 1 : 0; }
  // Non-finite values are ignored; the width is clamped where it is used.
  void setWetLevel(float level);
  void setWidth(float width);
  void setMix(float mix);
  void setLowPassBypassed(uint8_t bypassed) { lowPassBypassed_ = bypassed; }
  void setHighPassBypassed(uint8_t bypassed) { highPassBypassed_ = bypassed; }
  // Clamped to [20, 20000] Hz (the filters keep below 0.49 of the rate).
  void setLowPassFrequency(float hz);
  void setHighPassFrequency(float hz);
  // Damping R = 1 / (2Q); a Q that is not finite and positive is ignored.
  void setLowPassQ(float q);
  void setHighPassQ(float q);

  float processMono(float x);
  std::pair<float, float> processStereo(float left, float right);

  double sampleRate() const { return sampleRate_; }
  float dampingFrequency() const { return dampingFrequency_; }
  float lineGain(int32_t line) const { return lineGains_[line]; }
  float shelfGain(int32_t line) const { return shelfGains_[line]; }
  float lowPassFrequency() const { return lowPassLeft_.cutoff(); }
  float highPassFrequency() const { return highPassLeft_.cutoff(); }
  // Per-line outputs that feed the next sample's feedback sums.
  const std::array<float, kFeedbackDelayNetworkLines>& previousOutputs() const {
    return previous_;
  }
  // Read delay swing in ms of the modulated lines.
  float modulationDepthMs() const { return modulated_[0].depthMs; }
  // Samples the modulated delays hold (at least the 20 ms the read delay
  // reaches at the prepared rate).
  int32_t modulatedDelayCapacity() const { return modulated_[0].line.length(); }

 private:
  void updateLineGains();
  float lineStep(int32_t line, float input);
  float modulatedRead(int32_t line, float v);

  FeedbackDelayNetworkConfiguration configuration_;
  double sampleRate_ = 1.0;
  std::vector<OnePoleFilter> damping_;
  std::array<float, kFeedbackDelayNetworkLines> lineGains_{};
  std::array<float, kFeedbackDelayNetworkLines> shelfGains_{};
  float lowDecaySeconds_ = 3.0f;
  float highDecaySeconds_ = 0.5f;
  float dampingFrequency_ = 3000.0f;
  float modulationDepthRequest_ = -1.0f;
  float modulationRate_ = 0.01f;
  int32_t frozen_ = 0;
  float wetLevel_ = 1.0f;
  float width_ = 1.0f;
  float mix_ = 0.5f;
  uint8_t lowPassBypassed_ = 1;
  uint8_t highPassBypassed_ = 1;
  StateVariableFilter lowPassLeft_;
  StateVariableFilter lowPassRight_;
  StateVariableFilter highPassLeft_;
  StateVariableFilter highPassRight_;
  std::vector<AudioDelayLine> lines_;
  std::array<float, kFeedbackDelayNetworkLines> previous_{};
  std::array<float, kFeedbackDelayNetworkLines> current_{};
  // The modulated delays of lines 0, 3, 6 and 9.
  std::vector<ModulatedDelayLine> modulated_;
};

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_FEEDBACK_DELAY_NETWORK_REVERB_H_
