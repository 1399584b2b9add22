/*
 * Crossover: a two-band Linkwitz-Riley splitter for a fixed channel count.
 *
 * Order 4 (the default): each band is two identical cookbook biquads with
 * Q = 0.70710677 (low-pass and high-pass), and low + high is an all-pass.
 * Order 2: each band is two identical first-order sections, the high band
 * coming out with inverted sign so that low + high is again an all-pass.
 *
 * A redesign (new frequency or order) keeps the filter states. The
 * frequency must lie in [0, rate / 2): a value outside (or not finite) is
 * limited to [0, 0.499 x rate] and logged. Creation refuses a sample rate
 * that is not positive (null, logged). No locking, no allocation after
 * creation; operations ignore a null record.
 */
#ifndef VOICE_DSP_CROSSOVER_H_
#define VOICE_DSP_CROSSOVER_H_

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "voice/dsp/biquad_filter.h"

namespace nbr {

struct Crossover {
  float frequency = 0.0f;  // Hz
  int32_t order = 4;       // 2 or 4
  size_t channels = 0;
  float sample_rate = 0.0f;
  // Order 4 uses the biquads, order 2 the first-order sections.
  BiquadCoefs low[2];
  BiquadCoefs high[2];
  FirstOrderCoefs low_first[2];
  FirstOrderCoefs high_first[2];
  std::vector<float> low_state;   // 4 floats per channel
  std::vector<float> high_state;  // 4 floats per channel
};

Crossover* crossover_create(size_t channels,
                            float frequency,
                            float sample_rate);
void crossover_free(Crossover* crossover);
// Per channel: low = low-pass cascade of the input, high = high-pass cascade.
// Every low band is written before any high band is computed, so the high
// outputs may be the inputs but the low outputs must not be.
void crossover_process(Crossover* crossover,
                       const float* const* in,
                       float* const* low,
                       float* const* high,
                       size_t n);
void crossover_reset(Crossover* crossover);
void crossover_set_frequency(Crossover* crossover, float frequency);
float crossover_frequency(const Crossover* crossover);
// 2 for 2, 4 for any other value.
void crossover_set_order(Crossover* crossover, int32_t order);
int32_t crossover_order(const Crossover* crossover);

}  // namespace nbr

#endif  // VOICE_DSP_CROSSOVER_H_
