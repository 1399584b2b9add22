// Writing of a SILK frame's side information (signal type, gains, NLSFs,
// pitch, LTP and seed) to a range encoder.
#ifndef CODECS_TARSI_SILK_ENCODE_INDICES_H_
#define CODECS_TARSI_SILK_ENCODE_INDICES_H_

#include "codecs/tarsi/celt/entcode.h"
#include "codecs/tarsi/silk/encoder_state.h"

namespace tarsi_silk {

// Writes the side information of the current frame (encode_lbrr 0) or of
// the LBRR copy of frame frame_index. cond_coding 2 codes gains and lag
// relative to the previous frame. With enable_mdc the previous-lag and
// previous-signal-type memories are left for the caller, so that every
// description starts from the same state.
void tarsi_silk_encode_indices(SilkEncoderCommon* enc,
                               RangeEncoder* rc,
                               int frame_index,
                               int encode_lbrr,
                               int cond_coding);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_ENCODE_INDICES_H_
