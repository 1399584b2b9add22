// A type-erased value of an extractor parameter: empty, a 32-bit float, a
// 32-bit integer or a text. Floats and integers live in the value's storage
// word; a text lives in a text object of its own, which a copy duplicates, a
// move hands over (the source becomes empty) and a swap exchanges. Reading
// the value as another type than the one held raises Vorpa::bad_any_cast
// ("bad any_cast"). Plain value; no locks.
#ifndef EFFECTS_VORPA_ANY_VALUE_H_
#define EFFECTS_VORPA_ANY_VALUE_H_

#include <cstdint>
#include <string>
#include <typeinfo>

#include "effects/vorpa/option_table.h"

namespace Vorpa {

class AnyValue {
 public:
  AnyValue() = default;
  AnyValue(float value);               // NOLINT: implicit by design
  AnyValue(int32_t value);             // NOLINT
  AnyValue(const std::string& value);  // NOLINT
  AnyValue(const char* value);         // NOLINT
  AnyValue(const AnyValue& other);
  AnyValue(AnyValue&& other) noexcept;
  AnyValue& operator=(const AnyValue& other);
  AnyValue& operator=(AnyValue&& other) noexcept;
  ~AnyValue();

  void swap(AnyValue& other) noexcept;
  // typeid(void) when empty.
  const std::type_info& type() const;
  bool empty() const { return operations_ == nullptr; }

  // Raise Vorpa::bad_any_cast unless the value holds that type.
  float asFloat() const;
  int32_t asInt() const;
  const std::string& asText() const;

  // The same value as an option table's value.
  Any toAny() const;

  union Storage {
    float number;
    int32_t integer;
    std::string* text;
  };
  // The operations of one held type.
  struct Operations {
    const std::type_info& (*type)();
    void (*destroy)(Storage&);
    void (*copy)(const Storage& from, Storage& to);
    void (*move)(Storage& from, Storage& to);
    void (*swap)(Storage& a, Storage& b);
  };

 private:
  Storage storage_{};
  const Operations* operations_ = nullptr;
};

}  // namespace Vorpa

#endif  // EFFECTS_VORPA_ANY_VALUE_H_
