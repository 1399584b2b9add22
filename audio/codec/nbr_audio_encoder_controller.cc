#include "audio/codec/nbr_audio_encoder_controller.h"

namespace nbr {

NBRAudioEncoderController::NBRAudioEncoderController(
    const AudioEncoderConfig& config)
    : encoder_(CreateAudioEncoder(config)), config_(config) {}

NBRAudioEncoderController::~NBRAudioEncoderController() = default;

int32_t NBRAudioEncoderController::ApplyConfig(const AudioEncoderConfig& c) {
  if (!IsValidEncoderConfig(c))
    return kInvalid;
  // A missing encoder is made again too: otherwise a failed creation would
  // never be retried for a configuration equal to the stored one.
  if (!encoder_ || c.enc_codec_type != config_.enc_codec_type ||
      c.mode != config_.mode || c.enc_sample_rate != config_.enc_sample_rate ||
      c.enc_channel_num != config_.enc_channel_num) {
    encoder_ = CreateAudioEncoder(c);
  }
  if (!encoder_)
    return kNoEncoder;
  if (encoder_->is_tarsi() && c.prefer_opus && c.enc_opus_io_mode == 0) {
    encoder_ = CreateAudioEncoder(c);
    if (!encoder_)
      return kNoEncoder;
  }

  const AudioEncoderConfig& old = config_;
  if (c.frame_ms != old.frame_ms)
    encoder_->SetFrameDurationMs(c.frame_ms);
  if (c.enc_bitrate != old.enc_bitrate)
    encoder_->SetBitrate(c.enc_bitrate);
  if (c.enc_use_fec != old.enc_use_fec)
    encoder_->SetFec(c.enc_use_fec);
  if (c.enc_loss_rate != old.enc_loss_rate && c.mode == 0)
    encoder_->SetPacketLossRate(c.enc_loss_rate);
  if (c.enc_use_dtx != old.enc_use_dtx)
    encoder_->SetDtx(c.enc_use_dtx);
  if (c.dtx_interval_enable != old.dtx_interval_enable)
    encoder_->SetDtxIntervalEnable(c.dtx_interval_enable);
  if (c.enc_cbr_enable != old.enc_cbr_enable)
    encoder_->SetCbr(c.enc_cbr_enable);
  const int32_t complexity = force_low_complexity_ ? 0 : c.enc_complexy;
  if (complexity != old.enc_complexy)
    encoder_->SetComplexity(complexity);
  if (c.enc_internal_sr != old.enc_internal_sr)
    encoder_->SetInternalSampleRate(c.enc_internal_sr);
  if (c.enc_fec_offset != old.enc_fec_offset)
    encoder_->SetFecOffset(c.enc_fec_offset);
  if (c.enc_mdc_feature != old.enc_mdc_feature)
    encoder_->SetMdcFeature(c.enc_mdc_feature);

  config_ = c;
  if (force_low_complexity_)
    config_.enc_complexy = 0;
  return kOk;
}

}  // namespace nbr
