// Normalised line spectral frequencies of the SILK layer: decoding,
// stabilisation, interpolation and conversion to stable LPC filters.
#ifndef CODECS_TARSI_SILK_NLSF_H_
#define CODECS_TARSI_SILK_NLSF_H_

#include <cstdint>

#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {

// Q15 NLSFs of order d (8, 10 or 16) to Q12 LPC coefficients whose
// synthesis filter is stable.
void nlsf_to_lpc(int16_t* a_q12, const int16_t* nlsf, int d, int arch);
void lpc_fit(int16_t* a_qout, int32_t* a_qin, int qout, int qin, int d);
void bandwidth_expand_32(int32_t* ar, int d, int32_t chirp_q16);
void stabilize_nlsf(int16_t* nlsf_q15, const int16_t* delta_min_q15, int l);
void sort_increasing_int16(int16_t* a, int l);
// Entropy-coding table offsets and predictors of a first-stage vector.
void nlsf_unpack(int16_t* ec_ix,
                 uint8_t* pred_q8,
                 const NlsfCodebook* cb,
                 int cb1_index);
// NLSF indices (first stage, then one residual per coefficient) to Q15.
void tarsi_silk_nlsf_decode(int16_t* nlsf_q15,
                            const int8_t* indices,
                            const NlsfCodebook* cb);
// out = x1 + ifact_q2 * (x2 - x1) / 4.
void tarsi_silk_interpolate(int16_t* out,
                            const int16_t* x1,
                            const int16_t* x2,
                            int ifact_q2,
                            int d);

// Q16 LPC coefficients (order d, even; changed by bandwidth expansion
// when roots are missing) to Q15 NLSFs.
void a_to_nlsf(int16_t* nlsf, int32_t* a_q16, int d);

// The k smallest of a[0..l) in increasing order in a[0..k), with their
// input positions in idx (sort_partial.cc).
void sort_increasing_partial(int32_t* a, int* idx, int l, int k);
// The k largest of a[0..l) in decreasing order in a[0..k), with positions.
void sort_decreasing_partial_int16(int16_t* a, int* idx, int l, int k);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_NLSF_H_
