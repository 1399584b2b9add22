#include "effects/music_dsp/processors/processor_factory.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <utility>

#include "base/engine/not_available.h"
#include "effects/music_dsp/processors/delay_processors.h"
#include "effects/music_dsp/processors/dynamics_processors.h"
#include "effects/music_dsp/processors/filter_processors.h"
#include "effects/music_dsp/processors/filterbank_vocoder_processor.h"
#include "effects/music_dsp/processors/gain_processors.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

// Names whose processors are not built yet, with the operation text the
// "not available" report gives for each.
struct PendingProcessor {
  const char* name;
  const char* operation;
};

constexpr std::array<PendingProcessor, 7> kPendingProcessors = {{
    {"Limiter", "Limiter processor"},
    {"Mixer", "Mixer processor"},
    {"ParameterChangeTransform", "ParameterChangeTransform processor"},
    {"Reverb", "Reverb processor"},
    {"Through", "Through processor"},
    {"TimeDomainPitchShifter", "TimeDomainPitchShifter processor"},
    {"Vibrato", "Vibrato processor"},
}};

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

// The stand-in for a processor of the table that is not built yet: it keeps
// the name and passes the main bus through, adapting the channel count.
class PassThroughStandInProcessor : public IProcessor {
 public:
  explicit PassThroughStandInProcessor(std::string name)
      : name_(std::move(name)), buses_(AudioBusesPreset::InOutMonoOrStereo) {}

  void prepare(int32_t, double) override {}
  void reset() override {}
  void process(Core::Block& input, Core::Block& output) override {
    Core::AudioBufferView source = getBusView(buses_, input, 0, 0);
    Core::AudioBufferView destination = getBusView(buses_, output, 1, 0);
    source.numChannels =
        std::min(source.numChannels, input.audio.getNumChannels());
    source.numSamples =
        std::min(source.numSamples, input.audio.getNumSamples());
    destination.numChannels =
        std::min(destination.numChannels, output.audio.getNumChannels());
    destination.numSamples =
        std::min(destination.numSamples, output.audio.getNumSamples());
    if (source.numChannels > 0 && destination.numChannels > 0) {
      Core::copyAdaptingChannels(source, destination);
    }
  }
  int32_t getLatencySamples() const override { return 0; }
  int32_t getTailSamples() const override { return 0; }
  const IAudioBuses& getAudioBuses() const override { return buses_; }
  bool setAudioBusesConfiguration(
      const AudioBusesConfiguration& configuration) override {
    return buses_.setActiveConfiguration(configuration);
  }
  std::string getName() const override { return name_; }
  Parameters& getParameters() override { return parameters_; }
  Core::StateData getState() const override {
    return createParametersState(parameters_);
  }
  bool setState(const Core::StateData& state) override {
    return setParametersFromState(state, parameters_);
  }

 private:
  std::string name_;
  AudioBuses buses_;
  Parameters parameters_;
};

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
  for (const PendingProcessor& pending : kPendingProcessors) {
    if (name == pending.name) {
      vexo::ReportNotAvailable("ProcessorFactory", pending.operation);
      return std::make_shared<PassThroughStandInProcessor>(name);
    }
  }
  throwNoProcessor(name);
}

std::shared_ptr<IProcessor> ProcessorFactory::build(
    const std::string& name,
    const std::string& buildSettings,
    Loader loader) {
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
    return defaultConstruct(name, std::move(loader));
  }
  if (name == "ParameterChangeTransform") {
    const nlohmann::json settings = parseBuildSettings(buildSettings);
    if (!settings.is_object() || !settings.contains("transforms")) {
      throw std::invalid_argument(
          "Build for ParameterChangeTransform processor requires "
          "\"transforms\" settings.");
    }
    return defaultConstruct(name, std::move(loader));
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
