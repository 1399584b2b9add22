#include "pc/peer_connection/usage_pattern.h"

#include "base/rtc/pc_log.h"

namespace vexo {

void UsagePattern::LogMatchWithoutObserver() const {
  PC_LOG("usage_pattern", LS_INFO)
      << "Interesting usage signature " << usage_event_accumulator_
      << " observed after observer shutdown";
}

}  // namespace vexo
