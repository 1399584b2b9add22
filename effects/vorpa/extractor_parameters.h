// The parameter store of a Vorpa extractor: a declaration (ParameterInfo)
// and a value per parameter name. Values are kept in an OptionTable under
// the declared kind, so getFloat and getText read them with the table's
// rules. Filled at construction, changed by its owner; no locks.
#ifndef EFFECTS_VORPA_EXTRACTOR_PARAMETERS_H_
#define EFFECTS_VORPA_EXTRACTOR_PARAMETERS_H_

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "effects/vorpa/any_value.h"
#include "effects/vorpa/option_table.h"

namespace Vorpa {

struct ParameterInfo {
  std::string name;
  int32_t type = 0;  // 0 float, 1 32-bit integer, 2 text
  std::string defaultValue;
  std::string minimum;  // bounds of float and integer parameters
  std::string maximum;
  std::string description;
  std::string unit;
};

class ExtractorParameters {
 public:
  // Declares the name if it has no info yet and gives it its default value
  // if it has none. A default that does not parse as its type raises
  // std::invalid_argument.
  void declare(const ParameterInfo& info);
  bool isDeclared(const std::string& name) const;

  // Stores a value offered as a float (an extractor's setParameter):
  // false for an undeclared name (nothing stored); a float outside the
  // declared range raises std::invalid_argument "Value out of range"; an
  // integer parameter raises Vorpa::bad_any_cast (a float is no integer).
  bool setFromFloat(const std::string& name, float value);
  void setValue(const std::string& name, const AnyValue& value);

  // 0 for an undeclared name; a declared name whose value is not a float
  // raises Vorpa::bad_any_cast.
  float getFloat(const std::string& name) const;
  // Empty for an undeclared name; else by the declared type (floats with
  // six decimals).
  std::string getText(const std::string& name) const;
  // Every declared parameter as text.
  std::unordered_map<std::string, std::string> getValues() const;
  std::vector<ParameterInfo> getInfos() const;

 private:
  std::unordered_map<std::string, ParameterInfo> infos_;
  OptionTable values_;
};

// Parses the whole text as a float or a decimal integer; false otherwise.
bool parseParameterFloat(const std::string& text, float* value);
bool parseParameterInteger(const std::string& text, int32_t* value);

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_EXTRACTOR_PARAMETERS_H_
