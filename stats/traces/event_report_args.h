// The text argument of the event-report functions. The argument records of
// the telemetry events live with the event writer
// (rtc/util/logsdk/telemetry_event_args.h).
#ifndef STATS_TRACES_EVENT_REPORT_ARGS_H_
#define STATS_TRACES_EVENT_REPORT_ARGS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtc/util/logsdk/telemetry_event_args.h"

namespace vexo {

// A text argument of an event-report function: a view of the caller's text
// for the duration of the call. A null C text is an empty text.
class ReportText {
 public:
  ReportText(const std::string& text)  // NOLINT(runtime/explicit)
      : data_(text.data()), size_(text.size()) {}
  ReportText(std::string_view text)  // NOLINT(runtime/explicit)
      : data_(text.data() ? text.data() : ""), size_(text.size()) {}
  ReportText(const char* text)  // NOLINT(runtime/explicit)
      : data_(text ? text : ""), size_(text ? std::strlen(text) : 0) {}
  ReportText(std::nullptr_t)  // NOLINT(runtime/explicit)
      : data_(""), size_(0) {}

  std::string str() const { return std::string(data_, size_); }

 private:
  const char* data_;
  size_t size_;
};

}  // namespace vexo

#endif  // STATS_TRACES_EVENT_REPORT_ARGS_H_
