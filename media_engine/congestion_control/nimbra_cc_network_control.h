// The network controller of the send-side congestion controller. Fed with
// transport feedback reports, RTCP loss and round-trip reports, receiver
// limits, sent packets, PLOS loss values, route changes and a periodic tick,
// it combines the loss-based rate state, the delay-based estimator, the probe
// controller and probe bitrate estimator, the link-quality estimation and,
// when enabled, the active prober into a target bitrate, pacing and padding
// rates and probe clusters.
//
// No lock: callers must not run two of its operations at the same time. All
// clock reads go through the injected NbrClock.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NIMBRA_CC_NETWORK_CONTROL_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NIMBRA_CC_NETWORK_CONTROL_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "base/media/nbr_clock.h"
#include "media_engine/congestion_control/active_prober.h"
#include "media_engine/congestion_control/cc_types.h"
#include "media_engine/congestion_control/congestion_control_config.h"
#include "media_engine/congestion_control/delay_based_bwe.h"
#include "media_engine/congestion_control/nbr_probe_bitrate_estimator.h"
#include "media_engine/congestion_control/nbr_probe_controller.h"
#include "media_engine/congestion_control/net_link_quality_estimation.h"

namespace nbr {

// A network route change; the controller uses nothing of it.
// A route change: when it happened (µs), the target-rate constraints of the
// new route and its route flag.
struct NetworkRouteChangeNotice {
  CcTime at_time = kCcPlusInfinity;
  RateConstraints constraints;
  uint8_t route_flag = 0;
};

class NetworkControllerInterface {
 public:
  virtual ~NetworkControllerInterface() = default;
  virtual void reconfigure(const NetworkControllerConfig& config) = 0;
  virtual CcUpdate on_network_route_change(
      const NetworkRouteChangeNotice& notice) = 0;
  virtual CcUpdate on_periodic_tick(CcTime now) = 0;
  virtual CcUpdate on_receiver_limit(CcTime now, CcRate limit) = 0;
  virtual CcUpdate on_rtt_update(CcTime now, CcDuration rtt) = 0;
  virtual CcUpdate on_packet_sent(SentPacketReport report) = 0;
  virtual CcUpdate reserved_update_a(int64_t value) = 0;
  virtual CcUpdate reserved_update_b() = 0;
  virtual CcUpdate on_loss_report(CcTime now,
                                  int32_t lost_packets,
                                  int32_t expected_packets) = 0;
  virtual CcUpdate on_feedback_report(const FeedbackReport& report) = 0;
  virtual void on_route_flag_change() = 0;
  virtual std::optional<CcStatisticsReport> get_statistics() = 0;
  virtual void reserved_notice() = 0;
  virtual void on_remote_loss_info(uint8_t value_b,
                                   uint8_t value_a,
                                   uint8_t value_c,
                                   uint32_t ignored,
                                   int64_t time_ms) = 0;
};

class NimbraCcNetworkControl : public NetworkControllerInterface {
 public:
  NimbraCcNetworkControl(const NetworkControllerConfig& config,
                         NbrClock* clock);
  ~NimbraCcNetworkControl() override;

  void reconfigure(const NetworkControllerConfig& config) override;
  CcUpdate on_network_route_change(
      const NetworkRouteChangeNotice& notice) override;
  CcUpdate on_periodic_tick(CcTime now) override;
  CcUpdate on_receiver_limit(CcTime now, CcRate limit) override;
  CcUpdate on_rtt_update(CcTime now, CcDuration rtt) override;
  CcUpdate on_packet_sent(SentPacketReport report) override;
  CcUpdate reserved_update_a(int64_t value) override;
  CcUpdate reserved_update_b() override;
  CcUpdate on_loss_report(CcTime now,
                          int32_t lost_packets,
                          int32_t expected_packets) override;
  CcUpdate on_feedback_report(const FeedbackReport& report) override;
  void on_route_flag_change() override;
  std::optional<CcStatisticsReport> get_statistics() override;
  void reserved_notice() override;
  void on_remote_loss_info(uint8_t value_b,
                           uint8_t value_a,
                           uint8_t value_c,
                           uint32_t ignored,
                           int64_t time_ms) override;

  CcRate current_bitrate() const { return current_bitrate_; }
  CcRate min_bitrate_configured() const { return min_bitrate_configured_; }
  CcRate delay_based_bitrate() const { return delay_based_bitrate_; }
  CcRate loss_based_bitrate() const { return loss_based_bitrate_; }
  uint8_t fraction_loss() const { return fraction_loss_; }
  int32_t hold_count() const { return hold_count_; }
  bool hold_active() const { return hold_active_; }
  const LinkQualityReport& link_quality() const { return link_quality_; }
  const DelayBasedBwe& delay_based_bwe() const { return *delay_based_; }
  ActiveProber& active_prober() { return *active_prober_; }
  const NBRProbeController& probe_controller() const {
    return *probe_controller_;
  }

 private:
  void ReadOptions(const NetworkControllerConfig& config);
  int64_t SteadyMs() const;
  static int64_t TickMs(CcTime now);

  // Loss-based rate state.
  void update_min_history(CcTime now);
  void update_estimate(CcTime now);
  void apply_limits(CcTime now, CcRate candidate);
  void reset_to(CcRate bitrate, CcTime now);
  bool InStartPhase(CcTime now) const;
  void ApplyDelayBasedResult(const DelayBasedResult& result, CcTime now);
  void ResetRateState();

  void UpdateHoldCount(DelayState state);
  std::optional<int32_t> HoldTarget();
  int32_t EstimatorLedTarget(GainSection* gain, uint8_t* loss, int32_t* rtt_ms);

  NbrClock* clock_;

  // Loss-based rate state (in declaration order of its part).
  std::deque<std::pair<CcTime, CcRate>> min_bitrate_history_;
  int64_t lost_packets_since_last_update_ = 0;
  int32_t expected_packets_since_last_update_ = 0;
  CcRate current_bitrate_ = 350000;
  CcRate min_bitrate_configured_ = 200000;
  CcRate max_bitrate_ = 1000000000;
  CcTime last_low_bitrate_log_ = kCcMinusInfinity;
  bool has_decreased_since_last_fraction_loss_ = false;
  CcTime last_loss_feedback_ = kCcMinusInfinity;
  CcTime last_loss_packet_report_ = kCcMinusInfinity;
  uint8_t fraction_loss_ = 0;
  CcDuration rtt_ = 0;
  CcRate receiver_limit_ = 0;
  CcRate delay_based_bitrate_ = 0;
  CcTime time_last_decrease_ = kCcMinusInfinity;
  CcTime first_report_time_ = kCcMinusInfinity;
  bool cap_by_delay_based_ = true;
  float low_loss_threshold_ = 0.02f;
  float high_loss_threshold_ = 0.1f;
  CcRate loss_based_bitrate_ = 0;
  DelayState delay_state_ = kDelayNormal;
  bool low_bandwidth_floor_ = false;
  int32_t same_delay_based_count_ = 0;
  int32_t delay_based_floor_ = 0;
  int32_t loss_decrease_count_ = 0;
  int32_t limit_decrease_count_ = 0;
  float increase_ratio_ = 1.08f;
  bool link_loss_filter_ = false;

  // Network controller members.
  bool link_quality_enabled_ = false;
  std::unique_ptr<NetLinkQualityEstimation> link_quality_estimator_;
  LinkQualityReport link_quality_;
  std::unique_ptr<DelayBasedBwe> delay_based_;
  bool delay_based_enabled_ = false;
  int32_t configured_start_bitrate_ = 350000;
  std::unique_ptr<NBRProbeBitrateEstimator> probe_bitrate_estimator_;
  bool active_prober_enabled_ = false;
  std::unique_ptr<ActiveProber> active_prober_;
  bool follow_current_ = true;
  bool estimator_delay_floor_ = false;
  uint8_t plos_a_ = 0;
  uint8_t plos_b_ = 0;
  uint8_t plos_c_ = 0;
  int32_t current_rate_count_ = 0;
  int32_t estimator_query_count_ = 0;
  int32_t probe_estimate_ = 0;
  int32_t hold_count_ = 0;
  bool hold_active_ = false;
  int32_t hold_threshold_ = 5;
  int32_t hold_span_ = 50;
  bool small_packet_filter_ = true;
  int32_t first_probe_timeout_ms_ = 0;
  std::unique_ptr<NBRProbeController> probe_controller_;
  int64_t initial_probe_time_ms_ = -1;
  int32_t last_probe_target_ = 0;
  uint8_t last_probe_loss_ = 0;
  int64_t last_probe_rtt_ms_ = 0;
  double pacing_factor_ = 4.5;
  bool estimator_led_ = false;
  bool media_sent_ = false;
  int64_t first_sent_time_ms_ = 0;
  int64_t plos_time_ms_ = 0;
};

std::unique_ptr<NimbraCcNetworkControl> CreateNimbraCcNetworkControl(
    const NetworkControllerConfig& config,
    NbrClock* clock);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NIMBRA_CC_NETWORK_CONTROL_H_
