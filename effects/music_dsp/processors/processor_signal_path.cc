#include "effects/music_dsp/processors/processor_signal_path.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace Melodan::VuzezAVO::Processors::SignalPath {

Core::AudioBufferView boundedBusView(const IAudioBuses& buses,
                                     Core::Block& block,
                                     int32_t side,
                                     int32_t busIndex) {
  const AudioBusesConfiguration& configuration = buses.getActiveConfiguration();
  const std::vector<AudioBusConfiguration>& configured =
      side == 0 ? configuration.inputs : configuration.outputs;
  Core::AudioBufferView view;
  if (busIndex < 0 || busIndex >= static_cast<int32_t>(configured.size())) {
    return view;
  }
  int32_t first = 0;
  for (int32_t i = 0; i < busIndex; ++i) {
    first += configured[i].audioChannelsLayout.getNumChannels();
  }
  const int32_t held = block.audio.getNumChannels();
  const int32_t wanted =
      configured[busIndex].audioChannelsLayout.getNumChannels();
  const int32_t available = std::min(wanted, held - first);
  if (available <= 0) {
    return view;
  }
  view.numChannels = available;
  view.numSamples = std::max(
      0, std::min(block.context.numSamples, block.audio.getNumSamples()));
  view.channels = block.audio.getArrayOfChannels() + first;
  return view;
}

int32_t blockLength(const Core::Block& input, const Core::Block& output) {
  return std::max(
      0, std::min({input.context.numSamples, input.audio.getNumSamples(),
                   output.audio.getNumSamples()}));
}

void copyMainBusBounded(const IAudioBuses& buses,
                        Core::Block& input,
                        Core::Block& output) {
  const Core::AudioBufferView source = boundedBusView(buses, input, 0, 0);
  Core::AudioBufferView destination = boundedBusView(buses, output, 1, 0);
  if (source.numChannels <= 0 || destination.numChannels <= 0) {
    return;
  }
  // The output is written over the input's length, as the processors do.
  destination.numSamples = std::min(destination.numSamples, source.numSamples);
  Core::copyAdaptingChannels(source, destination);
}

void applyBlockParameterChanges(Parameters& parameters,
                                const Core::ParameterChanges& changes) {
  try {
    parameters.applyParameterChanges(changes);
  } catch (const std::exception&) {
    // An entry without points carries no value to apply.
  }
}

float channelMean(const Core::AudioBufferView& view, int32_t i) {
  if (view.numChannels <= 0) {
    return 0.0f;
  }
  if (view.numChannels == 1) {
    return view.channels[0][i];
  }
  float sum = 0.0f;
  for (int32_t c = 0; c < view.numChannels; ++c) {
    sum += view.channels[c][i];
  }
  return sum / static_cast<float>(view.numChannels);
}

}  // namespace Melodan::VuzezAVO::Processors::SignalPath
