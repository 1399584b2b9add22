#include "codecs/tarsi/silk/check_control_input.h"

namespace tarsi_silk {
namespace check_control_input {

bool IsInternalRate(int32_t hz) {
  return hz == 8000 || hz == 12000 || hz == 16000;
}

// Flags are tested as unsigned values so that negative values fail too.
bool IsFlag(int32_t v) {
  return static_cast<uint32_t>(v) < 2u;
}

}  // namespace check_control_input

int check_encoder_control(const SilkEncControl* c) {
  namespace cci = check_control_input;
  if (c == nullptr)
    return SILK_ENC_INTERNAL_ERROR;
  const int32_t api = c->API_sampleRate;
  if (api != 8000 && api != 12000 && api != 16000 && api != 24000 &&
      api != 32000 && api != 44100 && api != 48000) {
    return SILK_ENC_FS_NOT_SUPPORTED;
  }
  if (!cci::IsInternalRate(c->desiredInternalRate) ||
      !cci::IsInternalRate(c->maxInternalRate) ||
      !cci::IsInternalRate(c->minInternalRate)) {
    return SILK_ENC_FS_NOT_SUPPORTED;
  }
  if (c->minInternalRate > c->desiredInternalRate ||
      c->maxInternalRate < c->desiredInternalRate ||
      c->minInternalRate > c->maxInternalRate) {
    return SILK_ENC_FS_NOT_SUPPORTED;
  }
  const int32_t ms = c->payloadSize_ms;
  if (ms != 10 && ms != 20 && ms != 40 && ms != 60)
    return SILK_ENC_PACKET_SIZE_NOT_SUPPORTED;
  if (static_cast<uint32_t>(c->packetLossPercent) > 100u)
    return SILK_ENC_INVALID_LOSS_RATE;
  if (!cci::IsFlag(c->dtxEnabled))
    return SILK_ENC_INVALID_DTX_SETTING;
  if (!cci::IsFlag(c->cbrEnabled))
    return SILK_ENC_INVALID_CBR_SETTING;
  if (!cci::IsFlag(c->inBandFecEnabled))
    return SILK_ENC_INVALID_INBAND_FEC_SETTING;
  if (c->nChannelsAPI < 1 || c->nChannelsAPI > 2 || c->nChannelsInternal < 1 ||
      c->nChannelsInternal > 2 || c->nChannelsInternal > c->nChannelsAPI) {
    return SILK_ENC_INVALID_NUMBER_OF_CHANNELS_ERROR;
  }
  if (c->complexity < 0 || c->complexity > 10)
    return SILK_ENC_INVALID_COMPLEXITY_SETTING;
  return 0;
}

}  // namespace tarsi_silk
