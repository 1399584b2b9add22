// Multi-channel audio of the music DSP library: 32-bit float samples, one
// contiguous array per channel, with a parallel array of channel pointers
// that processors take once per block.
//
// Channel arrays are independent: adding or removing channels leaves the
// others where they are, and moving a buffer hands its arrays over without
// copying samples. Only construction, copying, setNumChannels and a growing
// setNumSamples allocate; the rest is safe on the rendering thread. Misuse
// raises std::invalid_argument, std::out_of_range or std::runtime_error and
// leaves the buffer unchanged. Used by one thread at a time.
#ifndef EFFECTS_MUSIC_DSP_CORE_AUDIO_BUFFER_H_
#define EFFECTS_MUSIC_DSP_CORE_AUDIO_BUFFER_H_

#include <stdint.h>

#include <list>
#include <ostream>
#include <string>
#include <vector>

namespace Melodan::VuzezAVO::Core {

class AudioBuffer {
 public:
  using Channel = std::vector<float>;
  using ChannelSequence = std::list<Channel>;

  AudioBuffer() = default;
  // numChannels channels of numSamples zeros; negative counts are refused
  // (the channel count first).
  AudioBuffer(int32_t numChannels, int32_t numSamples);
  // Takes the channel arrays over without copying; channels of different
  // lengths are refused with std::invalid_argument.
  explicit AudioBuffer(ChannelSequence channels);
  AudioBuffer(const AudioBuffer& other);
  AudioBuffer& operator=(const AudioBuffer& other);
  AudioBuffer(AudioBuffer&& other) noexcept;
  AudioBuffer& operator=(AudioBuffer&& other) noexcept;

  int32_t getNumChannels() const {
    return static_cast<int32_t>(channelPointers_.size());
  }
  // The first channel's length, 0 without channels.
  int32_t getNumSamples() const;
  bool isEmpty() const { return getNumChannels() == 0 || getNumSamples() == 0; }

  // Address of sample `sampleOffset` of `channel`; std::out_of_range for a
  // channel (checked first) or offset outside the buffer. Walks the channel
  // sequence: processing code takes getArrayOfChannels once instead.
  float* getChannelPointer(int32_t channel, int32_t sampleOffset);
  const float* getChannelPointer(int32_t channel, int32_t sampleOffset) const;
  float* const* getArrayOfChannels() { return channelPointers_.data(); }
  const float* const* getArrayOfChannels() const {
    return const_cast<const float* const*>(channelPointers_.data());
  }
  float* getChannelPointerUnchecked(int32_t channel, int32_t sampleOffset) {
    return channelPointers_[channel] + sampleOffset;
  }
  const float* getChannelPointerUnchecked(int32_t channel,
                                          int32_t sampleOffset) const {
    return channelPointers_[channel] + sampleOffset;
  }
  // 0.0 outside the buffer; never throws.
  float getSample(int32_t channel, int32_t index) const;
  float getPeakMagnitude() const;
  // False as soon as one sample's magnitude exceeds the threshold (NaN does
  // not).
  bool isSilent(float threshold) const;

  void setNumChannels(int32_t numChannels);
  void setNumSamples(int32_t numSamples);
  void clear();
  void applyGain(float gain);
  // Scales the peak magnitude to 1; an all-zero buffer stays as it is.
  void normalise();
  // First floor(n/2) samples `value`, the rest -value, in every channel.
  void fillWithSquareCycle(float value);
  // Keeps samples [start, end) at the front of every channel, without
  // reallocating; std::runtime_error for indices outside the buffer or an
  // empty range.
  void cropInPlace(int64_t start, int64_t end);

  void copyFrom(const float* const* sourceChannelsArray,
                int32_t numChannels,
                int32_t numSamples,
                int32_t sourceSampleOffset,
                int32_t destinationSampleOffset);
  void copyFrom(const AudioBuffer* sourceBuffer,
                int32_t numSamples,
                int32_t sourceSampleOffset,
                int32_t destinationSampleOffset);
  void copyTo(float* const* channelsArray,
              int32_t numChannels,
              int32_t numSamples) const;

  // Up to 20 samples per channel with two decimals, for logs and tests.
  std::string toString() const;

 private:
  void updateChannelPointers();

  ChannelSequence channels_;
  std::vector<float*> channelPointers_;
};

bool operator==(const AudioBuffer& a, const AudioBuffer& b);
bool operator!=(const AudioBuffer& a, const AudioBuffer& b);
std::ostream& operator<<(std::ostream& os, const AudioBuffer& buffer);

// A non-owning view over `numChannels` channel arrays of `numSamples`
// samples each.
struct AudioBufferView {
  int32_t numChannels = 0;
  int32_t numSamples = 0;
  float* const* channels = nullptr;
};

// Overwrites the destination from the source over min(source, destination)
// samples, adapting channels: a mono destination takes the mean of the
// source channels, a stereo one channels 0 and 1 (channel 0 twice from a
// mono source), any other count a mono source in every channel or channels
// one to one, leaving the destination's extra channels untouched. A source
// without channels leaves the destination unchanged. Never allocates.
void copyAdaptingChannels(AudioBufferView source, AudioBufferView destination);
// The same, adding into the destination.
void addAdaptingChannels(AudioBufferView source, AudioBufferView destination);

}  // namespace Melodan::VuzezAVO::Core

#endif  // EFFECTS_MUSIC_DSP_CORE_AUDIO_BUFFER_H_
