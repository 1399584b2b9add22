// The one way a method of the add-on with nothing behind it yet answers. It
// never pretends to succeed: the first call of each method writes
// "<component> not available: <method>" as a warning to the add-on log
// (later calls stay quiet) and the method returns its failure value: -1, or
// the empty string, array or object (false for a boolean getter).
#ifndef NODE_BRIDGE_NOT_AVAILABLE_H_
#define NODE_BRIDGE_NOT_AVAILABLE_H_

#include <napi.h>

// Writes the warning for the first call of `method`; thread-safe. Returns
// true when this call was the one that wrote it.
bool ReportNotAvailable(const char* component, const char* method);

// The answers of a method that is not available, each after its report.
Napi::Value NotAvailableNumber(const Napi::CallbackInfo& info,
                               const char* component,
                               const char* method);
Napi::Value NotAvailableString(const Napi::CallbackInfo& info,
                               const char* component,
                               const char* method);
Napi::Value NotAvailableArray(const Napi::CallbackInfo& info,
                              const char* component,
                              const char* method);
Napi::Value NotAvailableObject(const Napi::CallbackInfo& info,
                               const char* component,
                               const char* method);
Napi::Value NotAvailableBoolean(const Napi::CallbackInfo& info,
                                const char* component,
                                const char* method);

#endif  // NODE_BRIDGE_NOT_AVAILABLE_H_
