#include "voice/dsp/loudness_gain_processor.h"

#include <math.h>

#include <new>

#include "voice/dsp/dsp_log.h"
#include "voice/dsp/node_frame.h"

namespace nbr {

std::unique_ptr<LoudnessGainProcessor> CreateLoudnessGainProcessor() {
  return std::unique_ptr<LoudnessGainProcessor>(new (std::nothrow)
                                                    LoudnessGainProcessor());
}

void LoudnessGainProcessor::set_loudness(float loudness) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!isfinite(loudness)) {
    LogDspError("LoudnessGainProcessor", "set_loudness", "loudness %g refused",
                static_cast<double>(loudness));
    return;
  }
  measured_.store(loudness, std::memory_order_relaxed);
}

void LoudnessGainProcessor::set_config(const VaeLoudnormSettings& settings) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  target_ = static_cast<float>(settings.aux_target_loudness);
  max_gain_ = static_cast<float>(settings.aux_max_gain);
  min_gain_ = static_cast<float>(settings.aux_min_gain);
}

void LoudnessGainProcessor::ApplyLocked(int16_t* samples, size_t count) {
  const float measured = measured_.load(std::memory_order_relaxed);
  if (measured > 0.0f) {
    return;
  }
  float g = target_ - measured;
  if (g > max_gain_) {
    g = max_gain_;
  } else if (g < min_gain_) {
    g = min_gain_;
  }
  const float factor = powf(10.0f, g * 0.05f);
  for (size_t i = 0; i < count; ++i) {
    const float v = static_cast<float>(samples[i]) * factor;
    if (v >= 32767.0f) {
      samples[i] = 32767;
    } else if (v <= -32767.0f) {
      samples[i] = -32767;
    } else {
      samples[i] = static_cast<int16_t>(v);
    }
  }
}

void LoudnessGainProcessor::process_frame(NBRAudioFrame* frame) {
  int16_t* samples = NodeFrameWritable(frame);
  if (samples == nullptr) {
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ApplyLocked(samples, frame->num_channels() * frame->samples_per_channel());
}

void LoudnessGainProcessor::process_samples(int16_t* samples,
                                            size_t channels,
                                            size_t samples_per_channel) {
  if (samples == nullptr || channels == 0 ||
      samples_per_channel > SIZE_MAX / channels) {
    return;
  }
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ApplyLocked(samples, channels * samples_per_channel);
}

}  // namespace nbr
