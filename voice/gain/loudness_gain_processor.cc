#include "voice/gain/loudness_gain_processor.h"

#include <algorithm>
#include <cmath>

namespace nbr {

void LoudnessGainProcessor::SetMeasured(float loudness) {
  std::lock_guard<std::mutex> lock(mutex_);
  measured_ = loudness;
}

float LoudnessGainProcessor::Measured() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return measured_;
}

void LoudnessGainProcessor::Configure(const VaeLoudnormSettings& settings) {
  std::lock_guard<std::mutex> lock(mutex_);
  target_ = static_cast<float>(settings.aux_target_loudness);
  max_gain_ = static_cast<float>(settings.aux_max_gain);
  min_gain_ = static_cast<float>(settings.aux_min_gain);
}

void LoudnessGainProcessor::Process(int16_t* samples,
                                    size_t channels,
                                    size_t samples_per_channel) {
  if (samples == nullptr)
    return;
  float gain_db;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (measured_ > 0.0f)
      return;
    // The limits are applied as given even when minimum > maximum.
    gain_db = std::min(std::max(target_ - measured_, min_gain_), max_gain_);
  }
  const float gain = std::pow(10.0f, gain_db / 20.0f);
  const size_t count = channels * samples_per_channel;
  for (size_t i = 0; i < count; ++i) {
    const float v = samples[i] * gain;
    samples[i] =
        static_cast<int16_t>(std::min(32767.0f, std::max(-32767.0f, v)));
  }
}

}  // namespace nbr
