#include "stats/traces/frame_traces.h"

#include <sstream>
#include <utility>

#include "base/engine/engine_log.h"
#include "base/engine/engine_utils.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {

namespace frame_traces {

std::string IdPair(uint16_t local_id, uint16_t remote_id) {
  return std::to_string(local_id) + "_" + std::to_string(remote_id);
}

}  // namespace frame_traces

void ReportFrameTraceEvent(const EngineContextRef& engine,
                           const char* event_name,
                           const FrameTraceKey& key,
                           int32_t media_type,
                           uint16_t local_id,
                           uint16_t remote_id) {
  std::shared_ptr<LogReport> report = GetLogReportComponent(engine);
  if (!report)
    return;
  std::ostringstream message;
  message << "media_type=" << media_type << "|stream_user_id=" << key.user_id
          << "|event_session_id=" << local_id
          << "|remote_event_session_id=" << remote_id;
  TelemetryEvent event;
  event.event_name = event_name;
  event.room_key = JoinWithUnderscore(key.room_id, key.session_id);
  event.message = message.str();
  report->WriteEvent(std::move(event));
}

void RecvFrameTrace::Milestone(const char* event_name,
                               int32_t kind,
                               uint16_t local_id,
                               uint16_t remote_id) {
  if (local_id == 0 || remote_id == 0)
    return;
  last_milestone_ = frame_traces::IdPair(local_id, remote_id);
  if (engine_)
    ReportFrameTraceEvent(*engine_, event_name, key_, kind, local_id,
                          remote_id);
}

bool RecvFrameTrace::OnFrameSuccess(int32_t kind,
                                    uint16_t local_id,
                                    uint16_t remote_id) {
  if (local_id == 0 || remote_id == 0)
    return false;
  std::string pair = frame_traces::IdPair(local_id, remote_id);
  if (pair == success_key_)
    return false;
  success_key_ = std::move(pair);
  if (engine_)
    ReportFrameTraceEvent(*engine_, "RtcFirstFrameMessage", key_, kind,
                          local_id, remote_id);
  const char* what = kind == 1        ? "audio"
                     : key_.is_screen ? "screen video"
                                      : "video";
  EngineLogMessage(kEngineLogInfo, VEXO_FROM_HERE, "OnRecvFrameSuccess",
                   "Stats")
      << "recv " << what << " frame success, stream_user_id: " << key_.user_id
      << ", event_session_id: " << local_id
      << ", remote_event_session_id: " << remote_id;
  return true;
}

}  // namespace vexo
