// Reading JavaScript arguments and configuration objects for the engine
// calls of the video object's method families, with the add-on's rules for
// failed conversions:
//
// - An argument the method has tested by kind converts without failing.
// - A conversion that fails (a property that is absent or of the wrong
//   kind) leaves the JavaScript exception that node-addon-api raises
//   pending and yields zero, false or the empty text; the method goes on
//   and still calls the engine, and the caller receives the exception when
//   the method returns.
// - While an exception is pending Node-API refuses every further read, so
//   each later read yields zero or empty without touching the object
//   (node-addon-api hands back an unbound value for a refused read, which
//   must not be converted).
//
// All of it runs on the JavaScript thread.
#ifndef NODE_JS_ARGS_H_
#define NODE_JS_ARGS_H_

#include <napi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "node/om_log.h"

// The entry and exit lines of a method, and the line of a method that needs
// the engine and has none.
#define VEXO_JS_ENTRY() \
  OMLog::Printf(kOMLogInfo, "+%s(%d)", __FUNCTION__, __LINE__)
#define VEXO_JS_EXIT(ret) \
  OMLog::Printf(kOMLogInfo, "-%s(%d), ret: %d", __FUNCTION__, __LINE__, ret)
#define VEXO_JS_NO_ENGINE()                                                 \
  OMLog::Printf(kOMLogInfo, "%s(%d), m_pDarEvuro is nullptr", __FUNCTION__, \
                __LINE__)

namespace vexo_js {

// Whether a conversion may still read: no exception is pending.
inline bool CanRead(Napi::Env env) {
  return env != nullptr && !env.IsExceptionPending();
}

// `key` of `object`, or an empty value when the read is refused or fails
// (the failure stays pending).
inline Napi::Value Property(const Napi::Object& object, const char* key) {
  Napi::Env env = object.Env();
  if (!CanRead(env))
    return Napi::Value();
  Napi::Value value = object.Get(key);
  if (!CanRead(env))
    return Napi::Value();
  return value;
}

// A value as a signed 32-bit integer (fractions cut toward zero, NaN and
// infinities 0, beyond 32 bits the low 32 bits); 0 for a value that is not
// a number (the failure stays pending) or while an exception is pending.
inline int32_t Int32(const Napi::Value& value) {
  if (value.IsEmpty() || !CanRead(value.Env()))
    return 0;
  int32_t result = value.As<Napi::Number>().Int32Value();
  return CanRead(value.Env()) ? result : 0;
}

// A value as a signed 64-bit integer, with the rules of Int32.
inline int64_t Int64(const Napi::Value& value) {
  if (value.IsEmpty() || !CanRead(value.Env()))
    return 0;
  int64_t result = value.As<Napi::Number>().Int64Value();
  return CanRead(value.Env()) ? result : 0;
}

// A value as a double, with the rules of Int32.
inline double Double(const Napi::Value& value) {
  if (value.IsEmpty() || !CanRead(value.Env()))
    return 0.0;
  double result = value.As<Napi::Number>().DoubleValue();
  return CanRead(value.Env()) ? result : 0.0;
}

// A value as a 32-bit float: converted to double, then narrowed.
inline float Float(const Napi::Value& value) {
  return static_cast<float>(Double(value));
}

// A value as a boolean; false for a value that is not a boolean (the
// failure stays pending) or while an exception is pending.
inline bool Bool(const Napi::Value& value) {
  if (value.IsEmpty() || !CanRead(value.Env()))
    return false;
  bool result = value.As<Napi::Boolean>().Value();
  return CanRead(value.Env()) ? result : false;
}

// A value as a UTF-8 copy; empty for a value that is not a string (the
// failure stays pending) or while an exception is pending.
inline std::string String(const Napi::Value& value) {
  if (value.IsEmpty() || !CanRead(value.Env()))
    return std::string();
  std::string result = value.As<Napi::String>().Utf8Value();
  return CanRead(value.Env()) ? result : std::string();
}

// A value coerced to a string as JavaScript's String() does (numbers give
// their text), as a UTF-8 copy; empty when the coercion fails.
inline std::string CoercedString(const Napi::Value& value) {
  if (value.IsEmpty() || !CanRead(value.Env()))
    return std::string();
  Napi::String text = value.ToString();
  if (!CanRead(value.Env()))
    return std::string();
  return text.Utf8Value();
}

// Properties of configuration objects, read with the rules above.
inline int32_t Int32Property(const Napi::Object& object, const char* key) {
  return Int32(Property(object, key));
}
inline int64_t Int64Property(const Napi::Object& object, const char* key) {
  return Int64(Property(object, key));
}
inline double DoubleProperty(const Napi::Object& object, const char* key) {
  return Double(Property(object, key));
}
inline float FloatProperty(const Napi::Object& object, const char* key) {
  return Float(Property(object, key));
}
inline bool BoolProperty(const Napi::Object& object, const char* key) {
  return Bool(Property(object, key));
}
inline std::string StringProperty(const Napi::Object& object, const char* key) {
  return String(Property(object, key));
}
// Texts the engine takes as an array of pointers with a count: each keeps
// its own terminated copy until the list goes.
class TextList {
 public:
  void Add(std::string text) { texts_.push_back(std::move(text)); }
  // The pointers, in the order added; valid while the list is unchanged.
  const char** Pointers() {
    pointers_.clear();
    for (const std::string& text : texts_)
      pointers_.push_back(text.c_str());
    return pointers_.data();
  }
  int32_t Count() const { return static_cast<int32_t>(texts_.size()); }

 private:
  std::vector<std::string> texts_;
  std::vector<const char*> pointers_;
};

}  // namespace vexo_js

#endif  // NODE_JS_ARGS_H_
