// Entropy coding of a SILK frame's excitation pulses and the gain
// quantiser, the encoding halves of the decoder's pulse and gain decoding.
#ifndef CODECS_TARSI_SILK_ENCODE_PULSES_H_
#define CODECS_TARSI_SILK_ENCODE_PULSES_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"

namespace tarsi_silk {

// pulses: frame_length values, with room for a whole last shell block
// (frame_length rounded up to 16), which a 120-sample frame gets cleared.
void tarsi_silk_encode_pulses(RangeEncoder* enc,
                              int signal_type,
                              int quant_offset_type,
                              int8_t* pulses,
                              int frame_length);
void shell_encode(RangeEncoder* enc, const int* pulses0);
// Quantises gains (Q16, replaced by the quantised values) into indices.
// With mdc_flag 1 it first stores 0 into *out0 and 131072 into *out1.
void tarsi_silk_gains_quant(int8_t* ind,
                            int32_t* gain_q16,
                            int8_t* prev_ind,
                            int conditional,
                            int32_t* out0,
                            int32_t* out1,
                            int mdc_flag,
                            int nb_subfr);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_ENCODE_PULSES_H_
