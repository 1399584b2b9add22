/*
 * NBRVideoTargetBitrateAnalysis: the bitrate a layer gets for its resolution
 * and frame rate when its encode configuration leaves the bitrate unset.
 * Looks the pixel count up in a table keyed by pixel count, falling back to
 * neighbouring resolutions (a larger one's first entry, a smaller one's last
 * entry) and finally to 800000 bps. Read-only after construction.
 */
#ifndef VIDEO_QUALITY_NBR_VIDEO_TARGET_BITRATE_ANALYSIS_H_
#define VIDEO_QUALITY_NBR_VIDEO_TARGET_BITRATE_ANALYSIS_H_

#include <stdint.h>

#include <map>
#include <utility>
#include <vector>

#include "media_engine/config/nbr_video_send_tables.h"

namespace nbr {

class NBRVideoTargetBitrateAnalysis {
 public:
  static constexpr int32_t kDefaultBitrateBps = 800000;

  explicit NBRVideoTargetBitrateAnalysis(TargetBitrateTable table)
      : auto_bitrate_table(std::move(table)) {}
  virtual ~NBRVideoTargetBitrateAnalysis() = default;

  // The configured "auto_bitrate" form: pixel count to (frame rate, bps).
  static TargetBitrateTable FromPairs(
      const std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>>& pairs);

  int32_t TargetBitrate(int32_t pixels, int32_t framerate) const;

 private:
  const TargetBitrateTable auto_bitrate_table;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_VIDEO_TARGET_BITRATE_ANALYSIS_H_
