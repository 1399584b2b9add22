#include "media_engine/congestion_control/delay_based_bwe.h"

#include "base/rtc/logging.h"

namespace nbr {

namespace {

DelayThresholdConfig DelayBasedThresholdsFrom(
    const CongestionControlConfig& config) {
  DelayThresholdConfig thresholds;
  thresholds.min_threshold = config.overuse_thresh_low.value_or(0);
  thresholds.max_threshold = config.overuse_thresh_high.value_or(0);
  thresholds.overuse_time_threshold_ms = config.overuse_thresh_time.value_or(0);
  return thresholds;
}

}  // namespace

DelayBasedBwe::DelayBasedBwe(const CongestionControlConfig& config)
    : thresholds_(DelayBasedThresholdsFrom(config)),
      acked_throughput_(std::make_unique<AckedThroughputEstimator>()) {
  detector_ = NewDetector();
  rate_control_.SetMaxBitrate(
      config.aimd_max_bitrate
          ? static_cast<CcRate>(*config.aimd_max_bitrate) * 1000
          : 30000000);
}

DelayBasedBwe::~DelayBasedBwe() = default;

std::unique_ptr<DelayIncreaseDetectorInterface> DelayBasedBwe::NewDetector()
    const {
  return std::make_unique<DelayTrendEstimator>(
      detector_window_size_, detector_smoothing_, detector_gain_, thresholds_);
}

void DelayBasedBwe::UpdateConfig(const CongestionControlConfig& config) {
  thresholds_ = DelayBasedThresholdsFrom(config);
  detector_->ApplyThresholdConfig(thresholds_);
  rate_control_.SetMinBitrate(200000);
  if (config.sendside_bwe_min && *config.sendside_bwe_min >= 7000)
    rate_control_.SetMinBitrate(*config.sendside_bwe_min);
  rate_control_.SetLowRateIncreaseFactor(
      config.bw_adjust_ratio.value_or(1.08f));
}

void DelayBasedBwe::SetStartBitrate(CcRate bitrate) {
  RTC_LOG_M(LM_NETWORK, LS_INFO) << "BWE Setting start bitrate to: " << bitrate;
  rate_control_.SetStartBitrate(bitrate);
}

DelayBasedResult DelayBasedBwe::IncomingPacketFeedbackVector(
    const std::vector<SentPacketRecord>& records,
    std::optional<int32_t> probe_bitrate_bps,
    CcTime at_time) {
  if (records.empty()) {
    RTC_LOG_M(LM_NETWORK, LS_WARNING) << "Very late feedback received.";
    return DelayBasedResult();
  }
  acked_throughput_->IncomingPacketFeedback(records);
  const std::optional<uint32_t> acked = acked_throughput_->Bitrate();
  DelayState previous_state = detector_->State();
  bool underuse_ended = false;
  bool processed = false;
  for (const SentPacketRecord& record : records) {
    if (record.send_time_ms < 0)
      continue;
    IncomingPacketFeedback(record, at_time);
    if (previous_state == kDelayUnderusing &&
        detector_->State() == kDelayNormal)
      underuse_ended = true;
    previous_state = detector_->State();
    processed = true;
  }
  if (!processed)
    return DelayBasedResult();
  return MaybeUpdateEstimate(acked, probe_bitrate_bps, underuse_ended, at_time);
}

void DelayBasedBwe::IncomingPacketFeedback(const SentPacketRecord& record,
                                           CcTime at_time) {
  const bool gap = CcIsInfinite(last_feedback_time_) ||
                   at_time == kCcPlusInfinity ||
                   (at_time != kCcMinusInfinity &&
                    CcSub(at_time, last_feedback_time_) >= 2000001);
  if (gap) {
    inter_arrival_ = std::make_unique<InterArrival>(
        InterArrival::kGroupLengthTicks, InterArrival::kMsPerTick, true);
    detector_ = NewDetector();
  }
  last_feedback_time_ = at_time;
  const uint32_t send_timestamp =
      InterArrival::SendTimestampFromMs(record.send_time_ms);
  int64_t ts_delta = 0;
  int64_t arrival_delta_ms = 0;
  int32_t size_delta = 0;
  const int64_t system_time_ms =
      CcIsFinite(at_time) ? (at_time + 500) / 1000 : record.arrival_time_ms;
  if (inter_arrival_->ComputeDeltas(send_timestamp, record.arrival_time_ms,
                                    system_time_ms, record.payload_size,
                                    &ts_delta, &arrival_delta_ms, &size_delta,
                                    false) &&
      ts_delta > 0) {
    const double send_delta_ms =
        static_cast<double>(ts_delta) * 1000.0 / (1 << 26);
    detector_->Update(static_cast<double>(arrival_delta_ms), send_delta_ms,
                      record.arrival_time_ms);
  }
}

DelayBasedResult DelayBasedBwe::MaybeUpdateEstimate(
    std::optional<uint32_t> acked_bitrate,
    std::optional<int32_t> probe_bitrate,
    bool underuse_ended,
    CcTime at_time) {
  DelayBasedResult result;
  if (detector_->State() == kDelayOverusing) {
    if (acked_bitrate) {
      if (rate_control_.TimeToReduceFurther(at_time, *acked_bitrate)) {
        RateControlSignal signal;
        signal.state = kDelayOverusing;
        signal.throughput = *acked_bitrate;
        result.target_bitrate = rate_control_.Update(signal, at_time);
        result.updated = rate_control_.ValidEstimate();
      }
    } else if (rate_control_.InitialTimeToReduceFurther(at_time)) {
      rate_control_.SetEstimate(rate_control_.LatestEstimate() / 2, at_time);
      result.updated = true;
      result.probe = false;
      result.target_bitrate = rate_control_.LatestEstimate();
    }
  } else if (probe_bitrate) {
    result.updated = true;
    result.probe = true;
    result.target_bitrate = *probe_bitrate;
    rate_control_.SetEstimate(*probe_bitrate, at_time);
  } else {
    RateControlSignal signal;
    signal.state = detector_->State();
    if (acked_bitrate)
      signal.throughput = *acked_bitrate;
    result.target_bitrate = rate_control_.Update(signal, at_time);
    result.updated = rate_control_.ValidEstimate();
    result.underuse_ended = underuse_ended;
  }
  result.delay_state = static_cast<uint8_t>(detector_->State());
  return result;
}

}  // namespace nbr
