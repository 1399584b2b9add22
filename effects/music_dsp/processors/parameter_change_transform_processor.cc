#include "effects/music_dsp/processors/parameter_change_transform_processor.h"

#include <cmath>
#include <exception>
#include <limits>
#include <stdexcept>
#include <utility>

#include "effects/music_dsp/core/state_transforms.h"
#include "effects/music_dsp/core/version.h"

namespace Melodan::VuzezAVO::Processors {

namespace {

// The elements a table reader walks in a value.
std::vector<const nlohmann::json*> transformElements(
    const nlohmann::json& value) {
  std::vector<const nlohmann::json*> elements;
  if (value.is_null()) {
    return elements;
  }
  if (value.is_array() || value.is_object()) {
    for (const nlohmann::json& element : value) {
      elements.push_back(&element);
    }
    return elements;
  }
  elements.push_back(&value);
  return elements;
}

int32_t readTransformIndex(const nlohmann::json& element, const char* key) {
  const nlohmann::json& value = element.at(key);
  if (!value.is_number_integer()) {
    // The library's own type error for a value that is not an integer.
    (void)value.get<std::string>();
    throw std::invalid_argument(std::string(key) + " must be an integer");
  }
  const int64_t index = value.get<int64_t>();
  if (value.is_number_unsigned() &&
      value.get<uint64_t>() >
          static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    throw std::invalid_argument(std::string(key) + " is out of range");
  }
  if (index < std::numeric_limits<int32_t>::min() ||
      index > std::numeric_limits<int32_t>::max()) {
    throw std::invalid_argument(std::string(key) + " is out of range");
  }
  return static_cast<int32_t>(index);
}

double readCurveValue(const nlohmann::json& point, size_t i) {
  const nlohmann::json& value = point.at(i);
  if (!value.is_number()) {
    (void)value.get<std::string>();
    throw std::invalid_argument("transform_curve points must be numbers");
  }
  const double v = value.get<double>();
  if (!std::isfinite(v)) {
    throw std::invalid_argument("transform_curve points must be finite");
  }
  return v;
}

ParameterTransform readParameterTransform(const nlohmann::json& element) {
  std::map<double, double> points;
  for (const nlohmann::json* point :
       transformElements(element.at("transform_curve"))) {
    const double x = readCurveValue(*point, 0);
    const double y = readCurveValue(*point, 1);
    points.emplace(x, y);
  }
  const int32_t output = readTransformIndex(element, "output_parameter_index");
  return ParameterTransform{output, DSP::LinearlyInterpolatingMap(points)};
}

}  // namespace

ParameterTransformTable readParameterTransformTable(
    const nlohmann::json& transforms) {
  ParameterTransformTable table;
  for (const nlohmann::json* entry : transformElements(transforms)) {
    const int32_t input = readTransformIndex(*entry, "input_parameter_index");
    std::vector<ParameterTransform> list;
    for (const nlohmann::json* transform :
         transformElements(entry->at("transforms"))) {
      list.push_back(readParameterTransform(*transform));
    }
    table.emplace(input, std::move(list));
  }
  return table;
}

nlohmann::json writeParameterTransformTable(
    const ParameterTransformTable& table) {
  if (table.empty()) {
    return nlohmann::json::object();
  }
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& [input, list] : table) {
    nlohmann::json entry = nlohmann::json::object();
    entry["input_parameter_index"] = input;
    nlohmann::json transforms;  // null for an empty list
    for (const ParameterTransform& transform : list) {
      nlohmann::json curve = nlohmann::json::array();
      for (const auto& [x, y] : transform.transformCurve.points()) {
        curve.push_back(nlohmann::json::array({x, y}));
      }
      transforms.push_back(
          {{"output_parameter_index", transform.outputParameterIndex},
           {"transform_curve", std::move(curve)}});
    }
    entry["transforms"] = std::move(transforms);
    entries.push_back(std::move(entry));
  }
  return entries;
}

void ParameterChangeTransformProcessor::process(Core::Block& input,
                                                Core::Block& output) {
  output.audio.clear();
  for (const Core::ParameterChange& change : input.parameterChanges) {
    const auto entry = table_.find(change.parameterIndex);
    if (entry == table_.end()) {
      continue;
    }
    for (const Core::ParameterChangePoint& point : change.getPoints()) {
      for (const ParameterTransform& transform : entry->second) {
        output.parameterChanges.addParameterChange(
            transform.outputParameterIndex,
            {point.position,
             static_cast<float>(transform.transformCurve(point.value))});
      }
    }
  }
}

bool ParameterChangeTransformProcessor::setAudioBusesConfiguration(
    const AudioBusesConfiguration& configuration) {
  return audioBuses_.setActiveConfiguration(configuration);
}

Core::StateData ParameterChangeTransformProcessor::getState() const {
  nlohmann::json document = nlohmann::json::object();
  document["version"] = Core::Version::toString(Core::currentStateVersion());
  document["transforms"] = writeParameterTransformTable(table_);
  return Core::jsonToOctets(document);
}

bool ParameterChangeTransformProcessor::setState(const Core::StateData& state) {
  try {
    Core::StateTransformList transforms;
    Core::addStateTransform(
        transforms, "13.0.0",
        Core::StateTransforms::updateNonParametersFormatToV13());
    const Core::StateData upgraded =
        Core::applyStateTransformsToOctets(transforms, state);
    const nlohmann::json document =
        Core::parseJsonStrict(upgraded.data(), upgraded.size());
    nlohmann::json member;
    if (document.is_object()) {
      const auto found = document.find("transforms");
      if (found != document.end()) {
        member = *found;
      }
    }
    // The member goes through its compact text, as the stored form does: a
    // null member is the text {} and gives an empty table.
    ParameterTransformTable table = readParameterTransformTable(
        Core::parseJsonStrict(Core::jsonToText(member)));
    table_ = std::move(table);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace Melodan::VuzezAVO::Processors
