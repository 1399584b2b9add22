// Typed processor parameters: one normalised value in 0..1 per parameter,
// with the scaling law that maps it to and from the plain value (dB, Hz, ms,
// a count or a choice index), its text forms and its description document.
//
// Only the value changes after construction. It is a 32-bit atomic float, so
// the rendering thread reads parameters while a control thread sets them,
// without locks. No setter ever stores NaN: a NaN normalised or plain value
// leaves the parameter as it was, and the text "nan" fails like any text that
// is not a number, so one bad document cannot poison every later block.
#ifndef EFFECTS_MUSIC_DSP_PROCESSORS_PARAMETER_H_
#define EFFECTS_MUSIC_DSP_PROCESSORS_PARAMETER_H_

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "effects/music_dsp/core/parameter_changes.h"

namespace Melodan::VuzezAVO::Processors {

// Nearest integer, halves away from zero (0.49999997 with the value's sign
// is added and the sum truncated).
int32_t roundToInt(float x);
// True for 0.5 and above.
bool toBool(float x);

class Parameter {
 public:
  enum class Type : int32_t { Float = 0, Int = 1, Bool = 2, Choice = 3 };
  enum class ScalingMode : int32_t { Linear = 0, Logarithmic = 1, Power = 2 };

  using ValueToText = std::function<std::string(int32_t)>;
  using TextToValue = std::function<int32_t(const std::string&)>;
  using Law = std::function<float(float)>;

  // std::invalid_argument for a scaling power not above 0, logarithmic
  // bounds of opposite sign or zero, and a mode outside 0..2 (in that order).
  static Parameter createFloatParameter(int32_t index,
                                        const std::string& name,
                                        ScalingMode mode,
                                        float min,
                                        float max,
                                        float defaultValue,
                                        float scalingPower);
  // min and max are normalisedToPlain(0) and (1); an empty function raises
  // std::bad_function_call.
  static Parameter createCustomFloatParameter(int32_t index,
                                              const std::string& name,
                                              Law normalisedToPlain,
                                              Law plainToNormalised,
                                              float defaultValue);
  static Parameter createIntParameter(int32_t index,
                                      const std::string& name,
                                      int32_t min,
                                      int32_t max,
                                      int32_t defaultValue);
  static Parameter createBoolParameter(int32_t index,
                                       const std::string& name,
                                       bool defaultValue);
  // Empty functions become decimal formatting and parsing of the index.
  static Parameter createChoiceParameter(int32_t index,
                                         const std::string& name,
                                         int32_t numberOfChoices,
                                         int32_t defaultIndex,
                                         ValueToText valueToText,
                                         TextToValue textToValue);

  Parameter(const Parameter& other);
  Parameter(Parameter&& other) noexcept;
  Parameter& operator=(const Parameter&) = delete;
  Parameter& operator=(Parameter&&) = delete;

  int32_t getIndex() const { return index_; }
  const std::string& getName() const { return name_; }
  float getMin() const { return min_; }
  float getMax() const { return max_; }
  float getDefaultValue() const { return defaultValue_; }
  Type getType() const { return type_; }
  bool hasType(Type type) const { return type_ == type; }

  float getNormalisedValue() const { return value_.load(); }
  // Stores the value clamped to 0..1; NaN leaves the value unchanged.
  void setNormalisedValue(float normalised);
  float getPlainValue() const;
  int32_t getIntValue() const;
  bool getBoolValue() const;
  void setPlainValue(float plain);
  void setIntValue(int32_t value);
  void setBoolValue(bool value);

  float normalisedToPlain(float normalised) const;
  // For a Float parameter, a normalised value that maps back to exactly
  // `plain` when one lies within a few ulps of the law's result (the
  // single-precision laws are not exact inverses), so a stored plain value
  // reads back unchanged; setPlainValue and the text reads use it.
  float plainToNormalised(float plain) const;

  // Float texts read a real number, Int texts an integer (std::stoi), Bool
  // texts are 1 only for exactly "true", Choice texts go through the
  // choice's text-to-value function. Raises std::invalid_argument for a text
  // without a leading number (also "nan") and std::out_of_range for numbers
  // outside the type's range.
  float textToNormalised(const std::string& text) const;
  void setValueFromText(const std::string& text);
  std::string toText(float normalised) const;
  std::string getValueAsText() const;
  // {"default":...,"index":...,"name":...,"range":[...],"type":"..."}
  nlohmann::json describeJson() const;
  std::string describe() const;

 private:
  Parameter(int32_t index,
            std::string name,
            float min,
            float max,
            float defaultValue,
            Type type,
            ValueToText valueToText,
            TextToValue textToValue,
            Law normalisedToPlain,
            Law plainToNormalised);

  int32_t index_;
  std::string name_;
  float min_;
  float max_;
  float defaultValue_;
  Type type_;
  std::atomic<float> value_;
  ValueToText valueToText_;
  TextToValue textToValue_;
  Law normalisedToPlain_;
  Law plainToNormalised_;
};

// The law pair of a float parameter (min equal to max reads normalised 0;
// a logarithmic plain value on the other side of zero from the range maps to
// the end of the range nearest zero).
Parameter::Law scaling_normalised_to_plain_fn(Parameter::ScalingMode mode,
                                              float min,
                                              float max,
                                              float scalingPower);
Parameter::Law scaling_plain_to_normalised_fn(Parameter::ScalingMode mode,
                                              float min,
                                              float max,
                                              float scalingPower);

// An ordered, append-only list: a parameter's index is its position.
class Parameters {
 public:
  int32_t addFloatParameter(const std::string& name,
                            Parameter::ScalingMode mode,
                            float min,
                            float max,
                            float defaultValue,
                            float scalingPower);
  int32_t addCustomFloatParameter(const std::string& name,
                                  Parameter::Law normalisedToPlain,
                                  Parameter::Law plainToNormalised,
                                  float defaultValue);
  int32_t addIntParameter(const std::string& name,
                          int32_t min,
                          int32_t max,
                          int32_t defaultValue);
  int32_t addBoolParameter(const std::string& name, bool defaultValue);
  int32_t addChoiceParameter(const std::string& name,
                             int32_t numberOfChoices,
                             int32_t defaultIndex,
                             Parameter::ValueToText valueToText,
                             Parameter::TextToValue textToValue);

  // std::out_of_range outside the list.
  Parameter& at(int32_t index);
  const Parameter& at(int32_t index) const;
  bool isValidIndex(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < parameters_.size();
  }
  size_t size() const { return parameters_.size(); }
  bool empty() const { return parameters_.empty(); }
  std::vector<Parameter>::iterator begin() { return parameters_.begin(); }
  std::vector<Parameter>::iterator end() { return parameters_.end(); }
  std::vector<Parameter>::const_iterator begin() const {
    return parameters_.begin();
  }
  std::vector<Parameter>::const_iterator end() const {
    return parameters_.end();
  }

  // The description documents of all parameters as one compact array.
  std::string describe() const;

  // Values by name: Float plain values, Int rounded integers, Bool true or
  // false, Choice (and other types) their value texts. A later parameter of
  // the same name wins.
  nlohmann::json getValuesJson() const;
  std::string getValuesJsonText() const;
  // Sets every parameter whose name is a member of `values` (objects and
  // arrays skipped; strings as their characters, other values as their
  // compact text) through setValueFromText. Conversion errors propagate;
  // parameters set before the failing one keep their new values.
  void setValuesFromJson(const nlohmann::json& values);
  // Block rate: the last point of each entry with a valid index, clamped.
  // std::out_of_range "FixedCapacityVector::at: out_of_range" for an entry
  // without points. Does not allocate.
  void applyParameterChanges(const Core::ParameterChanges& changes);

 private:
  std::vector<Parameter> parameters_;
};

// The text of a settings or state member as setValuesFromJson reads it.
std::string parameterValueText(const nlohmann::json& value);

}  // namespace Melodan::VuzezAVO::Processors

#endif  // EFFECTS_MUSIC_DSP_PROCESSORS_PARAMETER_H_
