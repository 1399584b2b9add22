// The SILK frame encoder: input buffering, frame analysis, the LBRR copy,
// and quantisation with writing under a bit budget.
#ifndef CODECS_TARSI_SILK_ENCODE_FRAME_H_
#define CODECS_TARSI_SILK_ENCODE_FRAME_H_

#include <cstdint>

#include "codecs/tarsi/celt/entcode.h"
#include "codecs/tarsi/silk/encoder_state.h"

namespace tarsi_silk {

// Encodes the frame waiting in inputBuffer into rc (or, with multiple
// descriptions, into every description's coder sRC_md). n_bytes_out
// receives the octets written so far: one count, or one per description.
// cond_coding 2 codes relative to the previous frame. Always returns 0.
int encode_frame(SilkEncoderFix* enc,
                 int32_t* n_bytes_out,
                 RangeEncoder* rc,
                 int cond_coding,
                 int32_t max_bits,
                 int use_cbr);

// Quantises x16 with the plain or the delayed-decision quantiser, chosen by
// the state's complexity settings.
void noise_shape_quantise_frame(const SilkEncoderCommon* enc,
                                NsqState* nsq,
                                SideInfoIndices* indices,
                                const int16_t* x16,
                                int8_t* pulses,
                                const SilkEncoderControlFix* control);

// The frame's side information (or, with lbrr set, the LBRR copy stored
// for frame position frame_index) and pulses, written to rc.
void write_frame_indices(SilkEncoderCommon* enc,
                         RangeEncoder* rc,
                         int frame_index,
                         int lbrr,
                         int cond_coding);
void write_frame_pulses(RangeEncoder* rc,
                        int signal_type,
                        int quant_offset_type,
                        int8_t* pulses,
                        int frame_length);
// Low-pass of the new input during an internal-rate transition.
void variable_lowpass(LowpassState* lp, int16_t* samples, int length);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_ENCODE_FRAME_H_
