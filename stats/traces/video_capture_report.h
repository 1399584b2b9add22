// The capture session record of a camera video source and its telemetry
// form. The device and permission events of video capture are written with
// the event-report functions (stats/traces/event_reports.h).
#ifndef STATS_TRACES_VIDEO_CAPTURE_REPORT_H_
#define STATS_TRACES_VIDEO_CAPTURE_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>

#include "stats/traces/event_reports.h"

namespace vexo {

class EngineContextRef;

// One capture event of a camera capture session; absent fields are left out
// of the record.
struct VideoCaptureEventArgs {
  std::optional<int32_t> kind;
  std::optional<std::string> capture_session_id;
  std::optional<std::string> model;
  std::optional<int32_t> device_class;
  std::optional<int64_t> elapsed_ms;
  std::optional<int32_t> result;
  std::optional<int32_t> error_code;
  std::optional<std::string> message;
  std::optional<std::string> media_device_name;
  std::optional<std::string> media_device_id;
};

// The present fields as "name=value" pairs joined by "|", in field order.
std::string VideoCaptureEventText(const VideoCaptureEventArgs& args);

// The capture event record of `args`: one slot per present field, in the
// same order.
CaptureEventInfoArgs CaptureEventInfoOf(const VideoCaptureEventArgs& args);

// The capture session form: one "DarEvuroCaptureEventMessage" holding the
// present fields of `args` (ReportDarEvuroCaptureEvent with
// CaptureEventInfoOf(args)).
void ReportDarEvuroCaptureEvent(const EngineContextRef& engine,
                                const VideoCaptureEventArgs& args);

}  // namespace vexo

#endif  // STATS_TRACES_VIDEO_CAPTURE_REPORT_H_
