#include "pc/event_log/rtc_event_log.h"

#include "base/rtc/time_utils.h"

namespace vexo {

EventLogRecord::EventLogRecord() : timestamp_us_(rtc::TimeMicros()) {}

bool RtcEventLogNull::StartLogging(
    std::unique_ptr<RtcEventLogOutput> /*output*/,
    int64_t /*output_period_ms*/) {
  return false;
}

std::unique_ptr<RtcEventLog> RtcEventLogFactory::CreateRtcEventLog(
    int /*encoding_type*/) {
  return std::make_unique<RtcEventLogNull>();
}

}  // namespace vexo
