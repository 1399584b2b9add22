#include "effects/music_dsp/graph/ports.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace Melodan::VuzezAVO::Graph {

namespace {

std::shared_ptr<Core::Block> requirePortBlock(
    std::shared_ptr<Core::Block> block) {
  if (!block) {
    throw std::runtime_error("Can't construct a port without a block.");
  }
  return block;
}

}  // namespace

AudioPort::AudioPort(std::shared_ptr<Core::Block> block)
    : block_(requirePortBlock(std::move(block))),
      numChannels_(block_->audio.getNumChannels()),
      blockChannelOffset_(0) {}

AudioPort::AudioPort(std::shared_ptr<Core::Block> block,
                     int32_t numChannels,
                     int32_t blockChannelOffset)
    : block_(requirePortBlock(std::move(block))),
      numChannels_(numChannels),
      blockChannelOffset_(blockChannelOffset) {
  if (numChannels < 0 || blockChannelOffset < 0) {
    throw std::runtime_error(
        "Can't construct an AudioPort with num_channels = " +
        std::to_string(numChannels) + " and block_channel_offset = " +
        std::to_string(blockChannelOffset) + ": both must be 0 or more.");
  }
  const int64_t blockChannels = block_->audio.getNumChannels();
  const int64_t lastChannel =
      static_cast<int64_t>(blockChannelOffset) + numChannels - 1;
  if (lastChannel >= blockChannels) {
    throw std::runtime_error(
        "Can't construct an AudioPort with num_channels = " +
        std::to_string(numChannels) +
        " and block_channel_offset = " + std::to_string(blockChannelOffset) +
        ", resulting in a maximum channel index of " +
        std::to_string(lastChannel) + ", for a block with only " +
        std::to_string(blockChannels) + " channels.");
  }
}

float* AudioPort::getChannelPointer(int32_t channel) {
  if (channel < 0 || channel >= numChannels_) {
    throw std::out_of_range("AudioPort::getChannelPointer: channel " +
                            std::to_string(channel) + " outside the port's " +
                            std::to_string(numChannels_) + " channels");
  }
  return block_->audio.getArrayOfChannels()[blockChannelOffset_ + channel];
}

const float* AudioPort::getChannelPointer(int32_t channel) const {
  return const_cast<AudioPort*>(this)->getChannelPointer(channel);
}

void AudioPort::copyTo(AudioPort& destination) const {
  const int32_t numSamples = getNumSamples();
  if (numSamples != destination.getNumSamples()) {
    throw std::runtime_error(
        "AudioPort cannot copy channel data to an AudioPort with a different "
        "number of samples in its block");
  }
  const int32_t channels = std::min(numChannels_, destination.getNumChannels());
  if (channels <= 0 || numSamples <= 0) {
    return;
  }
  if (numSamples > block_->audio.getNumSamples() ||
      numSamples > destination.block_->audio.getNumSamples()) {
    throw std::runtime_error(
        "AudioPort cannot copy more samples than its blocks hold");
  }
  for (int32_t channel = 0; channel < channels; ++channel) {
    const float* source = getChannelPointer(channel);
    std::copy(source, source + numSamples,
              destination.getChannelPointer(channel));
  }
}

void AudioPort::copyTo(Core::AudioBuffer& destination,
                       int32_t destinationSampleOffset) const {
  const int64_t numSamples = getNumSamples();
  if (destinationSampleOffset < 0 ||
      destination.getNumSamples() < destinationSampleOffset + numSamples) {
    throw std::runtime_error(
        "AudioPort cannot copy channel data beyond the sample bounds of a "
        "destination AudioBuffer");
  }
  const int32_t channels = std::min(numChannels_, destination.getNumChannels());
  if (channels <= 0 || numSamples <= 0) {
    return;
  }
  if (numSamples > block_->audio.getNumSamples()) {
    throw std::runtime_error(
        "AudioPort cannot copy more samples than its block holds");
  }
  for (int32_t channel = 0; channel < channels; ++channel) {
    const float* source = getChannelPointer(channel);
    std::copy(
        source, source + numSamples,
        destination.getArrayOfChannels()[channel] + destinationSampleOffset);
  }
}

Core::AudioBufferView AudioPort::getView() const {
  Core::AudioBufferView view;
  view.numChannels = numChannels_;
  view.numSamples = getNumSamples();
  view.channels = block_->audio.getArrayOfChannels() + blockChannelOffset_;
  return view;
}

MidiPort::MidiPort(std::shared_ptr<Core::Block> block)
    : block_(requirePortBlock(std::move(block))) {}

ParameterChangePort::ParameterChangePort(std::shared_ptr<Core::Block> block)
    : block_(requirePortBlock(std::move(block))) {}

}  // namespace Melodan::VuzezAVO::Graph
