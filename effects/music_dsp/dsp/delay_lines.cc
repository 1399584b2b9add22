#include "effects/music_dsp/dsp/delay_lines.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "effects/music_dsp/dsp/interpolation.h"
#include "effects/music_dsp/dsp/waveform_tables.h"

namespace Melodan {
namespace VuzezAVO {
namespace DSP {

namespace {

constexpr int32_t kModulationTableLength = 256;

// Delays from settings documents may be anything: NaN reads the current
// input, and nothing reaches before the array.
double clampDelay(double delay, int32_t length) {
  if (!(delay > 0.0))
    return 0.0;
  return delay < length ? delay : static_cast<double>(length);
}

}  // namespace

AudioDelayLine::AudioDelayLine(int32_t length) {
  setLength(length);
}

void AudioDelayLine::setLength(int32_t length) {
  if (length < 0)
    throw std::invalid_argument("AudioDelayLine can't have length < 0");
  samples_.resize(static_cast<size_t>(length), 0.0f);
  position_ = 0;
}

void AudioDelayLine::reserve(int32_t length) {
  if (length > 0)
    samples_.reserve(static_cast<size_t>(length));
}

float AudioDelayLine::process(float input) {
  if (samples_.empty())
    return input;
  const float output = samples_[position_];
  samples_[position_] = input;
  advance();
  return output;
}

void AudioDelayLine::process(const float* input, float* output, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    output[i] = process(input[i]);
}

void AudioDelayLine::advance() {
  if (samples_.empty())
    return;
  if (++position_ >= static_cast<int32_t>(samples_.size()))
    position_ = 0;
}

void AudioDelayLine::clear() {
  std::fill(samples_.begin(), samples_.end(), 0.0f);
}

InterpolatingDelayLine::InterpolatingDelayLine(int32_t length, double delay)
    : length_(length < 1 ? 1 : length),
      samples_(static_cast<size_t>(length_), 0.0f),
      lastIndex_(length_ - 1) {
  setDelay(delay);
}

void InterpolatingDelayLine::setDelay(double delay) {
  const double d = clampDelay(delay, length_);
  double tap = writeIndex_ - d;
  if (tap < 0.0)
    tap += length_;
  if (!(tap < length_))
    tap = 0.0;
  tapPosition_ = tap;
}

void InterpolatingDelayLine::setFeedback(float feedback) {
  if (!(feedback > 0.0f))
    feedback_ = 0.0f;
  else
    feedback_ = feedback < 1.0f ? feedback : 1.0f;
}

double InterpolatingDelayLine::currentDelay() const {
  double delay = writeIndex_ - tapPosition_;
  if (!(tapPosition_ < writeIndex_))
    delay += length_;
  return delay;
}

float InterpolatingDelayLine::readAtDelay(float input, double delay) const {
  const double d = clampDelay(delay, length_);
  if (d < 1.0) {
    const float newest = samples_[(writeIndex_ + lastIndex_) % length_];
    return input + static_cast<float>(d) * (newest - input);
  }
  double position = writeIndex_ - d;
  if (position < 0.0)
    position += length_;
  return readAtPosition(position);
}

float InterpolatingDelayLine::readAtPosition(double position) const {
  if (!std::isfinite(position))
    position = 0.0;
  if (position < 0.0 || position >= length_) {
    position = std::fmod(position, static_cast<double>(length_));
    if (position < 0.0)
      position += length_;
  }
  int32_t i = static_cast<int32_t>(position);
  if (i > lastIndex_) {
    // Rounding put the position on L, which is slot 0.
    i = 0;
    position = 0.0;
  }
  const int32_t next = i == lastIndex_ ? 0 : i + 1;
  return samples_[i] +
         (samples_[next] - samples_[i]) * static_cast<float>(position - i);
}

float InterpolatingDelayLine::write(float input) {
  samples_[writeIndex_] = input;
  const float tap = readAtPosition(tapPosition_);
  samples_[writeIndex_] = feedback_ * tap + input;
  advanceIndices();
  return tap;
}

void InterpolatingDelayLine::advance() {
  advanceIndices();
}

void InterpolatingDelayLine::advanceIndices() {
  writeIndex_ = writeIndex_ == lastIndex_ ? 0 : writeIndex_ + 1;
  if (tapPosition_ < lastIndex_)
    tapPosition_ += 1.0;
  else
    tapPosition_ -= lastIndex_;
}

void InterpolatingDelayLine::clear() {
  std::fill(samples_.begin(), samples_.end(), 0.0f);
}

ModulatedDelayLine::ModulatedDelayLine(int32_t length)
    : line(length, 0.0),
      oscillatorTable(
          makeWaveformTable(kModulationTableLength, createSineGenerator())) {}

float ModulatedDelayLine::oscillatorValue() const {
  return readWaveformTable(oscillatorTable, phase);
}

double ModulatedDelayLine::modulatedDelay() {
  double delay = maximumDelaySamples - depthSamples * oscillatorValue();
  if (delay < 0.0) {
    delay = 0.0;
    delayClamped = true;
  }
  return delay;
}

void ModulatedDelayLine::advancePhase() {
  phase += phaseIncrement;
  if (phase >= 1.0f)
    phase -= 1.0f;
}

}  // namespace DSP
}  // namespace VuzezAVO
}  // namespace Melodan
