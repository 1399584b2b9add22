#include "audio/codec/nbr_audio_encoder_controller.h"

#include <chrono>
#include <string>
#include <utility>

#include "audio/va_audio_aux_manager.h"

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

int32_t NBRAudioEncoderController::EncodeFrame(
    NBRBuffer* in,
    std::unique_ptr<NBRBuffer>* out) {
  if (!encoder_)
    return kNoEncoder;
  if (in == nullptr || out == nullptr || in->kind() != kRawAudio ||
      in->memories().empty()) {
    return kInvalid;
  }
  NBRAudioFrame* frame = NBRAudioFrameMemory::FrameOf(in->memory(0));
  if (frame == nullptr || frame->data() == nullptr)
    return kInvalid;
  const size_t samples = frame->samples_per_channel();
  const size_t channels = frame->num_channels();
  const int32_t rate = frame->sample_rate_hz();
  if (samples == 0 || (channels != 1 && channels != 2) || rate < 1 ||
      rate > 192000 ||
      frame->capacity() < samples * channels * sizeof(int16_t)) {
    return kInvalid;
  }
  const size_t count = samples * channels;

  if (static_cast<float>(gain_) != 1.0f) {
    volume_.SetGain(gain_);
    volume_.ProcessFrame(frame);
  }
  // The meter sees the signal after gain and before muting.
  level_meter_.ComputeLevel(*frame, static_cast<double>(samples) / rate);
  level_meter_.UpdateRmsLevel(frame->data(), count);
  if (muted_)
    frame->Mute();
  if (muted_ && was_muted_)
    rms_level_.AnalyzeMuted(count);
  else
    rms_level_.Analyze(frame->data(), count);
  encoder_->SetLowComplexity(muted_ || frame->vad_activity() ==
                                           NBRAudioFrame::kVadPassive);
  was_muted_ = muted_;

  const int32_t enc_rate = encoder_->sample_rate();
  const int32_t enc_channels = encoder_->channels();
  if (rate != enc_rate || static_cast<int32_t>(channels) != enc_channels) {
    if (!work_frame_.set_sample_rate_hz(enc_rate) ||
        !work_frame_.set_num_channels(static_cast<size_t>(enc_channels)) ||
        !RemixResampleFrame(*frame, &resampler_, &work_frame_)) {
      return kInvalid;
    }
    frame->CopyFrom(work_frame_);
  }
  const size_t enc_samples = frame->samples_per_channel();
  const size_t enc_count = enc_samples * frame->num_channels();

  frame->set_timestamp(static_cast<uint32_t>(timestamp_));
  if (config_.enc_codec_type == kAudioCodecOpus && enc_rate > 0) {
    timestamp_ += static_cast<uint64_t>(enc_samples) *
                  static_cast<uint64_t>(config_.rtp_clock_rate) /
                  static_cast<uint64_t>(enc_rate);
  } else {
    timestamp_ += enc_samples;
  }

  encoder_->SetDtxSuspended(dtx_suspended_);
  EncodedAudioInfo info;
  ClearEncodedAudioInfo(&info);
  std::unique_ptr<NBRCpuMemory> block;
  const auto start = std::chrono::steady_clock::now();
  const int rc = encoder_->Encode(frame->timestamp(), frame->data(), enc_count,
                                  &block, &info);
  const int64_t elapsed_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::steady_clock::now() - start)
          .count();
  if (rc < 0)
    return kEncoderFailed;

  if (enc_rate > 0) {
    rtf_meter_.AddSample(elapsed_ns,
                         static_cast<int64_t>(static_cast<double>(enc_samples) /
                                              enc_rate * 1e9));
  }
  ++frames_encoded_;
  if (encoder_->frame_flag())
    ++flagged_frames_;
  bitrate_meter_.Update(info.size * 8);

  stats_.rms_level_db = level_meter_.RmsLevelDb();
  stats_.peak_level = level_meter_.LevelFullRange();
  stats_.total_duration = level_meter_.TotalDuration();
  stats_.total_energy = level_meter_.TotalEnergy();
  stats_.input_sample_rate = rate;
  stats_.input_channels = static_cast<int32_t>(channels);
  stats_.codec_type = config_.enc_codec_type;
  stats_.is_tarsi = encoder_->is_tarsi();
  stats_.encoder_sample_rate = enc_rate;
  stats_.encoder_channels = enc_channels;
  stats_.frame_ms = config_.frame_ms;
  stats_.bitrate = config_.enc_bitrate;
  stats_.dtx_frames = info.dtx_frames;
  stats_.measured_bitrate = static_cast<int32_t>(bitrate_meter_.Rate(2000));
  if (config_.enc_use_fec)
    stats_.fec_level = encoder_->fec_level();
  stats_.encode_rtf = rtf_meter_.GetRtf();
  stats_.flagged_ratio = static_cast<double>(flagged_frames_) /
                         static_cast<double>(frames_encoded_);
  stats_.stall_count = 0;

  if (info.size == 0 || !block)
    return kOk;
  std::unique_ptr<NBRBuffer> packet = NBRBuffer::Create(kEncodedAudio);
  NBREncodedAudioInfo* audio = packet->encoded_audio_info();
  audio->codec_id = config_.enc_codec_type;
  if (config_.enc_codec_type == kAudioCodecOpus) {
    audio->sample_rate = config_.rtp_clock_rate;
    audio->channels = config_.enc_channel_num;
  } else {
    audio->sample_rate = enc_rate;
    audio->channels = enc_channels;
  }
  audio->rtp_timestamp = info.timestamp;
  // The level covers every frame since the previous packet.
  packet_audio_level_ = rms_level_.Average();
  audio->audio_level = static_cast<uint8_t>(packet_audio_level_);
  audio->payload_size = static_cast<int32_t>(info.size);
  audio->redundancy = 1;
  audio->dtx_enabled = config_.enc_use_dtx;
  audio->route_tag = route_tag_;
  audio->voice_flag =
      (!muted_ && frame->vad_activity() != NBRAudioFrame::kVadPassive &&
       info.is_speech)
          ? 1
          : 0;
  audio->parameters["bitrate_bps"] = std::to_string(config_.enc_bitrate);
  audio->parameters["frame_size_ms"] = std::to_string(config_.frame_ms);
  audio->parameters["alloc_bitrate_bps"] =
      std::to_string(config_.alloc_bitrate_bps);
  packet->append_memory(std::move(block));
  *out = std::move(packet);
  return kOk;
}

}  // namespace nbr
