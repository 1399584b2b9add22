/*
 * NBRAudioVolumeController: applies a linear gain to 10 ms int16 frames in
 * place. Gains below 1 scale each sample (rounded to nearest, saturated);
 * gains above 1 scale in floating point and pass the frame through an
 * AudioLimiter, which keeps it inside the int16 range with a smooth gain
 * reduction instead of hard clipping.
 *
 * The limiter path takes up to four channels of up to 1920 samples (10 ms
 * at 192 kHz); wider frames, and rates the limiter cannot frame (22050 Hz,
 * for example), get the saturating scaling alone. The limiter is re-framed
 * on the first limiter-path frame of a new rate. No allocation per frame.
 * Used by one thread.
 */
#ifndef VOICE_SIGNAL_NBR_AUDIO_VOLUME_CONTROLLER_H_
#define VOICE_SIGNAL_NBR_AUDIO_VOLUME_CONTROLLER_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "voice/base/nbr_audio_frame.h"
#include "voice/signal/audio_mix_limiter.h"

namespace nbr {

class NBRAudioVolumeController {
 public:
  static constexpr size_t kMaxChannels = 4;
  static constexpr size_t kWorkSamples =
      kMaxChannels * kLimiterMaxSamplesPerChannel;

  NBRAudioVolumeController();
  ~NBRAudioVolumeController();
  NBRAudioVolumeController(const NBRAudioVolumeController&) = delete;
  NBRAudioVolumeController& operator=(const NBRAudioVolumeController&) = delete;

  // Stores and returns the gain; negative values and NaN are stored as 0.
  float SetGain(float gain);
  float gain() const { return gain_; }
  int sample_rate() const { return sample_rate_; }
  // Stores the rate and re-frames the limiter for it.
  void SetSampleRate(int sample_rate);

  // Applies the gain in place to `samples_per_channel` x `channels`
  // interleaved samples at `sample_rate`.
  void ProcessSamples(int16_t* samples,
                      size_t samples_per_channel,
                      size_t channels,
                      int sample_rate);
  // The same over a frame's samples; muted frames and frames whose store is
  // shorter than their layout are left alone.
  void ProcessFrame(NBRAudioFrame* frame);

  const AudioLimiter& limiter() const { return *limiter_; }

 private:
  int sample_rate_ = 48000;
  std::unique_ptr<AudioLimiter> limiter_;
  float gain_ = 1.0f;
  std::unique_ptr<float[]> work_;
};

}  // namespace nbr

#endif  // VOICE_SIGNAL_NBR_AUDIO_VOLUME_CONTROLLER_H_
