// Adaptive cut-off of the encoder's input high-pass: follows the lowest
// pitch of voiced speech, weighted by activity and input quality.
#ifndef CODECS_TARSI_SILK_HP_VARIABLE_CUTOFF_H_
#define CODECS_TARSI_SILK_HP_VARIABLE_CUTOFF_H_

#include "codecs/tarsi/silk/encoder_state.h"

namespace tarsi_silk {

// Updates hpSmooth1_Q15 (log2 of the cut-off in Hz, Q15) after a voiced
// frame; leaves it after other frames.
void variable_highpass_cutoff(SilkEncoderCommon* enc);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_HP_VARIABLE_CUTOFF_H_
