// Multiple-description noise-shaping quantiser: a central and two side
// quantisers run in lock-step; at every sample each side proposes two
// levels and the best combination for the central reconstruction (the
// mean of the two sides) and both sides wins.
#ifndef CODECS_TARSI_SILK_NSQ_MDC_H_
#define CODECS_TARSI_SILK_NSQ_MDC_H_

#include <cstdint>

#include "codecs/tarsi/silk/encoder_state.h"
#include "codecs/tarsi/silk/nsq_del_dec.h"

namespace tarsi_silk {

// Quantises one frame into the central pulses, the pulses of descriptions
// 0 and 1 (pulses_md) and the central excitation (Q10), advancing the
// central state nsq and the side states nsq_md[0..1].
void tarsi_silk_nsq_mdc(const SilkEncoderCommon* enc,
                        NsqState* nsq,
                        NsqState* nsq_md,
                        SideInfoIndices* indices,
                        const int16_t* x16,
                        int8_t* pulses,
                        int8_t* const* pulses_md,
                        int32_t* central_exc_q10,
                        int nlsf_interp_coef_q2,
                        const int16_t* pred_coef_q12,
                        const int16_t* ltp_coef_q14,
                        const int16_t* ar_q13,
                        const int32_t* harm_shape_gain_q14,
                        const int32_t* tilt_q14,
                        const int32_t* lf_shp_q14,
                        const int32_t* gains_q16,
                        const int32_t* pitch_l,
                        int32_t lambda_q10,
                        int32_t ltp_scale_q14);

// Per-subframe scaling of one state to the subframe gain; x_sc_q10 may be
// null. s_ltp is the re-whitened history, s_ltp_q15 the prediction state.
void tarsi_silk_nsq_mdc_scale_states(const SilkEncoderCommon* enc,
                                     NsqState* st,
                                     const int16_t* x16,
                                     int32_t* x_sc_q10,
                                     const int16_t* s_ltp,
                                     int32_t* s_ltp_q15,
                                     int subfr,
                                     int32_t ltp_scale_q14,
                                     const int32_t* gains_q16,
                                     int signal_type,
                                     const int32_t* pitch_l);

// The two levels of one side for one sample, placed around level_r and
// scored against target_r.
void tarsi_silk_mdc_side_candidates(NsqSample* pair,
                                    int32_t level_r_q10,
                                    int32_t target_r_q10,
                                    int32_t lambda_q10,
                                    int32_t seed,
                                    int32_t offset_q10);
// Scores the four combinations of the side pairs against the central
// residual; fills the central pair and reorders the side pairs to the
// best and second-best combinations.
void tarsi_silk_mdc_combine_candidates(NsqSample* central,
                                       NsqSample* side0,
                                       NsqSample* side1,
                                       int32_t r_c_q10,
                                       int32_t lambda_q10,
                                       int32_t seed0,
                                       int32_t seed1);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_NSQ_MDC_H_
