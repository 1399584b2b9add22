#include "stats/traces/video_capture_report.h"

#include <sstream>
#include <utility>

namespace vexo {

namespace video_capture_report {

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

template <typename T>
EventSlot<T> SlotOf(const std::optional<T>& value) {
  return value ? MakeEventSlot<T>(*value) : nullptr;
}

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

CaptureEventInfoArgs CaptureEventInfoOf(const VideoCaptureEventArgs& args) {
  CaptureEventInfoArgs info;
  info.value_1185 = video_capture_report::SlotOf(args.kind);
  info.capture_session_id =
      video_capture_report::SlotOf(args.capture_session_id);
  info.model = video_capture_report::SlotOf(args.model);
  info.value_1188 = video_capture_report::SlotOf(args.device_class);
  info.value_1189 = video_capture_report::SlotOf(args.elapsed_ms);
  info.value_1190 = video_capture_report::SlotOf(args.result);
  info.value_1191 = video_capture_report::SlotOf(args.error_code);
  info.message = video_capture_report::SlotOf(args.message);
  info.media_device_name = video_capture_report::SlotOf(args.media_device_name);
  info.media_device_id = video_capture_report::SlotOf(args.media_device_id);
  return info;
}

void ReportDarEvuroCaptureEvent(const EngineContextRef& engine,
                                const VideoCaptureEventArgs& args) {
  ReportDarEvuroCaptureEvent(engine, CaptureEventInfoOf(args));
}

}  // namespace vexo
