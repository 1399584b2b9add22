#include "audio/codec/opus_extended_requests.h"

#include <opus/opus.h>

namespace nbr {

int OpusEncoderRequest(OpusEncoder* encoder,
                       OpusExtendedEncoderState* state,
                       int request,
                       int32_t value) {
  if (encoder == nullptr) {
    return OPUS_INVALID_STATE;
  }
  switch (request) {
    case kOpusSetDtxIntervalRequest:
      if (value < 20 || value > 1000) {
        return OPUS_BAD_ARG;
      }
      if (state) {
        state->dtx_interval_ms = value;
      }
      return OPUS_OK;
    case kOpusSetDtxIntervalEnableRequest:
      if (state) {
        state->dtx_interval_enable = value != 0;
      }
      return OPUS_OK;
    case kOpusClearSilkStateRequest:
      return value != 0 ? OPUS_OK : OPUS_BAD_ARG;
    default:
      return opus_encoder_ctl(encoder, request, static_cast<opus_int32>(value));
  }
}

int OpusPacketVoiceActivity(const uint8_t* payload, int32_t size, int* vad) {
  if (payload == nullptr || size <= 0 || vad == nullptr) {
    return OPUS_BAD_ARG;
  }
  if (payload[0] & 0x80) {  // CELT-only configuration
    *vad = 1;
    return OPUS_OK;
  }
  unsigned char toc = 0;
  const unsigned char* frames[48] = {nullptr};
  opus_int16 sizes[48] = {0};
  int count = opus_packet_parse(payload, size, &toc, frames, sizes, nullptr);
  if (count < 0) {
    return count;
  }
  if (count == 0 || sizes[0] < 1 || frames[0] == nullptr) {
    return OPUS_INVALID_PACKET;
  }
  *vad = (frames[0][0] >> 7) & 1;
  return OPUS_OK;
}

}  // namespace nbr
