// Turns the transport-wide feedback of the send side into a short description
// of the uplink: the goodput of back-to-back bursts, the loss percentage of a
// sliding window and whether that loss is stable, a smoothed feedback
// round-trip time, the spread of the delay spacing and four quality flags.
//
// No lock; the network controller that owns it serialises all calls.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NET_LINK_QUALITY_ESTIMATION_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NET_LINK_QUALITY_ESTIMATION_H_

#include <cstdint>
#include <deque>
#include <vector>

#include "media_engine/congestion_control/cc_types.h"
#include "media_engine/congestion_control/congestion_control_config.h"

namespace nbr {

class NetLinkQualityEstimation {
 public:
  explicit NetLinkQualityEstimation(const StreamOptions& options);
  ~NetLinkQualityEstimation();

  void SetLossStdThresholds(const CongestionControlConfig& config);
  void SetWindowPeriod(int32_t bin_width_ms);
  void OnFeedbackReport(const FeedbackReport& report, int64_t now_ms);
  // Fills the estimator's fields of `out`; returns the goodput in kbit/s.
  float GetLinkQuality(LinkQualityReport* out, int64_t now_ms);

  float goodput_kbps() const { return goodput_; }
  float mean_loss() const { return mean_loss_; }
  int64_t feedback_rtt_ms() const { return feedback_rtt_ms_; }
  uint64_t flags() const { return flags_; }
  size_t sample_count() const { return samples_.size(); }
  float last_sample_loss() const {
    return samples_.empty() ? -1.0f : samples_.back().loss;
  }

 private:
  struct LossWindowBin {
    bool IsEmpty() const { return newest_send_ms == 0 && oldest_send_ms == 0; }
    int64_t newest_send_ms = 0;
    int64_t oldest_send_ms = 0;
    int64_t highest_seq = 0;
    int64_t lowest_seq = 0;
    int8_t received = 0;
    int32_t octets = 0;
  };
  struct LossRateSample {
    float loss = 0;
    float rate_kbps = 0;
  };
  struct GoodputGroup {
    bool IsEmpty() const { return first_seq == -1; }
    int64_t first_seq = -1;
    int64_t first_send_ms = -1;
    int64_t first_receive_ms = -1;
    int32_t first_size = -1;
    int64_t last_seq = -1;
    int64_t last_send_ms = -1;
    int32_t last_size = -1;
    int64_t last_receive_ms = -1;
    int32_t total_octets = -1;
  };

  void AdvanceLossWindow(int64_t now_ms);
  void EmptyHeadBin();
  void AddToLossWindow(int64_t seq,
                       int64_t send_ms,
                       int64_t receive_ms,
                       int32_t size);
  void ComputeLossRateSample();
  void UpdateLossStatistics();
  void AddToGoodputGroup(int64_t seq,
                         int64_t send_ms,
                         int64_t receive_ms,
                         int32_t size);
  void UpdateGoodput(int64_t now_ms);
  void UpdateFeedbackRtt(const FeedbackReport& report,
                         int64_t largest_receive_us);
  void UpdateDelayJitter(const FeedbackReport& report);
  void InitDelayJitter();
  int16_t Wrap(int32_t index) const;

  int32_t bin_width_ms_ = 10;
  int32_t winsize_ = 350;
  int32_t sample_step_ = 50;
  int32_t sample_readiness_ = 250;
  int32_t sample_span_ = 200;
  std::vector<LossWindowBin> bins_;
  int64_t window_base_ = 0;
  int16_t head_index_ = 0;
  int64_t frontier_ = 0;
  int16_t current_index_ = 0;
  int64_t last_sample_base_ = 0;
  int16_t sample_count_limit_ = 10;
  float high_loss_threshold_ = 12.0f;
  float deviation_factor_ = 0.2f;
  float deviation_limit_ = 5.0f;
  int32_t unstable_count_ = 0;
  float loss_std_big_thresh_ = 0.2f;
  int8_t unstable_limit_ = 8;
  int32_t stable_count_ = 0;
  float loss_std_small_thresh_ = 0.125f;
  int8_t stable_limit_ = 3;
  float mean_loss_ = 0;
  std::deque<LossRateSample> samples_;
  float goodput_ = 0;
  std::deque<GoodputGroup> groups_;
  GoodputGroup current_group_;
  bool new_group_ = false;
  int32_t goodput_window_ms_ = 2000;
  int64_t last_goodput_update_ms_ = 0;
  int16_t low_rate_run_ = 0;
  int16_t high_rate_run_ = 0;
  int64_t feedback_rtt_ms_ = 0;
  int64_t prev_send_ms_ = 0;
  int64_t prev_receive_ms_ = 0;
  uint32_t spacing_magnitude_ = 0;
  float spacing_mean_ = 0;
  float spacing_variance_ = 0;
  uint64_t spacing_count_ = 0;
  std::deque<int32_t> first_spacings_;
  uint64_t flags_ = 0;
  float low_loss_peak_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NET_LINK_QUALITY_ESTIMATION_H_
