/*
 * NBRVideoSimulcastBitrateJitterSuppression: a second simulcast layer
 * selector that the VC pre-allocator builds from the same layers and
 * settings as its on-demand rate subscription and keeps for its lifetime.
 * The pre-allocator takes every layer decision from the subscription, so
 * this selector only holds its construction state; it offers no selection.
 */
#ifndef VIDEO_QUALITY_NBR_VIDEO_SIMULCAST_BITRATE_JITTER_SUPPRESSION_H_
#define VIDEO_QUALITY_NBR_VIDEO_SIMULCAST_BITRATE_JITTER_SUPPRESSION_H_

#include <stdint.h>

#include <vector>

#include "video/quality/nbr_layer_bitrate_config.h"

namespace nbr {

class NBRVideoSimulcastBitrateJitterSuppression {
 public:
  NBRVideoSimulcastBitrateJitterSuppression(
      const std::vector<LayerBitrateConfig>& layers,
      const BitrateAllocationConfig& config);

  const std::vector<int32_t>& order() const { return order_; }
  size_t layer_count() const { return n_; }

 private:
  const BitrateAllocationConfig config_;
  const std::vector<LayerBitrateConfig> layers_;
  std::vector<int32_t> order_;
  const size_t n_;
  std::vector<bool> active_;
  std::vector<int32_t> pad_;
  std::vector<int64_t> hold_start_ms_;
  bool first_run_ = true;
  NbrStampedSamples bandwidth_samples_;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_VIDEO_SIMULCAST_BITRATE_JITTER_SUPPRESSION_H_
