/*
 * The 42 network inputs of one band-0 frame of the neural denoiser, the
 * cepstral history they need, and the silent decision.
 *
 * Features: 0..5 cepstral coefficients summed over the current and the two
 * previous non-silent frames, 6..21 the current coefficients, 22..27 and
 * 28..33 their first and second differences, 34..39 the band DCT of the
 * pitch correlation (34 less 1.3, 35 less 0.9), 40 the pitch period as
 * 0.01 * (T - 300), 41 the spectral variability of the 8-frame ring.
 * A silent frame (summed band energy below 0.04) gets 42 zeros and leaves
 * the history unchanged.
 */
#ifndef VOICE_NS_DENOISER_FEATURES_H_
#define VOICE_NS_DENOISER_FEATURES_H_

#include "voice/ns/denoiser_state.h"

namespace nbr {

// out[i] = sqrt(2/22) * sum_j in[j] * dct_table[j][i], for 22 values.
void BandDct(const float* in, float* out);

// The floored log10 band energies of `ex` into `log_spectrum`: each band
// at least 7 below the running maximum and at most 1.5 below the band
// before it (both starting at -2). Returns the summed band energy.
float ComputeDenoiserLogSpectrum(const float* ex, float* log_spectrum);

// Fills `features` (42 values) from the band energies `ex`, the normalised
// pitch correlations `exp` (22 each) and the period; updates the cepstral
// ring of `state` unless the frame is silent. Returns true for a silent
// frame.
bool ComputeDenoiserFeatures(DenoiserState* state,
                             const float* ex,
                             const float* exp,
                             int period,
                             float* features);

}  // namespace nbr

#endif  // VOICE_NS_DENOISER_FEATURES_H_
