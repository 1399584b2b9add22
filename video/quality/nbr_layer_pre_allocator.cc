#include "video/quality/nbr_layer_pre_allocator.h"

#include "video/quality/nbr_video_bitrate_pre_allocator.h"
#include "video/quality/nbr_video_bitrate_pre_allocator_vc.h"

namespace nbr {

std::unique_ptr<NBRLayerPreAllocator> CreateLayerPreAllocator(
    int32_t mode,
    const std::vector<LayerBitrateConfig>& layers,
    const BitrateAllocationConfig& config) {
  if (mode == 1)
    return std::make_unique<NBRVideoBitratePreAllocatorVC>(layers, config);
  return std::make_unique<NBRVideoBitratePreAllocator>(layers, config);
}

}  // namespace nbr
