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

// The failure value of a stand-in's result type: -1 for integers, false for
// bool, null for pointers, an empty value otherwise.
template <typename T>
T NotAvailableValue() {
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

// For void operations: reports the operation, returns nothing.
inline void NotAvailableVoid(const char* component, const char* operation) {
  ReportNotAvailable(component, operation);
}

}  // namespace vexo

#endif  // BASE_ENGINE_NOT_AVAILABLE_H_
