#include "video/quality/nbr_video_bitrate_pre_allocator.h"

#include <algorithm>
#include <cmath>

#include "base/media/nbr_safe_conversions.h"
#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_video_bitrate_pre_allocator {
constexpr size_t kBandwidthSampleCapacity = 300;

// Tells whether `a` holds every bit of `b` and more.
bool StrictSuperset(uint32_t a, uint32_t b) {
  return a != b && (a & b) == b;
}
}  // namespace nbr_video_bitrate_pre_allocator

NBRVideoBitratePreAllocator::NBRVideoBitratePreAllocator(
    const std::vector<LayerBitrateConfig>& layers,
    const BitrateAllocationConfig& config)
    : layers_(layers),
      up_bwe_ms_(config.sim_fallback.up_bwe_ms.value_or(3000)),
      dn_bwe_ms_(config.sim_fallback.dn_bwe_ms.value_or(500)),
      bwe_frames_(config.sim_fallback.bwe_frames.value_or(3)),
      threshold_(config.sim_fallback.threshold.value_or(1.3f)),
      resume_buffer_(config.sim_fallback.resume_buffer.value_or(1.2f)),
      adjust_interval_ms_(NbrSaturatedCast<int64_t>(
          std::trunc(config.sim_fallback.adjust_interval.value_or(30000.0f)))),
      start_wait_ms_(config.sim_fallback.start_wait.value_or(10000)),
      on_demand_enabled_(config.on_demand_enabled),
      perf_fallback_enabled_(config.perf_fallback_enabled),
      forced_(config.sim_fallback.force_enable.value_or(
          config.fallback_option == 1)),
      bandwidth_(nbr_video_bitrate_pre_allocator::kBandwidthSampleCapacity) {}

std::vector<int32_t> NBRVideoBitratePreAllocator::DemandList(
    uint32_t mask) const {
  std::vector<int32_t> list;
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (nbr_layer_bitrate::MaskHas(mask, i) && layers_[i].max_bps > 0)
      list.push_back(static_cast<int32_t>(i));
  }
  if (list.empty()) {
    for (size_t i = 0; i < layers_.size(); ++i) {
      if (layers_[i].max_bps > 0) {
        list.push_back(static_cast<int32_t>(i));
        break;
      }
    }
  }
  return list;
}

std::vector<int64_t> NBRVideoBitratePreAllocator::Split(
    int64_t bps,
    const std::vector<int32_t>& list) const {
  std::vector<int64_t> shares(list.size(), 0);
  if (list.empty())
    return shares;
  int64_t max_sum = 0;
  for (int32_t layer : list)
    max_sum += layers_[layer].max_bps;
  int64_t total = 0;
  for (size_t k = 0; k < list.size(); ++k) {
    const LayerBitrateConfig& c = layers_[list[k]];
    const int64_t proportional = max_sum > 0 ? bps * c.max_bps / max_sum : 0;
    shares[k] = std::max<int64_t>(c.min_bps,
                                  std::min<int64_t>(proportional, c.max_bps));
    total += shares[k];
  }
  const LayerBitrateConfig& first = layers_[list[0]];
  shares[0] = std::min<int64_t>(
      std::max<int64_t>(shares[0] + bps - total, first.min_bps), first.max_bps);
  return shares;
}

uint32_t NBRVideoBitratePreAllocator::PreAllocate(
    const PreAllocationInput& input) {
  using nbr_layer_bitrate::MaskHas;
  if (!created_ms_)
    created_ms_ = input.now_ms;
  if (!started_) {
    started_ = true;
    for (size_t i = 0; i < layers_.size(); ++i) {
      if (MaskHas(input.demand_mask & input.perf_active_mask, i))
        working_.push_back(static_cast<int32_t>(i));
    }
  }
  bandwidth_.SetNow(input.now_ms);
  bandwidth_.Add(input.target_bps);

  if (on_demand_enabled_) {
    if (!last_demand_mask_ || *last_demand_mask_ != input.demand_mask) {
      RTC_LOG(LS_INFO) << "ondemand streams changes " << input.demand_mask;
      last_resume_ms_ = 0;
      last_demand_mask_ = input.demand_mask;
      demand_list_ = DemandList(input.demand_mask);
      working_ = demand_list_;
    }
  } else {
    demand_list_ = DemandList(input.demand_mask);
    last_demand_mask_ = input.demand_mask;
  }

  if (layers_.size() >= 2 && (perf_fallback_enabled_ || forced_))
    FallbackAndResume(input);

  const std::vector<int64_t> shares = Split(input.target_bps, working_);
  uint32_t result = 0;
  for (size_t k = 0; k < working_.size(); ++k) {
    if (shares[k] >= 1)
      result |= nbr_layer_bitrate::LayerBit(working_[k]);
  }
  return result;
}

void NBRVideoBitratePreAllocator::FallbackAndResume(
    const PreAllocationInput& input) {
  using nbr_layer_bitrate::MaskHas;
  using nbr_video_bitrate_pre_allocator::StrictSuperset;
  reason_ = kFallbackNone;
  const int64_t now = input.now_ms;
  const size_t size_before = working_.size();
  const uint32_t perf = input.perf_active_mask;
  const uint32_t last_perf = static_cast<uint32_t>(last_perf_mask_);
  bool perf_removed = false;
  bool perf_grew = false;

  // Perf part.
  if (perf_fallback_enabled_ && perf != last_perf &&
      (perf & input.demand_mask) != 0) {
    if (StrictSuperset(last_perf, perf) && working_.size() > 1) {
      std::vector<int32_t> kept;
      for (int32_t layer : working_) {
        if (MaskHas(perf, layer))
          kept.push_back(layer);
      }
      // The list never becomes empty: with no allowed layer left it stays.
      if (!kept.empty() && kept.size() < working_.size()) {
        working_ = kept;
        perf_removed = true;
      }
    }
    perf_grew = StrictSuperset(perf, last_perf);
    RTC_LOG(LS_INFO) << "perf_active_streams_: " << perf
                     << "active streams: " << working_.size();
    last_perf_mask_ = static_cast<int32_t>(perf);
  }

  // Bandwidth fallback.
  if (forced_) {
    const int64_t average = bandwidth_.Average(dn_bwe_ms_);
    const int frames = bandwidth_.LastWindowCount();
    if (average >= 1 && now - *created_ms_ >= start_wait_ms_ &&
        frames >= bwe_frames_ && now - last_resume_ms_ > adjust_interval_ms_) {
      while (working_.size() >= 2) {
        const std::vector<int64_t> shares = Split(average, working_);
        const int64_t needed = NbrSaturatedCast<int64_t>(std::trunc(
            static_cast<double>(layers_[working_[1]].max_bps) * threshold_));
        if (shares[0] >= needed)
          break;
        const int32_t next = working_[0] + 1;
        if (layers_[working_[0]].index != layers_[working_[1]].index &&
            next < working_[1]) {
          working_[0] = next;
        } else {
          working_.erase(working_.begin());
        }
      }
    }
  }
  if (working_.size() < size_before) {
    const int flag = perf_removed ? 1 : 0;
    RTC_LOG(LS_INFO) << "simulcast fallback: is_perf_fallback: " << flag
                     << " active streams: " << working_.size();
    reason_ = flag ? kFallbackPerf : kFallbackBandwidth;
    last_fallback_ms_ = now;
  }

  // Resume.
  const size_t size_mid = working_.size();
  std::vector<int32_t> candidates;
  const uint32_t allowed =
      static_cast<uint32_t>(last_perf_mask_) & input.demand_mask;
  for (size_t i = 0; i < layers_.size(); ++i) {
    if (MaskHas(allowed, i))
      candidates.push_back(static_cast<int32_t>(i));
  }
  if (working_.size() < candidates.size() && !working_.empty()) {
    const int64_t minimum = bandwidth_.Min(up_bwe_ms_);
    bandwidth_.Average(up_bwe_ms_);
    const int frames = bandwidth_.LastWindowCount();
    if (minimum >= 1 && frames >= bwe_frames_ &&
        now - last_fallback_ms_ > adjust_interval_ms_) {
      while (true) {
        auto at = std::find(candidates.begin(), candidates.end(), working_[0]);
        if (at == candidates.end() || at == candidates.begin())
          break;
        std::vector<int32_t> trial = working_;
        trial.insert(trial.begin(), *(at - 1));
        const std::vector<int64_t> shares = Split(minimum, trial);
        const int64_t needed = NbrSaturatedCast<int64_t>(
            std::trunc(static_cast<double>(layers_[trial[1]].max_bps) *
                       threshold_ * resume_buffer_));
        if (shares[0] <= needed)
          break;
        working_ = std::move(trial);
      }
    }
  }
  if (working_.size() > size_mid) {
    const int flag = perf_grew ? 1 : 0;
    RTC_LOG(LS_INFO) << "simulcast_resume: is_perf_resumed: " << flag
                     << " active layers: " << working_.size();
    reason_ = flag ? kResumePerf : kResumeBandwidth;
    last_resume_ms_ = now;
  }
}

}  // namespace nbr
