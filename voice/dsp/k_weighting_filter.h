/*
 * KWeightingFilter: the loudness-measurement pre-filter pair, a
 * high-frequency shelf followed by a low-frequency high-pass, designed for
 * any sample rate by warping the 48 kHz analogue prototypes. At 48 kHz the
 * shelf equals the published coefficients of ITU-R BS.1770; the
 * high-pass has a passband gain of G / a0 (1.0000 at 48 kHz) instead of 1.
 *
 * Creation refuses a sample rate that is not positive (null, logged). No
 * locking, no allocation after creation; operations ignore a null record.
 */
#ifndef VOICE_DSP_K_WEIGHTING_FILTER_H_
#define VOICE_DSP_K_WEIGHTING_FILTER_H_

#include <stddef.h>

#include <vector>

#include "voice/dsp/biquad_filter.h"

namespace nbr {

struct KWeightingFilter {
  float sample_rate = 0.0f;
  size_t channels = 0;
  BiquadCoefs sections[2];   // pre-filter (shelf), then high-pass
  std::vector<float> state;  // 4 floats per channel
};

KWeightingFilter* k_weighting_create(size_t channels, float sample_rate);
void k_weighting_free(KWeightingFilter* filter);
void k_weighting_reset(KWeightingFilter* filter);
// Per channel a two-section biquad cascade; output may equal input.
void k_weighting_process(KWeightingFilter* filter,
                         const float* const* in,
                         float* const* out,
                         size_t n);

}  // namespace nbr

#endif  // VOICE_DSP_K_WEIGHTING_FILTER_H_
