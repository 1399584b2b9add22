// Value types the effect core hands to Vorpa effects: a named buffer view
// (planar or interleaved, over the caller's samples) and a named float
// parameter value with a range. Plain values; no locks.
#ifndef EFFECTS_VORPA_NAMED_AUDIO_BUFFER_H_
#define EFFECTS_VORPA_NAMED_AUDIO_BUFFER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/vorpa/audio_buffer.h"

namespace Vorpa {

// A named view: an owned AudioBuffer2D or AudioBufferInterleave1D, or none.
// Copies make a new view over the same samples (no sample is copied); an
// entry without a buffer copies as one without a buffer.
class NamedAudioBuffer {
 public:
  NamedAudioBuffer() = default;
  // Planar view over `channels` channel pointers (at most 32).
  NamedAudioBuffer(const std::string& name,
                   float* const* channelData,
                   int32_t channels,
                   int32_t frames);
  // Interleaved view.
  NamedAudioBuffer(const std::string& name,
                   float* interleavedData,
                   int32_t channels,
                   int32_t frames);
  NamedAudioBuffer(const std::string& name, const AudioBuffer2D& buffer);
  NamedAudioBuffer(const std::string& name,
                   const AudioBufferInterleave1D& buffer);
  NamedAudioBuffer(const NamedAudioBuffer& other);
  // Self-assignment changes nothing.
  NamedAudioBuffer& operator=(const NamedAudioBuffer& other);
  // The source is left without a buffer and with an empty name.
  NamedAudioBuffer(NamedAudioBuffer&& other) noexcept;
  NamedAudioBuffer& operator=(NamedAudioBuffer&& other) noexcept;
  ~NamedAudioBuffer();

  const std::string& name() const { return name_; }
  // 0 without a buffer.
  int32_t channelCount() const;
  bool isInterleaved() const { return interleaved_; }
  // Null without a buffer.
  AudioBuffer* buffer() const { return buffer_.get(); }

 private:
  static std::unique_ptr<AudioBuffer> copyOf(const NamedAudioBuffer& source);

  std::unique_ptr<AudioBuffer> buffer_;
  bool interleaved_ = false;
  std::string name_;
};

// A named float with a range (stored, not enforced).
class EffectParameterValue {
 public:
  using OwnerList = std::vector<EffectParameterValue*>;

  explicit EffectParameterValue(const std::string& name);
  EffectParameterValue(const std::string& name, float value);
  EffectParameterValue(const std::string& name,
                       float value,
                       float minimum,
                       float maximum);
  // The registering forms append this object's address to the owner's list.
  EffectParameterValue(OwnerList& owner, const std::string& name);
  EffectParameterValue(OwnerList& owner, const std::string& name, float value);
  EffectParameterValue(OwnerList& owner,
                       const std::string& name,
                       float value,
                       float minimum,
                       float maximum);

  float value() const { return value_; }
  void setValue(float value) { value_ = value; }
  const std::string& name() const { return name_; }
  std::pair<float, float> range() const { return {minimum_, maximum_}; }

  // Values within single-precision epsilon and equal names.
  bool operator==(const EffectParameterValue& other) const;
  bool operator!=(const EffectParameterValue& other) const {
    return !(*this == other);
  }

  EffectParameterValue& operator+=(const EffectParameterValue& other);
  EffectParameterValue& operator-=(const EffectParameterValue& other);
  EffectParameterValue& operator*=(const EffectParameterValue& other);
  EffectParameterValue& operator/=(const EffectParameterValue& other);
  EffectParameterValue& operator+=(float x);
  EffectParameterValue& operator-=(float x);
  EffectParameterValue& operator*=(float x);
  EffectParameterValue& operator/=(float x);

 private:
  float value_;
  std::string name_;
  float minimum_;
  float maximum_;
};

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_NAMED_AUDIO_BUFFER_H_
