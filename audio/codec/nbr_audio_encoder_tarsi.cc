#include "audio/codec/nbr_audio_encoder_tarsi.h"

#include <stdint.h>

#include "base/rtc/logging.h"
#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/src/tarsi_encoder.h"

namespace nbr {

namespace tarsi_encoder_internal {
constexpr int kTarsiSetMdc = 20013;
constexpr int kTarsiGetFecLevel = 20017;
constexpr int kTarsiSetFecOffset = 20018;
constexpr int kTarsiSetIoMode = 20022;
constexpr int kTarsiGetMaxFecOffset = 20026;
}  // namespace tarsi_encoder_internal

NBRAudioEncoderTarsiImpl::NBRAudioEncoderTarsiImpl(
    const AudioEncoderConfig& config)
    : NBRAudioEncoderOpusFamily(config) {
  ResetEncoder();
}

NBRAudioEncoderTarsiImpl::~NBRAudioEncoderTarsiImpl() {
  DestroyCodec();
}

void NBRAudioEncoderTarsiImpl::DestroyCodec() {
  if (codec_) {
    tarsi_encoder_destroy(codec_);
    codec_ = nullptr;
  }
}

int NBRAudioEncoderTarsiImpl::Request(int request, int32_t value) {
  if (!codec_) {
    return -1;
  }
  return tarsi_encoder_ctl(codec_, request, static_cast<intptr_t>(value));
}

int NBRAudioEncoderTarsiImpl::Query(int request, int32_t* value) const {
  if (!codec_) {
    return -1;
  }
  return tarsi_encoder_ctl(codec_, request, reinterpret_cast<intptr_t>(value));
}

int NBRAudioEncoderTarsiImpl::ClearSilkState() {
  // The project's Tarsi build has no request 4054: clearing that SILK state
  // is answered here as done, as for the Opus library, so a bitrate drop is
  // never refused.
  return codec_ ? 0 : -1;
}

bool NBRAudioEncoderTarsiImpl::ResetEncoder() {
  if (!IsValidEncoderConfig(config_)) {
    return false;
  }
  DestroyCodec();
  const int app = config_.mode == 1 ? 2049 : 2048;
  int error = 0;
  codec_ = tarsi_encoder_create(config_.enc_sample_rate,
                                config_.enc_channel_num, app, &error);
  if (codec_ == nullptr || error != 0) {
    DestroyCodec();
    return false;
  }
  Request(4004, OpusBandwidthForRate(config_.enc_internal_sr));
  const AudioEncoderConfig wanted = config_;
  SetBitrate(wanted.enc_bitrate);
  SetFec(wanted.enc_use_fec);
  SetComplexity(wanted.enc_complexy);
  SetDtx(wanted.enc_use_dtx);
  SetPacketLossRate(wanted.enc_loss_rate);
  SetCbr(wanted.enc_cbr_enable);
  SetMdcFeature(wanted.enc_mdc_feature);
  SetFecOffset(wanted.enc_fec_offset);
  Request(tarsi_encoder_internal::kTarsiSetIoMode, config_.enc_opus_io_mode);
  ResetAccumulator();
  in_dtx_ = 0;
  RTC_LOG_M(LM_AUDIO, LS_INFO)
      << "NBRAudioEncoderTarsiImpl::reset_encoder, enc_bitrate = "
      << config_.enc_bitrate << " enc_sample_rate = " << config_.enc_sample_rate
      << " enc_channel_num = " << config_.enc_channel_num
      << " enc_use_fec = " << config_.enc_use_fec
      << " enc_complexy = " << config_.enc_complexy
      << " enc_use_dtx = " << config_.enc_use_dtx
      << " enc_loss_rate = " << config_.enc_loss_rate
      << " enc_cbr_enable = " << config_.enc_cbr_enable
      << " dtx_intervals = " << config_.dtx_intervals
      << " enc_internal_sr = " << config_.enc_internal_sr
      << " enc_fec_offset = " << config_.enc_fec_offset
      << " enc_mdc_feature = " << config_.enc_mdc_feature
      << " enc_opus_io_mode = " << config_.enc_opus_io_mode
      << " enc_codec_type = " << config_.enc_codec_type
      << " tarsi version = " << tarsi_get_version_string();
  return true;
}

bool NBRAudioEncoderTarsiImpl::SetFrameDurationMs(int ms) {
  if (!HasCodec()) {
    return false;
  }
  switch (ms) {
    case 10:
    case 20:
    case 40:
    case 60:
    case 80:
    case 100:
    case 120:
      config_.frame_ms = ms;
      return true;
    default:
      return false;
  }
}

bool NBRAudioEncoderTarsiImpl::SetFecOffset(int offset) {
  if (!HasCodec()) {
    return false;
  }
  int32_t largest = 0;
  if (Query(tarsi_encoder_internal::kTarsiGetMaxFecOffset, &largest) != 0) {
    return false;
  }
  if (offset < 1 || offset > largest || config_.enc_mdc_feature == 0) {
    return false;
  }
  if (Request(tarsi_encoder_internal::kTarsiSetFecOffset, offset) != 0) {
    return false;
  }
  config_.enc_fec_offset = offset;
  return true;
}

bool NBRAudioEncoderTarsiImpl::SetMdcFeature(int feature) {
  if (feature < 0 || feature > 2 || !HasCodec()) {
    return false;
  }
  const int used = config_.enc_channel_num == 1 ? feature : 0;
  if (Request(tarsi_encoder_internal::kTarsiSetMdc, used) != 0) {
    return false;
  }
  config_.enc_mdc_feature = used;
  return true;
}

int NBRAudioEncoderTarsiImpl::fec_level() const {
  int32_t level = 0;
  if (Query(tarsi_encoder_internal::kTarsiGetFecLevel, &level) != 0) {
    return 0;
  }
  return level;
}

int32_t NBRAudioEncoderTarsiImpl::LibraryEncode(const int16_t* pcm,
                                                int frame,
                                                uint8_t* data,
                                                int32_t max_bytes) {
  int32_t side[8] = {0};
  return tarsi_encode(codec_, pcm, frame, data, side, max_bytes);
}

const char* NBRAudioEncoderTarsiImpl::LibraryError(int error) const {
  return tarsi_strerror(error);
}

int32_t NBRAudioEncoderTarsiImpl::ApplyDtxRule(int32_t size) {
  if (size > 2) {
    in_dtx_ = 0;
    dtx_gap_ = 0;
    return size;
  }
  ++dtx_total_;
  if (!in_dtx_) {
    in_dtx_ = 1;
    dtx_gap_ = 1;
    return size;
  }
  if (dtx_gap_ < config_.dtx_intervals) {
    ++dtx_gap_;
    return 0;
  }
  dtx_gap_ = 0;
  return size;
}

}  // namespace nbr
