// Bitrate adaptation of the encoder controller: derives the codec settings
// of a configuration from its allocated and target bitrates.
#include <algorithm>

#include "audio/codec/nbr_audio_encoder_controller.h"

namespace nbr {

namespace nbr_audio_bitrate_adaptation {

// Packet overhead in bits per second: 40 octets per packet.
int32_t PacketOverheadBps(int32_t frame_ms) {
  return frame_ms > 0 ? 192000 / frame_ms : 0;
}

}  // namespace nbr_audio_bitrate_adaptation

int32_t NBRAudioEncoderController::AdaptToBitrate(AudioEncoderConfig* c) const {
  if (c == nullptr || !IsValidEncoderConfig(*c) ||
      c->enc_codec_type != kAudioCodecOpus) {
    return kInvalid;
  }
  const int32_t overhead =
      nbr_audio_bitrate_adaptation::PacketOverheadBps(c->frame_ms);
  if (c->mode == 1) {
    int32_t floor_bps;
    if (c->enc_channel_num == 1)
      floor_bps = 48000;
    else if (c->enc_channel_num == 2)
      floor_bps = 64000;
    else
      return kInvalid;
    if (c->enc_bitrate == c->target_bitrate_bps - overhead &&
        c->alloc_bitrate_bps == c->target_bitrate_bps) {
      return kOk;
    }
    const int32_t b =
        std::min(c->target_bitrate_bps,
                 std::max(c->alloc_bitrate_bps, floor_bps + 3200));
    if (b < floor_bps + overhead) {
      c->enc_bitrate = floor_bps;
      c->frame_ms = 60;
    } else {
      c->enc_bitrate = b - overhead;
    }
    return kOk;
  }
  if (c->mode != 0)
    return kOk;
  if (c->enc_channel_num != 1)
    return kInvalid;
  if (encoder_ && encoder_->is_tarsi() && !c->prefer_opus &&
      c->enc_opus_io_mode == 0) {
    return AdaptTarsiVoice(c);
  }
  return AdaptOpusVoice(c);
}

int32_t NBRAudioEncoderController::AdaptTarsiVoice(
    AudioEncoderConfig* c) const {
  const int32_t b =
      std::max(7600, std::min(c->alloc_bitrate_bps, c->target_bitrate_bps));
  struct Row {
    int32_t bitrate;
    int32_t mdc;
    int32_t internal_sr;
    bool fec;
    int32_t frame_ms;
  };
  Row row;
  if (b >= 73600) {
    row = {b - 9600, 1, 24000, true, 20};
  } else if (b >= 57600) {
    row = {b - 9600, 1, 24000, false, 20};
  } else if (b >= 35200) {
    row = {b >= 51200 ? 47999 : b - 3200, 1, 16000, false, 60};
  } else if (b >= 19200) {
    row = {b - 3200, 0, 16000, false, 60};
  } else if (b >= 13200) {
    row = {b - 3200, 0, 12000, false, 60};
  } else {
    row = {b <= 11600 ? b - 1600 : 9999, 0, 8000, false, 120};
  }
  c->enc_bitrate = row.bitrate;
  c->enc_mdc_feature = row.mdc;
  c->enc_internal_sr = row.internal_sr;
  c->enc_use_fec = row.fec;
  c->frame_ms = row.frame_ms;
  c->enc_loss_rate = 0;
  c->enc_fec_offset = 2;
  return kOk;
}

int32_t NBRAudioEncoderController::AdaptOpusVoice(AudioEncoderConfig* c) const {
  const int32_t full =
      c->target_bitrate_bps -
      nbr_audio_bitrate_adaptation::PacketOverheadBps(c->frame_ms);
  if (c->enc_bitrate == full && c->alloc_bitrate_bps == c->target_bitrate_bps)
    return kOk;
  const int32_t a = std::max(c->alloc_bitrate_bps, 7600);
  int32_t f = full;
  if (c->target_bitrate_bps > a) {
    f = a >= 13200 ? std::min(a - 3200, full - 1) : std::min(a, 11599) - 1600;
  }
  // Falls at once, rises at most 10000 per call.
  const int32_t next =
      f <= c->enc_bitrate ? f : std::min(f, c->enc_bitrate + 10000);
  if (next >= full) {
    c->enc_use_fec = c->fec_at_full_rate;
  } else if (next >= 20000) {
    c->enc_use_fec = false;
    c->frame_ms = 60;
  } else if (next >= 16000) {
    c->enc_internal_sr = 16000;
    c->enc_use_fec = false;
    c->frame_ms = 60;
  } else if (next >= 10000) {
    c->enc_internal_sr = 12000;
    c->enc_use_fec = false;
    c->frame_ms = 60;
  } else {
    c->enc_internal_sr = 8000;
    c->enc_use_fec = false;
    c->frame_ms = 120;
  }
  c->enc_bitrate = next;
  return kOk;
}

}  // namespace nbr
