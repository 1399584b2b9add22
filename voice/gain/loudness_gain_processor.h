/*
 * LoudnessGainProcessor: brings a stream of known measured loudness to the
 * target loudness with one fixed gain, clamped to the minimum and maximum
 * gain. A measured value above 0 means "not measured": the samples pass
 * unchanged. Thread-safe.
 */
#ifndef VOICE_GAIN_LOUDNESS_GAIN_PROCESSOR_H_
#define VOICE_GAIN_LOUDNESS_GAIN_PROCESSOR_H_

#include <stddef.h>
#include <stdint.h>

#include <mutex>

#include "base/media/vae_loudnorm_settings.h"

namespace nbr {

class LoudnessGainProcessor {
 public:
  void SetMeasured(float loudness);
  float Measured() const;
  // Target "aux_target_loudness", limits "aux_max_gain" and "aux_min_gain".
  void Configure(const VaeLoudnormSettings& settings);
  // Applies 10^(clamp(target - measured, min, max) / 20) to every sample,
  // saturated to -32767..32767, when the measured value is at most 0.
  void Process(int16_t* samples, size_t channels, size_t samples_per_channel);

 private:
  mutable std::mutex mutex_;
  float target_ = -20.0f;
  float measured_ = 1.0f;
  float max_gain_ = 6.0f;
  float min_gain_ = -12.0f;
};

}  // namespace nbr

#endif  // VOICE_GAIN_LOUDNESS_GAIN_PROCESSOR_H_
