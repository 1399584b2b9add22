#include "effects/music_dsp/core/audio_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

namespace Melodan::VuzezAVO::Core {

namespace {

struct SetSamples {
  static void apply(float& destination, float value) { destination = value; }
};
struct AddSamples {
  static void apply(float& destination, float value) { destination += value; }
};

template <typename Op>
void adaptChannels(const AudioBufferView& source,
                   const AudioBufferView& destination) {
  const int32_t n = std::min(source.numSamples, destination.numSamples);
  if (n <= 0 || source.numChannels <= 0 || source.channels == nullptr ||
      destination.channels == nullptr) {
    return;
  }
  const int32_t sourceChannels = source.numChannels;
  if (destination.numChannels == 1) {
    float* out = destination.channels[0];
    if (sourceChannels == 1) {
      const float* in = source.channels[0];
      for (int32_t i = 0; i < n; ++i) {
        Op::apply(out[i], in[i]);
      }
      return;
    }
    const float count = static_cast<float>(sourceChannels);
    if (sourceChannels == 2) {
      // The common stereo-to-mono case, in a loop that vectorises.
      const float* left = source.channels[0];
      const float* right = source.channels[1];
      for (int32_t i = 0; i < n; ++i) {
        Op::apply(out[i], (left[i] + right[i]) / count);
      }
      return;
    }
    for (int32_t i = 0; i < n; ++i) {
      float sum = 0.0f;
      for (int32_t c = 0; c < sourceChannels; ++c) {
        sum += source.channels[c][i];
      }
      Op::apply(out[i], sum / count);
    }
    return;
  }
  if (destination.numChannels == 2) {
    const float* left = source.channels[0];
    const float* right = sourceChannels == 1 ? left : source.channels[1];
    float* outLeft = destination.channels[0];
    float* outRight = destination.channels[1];
    for (int32_t i = 0; i < n; ++i) {
      Op::apply(outLeft[i], left[i]);
    }
    for (int32_t i = 0; i < n; ++i) {
      Op::apply(outRight[i], right[i]);
    }
    return;
  }
  const int32_t channels =
      sourceChannels == 1 ? std::max(destination.numChannels, 0)
                          : std::min(sourceChannels, destination.numChannels);
  for (int32_t c = 0; c < channels; ++c) {
    const float* in = source.channels[sourceChannels == 1 ? 0 : c];
    float* out = destination.channels[c];
    for (int32_t i = 0; i < n; ++i) {
      Op::apply(out[i], in[i]);
    }
  }
}

}  // namespace

AudioBuffer::AudioBuffer(int32_t numChannels, int32_t numSamples) {
  if (numChannels < 0) {
    throw std::invalid_argument(
        "AudioBuffer: cannot be constructed with negative number of "
        "channels.");
  }
  if (numSamples < 0) {
    throw std::invalid_argument(
        "AudioBuffer: cannot be constructed with negative number of samples.");
  }
  for (int32_t c = 0; c < numChannels; ++c) {
    channels_.emplace_back(static_cast<size_t>(numSamples), 0.0f);
  }
  updateChannelPointers();
}

AudioBuffer::AudioBuffer(ChannelSequence channels)
    : channels_(std::move(channels)) {
  updateChannelPointers();
  if (!channels_.empty()) {
    const size_t length = channels_.front().size();
    for (const Channel& channel : channels_) {
      if (channel.size() != length) {
        throw std::invalid_argument(
            "VuzezAVO::AudioBuffer has an internal audio buffer that has a "
            "different number of samples in different channels.");
      }
    }
  }
}

AudioBuffer::AudioBuffer(const AudioBuffer& other)
    : channels_(other.channels_) {
  updateChannelPointers();
}

AudioBuffer& AudioBuffer::operator=(const AudioBuffer& other) {
  if (this != &other) {
    AudioBuffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

AudioBuffer::AudioBuffer(AudioBuffer&& other) noexcept
    : channels_(std::move(other.channels_)),
      channelPointers_(std::move(other.channelPointers_)) {
  other.channels_.clear();
  other.channelPointers_.clear();
}

AudioBuffer& AudioBuffer::operator=(AudioBuffer&& other) noexcept {
  if (this != &other) {
    channels_ = std::move(other.channels_);
    channelPointers_ = std::move(other.channelPointers_);
    other.channels_.clear();
    other.channelPointers_.clear();
  }
  return *this;
}

int32_t AudioBuffer::getNumSamples() const {
  if (channels_.empty()) {
    return 0;
  }
  return static_cast<int32_t>(channels_.front().size());
}

float* AudioBuffer::getChannelPointer(int32_t channel, int32_t sampleOffset) {
  return const_cast<float*>(
      static_cast<const AudioBuffer*>(this)->getChannelPointer(channel,
                                                               sampleOffset));
}

const float* AudioBuffer::getChannelPointer(int32_t channel,
                                            int32_t sampleOffset) const {
  if (channel < 0 || channel >= getNumChannels()) {
    throw std::out_of_range("Invalid channel index (" +
                            std::to_string(channel) +
                            ") requested from AudioBuffer::getChannelPointer");
  }
  if (sampleOffset < 0 || sampleOffset >= getNumSamples()) {
    throw std::out_of_range("Invalid sample offset (" +
                            std::to_string(sampleOffset) +
                            ") requested from AudioBuffer::getChannelPointer");
  }
  return std::next(channels_.begin(), channel)->data() + sampleOffset;
}

float AudioBuffer::getSample(int32_t channel, int32_t index) const {
  if (channel < 0 || channel >= getNumChannels() || index < 0 ||
      index >= getNumSamples()) {
    return 0.0f;
  }
  return channelPointers_[channel][index];
}

float AudioBuffer::getPeakMagnitude() const {
  float peak = 0.0f;
  const int32_t n = getNumSamples();
  for (const float* channel : channelPointers_) {
    for (int32_t i = 0; i < n; ++i) {
      peak = std::max(peak, std::fabs(channel[i]));
    }
  }
  return peak;
}

bool AudioBuffer::isSilent(float threshold) const {
  const int32_t n = getNumSamples();
  for (const float* channel : channelPointers_) {
    for (int32_t i = 0; i < n; ++i) {
      if (std::fabs(channel[i]) > threshold) {
        return false;
      }
    }
  }
  return true;
}

void AudioBuffer::setNumChannels(int32_t numChannels) {
  const size_t target = static_cast<size_t>(std::max(numChannels, 0));
  const size_t length = static_cast<size_t>(getNumSamples());
  while (channels_.size() > target) {
    channels_.pop_back();
  }
  while (channels_.size() < target) {
    channels_.emplace_back(length, 0.0f);
  }
  updateChannelPointers();
}

void AudioBuffer::setNumSamples(int32_t numSamples) {
  const size_t length = static_cast<size_t>(std::max(numSamples, 0));
  for (Channel& channel : channels_) {
    channel.resize(length, 0.0f);
  }
  updateChannelPointers();
}

void AudioBuffer::clear() {
  const int32_t n = getNumSamples();
  for (float* channel : channelPointers_) {
    std::fill(channel, channel + n, 0.0f);
  }
}

void AudioBuffer::applyGain(float gain) {
  const int32_t n = getNumSamples();
  for (float* channel : channelPointers_) {
    for (int32_t i = 0; i < n; ++i) {
      channel[i] *= gain;
    }
  }
}

void AudioBuffer::normalise() {
  const float peak = getPeakMagnitude();
  if (peak != 0.0f) {
    applyGain(1.0f / peak);
  }
}

void AudioBuffer::fillWithSquareCycle(float value) {
  const int32_t n = getNumSamples();
  const int32_t half = n / 2;
  for (float* channel : channelPointers_) {
    std::fill(channel, channel + half, value);
    std::fill(channel + half, channel + n, -value);
  }
}

void AudioBuffer::cropInPlace(int64_t start, int64_t end) {
  const int64_t length = getNumSamples();
  if (start < 0 || end < 0 || start >= length || start >= end || end > length) {
    throw std::runtime_error("AudioBuffer::cropInPlace: Invalid indices [" +
                             std::to_string(start) + ", " +
                             std::to_string(end) + "] for buffer of length " +
                             std::to_string(length));
  }
  for (Channel& channel : channels_) {
    channel.resize(static_cast<size_t>(end));
    if (start != 0) {
      std::memmove(channel.data(), channel.data() + start,
                   static_cast<size_t>(end - start) * sizeof(float));
      channel.resize(static_cast<size_t>(end - start));
    }
  }
  // Shrinking never reallocates, so the pointers are still those of the
  // arrays; refreshing them keeps the invariant explicit.
  updateChannelPointers();
}

void AudioBuffer::copyFrom(const float* const* sourceChannelsArray,
                           int32_t numChannels,
                           int32_t numSamples,
                           int32_t sourceSampleOffset,
                           int32_t destinationSampleOffset) {
  if (numSamples == 0) {
    return;
  }
  if (sourceChannelsArray == nullptr) {
    throw std::invalid_argument(
        "AudioBuffer::copyFrom => source_channels_array is a nullptr.");
  }
  if (static_cast<int64_t>(numSamples) + destinationSampleOffset >
      getNumSamples()) {
    throw std::runtime_error(
        "AudioBuffer::copyFrom: Attempting to copy too many samples (" +
        std::to_string(numSamples) + ") into AudioBuffer of size " +
        std::to_string(getNumSamples()) +
        ", where sample_offset_in_destination = " +
        std::to_string(destinationSampleOffset));
  }
  if (numChannels < 1) {
    return;
  }
  const int32_t channels = std::min(numChannels, getNumChannels());
  for (int32_t c = 0; c < channels; ++c) {
    std::memmove(channelPointers_[c] + destinationSampleOffset,
                 sourceChannelsArray[c] + sourceSampleOffset,
                 static_cast<size_t>(numSamples) * sizeof(float));
  }
}

void AudioBuffer::copyFrom(const AudioBuffer* sourceBuffer,
                           int32_t numSamples,
                           int32_t sourceSampleOffset,
                           int32_t destinationSampleOffset) {
  if (numSamples == 0) {
    return;
  }
  if (sourceBuffer == nullptr) {
    throw std::invalid_argument(
        "AudioBuffer::copyFrom => source_buffer is a nullptr.");
  }
  if (sourceBuffer->getNumChannels() != getNumChannels()) {
    throw std::runtime_error(
        "AudioBuffer::copyFrom: Cannot copy from AudioBuffer instance with a "
        "different number of audio channels (" +
        std::to_string(sourceBuffer->getNumChannels()) + ") to this buffer (" +
        std::to_string(getNumChannels()) + ").");
  }
  if (static_cast<int64_t>(numSamples) + sourceSampleOffset >
      sourceBuffer->getNumSamples()) {
    throw std::runtime_error(
        "AudioBuffer::copyFrom: Cannot copy " + std::to_string(numSamples) +
        " samples, starting from sample offset " +
        std::to_string(sourceSampleOffset) +
        ", from AudioBuffer instance with only " +
        std::to_string(sourceBuffer->getNumSamples()) + " samples.");
  }
  copyFrom(sourceBuffer->getArrayOfChannels(), sourceBuffer->getNumChannels(),
           numSamples, sourceSampleOffset, destinationSampleOffset);
}

void AudioBuffer::copyTo(float* const* channelsArray,
                         int32_t numChannels,
                         int32_t numSamples) const {
  if (numSamples == 0) {
    return;
  }
  if (channelsArray == nullptr) {
    throw std::invalid_argument(
        "AudioBuffer::copyTo => channels_array is a nullptr.");
  }
  if (numSamples > getNumSamples()) {
    throw std::runtime_error(
        "AudioBuffer::copyTo: Attempting to copy too many samples (" +
        std::to_string(numSamples) + ") from AudioBuffer of size " +
        std::to_string(getNumSamples()));
  }
  const int32_t channels = std::min(numChannels, getNumChannels());
  for (int32_t c = 0; c < channels; ++c) {
    std::memmove(channelsArray[c], channelPointers_[c],
                 static_cast<size_t>(numSamples) * sizeof(float));
  }
}

std::string AudioBuffer::toString() const {
  std::ostringstream text;
  text << std::fixed << std::setprecision(2);
  text << "\n    AudioBuffer (";
  const int32_t n = getNumSamples();
  const int32_t shown = std::min(n, 20);
  for (const float* channel : channelPointers_) {
    text << "\n        {";
    for (int32_t i = 0; i < shown; ++i) {
      text << channel[i];
      if (i + 1 < shown) {
        text << ", ";
      }
    }
    if (n > shown) {
      text << "... ";
    }
    text << "}";
  }
  text << ")\n";
  return text.str();
}

void AudioBuffer::updateChannelPointers() {
  channelPointers_.clear();
  channelPointers_.reserve(channels_.size());
  for (Channel& channel : channels_) {
    channelPointers_.push_back(channel.data());
  }
}

bool operator==(const AudioBuffer& a, const AudioBuffer& b) {
  if (a.getNumChannels() != b.getNumChannels() ||
      a.getNumSamples() != b.getNumSamples()) {
    return false;
  }
  const int32_t n = a.getNumSamples();
  for (int32_t c = 0; c < a.getNumChannels(); ++c) {
    const float* x = a.getArrayOfChannels()[c];
    const float* y = b.getArrayOfChannels()[c];
    for (int32_t i = 0; i < n; ++i) {
      if (!(x[i] == y[i])) {
        return false;
      }
    }
  }
  return true;
}

bool operator!=(const AudioBuffer& a, const AudioBuffer& b) {
  return !(a == b);
}

std::ostream& operator<<(std::ostream& os, const AudioBuffer& buffer) {
  return os << buffer.toString();
}

void copyAdaptingChannels(AudioBufferView source, AudioBufferView destination) {
  adaptChannels<SetSamples>(source, destination);
}

void addAdaptingChannels(AudioBufferView source, AudioBufferView destination) {
  adaptChannels<AddSamples>(source, destination);
}

}  // namespace Melodan::VuzezAVO::Core
