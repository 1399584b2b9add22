/*
 * PeakLimiter: keeps planar float channels below a threshold. Each channel
 * has its own gain, which follows the undelayed input (attack toward
 * threshold / |x| above the threshold, release toward 1 below it) and is
 * applied to a copy delayed by the look-ahead; then the make-up gain and a
 * hard clip at 0.9999 x full scale. Blocks of at most 512 samples.
 *
 * Parameters (id: meaning, default; k = -ln 9 / rate, coef(t) = e^(k / t)):
 *   0 look-ahead time, 0 s (at most 0.1 s)  1 threshold, -1 dB below full
 *   2 attack time, 0.001 s                  3 release time, 0.05 s
 *   4 make-up gain, 0 dB                    5 full scale, 1 (the threshold
 *                                             keeps its distance in dB)
 * Times below 0 and values that are not finite are refused with a log line
 * (the call returns the current read-back); id 5 with a value <= 0 changes
 * nothing and returns 0.
 *
 * No lock; the owner serialises the calls. Nothing allocates after
 * creation.
 */
#ifndef VOICE_DSP_PEAK_LIMITER_H_
#define VOICE_DSP_PEAK_LIMITER_H_

#include <stddef.h>

#include <vector>

#include "voice/dsp/delay_line.h"

namespace nbr {

constexpr size_t kPeakLimiterBlock = 512;

struct PeakLimiter {
  float sample_rate = 0.0f;
  size_t channels = 0;
  float threshold = 0.0f;
  float makeup = 1.0f;
  float full_scale = 1.0f;
  float clip = 0.9999f;
  DelayLine* look_ahead = nullptr;
  float attack_coef = 0.0f;
  float release_coef = 0.0f;
  std::vector<float> gains;
  float k = 0.0f;
  std::vector<float> work;  // kPeakLimiterBlock floats per channel
  std::vector<float*> work_pointers;
};

// Null (logged) without channels, for a rate that is not positive and
// finite, or when the buffers cannot be allocated.
PeakLimiter* limiter_create(size_t channels, float sample_rate);
void limiter_free(PeakLimiter* limiter);
float limiter_set_param(PeakLimiter* limiter, int id, float value);
float limiter_get_param(const PeakLimiter* limiter, int id);
// Every gain back to 1; the look-ahead keeps its content.
void limiter_reset_gains(PeakLimiter* limiter);
// `in` and `out` hold `channels` pointers of n samples; out may equal in.
void limiter_process(PeakLimiter* limiter,
                     const float* const* in,
                     float* const* out,
                     size_t n);

}  // namespace nbr

#endif  // VOICE_DSP_PEAK_LIMITER_H_
