/*
 * NBRAudioVolumeController: applies a linear gain to the 16-bit samples of a
 * frame in place, rounding to nearest and saturating. Used by one thread.
 */
#ifndef VOICE_SIGNAL_NBR_AUDIO_VOLUME_CONTROLLER_H_
#define VOICE_SIGNAL_NBR_AUDIO_VOLUME_CONTROLLER_H_

#include <stdint.h>

#include "voice/base/nbr_audio_frame.h"

namespace nbr {

class NBRAudioVolumeController {
 public:
  explicit NBRAudioVolumeController(int32_t sample_rate_hz = 48000)
      : sample_rate_hz_(sample_rate_hz) {}

  // Linear gain; negative gains are taken as 0.
  void SetGain(double gain) { gain_ = gain < 0.0 ? 0.0 : gain; }
  double gain() const { return gain_; }
  int32_t sample_rate_hz() const { return sample_rate_hz_; }
  // Scales the frame's 16-bit samples; muted frames and frames without
  // 16-bit samples are left alone.
  void ProcessFrame(NBRAudioFrame* frame) const;

 private:
  int32_t sample_rate_hz_;
  double gain_ = 1.0;
};

}  // namespace nbr

#endif  // VOICE_SIGNAL_NBR_AUDIO_VOLUME_CONTROLLER_H_
