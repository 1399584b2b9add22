#include "stats/traces/stream_telemetry.h"

#include <json/json.h>

#include <memory>
#include <utility>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {
namespace stream_telemetry {

void WriteStreamEvent(const EngineContextRef& engine, TelemetryEvent event) {
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine))
    report->WriteEvent(std::move(event));
}

template <typename T>
void PutIfPresent(Json::Value* object,
                  const char* position,
                  const EventSlot<T>& value) {
  if (!value)
    return;
  if constexpr (std::is_same_v<T, int64_t>)
    (*object)[position] = static_cast<Json::Int64>(*value);
  else
    (*object)[position] = *value;
}

}  // namespace stream_telemetry

std::string FirstFrameEventArgsText(const FirstFrameEventArgs& a) {
  using stream_telemetry::PutIfPresent;
  Json::Value o(Json::objectValue);
  PutIfPresent(&o, "1", a.event_type);
  PutIfPresent(&o, "2", a.media_type);
  PutIfPresent(&o, "3", a.event_session_id);
  PutIfPresent(&o, "4", a.session_cycle);
  PutIfPresent(&o, "5", a.begin_type);
  PutIfPresent(&o, "6", a.remote_event_session_id);
  PutIfPresent(&o, "7", a.begin_time_ms);
  PutIfPresent(&o, "8", a.success);
  PutIfPresent(&o, "9", a.stop_reason);
  PutIfPresent(&o, "10", a.stream_user_id);
  PutIfPresent(&o, "11", a.remote_rtc_session_id);
  PutIfPresent(&o, "12", a.delay_hint);
  PutIfPresent(&o, "13", a.value_1047);
  PutIfPresent(&o, "14", a.stop_detail);
  PutIfPresent(&o, "15", a.pc_session_id);
  PutIfPresent(&o, "16", a.capture_session_id);
  PutIfPresent(&o, "17", a.source_type);
  PutIfPresent(&o, "18", a.value_1431);
  PutIfPresent(&o, "19", a.stream_id);
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  return Json::writeString(builder, o);
}

void ReportRtcCreateOffer(const EngineContextRef& engine,
                          const std::string& key,
                          int32_t code,
                          bool subscriber,
                          const std::string& stream_id,
                          const std::string& stream_user_id,
                          const std::string& pc_session_id,
                          int64_t elapsed_ms,
                          int32_t value) {
  (void)subscriber;
  (void)stream_id;
  (void)stream_user_id;
  (void)value;
  TelemetryEvent event;
  event.event_name = "RtcCreateOfferMessage";
  event.room_key = key;
  event.result = code;
  event.message = pc_session_id;
  event.rtt_ms = elapsed_ms;
  stream_telemetry::WriteStreamEvent(engine, std::move(event));
}

void ReportRtcSetDescription(const EngineContextRef& engine,
                             const std::string& key,
                             int32_t code,
                             const std::string& message,
                             bool local,
                             bool subscriber,
                             const std::string& stream_id,
                             const std::string& stream_user_id,
                             const std::string& pc_session_id,
                             int64_t elapsed_ms,
                             const std::string& media_server_ip,
                             int32_t value,
                             const std::string& audio_session_id) {
  (void)subscriber;
  (void)stream_id;
  (void)stream_user_id;
  (void)pc_session_id;
  (void)media_server_ip;
  (void)value;
  (void)audio_session_id;
  TelemetryEvent event;
  event.event_name = "RtcSetDescriptionMessage";
  event.room_key = key;
  event.sdk_api_name = local ? "local" : "remote";
  event.result = code;
  event.message = message;
  event.rtt_ms = elapsed_ms;
  stream_telemetry::WriteStreamEvent(engine, std::move(event));
}

void ReportRtcPublish(const EngineContextRef& engine,
                      const std::string& key,
                      int32_t code,
                      const std::string& message,
                      const std::string& stream_id,
                      const std::string& stream_user_id,
                      int32_t value,
                      const std::string& pc_session_id,
                      int64_t elapsed_ms,
                      bool result,
                      const std::string& media_server_ip,
                      int32_t value2) {
  (void)message;
  (void)stream_user_id;
  (void)value;
  (void)pc_session_id;
  (void)media_server_ip;
  (void)value2;
  TelemetryEvent event;
  event.event_name = "RtcPublishMessage";
  event.room_key = key;
  event.sdk_api_name = stream_id;
  event.result = code;
  event.message = result ? "1" : "0";
  event.rtt_ms = elapsed_ms;
  stream_telemetry::WriteStreamEvent(engine, std::move(event));
}

void ReportRtcSubscribe(const EngineContextRef& engine,
                        const std::string& key,
                        int32_t code,
                        const std::string& text,
                        const std::string& stream_id,
                        const std::string& session_id,
                        int32_t value,
                        const std::string& pc_session_id,
                        int64_t elapsed_ms,
                        bool flag,
                        const std::string& media_server_ip,
                        int32_t value2,
                        const std::string& text2) {
  (void)text;
  (void)session_id;
  (void)value;
  (void)pc_session_id;
  (void)media_server_ip;
  (void)value2;
  (void)text2;
  TelemetryEvent event;
  event.event_name = "RtcSubscribeMessage";
  event.room_key = key;
  event.sdk_api_name = stream_id;
  event.result = code;
  event.message = flag ? "1" : "0";
  event.rtt_ms = elapsed_ms;
  stream_telemetry::WriteStreamEvent(engine, std::move(event));
}

void ReportSubscribeFirstFrame(const EngineContextRef& engine,
                               const std::string& key,
                               const std::string& stream_key,
                               const std::string& user_id,
                               const std::string& text,
                               int32_t elapse,
                               bool is_screen,
                               const std::string& stream_id) {
  TelemetryEvent event;
  event.event_name = "RtcSubscribeFirstFrameMessage";
  event.room_key = key;
  event.result = elapse;
  event.stage = is_screen ? 1 : 0;
  event.message = stream_key + "|" + user_id + "|" + text + "|" + stream_id;
  stream_telemetry::WriteStreamEvent(engine, std::move(event));
}

void ReportRtcFirstFrame(const EngineContextRef& engine,
                         const std::string& key,
                         const FirstFrameEventArgs& args) {
  TelemetryEvent event;
  event.event_name = "RtcFirstFrameMessage";
  event.room_key = key;
  event.message = FirstFrameEventArgsText(args);
  stream_telemetry::WriteStreamEvent(engine, std::move(event));
}

}  // namespace vexo
