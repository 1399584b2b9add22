#include "base/media/nbr_safe_conversions.h"

#include "base/media/nbr_checks.h"
#include "base/rtc/logging.h"

namespace nbr {

void NbrFatalCheckFailure(const NbrCheckLocation& location, double value) {
  (void)value;
  static const NbrCheckArgType kNoArgs[] = {kCheckArgEnd};
  NbrFatalLog(location.file, location.line, location.condition, kNoArgs);
}

void NbrLogNanConversion() {
  RTC_LOG_M(LM_ENGINE, LS_ERROR)
      << "saturated conversion of a value that is not a number, using 0";
}

}  // namespace nbr
