#include "effects/music_dsp/processors/audio_buses_documents.h"

#include <utility>
#include <vector>

#include "effects/music_dsp/core/json_utilities.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

using Json = nlohmann::json;

// The elements of an array; the library's type error for any other value.
std::vector<Json> arrayElements(const Json& value) {
  return value.get<std::vector<Json>>();
}

std::vector<AudioBusConfiguration> readBusConfigurations(const Json& side) {
  std::vector<AudioBusConfiguration> buses;
  for (const Json& bus : arrayElements(side)) {
    AudioBusConfiguration configuration;
    configuration.audioChannelsLayout =
        bus.at("audio_channels_layout").get<AudioChannelsLayout>();
    configuration.isActive = bus.at("is_active").get<bool>();
    buses.push_back(configuration);
  }
  return buses;
}

Json writeBusConfigurations(const std::vector<AudioBusConfiguration>& buses) {
  Json side = Json::array();
  for (const AudioBusConfiguration& bus : buses) {
    side.push_back({{"audio_channels_layout", bus.audioChannelsLayout},
                    {"is_active", bus.isActive}});
  }
  return side;
}

std::vector<AudioChannelsLayout> readLayoutList(const Json& value) {
  std::vector<AudioChannelsLayout> layouts;
  for (const Json& layout : arrayElements(value)) {
    layouts.push_back(layout.get<AudioChannelsLayout>());
  }
  return layouts;
}

Json writeLayoutList(const std::vector<AudioChannelsLayout>& layouts) {
  Json list = Json::array();
  for (const AudioChannelsLayout& layout : layouts) {
    list.push_back(layout);
  }
  return list;
}

std::vector<AudioBusDescription> readBusDescriptions(const Json& side) {
  std::vector<AudioBusDescription> buses;
  for (const Json& bus : arrayElements(side)) {
    AudioBusDescription description;
    description.supportedAudioChannelsLayouts =
        readLayoutList(bus.at("supported_audio_channels_layouts"));
    description.name = bus.at("name").get<std::string>();
    description.type =
        bus.at("type") == "Aux" ? AudioBusType::Aux : AudioBusType::Main;
    buses.push_back(std::move(description));
  }
  return buses;
}

const char* busTypeText(AudioBusType type) {
  switch (type) {
    case AudioBusType::Main:
      return "Main";
    case AudioBusType::Aux:
      return "Aux";
  }
  return "Unknown";
}

Json writeBusDescriptions(const std::vector<AudioBusDescription>& buses) {
  Json side = Json::array();
  for (const AudioBusDescription& bus : buses) {
    side.push_back({{"supported_audio_channels_layouts",
                     writeLayoutList(bus.supportedAudioChannelsLayouts)},
                    {"name", bus.name},
                    {"type", busTypeText(bus.type)}});
  }
  return side;
}

// A member of an object, null when it is missing; the library's type error
// when the document is not an object.
Json memberOrNull(const Json& document, const char* key) {
  if (!document.is_object()) {
    return document.at(key);
  }
  const auto it = document.find(key);
  return it == document.end() ? Json() : *it;
}

std::vector<AudioBusDescription> readBusList(const Json& side,
                                             const std::string& namePrefix) {
  std::vector<AudioBusDescription> buses;
  if (side.is_null() || (side.is_object() && side.empty())) {
    return buses;
  }
  const std::vector<Json> entries = arrayElements(side);
  for (size_t k = 0; k < entries.size(); ++k) {
    AudioBusDescription bus;
    if (entries[k].is_string()) {
      bus.supportedAudioChannelsLayouts.push_back(
          entries[k].get<AudioChannelsLayout>());
    } else {
      bus.supportedAudioChannelsLayouts = readLayoutList(entries[k]);
    }
    bus.name = namePrefix + " " + std::to_string(k + 1);
    bus.type = AudioBusType::Main;
    buses.push_back(std::move(bus));
  }
  return buses;
}

}  // namespace

Json writeAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return {{"inputs", writeBusConfigurations(configuration.inputs)},
          {"outputs", writeBusConfigurations(configuration.outputs)}};
}

AudioBusesConfiguration readAudioBusesConfiguration(const Json& document) {
  AudioBusesConfiguration configuration;
  configuration.inputs = readBusConfigurations(document.at("inputs"));
  configuration.outputs = readBusConfigurations(document.at("outputs"));
  return configuration;
}

Json writeAudioBusesDescription(const AudioBusesDescription& description) {
  return {{"inputs", writeBusDescriptions(description.inputs)},
          {"outputs", writeBusDescriptions(description.outputs)}};
}

AudioBusesDescription readAudioBusesDescription(const Json& document) {
  AudioBusesDescription description;
  description.inputs = readBusDescriptions(document.at("inputs"));
  description.outputs = readBusDescriptions(document.at("outputs"));
  return description;
}

Json writeAudioBusesDocument(const IAudioBuses& buses) {
  return {{"description", writeAudioBusesDescription(buses.getDescription())},
          {"active_configuration",
           writeAudioBusesConfiguration(buses.getActiveConfiguration())}};
}

AudioBuses parseAudioBusesDocument(const std::string& text) {
  const Json document = Core::parseJsonStrict(text);
  AudioBusesDescription description =
      readAudioBusesDescription(memberOrNull(document, "description"));
  AudioBusesConfiguration configuration = readAudioBusesConfiguration(
      memberOrNull(document, "active_configuration"));
  return AudioBuses(std::move(description), std::move(configuration));
}

AudioBuses parseAudioBusesList(const std::string& text) {
  const Json document = Core::parseJsonStrict(text);
  AudioBusesDescription description;
  description.inputs =
      readBusList(memberOrNull(document, "inputs"), "Input Bus");
  description.outputs =
      readBusList(memberOrNull(document, "outputs"), "Output Bus");
  return AudioBuses(std::move(description));
}

std::string writeAudioBusesList(const AudioBusesDescription& description) {
  Json document = Json::object();
  Json inputs = Json::array();
  for (const AudioBusDescription& bus : description.inputs) {
    inputs.push_back(writeLayoutList(bus.supportedAudioChannelsLayouts));
  }
  Json outputs = Json::array();
  for (const AudioBusDescription& bus : description.outputs) {
    outputs.push_back(writeLayoutList(bus.supportedAudioChannelsLayouts));
  }
  document["inputs"] = std::move(inputs);
  document["outputs"] = std::move(outputs);
  return Core::jsonToText(document);
}

}  // namespace Melodan::VuzezAVO::Processors
