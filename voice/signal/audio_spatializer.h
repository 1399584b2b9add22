/*
 * AudioSpatializer: the voice library's binaural renderer of one stream,
 * created for 2 channels, 480 samples per channel at 48000 Hz. This build
 * has no head-related filters: it keeps the direction, the fourth value and
 * the enabled switch it is given and leaves the frame as it is.
 */
#ifndef VOICE_SIGNAL_AUDIO_SPATIALIZER_H_
#define VOICE_SIGNAL_AUDIO_SPATIALIZER_H_

#include <stddef.h>
#include <stdint.h>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class AudioSpatializer {
 public:
  AudioSpatializer(size_t channels,
                   size_t samples_per_channel,
                   int32_t sample_rate)
      : channels_(channels),
        samples_per_channel_(samples_per_channel),
        sample_rate_(sample_rate) {}

  void SetDirection(float x, float y, float z) {
    direction_[0] = x;
    direction_[1] = y;
    direction_[2] = z;
  }
  void SetFourth(float value) { fourth_ = value; }
  // Renders in place; without filters the frame passes unchanged.
  void Process(NBRAudioFrame*) {}
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }

  const float* direction() const { return direction_; }
  float fourth() const { return fourth_; }
  size_t channels() const { return channels_; }
  size_t samples_per_channel() const { return samples_per_channel_; }
  int32_t sample_rate() const { return sample_rate_; }

 private:
  const size_t channels_;
  const size_t samples_per_channel_;
  const int32_t sample_rate_;
  float direction_[3] = {0, 0, 0};
  float fourth_ = 0;
  bool enabled_ = false;
};

}  // namespace nbr

#endif  // VOICE_SIGNAL_AUDIO_SPATIALIZER_H_
