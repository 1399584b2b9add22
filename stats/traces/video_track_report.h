// Telemetry records of the local and remote video tracks: the start-up
// process of a stream and the source wishes of the screen stream's encoder,
// and the text forms of codec types and resolutions they carry. Each
// report writes one event through the engine's log report; nothing when
// the engine has none.
#ifndef STATS_TRACES_VIDEO_TRACK_REPORT_H_
#define STATS_TRACES_VIDEO_TRACK_REPORT_H_

#include <cstdint>
#include <string>

namespace vexo {

class EngineContextRef;

// The six start-up times of a stream, monotonic milliseconds; 0 where a
// step has not been seen.
struct MediaStartTimes {
  int64_t values[6] = {0, 0, 0, 0, 0, 0};
};

// A resolution with its frame rate.
struct VideoSolution {
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
};

// "VexoVC1" for 2, "H264" for 1, "Auto" otherwise.
std::string CodecTypeText(int32_t codec);
// "width: W, height: H, frameRate: F, ".
std::string SolutionText(const VideoSolution& solution);

// "MediaStartProcessMessage": the times joined by "|", then the stream id,
// the two numbers and the session id, in message.
void ReportMediaStartProcess(const EngineContextRef& engine,
                             const std::string& room_key,
                             const MediaStartTimes& times,
                             const std::string& stream_id,
                             int32_t a,
                             int32_t b,
                             const std::string& pc_session_id);
// "RtcSourceWantedMessage": "kind=K|reason=R|width=W|height=H|fps=F|
// wanted_type=T" in message, the reason as result.
void ReportRtcSourceWanted(const EngineContextRef& engine,
                           int32_t kind,
                           int32_t reason,
                           int32_t width,
                           int32_t height,
                           int32_t frame_rate,
                           int32_t wanted_type);

// "FirstRemoteVideoRenderMessage": "stream_id=S|user_id=U|pc_session_id=P|
// elapsed=E|is_screen=0 or 1" in message.
void ReportFirstRemoteVideoRender(const EngineContextRef& engine,
                                  const std::string& room_key,
                                  const std::string& stream_id,
                                  const std::string& user_id,
                                  const std::string& pc_session_id,
                                  int64_t elapsed_ms,
                                  bool is_screen);

}  // namespace vexo

#endif  // STATS_TRACES_VIDEO_TRACK_REPORT_H_
