#include "video/quality/nbr_video_simulcast_rate_od_sub.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <sstream>

#include "base/media/nbr_safe_conversions.h"
#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_video_simulcast_rate_od_sub {
constexpr size_t kTargetSampleCapacity = 300;
constexpr int32_t kDefaultJitterWindowMs = 3000;
constexpr int64_t kStatusLogIntervalMs = 1000;
}  // namespace nbr_video_simulcast_rate_od_sub

const char* OdSubStateName(int32_t state) {
  switch (state) {
    case kOdSubNull:
      return "Null";
    case kOdSubAllocate:
      return "Allocate";
    case kOdSubDelayStop:
      return "DelayStop";
    case kOdSubStop:
      return "Stop";
    default:
      return "Unknown";
  }
}

NBRVideoSimulcastRateOdSub::NBRVideoSimulcastRateOdSub(
    const std::vector<LayerBitrateConfig>& layers,
    const BitrateAllocationConfig& config)
    : layers_(layers),
      config_(config),
      n_(layers.size()),
      previous_state_(layers.size(), kOdSubNull),
      state_(layers.size(), kOdSubNull),
      hold_start_ms_(layers.size(), 0),
      pad_(layers.size(), 0),
      target_samples_(nbr_video_simulcast_rate_od_sub::kTargetSampleCapacity),
      jitter_window_ms_(config.sim_fallback.up_bwe_ms.value_or(
          nbr_video_simulcast_rate_od_sub::kDefaultJitterWindowMs)) {
  order_.resize(n_);
  std::iota(order_.begin(), order_.end(), 0);
  std::stable_sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
    return static_cast<uint64_t>(layers_[a].width) *
               static_cast<uint64_t>(layers_[a].height) <
           static_cast<uint64_t>(layers_[b].width) *
               static_cast<uint64_t>(layers_[b].height);
  });
  base_order_ = order_;
}

void NBRVideoSimulcastRateOdSub::Allocate(size_t i) {
  hold_start_ms_[i] = 0;
  pad_[i] = 0;
  state_[i] = kOdSubAllocate;
}

void NBRVideoSimulcastRateOdSub::Stop(size_t i) {
  if (previous_state_[i] == kOdSubStop)
    return;
  hold_start_ms_[i] = 0;
  state_[i] = kOdSubStop;
  pad_[i] = kStopPadBps;
}

uint32_t NBRVideoSimulcastRateOdSub::SentMask(
    const std::vector<int32_t>& states) const {
  uint32_t mask = 0;
  for (size_t i = 0; i < states.size(); ++i) {
    if (states[i] != kOdSubStop)
      mask |= nbr_layer_bitrate::LayerBit(i);
  }
  return mask;
}

uint32_t NBRVideoSimulcastRateOdSub::SelectByDemand(
    const PreAllocationInput& input) {
  for (int32_t layer : order_) {
    const size_t i = static_cast<size_t>(layer);
    if (nbr_layer_bitrate::MaskHas(input.demand_mask, i)) {
      Allocate(i);
      if (layers_[i].max_bps < 1)
        Stop(i);
    } else {
      Stop(i);
    }
  }
  return SentMask(state_);
}

uint32_t NBRVideoSimulcastRateOdSub::SelectByRate(
    const PreAllocationInput& input) {
  using nbr_layer_bitrate::MaskHas;
  using nbr_layer_bitrate::PopCount;
  content_type_ = input.content_type;
  target_samples_.SetNow(input.now_ms);
  target_samples_.Add(input.target_bps);

  if (n_ < 2) {
    if (n_ == 0)
      return 0;
    const bool on = MaskHas(input.demand_mask, 0) && input.target_bps > 0;
    state_[0] = on ? kOdSubAllocate : kOdSubStop;
    return on ? 1u : 0u;
  }

  previous_state_ = state_;
  // Kept between selections so that a selection allocates nothing.
  std::vector<int32_t>& alloc = alloc_;
  alloc.assign(n_, 0);
  int64_t left = AllocatePass(input, &alloc);
  if (left > 0)
    left = FillPass(input, left, &alloc);

  const bool none_sent = std::all_of(state_.begin(), state_.end(),
                                     [](int32_t s) { return s == kOdSubStop; });
  if (input.demand_mask != 0 && none_sent && input.target_bps != 0) {
    RTC_LOG(LS_INFO) << "odsub no stream, force select one. w-h:"
                     << static_cast<uint64_t>(layers_[0].width) << "-"
                     << static_cast<uint64_t>(layers_[0].height)
                     << " sdpidx:" << order_[0]
                     << " totalBps:" << input.target_bps << " leftBps:" << left
                     << " OnDemandCount:" << PopCount(input.demand_mask)
                     << " PerfActiveCount:" << PopCount(input.perf_active_mask);
    Allocate(static_cast<size_t>(order_[0]));
  }

  if (last_log_ms_ == 0 ||
      input.now_ms - last_log_ms_ >
          nbr_video_simulcast_rate_od_sub::kStatusLogIntervalMs) {
    last_log_ms_ = input.now_ms;
    LogStatus(input, alloc);
  }
  first_run_ = false;
  return SentMask(state_);
}

void NBRVideoSimulcastRateOdSub::LogStatus(const PreAllocationInput& input,
                                           const std::vector<int32_t>& alloc) {
  using nbr_layer_bitrate::MaskHas;
  int64_t total = 0;
  for (int32_t a : alloc)
    total += a;
  std::ostringstream out;
  out << "odsub(allocated/total):" << total << "/" << input.target_bps;
  for (size_t j = 0; j < order_.size(); ++j) {
    const size_t i = static_cast<size_t>(order_[j]);
    out << " [idx=" << j << " layeridx=" << i
        << " resolution:" << static_cast<uint64_t>(layers_[i].width) << "-"
        << static_cast<uint64_t>(layers_[i].height) << " alloc:" << alloc[i]
        << " ondemand:" << (MaskHas(input.demand_mask, i) ? 1 : 0)
        << " perf:" << (MaskHas(input.perf_active_mask, i) ? 1 : 0)
        << " state:" << OdSubStateName(state_[i]) << "]";
  }
  RTC_LOG(LS_DEBUG) << out.str();
}

int64_t NBRVideoSimulcastRateOdSub::AllocatePass(
    const PreAllocationInput& input,
    std::vector<int32_t>* alloc) {
  using nbr_layer_bitrate::MaskHas;
  int64_t left = input.target_bps;
  if (config_.reorder_by_share) {
    order_ = nbr_layer_bitrate::ReorderByShare(
        base_order_, layers_, input.demand_counts, input.share_threshold);
  }
  for (int32_t layer : order_) {
    const size_t i = static_cast<size_t>(layer);
    (*alloc)[i] = 0;
    int32_t a = 0;
    if (MaskHas(input.demand_mask, i) && MaskHas(input.perf_active_mask, i) &&
        layers_[i].max_bps > 0 && (a = BitrateFor(left, i, input.now_ms)) > 0) {
      (*alloc)[i] = a;
      left = std::max<int64_t>(left - a, 0);
    } else {
      Stop(i);
    }
  }
  return left;
}

int64_t NBRVideoSimulcastRateOdSub::FillPass(const PreAllocationInput& input,
                                             int64_t left,
                                             std::vector<int32_t>* alloc) {
  using nbr_layer_bitrate::MaskHas;
  bool gap = false;
  for (size_t step = order_.size(); step-- > 0;) {
    const size_t i = static_cast<size_t>(order_[step]);
    const bool demanded = MaskHas(input.demand_mask, i);
    if (demanded && (*alloc)[i] == 0) {
      gap = true;
      continue;
    }
    if (!gap)
      continue;
    if (demanded) {
      gap = false;
      continue;
    }
    if (MaskHas(input.perf_active_mask, i) && layers_[i].max_bps > 0) {
      bool same_index_sent = false;
      for (size_t k = 0; k < n_; ++k) {
        if (k != i && layers_[k].index == layers_[i].index && (*alloc)[k] > 0)
          same_index_sent = true;
      }
      if (same_index_sent) {
        gap = false;
        continue;
      }
      const int32_t a = BitrateFor(left, i, input.now_ms);
      if (a > 0) {
        Allocate(i);
        (*alloc)[i] = a;
        return std::max<int64_t>(left - a, 0);
      }
    }
    Stop(i);
  }
  return left;
}

int64_t NBRVideoSimulcastRateOdSub::TargetJitter(int64_t now_ms) {
  target_samples_.SetNow(now_ms);
  target_samples_.Average(jitter_window_ms_);
  if (target_samples_.LastWindowCount() == 0)
    return 0;
  const int64_t spread =
      static_cast<int64_t>(target_samples_.Max(jitter_window_ms_)) -
      target_samples_.Min(jitter_window_ms_);
  return std::max<int64_t>(0, spread);
}

int32_t NBRVideoSimulcastRateOdSub::BitrateFor(int64_t left,
                                               size_t i,
                                               int64_t now_ms) {
  const LayerBitrateConfig& layer = layers_[i];
  const int64_t min_bps = layer.min_bps;
  const int64_t max_bps = layer.max_bps;
  const int32_t previous = previous_state_[i];
  const bool was_running =
      previous == kOdSubAllocate || previous == kOdSubDelayStop;
  const double start_factor = config_.start_factor;
  int64_t need = min_bps;
  int64_t pad = 0;
  if (!first_run_) {
    const uint32_t sent = SentMask(state_) | nbr_layer_bitrate::LayerBit(i);
    const uint32_t before = SentMask(previous_state_);
    if (nbr_layer_bitrate::ReverseLowBits(sent, n_) >
        nbr_layer_bitrate::ReverseLowBits(before, n_)) {
      if (was_running) {
        need = std::min(min_bps, max_bps);
      } else {
        const int64_t jitter = TargetJitter(now_ms);
        const int64_t scaled = NbrSaturatedCast<int64_t>(
            std::trunc(static_cast<double>(jitter) +
                       static_cast<double>(min_bps) * start_factor));
        need = std::min(std::max(std::min(scaled, max_bps), jitter + min_bps),
                        max_bps);
      }
      pad = pad_[i];
    } else {
      need = previous == kOdSubAllocate
                 ? min_bps
                 : NbrSaturatedCast<int64_t>(
                       std::trunc(static_cast<double>(min_bps) * start_factor));
    }
  }
  if (need + pad <= left) {
    Allocate(i);
    return layer.min_bps;
  }
  if (hold_start_ms_[i] == 0)
    hold_start_ms_[i] = now_ms;
  if (need / 2 <= left && now_ms - hold_start_ms_[i] <= config_.hold_time_ms &&
      was_running) {
    state_[i] = kOdSubDelayStop;
    return layer.min_bps;
  }
  if (need < left)
    pad_[i] = NbrSaturatedCast<int32_t>(std::trunc(pad_[i] * 0.8));
  Stop(i);
  return 0;
}

}  // namespace nbr
