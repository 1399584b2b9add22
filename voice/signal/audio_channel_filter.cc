#include "voice/signal/audio_channel_filter.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>

namespace nbr {

void AudioChannelFilter::Update(void* buffer,
                                int32_t octets,
                                int32_t channels,
                                int32_t format) {
  buffer_ = buffer;
  octets_ = octets;
  channels_ = channels;
  format_ = format;
  const int32_t samples = format == kFloatFormat ? octets / 4 : octets / 2;
  frames_ = channels > 0 ? samples / channels : 0;
}

float AudioChannelFilter::SampleAt(int32_t index) const {
  if (format_ == kFloatFormat)
    return static_cast<const float*>(buffer_)[index];
  return static_cast<const int16_t*>(buffer_)[index] / 32768.0f;
}

void AudioChannelFilter::DetectDominantChannel() {
  if (channels_ < 2 || frames_ < channels_) {
    decided_ = true;
    selected_channel_ = 0;
    return;
  }
  if (decided_ || buffer_ == nullptr)
    return;
  float peak_left = 0.0f;
  float peak_right = 0.0f;
  double energy_left = 0.0;
  double energy_right = 0.0;
  for (int32_t k = 0; k < frames_; ++k) {
    const float left = SampleAt(k * channels_);
    const float right = SampleAt(k * channels_ + 1);
    peak_left = std::max(peak_left, fabsf(left));
    peak_right = std::max(peak_right, fabsf(right));
    energy_left += static_cast<double>(left) * left;
    energy_right += static_cast<double>(right) * right;
  }
  const int32_t d = frames_ / channels_;
  const double mean_left = energy_left / d;
  const double mean_right = energy_right / d;
  if (peak_left >= peak_right && mean_left >= 0.0001 && peak_left >= 0.03f) {
    if (counter_++ >= kBlocksToDecide) {
      decided_ = true;
      selected_channel_ = 0;
    }
  } else if (peak_right >= peak_left && mean_right >= 0.0001 &&
             peak_right >= 0.03f) {
    if (counter_++ >= kBlocksToDecide) {
      decided_ = true;
      selected_channel_ = 1;
    }
  } else {
    counter_ = 0;
  }
}

void AudioChannelFilter::SelectChannel() {
  if (channels_ <= 0 || buffer_ == nullptr)
    return;
  DetectDominantChannel();
  const int32_t channel = std::min(selected_channel_, channels_ - 1);
  if (format_ == kFloatFormat) {
    float* s = static_cast<float*>(buffer_);
    for (int32_t k = 0; k < frames_; ++k)
      s[k] = s[k * channels_ + channel];
  } else {
    int16_t* s = static_cast<int16_t*>(buffer_);
    for (int32_t k = 0; k < frames_; ++k)
      s[k] = s[k * channels_ + channel];
  }
}

void AudioChannelFilter::Downmix() {
  if (channels_ <= 0 || buffer_ == nullptr)
    return;
  if (format_ == kFloatFormat) {
    float* s = static_cast<float*>(buffer_);
    for (int32_t k = 0; k < frames_; ++k) {
      float sum = 0.0f;
      for (int32_t c = 0; c < channels_; ++c)
        sum += s[k * channels_ + c];
      s[k] = sum / static_cast<float>(channels_);
    }
  } else {
    int16_t* s = static_cast<int16_t*>(buffer_);
    for (int32_t k = 0; k < frames_; ++k) {
      int32_t sum = 0;
      for (int32_t c = 0; c < channels_; ++c)
        sum += s[k * channels_ + c];
      s[k] = static_cast<int16_t>(sum / channels_);
    }
  }
}

void AudioChannelFilter::Clear() {
  decided_ = false;
  selected_channel_ = 0;
  counter_ = 0;
  channels_ = 0;
}

StereoPhaseDetector::Sums StereoPhaseDetector::Measure(const int16_t* samples,
                                                       size_t n) {
  Sums sums;
  if (samples == nullptr)
    return sums;
  const size_t examined = n / 4;
  int64_t sum_left = 0;
  int64_t sum_right = 0;
  for (size_t i = 0; i < examined; ++i) {
    const int32_t left = samples[2 * i];
    const int32_t right = samples[2 * i + 1];
    sum_left += abs(left);
    sum_right += abs(right);
    sums.both += abs(left + right);
  }
  sums.larger = std::max(sum_left, sum_right);
  if (sums.larger > kActiveMagnitude * static_cast<int64_t>(examined)) {
    ++active_blocks_;
    if (static_cast<float>(sums.both) <
        ratio_ * static_cast<float>(sums.larger)) {
      ++anti_phase_blocks_;
    }
  }
  return sums;
}

bool StereoPhaseDetector::Detect(const int16_t* samples,
                                 size_t n,
                                 size_t channels) {
  if (channels != 2 || samples == nullptr)
    return false;
  if (latched_)
    return true;
  Measure(samples, n);
  if (anti_phase_blocks_ >= kLatchBlocks) {
    latched_ = true;
    return true;
  }
  if (active_blocks_ >= kRestartBlocks)
    Reset();
  return false;
}

void StereoPhaseDetector::Reset() {
  latched_ = false;
  active_blocks_ = 0;
  anti_phase_blocks_ = 0;
  ratio_ = kInitialRatio;
}

}  // namespace nbr
