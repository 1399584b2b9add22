// Network quality rating: turns a stream's network or playback figures into
// a level from 1 (best) to 5 (worst) with a reason code, and keeps two
// bandwidth trackers that classify the available bandwidth as normal, low
// or extremely low. The engine's report manager owns the state and calls
// these on its statistics task; nothing here locks or logs.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NET_QUALITY_RATING_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NET_QUALITY_RATING_H_

#include <cstdint>

namespace nbr {

// The net_quality_report settings as the rating reads them.
struct NetQualityReportConfig {
  bool enable = true;
  bool bandwidth_switch = true;
  bool qoe_switch = false;
  bool cpu_switch = true;
  bool audio_dtx_switch = false;  // Not read by the rating.
  bool screen_audio_switch = true;
  int32_t rtt_threshold_ms = 1000;
  int32_t screen_rtt_threshold_ms = 1600;
  float loss_threshold = 0.6f;
  float screen_loss_threshold = 0.4f;
  float bandwidth_ratio_threshold = 0.25f;
  float remote_loss_threshold = 0.1f;
  float screen_remote_loss_threshold = 0.08f;
  float video_stuck_threshold = 0.6f;
  float audio_stuck_threshold = 0.3f;
  float screen_stuck_threshold = 0.8f;
  int32_t delay_threshold_ms = 1200;
  int32_t screen_delay_threshold_ms = 1800;
  float cpu_threshold = 0.8f;
  int32_t extreme_low_bandwidth = 100;
  int32_t low_bandwidth = 300;
  int32_t share_region = 50;
  int32_t low_addition = 200;
  int32_t continuous_count = 4;
};

// One stream's figures for one rating.
struct NetQualitySample {
  // Set: rate from network measurements; clear: rate `given_level` from the
  // playback figures.
  bool qos = false;
  bool audio = false;
  bool screen = false;
  float loss = 0.0f;
  int32_t rtt_ms = 0;
  float bandwidth_ratio = 0.0f;
  float remote_loss = 0.0f;
  float cpu_usage = 0.0f;
  int32_t unused1 = 0;
  int32_t unused2 = 0;
  int32_t unused3 = 0;
  int32_t given_level = 0;
  int32_t end_to_end_delay_ms = 0;
  float stuck_ratio = 0.0f;
};

// Reason codes of a rating.
enum NetQualityReason : int32_t {
  kNetQualityReasonNone = 0,
  kNetQualityReasonGood = 1,  // The level may be lowered by 2.
  kNetQualityReasonNeutral = 2,
  kNetQualityReasonPoor = 3,  // The level may be raised by 1.
};

struct BandwidthLevelTracker {
  // 0 no data, 1 normal, 2 low, 3 extremely low.
  int32_t state = 0;
  int32_t zero_count = 0;
  int32_t low_rise_count = 0;
  int32_t extreme_rise_count = 0;
  int32_t last_value = 0;
  int32_t lower_threshold = 100;
  int32_t upper_threshold = 300;
  int32_t margin = 50;
  int32_t count_limit = 4;
};

struct NetQualityRating {
  NetQualityReportConfig config;
  BandwidthLevelTracker trackers[2];
  int32_t reported_bandwidth[2] = {0, 0};
};

// Classes by quarters of `threshold`: 4 at or above it, else 0 to 3 by the
// quarter `value` falls in.
int32_t NetQualityQuarterClass(float value, float threshold);

// Rates `sample`; all three outputs are 0 when nothing is rated.
void RateNetQuality(const NetQualityReportConfig& config,
                    const NetQualitySample& sample,
                    int32_t* level,
                    int32_t* reason,
                    int32_t* final_level);

// Applies `reason` to another level of the same stream. `companion` is set
// to 0 when nothing is adjusted and left alone otherwise.
void AdjustNetQualityLevel(const NetQualityReportConfig& config,
                           int32_t reason,
                           int32_t level,
                           int32_t* adjusted_level,
                           int32_t* companion);

// Sets both trackers' thresholds from the levels and steps them with the
// bandwidths; the results land in `rating->reported_bandwidth`.
void UpdateBandwidthLevels(NetQualityRating* rating,
                           int32_t level_a,
                           int32_t bandwidth_a,
                           int32_t level_b,
                           int32_t bandwidth_b);

// Steps `tracker` with the reading `bandwidth`; returns the bandwidth to
// report.
int32_t StepBandwidthLevel(BandwidthLevelTracker* tracker, int32_t bandwidth);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NET_QUALITY_RATING_H_
