#include "video/quality/nbr_layer_bitrate_allocator.h"

#include <algorithm>

#include "base/media/nbr_safe_conversions.h"
#include "video/quality/nbr_video_bitrate_allocator_vc.h"

namespace nbr {

NBRVideoBitrateAllocatorSimple::NBRVideoBitrateAllocatorSimple(
    std::vector<LayerBitrateConfig> layers)
    : layers_(std::move(layers)), allocation_(layers_.size(), 0) {}

std::vector<int32_t> NBRVideoBitrateAllocatorSimple::Allocate(
    const LayerAllocationInput& input) {
  using nbr_layer_bitrate::MaskHas;
  const size_t n = layers_.size();
  allocation_.assign(n, 0);
  int64_t max_sum = 0;
  for (size_t i = 0; i < n; ++i) {
    if (MaskHas(input.layer_bits, i))
      max_sum += layers_[i].max_bps;
  }
  if (max_sum <= 0)
    return allocation_;
  const int64_t target = input.target_bps;
  std::vector<int64_t> values(n, 0);
  int64_t total = 0;
  int first = -1;
  for (size_t i = 0; i < n; ++i) {
    if (!MaskHas(input.layer_bits, i))
      continue;
    if (first < 0)
      first = static_cast<int>(i);
    values[i] = std::max<int64_t>(layers_[i].max_bps * target / max_sum,
                                  layers_[i].min_bps);
    total += values[i];
  }
  values[first] =
      std::max<int64_t>(values[first] + target - total, layers_[first].min_bps);
  for (size_t i = 0; i < n; ++i)
    allocation_[i] = NbrSaturatedCast<int32_t>(values[i]);
  return allocation_;
}

std::unique_ptr<NBRLayerBitrateAllocator> CreateLayerBitrateAllocator(
    int32_t mode,
    const std::vector<LayerBitrateConfig>& layers,
    const BitrateAllocationConfig& config) {
  if (mode == 1)
    return std::make_unique<NBRVideoBitrateAllocatorVC>(layers, config);
  return std::make_unique<NBRVideoBitrateAllocatorSimple>(layers);
}

}  // namespace nbr
