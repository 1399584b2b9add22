// Reading JavaScript arguments and configuration objects for the engine
// calls of the video object's method families, with the add-on's rules for
// failed conversions:
//
// - A value of the expected kind (an argument the method has tested, or a
//   property read before a failure) converts without failing.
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
#ifndef NODE_BRIDGE_JS_ARGS_H_
#define NODE_BRIDGE_JS_ARGS_H_

#include <napi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "node/support/om_log.h"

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

// A value of the expected kind converts even while an exception is pending
// (a tested argument read after a failed property keeps its value); any
// other value yields 0, false or empty: at once while an exception is
// pending, else through the failing conversion, whose exception stays
// pending.
template <typename Kind, typename Result, typename Conversion>
Result ConvertAs(const Napi::Value& value,
                 bool is_kind,
                 Result empty,
                 Conversion convert) {
  if (value.IsEmpty())
    return empty;
  if (!is_kind && !CanRead(value.Env()))
    return empty;
  Result result = convert(value.As<Kind>());
  return is_kind || CanRead(value.Env()) ? result : empty;
}

// A value as a signed 32-bit integer (fractions cut toward zero, NaN and
// infinities 0, beyond 32 bits the low 32 bits).
inline int32_t Int32(const Napi::Value& value) {
  return ConvertAs<Napi::Number>(value, !value.IsEmpty() && value.IsNumber(),
                                 int32_t{0},
                                 [](Napi::Number n) { return n.Int32Value(); });
}

// A value as a signed 64-bit integer.
inline int64_t Int64(const Napi::Value& value) {
  return ConvertAs<Napi::Number>(value, !value.IsEmpty() && value.IsNumber(),
                                 int64_t{0},
                                 [](Napi::Number n) { return n.Int64Value(); });
}

// A value as a double.
inline double Double(const Napi::Value& value) {
  return ConvertAs<Napi::Number>(
      value, !value.IsEmpty() && value.IsNumber(), 0.0,
      [](Napi::Number n) { return n.DoubleValue(); });
}

// A value as a 32-bit float: converted to double, then narrowed.
inline float Float(const Napi::Value& value) {
  return static_cast<float>(Double(value));
}

// A value as a boolean.
inline bool Bool(const Napi::Value& value) {
  return ConvertAs<Napi::Boolean>(value, !value.IsEmpty() && value.IsBoolean(),
                                  false,
                                  [](Napi::Boolean b) { return b.Value(); });
}

// A value as a UTF-8 copy.
inline std::string String(const Napi::Value& value) {
  return ConvertAs<Napi::String>(value, !value.IsEmpty() && value.IsString(),
                                 std::string(),
                                 [](Napi::String s) { return s.Utf8Value(); });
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
// An array property of objects (the layout regions of the transcoding and
// public-stream configurations), read with the rules above: Count() is 0
// when the key is absent or its length cannot be read; At(i) is element i
// as an object, or an empty object while an exception is pending (the
// elements are not tested: one that is not an object fails on its first
// read).
class ObjectList {
 public:
  ObjectList(const Napi::Object& object, const char* key) : env_(object.Env()) {
    Napi::Value list = Property(object, key);
    if (list.IsEmpty())
      return;
    array_ = list.As<Napi::Array>();
    count_ = array_.Length();
    if (!CanRead(env_))
      count_ = 0;
  }
  uint32_t Count() const { return count_; }
  Napi::Object At(uint32_t i) const {
    Napi::Value value;
    if (CanRead(env_))
      value = array_.Get(i);
    return value.IsEmpty() ? Napi::Object() : value.As<Napi::Object>();
  }

 private:
  Napi::Env env_;
  Napi::Array array_;
  uint32_t count_ = 0;
};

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

#endif  // NODE_BRIDGE_JS_ARGS_H_
