#include "audio/codec/nbr_audio_g711.h"

#include <string.h>

#include <algorithm>

#include "audio/codec/g711.h"
#include "base/rtc/logging.h"

namespace nbr {

NBRAudioEncoderSimple::NBRAudioEncoderSimple(const AudioEncoderConfig& config)
    : config_(config) {}

bool NBRAudioEncoderSimple::ResetEncoder() {
  if (!TypeMatches()) {
    return false;
  }
  accumulator_.clear();
  accumulator_.reserve(EncoderFrameSamples(config_));
  return true;
}

bool NBRAudioEncoderSimple::SetFrameDurationMs(int ms) {
  if (!TypeMatches() || ms <= 0 || ms % 20 != 0) {
    return false;
  }
  config_.frame_ms = ms;
  return true;
}

int NBRAudioEncoderSimple::Encode(uint32_t timestamp,
                                  const int16_t* pcm,
                                  size_t sample_count,
                                  std::unique_ptr<NBRCpuMemory>* out,
                                  EncodedAudioInfo* info) {
  if (!TypeMatches() || out == nullptr || info == nullptr) {
    return -1;
  }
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
  const uint64_t bytes = OutputBytes(accumulator_.size(), frame);
  out->reset(new NBRCpuMemory(bytes));
  if ((*out)->mutable_data() == nullptr) {
    if (ShouldLogEncoderNoMemory(no_memory_count_)) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR) << "audio encoder stream out of memory";
    }
    ++no_memory_count_;
    return -1;
  }
  const uint64_t written = Convert(accumulator_.data(), accumulator_.size(),
                                   frame, (*out)->mutable_data());
  info->size = written;
  info->timestamp = first_timestamp_;
  info->is_speech = true;
  info->codec_type = config_.enc_codec_type;
  (*out)->set_size(written);
  accumulator_.clear();
  return 0;
}

NBRAudioEncoderG711Impl::NBRAudioEncoderG711Impl(
    const AudioEncoderConfig& config)
    : NBRAudioEncoderSimple(config) {
  if (TypeMatches()) {
    accumulator_.reserve(EncoderFrameSamples(config_));
  }
}

bool NBRAudioEncoderG711Impl::TypeMatches() const {
  return config_.enc_codec_type == kAudioCodecPcma ||
         config_.enc_codec_type == kAudioCodecPcmu;
}

uint64_t NBRAudioEncoderG711Impl::OutputBytes(size_t samples, size_t) const {
  return samples;
}

uint64_t NBRAudioEncoderG711Impl::Convert(const int16_t* samples,
                                          size_t count,
                                          size_t,
                                          uint8_t* out) const {
  if (config_.enc_codec_type == kAudioCodecPcma) {
    return G711EncodeALaw(samples, count, out);
  }
  return G711EncodeMuLaw(samples, count, out);
}

NBRAudioEncoderPcmImpl::NBRAudioEncoderPcmImpl(const AudioEncoderConfig& config)
    : NBRAudioEncoderSimple(config) {
  if (TypeMatches()) {
    accumulator_.reserve(EncoderFrameSamples(config_));
  }
}

bool NBRAudioEncoderPcmImpl::TypeMatches() const {
  return config_.enc_codec_type == kAudioCodecPcm;
}

uint64_t NBRAudioEncoderPcmImpl::OutputBytes(size_t, size_t frame) const {
  return frame * 2;
}

uint64_t NBRAudioEncoderPcmImpl::Convert(const int16_t* samples,
                                         size_t,
                                         size_t frame,
                                         uint8_t* out) const {
  // Only the first frame goes out; further accumulated samples are dropped.
  memcpy(out, samples, frame * 2);
  return frame * 2;
}

// G.711 decoder.

NBRAudioDecoderG711Impl::NBRAudioDecoderG711Impl(int codec_type,
                                                 int sample_rate,
                                                 int channels)
    : codec_type_(codec_type), sample_rate_(sample_rate), channels_(channels) {
  const int count = channels == 2 ? 2 : 1;
  for (int i = 0; i < count; ++i) {
    concealers_.push_back(std::make_unique<G711LossConcealer>());
    concealers_.back()->Reset();
  }
  RTC_LOG_M(LM_AUDIO, LS_INFO)
      << "Creat G711 decoder success,G711 type: " << codec_type_;
}

void NBRAudioDecoderG711Impl::Reset() {
  for (auto& c : concealers_) {
    c->Reset();
  }
}

int NBRAudioDecoderG711Impl::Decode(const uint8_t* payload,
                                    size_t size,
                                    DecodedAudio* out,
                                    bool,
                                    const int*,
                                    int) {
  if (size == 0 || payload == nullptr || out == nullptr ||
      out->samples == nullptr || channels_ <= 0) {
    return -1;
  }
  // Only what fits in the caller's buffer is decoded, counted and concealment
  // processed.
  const size_t fit = std::min<size_t>(size, static_cast<size_t>(out->room()));
  const int per_channel = static_cast<int>(fit / channels_);
  const size_t count = static_cast<size_t>(per_channel) * channels_;
  int16_t* dst = out->write_position();
  int16_t speech_type = 0;
  if (codec_type_ == kAudioCodecPcma) {
    G711DecodeALaw(payload, count, dst, &speech_type);
  } else {
    G711DecodeMuLaw(payload, count, dst, &speech_type);
  }
  out->Advance(static_cast<int64_t>(count));
  out->SetFormat(sample_rate_, channels_);
  out->is_cng = false;

  constexpr int kBlock = G711LossConcealer::kFrameSamples;
  const int blocks = per_channel / kBlock;
  if (blocks > 0) {
    if (channels_ == 1) {
      for (int b = 0; b < blocks; ++b) {
        concealers_[0]->AddGoodFrame(dst + b * kBlock);
      }
    } else if (channels_ == 2) {
      std::vector<int16_t> left(per_channel);
      std::vector<int16_t> right(per_channel);
      for (int i = 0; i < per_channel; ++i) {
        left[i] = dst[2 * i];
        right[i] = dst[2 * i + 1];
      }
      for (int b = 0; b < blocks; ++b) {
        concealers_[0]->AddGoodFrame(left.data() + b * kBlock);
        concealers_[1]->AddGoodFrame(right.data() + b * kBlock);
      }
      for (int i = 0; i < per_channel; ++i) {
        dst[2 * i] = left[i];
        dst[2 * i + 1] = right[i];
      }
    }
  }
  return per_channel;
}

int NBRAudioDecoderG711Impl::Conceal(DecodedAudio* out) {
  if (out == nullptr) {
    return -1;
  }
  constexpr int kBlock = G711LossConcealer::kFrameSamples;
  const int frame = sample_rate_ * frame_ms_ / 1000;
  const int block = sample_rate_ / 100;
  const int blocks = block > 0 ? frame / block : 0;
  const int ch = channels_ == 2 ? 2 : 1;
  for (int b = 0; b < blocks; ++b) {
    int16_t conceal[2][kBlock];
    for (int c = 0; c < ch; ++c) {
      concealers_[c]->ConcealFrame(conceal[c]);
    }
    const int room = out->room();
    int16_t* dst = out->write_position();
    const int n = std::min(room, kBlock * ch);
    if (dst != nullptr) {
      for (int i = 0; i < n; ++i) {
        dst[i] = ch == 1 ? conceal[0][i] : conceal[i & 1][i >> 1];
      }
    }
    out->Advance(dst != nullptr ? n : 0);
  }
  out->SetFormat(sample_rate_, channels_);
  out->is_cng = false;
  return frame;
}

bool NBRAudioDecoderG711Impl::ConcealmentIsSilent(
    const DecodedAudio* out) const {
  if (out == nullptr) {
    return false;
  }
  if (out->length <= 0 || out->is_cng || out->samples == nullptr) {
    return true;
  }
  for (int32_t i = 0; i < out->length; ++i) {
    if (out->samples[i] != 0) {
      return false;
    }
  }
  return true;
}

// PCM decoder.

NBRAudioDecoderPcmImpl::NBRAudioDecoderPcmImpl(int codec_type,
                                               int sample_rate,
                                               int channels)
    : codec_type_(codec_type), sample_rate_(sample_rate), channels_(channels) {}

int NBRAudioDecoderPcmImpl::Decode(const uint8_t* payload,
                                   size_t size,
                                   DecodedAudio* out,
                                   bool,
                                   const int*,
                                   int) {
  if (size == 0 || payload == nullptr || out == nullptr ||
      out->samples == nullptr || channels_ <= 0) {
    return -1;
  }
  const size_t samples = std::min<size_t>(size / 2, out->room());
  const int per_channel = static_cast<int>(samples / channels_);
  const size_t count = static_cast<size_t>(per_channel) * channels_;
  memcpy(out->write_position(), payload, count * 2);
  out->Advance(static_cast<int64_t>(count));
  out->SetFormat(sample_rate_, channels_);
  out->is_cng = false;
  return per_channel;
}

}  // namespace nbr
