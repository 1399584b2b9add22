#include "node/bridge/not_available.h"

#include <mutex>
#include <set>
#include <string>

#include "node/support/om_log.h"

namespace {

// Entry and exit lines like every method, the report in between.
Napi::Value NodeNotAvailableAnswer(const Napi::CallbackInfo& info,
                                   const char* component,
                                   const char* method,
                                   Napi::Value answer,
                                   int result) {
  OMLog::Printf(kOMLogInfo, "+%s(%d)", method, __LINE__);
  ReportNotAvailable(component, method);
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", method, __LINE__, result);
  (void)info;
  return answer;
}

}  // namespace

bool ReportNotAvailable(const char* component, const char* method) {
  static std::mutex* lock = new std::mutex();
  static std::set<std::string>* reported = new std::set<std::string>();
  std::string key = std::string(component) + "\n" + method;
  {
    std::lock_guard<std::mutex> hold(*lock);
    if (!reported->insert(key).second)
      return false;
  }
  OMLog::Printf(kOMLogWarning, "%s not available: %s", component, method);
  return true;
}

Napi::Value NotAvailableNumber(const Napi::CallbackInfo& info,
                               const char* component,
                               const char* method) {
  return NodeNotAvailableAnswer(info, component, method,
                                Napi::Number::New(info.Env(), -1), -1);
}

Napi::Value NotAvailableString(const Napi::CallbackInfo& info,
                               const char* component,
                               const char* method) {
  return NodeNotAvailableAnswer(info, component, method,
                                Napi::String::New(info.Env(), ""), -1);
}

Napi::Value NotAvailableArray(const Napi::CallbackInfo& info,
                              const char* component,
                              const char* method) {
  return NodeNotAvailableAnswer(info, component, method,
                                Napi::Array::New(info.Env()), -1);
}

Napi::Value NotAvailableObject(const Napi::CallbackInfo& info,
                               const char* component,
                               const char* method) {
  return NodeNotAvailableAnswer(info, component, method,
                                Napi::Object::New(info.Env()), -1);
}

Napi::Value NotAvailableBoolean(const Napi::CallbackInfo& info,
                                const char* component,
                                const char* method) {
  return NodeNotAvailableAnswer(info, component, method,
                                Napi::Boolean::New(info.Env(), false), -1);
}
