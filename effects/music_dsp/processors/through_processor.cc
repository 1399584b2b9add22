#include "effects/music_dsp/processors/through_processor.h"

#include <exception>
#include <stdexcept>

#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/processors/audio_buses_documents.h"
#include "effects/music_dsp/processors/block_bus_views.h"
#include "effects/music_dsp/processors/spin_lock_holder.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

const AudioBuses& checkedThroughBuses(const AudioBuses& buses) {
  const size_t inputs = buses.getDescription().inputs.size();
  const size_t outputs = buses.getDescription().outputs.size();
  if (inputs != outputs) {
    throw std::invalid_argument(
        "ThroughProcessor: number of input and output audio buses must "
        "match. Invalid audio buses detected with " +
        std::to_string(inputs) + " input buses and " + std::to_string(outputs) +
        " output buses");
  }
  return buses;
}

// States before 13.0.0 described no buses of their own: they were stereo.
void updateThroughStateToVersion13(nlohmann::json& state) {
  const nlohmann::json stereo = nlohmann::json::array(
      {nlohmann::json(AudioChannelsLayout::standardLayout(2))});
  state["audio_buses"]["inputs"] = stereo;
  state["audio_buses"]["outputs"] = stereo;
}

}  // namespace

ThroughProcessor::ThroughProcessor()
    : ThroughProcessor(AudioBuses(AudioBusesPreset::InOutStereo)) {}

ThroughProcessor::ThroughProcessor(const AudioBuses& buses)
    : audioBuses_(checkedThroughBuses(buses)) {}

void ThroughProcessor::process(Core::Block& input, Core::Block& output) {
  if (!lock_.tryLock()) {
    return;
  }
  if (!input.audio.isEmpty() && !output.audio.isEmpty()) {
    const int32_t numBuses = getNumBuses(audioBuses_, 0);
    for (int32_t bus = 0; bus < numBuses; ++bus) {
      const Core::AudioBufferView in =
          SignalPath::boundedBusView(audioBuses_, input, 0, bus);
      const Core::AudioBufferView out =
          SignalPath::boundedBusView(audioBuses_, output, 1, bus);
      if (in.numChannels > 0 && out.numChannels > 0) {
        Core::copyAdaptingChannels(in, out);
      }
    }
  }
  // addEvent on a full buffer would drop whichever event sorts last, maybe
  // one already there: nothing is added once the buffer is full.
  for (const Core::MidiEvent& event : input.midiEvents) {
    if (output.midiEvents.size() >= output.midiEvents.capacity()) {
      break;
    }
    output.midiEvents.addEvent(event);
  }
  for (const Core::ParameterChange& change : input.parameterChanges) {
    for (const Core::ParameterChangePoint& point : change.getPoints()) {
      output.parameterChanges.addParameterChange(change.parameterIndex, point);
    }
  }
  lock_.unlock();
}

bool ThroughProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return audioBuses_.setActiveConfiguration(configuration);
}

Core::StateData ThroughProcessor::getState() const {
  const Core::StateData base = getBaseState(parameters_);
  nlohmann::json document = Core::parseJsonStrict(base.data(), base.size());
  document["audio_buses"] =
      Core::parseJsonStrict(writeAudioBusesList(audioBuses_.getDescription()));
  return Core::jsonToOctets(document);
}

bool ThroughProcessor::setState(const Core::StateData& state) {
  try {
    Core::StateTransformList transforms;
    Core::addStateTransform(transforms, "13.0.0",
                            updateThroughStateToVersion13);
    Core::StateData upgraded =
        Core::applyStateTransformsToOctets(transforms, state);
    const nlohmann::json document =
        Core::parseJsonStrict(upgraded.data(), upgraded.size());
    nlohmann::json member;
    if (document.is_object() && document.contains("audio_buses")) {
      member = document["audio_buses"];
    }
    const AudioBuses buses =
        checkedThroughBuses(parseAudioBusesList(Core::jsonToText(member)));
    {
      SpinLockHolder holder(lock_);
      audioBuses_ = buses;
    }
    setBaseState(upgraded, parameters_);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Melodan::VuzezAVO::Processors
