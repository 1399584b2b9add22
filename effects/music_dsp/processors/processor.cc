#include "effects/music_dsp/processors/processor.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/core/version.h"
#include "effects/music_dsp/processors/processor_state_transforms.h"

namespace Melodan::VuzezAVO::Processors {

Core::StateData getBaseState(const Parameters& parameters) {
  nlohmann::json document = nlohmann::json::object();
  document["version"] = Core::Version::toString(Core::currentStateVersion());
  document["parameters"] = parameters.getValuesJson();
  return Core::jsonToOctets(document);
}

bool setBaseState(Core::StateData& state, Parameters& parameters) {
  try {
    Core::StateTransformList transforms;
    Core::addStateTransform(
        transforms, "12.0.0",
        StateTransforms::updateParametersFormatToV12(parameters));
    Core::addStateTransform(transforms, "13.0.0",
                            StateTransforms::updateParametersFormatToV13());
    // Empty data counts as an empty object (and so lacks "parameters").
    nlohmann::json upgraded =
        Core::applyStateTransforms(transforms, Core::jsonFromOctets(state));
    state = Core::jsonToOctets(upgraded);
    const nlohmann::json document =
        Core::parseJsonStrict(state.data(), state.size());
    if (!document.is_object()) {
      return false;
    }
    const auto values = document.find("parameters");
    if (values == document.end()) {
      return false;
    }
    parameters.setValuesFromJson(*values);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void applyParameterSettings(IProcessor& processor,
                            const std::string& settings) {
  Parameters& parameters = processor.getParameters();
  Core::ParameterChanges changes(parameters.size());
  const nlohmann::json document = Core::parseJsonStrict(settings);
  if (document.is_object()) {
    for (const Parameter& parameter : parameters) {
      const auto member = document.find(parameter.getName());
      if (member == document.end() || member->is_object() ||
          member->is_array()) {
        continue;
      }
      const std::string text = parameterValueText(*member);
      float normalised = 0.0f;
      try {
        normalised = parameter.textToNormalised(text);
      } catch (const std::exception&) {
        throw std::invalid_argument("Unable to set parameter with name \"" +
                                    parameter.getName() + "\" to value " +
                                    text);
      }
      changes.addParameterChange(parameter.getIndex(), {0.0, normalised});
    }
  }
  Core::Block input(2, 1);
  Core::Block output(2, 1);
  input.parameterChanges = changes;
  input.context.tempo = 120.0;
  output.context.tempo = 120.0;
  processor.prepare(1, 44100.0);
  processor.process(input, output);
  processor.prepare(1, 44100.0);
}

Parameter* findParameterByName(IProcessor& processor, const std::string& name) {
  for (Parameter& parameter : processor.getParameters()) {
    if (parameter.getName() == name) {
      return &parameter;
    }
  }
  return nullptr;
}

int32_t getParameterIndexByName(IProcessor& processor,
                                const std::string& name) {
  const Parameter* parameter = findParameterByName(processor, name);
  return parameter == nullptr ? -1 : parameter->getIndex();
}

}  // namespace Melodan::VuzezAVO::Processors
