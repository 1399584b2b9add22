// Helpers of the local and remote video tracks' telemetry: the start-up
// times of a stream as the record of its media start event, and the text
// forms of codec types and resolutions. The events themselves are written
// with the event-report functions (stats/traces/event_reports.h).
#ifndef STATS_TRACES_VIDEO_TRACK_REPORT_H_
#define STATS_TRACES_VIDEO_TRACK_REPORT_H_

#include <cstdint>
#include <string>

#include "stats/traces/event_reports.h"

namespace vexo {

// The six start-up times of a stream, monotonic milliseconds; 0 where a
// step has not been seen.
struct MediaStartTimes {
  int64_t values[6] = {0, 0, 0, 0, 0, 0};
};

// The media start record of `times`: slots 0 to 5 hold the six times, the
// other slots stay empty.
MediaStartInfoArgs MediaStartInfoOf(const MediaStartTimes& times);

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

}  // namespace vexo

#endif  // STATS_TRACES_VIDEO_TRACK_REPORT_H_
