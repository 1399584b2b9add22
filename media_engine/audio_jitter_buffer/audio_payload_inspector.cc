#include "media_engine/audio_jitter_buffer/audio_payload_inspector.h"

#include <cstdint>

#include "codecs/tarsi/src/tarsi_packet.h"

namespace nbr {

namespace audio_payload_inspector {

int32_t OpusSamplesPerFrame(uint8_t toc, int32_t fs) {
  return tarsi_packet_get_samples_per_frame(&toc, fs);
}

// The packet layout is the codec's own: one parser serves both.
bool ParseOpusPacket(const uint8_t* payload, int64_t length, OpusFraming* out) {
  if (!payload || !out || length < 1 || length > INT32_MAX)
    return false;
  uint8_t toc = 0;
  const uint8_t* frames[48];
  int16_t sizes[48];
  int payload_offset = 0;
  int32_t padding = 0;
  const int count = tarsi_packet_parse_impl(
      payload, static_cast<int32_t>(length), /*self_delimited=*/0, &toc, frames,
      sizes, &payload_offset, nullptr, &padding);
  if (count <= 0)
    return false;
  for (int i = 0; i < count; ++i)
    out->frame_sizes[i] = sizes[i];
  out->frame_count = count;
  out->first_frame_offset = payload_offset;
  out->padding_length = padding;
  return true;
}

AudioPayloadExtension ReadExtension(const uint8_t* payload, int32_t length) {
  AudioPayloadExtension ext;
  if (!payload || length < 3 || (payload[0] & 3) != 3 ||
      (payload[1] & 0x40) == 0) {
    return ext;
  }
  // Padding length, RFC 6716 style: each 255 adds 254 and goes on. A run
  // that reaches the end of the packet means there is no extension.
  int64_t p = 0;
  int32_t i = 2;
  for (;; ++i) {
    if (i >= length)
      return ext;
    const uint8_t v = payload[i];
    if (v == 255) {
      p += 254;
      continue;
    }
    p += v;
    break;
  }
  if (p <= 0 || p >= length)
    return ext;
  const uint8_t* padding = payload + (length - p);
  const int32_t x = padding[0];
  if (x < 4 || x > 47)
    return ext;
  ext.valid = true;
  ext.type = x;
  int64_t pos;
  if (x & 3) {
    // The copy offset lives in padding[1]; with no second octet there is no
    // previous-frame flag.
    if (p < 2)
      return ext;
    pos = static_cast<int64_t>(padding[1]) + 2;
  } else {
    pos = 1;
  }
  if (x >= 32 || (x >= 12 && x <= 15))
    pos += payload[1] & 0x3f;
  if (pos < p)
    ext.has_previous_copy = padding[pos] != 0;
  return ext;
}

}  // namespace audio_payload_inspector

bool OpusHasLbrr(const uint8_t* payload, int64_t length) {
  if (!payload || length < 1)
    return false;
  const uint8_t toc = payload[0];
  if (toc & 0x80)
    return false;
  int32_t ms = audio_payload_inspector::OpusSamplesPerFrame(toc, 48000) / 48;
  if (ms < 10)
    ms = 10;
  int32_t silk_frames;
  if (ms == 10 || ms == 20)
    silk_frames = 1;
  else if (ms == 40)
    silk_frames = 2;
  else if (ms == 60)
    silk_frames = 3;
  else
    return false;
  OpusFraming framing;
  if (!audio_payload_inspector::ParseOpusPacket(payload, length, &framing))
    return false;
  if (framing.frame_sizes[0] <= 1)
    return false;
  const uint8_t first = payload[framing.first_frame_offset];
  const int32_t channels = (toc & 0x04) ? 2 : 1;
  for (int32_t n = 0; n < channels; ++n) {
    const int32_t bit = (n + 1) * (silk_frames + 1) - 1;
    if (first & (0x80 >> bit))
      return true;
  }
  return false;
}

bool HasPreviousFrameCopy(int32_t codec_id,
                          const uint8_t* payload,
                          int32_t length,
                          bool extensions) {
  if (codec_id != audio_payload_inspector::kCodecOpus || !extensions ||
      !payload || length < 3) {
    return false;
  }
  const AudioPayloadExtension ext =
      audio_payload_inspector::ReadExtension(payload, length);
  return ext.valid && ext.has_previous_copy;
}

bool HasInbandFec(int32_t codec_id,
                  const uint8_t* payload,
                  int32_t length,
                  bool extensions) {
  if (codec_id != audio_payload_inspector::kCodecOpus || !payload ||
      length <= 0) {
    return false;
  }
  if (extensions) {
    if (length < 3)
      return false;
    const AudioPayloadExtension ext =
        audio_payload_inspector::ReadExtension(payload, length);
    if (ext.valid && ext.type >= 16)
      return true;
  }
  return OpusHasLbrr(payload, length);
}

int32_t PacketDuration(const AudioCodecShape& codec,
                       const uint8_t* payload,
                       int32_t length,
                       bool redundant,
                       bool extensions) {
  const int32_t channels = codec.channels;
  if (channels != 1 && channels != 2)
    return 0;
  const int32_t fs = codec.sample_rate_hz;
  switch (codec.codec_id) {
    case 10000:
      return length / (2 * channels);
    case 10002:
    case 10003:
      return length / channels;
    case 10004:
      return 1024;
    case 10005:
      return fs == 16000 ? 320 : (fs == 32000 ? 640 : 0);
    case 10001:
      break;
    default:
      return 0;
  }
  if (!payload || length <= 0 || fs <= 0)
    return 0;
  const int32_t spf =
      audio_payload_inspector::OpusSamplesPerFrame(payload[0], fs);
  const int32_t max_samples = fs * 120 / 1000;
  auto frames_times_spf = [&]() -> int32_t {
    int32_t frames;
    switch (payload[0] & 3) {
      case 0:
        frames = 1;
        break;
      case 1:
      case 2:
        frames = 2;
        break;
      default:
        frames = length < 2 ? 0 : (payload[1] & 0x3f);
        break;
    }
    const int32_t samples = frames * spf;
    return (samples >= fs / 400 && samples <= max_samples) ? samples : 0;
  };
  auto single_frame = [&]() -> int32_t {
    return (spf >= fs / 100 && spf <= max_samples) ? spf : 0;
  };
  if (!extensions) {
    if (redundant)
      return OpusHasLbrr(payload, length) ? single_frame() : 0;
    return frames_times_spf();
  }
  if (redundant &&
      !audio_payload_inspector::ReadExtension(payload, length).valid)
    return single_frame();
  return frames_times_spf();
}

int32_t FecFrameCount(int32_t codec_id,
                      const uint8_t* payload,
                      int32_t length,
                      bool extensions) {
  if (codec_id != audio_payload_inspector::kCodecOpus)
    return -1;
  if (!extensions)
    return 1;
  if (!payload || length < 3)
    return 0;
  const AudioPayloadExtension ext =
      audio_payload_inspector::ReadExtension(payload, length);
  if (ext.valid && ext.type >= 16)
    return 2 << ((ext.type >> 2) & 3);
  return OpusHasLbrr(payload, length) ? 1 : 0;
}

int32_t ExtractCount(int32_t codec_id,
                     int32_t frame_role,
                     const uint8_t* payload,
                     int32_t length,
                     bool is_fec_copy,
                     bool extensions) {
  if (codec_id != audio_payload_inspector::kCodecOpus || !extensions ||
      is_fec_copy) {
    return 1;
  }
  if (frame_role == 2 &&
      audio_payload_inspector::ReadExtension(payload, length).valid) {
    return 2;
  }
  return 1;
}

}  // namespace nbr
