#include "media_engine/context/nbr_video_recv_subpipeline.h"

namespace nbr {

NBRVideoReceiveTrackStatisticsGroup::NBRVideoReceiveTrackStatisticsGroup() {
  for (auto& s : stalls_a)
    s = std::make_unique<NbrStallCounter>(500);
  for (auto& w : windows)
    w = std::make_unique<NbrWindowedSamples>(150);
  const int32_t thresholds[4] = {200, 300, 400, 500};
  for (int i = 0; i < 4; ++i)
    stalls_b[i] = std::make_unique<NbrStallCounter>(thresholds[i]);
  for (auto& s : stall_counters)
    s = std::make_unique<NbrStallCounter>(500);
}

NBRVideoReceiveTrackStatisticsGroup::~NBRVideoReceiveTrackStatisticsGroup() =
    default;

}  // namespace nbr
