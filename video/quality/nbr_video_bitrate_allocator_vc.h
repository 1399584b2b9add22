/*
 * NBRVideoBitrateAllocatorVC: the layer bitrate allocator of the bitrate
 * analysis. In the start-up phase (budget below the bitrate threshold and
 * the startup time not yet over) it gives the narrowest selected layers
 * their minimums first and tops up from the widest down; afterwards it fills
 * in allocation order (minimums, targets, then maximums with min-first on,
 * or maximums straight away). Optional per-layer caps lower the layers'
 * maximums and targets; the allocation order can follow the receivers'
 * demand shares.
 */
#ifndef VIDEO_QUALITY_NBR_VIDEO_BITRATE_ALLOCATOR_VC_H_
#define VIDEO_QUALITY_NBR_VIDEO_BITRATE_ALLOCATOR_VC_H_

#include <stdint.h>

#include <vector>

#include "video/quality/nbr_layer_bitrate_allocator.h"

namespace nbr {

class NBRVideoBitrateAllocatorVC : public NBRLayerBitrateAllocator {
 public:
  NBRVideoBitrateAllocatorVC(const std::vector<LayerBitrateConfig>& layers,
                             const BitrateAllocationConfig& config);

  std::vector<int32_t> Allocate(const LayerAllocationInput& input) override;

  const std::vector<int32_t>& allocation_order() const { return order_; }

 private:
  void ApplyCaps(const std::vector<int32_t>& caps_kbps);
  void MinFirstFill(int64_t budget, uint32_t bits);
  int64_t PixelSharePass(int64_t budget, uint32_t bits);
  void MaxFill(int64_t budget, uint32_t bits);
  void StartupAllocation(int64_t budget, uint32_t bits);
  // Adds min(budget, limit - allocation) (never negative) to layer i.
  int64_t AddUpTo(size_t i, int64_t budget, int64_t limit);

  std::vector<LayerBitrateConfig> layers_;
  const std::vector<LayerBitrateConfig> pristine_;
  std::vector<int32_t> order_;
  std::vector<int32_t> base_order_;
  size_t layer_count_;
  uint32_t layer_bits_ = 255;
  const BitrateAllocationConfig config_;
  int64_t start_ms_ = 0;
  std::vector<int32_t> allocation_;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_VIDEO_BITRATE_ALLOCATOR_VC_H_
