#include "media_engine/congestion_control/bwa_strategy.h"

#include <algorithm>
#include <utility>

#include "media_engine/congestion_control/adaptive_bwa_strategy.h"

namespace nbr {

BwaAllocationMap BwaStrategy::Allocate(
    const std::vector<BwaAllocationRequest>& /*requests*/,
    int64_t /*now_ms*/,
    bool /*log*/,
    BwaLogTexts* /*log_texts*/) {
  return BwaAllocationMap();
}

bool BwaStrategy::StrategyFlag() const {
  return false;
}

void BwaStrategy::SetParams(const BwaStrategyParams& params) {
  params_ = params;
}

void BwaStrategy::SetTarget(const TargetRateRecord& target) {
  target_.at_time = target.at_time;
  target_.link_quality = target.link_quality;
  target_.target_bitrate_bps = target.target_bitrate_bps;
  target_.pacer_queue_time_ms = target.pacer_queue_time_ms;
  target_.rate_factor = target.rate_factor;
}

TieredBwaStrategy::TieredBwaStrategy(uint8_t proportional_switch,
                                     uint8_t capacity_cap_switch)
    : proportional_switch_(proportional_switch),
      capacity_cap_switch_(capacity_cap_switch) {}

void TieredBwaStrategy::SetProportionalSwitch(uint8_t value) {
  proportional_switch_ = value;
}

void TieredBwaStrategy::SetCapacityCapSwitch(uint8_t value) {
  capacity_cap_switch_ = value;
}

BwaAllocationMap TieredBwaStrategy::Allocate(
    const std::vector<BwaAllocationRequest>& requests,
    int64_t /*now_ms*/,
    bool log,
    BwaLogTexts* log_texts) {
  std::vector<BwaAllocationRequest> kept;
  for (const BwaAllocationRequest& request : requests) {
    if (request.sendable)
      kept.push_back(request);
  }
  std::stable_sort(
      kept.begin(), kept.end(),
      [](const BwaAllocationRequest& a, const BwaAllocationRequest& b) {
        if (a.priority != b.priority)
          return a.priority < b.priority;
        return a.minimum_request_bps < b.minimum_request_bps;
      });

  uint32_t rest = static_cast<uint32_t>(target_.target_bitrate_bps);
  const int32_t capacity = target_.link_quality.capacity_estimate_bps;
  if (capacity > 0 && capacity_cap_switch_)
    rest = std::min(rest, static_cast<uint32_t>(capacity));

  BwaAllocationMap entries;
  uint32_t sum_bt = 0, sum_mi = 0, sum_be = 0, sum_ma = 0, sum_me = 0;
  for (const BwaAllocationRequest& request : kept) {
    BwaAllocation& entry = entries[request.sub_pipeline_id];
    entry.media_type = request.media_type;
    sum_bt += request.bt;
    sum_mi += request.mi;
    sum_be += request.be;
    sum_ma += request.ma;
    sum_me += request.me;
  }

  // Hands `amount` to the entry, or what is left when that is less; false
  // once the rate is exhausted.
  auto give = [&rest, &entries](const BwaAllocationRequest& request,
                                uint32_t amount) {
    BwaAllocation& entry = entries[request.sub_pipeline_id];
    if (rest < amount) {
      entry.total += rest;
      rest = 0;
      return false;
    }
    entry.total += amount;
    rest -= amount;
    return true;
  };

  bool exhausted = false;
  for (const BwaAllocationRequest& request : kept) {
    if (!give(request, request.bt)) {
      exhausted = true;
      break;
    }
  }
  if (!exhausted && rest > 0) {
    const uint32_t cap = std::min(sum_mi - sum_bt, rest);
    for (const BwaAllocationRequest& request : kept) {
      if (!give(request, std::min(request.mi - request.bt, cap))) {
        exhausted = true;
        break;
      }
    }
  }
  if (!exhausted && rest > 0) {
    const uint32_t cap = std::min(sum_be - sum_mi, rest);
    for (const BwaAllocationRequest& request : kept) {
      if (!give(request, std::min(request.be - request.mi, cap))) {
        exhausted = true;
        break;
      }
    }
  }
  if (!exhausted && rest > 0) {
    const uint32_t cap = std::min(sum_ma - sum_be, rest);
    if (proportional_switch_) {
      if (sum_me != 0) {
        for (const BwaAllocationRequest& request : kept) {
          const uint32_t share = static_cast<uint32_t>(
              static_cast<float>(request.me) / static_cast<float>(sum_me) *
              static_cast<float>(cap));
          if (!give(request, share))
            break;
        }
      }
    } else {
      for (const BwaAllocationRequest& request : kept) {
        if (!give(request, std::min(request.ma - request.be, cap)))
          break;
      }
    }
  }

  // Spare pass: what a request cannot use is carried to the next one, and
  // first fills later requests still below their base level.
  uint32_t carry = 0;
  for (size_t i = 0; i < kept.size(); ++i) {
    const BwaAllocationRequest& request = kept[i];
    auto found = entries.find(request.sub_pipeline_id);
    if (found == entries.end())
      continue;
    BwaAllocation& entry = found->second;
    const uint32_t previous = entry.total;
    const uint32_t carry_in = carry;
    if (request.accepts_spare)
      entry.total += carry;
    uint32_t excess = 0;
    if (entry.total > request.ma) {
      excess = entry.total - request.ma;
      entry.total = request.ma;
    }
    uint32_t spare;
    if (request.accepts_spare && request.has_ratio) {
      spare = excess + static_cast<uint32_t>(static_cast<float>(entry.total) *
                                             request.ratio);
    } else {
      spare = (entry.total > request.realsend ? entry.total - request.realsend
                                              : 0) +
              excess;
    }
    for (size_t j = i + 1; j < kept.size() && spare > 0; ++j) {
      auto later = entries.find(kept[j].sub_pipeline_id);
      if (later == entries.end() || later->second.total >= kept[j].bt)
        continue;
      const uint32_t add = std::min(spare, kept[j].bt - later->second.total);
      later->second.total += add;
      spare -= add;
    }
    if (entry.total > previous)
      entry.spare = entry.total - previous;
    entry.send_factor = request.factor;
    carry = spare;
    if (log && log_texts) {
      std::string& text = (*log_texts)[request.sub_pipeline_id];
      text += " alloc:" + std::to_string(entry.total) +
              " spare:" + std::to_string(spare) +
              " o_alloc:" + std::to_string(previous) +
              " spare:" + std::to_string(carry_in) + " ratio:" +
              (request.has_ratio ? std::to_string(request.ratio)
                                 : std::string("65535")) +
              " realsend:" + std::to_string(request.realsend) +
              " me/te: " + std::to_string(request.me) + "/" +
              std::to_string(sum_me) +
              " factor:" + std::to_string(request.factor);
    }
  }
  return entries;
}

std::unique_ptr<BwaStrategy> CreateBwaStrategy(
    int mode,
    std::shared_ptr<ReportBlockStatistics> report_block_statistics,
    std::shared_ptr<NetworkStatistics> network_statistics,
    uint8_t proportional_switch,
    uint8_t capacity_cap_switch) {
  if (mode == 1) {
    return std::make_unique<TieredBwaStrategy>(proportional_switch,
                                               capacity_cap_switch);
  }
  if (mode == 0) {
    return std::make_unique<AdaptiveBwaStrategy>(
        std::move(report_block_statistics), std::move(network_statistics));
  }
  return nullptr;
}

BwaStrategyParams MakeBwaStrategyParams(const StreamOptions& stream_options,
                                        const CongestionControlConfig& config) {
  BwaStrategyParams p;
  const StreamOptions& so = stream_options;
  p.loss_table_switch = config.bwa_loss_table.value_or(p.loss_table_switch);
  p.low_loss_switch = config.bwa_low_loss.value_or(p.low_loss_switch);
  p.loss_table_veto = config.bwa_loss_table_veto.value_or(p.loss_table_veto);
  p.rtt_threshold_ms = config.bwa_rtt_threshold_ms.value_or(p.rtt_threshold_ms);
  p.indicator_offset = config.bwa_indicator_offset.value_or(p.indicator_offset);
  p.indicator_step = config.bwa_indicator_step.value_or(p.indicator_step);
  p.layer_split_switch = so.bwa_layer_split.value_or(p.layer_split_switch);
  p.video_fec_cap = so.bwa_video_fec_cap.value_or(p.video_fec_cap);
  p.audio_fec_cap = so.bwa_audio_fec_cap.value_or(p.audio_fec_cap);
  p.screen_fec_cap = so.bwa_screen_fec_cap.value_or(p.screen_fec_cap);
  p.layer_high_threshold =
      so.bwa_layer_high_threshold.value_or(p.layer_high_threshold);
  p.layer_low_threshold =
      so.bwa_layer_low_threshold.value_or(p.layer_low_threshold);
  p.layer_budget = so.bwa_layer_budget.value_or(p.layer_budget);
  p.statistics_hold_time_ms =
      config.bwa_statistics_hold_ms.value_or(p.statistics_hold_time_ms);
  p.short_hold = p.statistics_hold_time_ms <= 4999;
  p.capacity_blend_switch =
      config.bwa_capacity_blend.value_or(p.capacity_blend_switch);
  p.loss_blend_switch = config.bwa_loss_blend.value_or(p.loss_blend_switch);
  p.remote_loss_switch = config.bwa_remote_loss.value_or(p.remote_loss_switch);
  p.video_floor_bps = config.bwa_video_floor.value_or(p.video_floor_bps);
  p.video_cap_bps = config.bwa_video_cap.value_or(p.video_cap_bps);
  if (p.video_floor_bps != 0 && p.video_cap_bps != 0 &&
      p.video_cap_bps < p.video_floor_bps) {
    p.video_cap_bps = p.video_floor_bps;
  }
  p.high_loss_cap_switch =
      config.bwa_high_loss_cap.value_or(p.high_loss_cap_switch);
  p.high_loss_cap_bps =
      config.bwa_high_loss_cap_bps.value_or(p.high_loss_cap_bps);
  return p;
}

}  // namespace nbr
