// Noise-shaping quantiser of the SILK encoder: turns a frame's input into
// excitation pulses whose decoded signal has its coding noise shaped by the
// analysis filters.
#ifndef CODECS_TARSI_SILK_NSQ_H_
#define CODECS_TARSI_SILK_NSQ_H_

#include <cstdint>

#include "codecs/tarsi/silk/encoder_state.h"

namespace tarsi_silk {

// Quantises frame x16 (enc->frame_length samples) into pulses; nsq holds the
// decoder-side history (xq) and the shaping states between frames.
void tarsi_silk_nsq(const SilkEncoderCommon* enc,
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

// Scales the input and the states of subframe subfr to its gain (shared
// with the other quantisers).
void nsq_scale_states(const SilkEncoderCommon* enc,
                      NsqState* nsq,
                      const int16_t* x16,
                      int32_t* x_sc_q10,
                      const int16_t* s_ltp,
                      int32_t* s_ltp_q15,
                      int subfr,
                      int32_t ltp_scale_q14,
                      const int32_t* gains_q16,
                      const int32_t* pitch_l,
                      int signal_type);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_NSQ_H_
