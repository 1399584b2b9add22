// NLSF quantisation of the SILK encoder: weights, first-stage search,
// trellis quantisation of the residual, and the conversion of the
// quantised NLSFs into the prediction coefficients of both frame halves.
#ifndef CODECS_TARSI_SILK_NLSF_ENCODE_H_
#define CODECS_TARSI_SILK_NLSF_ENCODE_H_

#include <cstdint>

#include "codecs/tarsi/silk/encoder_state.h"
#include "codecs/tarsi/silk/tables.h"

namespace tarsi_silk {

// Inverse-distance weights (Q2) of NLSFs (Q15); d even.
void laroia_nlsf_weights(int16_t* w_q2, const int16_t* nlsf_q15, int d);
// Weighted errors (Q24) of all k first-stage vectors against in_q15.
void nlsf_vq_errors(int32_t* err_q24,
                    const int16_t* in_q15,
                    const uint8_t* cb_q8,
                    const int16_t* wght_q9,
                    int k,
                    int order);
// Four-state trellis quantiser of the NLSF residual x_q10; returns the
// rate-distortion value (Q25) of the chosen path.
int32_t nlsf_del_dec_quant(int8_t* indices,
                           const int16_t* x_q10,
                           const int16_t* w_q5,
                           const uint8_t* pred_coef_q8,
                           const int16_t* ec_ix,
                           const uint8_t* ec_rates_q5,
                           int quant_step_size_q16,
                           int16_t inv_quant_step_size_q6,
                           int32_t mu_q20,
                           int16_t order);
// Quantises nlsf_q15 (replaced by the decoded result) into indices
// (first-stage index, then one residual index per coefficient).
int32_t nlsf_encode(int8_t* indices,
                    int16_t* nlsf_q15,
                    const NlsfCodebook* cb,
                    const int16_t* w_q2,
                    int32_t mu_q20,
                    int survivors,
                    int signal_type);
// Quantises the frame's NLSFs and forms the Q12 predictors of both frame
// halves (the first interpolated from prev_nlsfq_q15 when the frame's
// interpolation factor is below 4).
void process_nlsfs(SilkEncoderCommon* enc,
                   int16_t pred_coef_q12[2][SILK_MAX_LPC_ORDER],
                   int16_t* nlsf_q15,
                   const int16_t* prev_nlsfq_q15);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_NLSF_ENCODE_H_
