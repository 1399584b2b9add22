#include "voice/gain/audio_delay_processor.h"

#include <algorithm>

namespace nbr {

void AudioDelayProcessor::SetDelay(int32_t ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  delay_ms_ = std::max(0, ms);
}

int32_t AudioDelayProcessor::Delay() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return delay_ms_;
}

void AudioDelayProcessor::Process(int16_t* samples,
                                  size_t channels,
                                  int32_t sample_rate,
                                  size_t samples_per_channel) {
  if (samples == nullptr || channels == 0 || sample_rate <= 0)
    return;
  std::lock_guard<std::mutex> lock(mutex_);
  const size_t delay = static_cast<size_t>(sample_rate) *
                       static_cast<size_t>(delay_ms_) / 1000 * channels;
  if (channels != channels_ || sample_rate != sample_rate_ ||
      history_.size() != delay) {
    channels_ = channels;
    sample_rate_ = sample_rate;
    history_.assign(delay, 0);
  }
  if (delay == 0)
    return;
  const size_t count = samples_per_channel * channels;
  // The delayed signal is the history followed by the block; the block's
  // place takes its first `count` samples, the history keeps the rest.
  scratch_.resize(delay + count);
  std::copy(history_.begin(), history_.end(), scratch_.begin());
  std::copy(samples, samples + count, scratch_.begin() + delay);
  std::copy(scratch_.begin(), scratch_.begin() + count, samples);
  std::copy(scratch_.begin() + count, scratch_.end(), history_.begin());
}

}  // namespace nbr
