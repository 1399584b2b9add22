/*
 * NBRVideoBitratePreAllocatorVC: the layer pre-allocator of the bitrate
 * analysis. During start-up (two or more layers, target below the bitrate
 * threshold, startup time not over) it sends the demanded layers unchanged.
 * Without perf fallback or forced fallback, and always for screen content,
 * it sends what the receivers demand; otherwise the on-demand rate
 * subscription chooses by rate, and a change of the chosen set is classed
 * by comparing the bit-reversed sets (lower layers weigh more) and by how
 * the perf-active mask moved.
 */
#ifndef VIDEO_QUALITY_NBR_VIDEO_BITRATE_PRE_ALLOCATOR_VC_H_
#define VIDEO_QUALITY_NBR_VIDEO_BITRATE_PRE_ALLOCATOR_VC_H_

#include <stdint.h>

#include <vector>

#include "video/quality/nbr_layer_pre_allocator.h"
#include "video/quality/nbr_video_simulcast_bitrate_jitter_suppression.h"
#include "video/quality/nbr_video_simulcast_rate_od_sub.h"

namespace nbr {

class NBRVideoBitratePreAllocatorVC : public NBRLayerPreAllocator {
 public:
  NBRVideoBitratePreAllocatorVC(const std::vector<LayerBitrateConfig>& layers,
                                const BitrateAllocationConfig& config);

  uint32_t PreAllocate(const PreAllocationInput& input) override;
  // Logs "fallback reason no implementation!" on every call and answers the
  // reason stored by the last PreAllocate.
  int32_t FallbackReason() override;

  const NBRVideoSimulcastRateOdSub& subscription() const { return od_sub_; }

 private:
  NBRVideoSimulcastRateOdSub od_sub_;
  NBRVideoSimulcastBitrateJitterSuppression jitter_suppression_;
  const std::vector<LayerBitrateConfig> layers_;
  const int32_t bitrate_threshold_;
  const int64_t startup_time_ms_;
  int64_t start_ms_ = 0;
  int32_t reason_ = kFallbackNone;
  const bool perf_fallback_enabled_;
  const bool forced_;
  int32_t last_perf_mask_ = -1;
  uint32_t last_result_ = 0xFFFFFFFFu;
  int32_t last_demand_mask_ = -1;
};

}  // namespace nbr

#endif  // VIDEO_QUALITY_NBR_VIDEO_BITRATE_PRE_ALLOCATOR_VC_H_
