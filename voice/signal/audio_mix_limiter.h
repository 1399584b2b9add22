/*
 * AudioLimiter: keeps float audio in the int16 scale inside -32768..32767
 * with a smooth gain reduction instead of hard clipping.
 *
 * LimiterLevelEstimator follows the peak envelope of each 10 ms frame in 20
 * sub-frames (instant attack, a decay of 1 dB per 500 ms);
 * LimiterGainCurve maps an envelope level to a gain through 32 linear
 * pieces between the identity below 30057.3 and 32768 / level from 36766.3
 * on. The limiter interpolates the sub-frame gains sample by sample (a
 * steep attack curve in the first sub-frame when the gain falls) and applies
 * them to every channel.
 *
 * Frames of up to 10 ms at 192 kHz per channel. A rate whose 10 ms frame is
 * not a whole number of 20 sub-frames (22050 Hz, for example; 44100 Hz is
 * handled by a longer last sub-frame) cannot be framed: the limiter then
 * leaves the samples untouched (logged once per rate). The name given at
 * construction is not kept. Used by one thread.
 */
#ifndef VOICE_SIGNAL_AUDIO_MIX_LIMITER_H_
#define VOICE_SIGNAL_AUDIO_MIX_LIMITER_H_

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace nbr {

// Channel blocks of float samples (int16 scale), processed in place.
struct AudioFrameView {
  float* const* channels = nullptr;
  size_t num_channels = 0;
  size_t samples_per_channel = 0;
};

struct GainCurveStats {
  // Look-ups per region: identity, knee, limiter, saturation.
  uint64_t look_ups_identity_region = 0;
  uint64_t look_ups_knee_region = 0;
  uint64_t look_ups_limiter_region = 0;
  uint64_t look_ups_saturation_region = 0;
  bool available = false;  // set by the first look-up
  int region = 0;          // 0 identity, 1 knee, 2 limiter, 3 saturation
  uint64_t region_duration_frames = 0;  // look-ups since the region changed
};

constexpr size_t kLimiterSubFrames = 20;
// 10 ms at 192 kHz.
constexpr size_t kLimiterMaxSamplesPerChannel = 1920;

class LimiterGainCurve {
 public:
  float LookUpGainToApply(float level);
  const GainCurveStats& stats() const { return stats_; }

 private:
  GainCurveStats stats_;
};

class LimiterLevelEstimator {
 public:
  explicit LimiterLevelEstimator(size_t sample_rate);
  // Frames the estimator for `sample_rate`; false (and unframed) for a rate
  // whose 10 ms frame is not 20 whole sub-frames or is above 192 kHz.
  bool SetSampleRate(size_t sample_rate);
  // The smoothed envelope of each sub-frame. The view must hold exactly
  // samples_per_frame() samples per channel.
  std::array<float, kLimiterSubFrames> ComputeLevel(const AudioFrameView& view);
  void Reset() { filter_state_level_ = 0.0f; }

  bool framed() const { return framed_; }
  size_t samples_per_frame() const { return samples_in_frame_; }
  size_t samples_per_sub_frame() const { return samples_in_sub_frame_; }
  size_t sample_rate() const { return sample_rate_; }
  float level() const { return filter_state_level_; }

 private:
  float filter_state_level_ = 0.0f;
  size_t samples_in_frame_ = 0;
  size_t samples_in_sub_frame_ = 0;
  size_t sample_rate_ = 0;
  bool framed_ = false;
};

class AudioLimiter {
 public:
  AudioLimiter(size_t sample_rate, const std::string& name);
  virtual ~AudioLimiter();

  // Limits the view in place; with `gains`, it is set to the n per-sample
  // gains applied. A view the estimator is not framed for (another length,
  // an unframed rate, more than 1920 samples) is left untouched, and the
  // gains are then all 1.
  virtual void Process(const AudioFrameView& view, std::vector<float>* gains);
  virtual void SetSampleRate(size_t sample_rate);
  // Clears the envelope state only.
  virtual void Reset();
  virtual float LastAudioLevel() const;

  GainCurveStats GetGainCurveStats() const { return gain_curve_.stats(); }
  size_t sample_rate() const { return sample_rate_; }

 private:
  LimiterGainCurve gain_curve_;
  LimiterLevelEstimator level_estimator_;
  size_t sample_rate_;
  std::array<float, kLimiterSubFrames + 1> scaling_factors_{};
  std::array<float, kLimiterMaxSamplesPerChannel> per_sample_scaling_factors_{};
  float last_scaling_factor_ = 1.0f;
  size_t reported_rate_ = 0;
};

}  // namespace nbr

#endif  // VOICE_SIGNAL_AUDIO_MIX_LIMITER_H_
