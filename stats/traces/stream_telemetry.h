// The telemetry values that the negotiation and media events of a stream
// carry, and the text form of a first-frame record. The create-offer,
// set-description, publish, subscribe and first-frame events are
// event-report functions (stats/traces/event_reports.h).
#ifndef STATS_TRACES_STREAM_TELEMETRY_H_
#define STATS_TRACES_STREAM_TELEMETRY_H_

#include <cstdint>
#include <optional>
#include <string>

#include "rtc/util/logsdk/telemetry_event_args.h"
#include "stats/traces/event_reports.h"

namespace vexo {

class EngineContextRef;

// Signaling events of the telemetry schema written by the stream objects.
enum RtcSignalingSignalingEvent : int32_t {
  RTCSIGNALING_SIGNALINGEVENT_CALL_STARTPUSHSTREAM = 60,
  RTCSIGNALING_SIGNALINGEVENT_STARTPUSHSTREAM = 61,
  RTCSIGNALING_SIGNALINGEVENT_CALL_STOPPUSHSTREAM = 62,
  RTCSIGNALING_SIGNALINGEVENT_STOPPUSHSTREAM = 63,
  RTCSIGNALING_SIGNALINGEVENT_CALL_STARTPULLSTREAM = 64,
  RTCSIGNALING_SIGNALINGEVENT_STARTPULLSTREAM = 65,
  RTCSIGNALING_SIGNALINGEVENT_CALL_STOPPULLSTREAM = 66,
  RTCSIGNALING_SIGNALINGEVENT_STOPPULLSTREAM = 67,
  RTCSIGNALING_SIGNALINGEVENT_CALL_UPDATEPULLSTREAM = 68,
  RTCSIGNALING_SIGNALINGEVENT_UPDATEPULLSTREAM = 69,
  RTCSIGNALING_SIGNALINGEVENT_ON_ONSTREAMPUSHEDBYOTHER = 70,
};

enum RtcSignalingDirection : int32_t {
  RTCSIGNALING_DIRECTION_UP = 0,
  RTCSIGNALING_DIRECTION_DOWN = 1,
  RTCSIGNALING_DIRECTION_DIRECT = 2,
};

// The present slots as a compact JSON object keyed by position ("1".."19"),
// the message text of the first-frame event.
std::string FirstFrameEventArgsText(const FirstFrameEventArgs& args);

}  // namespace vexo

#endif  // STATS_TRACES_STREAM_TELEMETRY_H_
