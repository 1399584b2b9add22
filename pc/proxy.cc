#include "pc/proxy.h"

#include "base/rtc/logging.h"

namespace vexo {

void LogProxyCallNotRun(const rtc::Location& location) {
  RTC_LOG_M(LM_WEBRTC, LS_WARNING)
      << location.function_name() << " not run: owning thread stopped ("
      << location.file_name() << ")";
}

}  // namespace vexo
