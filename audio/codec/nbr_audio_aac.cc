#include "audio/codec/nbr_audio_aac.h"

#include <string.h>

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

namespace aac_wrapper_internal {

AudioFormatID DecoderFormat(int object_type) {
  if (object_type == kAacObjectLc) {
    return kAudioFormatMPEG4AAC;
  }
  return object_type == kAacObjectHeV2 ? kAudioFormatMPEG4AAC_HE_V2
                                       : kAudioFormatMPEG4AAC_HE;
}

AudioFormatID EncoderFormat(int object_type) {
  if (object_type == kAacObjectHe) {
    return kAudioFormatMPEG4AAC_HE;
  }
  return object_type == kAacObjectHeV2 ? kAudioFormatMPEG4AAC_HE_V2
                                       : kAudioFormatMPEG4AAC;
}

AudioStreamBasicDescription PcmDescription(int rate, int channels) {
  AudioStreamBasicDescription d;
  d.mSampleRate = rate;
  d.mFormatID = kAudioFormatLinearPCM;
  d.mFormatFlags = kAudioFormatFlagIsSignedInteger | kAudioFormatFlagIsPacked;
  d.mBytesPerPacket = d.mBytesPerFrame = 2 * static_cast<uint32_t>(channels);
  d.mFramesPerPacket = 1;
  d.mChannelsPerFrame = static_cast<uint32_t>(channels);
  d.mBitsPerChannel = 16;
  return d;
}

AudioStreamBasicDescription AacDescription(int rate,
                                           AudioFormatID format,
                                           int channels) {
  AudioStreamBasicDescription d;
  d.mSampleRate = rate;
  d.mFormatID = format;
  d.mChannelsPerFrame = static_cast<uint32_t>(channels);
  return d;
}

int AdtsSamplingIndex(int rate) {
  static const int kRates[13] = {96000, 88200, 64000, 48000, 44100,
                                 32000, 24000, 22050, 16000, 12000,
                                 11025, 8000,  7350};
  for (int i = 0; i < 13; ++i) {
    if (kRates[i] == rate) {
      return i;
    }
  }
  return 15;  // escape value: no standard index
}

}  // namespace aac_wrapper_internal

void WriteAdtsHeader(int sample_rate,
                     int channels,
                     int aac_object_type,
                     size_t payload,
                     uint8_t* out) {
  // HE streams are signalled implicitly through their core rate.
  const bool he =
      aac_object_type == kAacObjectHe || aac_object_type == kAacObjectHeV2;
  const int index = aac_wrapper_internal::AdtsSamplingIndex(he ? sample_rate / 2
                                                               : sample_rate);
  const size_t length = payload + 7;
  out[0] = 0xFF;
  out[1] = 0xF1;
  out[2] =
      static_cast<uint8_t>((1 << 6) | (index << 2) | ((channels >> 2) & 1));
  out[3] = static_cast<uint8_t>(((channels & 3) << 6) | ((length >> 11) & 3));
  out[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
  out[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
  out[6] = 0xFC;
}

// Encoder.

NBRAudioEncoderAacImpl::NBRAudioEncoderAacImpl(const AudioEncoderConfig& config)
    : config_(config) {
  if (!ResetEncoder()) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "creat atx-aac encoder failed, aac profile: "
        << config_.aac_object_type;
  }
  const int64_t bytes =
      static_cast<int64_t>(std::max(config_.frame_samples, 0)) *
      std::max(config_.enc_channel_num, 0) * 2 * 4;
  ring_.assign(static_cast<size_t>(std::min<int64_t>(bytes, 1 << 24)), 0);
}

NBRAudioEncoderAacImpl::~NBRAudioEncoderAacImpl() {
  DisposeConverter();
}

void NBRAudioEncoderAacImpl::DisposeConverter() {
  if (converter_) {
    AudioConverterDispose(converter_);
    converter_ = nullptr;
  }
}

void NBRAudioEncoderAacImpl::ClearRing() {
  std::fill(ring_.begin(), ring_.end(), 0);
  read_ = write_ = 0;
}

uint32_t NBRAudioEncoderAacImpl::ring_filled_bytes() const {
  if (ring_.empty()) {
    return 0;
  }
  const uint32_t size = static_cast<uint32_t>(ring_.size());
  return (size + write_ - read_) % size;
}

uint32_t NBRAudioEncoderAacImpl::quality_for_testing() const {
  uint32_t quality = 0;
  uint32_t size = 4;
  if (converter_) {
    AudioConverterGetProperty(converter_, kAudioConverterCodecQuality, &size,
                              &quality);
  }
  return quality;
}

bool NBRAudioEncoderAacImpl::ResetEncoder() {
  using namespace aac_wrapper_internal;  // NOLINT
  if (!IsValidEncoderConfig(config_)) {
    return false;
  }
  DisposeConverter();
  const AudioStreamBasicDescription pcm =
      PcmDescription(config_.enc_sample_rate, config_.enc_channel_num);
  AudioStreamBasicDescription aac = AacDescription(
      config_.enc_sample_rate, EncoderFormat(config_.aac_object_type),
      config_.enc_channel_num);
  uint32_t size = sizeof(aac);
  if (AudioFormatGetProperty(kAudioFormatProperty_FormatInfo, 0, nullptr, &size,
                             &aac) != 0) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "AudioToolBox UnSupprot Encode froamt, type: "
        << config_.enc_codec_type;
    return false;
  }
  const OSStatus status = AudioConverterNew(&pcm, &aac, &converter_);
  if (status != 0 || converter_ == nullptr) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "AudioToolBox creat aac encoder error,error code: " << status;
    converter_ = nullptr;
    return false;
  }
  if (!SetBitrate(config_.enc_bitrate) ||
      !SetComplexity(config_.enc_complexy)) {
    DisposeConverter();
    return false;
  }
  AudioChannelLayout layout;
  layout.mChannelLayoutTag = config_.enc_channel_num == 1
                                 ? kAudioChannelLayoutTag_Mono
                                 : kAudioChannelLayoutTag_Stereo;
  if (AudioConverterSetProperty(converter_, kAudioConverterOutputChannelLayout,
                                sizeof(layout), &layout) != 0) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "AudioToolBox set output channel mode error";
    return false;
  }
  uint32_t max_bytes = 0;
  size = sizeof(max_bytes);
  AudioConverterGetProperty(converter_,
                            kAudioConverterPropertyMaximumOutputPacketSize,
                            &size, &max_bytes);
  max_packet_bytes_ = max_bytes == 0 ? 51200 : max_bytes;
  AudioStreamBasicDescription current;
  size = sizeof(current);
  if (AudioConverterGetProperty(converter_,
                                kAudioConverterCurrentOutputStreamDescription,
                                &size, &current) == 0 &&
      current.mFramesPerPacket != 0) {
    config_.frame_samples = static_cast<int32_t>(current.mFramesPerPacket);
    started_ = false;
    last_timestamp_ = 0;
    output_timestamp_ = 0;
    RTC_LOG_M(LM_AUDIO, LS_INFO)
        << "aac input length: " << current.mFramesPerPacket
        << ", max encoded bytes: " << max_packet_bytes_;
    return true;
  }
  DisposeConverter();
  return false;
}

bool NBRAudioEncoderAacImpl::SetBitrate(int bps) {
  if (bps < 0 || converter_ == nullptr) {
    return false;
  }
  const uint32_t mode = 0;  // constant bit rate
  OSStatus status = AudioConverterSetProperty(
      converter_, kAudioCodecPropertyBitRateControlMode, sizeof(mode), &mode);
  if (status != 0) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "atx aac encoder set bitrate mode error: " << status;
    return false;
  }
  double candidate = bps;
  uint32_t size = 0;
  if (AudioConverterGetPropertyInfo(converter_,
                                    kAudioConverterApplicableEncodeBitRates,
                                    &size, nullptr) == 0 &&
      size >= sizeof(AudioValueRange)) {
    std::vector<AudioValueRange> ranges(size / sizeof(AudioValueRange));
    if (AudioConverterGetProperty(converter_,
                                  kAudioConverterApplicableEncodeBitRates,
                                  &size, ranges.data()) == 0) {
      ranges.resize(size / sizeof(AudioValueRange));
      for (const AudioValueRange& r : ranges) {
        if (bps >= r.mMinimum && bps <= r.mMaximum) {
          candidate = bps;
          break;
        }
        if (bps > r.mMaximum) {
          candidate = r.mMaximum;
          continue;
        }
        candidate = r.mMinimum;
        break;
      }
    }
  }
  const int chosen = static_cast<int>(candidate);
  if (chosen != bps) {
    RTC_LOG_M(LM_AUDIO, LS_WARNING)
        << "atx-aac config Bitrate config not allowed; changing from " << bps
        << " to " << chosen;
  }
  config_.enc_bitrate = chosen;
  const uint32_t value = static_cast<uint32_t>(chosen);
  AudioConverterSetProperty(converter_, kAudioConverterEncodeBitRate,
                            sizeof(value), &value);
  return true;
}

bool NBRAudioEncoderAacImpl::SetComplexity(int complexity) {
  if (converter_ == nullptr) {
    return false;
  }
  uint32_t quality = 0;
  if (complexity != 0) {
    const int v = complexity * 10;
    quality = v <= 25 ? 32 : v <= 50 ? 64 : v <= 75 ? 96 : 127;
  }
  const OSStatus status = AudioConverterSetProperty(
      converter_, kAudioConverterCodecQuality, sizeof(quality), &quality);
  if (status != 0) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "AudioToolBox aac encoder set_comlexity failed, error code: "
        << status;
    return false;
  }
  return true;
}

OSStatus NBRAudioEncoderAacImpl::SupplyInput(
    AudioConverterRef,
    uint32_t* packets,
    AudioBufferList* data,
    AudioStreamPacketDescription** descriptions,
    void* user) {
  auto* self = static_cast<NBRAudioEncoderAacImpl*>(user);
  const uint32_t frame_bytes =
      static_cast<uint32_t>(self->config_.frame_samples) *
      static_cast<uint32_t>(self->config_.enc_channel_num) * 2;
  if (descriptions) {
    *descriptions = nullptr;
  }
  if (self->ring_filled_bytes() < frame_bytes || frame_bytes == 0) {
    *packets = 0;
    return 1;
  }
  *packets = std::min<uint32_t>(
      *packets, static_cast<uint32_t>(self->config_.frame_samples));
  data->mNumberBuffers = 1;
  data->mBuffers[0].mNumberChannels =
      static_cast<uint32_t>(self->config_.enc_channel_num);
  data->mBuffers[0].mDataByteSize = frame_bytes;
  data->mBuffers[0].mData = self->ring_.data() + self->read_;
  self->read_ = (self->read_ + frame_bytes) % self->ring_.size();
  return 0;
}

int NBRAudioEncoderAacImpl::Encode(uint32_t timestamp,
                                   const int16_t* pcm,
                                   size_t sample_count,
                                   std::unique_ptr<NBRCpuMemory>* out,
                                   EncodedAudioInfo* info) {
  if (converter_ == nullptr || ring_.empty() || out == nullptr ||
      info == nullptr || pcm == nullptr) {
    return -1;
  }
  const int ch = std::max(config_.enc_channel_num, 1);
  const bool he = config_.aac_object_type == kAacObjectHe ||
                  config_.aac_object_type == kAacObjectHeV2;
  const uint32_t per_channel = static_cast<uint32_t>(sample_count / ch);
  if (!started_ || timestamp != last_timestamp_ + per_channel) {
    ClearRing();
    output_timestamp_ = he ? timestamp / 2 : timestamp;
    started_ = true;
  }
  last_timestamp_ = timestamp;
  const uint32_t size = static_cast<uint32_t>(ring_.size());
  const uint64_t bytes = static_cast<uint64_t>(sample_count) * 2;
  // A block that would overtake the read position is refused untouched.
  if (ring_filled_bytes() + bytes >= size) {
    return -1;
  }
  const uint8_t* src = reinterpret_cast<const uint8_t*>(pcm);
  for (uint64_t i = 0; i < bytes;) {
    const uint32_t chunk =
        static_cast<uint32_t>(std::min<uint64_t>(bytes - i, size - write_));
    memcpy(ring_.data() + write_, src + i, chunk);
    write_ = (write_ + chunk) % size;
    i += chunk;
  }
  const uint32_t frame_bytes =
      static_cast<uint32_t>(config_.frame_samples) * ch * 2;
  if (ring_filled_bytes() < frame_bytes) {
    return 0;
  }
  const bool adts = config_.aac_transport == 1;
  const uint32_t offset = adts ? 7 : 0;
  out->reset(new NBRCpuMemory(max_packet_bytes_ + offset));
  if ((*out)->mutable_data() == nullptr) {
    if (ShouldLogEncoderNoMemory(no_memory_count_)) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR) << "audio encoder stream out of memory";
    }
    ++no_memory_count_;
    return -1;
  }
  AudioBufferList list;
  list.mNumberBuffers = 1;
  list.mBuffers[0].mNumberChannels = static_cast<uint32_t>(ch);
  list.mBuffers[0].mDataByteSize = max_packet_bytes_;
  list.mBuffers[0].mData = (*out)->mutable_data() + offset;
  AudioStreamPacketDescription description;
  uint32_t packets = 1;
  const OSStatus status = AudioConverterFillComplexBuffer(
      converter_, &NBRAudioEncoderAacImpl::SupplyInput, this, &packets, &list,
      &description);
  if (status >= 2 || status < 0) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "atx-aac encode error, error code: " << status;
    return -1;
  }
  if (packets == 0) {
    return 0;
  }
  uint64_t packet_size = description.mDataByteSize;
  if (adts) {
    WriteAdtsHeader(config_.enc_sample_rate, ch, config_.aac_object_type,
                    packet_size, (*out)->mutable_data());
    packet_size += 7;
  }
  info->size = packet_size;
  info->timestamp = output_timestamp_;
  info->is_speech = true;
  info->codec_type = config_.enc_codec_type;
  (*out)->set_size(packet_size);
  output_timestamp_ += he ? static_cast<uint32_t>(config_.frame_samples) / 2
                          : static_cast<uint32_t>(config_.frame_samples);
  return 0;
}

// Decoder.

int NBRAudioDecoderAacImpl::ConcealChunkFor(int frames_per_packet,
                                            int sample_rate,
                                            int frame_ms) {
  int chunk = sample_rate / 100;
  if (frames_per_packet <= 0) {
    return chunk;
  }
  const int64_t n = static_cast<int64_t>(sample_rate) * frame_ms;
  if (frames_per_packet % 512 == 0) {
    chunk = n <= 512999 ? 512 : n <= 1024999 ? 1024 : 2048;
  }
  if (frames_per_packet % 480 == 0) {
    chunk = n <= 480999 ? 480 : n <= 960999 ? 960 : 1920;
  }
  return chunk;
}

NBRAudioDecoderAacImpl::NBRAudioDecoderAacImpl(const AudioCodecFormat& format)
    : format_(format),
      conceal_chunk_(format.sample_rate / 100),
      expand_(std::make_unique<ExpandInterface>(format.sample_rate,
                                                format.channels)) {
  using namespace aac_wrapper_internal;  // NOLINT
  const AudioStreamBasicDescription pcm =
      PcmDescription(format_.sample_rate, format_.channels);
  const AudioStreamBasicDescription aac =
      AacDescription(format_.sample_rate,
                     DecoderFormat(format_.aac_object_type), format_.channels);
  OSStatus status = AudioConverterNew(&aac, &pcm, &converter_);
  if (status != 0) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "creat atx aac decoder error, error code: " << status;
    converter_ = nullptr;
    return;
  }
  AudioConverterRef temp = nullptr;
  if (AudioConverterNew(&pcm, &aac, &temp) == 0 && temp) {
    uint32_t size = 0;
    if (AudioConverterGetPropertyInfo(
            temp, kAudioConverterCompressionMagicCookie, &size, nullptr) == 0 &&
        size > 0) {
      cookie_.resize(size);
      if (AudioConverterGetProperty(temp, kAudioConverterCompressionMagicCookie,
                                    &size, cookie_.data()) != 0) {
        cookie_.clear();
      } else {
        cookie_.resize(size);
      }
    }
    AudioConverterDispose(temp);
  }
  if (!cookie_.empty()) {
    status = AudioConverterSetProperty(
        converter_, kAudioConverterDecompressionMagicCookie,
        static_cast<uint32_t>(cookie_.size()), cookie_.data());
    if (status != 0) {
      RTC_LOG_M(LM_AUDIO, LS_ERROR)
          << "atx decoder set magic cookie error: " << status;
      AudioConverterDispose(converter_);
      converter_ = nullptr;
      const AudioStreamBasicDescription lc = AacDescription(
          format_.sample_rate, kAudioFormatMPEG4AAC, format_.channels);
      if (AudioConverterNew(&lc, &pcm, &converter_) != 0) {
        converter_ = nullptr;
      }
    }
  } else {
    RTC_LOG_M(LM_AUDIO, LS_WARNING) << "atx decoder get magic cookie error: ";
  }
  if (converter_ == nullptr) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR) << "creat atx aac decoder failed";
    return;
  }
  AudioStreamBasicDescription input;
  uint32_t size = sizeof(input);
  if (AudioConverterGetProperty(converter_,
                                kAudioConverterCurrentInputStreamDescription,
                                &size, &input) == 0) {
    frames_per_packet_ = static_cast<int>(input.mFramesPerPacket);
    conceal_chunk_ =
        ConcealChunkFor(frames_per_packet_, format_.sample_rate, frame_ms_);
  }
}

NBRAudioDecoderAacImpl::~NBRAudioDecoderAacImpl() {
  if (converter_) {
    AudioConverterDispose(converter_);
  }
}

void NBRAudioDecoderAacImpl::Reset() {
  if (converter_) {
    AudioConverterReset(converter_);
  }
}

void NBRAudioDecoderAacImpl::set_frame_duration_ms(int ms) {
  frame_ms_ = ms;
  conceal_chunk_ =
      ConcealChunkFor(frames_per_packet_, format_.sample_rate, frame_ms_);
}

namespace aac_wrapper_internal {

// Lets the interface conceal `n` samples per channel at the output's write
// position, keeping only what fits in its free room.
void ConcealInto(ExpandInterface* expand, DecodedAudio* out, int n, int ch) {
  if (n <= 0 || ch <= 0) {
    return;
  }
  const int64_t total = static_cast<int64_t>(n) * ch;
  if (out->samples != nullptr && out->room() >= total) {
    expand->Conceal(out->write_position(), n);
  } else {
    std::vector<int16_t> temp(static_cast<size_t>(total));
    expand->Conceal(temp.data(), n);
    if (out->samples != nullptr && out->room() > 0) {
      memcpy(out->write_position(), temp.data(),
             sizeof(int16_t) * static_cast<size_t>(out->room()));
    }
  }
  out->Advance(total);
}

}  // namespace aac_wrapper_internal

OSStatus NBRAudioDecoderAacImpl::SupplyPacket(
    AudioConverterRef,
    uint32_t* packets,
    AudioBufferList* data,
    AudioStreamPacketDescription** descriptions,
    void* user) {
  auto* self = static_cast<NBRAudioDecoderAacImpl*>(user);
  if (self->packet_given_ || self->packet_ == nullptr) {
    *packets = 0;
    return 100;
  }
  *packets = 1;
  data->mNumberBuffers = 1;
  data->mBuffers[0].mNumberChannels =
      static_cast<uint32_t>(self->format_.channels);
  data->mBuffers[0].mDataByteSize = self->packet_size_;
  data->mBuffers[0].mData = const_cast<uint8_t*>(self->packet_);
  self->packet_description_.mStartOffset = 0;
  self->packet_description_.mVariableFramesInPacket = 0;
  self->packet_description_.mDataByteSize = self->packet_size_;
  if (descriptions) {
    *descriptions = &self->packet_description_;
  }
  self->packet_given_ = true;
  return 0;
}

int NBRAudioDecoderAacImpl::Decode(const uint8_t* payload,
                                   size_t size,
                                   DecodedAudio* out,
                                   bool,
                                   const int*,
                                   int) {
  if (converter_ == nullptr || out == nullptr) {
    return -1;
  }
  const int ch = std::max(format_.channels, 1);
  if (conceal_pending) {
    conceal_pending = false;
    AudioConverterReset(converter_);
    if (format_.aac_object_type == kAacObjectHe ||
        format_.aac_object_type == kAacObjectHeV2) {
      aac_wrapper_internal::ConcealInto(expand_.get(), out, 1024, ch);
    }
  }
  const int32_t start = out->length;
  packet_ = payload;
  packet_size_ = static_cast<uint32_t>(std::min<size_t>(size, 1 << 20));
  packet_given_ = false;
  OSStatus status = 0;
  while (out->samples != nullptr && out->room() >= ch * 128) {
    AudioBufferList list;
    list.mNumberBuffers = 1;
    list.mBuffers[0].mNumberChannels = static_cast<uint32_t>(ch);
    list.mBuffers[0].mDataByteSize = static_cast<uint32_t>(ch * 256);
    list.mBuffers[0].mData = out->write_position();
    uint32_t frames = 128;
    status = AudioConverterFillComplexBuffer(
        converter_, &NBRAudioDecoderAacImpl::SupplyPacket, this, &frames, &list,
        nullptr);
    output_timestamp_ = input_timestamp;
    if (status != 0) {
      break;
    }
    out->SetFormat(format_.sample_rate, format_.channels);
    out->Advance(static_cast<int64_t>(ch) * 128);
  }
  packet_ = nullptr;
  int result;
  if (out->length == start) {
    RTC_LOG_M(LM_AUDIO, LS_ERROR)
        << "atx aac decode error, error code: " << status;
    out->SetFormat(format_.sample_rate, format_.channels);
    // Nothing was decoded: the packet's samples are concealed rather than
    // handed on as good audio.
    aac_wrapper_internal::ConcealInto(expand_.get(), out, frames_per_packet_,
                                      ch);
    result = frames_per_packet_;
  } else {
    result = (out->length - start) / ch;
    out->is_cng = false;
    expand_->AddGoodData(out->samples + start, result * ch);
  }
  if (frames_per_packet_ == 0) {
    frames_per_packet_ = result;
    conceal_chunk_ =
        ConcealChunkFor(frames_per_packet_, format_.sample_rate, frame_ms_);
  }
  return result;
}

int NBRAudioDecoderAacImpl::Conceal(DecodedAudio* out) {
  if (out == nullptr) {
    return -1;
  }
  conceal_pending = true;
  aac_wrapper_internal::ConcealInto(expand_.get(), out, conceal_chunk_,
                                    std::max(format_.channels, 1));
  out->SetFormat(format_.sample_rate, format_.channels);
  out->is_cng = false;
  return 0;
}

}  // namespace nbr
