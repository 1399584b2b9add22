/*
 * NBRNetJitterEstimator turns the arrival timing and sizes of complete video
 * frames into the jitter delay (ms) that the video timing adds on top of the
 * decode and render delays. The delay of each frame against the previous one
 * is modelled as a line in the frame-size change (slope = time per octet,
 * offset = fixed delay) tracked by a two-state Kalman filter; the random part
 * is an exponentially weighted noise variance. A low-delay mode adds terms
 * for recent stalls and retransmissions.
 *
 * NBRNetInterFrameDelay computes the per-frame delay feeding the estimator:
 * the wall-clock gap between two consecutive frames minus their RTP gap,
 * counting timestamp wraps, optionally summed over a window.
 *
 * Threads: one recursive lock; GetJitterEstimateMs, OnFrameRetransmitted and
 * OnStall hold it for their whole run. The other operations take no lock:
 * their callers (the node's configuration and the frame buffer's pull path)
 * serialize them. Times are ms of the injected clock.
 */
#ifndef MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_JITTER_ESTIMATOR_H_
#define MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_JITTER_ESTIMATOR_H_

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <list>
#include <memory>
#include <utility>

#include "base/media/nbr_clock.h"
#include "base/rtc/critical_section.h"
#include "media_engine/video_jitter_buffer/rtt_filter.h"

namespace nbr {

class NBRNetJitterEstimator {
 public:
  // The stall and retransmission records keep at most this many entries.
  static constexpr size_t kMaxRecords = 100;
  static constexpr size_t kFrameIntervalWindow = 120;

  explicit NBRNetJitterEstimator(std::shared_ptr<NbrClock> clock);
  virtual ~NBRNetJitterEstimator();
  NBRNetJitterEstimator(const NBRNetJitterEstimator&) = delete;
  NBRNetJitterEstimator& operator=(const NBRNetJitterEstimator&) = delete;

  virtual int GetJitterEstimateMs(double rtt_multiplier);
  virtual double GetExpectedFrameIntervalMs();
  virtual double GetFrameRate();

  // Back to the warm-up state; parameters, modes, the smoothed RTT and the
  // low-delay records stay.
  void Reset();
  void AddFrameSample(int64_t frame_delay_ms,
                      uint32_t frame_size,
                      bool incomplete);
  void OnFrameRetransmitted();
  void OnStall(int32_t current_delay_ms, double stall_ms);
  void UpdateRtt(int64_t rtt_ms);
  void GetStatistics(int32_t* inverse_slope,
                     int32_t* offset_ms,
                     int32_t* noise_threshold_ms,
                     int32_t* max_frame_size,
                     int32_t* avg_frame_size);

  void SetFastAdaptation(bool enable);
  void SetFrameRateScalingDisabled(bool disabled);
  void SetLowDelayMode(bool enable);
  void SetLowDelayJitterUpAlpha(float value);
  void SetLowDelayNoiseStdDevs(float value);
  void SetLowDelayAdaptiveRangeMs(float min_ms, float max_ms);
  void SetLowDelayMaxPeekAddMs(float value);
  void SetLowJitterUpdateIntervalMs(int32_t value);
  void SetMaxJitterByFrameBpsVarMs(int32_t value);
  void SetStallCountTimeoutMs(int32_t value);

  // Read-only views for the node's statistics and for tests.
  double slope() const { return theta_[0]; }
  double offset() const { return theta_[1]; }
  double noise_variance() const { return var_noise_; }
  double avg_frame_size() const { return avg_frame_size_; }
  double max_frame_size() const { return max_frame_size_; }
  double filtered_estimate() const { return filter_jitter_estimate_; }
  double smoothed_rtt() const { return smoothed_rtt_; }
  bool low_delay_mode() const { return low_delay_mode_; }
  uint32_t retransmission_limit() const { return nack_limit_; }
  uint32_t noise_sample_limit() const { return alpha_count_max_; }
  double max_frame_size_decay() const { return psi_; }
  float low_delay_jitter_up_alpha() const { return low_delay_jitter_up_alpha_; }
  float low_delay_noise_std_devs() const { return low_delay_noise_std_devs_; }
  double noise_std_devs() const { return num_std_dev_delay_outlier_noise_; }
  float low_delay_adaptive_min_ms() const { return low_delay_adaptive_min_ms_; }
  float low_delay_adaptive_max_ms() const { return low_delay_adaptive_max_ms_; }
  float low_delay_max_peek_add_ms() const { return low_delay_max_peek_add_ms_; }
  int32_t low_jitter_update_interval_ms() const {
    return low_jitter_update_interval_ms_;
  }
  int32_t max_jitter_by_frame_bps_var_ms() const {
    return max_jitter_by_frame_bps_var_ms_;
  }
  int32_t stall_count_timeout_ms() const { return stall_count_timeout_ms_; }
  size_t stall_fifo_size() const { return stall_fifo_.size(); }
  size_t stall_record_size() const { return stall_records_.size(); }
  size_t retransmission_fifo_size() const { return nack_fifo_.size(); }

 private:
  int64_t NowMs() const;
  double CalculateEstimate();
  double NoiseThreshold() const;
  void UpdateNoise(double d, bool incomplete);
  void UpdateChannel(double frame_delay_ms, int32_t delta_frame_size);
  void PushFrameInterval(uint64_t interval_ms);
  double RetransmissionTerm(int64_t now_ms, double rtt_multiplier);
  double StallCountTerm(int64_t now_ms);
  double StallPeakTerm(int64_t now_ms);

  double theta_[2];  // Slope (ms per octet), offset (ms).
  double var_noise_;
  const double phi_ = 0.97;
  double psi_ = 0.9999;
  uint32_t alpha_count_max_ = 400;
  const double theta_low_ = 0.000001;
  uint32_t nack_limit_ = 3;
  const int32_t num_std_dev_delay_outlier_ = 15;
  const int32_t num_std_dev_frame_size_outlier_ = 3;
  double num_std_dev_delay_outlier_noise_ = 2.33;  // Noise std devs.
  const double noise_offset_ms_ = 30;
  const uint32_t stall_divisor_ = 2;
  double theta_cov_[2][2];
  double q_cov_[2][2];
  double avg_frame_size_;
  double var_frame_size_;
  double max_frame_size_;
  uint32_t startup_frame_size_sum_;
  uint32_t startup_frame_size_count_;
  int64_t last_update_time_;
  double prev_estimate_;
  uint32_t prev_frame_size_;
  double avg_noise_;
  uint32_t alpha_count_;
  double filter_jitter_estimate_;
  uint32_t startup_count_;
  int64_t latest_nack_timestamp_;
  uint32_t nack_count_;
  RttFilter rtt_filter_;
  // Ring of intervals between noise updates, for the frame rate.
  uint64_t interval_samples_[kFrameIntervalWindow];
  size_t interval_count_;
  size_t interval_next_;
  double interval_sum_;
  const double time_deviation_upper_bound_ = 3.5;
  std::shared_ptr<NbrClock> clock_;
  bool frame_rate_scaling_disabled_ = false;
  bool low_delay_mode_ = false;
  std::deque<int64_t> nack_fifo_;
  std::deque<std::pair<int64_t, double>> stall_fifo_;
  std::list<std::pair<int64_t, double>> stall_records_;
  double smoothed_rtt_ = 20.0;
  float low_delay_jitter_up_alpha_ = 0.96f;
  float low_delay_noise_std_devs_ = 2.03f;
  float low_delay_adaptive_min_ms_ = 150;
  float low_delay_adaptive_max_ms_ = 400;
  float low_delay_max_peek_add_ms_ = 250;
  int64_t last_low_jitter_update_ms_ = 0;
  int32_t low_jitter_update_interval_ms_ = 0;
  int32_t max_jitter_by_frame_bps_var_ms_ = -1;
  int32_t stall_count_timeout_ms_ = 30000;
  rtc::CriticalSection crit_;
};

class NBRNetInterFrameDelay {
 public:
  static constexpr size_t kMaxWindowEntries = 250;

  explicit NBRNetInterFrameDelay(int64_t now_ms);

  // Clears the counters and the window; the window length stays.
  void Reset(int64_t now_ms);
  void SetWindowMs(int32_t window_ms) { window_ms_ = window_ms; }
  // False (delay 0, nothing changes) for a frame older than the previous.
  bool CalculateDelay(uint32_t timestamp, int64_t* delay, int64_t now_ms);

  int64_t last_timestamp_gap_ms() const { return last_ts_gap_ms_; }
  int32_t wrap_count() const { return wrap_count_; }
  size_t window_size() const { return window_.size(); }

 private:
  int32_t wrap_count_ = 0;
  uint32_t prev_timestamp_ = 0;
  int64_t prev_wall_ms_ = 0;
  int64_t last_ts_gap_ms_ = 0;
  std::deque<std::pair<int32_t, uint32_t>> window_;
  int32_t window_ms_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_VIDEO_JITTER_BUFFER_NBR_NET_JITTER_ESTIMATOR_H_
