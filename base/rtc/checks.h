#ifndef BASE_RTC_CHECKS_H_
#define BASE_RTC_CHECKS_H_

// Fatal checks of the base layer. A failed check writes one report to standard
// error and aborts the process:
//
//   RTC_CHECK(ptr != nullptr) << "no socket";
//   RTC_CHECK_EQ(a, b);                 // also NE, LT, LE, GT, GE
//   RTC_DCHECK(x) / RTC_DCHECK_EQ(...)  // only in debug builds (no NDEBUG)
//   RTC_NOTREACHED();                   // debug builds only
//   RTC_FATAL() << "why";               // always
//
// The report reads
//   "\n\n#\n# Fatal error in: <file>, line <n>\n# last system error: <errno>\n"
//   "# Check failed: <condition>" [" (<a> vs. <b>)"] "\n# " <streamed values>
// Comparisons of signed and unsigned integers compare the values, not the bits.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace rtc {

// Codes of the values that follow the fixed arguments of FatalCheckLog; the
// list ends with kEnd.
enum class CheckArgType : int8_t {
  kEnd = 0,
  kInt = 1,
  kLong = 2,
  kLongLong = 3,
  kUInt = 4,
  kULong = 5,
  kULongLong = 6,
  kDouble = 7,
  kLongDouble = 8,
  kCharP = 9,
  kStdString = 10,
  kVoidP = 11,
  // First code only: the next two codes and values are the compared operands.
  kCheckOp = 12,
};

// Writes the report for a failed check and aborts.
[[noreturn]] void FatalCheckLog(const char* file,
                                int line,
                                const char* message,
                                const CheckArgType* fmt,
                                ...);
// The same with no values.
[[noreturn]] void FatalCheckLog(const char* file,
                                int line,
                                const char* message);

// Builds the report text only (the part FatalCheckLog writes); for tests.
std::string FormatFatalCheckReport(const char* file,
                                   int line,
                                   const char* message,
                                   int last_errno,
                                   const CheckArgType* fmt,
                                   ...);

namespace checks_impl {

template <CheckArgType N, typename T>
struct Val {
  static constexpr CheckArgType Type() { return N; }
  T GetVal() const { return val; }
  T val;
};

// A value kept by copy whose address is passed (strings made on the spot).
struct ToStringVal {
  static constexpr CheckArgType Type() { return CheckArgType::kStdString; }
  const std::string* GetVal() const { return &val; }
  std::string val;
};

inline Val<CheckArgType::kInt, int> MakeVal(int x) {
  return {x};
}
inline Val<CheckArgType::kLong, long> MakeVal(long x) {
  return {x};
}
inline Val<CheckArgType::kLongLong, long long> MakeVal(long long x) {
  return {x};
}
inline Val<CheckArgType::kUInt, unsigned int> MakeVal(unsigned int x) {
  return {x};
}
inline Val<CheckArgType::kULong, unsigned long> MakeVal(unsigned long x) {
  return {x};
}
inline Val<CheckArgType::kULongLong, unsigned long long> MakeVal(
    unsigned long long x) {
  return {x};
}
inline Val<CheckArgType::kDouble, double> MakeVal(double x) {
  return {x};
}
inline Val<CheckArgType::kLongDouble, long double> MakeVal(long double x) {
  return {x};
}
inline Val<CheckArgType::kCharP, const char*> MakeVal(const char* x) {
  return {x};
}
inline Val<CheckArgType::kStdString, const std::string*> MakeVal(
    const std::string& x) {
  return {&x};
}
inline ToStringVal MakeVal(std::string_view x) {
  return {std::string(x)};
}
inline Val<CheckArgType::kVoidP, const void*> MakeVal(const void* x) {
  return {x};
}
inline Val<CheckArgType::kVoidP, const void*> MakeVal(std::nullptr_t) {
  return {nullptr};
}
inline ToStringVal MakeVal(bool x) {
  return {x ? "true" : "false"};
}
inline ToStringVal MakeVal(char x) {
  return {std::string(1, x)};
}

// Small integers and enums are widened to int (or unsigned int).
template <typename T,
          typename std::enable_if<std::is_integral<T>::value &&
                                  !std::is_same<T, bool>::value &&
                                  !std::is_same<T, char>::value &&
                                  (sizeof(T) < sizeof(int))>::type* = nullptr>
inline Val<CheckArgType::kInt, int> MakeVal(T x) {
  return {static_cast<int>(x)};
}
template <typename T,
          typename std::enable_if<std::is_enum<T>::value>::type* = nullptr>
inline auto MakeVal(T x) -> decltype(MakeVal(
    static_cast<typename std::underlying_type<T>::type>(x))) {
  return MakeVal(static_cast<typename std::underlying_type<T>::type>(x));
}
inline Val<CheckArgType::kDouble, double> MakeVal(float x) {
  return {x};
}
// Objects with a ToString() method.
template <typename T, typename = decltype(std::declval<const T&>().ToString())>
inline ToStringVal MakeVal(const T& x) {
  return {x.ToString()};
}

template <typename... Ts>
class LogStreamer;

template <>
class LogStreamer<> final {
 public:
  template <typename U, typename V = decltype(MakeVal(std::declval<U>()))>
  LogStreamer<V> operator<<(const U& arg) const {
    return LogStreamer<V>(MakeVal(arg), this);
  }

  template <typename... Us>
  [[noreturn]] static void Call(const char* file,
                                int line,
                                const char* message,
                                const Us&... args) {
    static constexpr CheckArgType kTypes[] = {Us::Type()...,
                                              CheckArgType::kEnd};
    FatalCheckLog(file, line, message, kTypes, args.GetVal()...);
  }

  template <typename... Us>
  [[noreturn]] static void CallCheckOp(const char* file,
                                       int line,
                                       const char* message,
                                       const Us&... args) {
    static constexpr CheckArgType kTypes[] = {
        CheckArgType::kCheckOp, Us::Type()..., CheckArgType::kEnd};
    FatalCheckLog(file, line, message, kTypes, args.GetVal()...);
  }
};

template <typename T, typename... Ts>
class LogStreamer<T, Ts...> final {
 public:
  template <typename U, typename V = decltype(MakeVal(std::declval<U>()))>
  LogStreamer<V, T, Ts...> operator<<(const U& arg) const {
    return LogStreamer<V, T, Ts...>(MakeVal(arg), this);
  }

  LogStreamer(T arg, const LogStreamer<Ts...>* prior)
      : arg_(std::move(arg)), prior_(prior) {}

  template <typename... Us>
  [[noreturn]] void Call(const char* file,
                         int line,
                         const char* message,
                         const Us&... args) const {
    prior_->Call(file, line, message, arg_, args...);
  }

  template <typename... Us>
  [[noreturn]] void CallCheckOp(const char* file,
                                int line,
                                const char* message,
                                const Us&... args) const {
    prior_->CallCheckOp(file, line, message, arg_, args...);
  }

 private:
  T arg_;
  const LogStreamer<Ts...>* prior_;
};

template <bool isCheckOp>
class FatalLogCall final {
 public:
  FatalLogCall(const char* file, int line, const char* message)
      : file_(file), line_(line), message_(message) {}

  // Binds looser than << so that the whole stream is built first.
  template <typename... Ts>
  [[noreturn]] void operator&(const LogStreamer<Ts...>& streamer) {
    if (isCheckOp)
      streamer.CallCheckOp(file_, line_, message_);
    else
      streamer.Call(file_, line_, message_);
  }

 private:
  const char* file_;
  int line_;
  const char* message_;
};

// Comparisons that are exact across signed and unsigned integers.
template <typename T1, typename T2>
constexpr bool SafeLt(const T1& a, const T2& b) {
  if constexpr (std::is_integral<T1>::value && std::is_integral<T2>::value &&
                std::is_signed<T1>::value != std::is_signed<T2>::value) {
    if constexpr (std::is_signed<T1>::value) {
      return a < 0 ? true : static_cast<std::make_unsigned_t<T1>>(a) < b;
    } else {
      return b < 0 ? false : a < static_cast<std::make_unsigned_t<T2>>(b);
    }
  } else {
    return a < b;
  }
}
template <typename T1, typename T2>
constexpr bool SafeEq(const T1& a, const T2& b) {
  if constexpr (std::is_integral<T1>::value && std::is_integral<T2>::value &&
                std::is_signed<T1>::value != std::is_signed<T2>::value) {
    return !SafeLt(a, b) && !SafeLt(b, a);
  } else {
    return a == b;
  }
}
template <typename T1, typename T2>
constexpr bool SafeNe(const T1& a, const T2& b) {
  return !SafeEq(a, b);
}
template <typename T1, typename T2>
constexpr bool SafeLe(const T1& a, const T2& b) {
  return !SafeLt(b, a);
}
template <typename T1, typename T2>
constexpr bool SafeGt(const T1& a, const T2& b) {
  return SafeLt(b, a);
}
template <typename T1, typename T2>
constexpr bool SafeGe(const T1& a, const T2& b) {
  return !SafeLt(a, b);
}

}  // namespace checks_impl
}  // namespace rtc

#define RTC_CHECK(condition)                                                \
  (condition) ? static_cast<void>(0)                                        \
              : ::rtc::checks_impl::FatalLogCall<false>(__FILE__, __LINE__, \
                                                        #condition) &       \
                    ::rtc::checks_impl::LogStreamer<>()

#define RTC_CHECK_OP(name, op, val1, val2)                                \
  ::rtc::checks_impl::Safe##name((val1), (val2))                          \
      ? static_cast<void>(0)                                              \
      : ::rtc::checks_impl::FatalLogCall<true>(__FILE__, __LINE__,        \
                                               #val1 " " #op " " #val2) & \
            ::rtc::checks_impl::LogStreamer<>() << (val1) << (val2)

#define RTC_CHECK_EQ(val1, val2) RTC_CHECK_OP(Eq, ==, val1, val2)
#define RTC_CHECK_NE(val1, val2) RTC_CHECK_OP(Ne, !=, val1, val2)
#define RTC_CHECK_LE(val1, val2) RTC_CHECK_OP(Le, <=, val1, val2)
#define RTC_CHECK_LT(val1, val2) RTC_CHECK_OP(Lt, <, val1, val2)
#define RTC_CHECK_GE(val1, val2) RTC_CHECK_OP(Ge, >=, val1, val2)
#define RTC_CHECK_GT(val1, val2) RTC_CHECK_OP(Gt, >, val1, val2)

// Compiles the condition and the streamed values without evaluating them.
#define RTC_EAT_STREAM_PARAMETERS(ignored)                   \
  (true ? true : ((void)(ignored), true))                    \
      ? static_cast<void>(0)                                 \
      : ::rtc::checks_impl::FatalLogCall<false>("", 0, "") & \
            ::rtc::checks_impl::LogStreamer<>()
#define RTC_EAT_STREAM_PARAMETERS_OP(op, a, b) \
  RTC_EAT_STREAM_PARAMETERS((a)op(b))

#if !defined(NDEBUG) || defined(RTC_DCHECK_ALWAYS_ON)
#define RTC_DCHECK_IS_ON 1
#define RTC_DCHECK(condition) RTC_CHECK(condition)
#define RTC_DCHECK_EQ(v1, v2) RTC_CHECK_EQ(v1, v2)
#define RTC_DCHECK_NE(v1, v2) RTC_CHECK_NE(v1, v2)
#define RTC_DCHECK_LE(v1, v2) RTC_CHECK_LE(v1, v2)
#define RTC_DCHECK_LT(v1, v2) RTC_CHECK_LT(v1, v2)
#define RTC_DCHECK_GE(v1, v2) RTC_CHECK_GE(v1, v2)
#define RTC_DCHECK_GT(v1, v2) RTC_CHECK_GT(v1, v2)
#else
#define RTC_DCHECK_IS_ON 0
#define RTC_DCHECK(condition) RTC_EAT_STREAM_PARAMETERS(condition)
#define RTC_DCHECK_EQ(v1, v2) RTC_EAT_STREAM_PARAMETERS_OP(==, v1, v2)
#define RTC_DCHECK_NE(v1, v2) RTC_EAT_STREAM_PARAMETERS_OP(!=, v1, v2)
#define RTC_DCHECK_LE(v1, v2) RTC_EAT_STREAM_PARAMETERS_OP(<=, v1, v2)
#define RTC_DCHECK_LT(v1, v2) RTC_EAT_STREAM_PARAMETERS_OP(<, v1, v2)
#define RTC_DCHECK_GE(v1, v2) RTC_EAT_STREAM_PARAMETERS_OP(>=, v1, v2)
#define RTC_DCHECK_GT(v1, v2) RTC_EAT_STREAM_PARAMETERS_OP(>, v1, v2)
#endif

// Marks code that must never run; fatal in debug builds only.
#define RTC_NOTREACHED() RTC_DCHECK(RTC_UNREACHABLE_CODE_HIT)
#define RTC_UNREACHABLE_CODE_HIT false

// Always fatal.
#define RTC_FATAL()                                                        \
  ::rtc::checks_impl::FatalLogCall<false>(__FILE__, __LINE__, "FATAL()") & \
      ::rtc::checks_impl::LogStreamer<>()

#endif  // BASE_RTC_CHECKS_H_
