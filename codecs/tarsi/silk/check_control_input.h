// Validation of the SILK encoder's per-packet control record.
#ifndef CODECS_TARSI_SILK_CHECK_CONTROL_INPUT_H_
#define CODECS_TARSI_SILK_CHECK_CONTROL_INPUT_H_

#include "codecs/tarsi/silk/encoder_state.h"

#define SILK_ENC_FS_NOT_SUPPORTED -102
#define SILK_ENC_PACKET_SIZE_NOT_SUPPORTED -103
#define SILK_ENC_INVALID_LOSS_RATE -105
#define SILK_ENC_INVALID_COMPLEXITY_SETTING -106
#define SILK_ENC_INVALID_INBAND_FEC_SETTING -107
#define SILK_ENC_INVALID_DTX_SETTING -108
#define SILK_ENC_INVALID_CBR_SETTING -109
#define SILK_ENC_INTERNAL_ERROR -110
#define SILK_ENC_INVALID_NUMBER_OF_CHANNELS_ERROR -111

namespace tarsi_silk {

// Returns 0 for a valid record, else the negative code of the first field
// that fails (a null record gives SILK_ENC_INTERNAL_ERROR). An invalid
// record never stops the process: the caller reports the error.
int check_encoder_control(const SilkEncControl* control);

}  // namespace tarsi_silk

#endif  // CODECS_TARSI_SILK_CHECK_CONTROL_INPUT_H_
