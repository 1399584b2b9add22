// Delayed-decision noise-shaping quantiser of the SILK encoder: keeps up to
// four candidate quantisations and decides each sample up to 32 samples
// late, with an optional warped shaping filter.
#ifndef CODECS_TARSI_SILK_NSQ_DEL_DEC_H_
#define CODECS_TARSI_SILK_NSQ_DEL_DEC_H_

#include <cstdint>

#include "codecs/tarsi/silk/encoder_state.h"

namespace tarsi_silk {

// One candidate of a sample: the best and second-best per state.
struct NsqSample {
  int32_t Q_Q10;
  int32_t RD_Q10;
  int32_t xq_Q14;
  int32_t pulse;
  int32_t exc_Q10;
  int32_t RD_sample_Q10;
  int32_t LF_AR_Q14;
  int32_t Diff_Q14;
  int32_t sLTP_shp_Q14;
  int32_t LPC_exc_Q14;
};

// One delayed-decision state. All fields are 32-bit words: a state is
// replaced from word i on when the second-best candidate of another state
// wins at sample i.
struct NsqDelDec {
  int32_t sLPC_Q14[SILK_ENC_MAX_SUBFR_LENGTH + SILK_NSQ_LPC_BUF_LENGTH];
  int32_t RandState[SILK_DECISION_DELAY];
  int32_t Q_Q10[SILK_DECISION_DELAY];
  int32_t Xq_Q14[SILK_DECISION_DELAY];
  int32_t Pred_Q15[SILK_DECISION_DELAY];
  int32_t Shape_Q14[SILK_DECISION_DELAY];
  int32_t sAR2_Q14[SILK_MAX_SHAPE_LPC_ORDER];
  int32_t LF_AR_Q14;
  int32_t Diff_Q14;
  int32_t Seed;
  int32_t SeedInit;
  int32_t RD_Q10;
  int32_t Exc_Q10[SILK_DECISION_DELAY];
  int32_t Gain_Q10[SILK_DECISION_DELAY];
  int32_t Pulse[SILK_DECISION_DELAY];
  int32_t Cost_Q10[SILK_DECISION_DELAY];
};

// Rescales the filter and decision histories of n_states delayed-decision
// states by adj (Q16), after a gain change.
void nsq_del_dec_scale_decisions(NsqDelDec* dd, int n_states, int32_t adj);

// The decision delay of a frame: at most 32 and the subframe length, and
// below every pitch lag (voiced) or the previous lag (unvoiced).
int nsq_decision_delay(const SilkEncoderCommon* enc,
                       int signal_type,
                       const int32_t* pitch_l,
                       int prev_lag);

// Same arguments and results as tarsi_silk_nsq; also writes the winning
// state's seed into indices.
void tarsi_silk_nsq_del_dec(const SilkEncoderCommon* enc,
                            NsqState* nsq,
                            SideInfoIndices* indices,
                            const int16_t* x16,
                            int8_t* pulses,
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

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_NSQ_DEL_DEC_H_
