#include "audio/codec/nbr_audio_codec.h"

#include <opus/opus.h>

namespace nbr {

bool IsSameAudioFormat(const AudioCodecFormat& a, const AudioCodecFormat& b) {
  if (a.type != b.type || a.sample_rate != b.sample_rate ||
      a.channels != b.channels) {
    return false;
  }
  return a.type != kAudioCodecOpus || a.use_tarsi == b.use_tarsi;
}

void DecodedAudio::Advance(int64_t n) {
  if (n <= 0) {
    return;
  }
  int64_t next = static_cast<int64_t>(length) + n;
  if (next > capacity) {
    next = capacity;
  }
  if (next > length) {
    length = static_cast<int32_t>(next);
  }
}

void ClearEncodedAudioInfo(EncodedAudioInfo* info) {
  if (info) {
    *info = EncodedAudioInfo();
  }
}

size_t EncoderFrameSamples(const AudioEncoderConfig& config) {
  if (config.frame_ms <= 0 || config.enc_channel_num <= 0 ||
      config.enc_sample_rate <= 0) {
    return 0;
  }
  return static_cast<size_t>(config.frame_ms / 10) *
         static_cast<size_t>(config.enc_channel_num) *
         static_cast<size_t>(config.enc_sample_rate / 100);
}

bool IsValidEncoderConfig(const AudioEncoderConfig& c) {
  if (c.enc_codec_type < kAudioCodecPcm ||
      c.enc_codec_type > kAudioCodecReserved) {
    return false;
  }
  if (c.mode != 0 && c.mode != 1) {
    return false;
  }
  if (c.enc_codec_type == kAudioCodecAac &&
      (c.aac_transport < 0 || c.aac_transport > 4)) {
    return false;
  }
  switch (c.enc_sample_rate) {
    case 8000:
    case 16000:
    case 32000:
    case 44100:
    case 48000:
      break;
    default:
      return false;
  }
  if (c.dtx_intervals < 10 || c.dtx_intervals > 1000) {
    return false;
  }
  if (c.enc_channel_num != 1 && c.enc_channel_num != 2) {
    return false;
  }
  if (c.enc_codec_type == kAudioCodecPcm) {
    if (c.frame_ms < 10 || c.frame_ms % 10 != 0) {
      return false;
    }
  } else if (c.frame_ms < 20 || c.frame_ms % 20 != 0) {
    return false;
  }
  if (c.enc_bitrate < 6000 || c.enc_bitrate > 510000) {
    return false;
  }
  if (c.enc_complexy < 0 || c.enc_complexy > 10) {
    return false;
  }
  if (c.enc_loss_rate < 0 || c.enc_loss_rate > 100) {
    return false;
  }
  if (c.reserved_percent < 0 || c.reserved_percent > 100) {
    return false;
  }
  if (c.reserved_switch != 0 && c.reserved_switch != 1) {
    return false;
  }
  if (c.enc_mdc_feature < 0 || c.enc_mdc_feature > 2) {
    return false;
  }
  if (c.enc_fec_offset < 1 || c.enc_fec_offset > 16) {
    return false;
  }
  return c.enc_opus_io_mode == 0 || c.enc_opus_io_mode == 1;
}

std::vector<AudioCodecFormat> SupportedDecoderFormats() {
  std::vector<AudioCodecFormat> list;
  auto add = [&list](int32_t type, int32_t rate, int32_t ch, bool tarsi) {
    AudioCodecFormat f;
    f.type = type;
    f.sample_rate = rate;
    f.channels = ch;
    f.use_tarsi = tarsi;
    list.push_back(f);
  };
  static const int32_t kOpusPairs[6][2] = {{48000, 1}, {48000, 2}, {16000, 1},
                                           {16000, 2}, {8000, 1},  {8000, 2}};
  for (const auto& p : kOpusPairs) {
    add(kAudioCodecOpus, p[0], p[1], false);
  }
  add(kAudioCodecPcma, 8000, 1, false);
  add(kAudioCodecPcmu, 8000, 1, false);
  for (const auto& p : kOpusPairs) {
    add(kAudioCodecOpus, p[0], p[1], true);
  }
  static const int32_t kAacPairs[4][2] = {
      {44100, 1}, {44100, 2}, {48000, 1}, {48000, 2}};
  for (const auto& p : kAacPairs) {
    add(kAudioCodecAac, p[0], p[1], false);
  }
  static const int32_t kPcmPairs[10][2] = {
      {48000, 2}, {48000, 1}, {32000, 2}, {32000, 1}, {16000, 2},
      {16000, 1}, {8000, 2},  {8000, 1},  {44100, 1}, {44100, 2}};
  for (const auto& p : kPcmPairs) {
    add(kAudioCodecPcm, p[0], p[1], false);
  }
  return list;
}

namespace codec_formats_internal {

AudioEncoderFormat MakeEncoderFormat(int32_t type,
                                     int32_t rate,
                                     int32_t ch,
                                     int32_t bitrate,
                                     int32_t object_type = 0,
                                     int32_t format_code = 0) {
  AudioEncoderFormat f;
  f.type = type;
  f.sample_rate = rate;
  f.channels = ch;
  f.bitrate = bitrate;
  f.aac_object_type = object_type;
  f.aac_format_code = format_code;
  return f;
}

std::vector<AudioEncoderFormat> BuildEncoderFormats() {
  std::vector<AudioEncoderFormat> l;
  l.push_back(MakeEncoderFormat(kAudioCodecOpus, 48000, 2, 64000));
  l.push_back(MakeEncoderFormat(kAudioCodecOpus, 16000, 1, 24000));
  l.push_back(MakeEncoderFormat(kAudioCodecOpus, 48000, 1, 32000));
  l.push_back(MakeEncoderFormat(kAudioCodecOpus, 16000, 2, 48000));
  l.push_back(MakeEncoderFormat(kAudioCodecOpus, 8000, 2, 24000));
  l.push_back(MakeEncoderFormat(kAudioCodecOpus, 8000, 1, 12000));
  l.push_back(MakeEncoderFormat(kAudioCodecPcma, 8000, 1, 64000));
  l.push_back(MakeEncoderFormat(kAudioCodecPcmu, 8000, 1, 64000));
  l.push_back(MakeEncoderFormat(kAudioCodecAac, 44100, 1, 64000));
  l.push_back(MakeEncoderFormat(kAudioCodecAac, 48000, 1, 64000));
  l.push_back(MakeEncoderFormat(kAudioCodecAac, 44100, 2, 128000));
  l.push_back(MakeEncoderFormat(kAudioCodecAac, 48000, 2, 128000));
  static const int32_t kPcmPairs[10][2] = {
      {48000, 2}, {48000, 1}, {32000, 2}, {32000, 1}, {16000, 2},
      {16000, 1}, {8000, 2},  {8000, 1},  {44100, 1}, {44100, 2}};
  for (const auto& p : kPcmPairs) {
    l.push_back(MakeEncoderFormat(kAudioCodecPcm, p[0], p[1], 64000));
  }
  return l;
}

std::vector<AudioEncoderFormat> BuildEncoderFormatsShort() {
  std::vector<AudioEncoderFormat> l;
  l.push_back(MakeEncoderFormat(kAudioCodecOpus, 48000, 2, 64000));
  l.push_back(MakeEncoderFormat(kAudioCodecOpus, 16000, 1, 24000));
  l.push_back(MakeEncoderFormat(kAudioCodecPcma, 8000, 1, 64000));
  l.push_back(MakeEncoderFormat(kAudioCodecPcmu, 8000, 1, 64000));
  for (int32_t object_type : {kAacObjectLc, kAacObjectHe, kAacObjectHeV2}) {
    l.push_back(
        MakeEncoderFormat(kAudioCodecAac, 44100, 2, 64000, object_type, 4));
    l.push_back(
        MakeEncoderFormat(kAudioCodecAac, 48000, 2, 64000, object_type, 4));
  }
  return l;
}

}  // namespace codec_formats_internal

std::vector<AudioEncoderFormat> SupportedEncoderFormats() {
  static const std::vector<AudioEncoderFormat> kFormats =
      codec_formats_internal::BuildEncoderFormats();
  return kFormats;
}

std::vector<AudioEncoderFormat> SupportedEncoderFormatsShort() {
  static const std::vector<AudioEncoderFormat> kFormats =
      codec_formats_internal::BuildEncoderFormatsShort();
  return kFormats;
}

bool OpusPacketHasFec(int type, const uint8_t* payload, int size) {
  if (type != kAudioCodecOpus || payload == nullptr || size <= 0 ||
      (payload[0] & 0x80) != 0) {
    return false;
  }
  int duration_ms = opus_packet_get_samples_per_frame(payload, 48000) / 48;
  if (duration_ms < 10) {
    duration_ms = 10;
  }
  int silk_frames = 0;
  switch (duration_ms) {
    case 10:
    case 20:
      silk_frames = 1;
      break;
    case 40:
      silk_frames = 2;
      break;
    case 60:
      silk_frames = 3;
      break;
    default:
      return false;
  }
  unsigned char toc = 0;
  const unsigned char* frames[48] = {nullptr};
  opus_int16 sizes[48] = {0};
  int count = opus_packet_parse(payload, size, &toc, frames, sizes, nullptr);
  if (count <= 0 || sizes[0] <= 1 || frames[0] == nullptr) {
    return false;
  }
  const int channels = (payload[0] & 0x04) ? 2 : 1;
  for (int n = 0; n < channels; ++n) {
    const int position = (n + 1) * (silk_frames + 1) - 1;
    if ((frames[0][0] >> (7 - position)) & 1) {
      return true;
    }
  }
  return false;
}

bool ShouldLogEncoderNoMemory(int32_t count_before) {
  if (count_before < 16) {
    return true;
  }
  if (count_before <= 32) {
    return count_before % 16 == 0;
  }
  return count_before % 32 == 0;
}

int32_t OpusBandwidthForRate(int32_t rate) {
  if (rate <= 8000) {
    return 1101;
  }
  if (rate <= 12000) {
    return 1102;
  }
  if (rate <= 16000) {
    return 1103;
  }
  if (rate <= 24000) {
    return 1104;
  }
  return 1105;
}

}  // namespace nbr
