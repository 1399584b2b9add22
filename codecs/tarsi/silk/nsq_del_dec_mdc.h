// Delayed-decision form of the multiple-description noise-shaping
// quantiser: a central set and one set per description of up to four
// delayed-decision states run in lock-step. The k-th states of the three
// sets always belong together; one winner index decides all three sets.
#ifndef CODECS_TARSI_SILK_NSQ_DEL_DEC_MDC_H_
#define CODECS_TARSI_SILK_NSQ_DEL_DEC_MDC_H_

#include <cstdint>

#include "codecs/tarsi/silk/encoder_state.h"
#include "codecs/tarsi/silk/nsq_del_dec.h"

namespace tarsi_silk {

// Same arguments and results as tarsi_silk_nsq_mdc; also writes Q_Q10_hist
// of the three state records, indices->seed and indices->desc_seed[0..1].
// desc_seed[0..1] must hold indices->seed on entry.
void tarsi_silk_nsq_del_dec_mdc(const SilkEncoderCommon* enc,
                                NsqState* nsq,
                                NsqState* sNSQ_md,
                                SideInfoIndices* indices,
                                const int16_t* x16,
                                int8_t* pulses,
                                int8_t* const* pulses_md,
                                int32_t* central_exc_Q10,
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

// Delayed-decision scaling of one set of n_states states and its record to
// the gain of subframe subfr (the input is scaled by the caller). On a gain
// change the prediction state of a record that was not re-whitened is
// rescaled up to the current position, whatever the signal type.
void tarsi_silk_nsq_del_dec_mdc_scale_states(NsqState* st,
                                             NsqDelDec* dd,
                                             const int16_t* s_ltp,
                                             int32_t* s_ltp_q15,
                                             int subfr,
                                             int n_states,
                                             int32_t ltp_scale_q14,
                                             const int32_t* gains_q16,
                                             const int32_t* pitch_l,
                                             int ltp_mem_length);

// The two levels of one side state placed around level_r (sign flipped by
// the state's Seed) and scored against target_r; RD_Q10 of both includes
// the state's accumulated cost, RD_sample_Q10 does not.
void tarsi_silk_mdc_del_dec_side_candidates(const NsqDelDec* side,
                                            NsqSample* pair,
                                            int32_t level_r_q10,
                                            int32_t target_r_q10,
                                            int32_t lambda_q10,
                                            int32_t offset_q10);

// Copies state src over dst from sample i of the subframe on: the 32
// short-term history values ending at the sample, every ring but the gain
// ring, the shaping values and the scalar fields.
void tarsi_silk_mdc_del_dec_copy_state(NsqDelDec* dst,
                                       const NsqDelDec* src,
                                       int i);

// Carries the central decisions over to a description's set at a
// re-whitening subframe: when pos >= 0 (the frame position of the first
// pending sample) every state but the winner is penalised and the pending
// decisions of the winner are written out (pulses, output samples,
// Q_Q10_hist, shaping history); then the description's history from
// rewhite_start on is re-whitened with a_q12.
void tarsi_silk_mdc_del_dec_desc_resync(const SilkEncoderCommon* enc,
                                        NsqState* st,
                                        NsqDelDec* dd,
                                        int n_states,
                                        int winner,
                                        int8_t* pulses,
                                        int pos,
                                        int smpl_buf_idx,
                                        int decision_delay,
                                        int16_t* s_ltp,
                                        int rewhite_start,
                                        int subfr,
                                        const int16_t* a_q12);

// Writes a description's last decision-delay samples from state winner and
// hands its histories to the description's state record; returns the
// winner's SeedInit.
int32_t tarsi_silk_mdc_del_dec_desc_flush(const SilkEncoderCommon* enc,
                                          NsqState* st,
                                          const NsqDelDec* dd,
                                          int winner,
                                          int8_t* pulses,
                                          int smpl_buf_idx,
                                          int decision_delay,
                                          const int32_t* pitch_l);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_NSQ_DEL_DEC_MDC_H_
