#include "audio/codec/nbr_audio_encoder_opus.h"

#include <opus/opus.h>

#include "base/rtc/logging.h"

namespace nbr {

NBRAudioEncoderOpusFamily::NBRAudioEncoderOpusFamily(
    const AudioEncoderConfig& config)
    : config_(config) {}

void NBRAudioEncoderOpusFamily::ResetAccumulator() {
  accumulator_.clear();
  accumulator_.reserve(EncoderFrameSamples(config_));
}

bool NBRAudioEncoderOpusFamily::SetBitrate(int bps) {
  if (bps < 6000 || bps > 510000 || !HasCodec()) {
    return false;
  }
  const int drop = config_.enc_bitrate - bps;
  if ((bps <= 29999 && drop >= 3000) || (bps <= 14999 && drop >= 1000)) {
    if (ClearSilkState() != 0) {
      return false;
    }
  }
  if (Request(4002, bps) != 0) {
    return false;
  }
  config_.enc_bitrate = bps;
  return true;
}

bool NBRAudioEncoderOpusFamily::SetPacketLossRate(int percent) {
  if (!HasCodec() || Request(4014, percent) != 0) {
    return false;
  }
  config_.enc_loss_rate = percent;
  return true;
}

bool NBRAudioEncoderOpusFamily::SetComplexity(int complexity) {
  if (complexity < 0 || complexity > 10 || !HasCodec() ||
      Request(4010, complexity) != 0) {
    return false;
  }
  config_.enc_complexy = complexity;
  return true;
}

bool NBRAudioEncoderOpusFamily::SetFec(bool on) {
  if (!HasCodec() || Request(4012, on ? 1 : 0) != 0) {
    return false;
  }
  config_.enc_use_fec = on;
  return true;
}

bool NBRAudioEncoderOpusFamily::SetDtx(bool on) {
  if (!HasCodec() || Request(4016, on ? 1 : 0) != 0) {
    return false;
  }
  config_.enc_use_dtx = on;
  return true;
}

bool NBRAudioEncoderOpusFamily::SetCbr(bool on) {
  // The library always runs in VBR mode; only the wish is stored.
  if (!HasCodec() || Request(4006, 1) != 0) {
    return false;
  }
  config_.enc_cbr_enable = on;
  return true;
}

bool NBRAudioEncoderOpusFamily::SetInternalSampleRate(int rate) {
  if (!HasCodec()) {
    return false;
  }
  Request(4004, OpusBandwidthForRate(rate));
  config_.enc_internal_sr = rate;
  return true;
}

void NBRAudioEncoderOpusFamily::ApplyPendingWishes() {
  if (dtx_suspended_ != dtx_suspended_applied_) {
    Request(4016, dtx_suspended_ ? 0 : (config_.enc_use_dtx ? 1 : 0));
  }
}

void NBRAudioEncoderOpusFamily::MarkWishesApplied() {
  dtx_suspended_applied_ = dtx_suspended_;
}

int NBRAudioEncoderOpusFamily::Encode(uint32_t timestamp,
                                      const int16_t* pcm,
                                      size_t sample_count,
                                      std::unique_ptr<NBRCpuMemory>* out,
                                      EncodedAudioInfo* info) {
  if (!HasCodec() || out == nullptr || info == nullptr) {
    return -1;
  }
  info->dtx_frames = dtx_total_;
  if (pcm != nullptr && sample_count > 0) {
    if (accumulator_.empty()) {
      first_timestamp_ = timestamp;
    }
    accumulator_.insert(accumulator_.end(), pcm, pcm + sample_count);
  }
  const size_t frame = EncoderFrameSamples(config_);
  if (frame == 0 || accumulator_.size() < frame) {
    return 0;
  }
  const uint64_t capacity = OutputCapacity();
  out->reset(new NBRCpuMemory(capacity));
  if ((*out)->mutable_data() == nullptr) {
    if (ShouldLogEncoderNoMemory(no_memory_count_)) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR) << "audio encoder stream out of memory";
    }
    ++no_memory_count_;
    return -1;
  }
  ApplyPendingWishes();
  const int channels =
      config_.enc_channel_num > 0 ? config_.enc_channel_num : 1;
  int32_t result = LibraryEncode(
      accumulator_.data(), static_cast<int>(accumulator_.size() / channels),
      (*out)->mutable_data(), static_cast<int32_t>(capacity));
  if (result <= 0) {
    if (encode_error_count_ % 500 == 0) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR) << "encode error: " << LibraryError(result);
    }
    ++encode_error_count_;
    // The frame's samples are dropped: kept, they would make every later
    // frame longer than the library accepts and the accumulator would grow
    // without bound.
    accumulator_.clear();
    return -1;
  }
  const int32_t size = ApplyDtxRule(result);
  info->size = static_cast<uint64_t>(size);
  info->timestamp = first_timestamp_;
  info->is_speech = size > 2;
  info->codec_type = InfoCodecType();
  (*out)->set_size(static_cast<uint64_t>(size));
  accumulator_.clear();
  MarkWishesApplied();
  return 0;
}

NBRAudioEncoderOpusImpl::NBRAudioEncoderOpusImpl(
    const AudioEncoderConfig& config)
    : NBRAudioEncoderOpusFamily(config) {
  ResetEncoder();
}

NBRAudioEncoderOpusImpl::~NBRAudioEncoderOpusImpl() {
  DestroyCodec();
}

void NBRAudioEncoderOpusImpl::DestroyCodec() {
  if (codec_) {
    opus_encoder_destroy(codec_);
    codec_ = nullptr;
  }
}

bool NBRAudioEncoderOpusImpl::ResetEncoder() {
  if (!IsValidEncoderConfig(config_)) {
    return false;
  }
  DestroyCodec();
  const int app =
      config_.mode == 1 ? OPUS_APPLICATION_AUDIO : OPUS_APPLICATION_VOIP;
  int error = OPUS_OK;
  codec_ = opus_encoder_create(config_.enc_sample_rate, config_.enc_channel_num,
                               app, &error);
  if (codec_ == nullptr || error != OPUS_OK) {
    DestroyCodec();
    return false;
  }
  ext_ = OpusExtendedEncoderState();
  Request(4004, OpusBandwidthForRate(config_.enc_internal_sr));
  const AudioEncoderConfig wanted = config_;
  SetBitrate(wanted.enc_bitrate);
  SetFec(wanted.enc_use_fec);
  SetComplexity(wanted.enc_complexy);
  SetDtx(wanted.enc_use_dtx);
  SetDtxIntervalEnable(wanted.dtx_interval_enable);
  SetPacketLossRate(wanted.enc_loss_rate);
  SetCbr(wanted.enc_cbr_enable);
  if (config_.dtx_intervals >= 20 && config_.dtx_intervals <= 1000) {
    Request(kOpusSetDtxIntervalRequest, config_.dtx_intervals);
  }
  ResetAccumulator();
  in_dtx_ = 0;
  RTC_LOG_M(LM_AUDIO, LS_INFO)
      << "NBRAudioEncoderOpusImpl::reset_encoder, enc_bitrate = "
      << config_.enc_bitrate << " enc_sample_rate = " << config_.enc_sample_rate
      << " opus_app = " << app
      << " enc_channel_num = " << config_.enc_channel_num
      << " enc_use_fec = " << config_.enc_use_fec
      << " enc_complexy = " << config_.enc_complexy
      << " enc_use_dtx = " << config_.enc_use_dtx
      << " enc_loss_rate = " << config_.enc_loss_rate
      << " enc_cbr_enable = " << config_.enc_cbr_enable
      << " dtx_intervals = " << config_.dtx_intervals
      << " enc_internal_sr = " << config_.enc_internal_sr
      << " opus version = " << opus_get_version_string();
  return true;
}

int NBRAudioEncoderOpusImpl::Request(int request, int32_t value) {
  return OpusEncoderRequest(codec_, &ext_, request, value);
}

int NBRAudioEncoderOpusImpl::ClearSilkState() {
  return Request(kOpusClearSilkStateRequest, 1);
}

bool NBRAudioEncoderOpusImpl::SetDtxIntervalEnable(bool on) {
  if (!HasCodec() ||
      Request(kOpusSetDtxIntervalEnableRequest, on ? 1 : 0) != 0) {
    return false;
  }
  config_.dtx_interval_enable = on;
  return true;
}

bool NBRAudioEncoderOpusImpl::SetFrameDurationMs(int ms) {
  if (!HasCodec()) {
    return false;
  }
  switch (ms) {
    case 10:
    case 20:
    case 40:
    case 60:
    case 120:
      config_.frame_ms = ms;
      return true;
    default:
      return false;
  }
}

bool NBRAudioEncoderOpusImpl::SetLowComplexity(bool on) {
  low_complexity_ = on;
  return true;
}

void NBRAudioEncoderOpusImpl::ApplyPendingWishes() {
  if (low_complexity_ != low_complexity_applied_) {
    Request(4010, low_complexity_ ? 0 : config_.enc_complexy);
  }
  NBRAudioEncoderOpusFamily::ApplyPendingWishes();
}

void NBRAudioEncoderOpusImpl::MarkWishesApplied() {
  low_complexity_applied_ = low_complexity_;
  NBRAudioEncoderOpusFamily::MarkWishesApplied();
}

int32_t NBRAudioEncoderOpusImpl::LibraryEncode(const int16_t* pcm,
                                               int frame,
                                               uint8_t* data,
                                               int32_t max_bytes) {
  return opus_encode(codec_, pcm, frame, data, max_bytes);
}

const char* NBRAudioEncoderOpusImpl::LibraryError(int error) const {
  return opus_strerror(error);
}

uint64_t NBRAudioEncoderOpusImpl::OutputCapacity() const {
  const int64_t per_10ms = config_.enc_bitrate / 8000 * 2 + 2;
  const int64_t ms = config_.frame_ms / 10 * 10;
  return per_10ms > 0 && ms > 0 ? static_cast<uint64_t>(per_10ms * ms) : 0;
}

int32_t NBRAudioEncoderOpusImpl::ApplyDtxRule(int32_t size) {
  if (size > 2) {
    in_dtx_ = 0;
    return size;
  }
  ++dtx_total_;
  if (!in_dtx_) {
    in_dtx_ = 1;
    return size;
  }
  return 0;  // withheld: the library refreshes on its own interval
}

}  // namespace nbr
