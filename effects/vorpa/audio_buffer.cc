#include "effects/vorpa/audio_buffer.h"

#include <cassert>
#include <stdexcept>

namespace Vorpa {

bool AudioBuffer::operator==(const AudioBuffer& other) const {
  return channels_ == other.channels_ && frames_ == other.frames_ &&
         firstChannel() == other.firstChannel();
}

AudioBuffer2D::AudioBuffer2D() : AudioBuffer(0, 0), table_(pointers_) {
  for (float*& p : pointers_)
    p = nullptr;
}

AudioBuffer2D::AudioBuffer2D(float* const* channelData,
                             int32_t channels,
                             int32_t frames)
    : AudioBuffer(channels, frames), table_(pointers_) {
  if (channels < 0 || channels > kMaximumChannels) {
    throw std::invalid_argument("AudioBuffer2D holds from 0 to 32 channels");
  }
  for (float*& p : pointers_)
    p = nullptr;
  for (int32_t c = 0; c < channels; ++c)
    pointers_[c] = channelData[c];
}

AudioBuffer2D::AudioBuffer2D(const AudioBuffer2D& other)
    : AudioBuffer(other), table_(pointers_) {
  for (float*& p : pointers_)
    p = nullptr;
  copyTable(other);
}

AudioBuffer2D& AudioBuffer2D::operator=(const AudioBuffer2D& other) {
  if (this == &other)
    return *this;
  AudioBuffer::operator=(other);
  copyTable(other);
  return *this;
}

void AudioBuffer2D::copyTable(const AudioBuffer2D& other) {
  // The source's count was checked when it was made.
  for (int32_t c = 0; c < other.getNumChannels(); ++c)
    pointers_[c] = other.pointers_[c];
}

ChannelView AudioBuffer2D::getChannel(int32_t channel) {
  assert(channel >= 0 && channel < getNumChannels());
  return {table_[channel], 1};
}

ChannelView AudioBuffer2D::getChannel(int32_t channel) const {
  assert(channel >= 0 && channel < getNumChannels());
  return {table_[channel], 1};
}

ChannelView AudioBufferInterleave1D::getChannel(int32_t channel) {
  assert(channel >= 0 && channel < getNumChannels());
  return {data_ + channel, getNumChannels()};
}

ChannelView AudioBufferInterleave1D::getChannel(int32_t channel) const {
  assert(channel >= 0 && channel < getNumChannels());
  return {data_ + channel, getNumChannels()};
}

}  // namespace Vorpa
