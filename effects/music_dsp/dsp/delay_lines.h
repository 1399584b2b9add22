// The delay primitives of the music DSP library: a whole-sample circular
// delay, an interpolating delay line with a fixed-delay feedback tap and
// reads at any fractional delay, and the modulated delay line (an
// interpolating line with the state of the sine oscillator that modulates
// its read delay). One thread per line; per-sample operations are constant
// time and never allocate.
#ifndef EFFECTS_MUSIC_DSP_DSP_DELAY_LINES_H_
#define EFFECTS_MUSIC_DSP_DSP_DELAY_LINES_H_

#include <cstdint>
#include <vector>

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

// Delays its input by exactly `length` samples (length 0 passes it).
class AudioDelayLine {
 public:
  AudioDelayLine() = default;
  // A negative length raises std::invalid_argument
  // "AudioDelayLine can't have length < 0".
  explicit AudioDelayLine(int32_t length);

  // Resizes (new slots are 0, the kept slots keep their samples) and
  // restarts at position 0; allocates. A negative length raises the error
  // above and keeps the previous array.
  void setLength(int32_t length);
  int32_t length() const { return static_cast<int32_t>(samples_.size()); }
  // Reserves room for `length` samples, so that later setLength calls up to
  // it do not allocate (the audio thread may change the length).
  void reserve(int32_t length);

  float process(float input);
  // In place allowed; count <= 0 does nothing.
  void process(const float* input, float* output, int32_t count);
  // Moves the position by one without reading or writing.
  void advance();
  // Zeroes the samples; the position stays.
  void clear();

 private:
  std::vector<float> samples_;
  int32_t position_ = 0;
};

// A circular buffer of L >= 1 slots with a write index, a fixed-delay tap
// with feedback, and reads at any fractional delay (linear interpolation).
class InterpolatingDelayLine {
 public:
  // L < 1 counts as 1. The tap is set from `delay` as by setDelay.
  explicit InterpolatingDelayLine(int32_t length, double delay = 0.0);

  // d clamped to [0, L] (NaN counts as 0); the tap sits d samples behind
  // the write index.
  void setDelay(double delay);
  // Clamped to [0, 1] (NaN counts as 0).
  void setFeedback(float feedback);
  float feedback() const { return feedback_; }
  // Distance from the tap to the write index.
  double currentDelay() const;

  // The signal d samples back, d clamped to [0, L] (NaN as 0): below 1
  // between the input x and the newest stored sample, else between the two
  // stored samples around the position.
  float readAtDelay(float input, double delay) const;
  // Linear interpolation at an absolute position in [0, L) (wrapped into it).
  float readAtPosition(double position) const;
  // One step: stores x, reads the tap, stores x + feedback * tap, advances
  // the write index and the tap; returns the tap.
  float write(float input);
  // Advances write index and tap without storing.
  void advance();
  // Zeroes the samples; indices, tap and feedback stay.
  void clear();

  int32_t length() const { return length_; }
  int32_t writeIndex() const { return writeIndex_; }
  double tapPosition() const { return tapPosition_; }

 private:
  void advanceIndices();

  int32_t length_;
  std::vector<float> samples_;
  int32_t lastIndex_;
  int32_t writeIndex_ = 0;
  double tapPosition_ = 0.0;
  float feedback_ = 0.0f;
};

// The echo processor's line: 220500 slots (5 s at 44.1 kHz), a delay of one
// sample until set.
class FixedLengthInterpolatingDelayLine : public InterpolatingDelayLine {
 public:
  static constexpr int32_t kLength = 220500;
  FixedLengthInterpolatingDelayLine() : InterpolatingDelayLine(kLength, 1.0) {}
};

// An interpolating line and the state of the sine oscillator that modulates
// its read delay; its users compute the delay (read delay = maximum delay -
// depth * oscillator, clamped at 0 with the clamp flag set) and call
// readAtDelay and write on `line`.
struct ModulatedDelayLine {
  explicit ModulatedDelayLine(int32_t length);

  // The oscillator at the current phase.
  float oscillatorValue() const;
  // Maximum delay minus depth times the oscillator; a negative result is
  // clamped to 0 and sets `delayClamped`.
  double modulatedDelay();
  // phase += increment, wrapped into [0, 1).
  void advancePhase();

  InterpolatingDelayLine line;
  double sampleRate = 1.0;
  float oscillatorRateHz = 1.0f;
  float maximumDelaySamples = 0.0f;
  float depthSamples = 0.0f;
  float maximumDelayMs = 0.0f;
  float depthMs = 0.0f;
  float phase = 0.0f;
  float phaseIncrement = 0.0f;
  std::vector<float> oscillatorTable;  // 256 samples of one sine cycle
  bool delayClamped = false;
};

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan

#endif  // EFFECTS_MUSIC_DSP_DSP_DELAY_LINES_H_
