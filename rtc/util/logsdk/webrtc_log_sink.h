// The peer-connection layer's log lines as log records of the engine: one
// process-wide sink registered with the real-time base layer's logging that
// republishes every line as a record of bus type 1 ("log_type",
// "log_level", "log_content") on the newest engine's message bus, where the
// log report writes it to the text log and the event handler manager hands
// it to the application's log report callback.
//
// Threads: the base layer calls the sink on whatever thread logs; the
// record is published synchronously on that thread (nowhere when no engine
// exists). A line logged while that same thread publishes is not
// republished (a sink of the bus that logs cannot loop).
#ifndef RTC_UTIL_LOGSDK_WEBRTC_LOG_SINK_H_
#define RTC_UTIL_LOGSDK_WEBRTC_LOG_SINK_H_

#include <string>

#include "base/engine/vexo_basic_engine_context.h"
#include "base/rtc/logging.h"

namespace vexo {

class BusMessage;

class WebRtcLogSink : public rtc::LogSink {
 public:
  // Keeps `engine` (records still go to the newest engine), registers with
  // the base layer's logging at info severity, switches on thread ids and
  // the copy to standard error, and initialises the TLS library.
  explicit WebRtcLogSink(const EngineContextRef& engine);
  // Removes the sink from the base layer's logging.
  ~WebRtcLogSink() override;
  WebRtcLogSink(const WebRtcLogSink&) = delete;
  WebRtcLogSink& operator=(const WebRtcLogSink&) = delete;

  // Each publishes the line as a log record; a missing tag is "Nimbra", a
  // missing or unknown severity "I".
  void OnLogLine(const std::string& text,
                 rtc::LoggingSeverity severity,
                 const char* tag) override;
  void OnLogLine(const std::string& text,
                 rtc::LoggingSeverity severity) override;
  void OnLogLine(const std::string& text) override;

  // The record of one line: type 1 with "log_type", "log_level" and
  // "log_content" in this order. `severity` outside 0..5 (or -1, none)
  // gives "I"; an empty `tag` gives "Nimbra".
  static BusMessage MakeRecord(const std::string& text,
                               int severity,
                               const std::string& tag,
                               int line);
  // The letter of a severity: 0 "D", 1 "T", 2 "I", 3 "W", 4 "E", 5 "N";
  // "I" for any other value.
  static const char* LevelName(int severity);

 private:
  void Publish(const std::string& text,
               int severity,
               const std::string& tag,
               int line);

  EngineContextRef engine_;
};

// Creates the process's sink at the first call (later calls do nothing).
// `level_name` ("debug", "trace", "info", "warning", "error", "none") is
// logged and does not change the registration, made at info severity.
void CreateWebRtcLogSink(const EngineContextRef& engine,
                         const std::string& level_name);
// The same, returning the process's sink (never null).
WebRtcLogSink* GetWebRtcLogSink(const EngineContextRef& engine,
                                const std::string& level_name);
// Does nothing: the sink lives until the process ends.
void ReleaseWebRtcLogSink(const EngineContextRef& engine);
// True once the process's sink exists.
bool WebRtcLogSinkCreated();

}  // namespace vexo

#endif  // RTC_UTIL_LOGSDK_WEBRTC_LOG_SINK_H_
