// The audio converter calls over libavcodec (see audio_converter.h).
#include <string.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

#include "audio/codec/audio_converter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

namespace nbr {

namespace audio_converter_internal {

bool IsAacFormat(AudioFormatID id) {
  return id == kAudioFormatMPEG4AAC || id == kAudioFormatMPEG4AAC_HE ||
         id == kAudioFormatMPEG4AAC_HE_V2;
}

bool IsPcm16(const AudioStreamBasicDescription& d) {
  return d.mFormatID == kAudioFormatLinearPCM && d.mBitsPerChannel == 16 &&
         (d.mFormatFlags & kAudioFormatFlagIsSignedInteger) != 0;
}

int SamplingIndex(int rate) {
  static const int kRates[13] = {96000, 88200, 64000, 48000, 44100,
                                 32000, 24000, 22050, 16000, 12000,
                                 11025, 8000,  7350};
  for (int i = 0; i < 13; ++i) {
    if (kRates[i] == rate) {
      return i;
    }
  }
  return -1;
}

// AudioSpecificConfig of AAC-LC at `rate` with `channels`.
std::vector<uint8_t> LcSpecificConfig(int rate, int channels) {
  const int index = SamplingIndex(rate);
  if (index < 0) {
    return {};
  }
  const uint16_t bits =
      static_cast<uint16_t>((2 << 11) | (index << 7) | ((channels & 15) << 3));
  return {static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits & 0xFF)};
}

int16_t FloatToPcm16(float v) {
  const float s = std::lround(v * 32768.0f);
  return static_cast<int16_t>(std::min(32767.0f, std::max(-32768.0f, s)));
}

}  // namespace audio_converter_internal

struct OpaqueAudioConverter {
  bool encoder = false;
  AudioStreamBasicDescription pcm;
  AudioStreamBasicDescription aac;
  AVCodecContext* context = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int64_t bitrate = 0;
  uint32_t bitrate_mode = 0;
  uint32_t quality = 64;
  uint32_t layout_tag = 0;
  std::vector<uint8_t> cookie;  // decoder: the AudioSpecificConfig to use
  // Encoder: interleaved input samples waiting for a whole frame.
  // Decoder: decoded interleaved samples waiting to be handed out.
  std::deque<int16_t> fifo;
  int64_t pts = 0;

  int channels() const { return static_cast<int>(pcm.mChannelsPerFrame); }
  int rate() const { return static_cast<int>(pcm.mSampleRate); }

  void Close() {
    if (context) {
      avcodec_free_context(&context);
    }
    if (frame) {
      av_frame_free(&frame);
    }
    if (packet) {
      av_packet_free(&packet);
    }
  }

  OSStatus Open() {
    if (context) {
      return 0;
    }
    using namespace audio_converter_internal;  // NOLINT
    const AVCodec* codec = encoder ? avcodec_find_encoder_by_name("aac")
                                   : avcodec_find_decoder(AV_CODEC_ID_AAC);
    if (codec == nullptr) {
      return kAudioConverterErr_FormatNotSupported;
    }
    context = avcodec_alloc_context3(codec);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!context || !frame || !packet) {
      Close();
      return kAudioConverterErr_FormatNotSupported;
    }
    context->sample_rate = rate();
    av_channel_layout_default(&context->ch_layout, channels());
    std::vector<uint8_t> config;
    if (encoder) {
      context->sample_fmt = AV_SAMPLE_FMT_FLTP;
      context->bit_rate = bitrate > 0 ? bitrate : 64000 * channels();
      context->profile = FF_PROFILE_AAC_LOW;
      context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    } else {
      config = cookie;
      if (config.empty()) {
        // Without a cookie: AAC-LC at the core rate; HE streams are found
        // by the decoder's implicit SBR and PS detection.
        const int core =
            aac.mFormatID == kAudioFormatMPEG4AAC ? rate() : rate() / 2;
        config = LcSpecificConfig(core, channels());
      }
      if (!config.empty()) {
        context->extradata = static_cast<uint8_t*>(
            av_mallocz(config.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!context->extradata) {
          Close();
          return kAudioConverterErr_FormatNotSupported;
        }
        memcpy(context->extradata, config.data(), config.size());
        context->extradata_size = static_cast<int>(config.size());
      }
    }
    if (avcodec_open2(context, codec, nullptr) < 0) {
      Close();
      return kAudioConverterErr_FormatNotSupported;
    }
    return 0;
  }

  uint32_t FramesPerPacket() const {
    return aac.mFormatID == kAudioFormatMPEG4AAC ? 1024 : 2048;
  }
};

OSStatus AudioFormatGetProperty(uint32_t property,
                                uint32_t specifier_size,
                                const void* specifier,
                                uint32_t* size,
                                void* data) {
  (void)specifier_size;
  (void)specifier;
  if (property != kAudioFormatProperty_FormatInfo || size == nullptr ||
      data == nullptr || *size < sizeof(AudioStreamBasicDescription)) {
    return kAudioConverterErr_PropertyNotSupported;
  }
  auto* d = static_cast<AudioStreamBasicDescription*>(data);
  // Only AAC-LC can be encoded here; HE-AAC and HE-AAC v2 are refused.
  if (d->mFormatID != kAudioFormatMPEG4AAC ||
      audio_converter_internal::SamplingIndex(
          static_cast<int>(d->mSampleRate)) < 0 ||
      d->mChannelsPerFrame < 1 || d->mChannelsPerFrame > 2) {
    return kAudioConverterErr_FormatNotSupported;
  }
  d->mFramesPerPacket = 1024;
  d->mBytesPerPacket = 0;
  d->mBytesPerFrame = 0;
  d->mBitsPerChannel = 0;
  return 0;
}

OSStatus AudioConverterNew(const AudioStreamBasicDescription* source,
                           const AudioStreamBasicDescription* destination,
                           AudioConverterRef* converter) {
  using namespace audio_converter_internal;  // NOLINT
  if (!source || !destination || !converter) {
    return kAudioConverterErr_FormatNotSupported;
  }
  *converter = nullptr;
  auto c = new OpaqueAudioConverter();
  if (IsPcm16(*source) && IsAacFormat(destination->mFormatID)) {
    c->encoder = true;
    c->pcm = *source;
    c->aac = *destination;
    if (destination->mFormatID != kAudioFormatMPEG4AAC) {
      delete c;
      return kAudioConverterErr_FormatNotSupported;
    }
  } else if (IsAacFormat(source->mFormatID) && IsPcm16(*destination)) {
    c->pcm = *destination;
    c->aac = *source;
  } else {
    delete c;
    return kAudioConverterErr_FormatNotSupported;
  }
  if (c->channels() < 1 || c->channels() > 2 || SamplingIndex(c->rate()) < 0 ||
      c->aac.mSampleRate != c->pcm.mSampleRate) {
    delete c;
    return kAudioConverterErr_FormatNotSupported;
  }
  if (!c->encoder) {
    const OSStatus status = c->Open();
    if (status != 0) {
      delete c;
      return status;
    }
  }
  *converter = c;
  return 0;
}

OSStatus AudioConverterDispose(AudioConverterRef converter) {
  if (converter) {
    converter->Close();
    delete converter;
  }
  return 0;
}

OSStatus AudioConverterReset(AudioConverterRef converter) {
  if (!converter) {
    return kAudioConverterErr_PropertyNotSupported;
  }
  converter->fifo.clear();
  if (converter->context) {
    avcodec_flush_buffers(converter->context);
  }
  return 0;
}

namespace audio_converter_internal {

// Applicable encode bit rates of the stand-in (ours), per channel count.
const AudioValueRange kMonoRates[2] = {{12000, 64000}, {80000, 160000}};
const AudioValueRange kStereoRates[2] = {{24000, 128000}, {160000, 320000}};

}  // namespace audio_converter_internal

OSStatus AudioConverterGetPropertyInfo(AudioConverterRef converter,
                                       AudioConverterPropertyID property,
                                       uint32_t* size,
                                       bool* writable) {
  if (!converter || !size) {
    return kAudioConverterErr_PropertyNotSupported;
  }
  if (writable) {
    *writable = false;
  }
  switch (property) {
    case kAudioConverterCompressionMagicCookie: {
      if (!converter->encoder) {
        return kAudioConverterErr_PropertyNotSupported;
      }
      const OSStatus status = converter->Open();
      if (status != 0) {
        return status;
      }
      *size = static_cast<uint32_t>(converter->context->extradata_size);
      return 0;
    }
    case kAudioConverterApplicableEncodeBitRates:
      *size = sizeof(audio_converter_internal::kMonoRates);
      return converter->encoder ? 0 : kAudioConverterErr_PropertyNotSupported;
    default:
      *size = 4;
      return 0;
  }
}

OSStatus AudioConverterGetProperty(AudioConverterRef converter,
                                   AudioConverterPropertyID property,
                                   uint32_t* size,
                                   void* data) {
  using namespace audio_converter_internal;  // NOLINT
  if (!converter || !size || !data) {
    return kAudioConverterErr_PropertyNotSupported;
  }
  switch (property) {
    case kAudioConverterCompressionMagicCookie: {
      if (!converter->encoder) {
        return kAudioConverterErr_PropertyNotSupported;
      }
      const OSStatus status = converter->Open();
      if (status != 0) {
        return status;
      }
      const uint32_t n =
          static_cast<uint32_t>(converter->context->extradata_size);
      if (*size < n) {
        return kAudioConverterErr_BadPropertySize;
      }
      memcpy(data, converter->context->extradata, n);
      *size = n;
      return 0;
    }
    case kAudioConverterCurrentInputStreamDescription:
    case kAudioConverterCurrentOutputStreamDescription: {
      if (*size < sizeof(AudioStreamBasicDescription)) {
        return kAudioConverterErr_BadPropertySize;
      }
      const bool aac_side =
          (property == kAudioConverterCurrentOutputStreamDescription) ==
          converter->encoder;
      AudioStreamBasicDescription d =
          aac_side ? converter->aac : converter->pcm;
      if (aac_side) {
        d.mFramesPerPacket = converter->FramesPerPacket();
      }
      memcpy(data, &d, sizeof(d));
      *size = sizeof(d);
      return 0;
    }
    case kAudioConverterApplicableEncodeBitRates: {
      if (!converter->encoder || *size < sizeof(kMonoRates)) {
        return kAudioConverterErr_PropertyNotSupported;
      }
      memcpy(data, converter->channels() == 1 ? kMonoRates : kStereoRates,
             sizeof(kMonoRates));
      *size = sizeof(kMonoRates);
      return 0;
    }
    case kAudioConverterPropertyMaximumOutputPacketSize: {
      if (*size < 4) {
        return kAudioConverterErr_BadPropertySize;
      }
      const uint32_t bytes =
          768u * static_cast<uint32_t>(converter->channels());
      memcpy(data, &bytes, 4);
      *size = 4;
      return 0;
    }
    case kAudioConverterEncodeBitRate: {
      const uint32_t b = static_cast<uint32_t>(converter->bitrate);
      memcpy(data, &b, std::min<uint32_t>(*size, 4));
      return 0;
    }
    case kAudioConverterCodecQuality:
      memcpy(data, &converter->quality, std::min<uint32_t>(*size, 4));
      return 0;
    default:
      return kAudioConverterErr_PropertyNotSupported;
  }
}

OSStatus AudioConverterSetProperty(AudioConverterRef converter,
                                   AudioConverterPropertyID property,
                                   uint32_t size,
                                   const void* data) {
  if (!converter || !data) {
    return kAudioConverterErr_PropertyNotSupported;
  }
  uint32_t value = 0;
  if (size >= 4) {
    memcpy(&value, data, 4);
  }
  switch (property) {
    case kAudioCodecPropertyBitRateControlMode:
      if (!converter->encoder || size < 4 || value > 3) {
        return kAudioConverterErr_PropertyNotSupported;
      }
      converter->bitrate_mode = value;
      return 0;
    case kAudioConverterEncodeBitRate:
      if (!converter->encoder || size < 4) {
        return kAudioConverterErr_PropertyNotSupported;
      }
      converter->bitrate = value;
      if (converter->context) {
        // The encoder takes a new bitrate when it is opened again.
        converter->Close();
      }
      return 0;
    case kAudioConverterCodecQuality:
      if (!converter->encoder || size < 4 || value > 127) {
        return kAudioConverterErr_PropertyNotSupported;
      }
      converter->quality = value;
      return 0;
    case kAudioConverterOutputChannelLayout: {
      if (!converter->encoder || size < sizeof(AudioChannelLayout)) {
        return kAudioConverterErr_BadPropertySize;
      }
      const uint32_t wanted = converter->channels() == 1
                                  ? kAudioChannelLayoutTag_Mono
                                  : kAudioChannelLayoutTag_Stereo;
      if (value != wanted) {
        return kAudioConverterErr_FormatNotSupported;
      }
      converter->layout_tag = value;
      return 0;
    }
    case kAudioConverterDecompressionMagicCookie: {
      if (converter->encoder || size == 0 || size > 64) {
        return kAudioConverterErr_PropertyNotSupported;
      }
      const uint8_t* bytes = static_cast<const uint8_t*>(data);
      converter->cookie.assign(bytes, bytes + size);
      converter->Close();
      return converter->Open();
    }
    default:
      return kAudioConverterErr_PropertyNotSupported;
  }
}

namespace audio_converter_internal {

OSStatus FillEncoder(AudioConverterRef c,
                     AudioConverterComplexInputDataProc proc,
                     void* user,
                     uint32_t* packets,
                     AudioBufferList* output,
                     AudioStreamPacketDescription* descriptions) {
  const int ch = c->channels();
  const size_t frame_samples = 1024 * static_cast<size_t>(ch);
  OSStatus input_status = 0;
  while (c->fifo.size() < frame_samples) {
    uint32_t n = 1024;
    AudioBufferList in;
    in.mBuffers[0].mNumberChannels = static_cast<uint32_t>(ch);
    input_status = proc(c, &n, &in, nullptr, user);
    if (n == 0 || in.mBuffers[0].mData == nullptr) {
      break;
    }
    const int16_t* s = static_cast<const int16_t*>(in.mBuffers[0].mData);
    const size_t count = std::min<size_t>(in.mBuffers[0].mDataByteSize / 2,
                                          n * static_cast<size_t>(ch));
    c->fifo.insert(c->fifo.end(), s, s + count);
  }
  *packets = 0;
  if (c->fifo.size() < frame_samples) {
    return input_status;
  }
  c->frame->nb_samples = 1024;
  c->frame->format = AV_SAMPLE_FMT_FLTP;
  c->frame->sample_rate = c->rate();
  av_channel_layout_copy(&c->frame->ch_layout, &c->context->ch_layout);
  if (av_frame_get_buffer(c->frame, 0) < 0) {
    return kAudioConverterErr_InvalidInputSize;
  }
  for (int i = 0; i < 1024; ++i) {
    for (int k = 0; k < ch; ++k) {
      reinterpret_cast<float*>(c->frame->data[k])[i] =
          c->fifo[static_cast<size_t>(i) * ch + k] / 32768.0f;
    }
  }
  c->fifo.erase(c->fifo.begin(), c->fifo.begin() + frame_samples);
  c->frame->pts = c->pts;
  c->pts += 1024;
  int r = avcodec_send_frame(c->context, c->frame);
  av_frame_unref(c->frame);
  if (r < 0) {
    return kAudioConverterErr_InvalidInputSize;
  }
  r = avcodec_receive_packet(c->context, c->packet);
  if (r == AVERROR(EAGAIN)) {
    return 0;  // priming: no packet yet
  }
  if (r < 0) {
    return kAudioConverterErr_InvalidInputSize;
  }
  AudioBuffer& out = output->mBuffers[0];
  if (static_cast<uint32_t>(c->packet->size) > out.mDataByteSize ||
      out.mData == nullptr) {
    av_packet_unref(c->packet);
    return kAudioConverterErr_BadPropertySize;
  }
  memcpy(out.mData, c->packet->data, c->packet->size);
  out.mDataByteSize = static_cast<uint32_t>(c->packet->size);
  if (descriptions) {
    descriptions[0].mStartOffset = 0;
    descriptions[0].mVariableFramesInPacket = 0;
    descriptions[0].mDataByteSize = static_cast<uint32_t>(c->packet->size);
  }
  av_packet_unref(c->packet);
  *packets = 1;
  return 0;
}

void PushDecodedFrame(AudioConverterRef c, const AVFrame* f) {
  const int want = c->channels();
  const int have = f->ch_layout.nb_channels;
  if (have < 1 || f->format != AV_SAMPLE_FMT_FLTP) {
    return;
  }
  for (int i = 0; i < f->nb_samples; ++i) {
    for (int k = 0; k < want; ++k) {
      float v;
      if (have == want) {
        v = reinterpret_cast<const float*>(f->data[k])[i];
      } else if (have > want) {  // stereo to mono
        v = 0.5f * (reinterpret_cast<const float*>(f->data[0])[i] +
                    reinterpret_cast<const float*>(f->data[1])[i]);
      } else {  // mono to stereo
        v = reinterpret_cast<const float*>(f->data[0])[i];
      }
      c->fifo.push_back(FloatToPcm16(v));
    }
  }
}

OSStatus FillDecoder(AudioConverterRef c,
                     AudioConverterComplexInputDataProc proc,
                     void* user,
                     uint32_t* packets,
                     AudioBufferList* output) {
  const int ch = c->channels();
  AudioBuffer& out = output->mBuffers[0];
  const size_t wanted = std::min<size_t>(*packets * static_cast<size_t>(ch),
                                         out.mDataByteSize / 2);
  OSStatus input_status = 0;
  while (c->fifo.size() < wanted) {
    uint32_t n = 1;
    AudioBufferList in;
    AudioStreamPacketDescription* desc = nullptr;
    input_status = proc(c, &n, &in, &desc, user);
    if (n == 0 || in.mBuffers[0].mData == nullptr) {
      break;
    }
    const uint32_t size =
        desc ? desc[0].mDataByteSize : in.mBuffers[0].mDataByteSize;
    if (size == 0 || size > in.mBuffers[0].mDataByteSize) {
      break;
    }
    std::vector<uint8_t> bytes(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    memcpy(bytes.data(), in.mBuffers[0].mData, size);
    c->packet->data = bytes.data();
    c->packet->size = static_cast<int>(size);
    const int r = avcodec_send_packet(c->context, c->packet);
    c->packet->data = nullptr;
    c->packet->size = 0;
    if (r < 0) {
      input_status = kAudioConverterErr_DecodeFailed;
      break;
    }
    while (avcodec_receive_frame(c->context, c->frame) == 0) {
      PushDecodedFrame(c, c->frame);
      av_frame_unref(c->frame);
    }
  }
  if (c->fifo.size() < wanted || wanted == 0) {
    *packets = 0;
    return input_status != 0 ? input_status : kAudioConverterErr_DecodeFailed;
  }
  int16_t* dst = static_cast<int16_t*>(out.mData);
  std::copy(c->fifo.begin(), c->fifo.begin() + wanted, dst);
  c->fifo.erase(c->fifo.begin(), c->fifo.begin() + wanted);
  *packets = static_cast<uint32_t>(wanted / ch);
  out.mDataByteSize = static_cast<uint32_t>(wanted * 2);
  return 0;
}

}  // namespace audio_converter_internal

OSStatus AudioConverterFillComplexBuffer(
    AudioConverterRef converter,
    AudioConverterComplexInputDataProc input_proc,
    void* user_data,
    uint32_t* output_packets,
    AudioBufferList* output,
    AudioStreamPacketDescription* output_descriptions) {
  if (!converter || !input_proc || !output_packets || !output ||
      output->mNumberBuffers < 1) {
    return kAudioConverterErr_InvalidInputSize;
  }
  const OSStatus status = converter->Open();
  if (status != 0) {
    *output_packets = 0;
    return status;
  }
  if (converter->encoder) {
    return audio_converter_internal::FillEncoder(converter, input_proc,
                                                 user_data, output_packets,
                                                 output, output_descriptions);
  }
  return audio_converter_internal::FillDecoder(converter, input_proc, user_data,
                                               output_packets, output);
}

}  // namespace nbr
