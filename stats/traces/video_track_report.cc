#include "stats/traces/video_track_report.h"

#include <sstream>

namespace vexo {

MediaStartInfoArgs MediaStartInfoOf(const MediaStartTimes& times) {
  MediaStartInfoArgs args;
  for (size_t i = 0; i < 6; ++i)
    args.slots[i] = MakeEventSlot<int64_t>(times.values[i]);
  return args;
}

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

}  // namespace vexo
