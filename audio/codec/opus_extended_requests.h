/*
 * Four encoder and decoder requests beyond the standard Opus set, answered
 * over the Debian libopus build (which does not know them):
 *   4051 DTX refresh interval in ms (20..1000): stored; the library keeps its
 *        own fixed DTX refresh.
 *   4054 interval-controlled DTX on or off: stored.
 *   4056 clear a state of the SILK encoder (non-zero value): succeeds without
 *        touching the codec, so a large bitrate drop is never refused.
 *   4053 (decoder) voice activity of the last decoded packet: 1 for a
 *        CELT-only packet, else the VAD flag of its first SILK frame (the
 *        first bit of the first frame).
 * Every other request goes to the library unchanged.
 */
#ifndef AUDIO_CODEC_OPUS_EXTENDED_REQUESTS_H_
#define AUDIO_CODEC_OPUS_EXTENDED_REQUESTS_H_

#include <stdint.h>

struct OpusEncoder;
struct OpusDecoder;

namespace nbr {

constexpr int kOpusSetDtxIntervalRequest = 4051;
constexpr int kOpusGetVoiceActivityRequest = 4053;
constexpr int kOpusSetDtxIntervalEnableRequest = 4054;
constexpr int kOpusClearSilkStateRequest = 4056;

struct OpusExtendedEncoderState {
  int32_t dtx_interval_ms = 0;  // 0: never set
  bool dtx_interval_enable = false;
};

// A set request with one int32 value: 0 on success, a negative Opus error.
int OpusEncoderRequest(OpusEncoder* encoder,
                       OpusExtendedEncoderState* state,
                       int request,
                       int32_t value);

// The voice activity of one packet as request 4053 answers it after the
// packet was decoded: 0 with *vad set, or a negative Opus error for a packet
// that does not parse or whose first frame is empty.
int OpusPacketVoiceActivity(const uint8_t* payload, int32_t size, int* vad);

}  // namespace nbr

#endif  // AUDIO_CODEC_OPUS_EXTENDED_REQUESTS_H_
