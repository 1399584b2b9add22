#include "video/quality/nbr_video_bitrate_pre_allocator_vc.h"

#include "base/rtc/logging.h"

namespace nbr {

NBRVideoBitratePreAllocatorVC::NBRVideoBitratePreAllocatorVC(
    const std::vector<LayerBitrateConfig>& layers,
    const BitrateAllocationConfig& config)
    : od_sub_(layers, config),
      jitter_suppression_(layers, config),
      layers_(layers),
      bitrate_threshold_(config.bitrate_threshold),
      startup_time_ms_(config.startup_time_ms),
      perf_fallback_enabled_(config.perf_fallback_enabled),
      forced_(config.sim_fallback.force_enable.value_or(
          config.fallback_option == 1)) {}

uint32_t NBRVideoBitratePreAllocatorVC::PreAllocate(
    const PreAllocationInput& input) {
  using nbr_layer_bitrate::ReverseBits32;
  const uint32_t demand = input.demand_mask;
  if (start_ms_ == 0)
    start_ms_ = input.now_ms;
  if (layers_.size() >= 2 &&
      static_cast<uint32_t>(input.target_bps) <
          static_cast<uint32_t>(bitrate_threshold_) &&
      input.now_ms - start_ms_ < startup_time_ms_) {
    return demand;
  }
  if ((!perf_fallback_enabled_ && !forced_) || input.content_type == 1)
    return od_sub_.SelectByDemand(input);

  const uint32_t result = od_sub_.SelectByRate(input);
  const int32_t perf = static_cast<int32_t>(input.perf_active_mask);
  if (static_cast<int32_t>(demand) != last_demand_mask_) {
    reason_ = kFallbackNone;
  } else {
    const uint32_t now_rank = ReverseBits32(result);
    const uint32_t last_rank = ReverseBits32(last_result_);
    if (now_rank < last_rank) {
      reason_ = input.perf_active_mask < static_cast<uint32_t>(last_perf_mask_)
                    ? kFallbackPerf
                    : kFallbackBandwidth;
    } else if (now_rank > last_rank) {
      reason_ = input.perf_active_mask > static_cast<uint32_t>(last_perf_mask_)
                    ? kResumePerf
                    : kResumeBandwidth;
    } else {
      reason_ = kFallbackNone;
    }
  }
  last_demand_mask_ = static_cast<int32_t>(demand);
  last_perf_mask_ = perf;
  last_result_ = result;
  return result;
}

int32_t NBRVideoBitratePreAllocatorVC::FallbackReason() {
  RTC_LOG(LS_WARNING) << "fallback reason no implementation!";
  return reason_;
}

}  // namespace nbr
