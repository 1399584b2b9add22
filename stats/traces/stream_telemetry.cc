#include "stats/traces/stream_telemetry.h"

#include <json/json.h>

#include <memory>
#include <utility>

namespace vexo {
namespace stream_telemetry {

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

}  // namespace vexo
