/*
 * Reads encoded audio payloads without decoding them: how many samples a
 * payload holds, whether it carries in-band FEC or a copy of the previous
 * frame, and how many packets the node extracts together. Codec 10001
 * carries Opus framing (RFC 6716); its payload extension rides in the
 * code-3 padding. Every read is bounded by the given length: a damaged
 * packet reads as carrying nothing. Stateless and reentrant.
 */
#ifndef MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AUDIO_PAYLOAD_INSPECTOR_H_
#define MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AUDIO_PAYLOAD_INSPECTOR_H_

#include <stddef.h>
#include <stdint.h>

namespace nbr {

struct AudioCodecShape {
  int32_t codec_id = 0;
  int32_t sample_rate_hz = 0;
  int32_t channels = 0;
};

// One parsed Opus-framed packet (RFC 6716 section 3.2).
struct OpusFraming {
  int32_t frame_count = 0;
  int32_t frame_sizes[48] = {};
  // Offset of the first frame from the start of the packet.
  int32_t first_frame_offset = 0;
  int32_t padding_length = 0;
};

// The payload extension carried in the padding of a code-3 packet.
struct AudioPayloadExtension {
  bool valid = false;  // Type 4 .. 47.
  int32_t type = 0;
  bool has_previous_copy = false;
};

namespace audio_payload_inspector {

constexpr int32_t kCodecPcm16 = 10000;
constexpr int32_t kCodecOpus = 10001;
constexpr int32_t kCodecAac = 10004;

// Samples per frame at 48 kHz of a TOC octet.
int32_t OpusSamplesPerFrame(uint8_t toc, int32_t sample_rate_hz);
// False for a packet RFC 6716 rejects.
bool ParseOpusPacket(const uint8_t* payload, int64_t length, OpusFraming* out);
AudioPayloadExtension ReadExtension(const uint8_t* payload, int32_t length);

}  // namespace audio_payload_inspector

bool HasPreviousFrameCopy(int32_t codec_id,
                          const uint8_t* payload,
                          int32_t length,
                          bool extensions);
bool HasInbandFec(int32_t codec_id,
                  const uint8_t* payload,
                  int32_t length,
                  bool extensions);
bool OpusHasLbrr(const uint8_t* payload, int64_t length);
int32_t PacketDuration(const AudioCodecShape& codec,
                       const uint8_t* payload,
                       int32_t length,
                       bool redundant,
                       bool extensions);
int32_t FecFrameCount(int32_t codec_id,
                      const uint8_t* payload,
                      int32_t length,
                      bool extensions);
int32_t ExtractCount(int32_t codec_id,
                     int32_t frame_role,
                     const uint8_t* payload,
                     int32_t length,
                     bool is_fec_copy,
                     bool extensions);

}  // namespace nbr

#endif  // MEDIA_ENGINE_AUDIO_JITTER_BUFFER_AUDIO_PAYLOAD_INSPECTOR_H_
