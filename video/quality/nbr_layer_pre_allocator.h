/*
 * Layer pre-allocators: decide which simulcast layers of a send stream are
 * sent (the layer bits) from the receivers' demand, the performance limit
 * and the target bitrate, and remember why the set last changed. The bitrate
 * analysis owns one per send pipeline and calls it under its strategy
 * mutex. The factory's mode 1 gives NBRVideoBitratePreAllocatorVC, any other
 * mode NBRVideoBitratePreAllocator.
 */
#ifndef VIDEO_QUALITY_NBR_LAYER_PRE_ALLOCATOR_H_
#define VIDEO_QUALITY_NBR_LAYER_PRE_ALLOCATOR_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "video/quality/nbr_layer_bitrate_config.h"

namespace nbr {

// Why the layer set changed.
enum LayerFallbackReason : int32_t {
  kFallbackNone = 0,
  kFallbackPerf = 1,       // Fewer layers, the perf-active mask shrank.
  kFallbackBandwidth = 2,  // Fewer layers otherwise.
  kResumePerf = 3,         // More layers, the perf-active mask grew.
  kResumeBandwidth = 4,    // More layers otherwise.
};

class NBRLayerPreAllocator {
 public:
  virtual uint32_t PreAllocate(const PreAllocationInput& input) = 0;
  virtual int32_t FallbackReason() = 0;
  virtual ~NBRLayerPreAllocator() = default;
};

std::unique_ptr<NBRLayerPreAllocator> CreateLayerPreAllocator(
    int32_t mode,
    const std::vector<LayerBitrateConfig>& layers,
    const BitrateAllocationConfig& config);

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_LAYER_PRE_ALLOCATOR_H_
