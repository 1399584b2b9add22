#include "video/quality/nbr_video_bitrate_allocator_vc.h"

#include <algorithm>
#include <numeric>

#include "base/media/nbr_safe_conversions.h"
#include "base/rtc/logging.h"

namespace nbr {

namespace nbr_video_bitrate_allocator_vc {
// With two or more selected layers in the start-up phase, the widest one is
// dropped when it would get no more than this.
constexpr int64_t kStartupWidestFloorBps = 99999;
// A single selected layer gets at least this in the start-up phase.
constexpr int64_t kStartupSingleMinBps = 100000;
}  // namespace nbr_video_bitrate_allocator_vc

NBRVideoBitrateAllocatorVC::NBRVideoBitrateAllocatorVC(
    const std::vector<LayerBitrateConfig>& layers,
    const BitrateAllocationConfig& config)
    : layers_(layers),
      pristine_(layers),
      layer_count_(layers.size()),
      config_(config),
      allocation_(layers.size(), 0) {
  order_.resize(layer_count_);
  std::iota(order_.begin(), order_.end(), 0);
  const bool descending = config_.allocation_mode == 2;
  std::stable_sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
    return descending ? layers_[a].min_bps > layers_[b].min_bps
                      : layers_[a].min_bps < layers_[b].min_bps;
  });
  base_order_ = order_;
}

int64_t NBRVideoBitrateAllocatorVC::AddUpTo(size_t i,
                                            int64_t budget,
                                            int64_t limit) {
  const int64_t room = std::max<int64_t>(0, limit - allocation_[i]);
  const int64_t d = std::min(budget, room);
  if (d <= 0)
    return 0;
  allocation_[i] = NbrSaturatedCast<int32_t>(allocation_[i] + d);
  return d;
}

void NBRVideoBitrateAllocatorVC::ApplyCaps(
    const std::vector<int32_t>& caps_kbps) {
  layers_ = pristine_;
  for (LayerBitrateConfig& layer : layers_) {
    if (layer.index < 0 || static_cast<size_t>(layer.index) >= caps_kbps.size())
      continue;
    const int64_t cap = static_cast<int64_t>(caps_kbps[layer.index]) * 1000;
    // A negative cap compares above every maximum (unsigned): no cap.
    if (cap <= 0 || cap >= layer.max_bps)
      continue;
    const int32_t cap_bps = static_cast<int32_t>(cap);
    if (cap_bps < layer.min_bps) {
      layer.max_bps = layer.min_bps;
      layer.target_bps = layer.min_bps;
    } else {
      layer.max_bps = cap_bps;
      if (cap_bps < layer.target_bps)
        layer.target_bps = cap_bps;
    }
  }
}

std::vector<int32_t> NBRVideoBitrateAllocatorVC::Allocate(
    const LayerAllocationInput& input) {
  using nbr_layer_bitrate::MaskHas;
  std::fill(allocation_.begin(), allocation_.end(), 0);
  layer_bits_ = input.layer_bits;
  const bool screen = input.content_type == 1;
  const bool caps_apply =
      screen ? config_.caps_for_screen : config_.caps_for_camera;

  if (layer_count_ < 2) {
    if (layer_count_ == 1 && MaskHas(layer_bits_, 0)) {
      int64_t target = input.target_bps;
      if (caps_apply && !input.bitrate_caps_kbps.empty() &&
          input.bitrate_caps_kbps[0] > 0) {
        target = std::min<int64_t>(
            target, static_cast<int64_t>(input.bitrate_caps_kbps[0]) * 1000);
      }
      allocation_[0] = NbrSaturatedCast<int32_t>(target);
    }
    return allocation_;
  }

  if (config_.reorder_by_share) {
    order_ = nbr_layer_bitrate::ReorderByShare(
        base_order_, layers_, input.demand_counts, input.share_threshold);
  }
  int32_t first = -1;
  for (int32_t layer : order_) {
    if (MaskHas(layer_bits_, layer)) {
      first = layer;
      break;
    }
  }
  if (first < 0)
    return allocation_;
  const int64_t budget =
      std::max<int64_t>(input.target_bps, layers_[first].min_bps);
  if (start_ms_ == 0)
    start_ms_ = input.now_ms;
  if (caps_apply)
    ApplyCaps(input.bitrate_caps_kbps);

  // The budget is compared as an unsigned 32-bit value.
  const bool full = static_cast<uint32_t>(budget) >=
                        static_cast<uint32_t>(config_.bitrate_threshold) ||
                    input.now_ms - start_ms_ >= config_.startup_time_ms;
  if (full) {
    if (config_.min_first)
      MinFirstFill(budget, layer_bits_);
    else
      MaxFill(budget, layer_bits_);
  } else {
    StartupAllocation(budget, layer_bits_);
  }
  return allocation_;
}

void NBRVideoBitrateAllocatorVC::MaxFill(int64_t budget, uint32_t bits) {
  for (int32_t layer : order_) {
    if (budget < 1)
      break;
    if (nbr_layer_bitrate::MaskHas(bits, layer))
      budget -= AddUpTo(layer, budget, layers_[layer].max_bps);
  }
}

void NBRVideoBitrateAllocatorVC::MinFirstFill(int64_t budget, uint32_t bits) {
  using nbr_layer_bitrate::MaskHas;
  for (int32_t layer : order_) {
    if (budget < 1)
      break;
    if (MaskHas(bits, layer))
      budget -= AddUpTo(layer, budget, layers_[layer].min_bps);
  }
  if (budget < 1) {
    RTC_LOG(LS_WARNING) << "bitrate only allocated for min bitrate!";
    return;
  }
  if (config_.allocation_mode == 3) {
    budget = PixelSharePass(budget, bits);
  } else {
    for (int32_t layer : order_) {
      if (budget < 1)
        break;
      if (MaskHas(bits, layer))
        budget -= AddUpTo(layer, budget, layers_[layer].target_bps);
    }
  }
  for (int32_t layer : order_) {
    if (budget < 1)
      break;
    if (MaskHas(bits, layer))
      budget -= AddUpTo(layer, budget, layers_[layer].max_bps);
  }
}

int64_t NBRVideoBitrateAllocatorVC::PixelSharePass(int64_t budget,
                                                   uint32_t bits) {
  using nbr_layer_bitrate::MaskHas;
  uint64_t pixels = 0;
  for (int32_t layer : order_) {
    if (MaskHas(bits, layer))
      pixels += static_cast<uint64_t>(layers_[layer].width) *
                static_cast<uint64_t>(layers_[layer].height);
  }
  if (pixels == 0 || budget <= 0)
    return budget;
  int64_t remainder = budget;
  int32_t last = -1;
  for (int32_t layer : order_) {
    if (remainder <= 0)
      break;
    if (!MaskHas(bits, layer))
      continue;
    const LayerBitrateConfig& c = layers_[layer];
    const int64_t old = allocation_[layer];
    const double share = static_cast<double>(static_cast<uint64_t>(c.width) *
                                             static_cast<uint64_t>(c.height)) /
                         static_cast<double>(pixels) *
                         static_cast<double>(budget);
    int64_t v = NbrSaturatedCast<int64_t>(std::trunc(share)) + old;
    v = std::min<int64_t>(v, c.max_bps);
    v = std::max<int64_t>(v, c.min_bps);
    allocation_[layer] = NbrSaturatedCast<int32_t>(v);
    last = layer;
    const int64_t used = v - old;
    if (used > remainder || remainder - used == 0)
      remainder = 0;
    else
      remainder -= used;
  }
  if (last >= 0) {
    const LayerBitrateConfig& c = layers_[last];
    const int64_t a = allocation_[last];
    const int64_t value = std::max<int64_t>(
        std::min<int64_t>(a + remainder, c.max_bps), c.min_bps);
    allocation_[last] = NbrSaturatedCast<int32_t>(value);
    remainder = std::max<int64_t>(0, a + remainder - value);
  }
  return remainder;
}

void NBRVideoBitrateAllocatorVC::StartupAllocation(int64_t budget,
                                                   uint32_t bits) {
  using nbr_layer_bitrate::MaskHas;
  using nbr_video_bitrate_allocator_vc::kStartupSingleMinBps;
  using nbr_video_bitrate_allocator_vc::kStartupWidestFloorBps;
  std::vector<int32_t> by_width(layer_count_);
  std::iota(by_width.begin(), by_width.end(), 0);
  std::stable_sort(by_width.begin(), by_width.end(), [&](int32_t a, int32_t b) {
    return layers_[a].width < layers_[b].width;
  });
  int selected = 0;
  size_t last_pos = 0;
  for (size_t pos = 0; pos < by_width.size(); ++pos) {
    const int32_t layer = by_width[pos];
    if (!MaskHas(bits, layer))
      continue;
    budget -= AddUpTo(layer, budget, layers_[layer].min_bps);
    ++selected;
    last_pos = pos;
  }
  if (selected == 0)
    return;
  for (size_t step = 0; step <= last_pos; ++step) {
    const size_t pos = last_pos - step;
    const int32_t layer = by_width[pos];
    if (!MaskHas(bits, layer))
      continue;
    // A layer already at its maximum takes nothing more.
    if (allocation_[layer] >= layers_[layer].max_bps && selected >= 2)
      continue;
    const int64_t d = AddUpTo(layer, budget, layers_[layer].max_bps);
    budget -= d;
    if (selected >= 2) {
      if (pos == last_pos && allocation_[layer] <= kStartupWidestFloorBps) {
        budget += allocation_[layer];
        allocation_[layer] = 0;
      }
    } else if (allocation_[layer] < kStartupSingleMinBps) {
      allocation_[layer] = static_cast<int32_t>(kStartupSingleMinBps);
    }
  }
}

}  // namespace nbr
