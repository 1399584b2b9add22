/*
 * AudioMixLimiter: the limiter the frame combiner runs over its float mixing
 * area. In this build it passes the samples through unchanged and reports a
 * gain of 1.0 for every sample; it keeps its name and sample rate so the
 * combiner drives it exactly as it would a gain-reducing limiter.
 */
#ifndef VOICE_SIGNAL_AUDIO_MIX_LIMITER_H_
#define VOICE_SIGNAL_AUDIO_MIX_LIMITER_H_

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace nbr {

class AudioMixLimiter {
 public:
  AudioMixLimiter(int32_t sample_rate_hz, std::string name)
      : sample_rate_hz_(sample_rate_hz), name_(std::move(name)) {}

  void SetSampleRate(int32_t sample_rate_hz) {
    sample_rate_hz_ = sample_rate_hz;
  }
  int32_t sample_rate_hz() const { return sample_rate_hz_; }
  const std::string& name() const { return name_; }

  // Processes `num_channels` channels of `samples` floats in place; writes
  // one gain per sample into `gain_curve` when given.
  void Process(float* const* channels,
               size_t num_channels,
               size_t samples,
               std::vector<float>* gain_curve) {
    (void)channels;
    (void)num_channels;
    if (gain_curve != nullptr)
      gain_curve->assign(samples, 1.0f);
  }

 private:
  int32_t sample_rate_hz_;
  std::string name_;
};

}  // namespace nbr

#endif  // VOICE_SIGNAL_AUDIO_MIX_LIMITER_H_
