#include "video/quality/nbr_video_target_bitrate_analysis.h"

#include "base/rtc/logging.h"

namespace nbr {

TargetBitrateTable NBRVideoTargetBitrateAnalysis::FromPairs(
    const std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>& pairs) {
  TargetBitrateTable table;
  for (const auto& [pixels, list] : pairs) {
    std::vector<TargetBitrateEntry>& entries = table[pixels];
    for (const auto& [framerate, bps] : list)
      entries.push_back({framerate, bps});
  }
  return table;
}

int32_t NBRVideoTargetBitrateAnalysis::TargetBitrate(int32_t pixels,
                                                     int32_t framerate) const {
  if (auto_bitrate_table.empty()) {
    RTC_LOG(LS_INFO) << "auto_bitrate_table is empty, using default bitrate "
                     << kDefaultBitrateBps << " bps";
    return kDefaultBitrateBps;
  }
  auto node = auto_bitrate_table.lower_bound(pixels);
  if (node == auto_bitrate_table.end())
    node = std::prev(auto_bitrate_table.end());
  const std::vector<TargetBitrateEntry>& list = node->second;
  if (!list.empty()) {
    if (list.back().framerate < framerate)
      return list.back().bitrate_bps;
    for (const TargetBitrateEntry& entry : list) {
      if (entry.framerate >= framerate)
        return entry.bitrate_bps;
    }
    return list.back().bitrate_bps;
  }
  RTC_LOG(LS_WARNING) << "auto_bitrate_table[" << node->first
                      << "] is an empty list";
  RTC_LOG(LS_DEBUG)
      << "try to find the first entry greater than the given resolution "
      << pixels;
  for (auto it = node; it != auto_bitrate_table.end(); ++it) {
    if (!it->second.empty()) {
      RTC_LOG(LS_INFO) << "found auto_bitrate_table[" << it->first << "]";
      return it->second.front().bitrate_bps;
    }
  }
  RTC_LOG(LS_INFO)
      << "try to find the first entry smaller than the given resolution "
      << pixels;
  for (auto it = node;;) {
    if (!it->second.empty()) {
      RTC_LOG(LS_INFO) << "found auto_bitrate_table[" << it->first << "]";
      return it->second.back().bitrate_bps;
    }
    if (it == auto_bitrate_table.begin())
      break;
    --it;
  }
  RTC_LOG(LS_INFO) << "auto_bitrate_table is empty, using default bitrate "
                   << kDefaultBitrateBps << " bps";
  return kDefaultBitrateBps;
}

}  // namespace nbr
