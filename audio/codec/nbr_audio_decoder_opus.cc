#include "audio/codec/nbr_audio_decoder_opus.h"

#include <opus/opus.h>
#include <stdlib.h>

#include <algorithm>

#include "audio/codec/opus_extended_requests.h"
#include "base/rtc/logging.h"
#include "codecs/tarsi/celt/celt.h"
#include "codecs/tarsi/src/tarsi_decoder.h"
#include "codecs/tarsi/src/tarsi_packet.h"

namespace nbr {

namespace opus_family_decoder_internal {

int LibraryDecoderRate(int rate) {
  return (rate == 8000 || rate == 16000) ? rate : 48000;
}

int LibraryDecoderChannels(int channels) {
  return (channels == 1 || channels == 2) ? channels : 1;
}

}  // namespace opus_family_decoder_internal

NBRAudioDecoderOpusFamily::NBRAudioDecoderOpusFamily(int sample_rate,
                                                     int channels)
    : sample_rate_(
          opus_family_decoder_internal::LibraryDecoderRate(sample_rate)),
      channels_(opus_family_decoder_internal::LibraryDecoderChannels(channels)),
      last_frame_samples_(sample_rate_ / 50) {}

void NBRAudioDecoderOpusFamily::ResetBookkeeping() {
  dtx_packets_ = 0;
  in_dtx_ = 0;
  dtx_run_ = 0;
  last_frame_samples_ = sample_rate_ / 50;
}

void NBRAudioDecoderOpusFamily::AccountFrame(DecodedAudio* out, int frame) {
  out->Advance(static_cast<int64_t>(frame) * channels_);
  out->SetFormat(sample_rate_, channels_);
}

int NBRAudioDecoderOpusFamily::FitFrame(const DecodedAudio* out,
                                        int frame) const {
  const int fit = out->room() / channels_;
  return std::max(0, std::min(frame, fit));
}

bool NBRAudioDecoderOpusFamily::ConcealmentIsSilent(
    const DecodedAudio* out) const {
  return out != nullptr && frame_ms_ * conceal_run_ >= 100;
}

int NBRAudioDecoderOpusFamily::FinishDecode(const uint8_t* payload,
                                            size_t size,
                                            DecodedAudio* out,
                                            bool fec,
                                            int result) {
  (void)payload;
  if (result <= 0) {
    if (decode_error_count_ % 500 == 0) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR) << "decode error: " << LibraryError(result);
    }
    ++decode_error_count_;
    AccountFrame(out, last_frame_samples_);
    return result;
  }
  if (size <= 2) {
    in_dtx_ = 1;
    ++dtx_packets_;
    ++dtx_run_;
  } else {
    if (in_dtx_ && dtx_run_) {
      int vad = 1;
      in_dtx_ = (LastPacketVoiceActivity(&vad) == 0 && vad == 0) ? 1 : 0;
    }
    dtx_run_ = 0;
  }
  out->Advance(static_cast<int64_t>(result) * channels_);
  out->SetFormat(sample_rate_, channels_);
  out->is_cng = in_dtx_ != 0 && cng_mode_ == 2;
  if (!fec) {
    last_frame_samples_ = result;
  }
  return result;
}

int NBRAudioDecoderOpusFamily::Conceal(DecodedAudio* out) {
  if (out == nullptr) {
    return -1;
  }
  ++conceal_run_;
  in_dtx_ = 0;
  dtx_run_ = 0;
  const int frame = sample_rate_ * frame_ms_ / 1000;
  out->SetFormat(sample_rate_, channels_);
  if (conceal_run_ > 5) {
    AccountFrame(out, frame);
    return ConcealReturnsFrameWhenSilent() ? frame : 0;
  }
  if (!HasCodec()) {
    AccountFrame(out, frame);
    return -1;
  }
  const int result =
      LibraryConceal(out->write_position(), FitFrame(out, frame));
  if (result > 0) {
    out->Advance(static_cast<int64_t>(result) * channels_);
    out->is_cng = false;
    return result;
  }
  AccountFrame(out, frame);
  return result;
}

int NBRAudioDecoderOpusFamily::DecodeDtxFrame(DecodedAudio* out) {
  if (out == nullptr) {
    return -1;
  }
  conceal_run_ = 0;
  in_dtx_ = 1;
  ++dtx_packets_;
  ++dtx_run_;
  out->SetFormat(sample_rate_, channels_);
  const int frame = last_frame_samples_;
  if (cng_mode_ == 2) {
    AccountFrame(out, frame);
    return frame;
  }
  if (cng_mode_ == 1 && !is_tarsi()) {
    WriteComfortNoise(out, frame);
    out->Advance(static_cast<int64_t>(frame) * channels_);
    out->is_cng = false;
    return frame;
  }
  if (!HasCodec()) {
    AccountFrame(out, frame);
    return -1;
  }
  const int result =
      LibraryConceal(out->write_position(), FitFrame(out, frame));
  if (result > 0) {
    out->Advance(static_cast<int64_t>(result) * channels_);
    out->is_cng = false;
    return result;
  }
  AccountFrame(out, frame);
  return result;
}

// Opus.

NBRAudioDecoderOpusImpl::NBRAudioDecoderOpusImpl(int sample_rate, int channels)
    : NBRAudioDecoderOpusFamily(sample_rate, channels) {
  int error = OPUS_OK;
  codec_ = opus_decoder_create(sample_rate_, channels_, &error);
  if (codec_ == nullptr || error != OPUS_OK) {
    if (codec_) {
      opus_decoder_destroy(codec_);
    }
    codec_ = nullptr;
    return;
  }
  opus_decoder_ctl(codec_, OPUS_RESET_STATE);
  RTC_LOG_M(LM_AUDIO, LS_INFO) << "Creat opus decoder success";
}

NBRAudioDecoderOpusImpl::~NBRAudioDecoderOpusImpl() {
  if (codec_) {
    opus_decoder_destroy(codec_);
  }
}

void NBRAudioDecoderOpusImpl::Reset() {
  if (codec_) {
    opus_decoder_ctl(codec_, OPUS_RESET_STATE);
  }
  ResetBookkeeping();
  noise_level_ = 0;
  noise_y1_ = noise_y2_ = noise_w1_ = noise_w2_ = 0.f;
}

int NBRAudioDecoderOpusImpl::LibraryConceal(int16_t* pcm, int frame) {
  return opus_decode(codec_, nullptr, 0, pcm, frame, 0);
}

int NBRAudioDecoderOpusImpl::LastPacketVoiceActivity(int* vad) {
  *vad = last_vad_;
  return last_vad_result_;
}

const char* NBRAudioDecoderOpusImpl::LibraryError(int error) const {
  return opus_strerror(error);
}

void NBRAudioDecoderOpusImpl::WriteComfortNoise(DecodedAudio* out, int frame) {
  const int32_t a = std::min<int32_t>(noise_level_, 50);
  int16_t* dst = out->write_position();
  const int64_t n =
      std::min<int64_t>(static_cast<int64_t>(frame) * channels_, out->room());
  if (a <= 0 || dst == nullptr || n <= 0) {
    return;
  }
  for (int64_t i = 0; i < n; ++i) {
    const float w = static_cast<float>((rand() % a) - (a >> 1));
    const float y = 0.15505102f * (w + 2.f * noise_w1_ + noise_w2_) -
                    (-0.6202041f * noise_y1_ + 0.24040821f * noise_y2_);
    noise_w2_ = noise_w1_;
    noise_w1_ = w;
    noise_y2_ = noise_y1_;
    noise_y1_ = y;
    dst[i] = static_cast<int16_t>(static_cast<int32_t>(y));
  }
}

void NBRAudioDecoderOpusImpl::UpdateNoiseLevel(const int16_t* samples, int n) {
  if (samples == nullptr || n <= 0) {
    return;
  }
  int64_t sum_abs = 0;
  int64_t sum = 0;
  for (int i = 0; i < n; ++i) {
    sum_abs += samples[i] < 0 ? -samples[i] : samples[i];
    sum += samples[i];
  }
  const int64_t abs_sum = sum < 0 ? -sum : sum;
  const int16_t q = static_cast<int16_t>((sum_abs - abs_sum) / n);
  const uint32_t mixed = static_cast<uint32_t>(noise_level_ * 24 + q * 8);
  noise_level_ = static_cast<int32_t>(mixed >> 5);
}

int NBRAudioDecoderOpusImpl::Decode(const uint8_t* payload,
                                    size_t size,
                                    DecodedAudio* out,
                                    bool fec,
                                    const int*,
                                    int) {
  if (out == nullptr) {
    return -1;
  }
  conceal_run_ = 0;
  if (!codec_) {
    AccountFrame(out, last_frame_samples_);
    return -1;
  }
  const int32_t length =
      static_cast<int32_t>(std::min<size_t>(size, 0x7fffffff));
  int frame = 0;
  if (fec) {
    if (!OpusPacketHasFec(kAudioCodecOpus, payload, length)) {
      AccountFrame(out, last_frame_samples_);
      return 0;
    }
    frame = opus_packet_get_samples_per_frame(payload, sample_rate_);
  } else {
    frame = out->room() / 2;
  }
  frame = FitFrame(out, frame);
  int result = 0;
  if (cng_mode_ == 1 && size <= 2 && dtx_packets_ > 0) {
    WriteComfortNoise(out, last_frame_samples_);
    result = last_frame_samples_;
  } else {
    result = opus_decode(codec_, payload, length, out->write_position(), frame,
                         fec ? 1 : 0);
    if (result > 0 && cng_mode_ == 1) {
      UpdateNoiseLevel(out->write_position(), result * channels_);
    }
    if (result > 0 && size > 2) {
      last_vad_result_ = OpusPacketVoiceActivity(payload, length, &last_vad_);
    }
  }
  return FinishDecode(payload, size, out, fec, result);
}

// Tarsi.

NBRAudioDecoderTarsiImpl::NBRAudioDecoderTarsiImpl(int sample_rate,
                                                   int channels)
    : NBRAudioDecoderOpusFamily(sample_rate, channels) {
  int error = 0;
  codec_ = tarsi_decoder_create(sample_rate_, channels_, &error);
  if (codec_ == nullptr || error != 0) {
    if (codec_) {
      tarsi_decoder_destroy(codec_);
    }
    codec_ = nullptr;
    return;
  }
  tarsi_decoder_ctl(codec_, 4028, 0);
  RTC_LOG_M(LM_AUDIO, LS_INFO) << "Creat tarsi decoder success";
}

NBRAudioDecoderTarsiImpl::~NBRAudioDecoderTarsiImpl() {
  if (codec_) {
    tarsi_decoder_destroy(codec_);
  }
}

void NBRAudioDecoderTarsiImpl::Reset() {
  if (codec_) {
    tarsi_decoder_ctl(codec_, 4028, 0);
  }
  ResetBookkeeping();
}

int NBRAudioDecoderTarsiImpl::LibraryConceal(int16_t* pcm, int frame) {
  return tarsi_decode(codec_, nullptr, 0, pcm, frame, 0, nullptr,
                      TARSI_DECODE_PLC);
}

int NBRAudioDecoderTarsiImpl::LastPacketVoiceActivity(int* vad) {
  int32_t value = 1;
  const int r =
      tarsi_decoder_ctl(codec_, 4053, reinterpret_cast<intptr_t>(&value));
  *vad = value;
  return r;
}

const char* NBRAudioDecoderTarsiImpl::LibraryError(int error) const {
  return tarsi_strerror(error);
}

int NBRAudioDecoderTarsiImpl::Decode(const uint8_t* payload,
                                     size_t size,
                                     DecodedAudio* out,
                                     bool fec,
                                     const int* description_sizes,
                                     int layout) {
  if (out == nullptr) {
    return -1;
  }
  conceal_run_ = 0;
  if (!codec_) {
    AccountFrame(out, last_frame_samples_);
    return -1;
  }
  const int32_t length =
      static_cast<int32_t>(std::min<size_t>(size, 0x7fffffff));
  bool sizes_ok = true;
  if (layout >= 0 && layout <= 2) {
    sizes_ok = description_sizes != nullptr && description_sizes[0] > 0;
  } else if (layout == 3) {
    sizes_ok = description_sizes != nullptr && description_sizes[0] > 0 &&
               description_sizes[1] > 0;
  }
  if (!sizes_ok) {
    AccountFrame(out, last_frame_samples_);
    return 0;
  }
  int mode = TARSI_DECODE_PLC;
  int frame = 0;
  bool redundancy = false;
  if (fec) {
    redundancy = layout <= 2;
    if (!redundancy) {
      frame = sample_rate_ * frame_ms_ / 1000;
    }
  } else {
    switch (layout) {
      case 0:
        redundancy = true;
        break;
      case 1:
        mode = TARSI_DECODE_NEXT;
        break;
      case 2:
        mode = TARSI_DECODE_CURRENT;
        break;
      case 3:
        mode = TARSI_DECODE_BOTH;
        break;
      default:
        mode = TARSI_DECODE_PLC;
        break;
    }
    frame = out->room() / 2;
  }
  if (redundancy) {
    int n = 0;
    if (payload == nullptr || length <= 0 ||
        !tarsi_packet_has_redundancy(payload, length) ||
        (n = tarsi_packet_get_nb_samples(payload, length, sample_rate_, 1)) <=
            0) {
      AccountFrame(out, last_frame_samples_);
      return 0;
    }
    mode = TARSI_DECODE_FEC;
    frame = n;
  }
  frame = FitFrame(out, frame);
  int32_t record[6] = {0};
  if (layout >= 0 && layout <= 3 && description_sizes != nullptr) {
    record[0] = description_sizes[0];
    if (layout == 3) {
      record[1] = description_sizes[1];
    }
  }
  if (mode == TARSI_DECODE_PLC && payload != nullptr && length > 0) {
    // Ordinary decoding of a whole packet: the project's Tarsi library
    // conceals on mode 10000 even with a payload and decodes a plain packet
    // as its current description.
    mode = TARSI_DECODE_CURRENT;
    record[0] = length;
    record[1] = 0;
  }
  const int result =
      tarsi_decode(codec_, payload, length, out->write_position(), frame,
                   fec ? 1 : 0, record, mode);
  return FinishDecode(payload, size, out, fec, result);
}

}  // namespace nbr
