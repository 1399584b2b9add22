#ifndef BASE_RTC_TRACE_EVENT_H_
#define BASE_RTC_TRACE_EVENT_H_

// Trace points. Each asks for its category once and keeps the answer, so a
// disabled trace point costs one octet test:
//
//   TRACE_EVENT0("webrtc", "Thread::Invoke");               // scope: 'B' ...
//   'E' TRACE_EVENT1("webrtc", "SRTP Encode", "len", length);
//   TRACE_EVENT_INSTANT0("webrtc", "EventLogger::Start");   // 'I'
//
// Names, categories and argument names must be string literals.

#include <string>
#include <type_traits>

#include "base/rtc/event_tracer.h"

namespace rtc {
namespace trace_event_internal {

constexpr char TRACE_EVENT_PHASE_BEGIN = 'B';
constexpr char TRACE_EVENT_PHASE_END = 'E';
constexpr char TRACE_EVENT_PHASE_INSTANT = 'I';
constexpr unsigned char TRACE_EVENT_FLAG_NONE = 0;

// One argument value as a type code and a 64-bit word.
struct TraceValue {
  unsigned char type;
  unsigned long long value;
};

inline TraceValue MakeTraceValue(bool v) {
  return {TRACE_VALUE_TYPE_BOOL, v ? 1ull : 0ull};
}
inline TraceValue MakeTraceValue(double v) {
  unsigned long long bits;
  static_assert(sizeof(bits) == sizeof(v), "double is 64 bits");
  __builtin_memcpy(&bits, &v, sizeof(bits));
  return {TRACE_VALUE_TYPE_DOUBLE, bits};
}
inline TraceValue MakeTraceValue(float v) {
  return MakeTraceValue(static_cast<double>(v));
}
inline TraceValue MakeTraceValue(const char* v) {
  return {TRACE_VALUE_TYPE_STRING, reinterpret_cast<unsigned long long>(v)};
}
inline TraceValue MakeTraceValue(const std::string& v) {
  return {TRACE_VALUE_TYPE_COPY_STRING,
          reinterpret_cast<unsigned long long>(v.c_str())};
}
inline TraceValue MakeTraceValue(const void* v) {
  return {TRACE_VALUE_TYPE_POINTER, reinterpret_cast<unsigned long long>(v)};
}
template <
    typename T,
    typename std::enable_if<std::is_integral<T>::value &&
                            !std::is_same<T, bool>::value>::type* = nullptr>
inline TraceValue MakeTraceValue(T v) {
  if (std::is_signed<T>::value)
    return {TRACE_VALUE_TYPE_INT,
            static_cast<unsigned long long>(static_cast<long long>(v))};
  return {TRACE_VALUE_TYPE_UINT, static_cast<unsigned long long>(v)};
}
template <typename T,
          typename std::enable_if<std::is_enum<T>::value>::type* = nullptr>
inline TraceValue MakeTraceValue(T v) {
  return MakeTraceValue(static_cast<typename std::underlying_type<T>::type>(v));
}

inline void AddTraceEvent(char phase,
                          const unsigned char* category_enabled,
                          const char* name) {
  EventTracer::AddTraceEvent(phase, category_enabled, name, 0, 0, nullptr,
                             nullptr, nullptr, TRACE_EVENT_FLAG_NONE);
}

inline void AddTraceEvent(char phase,
                          const unsigned char* category_enabled,
                          const char* name,
                          const char* arg1_name,
                          const TraceValue& arg1,
                          const char* arg2_name = nullptr,
                          const TraceValue& arg2 = TraceValue{0, 0}) {
  const char* names[2] = {arg1_name, arg2_name};
  const unsigned char types[2] = {arg1.type, arg2.type};
  const unsigned long long values[2] = {arg1.value, arg2.value};
  EventTracer::AddTraceEvent(phase, category_enabled, name, 0,
                             arg2_name ? 2 : 1, names, types, values,
                             TRACE_EVENT_FLAG_NONE);
}

// Reports the end of a scope whose begin was reported.
class ScopedTracer {
 public:
  ScopedTracer() = default;
  ~ScopedTracer() {
    if (category_enabled_ && *category_enabled_)
      AddTraceEvent(TRACE_EVENT_PHASE_END, category_enabled_, name_);
  }
  void Initialize(const unsigned char* category_enabled, const char* name) {
    category_enabled_ = category_enabled;
    name_ = name;
  }
  ScopedTracer(const ScopedTracer&) = delete;
  ScopedTracer& operator=(const ScopedTracer&) = delete;

 private:
  const unsigned char* category_enabled_ = nullptr;
  const char* name_ = nullptr;
};

}  // namespace trace_event_internal
}  // namespace rtc

#define INTERNAL_TRACE_EVENT_CAT2(a, b) a##b
#define INTERNAL_TRACE_EVENT_CAT(a, b) INTERNAL_TRACE_EVENT_CAT2(a, b)
#define INTERNAL_TRACE_EVENT_UID(name) \
  INTERNAL_TRACE_EVENT_CAT(trace_event_uid_##name, __LINE__)

// The category answer, asked once per trace point.
#define INTERNAL_TRACE_EVENT_GET_CATEGORY(category)                 \
  static const unsigned char* INTERNAL_TRACE_EVENT_UID(catstatic) = \
      ::rtc::EventTracer::GetCategoryEnabled(category)

// The variadic part is the name followed by the argument pairs.
#define INTERNAL_TRACE_EVENT_ADD(phase, category, ...)              \
  do {                                                              \
    INTERNAL_TRACE_EVENT_GET_CATEGORY(category);                    \
    if (*INTERNAL_TRACE_EVENT_UID(catstatic)) {                     \
      ::rtc::trace_event_internal::AddTraceEvent(                   \
          phase, INTERNAL_TRACE_EVENT_UID(catstatic), __VA_ARGS__); \
    }                                                               \
  } while (0)

// Reports 'B' now and 'E' at the end of the enclosing scope.
#define INTERNAL_TRACE_EVENT_ADD_SCOPED(category, name, ...)                  \
  INTERNAL_TRACE_EVENT_GET_CATEGORY(category);                                \
  ::rtc::trace_event_internal::ScopedTracer INTERNAL_TRACE_EVENT_UID(tracer); \
  if (*INTERNAL_TRACE_EVENT_UID(catstatic)) {                                 \
    ::rtc::trace_event_internal::AddTraceEvent(                               \
        ::rtc::trace_event_internal::TRACE_EVENT_PHASE_BEGIN,                 \
        INTERNAL_TRACE_EVENT_UID(catstatic), __VA_ARGS__);                    \
    INTERNAL_TRACE_EVENT_UID(tracer).Initialize(                              \
        INTERNAL_TRACE_EVENT_UID(catstatic), name);                           \
  }

#define INTERNAL_TRACE_ARG(arg_name, arg_val) \
  arg_name, ::rtc::trace_event_internal::MakeTraceValue(arg_val)

#define TRACE_EVENT0(category, name) \
  INTERNAL_TRACE_EVENT_ADD_SCOPED(category, name, name)
#define TRACE_EVENT1(category, name, arg1_name, arg1_val) \
  INTERNAL_TRACE_EVENT_ADD_SCOPED(category, name, name,   \
                                  INTERNAL_TRACE_ARG(arg1_name, arg1_val))
#define TRACE_EVENT2(category, name, arg1_name, arg1_val, arg2_name, arg2_val) \
  INTERNAL_TRACE_EVENT_ADD_SCOPED(category, name, name,                        \
                                  INTERNAL_TRACE_ARG(arg1_name, arg1_val),     \
                                  INTERNAL_TRACE_ARG(arg2_name, arg2_val))

#define TRACE_EVENT_INSTANT0(category, name) \
  INTERNAL_TRACE_EVENT_ADD(                  \
      ::rtc::trace_event_internal::TRACE_EVENT_PHASE_INSTANT, category, name)
#define TRACE_EVENT_INSTANT1(category, name, arg1_name, arg1_val)             \
  INTERNAL_TRACE_EVENT_ADD(                                                   \
      ::rtc::trace_event_internal::TRACE_EVENT_PHASE_INSTANT, category, name, \
      INTERNAL_TRACE_ARG(arg1_name, arg1_val))
#define TRACE_EVENT_INSTANT2(category, name, arg1_name, arg1_val, arg2_name,  \
                             arg2_val)                                        \
  INTERNAL_TRACE_EVENT_ADD(                                                   \
      ::rtc::trace_event_internal::TRACE_EVENT_PHASE_INSTANT, category, name, \
      INTERNAL_TRACE_ARG(arg1_name, arg1_val),                                \
      INTERNAL_TRACE_ARG(arg2_name, arg2_val))

#define TRACE_EVENT_BEGIN0(category, name) \
  INTERNAL_TRACE_EVENT_ADD(                \
      ::rtc::trace_event_internal::TRACE_EVENT_PHASE_BEGIN, category, name)
#define TRACE_EVENT_END0(category, name)                                       \
  INTERNAL_TRACE_EVENT_ADD(::rtc::trace_event_internal::TRACE_EVENT_PHASE_END, \
                           category, name)

#endif  // BASE_RTC_TRACE_EVENT_H_
