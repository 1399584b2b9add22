#include "effects/music_dsp/processors/audio_buses.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Melodan::VuzezAVO::Processors {

namespace {

struct AudioBusKindTraits {
  std::vector<AudioChannelsLayout> supported;
  AudioChannelsLayout defaultLayout;
  AudioBusType type;
  bool startsActive;
};

AudioBusKindTraits traitsOfBusKind(AudioBusKind kind) {
  const AudioChannelsLayout mono = AudioChannelsLayout::mono();
  const AudioChannelsLayout stereo = AudioChannelsLayout::stereo();
  switch (kind) {
    case AudioBusKind::MainMono:
      return {{mono}, mono, AudioBusType::Main, true};
    case AudioBusKind::MainStereo:
      return {{stereo}, stereo, AudioBusType::Main, true};
    case AudioBusKind::MainMonoOrStereo:
      return {{mono, stereo}, stereo, AudioBusType::Main, true};
    case AudioBusKind::AuxMono:
      return {{mono}, mono, AudioBusType::Aux, false};
    case AudioBusKind::AuxStereo:
      return {{stereo}, stereo, AudioBusType::Aux, false};
    case AudioBusKind::AuxMonoOrStereo:
      return {{mono, stereo}, stereo, AudioBusType::Aux, false};
  }
  return {{}, AudioChannelsLayout::none(), AudioBusType::Main, false};
}

bool isBusConfigurationValid(const AudioBusDescription& description,
                             const AudioBusConfiguration& configuration) {
  const auto& supported = description.supportedAudioChannelsLayouts;
  if (supported.empty()) {
    return false;
  }
  if (std::find(supported.begin(), supported.end(),
                configuration.audioChannelsLayout) == supported.end()) {
    return false;
  }
  return description.type != AudioBusType::Main || configuration.isActive;
}

AudioBusesConfiguration defaultBusesConfiguration(
    const AudioBusesDescription& description) {
  AudioBusesConfiguration configuration;
  auto fill = [](const std::vector<AudioBusDescription>& buses,
                 std::vector<AudioBusConfiguration>& out) {
    for (const AudioBusDescription& bus : buses) {
      if (bus.supportedAudioChannelsLayouts.empty()) {
        // No default layout: the validating constructor refuses it.
        out.push_back({AudioChannelsLayout::none(), true});
      } else {
        out.push_back({bus.supportedAudioChannelsLayouts.front(), true});
      }
    }
  };
  fill(description.inputs, configuration.inputs);
  fill(description.outputs, configuration.outputs);
  return configuration;
}

const std::vector<AudioBusConfiguration>& busesOfSide(const IAudioBuses& buses,
                                                      int32_t side) {
  const AudioBusesConfiguration& configuration = buses.getActiveConfiguration();
  return side == 0 ? configuration.inputs : configuration.outputs;
}

int32_t channelsBeforeBus(const std::vector<AudioBusConfiguration>& side,
                          int32_t busIndex) {
  int32_t channels = 0;
  for (int32_t i = 0; i < busIndex && i < static_cast<int32_t>(side.size());
       ++i) {
    channels += side[i].audioChannelsLayout.getNumChannels();
  }
  return channels;
}

}  // namespace

bool operator==(const AudioBusConfiguration& a,
                const AudioBusConfiguration& b) {
  return a.audioChannelsLayout == b.audioChannelsLayout &&
         a.isActive == b.isActive;
}

bool operator==(const AudioBusesConfiguration& a,
                const AudioBusesConfiguration& b) {
  return a.inputs == b.inputs && a.outputs == b.outputs;
}

AudioBuses::AudioBuses(AudioBusesDescription description,
                       AudioBusesConfiguration configuration)
    : description_(std::move(description)),
      configuration_(std::move(configuration)) {
  if (!isConfigurationValid(configuration_)) {
    throw std::invalid_argument(
        "Failed to construct AudioBuses: AudioBusesConfiguration is not valid "
        "for AudioBusesDescription.");
  }
}

AudioBuses::AudioBuses(AudioBusesDescription description)
    : AudioBuses(description, defaultBusesConfiguration(description)) {}

namespace {

AudioBuses busesOfPreset(AudioBusesPreset preset) {
  switch (preset) {
    case AudioBusesPreset::InOutMonoOrStereo:
      return AudioBusesBuilder()
          .addInputBus("Main Input", AudioBusKind::MainMonoOrStereo)
          .addOutputBus("Main Output", AudioBusKind::MainMonoOrStereo)
          .createAudioBuses();
    case AudioBusesPreset::InOutStereo:
      return AudioBusesBuilder()
          .addInputBus("Main Input", AudioBusKind::MainStereo)
          .addOutputBus("Main Output", AudioBusKind::MainStereo)
          .createAudioBuses();
  }
  throw std::runtime_error("Unrecognised AudioBusesPreset");
}

}  // namespace

AudioBuses::AudioBuses(AudioBusesPreset preset)
    : AudioBuses(busesOfPreset(preset)) {}

bool AudioBuses::isConfigurationValid(
    const AudioBusesConfiguration& configuration) const {
  if (configuration.inputs.size() != description_.inputs.size() ||
      configuration.outputs.size() != description_.outputs.size()) {
    return false;
  }
  for (size_t i = 0; i < description_.inputs.size(); ++i) {
    if (!isBusConfigurationValid(description_.inputs[i],
                                 configuration.inputs[i])) {
      return false;
    }
  }
  for (size_t i = 0; i < description_.outputs.size(); ++i) {
    if (!isBusConfigurationValid(description_.outputs[i],
                                 configuration.outputs[i])) {
      return false;
    }
  }
  return true;
}

bool AudioBuses::setActiveConfiguration(
    const AudioBusesConfiguration& configuration) {
  if (!isConfigurationValid(configuration)) {
    return false;
  }
  if (&configuration != &configuration_) {
    configuration_.inputs = configuration.inputs;
    configuration_.outputs = configuration.outputs;
  }
  return true;
}

AudioBusesBuilder& AudioBusesBuilder::addInputBus(const std::string& name,
                                                  AudioBusKind kind) {
  AudioBusKindTraits traits = traitsOfBusKind(kind);
  description_.inputs.push_back(
      {std::move(traits.supported), name, traits.type});
  configuration_.inputs.push_back({traits.defaultLayout, traits.startsActive});
  return *this;
}

AudioBusesBuilder& AudioBusesBuilder::addOutputBus(const std::string& name,
                                                   AudioBusKind kind) {
  AudioBusKindTraits traits = traitsOfBusKind(kind);
  description_.outputs.push_back(
      {std::move(traits.supported), name, traits.type});
  configuration_.outputs.push_back({traits.defaultLayout, traits.startsActive});
  return *this;
}

AudioBuses AudioBusesBuilder::createAudioBuses() const {
  return AudioBuses(description_, configuration_);
}

int32_t getNumBuses(const IAudioBuses& buses, int32_t side) {
  const AudioBusesDescription& description = buses.getDescription();
  return static_cast<int32_t>(side == 0 ? description.inputs.size()
                                        : description.outputs.size());
}

Core::AudioBufferView getBusView(const IAudioBuses& buses,
                                 Core::Block& block,
                                 int32_t side,
                                 int32_t busIndex) {
  const std::vector<AudioBusConfiguration>& configured =
      busesOfSide(buses, side);
  Core::AudioBufferView view;
  view.numChannels = configured[busIndex].audioChannelsLayout.getNumChannels();
  view.numSamples = block.context.numSamples;
  view.channels = block.audio.getArrayOfChannels() +
                  channelsBeforeBus(configured, busIndex);
  return view;
}

void copyMainBus(const IAudioBuses& buses,
                 Core::Block& input,
                 Core::Block& output) {
  Core::copyAdaptingChannels(getBusView(buses, input, 0, 0),
                             getBusView(buses, output, 1, 0));
}

int32_t getNumInputBusChannels(const IAudioBuses& buses, int32_t busIndex) {
  return busesOfSide(buses, 0)[busIndex].audioChannelsLayout.getNumChannels();
}

int32_t getNumOutputBusChannels(const IAudioBuses& buses, int32_t busIndex) {
  return busesOfSide(buses, 1)[busIndex].audioChannelsLayout.getNumChannels();
}

int32_t getTotalNumInputChannels(const IAudioBuses& buses) {
  const auto& side = busesOfSide(buses, 0);
  return channelsBeforeBus(side, static_cast<int32_t>(side.size()));
}

int32_t getTotalNumOutputChannels(const IAudioBuses& buses) {
  const auto& side = busesOfSide(buses, 1);
  return channelsBeforeBus(side, static_cast<int32_t>(side.size()));
}

void setBusNumChannels(IAudioBuses& buses,
                       int32_t side,
                       int32_t busIndex,
                       int32_t numChannels) {
  if (busIndex < 0 || busIndex >= getNumBuses(buses, side)) {
    return;
  }
  const AudioChannelsLayout layout =
      AudioChannelsLayout::standardLayout(numChannels);
  AudioBusesConfiguration configuration = buses.getActiveConfiguration();
  std::vector<AudioBusConfiguration>& configured =
      side == 0 ? configuration.inputs : configuration.outputs;
  if (busIndex >= static_cast<int32_t>(configured.size())) {
    return;
  }
  configured[busIndex].audioChannelsLayout = layout;
  buses.setActiveConfiguration(configuration);
}

}  // namespace Melodan::VuzezAVO::Processors
