// The one way a stand-in with nothing behind it answers. It never pretends to
// succeed: the first call of each operation logs
// "<component> not available: <operation>" as a warning on the engine log
// (later calls of the same operation stay quiet), and the caller returns the
// failure value of its kind: -1, false or null.
//
// Callers that record API calls (the facades and kits) record the call before
// they answer, so a refused call is still visible in the telemetry.
#ifndef BASE_ENGINE_NOT_AVAILABLE_H_
#define BASE_ENGINE_NOT_AVAILABLE_H_

#include <string>
#include <type_traits>

namespace vexo {

// Logs the first call of `operation` on `component`. Thread-safe. Returns
// true when this call was the one that logged.
bool ReportNotAvailable(const char* component, const char* operation);

// Forgets which operations were logged; for tests.
void ResetNotAvailableReportsForTesting();

// True for result types that have no failure value of their own: unsigned
// integers (0 is a valid count or id) and enumerations (0 is usually a valid
// enumerator). Their stand-ins name the failure value at the call.
template <typename T>
constexpr bool kNotAvailableNeedsExplicitValue = std::is_enum_v<T> ||
                                                 (std::is_integral_v<T> &&
                                                  std::is_unsigned_v<T> &&
                                                  !std::is_same_v<T, bool>);

// The failure value of a stand-in's result type: -1 for signed integers,
// false for bool, null for pointers, an empty value for other classes.
// Unsigned and enumeration types do not compile here: use the form of
// `NotAvailable` that takes the failure value.
template <typename T>
T NotAvailableValue() {
  static_assert(!kNotAvailableNeedsExplicitValue<T>,
                "unsigned and enum results need an explicit failure value: "
                "NotAvailable<T>(component, operation, failure)");
  if constexpr (std::is_same_v<T, bool>) {
    return false;
  } else if constexpr (std::is_pointer_v<T>) {
    return nullptr;
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return static_cast<T>(-1);
  } else {
    return T{};
  }
}

// Reports the operation and returns the failure value of T.
template <typename T>
T NotAvailable(const char* component, const char* operation) {
  ReportNotAvailable(component, operation);
  return NotAvailableValue<T>();
}

// Reports the operation and returns `failure`, the value the caller's
// contract names for a refused call (required for unsigned and enum types).
template <typename T>
T NotAvailable(const char* component, const char* operation, T failure) {
  ReportNotAvailable(component, operation);
  return failure;
}

// For void operations: reports the operation, returns nothing.
inline void NotAvailableVoid(const char* component, const char* operation) {
  ReportNotAvailable(component, operation);
}

}  // namespace vexo

#endif  // BASE_ENGINE_NOT_AVAILABLE_H_
