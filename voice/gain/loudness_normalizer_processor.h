/*
 * LoudnessNormalizerProcessor: loudness normaliser of the ear-monitor
 * signal, made for a sample rate and channel count. It keeps its settings
 * record; this form passes the audio through unchanged. Thread-safe.
 */
#ifndef VOICE_GAIN_LOUDNESS_NORMALIZER_PROCESSOR_H_
#define VOICE_GAIN_LOUDNESS_NORMALIZER_PROCESSOR_H_

#include <stdint.h>

#include <mutex>

#include "base/media/vae_loudnorm_settings.h"
#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class LoudnessNormalizerProcessor {
 public:
  LoudnessNormalizerProcessor(int32_t sample_rate, int32_t channels)
      : sample_rate_(sample_rate), channels_(channels) {}

  VaeLoudnormSettings GetParams() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
  }
  void SetParams(const VaeLoudnormSettings& settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = settings;
  }
  // Adapts to the frame's rate and channels; the samples pass unchanged.
  void Process(NBRAudioFrame* frame) {
    if (frame == nullptr)
      return;
    std::lock_guard<std::mutex> lock(mutex_);
    sample_rate_ = frame->sample_rate_hz();
    channels_ = static_cast<int32_t>(frame->num_channels());
  }

 private:
  mutable std::mutex mutex_;
  int32_t sample_rate_;
  int32_t channels_;
  VaeLoudnormSettings settings_;
};

}  // namespace nbr

#endif  // VOICE_GAIN_LOUDNESS_NORMALIZER_PROCESSOR_H_
