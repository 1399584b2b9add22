#include "effects/music_dsp/processors/parameter.h"

#include <math.h>

#include <cmath>
#include <stdexcept>
#include <utility>

namespace Melodan::VuzezAVO::Processors {

namespace {

float clampNormalised(float x) {
  if (x > 1.0f) {
    return 1.0f;
  }
  if (x < 0.0f) {
    return 0.0f;
  }
  return x;  // NaN passes through; the setters refuse it
}

// std::stof accepts "nan" and "nan(...)"; a parameter value must be a number.
float parseFloatText(const std::string& text) {
  const float value = std::stof(text);
  if (std::isnan(value)) {
    throw std::invalid_argument("stof: not a number: " + text);
  }
  return value;
}

const char* typeText(Parameter::Type type) {
  switch (type) {
    case Parameter::Type::Float:
      return "Float";
    case Parameter::Type::Int:
      return "Int";
    case Parameter::Type::Bool:
      return "Bool";
    case Parameter::Type::Choice:
      return "Choice";
  }
  return "Unknown Type";
}

// The normalised value of a float parameter's plain value. The two laws run
// in single precision and are not exact inverses: a plain value written from
// a normalised one could read back one ulp away, so a stored state would
// move a little at every save and load. When a normalised value within a few
// ulps maps back to exactly this plain value, that one is taken.
float exactNormalised(const Parameter::Law& normalisedToPlain,
                      const Parameter::Law& plainToNormalised,
                      float plain) {
  const float normalised = plainToNormalised(plain);
  if (!std::isfinite(plain) || !std::isfinite(normalised) ||
      normalisedToPlain(normalised) == plain) {
    return normalised;
  }
  float below = normalised;
  float above = normalised;
  for (int step = 0; step < 4; ++step) {
    above = std::nextafter(above, 2.0f);
    if (above <= 1.0f && normalisedToPlain(above) == plain) {
      return above;
    }
    below = std::nextafter(below, -1.0f);
    if (below >= 0.0f && normalisedToPlain(below) == plain) {
      return below;
    }
  }
  return normalised;
}

}  // namespace

int32_t roundToInt(float x) {
  const float half = std::copysign(0.49999997f, x);
  return static_cast<int32_t>(x + half);
}

bool toBool(float x) {
  return x >= 0.5f;
}

Parameter::Law scaling_normalised_to_plain_fn(Parameter::ScalingMode mode,
                                              float min,
                                              float max,
                                              float scalingPower) {
  switch (mode) {
    case Parameter::ScalingMode::Logarithmic:
      return [min, max](float n) {
        return min * powf(max / min, clampNormalised(n));
      };
    case Parameter::ScalingMode::Power:
      return [min, max, scalingPower](float n) {
        return min + (max - min) * powf(clampNormalised(n), scalingPower);
      };
    case Parameter::ScalingMode::Linear:
    default:
      return [min, max](float n) {
        return min + (max - min) * clampNormalised(n);
      };
  }
}

Parameter::Law scaling_plain_to_normalised_fn(Parameter::ScalingMode mode,
                                              float min,
                                              float max,
                                              float scalingPower) {
  switch (mode) {
    case Parameter::ScalingMode::Logarithmic:
      return [min, max](float x) {
        if (min == max) {
          return 0.0f;
        }
        const float ratio = x / min;
        if (ratio < 0.0f) {
          // The other side of zero: the end of the range nearest zero.
          return std::fabs(min) <= std::fabs(max) ? 0.0f : 1.0f;
        }
        return clampNormalised(log10f(ratio) / log10f(max / min));
      };
    case Parameter::ScalingMode::Power:
      return [min, max, scalingPower](float x) {
        if (min == max) {
          return 0.0f;
        }
        return clampNormalised(powf(clampNormalised((x - min) / (max - min)),
                                    1.0f / scalingPower));
      };
    case Parameter::ScalingMode::Linear:
    default:
      return [min, max](float x) {
        if (min == max) {
          return 0.0f;
        }
        return clampNormalised((x - min) / (max - min));
      };
  }
}

Parameter::Parameter(int32_t index,
                     std::string name,
                     float min,
                     float max,
                     float defaultValue,
                     Type type,
                     ValueToText valueToText,
                     TextToValue textToValue,
                     Law normalisedToPlain,
                     Law plainToNormalised)
    : index_(index),
      name_(std::move(name)),
      min_(min),
      max_(max),
      defaultValue_(defaultValue),
      type_(type),
      value_(0.0f),
      valueToText_(std::move(valueToText)),
      textToValue_(std::move(textToValue)),
      normalisedToPlain_(std::move(normalisedToPlain)),
      plainToNormalised_(std::move(plainToNormalised)) {
  const float initial = plainToNormalised_(defaultValue_);
  value_.store(std::isnan(initial) ? 0.0f : initial);
}

Parameter::Parameter(const Parameter& other)
    : index_(other.index_),
      name_(other.name_),
      min_(other.min_),
      max_(other.max_),
      defaultValue_(other.defaultValue_),
      type_(other.type_),
      value_(other.value_.load()),
      valueToText_(other.valueToText_),
      textToValue_(other.textToValue_),
      normalisedToPlain_(other.normalisedToPlain_),
      plainToNormalised_(other.plainToNormalised_) {}

Parameter::Parameter(Parameter&& other) noexcept
    : index_(other.index_),
      name_(std::move(other.name_)),
      min_(other.min_),
      max_(other.max_),
      defaultValue_(other.defaultValue_),
      type_(other.type_),
      value_(other.value_.load()),
      valueToText_(std::move(other.valueToText_)),
      textToValue_(std::move(other.textToValue_)),
      normalisedToPlain_(std::move(other.normalisedToPlain_)),
      plainToNormalised_(std::move(other.plainToNormalised_)) {}

Parameter Parameter::createFloatParameter(int32_t index,
                                          const std::string& name,
                                          ScalingMode mode,
                                          float min,
                                          float max,
                                          float defaultValue,
                                          float scalingPower) {
  if (!(scalingPower > 0.0f)) {
    throw std::invalid_argument(
        "Parameter::createFloatParameter: scaling_power should be greater "
        "than 0.");
  }
  if (mode == ScalingMode::Logarithmic && !(min * max > 0.0f)) {
    throw std::invalid_argument(
        "Invalid min and max values for logarithmic scaling parameter. Must "
        "be both positive or both negative.");
  }
  if (static_cast<int32_t>(mode) < 0 || static_cast<int32_t>(mode) > 2) {
    throw std::invalid_argument(
        "Vuzez AVO float Parameter constructed with unrecognised "
        "ScalingMode");
  }
  return Parameter(
      index, name, min, max, defaultValue, Type::Float, nullptr, nullptr,
      scaling_normalised_to_plain_fn(mode, min, max, scalingPower),
      scaling_plain_to_normalised_fn(mode, min, max, scalingPower));
}

Parameter Parameter::createCustomFloatParameter(int32_t index,
                                                const std::string& name,
                                                Law normalisedToPlain,
                                                Law plainToNormalised,
                                                float defaultValue) {
  const float min = normalisedToPlain(0.0f);
  const float max = normalisedToPlain(1.0f);
  if (!plainToNormalised) {
    throw std::bad_function_call();
  }
  return Parameter(index, name, min, max, defaultValue, Type::Float, nullptr,
                   nullptr, std::move(normalisedToPlain),
                   std::move(plainToNormalised));
}

Parameter Parameter::createIntParameter(int32_t index,
                                        const std::string& name,
                                        int32_t min,
                                        int32_t max,
                                        int32_t defaultValue) {
  const float fmin = static_cast<float>(min);
  const float fmax = static_cast<float>(max);
  return Parameter(
      index, name, fmin, fmax, static_cast<float>(defaultValue), Type::Int,
      nullptr, nullptr,
      scaling_normalised_to_plain_fn(ScalingMode::Linear, fmin, fmax, 1.0f),
      scaling_plain_to_normalised_fn(ScalingMode::Linear, fmin, fmax, 1.0f));
}

Parameter Parameter::createBoolParameter(int32_t index,
                                         const std::string& name,
                                         bool defaultValue) {
  return Parameter(
      index, name, 0.0f, 1.0f, defaultValue ? 1.0f : 0.0f, Type::Bool, nullptr,
      nullptr,
      scaling_normalised_to_plain_fn(ScalingMode::Linear, 0.0f, 1.0f, 1.0f),
      scaling_plain_to_normalised_fn(ScalingMode::Linear, 0.0f, 1.0f, 1.0f));
}

Parameter Parameter::createChoiceParameter(int32_t index,
                                           const std::string& name,
                                           int32_t numberOfChoices,
                                           int32_t defaultIndex,
                                           ValueToText valueToText,
                                           TextToValue textToValue) {
  if (!valueToText) {
    valueToText = [](int32_t i) { return std::to_string(i); };
  }
  if (!textToValue) {
    textToValue = [](const std::string& text) {
      return std::stoi(text, nullptr, 10);
    };
  }
  const float fmax = static_cast<float>(numberOfChoices - 1);
  return Parameter(
      index, name, 0.0f, fmax, static_cast<float>(defaultIndex), Type::Choice,
      std::move(valueToText), std::move(textToValue),
      scaling_normalised_to_plain_fn(ScalingMode::Linear, 0.0f, fmax, 1.0f),
      scaling_plain_to_normalised_fn(ScalingMode::Linear, 0.0f, fmax, 1.0f));
}

void Parameter::setNormalisedValue(float normalised) {
  if (std::isnan(normalised)) {
    return;
  }
  value_.exchange(clampNormalised(normalised));
}

float Parameter::getPlainValue() const {
  return normalisedToPlain_(value_.load());
}

int32_t Parameter::getIntValue() const {
  return roundToInt(getPlainValue());
}

bool Parameter::getBoolValue() const {
  return toBool(value_.load());
}

void Parameter::setPlainValue(float plain) {
  if (std::isnan(plain)) {
    return;
  }
  setNormalisedValue(plainToNormalised(plain));
}

void Parameter::setIntValue(int32_t value) {
  setNormalisedValue(plainToNormalised_(static_cast<float>(value)));
}

void Parameter::setBoolValue(bool value) {
  setNormalisedValue(plainToNormalised_(value ? 1.0f : 0.0f));
}

float Parameter::normalisedToPlain(float normalised) const {
  return normalisedToPlain_(normalised);
}

float Parameter::plainToNormalised(float plain) const {
  if (type_ == Type::Float) {
    return exactNormalised(normalisedToPlain_, plainToNormalised_, plain);
  }
  return plainToNormalised_(plain);
}

float Parameter::textToNormalised(const std::string& text) const {
  switch (type_) {
    case Type::Float:
      return plainToNormalised(parseFloatText(text));
    case Type::Int:
      return plainToNormalised_(
          static_cast<float>(std::stoi(text, nullptr, 10)));
    case Type::Bool:
      return text == "true" ? 1.0f : 0.0f;
    case Type::Choice:
      return plainToNormalised_(static_cast<float>(textToValue_(text)));
  }
  return -1.0f;
}

void Parameter::setValueFromText(const std::string& text) {
  setNormalisedValue(textToNormalised(text));
}

std::string Parameter::toText(float normalised) const {
  const float plain = normalisedToPlain_(normalised);
  switch (type_) {
    case Type::Float:
      return std::to_string(plain);
    case Type::Int:
      return std::to_string(roundToInt(plain));
    case Type::Bool:
      return normalised >= 0.5f ? "true" : "false";
    case Type::Choice:
      return valueToText_(roundToInt(plain));
  }
  return "Unknown Plain Value";
}

std::string Parameter::getValueAsText() const {
  return toText(value_.load());
}

nlohmann::json Parameter::describeJson() const {
  nlohmann::json description = nlohmann::json::object();
  description["index"] = index_;
  description["name"] = name_;
  description["type"] = typeText(type_);
  switch (type_) {
    case Type::Float:
      description["range"] = nlohmann::json::array(
          {static_cast<double>(min_), static_cast<double>(max_)});
      description["default"] = static_cast<double>(defaultValue_);
      break;
    case Type::Int:
      description["range"] =
          nlohmann::json::array({roundToInt(min_), roundToInt(max_)});
      description["default"] = roundToInt(defaultValue_);
      break;
    case Type::Bool:
      description["range"] = nlohmann::json::array({false, true});
      description["default"] = defaultValue_ >= 0.5f;
      break;
    case Type::Choice: {
      nlohmann::json labels = nlohmann::json::array();
      for (int32_t i = 0; static_cast<float>(i) <= max_; ++i) {
        labels.push_back(valueToText_(i));
      }
      description["range"] = std::move(labels);
      description["default"] = valueToText_(roundToInt(defaultValue_));
      break;
    }
    default:
      description["range"] = nullptr;
      description["default"] = "Unknown Default Value";
      break;
  }
  return description;
}

std::string Parameter::describe() const {
  return describeJson().dump();
}

int32_t Parameters::addFloatParameter(const std::string& name,
                                      Parameter::ScalingMode mode,
                                      float min,
                                      float max,
                                      float defaultValue,
                                      float scalingPower) {
  const auto index = static_cast<int32_t>(parameters_.size());
  parameters_.push_back(Parameter::createFloatParameter(
      index, name, mode, min, max, defaultValue, scalingPower));
  return index;
}

int32_t Parameters::addCustomFloatParameter(const std::string& name,
                                            Parameter::Law normalisedToPlain,
                                            Parameter::Law plainToNormalised,
                                            float defaultValue) {
  const auto index = static_cast<int32_t>(parameters_.size());
  parameters_.push_back(Parameter::createCustomFloatParameter(
      index, name, std::move(normalisedToPlain), std::move(plainToNormalised),
      defaultValue));
  return index;
}

int32_t Parameters::addIntParameter(const std::string& name,
                                    int32_t min,
                                    int32_t max,
                                    int32_t defaultValue) {
  const auto index = static_cast<int32_t>(parameters_.size());
  parameters_.push_back(
      Parameter::createIntParameter(index, name, min, max, defaultValue));
  return index;
}

int32_t Parameters::addBoolParameter(const std::string& name,
                                     bool defaultValue) {
  const auto index = static_cast<int32_t>(parameters_.size());
  parameters_.push_back(
      Parameter::createBoolParameter(index, name, defaultValue));
  return index;
}

int32_t Parameters::addChoiceParameter(const std::string& name,
                                       int32_t numberOfChoices,
                                       int32_t defaultIndex,
                                       Parameter::ValueToText valueToText,
                                       Parameter::TextToValue textToValue) {
  const auto index = static_cast<int32_t>(parameters_.size());
  parameters_.push_back(Parameter::createChoiceParameter(
      index, name, numberOfChoices, defaultIndex, std::move(valueToText),
      std::move(textToValue)));
  return index;
}

Parameter& Parameters::at(int32_t index) {
  if (!isValidIndex(index)) {
    throw std::out_of_range("Parameters::at: index out of range");
  }
  return parameters_[static_cast<size_t>(index)];
}

const Parameter& Parameters::at(int32_t index) const {
  if (!isValidIndex(index)) {
    throw std::out_of_range("Parameters::at: index out of range");
  }
  return parameters_[static_cast<size_t>(index)];
}

std::string Parameters::describe() const {
  nlohmann::json list = nlohmann::json::array();
  for (const Parameter& parameter : parameters_) {
    list.push_back(nlohmann::json::parse(parameter.describe()));
  }
  return list.dump();
}

nlohmann::json Parameters::getValuesJson() const {
  nlohmann::json values = nlohmann::json::object();
  for (const Parameter& parameter : parameters_) {
    switch (parameter.getType()) {
      case Parameter::Type::Float:
        values[parameter.getName()] =
            static_cast<double>(parameter.getPlainValue());
        break;
      case Parameter::Type::Int:
        values[parameter.getName()] = roundToInt(parameter.getPlainValue());
        break;
      case Parameter::Type::Bool:
        values[parameter.getName()] = parameter.getNormalisedValue() >= 0.5f;
        break;
      default:
        values[parameter.getName()] = parameter.getValueAsText();
        break;
    }
  }
  return values;
}

std::string Parameters::getValuesJsonText() const {
  return getValuesJson().dump();
}

std::string parameterValueText(const nlohmann::json& value) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  return value.dump();
}

void Parameters::setValuesFromJson(const nlohmann::json& values) {
  if (!values.is_object()) {
    return;
  }
  for (Parameter& parameter : parameters_) {
    const auto member = values.find(parameter.getName());
    if (member == values.end() || member->is_object() || member->is_array()) {
      continue;
    }
    parameter.setValueFromText(parameterValueText(*member));
  }
}

void Parameters::applyParameterChanges(const Core::ParameterChanges& changes) {
  for (const Core::ParameterChange& change : changes) {
    if (!isValidIndex(change.parameterIndex)) {
      continue;
    }
    const auto& points = change.getPoints();
    if (points.isEmpty()) {
      throw std::out_of_range("FixedCapacityVector::at: out_of_range");
    }
    parameters_[static_cast<size_t>(change.parameterIndex)].setNormalisedValue(
        points[points.size() - 1].value);
  }
}

}  // namespace Melodan::VuzezAVO::Processors
