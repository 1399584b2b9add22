#include "voice/base/int_float_channel_buffer.h"

#include "voice/base/sample_conversions.h"

namespace nimbra {

IntFloatChannelBuffer::IntFloatChannelBuffer(size_t frames,
                                             size_t channels,
                                             size_t bands)
    : ibuf_(frames, channels, bands), fbuf_(frames, channels, bands) {}

IntFloatChannelBuffer::~IntFloatChannelBuffer() = default;

ChannelBuffer<int16_t>* IntFloatChannelBuffer::ibuf() {
  RefreshInt();
  fvalid_ = false;
  return &ibuf_;
}

ChannelBuffer<float>* IntFloatChannelBuffer::fbuf() {
  RefreshFloat();
  ivalid_ = false;
  return &fbuf_;
}

const ChannelBuffer<int16_t>* IntFloatChannelBuffer::ibuf_const() const {
  RefreshInt();
  return &ibuf_;
}

const ChannelBuffer<float>* IntFloatChannelBuffer::fbuf_const() const {
  RefreshFloat();
  return &fbuf_;
}

size_t IntFloatChannelBuffer::num_frames() const {
  return ibuf_.FrameCount();
}

size_t IntFloatChannelBuffer::num_frames_per_band() const {
  return ibuf_.FramesPerBand();
}

size_t IntFloatChannelBuffer::num_channels() const {
  return ivalid_ ? ibuf_.ChannelCount() : fbuf_.ChannelCount();
}

void IntFloatChannelBuffer::set_num_channels(size_t channels) {
  ibuf_.SetChannelCount(channels);
  fbuf_.SetChannelCount(channels);
}

size_t IntFloatChannelBuffer::num_bands() const {
  return ibuf_.BandCount();
}

void IntFloatChannelBuffer::RefreshInt() const {
  if (ivalid_)
    return;
  const size_t channels = fbuf_.ChannelCount();
  ibuf_.SetChannelCount(channels);
  const float* const* src = fbuf_.ChannelsConst();
  int16_t* const* dst = ibuf_.Channels();
  for (size_t c = 0; c < channels; ++c)
    FloatS16ToS16(src[c], fbuf_.FrameCount(), dst[c]);
  ivalid_ = true;
}

void IntFloatChannelBuffer::RefreshFloat() const {
  if (fvalid_)
    return;
  const size_t channels = ibuf_.ChannelCount();
  fbuf_.SetChannelCount(channels);
  const int16_t* const* src = ibuf_.ChannelsConst();
  float* const* dst = fbuf_.Channels();
  for (size_t c = 0; c < channels; ++c) {
    for (size_t i = 0; i < ibuf_.FrameCount(); ++i)
      dst[c][i] = src[c][i];
  }
  fvalid_ = true;
}

}  // namespace nimbra
