/*
 * FIR filters over one channel of float samples, in direct form and in the
 * two linear-phase forms that fold mirrored taps onto one coefficient.
 *
 * The state holds the last `taps` inputs, newest first; per sample it is
 * shifted by one and the new input stored at position 0. The half
 * coefficient arrays of the linear-phase forms hold h[0] for the outermost
 * pair first and, for an odd tap count, the centre coefficient h[taps / 2]
 * last. Input and output may be the same array. Nothing allocates.
 */
#ifndef VOICE_DSP_FIR_FILTER_H_
#define VOICE_DSP_FIR_FILTER_H_

#include <stddef.h>

namespace nbr {

// y = sum h[k] s[k] over k < taps; 0 with no taps.
void fir_filter(const float* in,
                float* out,
                const float* h,
                float* state,
                size_t n,
                size_t taps);

// Even symmetry: y = sum h[k] (s[k] + s[T-1-k]) over k < T / 2, plus
// h[T/2] s[T/2] for odd T.
void fir_filter_symmetric(const float* in,
                          float* out,
                          const float* half,
                          float* state,
                          size_t n,
                          size_t taps);

// Odd symmetry (a Hilbert-type phase shifter): y = sum h[k] (s[k] - s[T-1-k])
// over k < T / 2, plus h[T/2] s[T/2] for odd T.
void fir_filter_antisymmetric(const float* in,
                              float* out,
                              const float* half,
                              float* state,
                              size_t n,
                              size_t taps);

}  // namespace nbr

#endif  // VOICE_DSP_FIR_FILTER_H_
