#include "base/rtc/fatal_message.h"

#include "base/rtc/checks.h"

namespace rtc {

void RtcFatalMessage(const char* file, int line, const char* condition) {
  FatalCheckLog(file, line, condition);
}

}  // namespace rtc
