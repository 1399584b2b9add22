// Turns the delay detector's verdict into a bitrate: additive or
// multiplicative increase while the path is normal, a decrease to 0.85 of the
// measured throughput on over-use, hold while underused. LinkCapacityTracker
// remembers the throughputs at which over-use happened.
//
// No lock; the owning estimator serialises calls.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_AIMD_RATE_CONTROL_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_AIMD_RATE_CONTROL_H_

#include <cstdint>
#include <optional>

#include "media_engine/congestion_control/cc_types.h"

namespace nbr {

enum RateControlState : int32_t {
  kRcHold = 0,
  kRcIncrease = 1,
  kRcDecrease = 2,
};

struct RateControlSignal {
  DelayState state = kDelayNormal;
  std::optional<CcRate> throughput;
};

class LinkCapacityTracker {
 public:
  // The single-precision value of 0.4.
  static constexpr double kMinVariance = 0.4000000059604645;

  CcRate UpperBound() const;
  CcRate LowerBound() const;
  void OnOveruseDetected(CcRate throughput);
  void Reset() { has_estimate_ = false; }
  bool HasEstimate() const { return has_estimate_; }
  CcRate Estimate() const;
  double variance() const { return variance_; }

 private:
  bool has_estimate_ = false;
  double estimate_kbps_ = 0;
  double variance_ = kMinVariance;
};

class AimdRateController {
 public:
  AimdRateController();

  CcRate Update(const RateControlSignal& signal, CcTime at_time);
  void SetEstimate(CcRate bitrate, CcTime at_time);
  bool TimeToReduceFurther(CcTime at_time, CcRate throughput) const;
  bool InitialTimeToReduceFurther(CcTime /*at_time*/) const {
    return initialized_;
  }
  bool ValidEstimate() const { return initialized_; }
  CcRate LatestEstimate() const { return current_bitrate_; }
  void SetStartBitrate(CcRate bitrate);
  void SetMinBitrate(CcRate bitrate);
  void SetMaxBitrate(CcRate bitrate) { max_bitrate_ = bitrate; }
  void SetRtt(CcDuration rtt) { rtt_ = rtt; }
  void SetLowRateIncreaseFactor(float factor) {
    low_rate_increase_factor_ = factor;
  }
  CcDuration FeedbackInterval() const;
  CcDuration ExpectedBandwidthPeriod() const;
  double NearMaxIncreaseRate() const;

  RateControlState state() const { return state_; }
  CcRate min_bitrate() const { return min_bitrate_; }
  const LinkCapacityTracker& link_capacity() const { return link_capacity_; }

 private:
  CcRate ChangeBitrate(CcRate bitrate,
                       const RateControlSignal& signal,
                       CcTime at_time);

  CcRate min_bitrate_ = 200000;
  CcRate max_bitrate_ = 30000000;
  CcRate current_bitrate_ = 30000000;
  CcRate latest_throughput_ = 30000000;
  LinkCapacityTracker link_capacity_;
  RateControlState state_ = kRcHold;
  CcTime last_change_time_ = kCcMinusInfinity;
  CcTime last_decrease_time_ = kCcMinusInfinity;
  CcTime first_throughput_time_ = kCcMinusInfinity;
  bool initialized_ = false;
  double beta_ = 0.85;
  CcDuration rtt_ = 200000;
  std::optional<CcRate> last_decrease_;
  float low_rate_increase_factor_ = 1.08f;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_AIMD_RATE_CONTROL_H_
