// The named settings a Vorpa analyser reads (the pitch detector's "f0_min"
// and "f0_max"): type-erased values and their declared kinds (0 float,
// 1 integer, 2 string), keyed by option name. Filled by its owner, then
// read-only for its readers.
#ifndef EFFECTS_VORPA_OPTION_TABLE_H_
#define EFFECTS_VORPA_OPTION_TABLE_H_

#include <any>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>

namespace Vorpa {

// Raised when a value holds another type than the one asked for.
class bad_any_cast : public std::bad_cast {
 public:
  const char* what() const noexcept override { return "bad any_cast"; }
};

// A type-erased value that reports the type it holds (void when empty).
class Any {
 public:
  Any() = default;
  // Not a copy of another Any: that one's value is copied instead.
  template <typename T,
            typename = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
  Any(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design

  const std::type_info& type() const { return value_.type(); }
  bool empty() const { return !value_.has_value(); }

  // The value as T; another type raises Vorpa::bad_any_cast.
  template <typename T>
  const T& as() const {
    const T* value = std::any_cast<T>(&value_);
    if (value == nullptr)
      throw bad_any_cast();
    return *value;
  }

 private:
  std::any value_;
};

class OptionTable {
 public:
  enum Kind : int32_t { kFloat = 0, kInteger = 1, kString = 2 };

  // Declares the kind and stores the value.
  void setOptionFloat(const std::string& name, float value);
  void setOptionInt(const std::string& name, int32_t value);
  void setOptionText(const std::string& name, const std::string& value);
  // Declares or stores separately (a kind without a value, or a value of
  // another type than its kind, is the readers' error to report).
  void declareOption(const std::string& name, int32_t kind);
  void setOptionValue(const std::string& name, Any value);

  // Without a kind: 0 / 0 / empty text. With a kind but no value:
  // std::out_of_range "unordered_map::at: key not found". A value of another
  // type: Vorpa::bad_any_cast.
  int32_t getOptionInt(const std::string& name) const;
  float getOptionFloat(const std::string& name) const;
  // Kind 2: the string; kind 1: std::to_string of the int; other kinds:
  // std::to_string of the float (six decimals).
  std::string getOptionAsText(const std::string& name) const;

 private:
  const Any& storedValue(const std::string& name) const;

  std::unordered_map<std::string, Any> values_;
  std::unordered_map<std::string, int32_t> kinds_;
};

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_OPTION_TABLE_H_
