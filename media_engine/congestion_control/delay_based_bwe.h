// The send side's delay-based estimator: runs the acknowledged packets of
// each transport feedback through InterArrival and the delay-trend detector,
// measures the acknowledged throughput and moves its AIMD rate controller.
//
// No lock; the network controller serialises calls.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_DELAY_BASED_BWE_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_DELAY_BASED_BWE_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media_engine/congestion_control/acked_throughput_estimator.h"
#include "media_engine/congestion_control/aimd_rate_control.h"
#include "media_engine/congestion_control/cc_types.h"
#include "media_engine/congestion_control/congestion_control_config.h"
#include "media_engine/congestion_control/delay_trend_estimator.h"
#include "media_engine/congestion_control/inter_arrival.h"

namespace nbr {

struct DelayBasedResult {
  bool updated = false;
  bool probe = false;
  CcRate target_bitrate = 0;
  bool underuse_ended = false;
  uint8_t delay_state = kDelayNormal;
};

class DelayBasedBwe {
 public:
  explicit DelayBasedBwe(const CongestionControlConfig& config);
  ~DelayBasedBwe();

  void UpdateConfig(const CongestionControlConfig& config);
  DelayBasedResult IncomingPacketFeedbackVector(
      const std::vector<SentPacketRecord>& records,
      std::optional<int32_t> probe_bitrate_bps,
      CcTime at_time);
  void SetStartBitrate(CcRate bitrate);
  void SetMinBitrate(CcRate bitrate) { rate_control_.SetMinBitrate(bitrate); }
  void SetRtt(CcDuration rtt) { rate_control_.SetRtt(rtt); }
  void SetLowRateIncreaseFactor(float factor) {
    rate_control_.SetLowRateIncreaseFactor(factor);
  }
  void SetDetectorMinThreshold(double value) {
    detector_->SetMinThreshold(value);
  }
  void RestoreDetectorMinThreshold() { detector_->RestoreMinThreshold(); }

  DelayState detector_state() const { return detector_->State(); }
  const AimdRateController& rate_control() const { return rate_control_; }
  const DelayIncreaseDetectorInterface& detector() const { return *detector_; }
  bool has_inter_arrival() const { return inter_arrival_ != nullptr; }

 private:
  void IncomingPacketFeedback(const SentPacketRecord& record, CcTime at_time);
  DelayBasedResult MaybeUpdateEstimate(std::optional<uint32_t> acked_bitrate,
                                       std::optional<int32_t> probe_bitrate,
                                       bool underuse_ended,
                                       CcTime at_time);
  std::unique_ptr<DelayIncreaseDetectorInterface> NewDetector() const;

  std::unique_ptr<InterArrival> inter_arrival_;
  std::unique_ptr<DelayIncreaseDetectorInterface> detector_;
  CcTime last_feedback_time_ = kCcMinusInfinity;
  AimdRateController rate_control_;
  uint64_t detector_window_size_ = 20;
  double detector_smoothing_ = 0.9;
  double detector_gain_ = 4.0;
  DelayThresholdConfig thresholds_;
  std::unique_ptr<AckedThroughputEstimator> acked_throughput_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_DELAY_BASED_BWE_H_
