/*
 * NBRNetFrameDelayEstimator estimates the playout delay the video receiver
 * needs from what the network and the decoder actually do: how long frames
 * take from their first packet to complete assembly, how far packets and
 * frames arrive behind their RTP schedule, how long the gaps between decoded
 * frames become, whether the delay trend rises, and how many frames stay
 * incomplete. It fuses these into one target delay (ms), smoothed and
 * bounded, plus the frame interval and a gap limit derived from it.
 *
 * Not thread-safe: the node calls it under its packet lock. Times are ms
 * given by the caller.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_FRAME_DELAY_ESTIMATOR_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_FRAME_DELAY_ESTIMATOR_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <map>

#include "media_engine/video_jitter_buffer/nbr_net_jitter_estimator.h"

namespace nbr {

struct FrameDelayEstimatorConfig {
  int64_t target_delay_min_ms = 0;
  int64_t target_delay_max_ms = 5000;
  float delay_slope_threshold = 0.5f;
  float delay_noise_ratio = 1.0f;
  int32_t delay_fusion_info = 0;
  float max_value_decay_ratio = 0.9f;
  int64_t window_max_ms = 10000;
  int32_t stall_threshold = 200;
  float use_max_value_ratio = 0.2f;
  float target_delay_smooth_ratio = 0.9f;
};

class NBRNetFrameDelayEstimator {
 public:
  static constexpr size_t kMaxFrames = 200;
  static constexpr size_t kMaxPacketHistory = 20;
  static constexpr int64_t kUpdateIntervalMs = 100;

  explicit NBRNetFrameDelayEstimator(int64_t now_ms);
  ~NBRNetFrameDelayEstimator();

  void Reset(int64_t now_ms);
  void Configure(const FrameDelayEstimatorConfig& config);
  // False for a packet of a frame the table already tracks.
  bool OnPacketReceived(uint32_t rtp_timestamp, int64_t arrival_ms);
  // False when the table has no entry for the timestamp.
  bool OnFrameAssembled(uint32_t rtp_timestamp, int64_t now_ms);
  bool OnFrameDecoded(uint32_t rtp_timestamp, int64_t now_ms);
  // The target delay, recomputed at most every 100 ms.
  int64_t UpdateEstimate(int64_t now_ms);

  int64_t GapLimitMs() const { return gap_limit_ms_; }
  int32_t FrameRate() const { return static_cast<int32_t>(frame_rate_); }
  int32_t FrameIntervalMs() const { return frame_interval_ms_; }
  int64_t TargetDelayMs() const { return target_delay_ms_; }
  void GetStatistics(int32_t* assembly_estimate,
                     int32_t* inter_frame_estimate,
                     int32_t* decode_estimate,
                     int32_t* unused,
                     int32_t* stall_count,
                     int32_t* incomplete_percent,
                     int32_t* largest_incomplete_age,
                     int32_t* slope_code) const;

  void SetTargetDelayMinMs(int64_t value) {
    config_.target_delay_min_ms = value;
  }
  void SetTargetDelayMaxMs(int64_t value) {
    config_.target_delay_max_ms = value;
  }
  void SetDelaySlopeThreshold(float value) {
    config_.delay_slope_threshold = value;
  }
  void SetDelayNoiseRatio(float value) { config_.delay_noise_ratio = value; }
  void SetDelayFusionInfo(int32_t value);
  void SetMaxValueDecayRatio(float value) {
    config_.max_value_decay_ratio = value;
  }
  void SetWindowMaxMs(int64_t value) { config_.window_max_ms = value; }
  void SetStallThreshold(int32_t value) { config_.stall_threshold = value; }
  void SetUseMaxValueRatio(float value);
  void SetTargetDelaySmoothRatio(float value);

  const FrameDelayEstimatorConfig& config() const { return config_; }
  bool fusion_enabled() const { return fusion_enabled_; }
  float fusion_weight(int index) const { return weights_[index & 3]; }
  float slope() const { return slope_; }
  float incomplete_ratio() const { return h_; }
  size_t frame_count() const { return frames_.size(); }
  size_t packet_history_size() const { return packet_history_.size(); }
  int64_t last_packet_arrival_ms() const { return last_packet_arrival_ms_; }

 private:
  struct FrameEntry {
    int64_t first_packet_ms = 0;
    int64_t complete_ms = -1;
    int64_t duration_ms = -1;
  };
  struct Sample {
    int32_t rtp_timestamp;
    int64_t value;
    int64_t time_ms;
  };
  // Wrap-aware order: the older timestamp first.
  struct OlderFirst {
    bool operator()(uint32_t a, uint32_t b) const;
  };
  using FrameTable = std::map<uint32_t, FrameEntry, OlderFirst>;

  void ResetState(int64_t now_ms);
  float Decay(double value, int64_t time_ms, int64_t now_ms) const;

  FrameDelayEstimatorConfig config_;
  bool fusion_enabled_ = false;
  float weights_[4] = {0.25f, 0.25f, 0.25f, 0.25f};

  FrameTable frames_;
  std::deque<Sample> frame_history_;
  std::deque<Sample> packet_history_;
  std::deque<Sample> decode_history_;
  NBRNetInterFrameDelay frame_delay_;
  NBRNetInterFrameDelay packet_delay_;

  int64_t last_prune_ms_ = 0;
  int64_t last_packet_arrival_ms_ = 0;
  uint32_t last_packet_timestamp_ = 0;
  int64_t last_decode_ms_ = 0;
  uint32_t last_decoded_timestamp_ = 0;
  float frame_rate_ = 15.0f;
  int32_t frame_interval_ms_ = 66;
  int64_t gap_limit_ms_ = 180;
  int64_t target_delay_ms_ = 0;
  float slope_ = 0;
  int64_t cumulative_delay_ = 0;

  // Completion statistics.
  int32_t complete_count_ = 0;
  int32_t newer_count_ = 0;
  int32_t incomplete_count_ = 0;
  int32_t newer_incomplete_count_ = 0;
  int64_t largest_incomplete_age_ = 0;
  int64_t average_duration_ = 0;
  int64_t largest_duration_ = 0;
  int64_t largest_duration_time_ = 0;
  // Frame-history statistics.
  int64_t frame_average_ = 0;
  int64_t largest_run_ = 0;
  int64_t largest_run_time_ = 0;
  // Decode-history statistics (kept over Reset).
  int64_t decode_average_ = 0;
  int64_t largest_gap_ = 0;
  int64_t largest_gap_time_ = 0;

  float stall_bonus_ = 0;
  int32_t stall_count_ = 0;
  int64_t last_stall_ms_ = 0;
  float h_ = 0;
  int64_t assembly_estimate_ = 0;
  int64_t inter_frame_estimate_ = 0;
  int64_t decode_estimate_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_FRAME_DELAY_ESTIMATOR_H_
