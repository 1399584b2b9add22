#include "effects/music_dsp/processors/processor_factory.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "effects/music_dsp/processors/delay_processors.h"
#include "effects/music_dsp/processors/dynamics_processors.h"
#include "effects/music_dsp/processors/filter_processors.h"
#include "effects/music_dsp/processors/filterbank_vocoder_processor.h"
#include "effects/music_dsp/processors/gain_processors.h"
#include "effects/music_dsp/processors/limiter_processor.h"
#include "effects/music_dsp/processors/mixer_processor.h"
#include "effects/music_dsp/processors/parameter_change_transform_processor.h"
#include "effects/music_dsp/processors/reverb_processor.h"
#include "effects/music_dsp/processors/through_processor.h"
#include "effects/music_dsp/processors/time_domain_pitch_shifter_processor.h"
#include "effects/music_dsp/processors/vibrato_processor.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

constexpr std::array<const char*, 9> kSettingsNames = {
    "DDSPEffect",
    "Mixer",
    "ParameterChangeTransform",
    "RecordingTap",
    "Sampler",
    "Source",
    "Tap",
    "VariSpeedAudioPlayer",
    "Vst3Plugin"};

[[noreturn]] void throwNoProcessor(const std::string& name) {
  throw std::invalid_argument(
      "ProcessorFactory::build: no processor exists with name `" + name + "`");
}

bool needsBuildSettings(const std::string& name) {
  return std::find(kSettingsNames.begin(), kSettingsNames.end(), name) !=
         kSettingsNames.end();
}

}  // namespace

nlohmann::json parseBuildSettings(const std::string& text) {
  if (text.empty()) {
    return nlohmann::json::object();
  }
  nlohmann::json settings = Core::parseJsonStrict(text);
  if (settings.is_object()) {
    const auto parameters = settings.find("parameters");
    if (parameters != settings.end() && !parameters->is_object()) {
      throw std::invalid_argument(
          "Invalid processor build settings: 'parameters' field expected to "
          "be structured.");
    }
  }
  return settings;
}

std::shared_ptr<IProcessor> ProcessorFactory::defaultConstruct(
    const std::string& name,
    Loader /*loader*/) {
  if (name == "Gain") {
    return std::make_shared<GainProcessor>();
  }
  if (name == "GainAndPan") {
    return std::make_shared<GainAndPanProcessor>(false, 0.0f, 0.0f);
  }
  if (name == "Chorus") {
    return std::make_shared<ChorusProcessor>();
  }
  if (name == "Compressor") {
    return std::make_shared<CompressorProcessor>();
  }
  if (name == "Echo") {
    return std::make_shared<EchoProcessor>(true);
  }
  if (name == "Equaliser") {
    return std::make_shared<EqualiserProcessor>();
  }
  if (name == "Filter") {
    return std::make_shared<FilterProcessor>(0);
  }
  if (name == "Gate") {
    return std::make_shared<GateProcessor>(5.0f, 100.0f);
  }
  if (name == "NonInteractive::FilterbankVocoder") {
    return std::make_shared<NonInteractive::FilterbankVocoderProcessor>();
  }
  if (name == "Limiter") {
    return std::make_shared<LimiterProcessor>();
  }
  if (name == "Mixer") {
    return std::make_shared<MixerProcessor>();
  }
  if (name == "ParameterChangeTransform") {
    return std::make_shared<ParameterChangeTransformProcessor>();
  }
  if (name == "Reverb") {
    return std::make_shared<ReverbProcessor>();
  }
  if (name == "Through") {
    return std::make_shared<ThroughProcessor>();
  }
  if (name == "TimeDomainPitchShifter") {
    return std::make_shared<TimeDomainPitchShifterProcessor>(1024, 256, true,
                                                             2.0f);
  }
  if (name == "Vibrato") {
    return std::make_shared<VibratoProcessor>();
  }
  throwNoProcessor(name);
}

std::shared_ptr<IProcessor> ProcessorFactory::build(
    const std::string& name,
    const std::string& buildSettings,
    Loader /*loader*/) {
  if (!needsBuildSettings(name)) {
    std::shared_ptr<IProcessor> processor = defaultConstruct(
        name,
        std::make_shared<File::LocalFileLoader>(std::vector<std::string>{}));
    nlohmann::json settings = parseBuildSettings(buildSettings);
    if (settings.is_null()) {
      settings = nlohmann::json::object();
    }
    const nlohmann::json parameters = settings["parameters"];
    applyParameterSettings(*processor, Core::jsonToText(parameters));
    return processor;
  }
  if (name == "Mixer") {
    const nlohmann::json settings = parseBuildSettings(buildSettings);
    const auto buses =
        settings.is_object() ? settings.find("audio_buses") : settings.end();
    if (!settings.is_object() || buses == settings.end()) {
      throw std::invalid_argument(
          "Build for Mixer processor requires \"audio_buses\" settings.: "
          "required key `audio_buses` not found in " +
          Core::jsonToText(settings));
    }
    if (!buses->is_object() || !buses->contains("inputs") ||
        !buses->contains("outputs")) {
      throw std::invalid_argument(
          "Build settings is invalid: Audio buses JSON must contain \"inputs\" "
          "and \"outputs\" keys, whose values must both be lists of bus "
          "descriptions.");
    }
    return std::make_shared<MixerProcessor>(
        parseAudioBusesList(Core::jsonToText(*buses)));
  }
  if (name == "ParameterChangeTransform") {
    // A table the processor refuses, or none at all, would leave an empty
    // table behind a successful build.
    const nlohmann::json settings = parseBuildSettings(buildSettings);
    auto processor = std::make_shared<ParameterChangeTransformProcessor>();
    const Core::StateData defaultState = processor->getState();
    nlohmann::json state =
        Core::parseJsonStrict(defaultState.data(), defaultState.size());
    const auto transforms =
        settings.is_object() ? settings.find("transforms") : settings.end();
    if (transforms != settings.end()) {
      state["transforms"] = *transforms;
    }
    if (transforms == settings.end() ||
        !processor->setState(Core::jsonToOctets(state))) {
      throw std::invalid_argument(
          "Build settings is invalid: ParameterChangeTransform needs a "
          "readable \"transforms\" list.");
    }
    return processor;
  }
  if (name == "Vst3Plugin") {
    parseBuildSettings(buildSettings);
    return nullptr;
  }
  throwNoProcessor(name);
}

std::shared_ptr<IProcessor> ProcessorFactory::build(
    const std::string& name,
    const Core::StateData& state,
    Loader loader) {
  std::shared_ptr<IProcessor> processor =
      defaultConstruct(name, std::move(loader));
  if (!processor) {
    throw std::runtime_error(
        "ProcessorFactory::build: unable to default-construct Processor with "
        "name \"" +
        name + "\" while building from binary state");
  }
  const Core::StateData copy = state;
  if (!processor->setState(copy)) {
    throw std::invalid_argument(
        "ProcessorFactory::build: Invalid state argument detected for "
        "processor: \"" +
        name + "\"");
  }
  return processor;
}

std::shared_ptr<IProcessor> ProcessorFactory::defaultConstruct(
    std::string name,
    const std::vector<std::string>& searchPaths) {
  return defaultConstruct(name,
                          std::make_shared<File::LocalFileLoader>(searchPaths));
}

std::shared_ptr<IProcessor> ProcessorFactory::build(
    std::string name,
    std::string buildSettings,
    const std::vector<std::string>& searchPaths) {
  return build(name, buildSettings,
               std::make_shared<File::LocalFileLoader>(searchPaths));
}

std::shared_ptr<IProcessor> ProcessorFactory::build(
    std::string name,
    Core::StateData state,
    const std::vector<std::string>& searchPaths) {
  const Core::StateData& stored = state;
  return build(name, stored,
               std::make_shared<File::LocalFileLoader>(searchPaths));
}

}  // namespace Melodan::VuzezAVO::Processors
