/*
 * Layer bitrate allocators: split one bitrate budget (the network's target
 * bitrate of a send stream) over the simulcast layers a pre-allocator has
 * selected. The bitrate analysis owns one per send pipeline and calls it,
 * and replaces it, under its strategy mutex; allocators have no lock of
 * their own. The factory's mode 1 gives NBRVideoBitrateAllocatorVC, any
 * other mode NBRVideoBitrateAllocatorSimple.
 */
#ifndef VIDEO_QUALITY_NBR_LAYER_BITRATE_ALLOCATOR_H_
#define VIDEO_QUALITY_NBR_LAYER_BITRATE_ALLOCATOR_H_

#include <stdint.h>

#include <memory>
#include <vector>

#include "video/quality/nbr_layer_bitrate_config.h"

namespace nbr {

struct LayerAllocationInput {
  // Bit i selects layer bitrate configuration i.
  uint32_t layer_bits = 0;
  int32_t target_bps = 0;
  int64_t now_ms = 0;
  // Per layer index, kbps; 0 = no cap.
  std::vector<int32_t> bitrate_caps_kbps;
  // How many receivers ask for each layer level.
  std::vector<int32_t> demand_counts;
  float share_threshold = 0.0f;
  int32_t content_type = 0;  // 1 screen.
};

class NBRLayerBitrateAllocator {
 public:
  // One allocation in bps per layer configuration.
  virtual std::vector<int32_t> Allocate(const LayerAllocationInput& input) = 0;
  virtual ~NBRLayerBitrateAllocator() = default;
};

// Splits the target in proportion to the selected layers' maximums, at least
// each layer's minimum; the first selected layer takes the leftover.
class NBRVideoBitrateAllocatorSimple : public NBRLayerBitrateAllocator {
 public:
  explicit NBRVideoBitrateAllocatorSimple(
      std::vector<LayerBitrateConfig> layers);
  std::vector<int32_t> Allocate(const LayerAllocationInput& input) override;

 private:
  std::vector<LayerBitrateConfig> layers_;
  std::vector<int32_t> allocation_;
};

std::unique_ptr<NBRLayerBitrateAllocator> CreateLayerBitrateAllocator(
    int32_t mode,
    const std::vector<LayerBitrateConfig>& layers,
    const BitrateAllocationConfig& config);

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_LAYER_BITRATE_ALLOCATOR_H_
