#include "video/quality/nbr_video_simulcast_bitrate_jitter_suppression.h"

#include <algorithm>
#include <numeric>

namespace nbr {

NBRVideoSimulcastBitrateJitterSuppression::
    NBRVideoSimulcastBitrateJitterSuppression(
        const std::vector<LayerBitrateConfig>& layers,
        const BitrateAllocationConfig& config)
    : config_(config),
      layers_(layers),
      n_(layers.size()),
      active_(layers.size(), false),
      pad_(layers.size(), 0),
      hold_start_ms_(layers.size(), 0),
      bandwidth_samples_(300) {
  order_.resize(n_);
  std::iota(order_.begin(), order_.end(), 0);
  const bool descending = config_.allocation_mode == 2;
  std::stable_sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
    return descending ? layers_[a].min_bps > layers_[b].min_bps
                      : layers_[a].min_bps < layers_[b].min_bps;
  });
}

}  // namespace nbr
