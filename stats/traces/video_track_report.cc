#include "stats/traces/video_track_report.h"

#include <sstream>
#include <utility>

#include "base/engine/vexo_basic_engine_context.h"
#include "rtc/util/logsdk/log_report.h"

namespace vexo {

namespace video_track_report {

void Write(const EngineContextRef& engine, TelemetryEvent event) {
  if (std::shared_ptr<LogReport> report = GetLogReportComponent(engine))
    report->WriteEvent(std::move(event));
}

}  // namespace video_track_report

std::string CodecTypeText(int32_t codec) {
  if (codec == 2)
    return "VexoVC1";
  if (codec == 1)
    return "H264";
  return "Auto";
}

std::string SolutionText(const VideoSolution& solution) {
  std::ostringstream out;
  out << "width: " << solution.width << ", "
      << "height: " << solution.height << ", "
      << "frameRate: " << solution.frame_rate << ", ";
  return out.str();
}

void ReportMediaStartProcess(const EngineContextRef& engine,
                             const std::string& room_key,
                             const MediaStartTimes& times,
                             const std::string& stream_id,
                             int32_t a,
                             int32_t b,
                             const std::string& pc_session_id) {
  std::ostringstream out;
  for (int i = 0; i < 6; ++i)
    out << (i ? "|" : "") << times.values[i];
  out << '|' << stream_id << '|' << a << '|' << b << '|' << pc_session_id;
  TelemetryEvent event;
  event.event_name = "MediaStartProcessMessage";
  event.room_key = room_key;
  event.message = out.str();
  video_track_report::Write(engine, std::move(event));
}

void ReportRtcSourceWanted(const EngineContextRef& engine,
                           int32_t kind,
                           int32_t reason,
                           int32_t width,
                           int32_t height,
                           int32_t frame_rate,
                           int32_t wanted_type) {
  std::ostringstream out;
  out << "kind=" << kind << "|reason=" << reason << "|width=" << width
      << "|height=" << height << "|fps=" << frame_rate
      << "|wanted_type=" << wanted_type;
  TelemetryEvent event;
  event.event_name = "RtcSourceWantedMessage";
  event.result = reason;
  event.message = out.str();
  video_track_report::Write(engine, std::move(event));
}

void ReportFirstRemoteVideoRender(const EngineContextRef& engine,
                                  const std::string& room_key,
                                  const std::string& stream_id,
                                  const std::string& user_id,
                                  const std::string& pc_session_id,
                                  int64_t elapsed_ms,
                                  bool is_screen) {
  std::ostringstream out;
  out << "stream_id=" << stream_id << "|user_id=" << user_id
      << "|pc_session_id=" << pc_session_id << "|elapsed=" << elapsed_ms
      << "|is_screen=" << (is_screen ? 1 : 0);
  TelemetryEvent event;
  event.event_name = "FirstRemoteVideoRenderMessage";
  event.room_key = room_key;
  event.message = out.str();
  video_track_report::Write(engine, std::move(event));
}

}  // namespace vexo
