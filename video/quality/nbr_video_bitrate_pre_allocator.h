/*
 * NBRVideoBitratePreAllocator: the plain layer pre-allocator (factory modes
 * other than 1). It keeps a working list of layers: the demanded ones, cut
 * from the front when the perf-active mask shrinks or when the recent
 * bandwidth no longer carries the first layer's share (fallback), and grown
 * again at the front when the minimum bandwidth carries one more layer with
 * a resume buffer (resume). It splits the target over the list in
 * proportion to the layers' maximums and sends the layers that got any.
 * Its windows and intervals run on the inputs' clock; the first call's time
 * counts as its creation time.
 */
#ifndef VIDEO_QUALITY_NBR_VIDEO_BITRATE_PRE_ALLOCATOR_H_
#define VIDEO_QUALITY_NBR_VIDEO_BITRATE_PRE_ALLOCATOR_H_

#include <stdint.h>

#include <optional>
#include <vector>

#include "video/quality/nbr_layer_pre_allocator.h"

namespace nbr {

class NBRVideoBitratePreAllocator : public NBRLayerPreAllocator {
 public:
  NBRVideoBitratePreAllocator(const std::vector<LayerBitrateConfig>& layers,
                              const BitrateAllocationConfig& config);

  uint32_t PreAllocate(const PreAllocationInput& input) override;
  int32_t FallbackReason() override { return reason_; }

  const std::vector<int32_t>& working_list() const { return working_; }

 private:
  std::vector<int32_t> DemandList(uint32_t mask) const;
  // Proportional split of `bps` over `list`, one value per list entry.
  std::vector<int64_t> Split(int64_t bps,
                             const std::vector<int32_t>& list) const;
  void FallbackAndResume(const PreAllocationInput& input);

  const std::vector<LayerBitrateConfig> layers_;
  std::optional<int64_t> created_ms_;
  const int32_t up_bwe_ms_;
  const int32_t dn_bwe_ms_;
  const int32_t bwe_frames_;
  const float threshold_;
  const float resume_buffer_;
  const int64_t adjust_interval_ms_;
  const int32_t start_wait_ms_;
  const bool on_demand_enabled_;
  const bool perf_fallback_enabled_;
  const bool forced_;
  NbrStampedSamples bandwidth_;
  int64_t last_fallback_ms_ = 0;
  int64_t last_resume_ms_ = 0;
  bool started_ = false;
  std::vector<int32_t> working_;
  std::vector<int32_t> demand_list_;
  std::optional<uint32_t> last_demand_mask_;
  int32_t last_perf_mask_ = -1;
  int32_t reason_ = kFallbackNone;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_VIDEO_BITRATE_PRE_ALLOCATOR_H_
