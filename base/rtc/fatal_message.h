// The base layer's fatal-check routine under its own name, for callers that
// report a failed check with a location of their own rather than through
// the RTC_CHECK macros.
#ifndef BASE_RTC_FATAL_MESSAGE_H_
#define BASE_RTC_FATAL_MESSAGE_H_

namespace rtc {

// Writes the fatal-error block ("# Fatal error in: <file>, line <line>",
// the last system error, "# Check failed: <condition>") to standard error
// and aborts the process.
[[noreturn]] void RtcFatalMessage(const char* file,
                                  int line,
                                  const char* condition);

}  // namespace rtc

#endif  // BASE_RTC_FATAL_MESSAGE_H_
