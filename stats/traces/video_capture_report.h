// Telemetry records of video capture: capture session events, the video
// device in use and refused camera permission. Each writes one event through
// the engine's log report; nothing when the engine has none.
#ifndef STATS_TRACES_VIDEO_CAPTURE_REPORT_H_
#define STATS_TRACES_VIDEO_CAPTURE_REPORT_H_

#include <cstdint>
#include <optional>
#include <string>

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

// "DarEvuroCaptureEventMessage" with the fields of `args` in the message and
// the result (or -1 when absent) as result.
void ReportDarEvuroCaptureEvent(const EngineContextRef& engine,
                                const VideoCaptureEventArgs& args);
// The device form: capture type (3 camera, 5 screen, 0 other), event, error,
// the device id and the closing number, written as
// "capture_type=T|event=E|error=R|device_id=D|flag=F".
void ReportDarEvuroCaptureEvent(const EngineContextRef& engine,
                                int32_t capture_type,
                                int32_t event,
                                int32_t error,
                                const std::string& device_id,
                                int32_t flag);
// "DarEvuroDeviceMessage": "device_id=D|device_name=N".
void ReportDarEvuroDevice(const EngineContextRef& engine,
                          const std::string& device_id,
                          const std::string& device_name);
// "RtcPermissionMessage": "a|b|c" in message, b in result.
void ReportRtcPermission(const EngineContextRef& engine,
                         int32_t a,
                         int32_t b,
                         int32_t c);

}  // namespace vexo

#endif  // STATS_TRACES_VIDEO_CAPTURE_REPORT_H_
