#include "effects/vorpa/named_audio_buffer.h"

#include <cmath>

namespace Vorpa {

NamedAudioBuffer::NamedAudioBuffer(const std::string& name,
                                   float* const* channelData,
                                   int32_t channels,
                                   int32_t frames)
    : buffer_(std::make_unique<AudioBuffer2D>(channelData, channels, frames)),
      name_(name) {}

NamedAudioBuffer::NamedAudioBuffer(const std::string& name,
                                   float* interleavedData,
                                   int32_t channels,
                                   int32_t frames)
    : buffer_(std::make_unique<AudioBufferInterleave1D>(interleavedData,
                                                        channels,
                                                        frames)),
      interleaved_(true),
      name_(name) {}

NamedAudioBuffer::NamedAudioBuffer(const std::string& name,
                                   const AudioBuffer2D& buffer)
    : buffer_(std::make_unique<AudioBuffer2D>(buffer)), name_(name) {}

NamedAudioBuffer::NamedAudioBuffer(const std::string& name,
                                   const AudioBufferInterleave1D& buffer)
    : buffer_(std::make_unique<AudioBufferInterleave1D>(buffer)),
      interleaved_(true),
      name_(name) {}

std::unique_ptr<AudioBuffer> NamedAudioBuffer::copyOf(
    const NamedAudioBuffer& source) {
  if (!source.buffer_)
    return nullptr;
  if (source.interleaved_) {
    return std::make_unique<AudioBufferInterleave1D>(
        static_cast<const AudioBufferInterleave1D&>(*source.buffer_));
  }
  return std::make_unique<AudioBuffer2D>(
      static_cast<const AudioBuffer2D&>(*source.buffer_));
}

NamedAudioBuffer::NamedAudioBuffer(const NamedAudioBuffer& other)
    : buffer_(copyOf(other)),
      interleaved_(other.interleaved_),
      name_(other.name_) {}

NamedAudioBuffer& NamedAudioBuffer::operator=(const NamedAudioBuffer& other) {
  if (this == &other)
    return *this;
  buffer_ = copyOf(other);
  interleaved_ = other.interleaved_;
  name_ = other.name_;
  return *this;
}

NamedAudioBuffer::NamedAudioBuffer(NamedAudioBuffer&& other) noexcept
    : buffer_(std::move(other.buffer_)),
      interleaved_(other.interleaved_),
      name_(std::move(other.name_)) {
  other.interleaved_ = false;
  other.name_.clear();
}

NamedAudioBuffer& NamedAudioBuffer::operator=(
    NamedAudioBuffer&& other) noexcept {
  if (this == &other)
    return *this;
  buffer_ = std::move(other.buffer_);
  interleaved_ = other.interleaved_;
  name_ = std::move(other.name_);
  other.interleaved_ = false;
  other.name_.clear();
  return *this;
}

NamedAudioBuffer::~NamedAudioBuffer() = default;

int32_t NamedAudioBuffer::channelCount() const {
  return buffer_ ? buffer_->getNumChannels() : 0;
}

EffectParameterValue::EffectParameterValue(const std::string& name)
    : EffectParameterValue(name, 0.0f, 0.0f, 0.0f) {}

EffectParameterValue::EffectParameterValue(const std::string& name, float value)
    : EffectParameterValue(name, value, value, value) {}

EffectParameterValue::EffectParameterValue(const std::string& name,
                                           float value,
                                           float minimum,
                                           float maximum)
    : value_(value), name_(name), minimum_(minimum), maximum_(maximum) {}

EffectParameterValue::EffectParameterValue(OwnerList& owner,
                                           const std::string& name)
    : EffectParameterValue(name) {
  owner.push_back(this);
}

EffectParameterValue::EffectParameterValue(OwnerList& owner,
                                           const std::string& name,
                                           float value)
    : EffectParameterValue(name, value) {
  owner.push_back(this);
}

EffectParameterValue::EffectParameterValue(OwnerList& owner,
                                           const std::string& name,
                                           float value,
                                           float minimum,
                                           float maximum)
    : EffectParameterValue(name, value, minimum, maximum) {
  owner.push_back(this);
}

bool EffectParameterValue::operator==(const EffectParameterValue& other) const {
  return std::fabs(value_ - other.value_) < 0.00000011920929f &&
         name_ == other.name_;
}

EffectParameterValue& EffectParameterValue::operator+=(
    const EffectParameterValue& other) {
  value_ += other.value_;
  return *this;
}

EffectParameterValue& EffectParameterValue::operator-=(
    const EffectParameterValue& other) {
  value_ -= other.value_;
  return *this;
}

EffectParameterValue& EffectParameterValue::operator*=(
    const EffectParameterValue& other) {
  value_ *= other.value_;
  return *this;
}

EffectParameterValue& EffectParameterValue::operator/=(
    const EffectParameterValue& other) {
  value_ /= other.value_;
  return *this;
}

EffectParameterValue& EffectParameterValue::operator+=(float x) {
  value_ += x;
  return *this;
}

EffectParameterValue& EffectParameterValue::operator-=(float x) {
  value_ -= x;
  return *this;
}

EffectParameterValue& EffectParameterValue::operator*=(float x) {
  value_ *= x;
  return *this;
}

EffectParameterValue& EffectParameterValue::operator/=(float x) {
  value_ /= x;
  return *this;
}

}  // namespace Vorpa
