#include "effects/music_dsp/processors/processor_state_transforms.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

namespace Melodan::VuzezAVO::Processors::StateTransforms {

namespace {

float readPlainValue(const nlohmann::json& value) {
  if (value.is_number()) {
    return value.get<float>();
  }
  const float plain = std::stof(value.get<std::string>());
  if (std::isnan(plain)) {
    throw std::invalid_argument("plain_value is not a number");
  }
  return plain;
}

}  // namespace

Core::StateTransform updateParametersFormatToV12(const Parameters& parameters) {
  return [parameters](nlohmann::json& document) {
    if (!document.is_object()) {
      return;
    }
    const auto list = document.find("parameters");
    if (list == document.end() || !list->is_array()) {
      return;
    }
    std::map<std::string, const Parameter*> byName;
    for (const Parameter& parameter : parameters) {
      byName.emplace(parameter.getName(), &parameter);
    }
    nlohmann::json texts = nlohmann::json::object();
    for (const nlohmann::json& element : *list) {
      if (!element.is_object() || !element.contains("name") ||
          !element.contains("plain_value")) {
        throw std::invalid_argument(
            "Malformed parameter element: \"name\" and \"plain_value\" are "
            "required");
      }
      const std::string name = element.at("name").get<std::string>();
      const auto found = byName.find(name);
      if (found == byName.end()) {
        throw std::out_of_range("map::at:  key not found");
      }
      float plain = readPlainValue(element.at("plain_value"));
      Parameter copy(*found->second);
      if (copy.hasType(Parameter::Type::Int) ||
          copy.hasType(Parameter::Type::Choice)) {
        plain = std::floor(plain);
      }
      copy.setPlainValue(plain);
      texts[name] = copy.getValueAsText();
    }
    *list = std::move(texts);
  };
}

Core::StateTransform updateParametersFormatToV13() {
  return [](nlohmann::json& document) {
    if (!document.is_object()) {
      return;
    }
    const auto member = document.find("parameters");
    if (member == document.end()) {
      return;
    }
    Core::convertStringsToTypedValues(*member, {});
  };
}

Core::StateTransform rememberOldDefaultParameter(
    const std::string& name,
    const std::string& oldDefaultText) {
  return [name, oldDefaultText](nlohmann::json& document) {
    nlohmann::json& values = document["parameters"];
    if (values.is_object() && values.contains(name)) {
      return;
    }
    values[name] = oldDefaultText;
  };
}

}  // namespace Melodan::VuzezAVO::Processors::StateTransforms
