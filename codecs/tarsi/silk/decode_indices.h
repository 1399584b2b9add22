// Entropy decoding of one SILK frame: side information, excitation pulses,
// gains and pitch lags (RFC 6716 section 4.2.7).
#ifndef CODECS_TARSI_SILK_DECODE_INDICES_H_
#define CODECS_TARSI_SILK_DECODE_INDICES_H_

#include <cstdint>

#include "codecs/tarsi/silk/decoder_state.h"

namespace tarsi_silk {

// Room for 32 shell blocks of 16 pulses.
constexpr int kSilkPulsesBufferLength = 512;

void tarsi_silk_decode_indices(SilkDecoderState* dec,
                               RangeDecoder* rd,
                               int frame_index,
                               int decode_lbrr,
                               int cond_coding);
void tarsi_silk_decode_pulses(RangeDecoder* rd,
                              int16_t* pulses,
                              int signal_type,
                              int quant_offset_type,
                              int frame_length);
// Dequantises gains; mdc_out receives 131072 with the mdc flag, else 0.
void tarsi_silk_gains_dequant(int32_t* gain_q16,
                              const int8_t* ind,
                              int8_t* prev_ind,
                              int32_t unused,
                              int32_t* mdc_out,
                              int mdc_flag,
                              int conditional,
                              int nb_subfr);
int32_t tarsi_silk_gains_id(const int8_t* ind, int nb_subfr);
void decode_pitch(int16_t lag_index,
                  int8_t contour_index,
                  int32_t* pitch_lags,
                  int fs_khz,
                  int nb_subfr);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_DECODE_INDICES_H_
