#include "stats/traces/video_capture_report.h"

#include <sstream>
#include <utility>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {

namespace video_capture_report {

void Write(const EngineContextRef& engine, TelemetryEvent event) {
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine))
    report->WriteEvent(std::move(event));
}

class Joiner {
 public:
  template <typename T>
  void Add(const char* name, const std::optional<T>& value) {
    if (value)
      Add(name, *value);
  }
  template <typename T>
  void Add(const char* name, const T& value) {
    if (!first_)
      out_ << '|';
    first_ = false;
    out_ << name << '=' << value;
  }
  std::string str() const { return out_.str(); }

 private:
  std::ostringstream out_;
  bool first_ = true;
};

}  // namespace video_capture_report

std::string VideoCaptureEventText(const VideoCaptureEventArgs& args) {
  video_capture_report::Joiner text;
  text.Add("kind", args.kind);
  text.Add("capture_session_id", args.capture_session_id);
  text.Add("model", args.model);
  text.Add("device_class", args.device_class);
  text.Add("elapsed_ms", args.elapsed_ms);
  text.Add("result", args.result);
  text.Add("error_code", args.error_code);
  text.Add("message", args.message);
  text.Add("media_device_name", args.media_device_name);
  text.Add("media_device_id", args.media_device_id);
  return text.str();
}

void ReportDarEvuroCaptureEvent(const EngineContextRef& engine,
                                const VideoCaptureEventArgs& args) {
  TelemetryEvent event;
  event.event_name = "DarEvuroCaptureEventMessage";
  event.result = args.result.value_or(-1);
  event.message = VideoCaptureEventText(args);
  video_capture_report::Write(engine, std::move(event));
}

void ReportDarEvuroCaptureEvent(const EngineContextRef& engine,
                                int32_t capture_type,
                                int32_t event_id,
                                int32_t error,
                                const std::string& device_id,
                                int32_t flag) {
  video_capture_report::Joiner text;
  text.Add("capture_type", capture_type);
  text.Add("event", event_id);
  text.Add("error", error);
  text.Add("device_id", device_id);
  text.Add("flag", flag);
  TelemetryEvent event;
  event.event_name = "DarEvuroCaptureEventMessage";
  event.result = error;
  event.message = text.str();
  video_capture_report::Write(engine, std::move(event));
}

void ReportDarEvuroDevice(const EngineContextRef& engine,
                          const std::string& device_id,
                          const std::string& device_name) {
  video_capture_report::Joiner text;
  text.Add("device_id", device_id);
  text.Add("device_name", device_name);
  TelemetryEvent event;
  event.event_name = "DarEvuroDeviceMessage";
  event.message = text.str();
  video_capture_report::Write(engine, std::move(event));
}

void ReportRtcPermission(const EngineContextRef& engine,
                         int32_t a,
                         int32_t b,
                         int32_t c) {
  TelemetryEvent event;
  event.event_name = "RtcPermissionMessage";
  event.result = b;
  event.message =
      std::to_string(a) + "|" + std::to_string(b) + "|" + std::to_string(c);
  video_capture_report::Write(engine, std::move(event));
}

}  // namespace vexo
