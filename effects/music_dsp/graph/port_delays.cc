#include "effects/music_dsp/graph/port_delays.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace Melodan::VuzezAVO::Graph {

ChannelAdapter::ChannelAdapter(const Processors::AudioChannelsLayout& layout)
    : block_(std::make_shared<Core::Block>(layout.getNumChannels(), 0)),
      port_(block_) {}

void ChannelAdapter::prepare(int32_t maximumBlockSize) {
  block_->setNumSamples(maximumBlockSize);
}

const AudioPort& ChannelAdapter::adapt(const AudioPort& upstream) {
  if (upstream.getNumChannels() == port_.getNumChannels()) {
    return upstream;
  }
  const int32_t numSamples = upstream.getNumSamples();
  if (numSamples > block_->audio.getNumSamples()) {
    throw std::runtime_error(
        "ChannelAdapter can't adapt a block of " + std::to_string(numSamples) +
        " samples: it was prepared for " +
        std::to_string(block_->audio.getNumSamples()) + " samples.");
  }
  block_->context.numSamples = numSamples;
  Core::copyAdaptingChannels(upstream.getView(), port_.getView());
  return port_;
}

AudioPortDelay::AudioPortDelay(int32_t numChannels) {
  if (numChannels < 0) {
    throw std::invalid_argument(
        "AudioPortDelay can't have a negative number of channels");
  }
  lines_.resize(static_cast<size_t>(numChannels));
}

void AudioPortDelay::setDelay(int32_t numSamples) {
  for (DSP::AudioDelayLine& line : lines_) {
    line.setLength(numSamples);
  }
}

int32_t AudioPortDelay::getDelay() const {
  return lines_.empty() ? 0 : lines_.front().length();
}

void AudioPortDelay::reset() {
  for (DSP::AudioDelayLine& line : lines_) {
    line.clear();
  }
}

int32_t AudioPortDelay::process(const AudioPort& upstream,
                                AudioPort& downstream,
                                int32_t numSamples) {
  const int32_t upstreamChannels = upstream.getNumChannels();
  const int32_t downstreamChannels = downstream.getNumChannels();
  const int32_t internalChannels = getNumChannels();
  if (upstreamChannels != internalChannels ||
      downstreamChannels != internalChannels) {
    throw std::runtime_error(
        "AudioPortDelay can't process upstream or downstream ports with "
        "numbers of audio channels that are different to its number of "
        "internal channels (upstream: " +
        std::to_string(upstreamChannels) +
        ", downstream: " + std::to_string(downstreamChannels) +
        ", internal: " + std::to_string(internalChannels) + ").");
  }
  for (int32_t channel = 0; channel < upstreamChannels; ++channel) {
    lines_[channel].process(upstream.getChannelPointer(channel),
                            downstream.getChannelPointer(channel), numSamples);
  }
  return upstreamChannels;
}

MidiDelayLine::MidiDelayLine(int32_t length)
    : ring_(std::make_unique<EventDelayRing<Core::MidiEvent>>()) {
  setLength(length);
}

void MidiDelayLine::setLength(int32_t length) {
  if (length < 0) {
    throw std::invalid_argument("MidiDelayLine cannot have negative length");
  }
  length_ = length;
}

void MidiDelayLine::process(const Core::MidiEventBuffer& input,
                            Core::MidiEventBuffer& output,
                            int32_t blockLength) {
  for (const Core::MidiEvent& event : input) {
    ring_->enqueueDelayed(event, length_);
  }
  ring_->drain(blockLength, [&output](const Core::MidiEvent& event) {
    output.addEvent(event);
  });
}

ParameterChangeDelayLine::ParameterChangeDelayLine(int32_t length)
    : ring_(std::make_unique<EventDelayRing<ParameterChangeDelayEntry>>()) {
  setLength(length);
}

void ParameterChangeDelayLine::setLength(int32_t length) {
  if (length < 0) {
    throw std::invalid_argument(
        "ParameterChangeDelayLine can't have negative length");
  }
  length_ = length;
}

void ParameterChangeDelayLine::process(const Core::ParameterChanges& input,
                                       Core::ParameterChanges& output,
                                       int32_t blockLength) {
  for (const Core::ParameterChange& change : input) {
    for (const Core::ParameterChangePoint& point : change.points) {
      ParameterChangeDelayEntry entry;
      entry.parameterIndex = change.parameterIndex;
      entry.time = point.position;
      entry.value = point.value;
      ring_->enqueueDelayed(entry, length_);
    }
  }
  ring_->drain(blockLength, [&output](const ParameterChangeDelayEntry& entry) {
    output.addParameterChange(
        entry.parameterIndex,
        Core::ParameterChangePoint{entry.time, entry.value});
  });
}

}  // namespace Melodan::VuzezAVO::Graph
