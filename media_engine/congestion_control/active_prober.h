// Optional bandwidth estimator of the network controller. It keeps the
// largest delivery rate of the last periods in a windowed maximum filter,
// cycles the pacing gain through probe-up (1 + g), drain (1 - g) and cruise
// (1), and gives a window of twice the bandwidth-delay product. It backs off
// when the round-trip minimum goes stale or when most rate samples show the
// receiver falling behind the allocated media rate. Sent packets carry the
// current cycle index (pacer value A), so each index's packets form one
// measurement group.
//
// No lock; only the network controller calls it. `min_estimator_bandwidth`
// is one process-wide value: the last configured `sendside_bwe_min` wins.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_ACTIVE_PROBER_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_ACTIVE_PROBER_H_

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <utility>

#include "base/media/nbr_clock.h"
#include "media_engine/congestion_control/cc_types.h"
#include "media_engine/congestion_control/congestion_control_config.h"

namespace nbr {

// The process-wide minimum bandwidth estimate of every active prober.
int64_t MinEstimatorBandwidth();
void SetMinEstimatorBandwidth(int64_t bps);

// Windowed maximum of rate samples against a period count.
class MaxRateFilter {
 public:
  struct Sample {
    int64_t rate = 0;
    int64_t period = 0;
  };

  void Update(int64_t sample, int64_t period);
  void Reset(int64_t rate, int64_t period);

  int64_t best() const { return best_.rate; }
  const Sample& best_sample() const { return best_; }
  const Sample& second_sample() const { return second_; }
  const Sample& third_sample() const { return third_; }
  int32_t window() const { return window_; }
  int32_t extension() const { return extension_; }
  void set_extension(int32_t extension) { extension_ = extension; }

 private:
  int32_t window_ = 10;
  int32_t extension_ = 0;
  int64_t zero_value_ = 0;
  Sample best_;
  Sample second_;
  Sample third_;
};

class ActiveProber {
 public:
  enum Phase : int32_t {
    kProbeUp = 0,
    kDrain = 1,
    kCruise = 2,
    kBackOff = 3,
  };

  ActiveProber(const CongestionControlConfig& config, NbrClock* clock);
  ~ActiveProber();

  void reconfigure(const CongestionControlConfig& config);
  void on_packet_sent(CcTime send_time,
                      int32_t allocated_rate,
                      int64_t sequence_number,
                      int64_t size);
  void on_feedback(const FeedbackReport& report);
  void set_remote_loss(uint8_t a, uint8_t b, uint8_t c);
  void take_probe_result(int64_t rate);
  void reset_max_filter(int64_t rate);

  int64_t bandwidth_estimate();
  int64_t pacing_rate() const { return pacing_rate_ ? pacing_rate_ : 350000; }
  double pacing_gain();
  int64_t window_octets();
  int32_t phase() const { return phase_; }
  int32_t cycle_index() const { return cycle_index_; }
  double delay_estimate() const { return delay_estimate_; }
  double congestion_level() const { return congestion_level_; }
  double send_ratio();
  void take_counters(CcStatistics* statistics);

  const MaxRateFilter& filter() const { return filter_; }
  int64_t period_count() const { return period_count_; }
  int64_t rtt_min_us() const { return rtt_min_us_; }
  int32_t congestion_backoffs() const { return congestion_backoffs_; }
  bool enhanced() const { return enhanced_; }
  double capacity_kbps() const { return capacity_kbps_; }
  double send_allowance() const { return send_allowance_; }
  float gain_amplitude() const { return gain_amplitude_; }
  int32_t period_ms() const { return period_ms_; }

 private:
  struct CycleGroup {
    int32_t count = 0;
    int64_t first_send_ms = std::numeric_limits<int64_t>::max();
    int64_t last_send_ms = 0;
    int64_t first_arrival_ms = std::numeric_limits<int64_t>::max();
    int64_t last_arrival_ms = 0;
    int32_t last_sent_bits = 0;
    int32_t first_arrived_bits = 0;
    int32_t total_bits = 0;
    int64_t spare = -1;
  };
  struct SentEntry {
    int64_t send_ms = 0;
    int64_t sequence_number = 0;
    int64_t size = 0;
    int64_t arrival = 0;
    int32_t pacer_value_a = -1;
  };
  struct ReceivedEntry {
    int64_t arrival_ms = 0;
    int64_t sequence_number = 0;
    int64_t size = 0;
    int64_t send_ms = 0;
    int32_t pacer_value_a = -1;
  };
  struct TrendSample {
    int64_t time_ms = 0;
    double ratio = 0;
    int32_t send_kbps = 0;
  };
  using PacketKey = std::pair<int64_t, int64_t>;

  void ReadOptions(const CongestionControlConfig& config);
  int64_t NowMs() const;
  void CountPeriod(CcTime now);
  bool advance_phase();
  void update_pacing_rate();
  void EnterBackOff(int32_t periods);
  void BasicSampling(const FeedbackReport& report);
  // Returns true when the sample is congested; `valid` tells whether it was
  // a valid sample.
  bool BasicRateSample(const CycleGroup& group,
                       bool plos_flag,
                       float loss_factor,
                       bool* valid);

  // Enhanced mode.
  void RecordSentPacket(CcTime send_time,
                        int64_t sequence_number,
                        int64_t size);
  void EnhancedSampling(const FeedbackReport& report);
  bool sample_window(double plos_factor,
                     bool plos_flag,
                     bool* valid,
                     int64_t* accepted_rate,
                     bool* raise_largest,
                     int64_t largest);
  void add_delay_variation(int32_t variation, int64_t arrival_ms);
  int32_t recent_send_rate() const;
  void add_trend_sample(int64_t time_ms, double ratio, int32_t send_kbps);
  void update_trend();
  void push_delay_history(double value);
  void update_send_ratio();
  void EnhancedRemoteLoss();
  static double rate_ratio_correlation(const std::deque<double>& x,
                                       const std::deque<double>& y);

  NbrClock* clock_;
  int64_t pacing_rate_ = 0;
  MaxRateFilter filter_;
  int32_t cycle_length_ = 6;
  float gain_amplitude_ = 0.25f;
  int64_t period_us_ = 90000;
  int32_t period_ms_ = 90;
  uint8_t plos_a_ = 0;
  uint8_t plos_b_ = 0;
  uint8_t plos_c_ = 0;
  double delay_estimate_ = 50.0;
  int64_t last_filter_reset_ms_ = 0;
  double send_ratio_ = 1.0;
  std::map<int32_t, CycleGroup> groups_;
  int32_t phase_ = kCruise;
  float last_accepted_rate_ = 0;
  int64_t period_count_ = 0;
  CcTime phase_start_ = 0;
  CcTime period_start_ = 0;
  int32_t cycle_index_ = 0;
  int32_t congested_feedbacks_ = 0;
  int32_t valid_samples_ = 0;
  int32_t computed_samples_ = 0;
  int32_t send_kbps_sum_ = 0;
  int32_t receive_kbps_sum_ = 0;
  int32_t congestion_backoffs_ = 0;
  int32_t feedbacks_without_valid_ = 0;
  int32_t allocated_rate_ = 0;
  int32_t backoff_periods_ = 2;
  CcTime now_ = 0;
  int64_t rtt_min_us_ = 0;
  CcTime min_time_ = 0;
  int64_t min_lifetime_us_ = 3000000;
  bool use_plos_ = false;
  float lower_rate_bound_ = 0.9f;
  float upper_rate_bound_ = 1.3f;
  float congestion_ratio_ = 1.4f;
  float congested_share_ = 0.5f;
  uint16_t feedbacks_to_backoff_ = 2;
  uint16_t congestion_backoff_periods_ = 15;
  bool enhanced_ = false;

  // Enhanced-mode members.
  float smoothed_period_ = 90.0f;
  double loss_factor_ = 0;
  double smoothed_c_ = 0;
  double queue_measure_ = 50.0;
  double fast_b_ = 0;
  double slow_b_ = 0;
  std::deque<std::pair<int64_t, double>> delay_history_;
  std::map<PacketKey, SentEntry> sent_packets_;
  std::map<PacketKey, ReceivedEntry> received_packets_;
  std::deque<TrendSample> trend_samples_;
  double smoothed_ratio_ = 1.0;
  double jitter_ = 0;
  int64_t previous_send_ms_ = 0;
  int64_t previous_arrival_ms_ = 0;
  CongestionControlConfig kept_config_;
  int32_t backoff_style_ = 3;
  int32_t history_span_ms_ = 15000;
  float jitter_margin_ = 1.0f;
  bool trend_option_ = false;
  int32_t plos_threshold_ = 15;
  float trend_mode_ = 0;
  int64_t last_high_sample_ms_ = 0;
  int64_t last_sample_rate_ = 350000;
  std::deque<std::pair<int32_t, int64_t>> variation_window_;
  uint32_t variation_window_span_ms_ = 400;
  double capacity_kbps_ = 1000000.0;
  double congestion_level_ = 0;
  int64_t last_trend_time_ms_ = 0;
  double smoothed_send_rate_ = 0;
  double send_allowance_ = 1.0;
  double loss_deviation_ = 0;
  double last_unreported_ms_ = 0;
  double variation_sum_ = 0;
  double smoothed_variation_sum_ = 0;
  int32_t recent_send_rate_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_ACTIVE_PROBER_H_
