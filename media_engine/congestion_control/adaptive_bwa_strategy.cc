#include "media_engine/congestion_control/adaptive_bwa_strategy.h"

#include <algorithm>
#include <utility>

#include "media_engine/congestion_control/network_statistics.h"
#include "media_engine/congestion_control/report_block_statistics.h"

namespace nbr {

namespace adaptive_bwa_strategy {

// Capacity estimates below these count towards the two capacity modes.
constexpr uint32_t kLowCapacityBps = 600000;
constexpr uint32_t kVeryLowCapacityBps = 255000;
constexpr uint8_t kModeCounterMax = 10;
constexpr uint8_t kModeCounterOn = 4;
// Maximum FEC level: 300 % of the media rate in 1/255 units.
constexpr uint32_t kMaxFecLevel = 765;

struct KeptRequest {
  const BwaAllocationRequest* request;
  uint32_t min_bps;
  uint32_t max_bps;
};

uint8_t CountUp(uint8_t counter) {
  return std::min<uint8_t>(counter + 1, kModeCounterMax);
}

uint8_t CountDown(uint8_t counter) {
  return counter > 0 ? counter - 1 : 0;
}

int32_t LossTableLevel(float loss_fraction, int64_t rtt_ms) {
  const bool long_rtt = rtt_ms > 399;
  if (loss_fraction >= 0.45f)
    return long_rtt ? 765 : 510;
  if (loss_fraction >= 0.35f)
    return long_rtt ? 765 : 459;
  if (loss_fraction >= 0.25f)
    return long_rtt ? 714 : 408;
  if (loss_fraction >= 0.08f)
    return long_rtt ? 663 : 306;
  return 0;
}

uint32_t PackLayers(int32_t a, int32_t b, int32_t c) {
  return static_cast<uint32_t>(a) | (static_cast<uint32_t>(b) << 8) |
         (static_cast<uint32_t>(c) << 16);
}

}  // namespace adaptive_bwa_strategy

AdaptiveBwaStrategy::AdaptiveBwaStrategy(
    std::shared_ptr<ReportBlockStatistics> report_block_statistics,
    std::shared_ptr<NetworkStatistics> network_statistics)
    : network_statistics_(std::move(network_statistics)),
      report_block_statistics_(std::move(report_block_statistics)) {}

bool AdaptiveBwaStrategy::StrategyFlag() const {
  return !very_low_capacity_mode_;
}

void AdaptiveBwaStrategy::SetProportionalSwitch(uint8_t /*value*/) {}

void AdaptiveBwaStrategy::SetCapacityCapSwitch(uint8_t /*value*/) {}

BwaAllocationMap AdaptiveBwaStrategy::Allocate(
    const std::vector<BwaAllocationRequest>& requests,
    int64_t now_ms,
    bool /*log*/,
    BwaLogTexts* /*log_texts*/) {
  using adaptive_bwa_strategy::KeptRequest;
  const LinkQualityReport lq = target_.link_quality;
  int64_t target = std::max<int64_t>(target_.target_bitrate_bps, 0);
  const BwaStrategyParams& p = params_;

  // 1. Inputs.
  NetworkStatisticsSummary summary;
  if (network_statistics_)
    summary = network_statistics_->Summary();
  int64_t capacity = lq.capacity_estimate_bps;
  const uint32_t capacity_u = static_cast<uint32_t>(lq.capacity_estimate_bps);
  if (capacity_u > 0 && capacity_u < adaptive_bwa_strategy::kLowCapacityBps)
    low_capacity_counter_ =
        adaptive_bwa_strategy::CountUp(low_capacity_counter_);
  else
    low_capacity_counter_ =
        adaptive_bwa_strategy::CountDown(low_capacity_counter_);
  low_capacity_mode_ =
      low_capacity_counter_ > adaptive_bwa_strategy::kModeCounterOn;
  if (capacity_u > 0 &&
      capacity_u < adaptive_bwa_strategy::kVeryLowCapacityBps) {
    very_low_capacity_counter_ =
        adaptive_bwa_strategy::CountUp(very_low_capacity_counter_);
  } else {
    very_low_capacity_counter_ =
        adaptive_bwa_strategy::CountDown(very_low_capacity_counter_);
  }
  very_low_capacity_mode_ =
      very_low_capacity_counter_ > adaptive_bwa_strategy::kModeCounterOn;
  if (report_block_statistics_) {
    std::optional<NetworkReportRecord> current =
        report_block_statistics_->CurrentRecord();
    if (current)
      remote_report_flag_ = current->value7 >= 1 && current->value7 <= 254;
  }
  const bool low = low_capacity_mode_;
  const bool very_low = very_low_capacity_mode_;

  // 2. Requests and their entries.
  BwaAllocationMap entries;
  std::vector<KeptRequest> kept;
  uint32_t sum_m = 0, sum_fec = 0, sum_r = 0, sum_f = 0;
  uint32_t sum_min = 0, sum_max = 0;
  for (const BwaAllocationRequest& request : requests) {
    if (request.excluded || !request.enabled)
      continue;
    BwaAllocation& entry = entries[request.sub_pipeline_id];
    entry.media_type = request.media_type;
    sum_m += request.m;
    sum_fec += request.fec;
    sum_r += request.r;
    sum_f += request.f_;
    const uint32_t fallback = static_cast<uint32_t>(
        request.media_type == 1 ? p.audio_default_rate_bps
                                : p.video_default_rate_bps);
    uint32_t mn =
        request.minimum_request_bps ? request.minimum_request_bps : fallback;
    uint32_t mx =
        request.maximum_request_bps ? request.maximum_request_bps : fallback;
    const bool video_like = request.media_type == 2 || request.media_type == 4;
    if (video_like) {
      if (p.video_cap_bps != 0)
        mx = std::min(mx, static_cast<uint32_t>(p.video_cap_bps));
      if (p.video_floor_bps != 0)
        mn = std::max(mn, static_cast<uint32_t>(p.video_floor_bps));
    }
    if (very_low || remote_report_flag_) {
      if (request.media_type == 1) {
        mn = std::min<uint32_t>(mn, 32000);
        mx = 32000;
      } else if (video_like) {
        mn = std::min<uint32_t>(mn, 100000);
        mx = 100000;
      }
    }
    kept.push_back(KeptRequest{&request, mn, mx});
    sum_min += mn;
    sum_max += mx;
  }
  if (sum_min == 0)
    sum_min = 100000;
  if (sum_max == 0)
    sum_max = 100000;

  // 3. Loss percentage.
  const float fraction_loss = lq.fraction_loss * 100.0f;
  const float mean_loss = static_cast<float>(lq.mean_loss_percent);
  float loss = fraction_loss;
  if (p.loss_blend_switch) {
    if (fraction_loss > mean_loss) {
      loss = lq.mean_loss_percent != 0 ? (mean_loss + fraction_loss) / 2.0f
                                       : fraction_loss;
    } else {
      loss = mean_loss;
    }
  }
  if (p.remote_loss_switch && lq.loss > 0.0f)
    loss = lq.loss * 100.0f;

  // 4. Target and capacity.
  if (p.capacity_blend_switch && capacity > 0 && loss > 5.0f &&
      target > capacity) {
    target = capacity = (target + capacity) / 2;
  }
  const int64_t rtt = lq.delay_ms != 0 ? lq.delay_ms : lq.measured_rtt_ms;
  if (p.capacity_blend_switch && loss < 5.0f && low)
    target = static_cast<int64_t>(static_cast<double>(target) * 0.95);

  // 5. Congestion hold.
  const int32_t media_sum =
      static_cast<int32_t>(sum_m + sum_fec + sum_r + sum_f);
  const int32_t hold_length =
      p.congestion_count_denominator != 0
          ? p.congestion_count_numerator / p.congestion_count_denominator
          : 0;
  if (rtt < 200) {
    congestion_counter_ = 0;
    if (capacity > 0 && media_sum < 0.75 * static_cast<double>(capacity))
      congestion_hold_ = 0;
  } else if (capacity <= 0) {
    congestion_counter_ = 0;
  } else if (media_sum > 0.9 * static_cast<double>(capacity)) {
    if (congestion_counter_ < 255)
      ++congestion_counter_;
    if (congestion_counter_ == hold_length) {
      congestion_hold_ = static_cast<uint8_t>(hold_length);
      congestion_counter_ = 0;
    }
  } else {
    congestion_counter_ = 0;
    if (media_sum < 0.75 * static_cast<double>(capacity))
      congestion_hold_ = 0;
  }
  const int64_t target_cut =
      congestion_hold_ != 0
          ? static_cast<int64_t>(static_cast<double>(target) * 0.95)
          : target;
  const float target_f = static_cast<float>(target_cut);

  // 6. Media budget.
  float budget = media_sum != 0 ? static_cast<float>(sum_m) * target_f /
                                      static_cast<float>(media_sum)
                                : target_f;
  if (p.capacity_blend_switch && low)
    budget = std::min(budget, target_f / (1.0f + 5.0f * loss / 100.0f));
  if (budget < 200000.0f && low && !very_low && !remote_report_flag_)
    budget = 200000.0f;
  else
    budget = std::max(budget, 150000.0f);
  if (p.high_loss_cap_switch && p.high_loss_cap_bps != 0) {
    const float cap = static_cast<float>(p.high_loss_cap_bps);
    const bool applies =
        loss >= 12.0f &&
        (rtt > 299 || (lq.flags & kLinkStableLoss) == kLinkStableLoss);
    if (applies && budget >= cap)
      budget = (rtt > 299 || low) ? 0.8f * cap : cap;
  }

  // 7. Very-low-capacity adjustments.
  int64_t retransmission_floor = 0;
  int32_t threshold1 = -1;
  int32_t threshold2 = -1;
  if (very_low) {
    if (loss > 40.0f) {
      loss = 40.0f;
      high_loss_counter_ = std::min<int>(high_loss_counter_ + 1, 255);
    } else if (loss > 10.0f) {
      high_loss_counter_ = std::min<int>(high_loss_counter_ + 1, 255);
    } else {
      high_loss_counter_ = 0;
    }
    if (high_loss_counter_ > 5) {
      threshold1 = 800;
      threshold2 = 2000;
    }
    const float overhead = loss / (100.0f - loss) + 1.0f;
    const int64_t net =
        (capacity != 0 ? std::min(capacity, target_cut) : target_cut) - 30000;
    if (static_cast<int64_t>(overhead * static_cast<float>(sum_min)) > net)
      budget = static_cast<float>(sum_min);
    else
      budget = static_cast<float>(net) / overhead;
    // Below 20 kbit/s of capacity the floor would be negative: no budget
    // rather than a wrapped, huge one.
    retransmission_floor = std::max<int64_t>(net + 10000, 0);
  } else {
    high_loss_counter_ = 0;
  }
  for (auto& entry : entries) {
    entry.second.threshold1 = threshold1;
    entry.second.threshold2 = threshold2;
  }

  // 8. Encoder rates.
  const float media = std::max(static_cast<float>(sum_min), budget);
  if (media <= static_cast<float>(sum_min)) {
    for (const KeptRequest& k : kept)
      entries[k.request->sub_pipeline_id].encoder_rate = k.min_bps;
  } else {
    float extra = static_cast<float>(
        static_cast<uint32_t>(media - static_cast<float>(sum_min)));
    uint32_t max_left = sum_max;
    for (const KeptRequest& k : kept) {
      auto found = entries.find(k.request->sub_pipeline_id);
      if (found == entries.end())
        continue;
      const uint32_t mn = k.min_bps;
      uint32_t mx = k.max_bps;
      if (report_block_statistics_ && p.statistics_hold_time_ms != 0) {
        std::optional<NetworkReportRecord> record =
            report_block_statistics_->RecordForKeyIfSingle(
                k.request->sub_pipeline_id);
        if (record && record->media_ssrc != 0) {
          const bool in_force = report_block_statistics_->FirstLossTime() +
                                        p.statistics_hold_time_ms <=
                                    now_ms ||
                                !report_block_statistics_->IsClean();
          if (in_force && record->reported_rate_kbps != 0 &&
              (record->value9 != 0 || p.short_hold)) {
            const uint64_t remote_bps =
                static_cast<uint64_t>(record->reported_rate_kbps) * 1000;
            mx = static_cast<uint32_t>(
                std::min<uint64_t>(mx, std::max<uint64_t>(mn, remote_bps)));
          }
        }
      }
      if (max_left == 0)
        break;
      float share =
          static_cast<float>(mx) * extra / static_cast<float>(max_left);
      const float wanted = static_cast<float>(mn) + share;
      found->second.encoder_rate = static_cast<uint32_t>(wanted);
      if (mn <= mx && static_cast<float>(mx) < wanted) {
        found->second.encoder_rate = mx;
        share = static_cast<float>(mx - mn);
      }
      extra = static_cast<float>(
          static_cast<uint32_t>(std::max(extra - share, 0.0f)));
      max_left = max_left > mx ? max_left - mx : 0;
    }
  }

  // 9. Retransmission budget and maximum FEC level.
  const uint32_t protection_sum = sum_fec + sum_r + sum_f;
  uint32_t held_budget = 0;
  float fec_numerator = 0.0f;
  if (target_f > media && protection_sum > 0) {
    const uint32_t spare = static_cast<uint32_t>(target_f - media);
    const uint32_t retransmission_share = static_cast<uint32_t>(
        static_cast<float>(sum_r + sum_f) * static_cast<float>(spare) /
        static_cast<float>(protection_sum));
    const uint32_t fec_share = spare - retransmission_share;
    const float loss_budget = media * 1.5f * loss / 100.0f;
    held_budget =
        (very_low || loss_budget <= static_cast<float>(retransmission_share))
            ? retransmission_share
            : static_cast<uint32_t>(loss_budget);
    fec_numerator = static_cast<float>(fec_share) * 255.0f;
  }
  uint32_t max_fec;
  uint32_t retransmission_budget;
  if (congestion_hold_ != 0) {
    max_fec = static_cast<uint32_t>(fec_numerator / media);
    retransmission_budget = held_budget;
  } else {
    max_fec = adaptive_bwa_strategy::kMaxFecLevel;
    retransmission_budget = static_cast<uint32_t>(target_cut);
  }
  if (very_low)
    retransmission_budget = static_cast<uint32_t>(retransmission_floor);
  float headroom = 408.0f;
  if (sum_m != 0 && capacity != 0) {
    const int64_t h =
        capacity - static_cast<int64_t>(sum_r) - static_cast<int64_t>(sum_m);
    headroom = h > 0
                   ? static_cast<float>(h) / static_cast<float>(sum_m) * 255.0f
                   : 0.0f;
  }
  uint32_t audio_fec = max_fec;
  if (low) {
    audio_fec = std::min<uint32_t>(max_fec, 255);
    if (loss > 5.0f && loss <= 15.0f) {
      max_fec = static_cast<uint32_t>(2.0f * loss / (100.0f - loss) * 255.0f);
    } else {
      max_fec = static_cast<uint32_t>(
          std::min(static_cast<float>(max_fec), headroom));
    }
  }
  max_fec = std::min(max_fec, adaptive_bwa_strategy::kMaxFecLevel);
  audio_fec = std::min(audio_fec, max_fec);
  if (congestion_hold_ > 0)
    --congestion_hold_;

  // 10. Retransmission shares, in proportion to the encoder rates.
  for (const KeptRequest& k : kept) {
    auto found = entries.find(k.request->sub_pipeline_id);
    if (found == entries.end())
      continue;
    BwaAllocation& entry = found->second;
    uint32_t share = static_cast<uint32_t>(
        static_cast<float>(entry.encoder_rate) *
        static_cast<float>(retransmission_budget) / media);
    if (k.request->media_type == 1 && !low && !very_low) {
      share = std::max(
          share, static_cast<uint32_t>(static_cast<float>(share) * 3.0f * loss /
                                       (100.0f - std::min(loss, 95.0f))));
    }
    entry.remainder = share;
    entry.second_budget = share;
  }

  // 11. FEC settings from the remote indicators and the loss table.
  const float loss_fraction = loss / 100.0f;
  const int32_t average_loss = summary.average_loss;
  const int32_t base =
      average_loss >= 120 ? 4 * average_loss : 3 * average_loss;
  const int32_t table_level =
      (p.loss_table_switch && !p.loss_table_veto && !low)
          ? adaptive_bwa_strategy::LossTableLevel(loss_fraction, rtt)
          : 0;
  const bool fec_off = very_low || (loss_fraction < 0.05f &&
                                    !(p.controller_mode3 && p.low_loss_switch));
  for (const KeptRequest& k : kept) {
    auto found = entries.find(k.request->sub_pipeline_id);
    if (found == entries.end())
      continue;
    BwaAllocation& entry = found->second;
    const int32_t offset =
        summary.smoothed_rtt_ms >= p.rtt_threshold_ms ? p.indicator_offset : 0;
    const int32_t step = p.indicator_step;
    const int32_t b0 = summary.indicator_max1;
    const int32_t b1 = summary.indicator_max2;
    const int32_t b2 = summary.indicator_max3;
    entry.fec1 = BwaFecSetting();
    entry.fec2 = BwaFecSetting();
    entry.fec1.level = std::min<int32_t>(25 * step + base, 765);
    entry.fec1.layer_values = adaptive_bwa_strategy::PackLayers(
        offset + b0 + step, offset + b1 + step, offset + b2 + step);
    entry.fec1.kind = 2;
    entry.fec2.level = std::min<int32_t>(base, 765);
    entry.fec2.layer_values = adaptive_bwa_strategy::PackLayers(
        offset + b0, offset + b1, offset + b2);
    entry.fec2.kind = 3;
    entry.fec1.level = std::max(entry.fec1.level, table_level);
    entry.fec2.level = std::max(table_level, entry.fec2.level);
    if (fec_off) {
      entry.fec1.level = entry.fec2.level = 0;
      entry.fec1.layer_values = entry.fec2.layer_values = 0;
    }
    int32_t cap = 0;
    switch (k.request->media_type) {
      case 1:
        cap = static_cast<int32_t>(
            std::min<uint32_t>(p.audio_fec_cap * 255u, audio_fec));
        break;
      case 2:
        cap = static_cast<int32_t>(
            std::min<uint32_t>(p.video_fec_cap * 255u, max_fec));
        break;
      case 4:
        cap = static_cast<int32_t>(
            std::min<uint32_t>(p.screen_fec_cap * 255u, max_fec));
        break;
      default:
        break;
    }
    entry.fec1.cap = entry.fec2.cap = cap;
    if (cap == 0)
      entry.fec1.layer_values = entry.fec2.layer_values = 0;
    const bool video_like =
        k.request->media_type == 2 || k.request->media_type == 4;
    if (video_like && entry.fec1.layer_values != 0 && p.layer_split_switch) {
      const uint32_t p0 = entry.fec1.layer_values & 0xff;
      const uint32_t p1 = (entry.fec1.layer_values >> 8) & 0xff;
      const uint32_t p2 = (entry.fec1.layer_values >> 16) & 0xff;
      if (p2 >= p.layer_high_threshold || p0 > p.layer_low_threshold) {
        entry.layer_budget = p.layer_budget;
        entry.layer_count = p1 >= 12 ? 10 : (p0 >= 8 ? 8 : 4);
      }
    }
  }
  return entries;
}

}  // namespace nbr
