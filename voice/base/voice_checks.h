/*
 * Failed-check reports of the voice library. FatalLog formats the report
 * (source file, line, the last system error, the condition and the values
 * of a failed comparison) and logs it at error level with the class tag
 * "rtc_checks"; it returns to its caller.
 *
 * A failed check never ends the process: network and device audio reach the
 * checked code, so the check site abandons the operation and returns its
 * error or empty result instead of going on with the out-of-range data:
 *
 *   if (!VOICE_CHECK_LE(length, kMaxDataSizeSamples))
 *     return -1;
 */
#ifndef VOICE_BASE_VOICE_CHECKS_H_
#define VOICE_BASE_VOICE_CHECKS_H_

#include <string>
#include <type_traits>

namespace nimbra {

// Type codes of FatalLog's argument list; each code but kCheckArgEnd and
// kCheckArgCheckOp is matched by one value.
enum CheckArgType : int {
  kCheckArgEnd = 0,
  kCheckArgInt = 1,         // int, "%d"
  kCheckArgLong = 2,        // long, "%ld"
  kCheckArgLongLong = 3,    // long long, "%lld"
  kCheckArgUInt = 4,        // unsigned, "%u"
  kCheckArgULong = 5,       // unsigned long, "%lu"
  kCheckArgULongLong = 6,   // unsigned long long, "%llu"
  kCheckArgDouble = 7,      // double, "%g"
  kCheckArgLongDouble = 8,  // long double, "%Lg"
  kCheckArgCharP = 9,       // const char*, appended unchanged
  kCheckArgStdString = 10,  // const std::string*, appended unchanged
  kCheckArgVoidP = 11,      // const void*, "%p"
  kCheckArgCheckOp = 12,    // first code only: the next two values are the
                            // two sides of the failed comparison
};

// Reports a failed check. `args` (may be null) lists the type codes of the
// values that follow, ended by kCheckArgEnd; an unknown code appends
// "[Invalid CheckArgType]" and ends the list.
void FatalLog(const char* file,
              int line,
              const char* condition,
              const CheckArgType* args,
              ...);
// The report with an empty argument list.
void FatalLog(const char* file, int line, const char* condition);

namespace voice_checks_internal {

template <typename T, typename = void>
struct CheckArgTraits {
  static_assert(sizeof(T) == 0, "no check report form for this type");
};

template <typename T>
struct CheckArgTraits<
    T,
    std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T> &&
                     sizeof(T) <= sizeof(int)>> {
  static constexpr CheckArgType kType = kCheckArgInt;
  static int Value(T v) { return v; }
};
template <typename T>
struct CheckArgTraits<
    T,
    std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T> &&
                     sizeof(T) <= sizeof(unsigned)>> {
  static constexpr CheckArgType kType = kCheckArgUInt;
  static unsigned Value(T v) { return v; }
};
template <>
struct CheckArgTraits<long> {
  static constexpr CheckArgType kType = kCheckArgLong;
  static long Value(long v) { return v; }
};
template <>
struct CheckArgTraits<long long> {
  static constexpr CheckArgType kType = kCheckArgLongLong;
  static long long Value(long long v) { return v; }
};
template <>
struct CheckArgTraits<unsigned long> {
  static constexpr CheckArgType kType = kCheckArgULong;
  static unsigned long Value(unsigned long v) { return v; }
};
template <>
struct CheckArgTraits<unsigned long long> {
  static constexpr CheckArgType kType = kCheckArgULongLong;
  static unsigned long long Value(unsigned long long v) { return v; }
};
template <>
struct CheckArgTraits<float> {
  static constexpr CheckArgType kType = kCheckArgDouble;
  static double Value(float v) { return v; }
};
template <>
struct CheckArgTraits<double> {
  static constexpr CheckArgType kType = kCheckArgDouble;
  static double Value(double v) { return v; }
};
template <>
struct CheckArgTraits<long double> {
  static constexpr CheckArgType kType = kCheckArgLongDouble;
  static long double Value(long double v) { return v; }
};
template <>
struct CheckArgTraits<std::string> {
  static constexpr CheckArgType kType = kCheckArgStdString;
  static const std::string* Value(const std::string& v) { return &v; }
};
template <typename T>
struct CheckArgTraits<T, std::enable_if_t<std::is_enum_v<T>>> {
  static constexpr CheckArgType kType = kCheckArgInt;
  static int Value(T v) { return static_cast<int>(v); }
};
template <typename T>
struct CheckArgTraits<T*> {
  static constexpr CheckArgType kType =
      std::is_same_v<std::remove_cv_t<T>, char> ? kCheckArgCharP
                                                : kCheckArgVoidP;
  static const void* Value(T* v) { return v; }
};

// Reports the failed comparison `condition` of `a` and `b` when `ok` is
// false; returns `ok`.
template <typename A, typename B>
bool CheckOp(bool ok,
             const char* file,
             int line,
             const char* condition,
             const A& a,
             const B& b) {
  if (ok)
    return true;
  using TA = CheckArgTraits<std::decay_t<A>>;
  using TB = CheckArgTraits<std::decay_t<B>>;
  static const CheckArgType kArgs[] = {kCheckArgCheckOp, TA::kType, TB::kType,
                                       kCheckArgEnd};
  FatalLog(file, line, condition, kArgs, TA::Value(a), TB::Value(b));
  return false;
}

}  // namespace voice_checks_internal
}  // namespace nimbra

// Each macro evaluates to true when the condition holds; otherwise it reports
// through FatalLog and evaluates to false. The operands are evaluated twice
// on failure: pass plain values.
#define VOICE_CHECK(condition) \
  ((condition) ? true          \
               : (::nimbra::FatalLog(__FILE__, __LINE__, #condition), false))
#define VOICE_CHECK_OP(a, op, b)                                         \
  ::nimbra::voice_checks_internal::CheckOp((a)op(b), __FILE__, __LINE__, \
                                           #a " " #op " " #b, (a), (b))
#define VOICE_CHECK_EQ(a, b) VOICE_CHECK_OP(a, ==, b)
#define VOICE_CHECK_NE(a, b) VOICE_CHECK_OP(a, !=, b)
#define VOICE_CHECK_LE(a, b) VOICE_CHECK_OP(a, <=, b)
#define VOICE_CHECK_LT(a, b) VOICE_CHECK_OP(a, <, b)
#define VOICE_CHECK_GE(a, b) VOICE_CHECK_OP(a, >=, b)
#define VOICE_CHECK_GT(a, b) VOICE_CHECK_OP(a, >, b)

#endif  // VOICE_BASE_VOICE_CHECKS_H_
