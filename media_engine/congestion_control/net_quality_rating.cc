#include "media_engine/congestion_control/net_quality_rating.h"

#include <algorithm>

namespace nbr {

int32_t NetQualityQuarterClass(float value, float threshold) {
  if (value >= threshold + 0.0001f)
    return 4;
  const float quarter = threshold / 4.0f;
  if (value < quarter + 0.0001f)
    return 0;
  if (value >= 3.0f * quarter + 0.0001f)
    return 3;
  if (value >= 2.0f * quarter + 0.0001f)
    return 2;
  return 1;
}

void RateNetQuality(const NetQualityReportConfig& config,
                    const NetQualitySample& sample,
                    int32_t* level,
                    int32_t* reason,
                    int32_t* final_level) {
  *level = 0;
  *reason = 0;
  *final_level = 0;
  if (!config.enable)
    return;
  if (!config.screen_audio_switch && sample.audio && sample.screen)
    return;
  const bool sel = sample.screen && !sample.audio;

  if (sample.qos) {
    if (sample.rtt_ms <= 0)
      return;
    const int32_t rtt_class = NetQualityQuarterClass(
        static_cast<float>(sample.rtt_ms),
        static_cast<float>(sel ? config.screen_rtt_threshold_ms
                               : config.rtt_threshold_ms));
    const int32_t loss_class =
        NetQualityQuarterClass(sample.loss, sel ? config.screen_loss_threshold
                                                : config.loss_threshold);
    *level = 1 + std::max(rtt_class, loss_class);
    float ratio = sample.bandwidth_ratio;
    if (config.cpu_switch && sample.cpu_usage > config.cpu_threshold)
      ratio = 1.0f;
    if (config.bandwidth_switch) {
      const float b = config.bandwidth_ratio_threshold;
      if (ratio < 0.5f * b)
        *level = std::max(*level, 3);
      else if (ratio < b)
        *level = std::max(*level, 2);
    }
    const float r = sel ? config.screen_remote_loss_threshold
                        : config.remote_loss_threshold;
    if (sample.remote_loss >= r)
      *reason = kNetQualityReasonPoor;
    else if (sample.remote_loss >= 0.5f * r)
      *reason = kNetQualityReasonNeutral;
    else if (config.bandwidth_ratio_threshold > sample.bandwidth_ratio)
      *reason = kNetQualityReasonNeutral;
    else
      *reason = kNetQualityReasonGood;
  } else {
    *level = sample.given_level;
    if (*level < 1 || *level > 5)
      return;
    if (sample.end_to_end_delay_ms <= 0) {
      *reason = kNetQualityReasonNone;
    } else {
      const int32_t d =
          sel ? config.screen_delay_threshold_ms : config.delay_threshold_ms;
      const float s = sel            ? config.screen_stuck_threshold
                      : sample.audio ? config.audio_stuck_threshold
                                     : config.video_stuck_threshold;
      if (sample.end_to_end_delay_ms > d || sample.stuck_ratio > s) {
        *reason = kNetQualityReasonPoor;
      } else if (sample.stuck_ratio > 0.5f * s &&
                 sample.end_to_end_delay_ms > 0.5 * d) {
        *reason = kNetQualityReasonNeutral;
      } else {
        *reason = kNetQualityReasonGood;
      }
    }
  }

  *final_level = *level;
  if (config.qoe_switch) {
    if (*reason == kNetQualityReasonGood)
      *final_level = std::max(*level - 2, 1);
    else if (*reason == kNetQualityReasonPoor)
      *final_level = std::min(*level + 1, 5);
  }
}

void AdjustNetQualityLevel(const NetQualityReportConfig& config,
                           int32_t reason,
                           int32_t level,
                           int32_t* adjusted_level,
                           int32_t* companion) {
  *adjusted_level = 0;
  if (level == 0 || !config.enable) {
    *companion = 0;
    return;
  }
  *adjusted_level = level;
  if (config.qoe_switch) {
    if (reason == kNetQualityReasonGood)
      *adjusted_level = std::max(level - 2, 1);
    else if (reason == kNetQualityReasonPoor)
      *adjusted_level = std::min(level + 1, 5);
  }
}

void UpdateBandwidthLevels(NetQualityRating* rating,
                           int32_t level_a,
                           int32_t bandwidth_a,
                           int32_t level_b,
                           int32_t bandwidth_b) {
  const NetQualityReportConfig& config = rating->config;
  const int32_t add_a = level_a >= 3 ? config.low_addition : 0;
  const int32_t add_b = level_b >= 3 ? config.low_addition : 0;
  rating->trackers[0].lower_threshold = config.extreme_low_bandwidth + add_a;
  rating->trackers[0].upper_threshold = config.low_bandwidth + add_a;
  rating->trackers[1].lower_threshold = config.extreme_low_bandwidth + add_b;
  rating->trackers[1].upper_threshold = config.low_bandwidth + add_b;
  rating->reported_bandwidth[0] =
      StepBandwidthLevel(&rating->trackers[0], bandwidth_a);
  rating->reported_bandwidth[1] =
      StepBandwidthLevel(&rating->trackers[1], bandwidth_b);
}

namespace net_quality_rating {

// A zero reading in a known state: held (the last value reported, the
// state kept) for the first count_limit / 2 zeros in a row, then the
// tracker falls back to "no data". Returns whether the zero was held.
bool HoldZero(BandwidthLevelTracker* tracker) {
  const int32_t before = tracker->zero_count;
  tracker->zero_count = before + 1;
  if (before < tracker->count_limit / 2)
    return true;
  tracker->state = 0;
  tracker->zero_count = 0;
  return false;
}

}  // namespace net_quality_rating

int32_t StepBandwidthLevel(BandwidthLevelTracker* tracker, int32_t x) {
  const int32_t lo = tracker->lower_threshold;
  const int32_t hi = tracker->upper_threshold;
  const int32_t m = tracker->margin;
  const int32_t n = tracker->count_limit;
  bool held = false;

  switch (tracker->state) {
    case 0:
      if (x > hi)
        tracker->state = 1;
      else if (x > lo)
        tracker->state = 2;
      else if (x > 0)
        tracker->state = 3;
      break;
    case 1:
      if (x == 0) {
        held = net_quality_rating::HoldZero(tracker);
      } else if (x < lo) {
        tracker->state = 3;
      } else if (x < hi) {
        tracker->state = 2;
      }
      break;
    case 2:
      if (x == 0) {
        tracker->low_rise_count = 0;
        held = net_quality_rating::HoldZero(tracker);
      } else if (x < lo) {
        tracker->state = 3;
        tracker->low_rise_count = 0;
      } else if (x <= hi + m) {
        tracker->low_rise_count = 0;
      } else if (tracker->low_rise_count > n) {
        tracker->state = 1;
        tracker->low_rise_count = 0;
      } else {
        ++tracker->low_rise_count;
      }
      break;
    case 3:
      if (x == 0) {
        tracker->extreme_rise_count = 0;
        held = net_quality_rating::HoldZero(tracker);
      } else if (x <= lo + m) {
        tracker->extreme_rise_count = 0;
      } else if (tracker->extreme_rise_count > n) {
        tracker->state = 2;
        tracker->extreme_rise_count = 0;
      } else {
        ++tracker->extreme_rise_count;
      }
      break;
    default:
      break;
  }

  if (!held)
    tracker->zero_count = 0;
  if (held)
    return tracker->state == 3 ? lo : tracker->last_value;
  if (x > 0)
    tracker->last_value = x;
  if (tracker->state == 3)
    return lo;
  if (tracker->state == 2 && x != 0)
    return std::min(x, hi);
  return x;
}

}  // namespace nbr
