#ifndef BASE_MEDIA_NBR_CHECKS_H_
#define BASE_MEDIA_NBR_CHECKS_H_

#include <cstdarg>
#include <string>

namespace nbr {

// Codes describing the values that follow the fixed arguments of
// NbrFatalLog, as a list ended by kCheckArgEnd.
enum NbrCheckArgType : signed char {
  kCheckArgEnd = 0,
  kCheckArgInt = 1,
  kCheckArgLong = 2,
  kCheckArgLongLong = 3,
  kCheckArgUInt = 4,
  kCheckArgULong = 5,
  kCheckArgULongLong = 6,
  kCheckArgDouble = 7,
  kCheckArgLongDouble = 8,
  kCheckArgCharPointer = 9,
  kCheckArgStdString = 10,  // A pointer to a std::string.
  kCheckArgVoidPointer = 11,
  // First code only: the next two codes and values are the operands of a
  // failed comparison.
  kCheckArgCheckOp = 12,
};

// Logs "# Fatal error in: <file>, line <line>" with the last system error,
// the failed condition and the values, writes it to standard error and
// aborts the process.
[[noreturn]] void NbrFatalLog(const char* file,
                              int line,
                              const char* condition,
                              const NbrCheckArgType* codes,
                              ...);

// The message NbrFatalLog writes (exposed for tests).
std::string NbrFormatFatalMessage(const char* file,
                                  int line,
                                  const char* condition,
                                  unsigned last_error,
                                  const NbrCheckArgType* codes,
                                  va_list args);

}  // namespace nbr

// Ends the process with a fatal-check report for this file and line.
#define NBR_FATAL_CHECK(condition)                                    \
  do {                                                                \
    if (!(condition)) {                                               \
      static const ::nbr::NbrCheckArgType kNbrNoArgs[] = {            \
          ::nbr::kCheckArgEnd};                                       \
      ::nbr::NbrFatalLog(__FILE__, __LINE__, #condition, kNbrNoArgs); \
    }                                                                 \
  } while (0)

#endif  // BASE_MEDIA_NBR_CHECKS_H_
