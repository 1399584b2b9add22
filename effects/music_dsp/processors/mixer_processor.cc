#include "effects/music_dsp/processors/mixer_processor.h"

#include <exception>
#include <stdexcept>

#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "effects/music_dsp/processors/block_bus_views.h"
#include "effects/music_dsp/processors/spin_lock_holder.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

constexpr int32_t kMaximumOldMixerOutputChannels = 8;

const AudioBuses& checkedMixerBuses(const AudioBuses& buses) {
  if (buses.getDescription().outputs.size() != 1) {
    throw std::invalid_argument(
        "MixerProcessor audio buses must contain a single output bus.");
  }
  return buses;
}

int32_t readOldMixerCount(const nlohmann::json& state,
                          const char* key,
                          int64_t minimum,
                          int64_t maximum) {
  const nlohmann::json& value = state.at(key);
  if (!value.is_number_integer()) {
    throw std::invalid_argument(std::string(key) + " must be an integer");
  }
  const bool inRange =
      value.is_number_unsigned()
          ? value.get<uint64_t>() <= static_cast<uint64_t>(maximum) &&
                value.get<uint64_t>() >= static_cast<uint64_t>(minimum)
          : value.get<int64_t>() >= minimum && value.get<int64_t>() <= maximum;
  if (!inRange) {
    throw std::invalid_argument(std::string(key) + " is out of range");
  }
  return static_cast<int32_t>(value.get<int64_t>());
}

}  // namespace

void updateMixerProcessorStateToV13(nlohmann::json& state) {
  const int32_t numInputs = readOldMixerCount(state, "num_input_channels", 0,
                                              kMaximumOldMixerInputChannels);
  const int32_t numOutputs = readOldMixerCount(state, "num_output_channels", 1,
                                               kMaximumOldMixerOutputChannels);
  nlohmann::json layout = nlohmann::json::array(
      {nlohmann::json(AudioChannelsLayout::standardLayout(numOutputs))});
  nlohmann::json buses = nlohmann::json::object();
  buses["inputs"] = nlohmann::json::array();
  buses["outputs"] = nlohmann::json::array();
  for (int32_t k = 0; k < numInputs / numOutputs; ++k) {
    buses["inputs"].push_back(layout);
  }
  buses["outputs"].push_back(layout);
  state["audio_buses"] = std::move(buses);
  state.erase("num_input_channels");
  state.erase("num_output_channels");
}

MixerProcessor::MixerProcessor()
    : MixerProcessor(AudioBuses(AudioBusesPreset::InOutMonoOrStereo)) {}

MixerProcessor::MixerProcessor(const AudioBuses& buses)
    : audioBuses_(checkedMixerBuses(buses)) {}

void MixerProcessor::process(Core::Block& input, Core::Block& output) {
  output.audio.clear();
  if (!lock_.tryLock()) {
    return;
  }
  const Core::AudioBufferView out =
      SignalPath::boundedBusView(audioBuses_, output, 1, 0);
  if (out.numChannels > 0) {
    const int32_t numInputs = getNumBuses(audioBuses_, 0);
    for (int32_t bus = 0; bus < numInputs; ++bus) {
      const Core::AudioBufferView in =
          SignalPath::boundedBusView(audioBuses_, input, 0, bus);
      if (in.numChannels > 0) {
        Core::addAdaptingChannels(in, out);
      }
    }
  }
  lock_.unlock();
}

bool MixerProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return audioBuses_.setActiveConfiguration(configuration);
}

Core::StateData MixerProcessor::getState() const {
  const Core::StateData base = getBaseState(parameters_);
  nlohmann::json document = Core::parseJsonStrict(base.data(), base.size());
  document["audio_buses"] =
      Core::parseJsonStrict(writeAudioBusesList(audioBuses_.getDescription()));
  return Core::jsonToOctets(document);
}

bool MixerProcessor::setState(const Core::StateData& state) {
  try {
    Core::StateTransformList transforms;
    Core::addStateTransform(
        transforms, "13.0.0",
        Core::StateTransforms::updateNonParametersFormatToV13());
    Core::addStateTransform(transforms, "13.0.0",
                            updateMixerProcessorStateToV13);
    const Core::StateData upgraded =
        Core::applyStateTransformsToOctets(transforms, state);
    const nlohmann::json document =
        Core::parseJsonStrict(upgraded.data(), upgraded.size());
    const AudioBuses buses = checkedMixerBuses(
        parseAudioBusesList(Core::jsonToText(document.at("audio_buses"))));
    SpinLockHolder holder(lock_);
    audioBuses_ = buses;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Melodan::VuzezAVO::Processors
