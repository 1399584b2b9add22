#include "media_engine/congestion_control/aimd_rate_control.h"

#include <algorithm>
#include <cmath>

namespace nbr {

CcRate LinkCapacityTracker::UpperBound() const {
  if (!has_estimate_)
    return kCcPlusInfinity;
  return CcFromDouble(
      (estimate_kbps_ + 3 * std::sqrt(variance_ * estimate_kbps_)) * 1000);
}

CcRate LinkCapacityTracker::LowerBound() const {
  if (!has_estimate_)
    return 0;
  return CcFromDouble(
      std::max(0.0,
               estimate_kbps_ - 3 * std::sqrt(variance_ * estimate_kbps_)) *
      1000);
}

void LinkCapacityTracker::OnOveruseDetected(CcRate throughput) {
  const double sample = static_cast<double>((throughput + 500) / 1000);
  if (!has_estimate_)
    estimate_kbps_ = sample;
  else
    estimate_kbps_ = 0.95 * estimate_kbps_ + 0.05 * sample;
  has_estimate_ = true;
  const double error = estimate_kbps_ - sample;
  variance_ =
      0.95 * variance_ + 0.05 * error * error / std::max(estimate_kbps_, 1.0);
  if (variance_ <= kMinVariance)
    variance_ = kMinVariance;
  else if (variance_ > 2.5)
    variance_ = 2.5;
}

CcRate LinkCapacityTracker::Estimate() const {
  return CcFromDouble(estimate_kbps_ * 1000);
}

AimdRateController::AimdRateController() = default;

void AimdRateController::SetStartBitrate(CcRate bitrate) {
  current_bitrate_ = bitrate;
  latest_throughput_ = bitrate;
  initialized_ = true;
}

void AimdRateController::SetMinBitrate(CcRate bitrate) {
  min_bitrate_ = bitrate;
  current_bitrate_ = std::max(current_bitrate_, bitrate);
}

void AimdRateController::SetEstimate(CcRate bitrate, CcTime at_time) {
  initialized_ = true;
  const CcRate previous = current_bitrate_;
  current_bitrate_ = std::max(bitrate, min_bitrate_);
  last_change_time_ = at_time;
  if (current_bitrate_ < previous)
    last_decrease_time_ = at_time;
}

CcDuration AimdRateController::FeedbackInterval() const {
  const CcRate rtcp_bitrate = CcScale(current_bitrate_, 0.05, true);
  CcDuration interval =
      rtcp_bitrate > 0 ? 640000000 / rtcp_bitrate : CcDuration{1000000};
  return std::min<CcDuration>(std::max<CcDuration>(interval, 200000), 1000000);
}

CcDuration AimdRateController::ExpectedBandwidthPeriod() const {
  if (!last_decrease_)
    return 3000000;
  const double seconds =
      static_cast<double>(*last_decrease_) / NearMaxIncreaseRate();
  const CcDuration period = CcFromDouble(seconds * 1e6);
  return std::min<CcDuration>(std::max<CcDuration>(period, 2000000), 50000000);
}

double AimdRateController::NearMaxIncreaseRate() const {
  const int64_t frame_size =
      CcOctetsAtRate(current_bitrate_, 33333);  // one frame at 30 fps
  const int64_t packets_per_frame = (frame_size + 1199) / 1200;
  const double avg_packet_size =
      packets_per_frame > 0
          ? std::round(static_cast<double>(frame_size) / packets_per_frame)
          : 0.0;
  const CcDuration response_time = CcAdd(rtt_, 100000);
  double rate = 0;
  if (response_time > 0 && CcIsFinite(response_time)) {
    rate = static_cast<double>(static_cast<int64_t>(avg_packet_size) * 8 *
                               1000000 / response_time);
  }
  return std::max(4000.0, rate);
}

bool AimdRateController::TimeToReduceFurther(CcTime at_time,
                                             CcRate throughput) const {
  const CcDuration interval =
      std::min<CcDuration>(std::max<CcDuration>(rtt_, 10000), 200000);
  if (at_time == kCcPlusInfinity || last_change_time_ == kCcMinusInfinity ||
      CcSub(at_time, last_change_time_) >= interval)
    return true;
  if (!initialized_)
    return false;
  return throughput < CcScale(current_bitrate_, 0.5, true);
}

CcRate AimdRateController::Update(const RateControlSignal& signal,
                                  CcTime at_time) {
  if (!initialized_) {
    if (CcIsInfinite(first_throughput_time_)) {
      if (signal.throughput)
        first_throughput_time_ = at_time;
    } else if (signal.throughput &&
               (at_time == kCcPlusInfinity ||
                CcSub(at_time, first_throughput_time_) > 5000000)) {
      current_bitrate_ = *signal.throughput;
      initialized_ = true;
    }
  }
  current_bitrate_ = ChangeBitrate(current_bitrate_, signal, at_time);
  return current_bitrate_;
}

CcRate AimdRateController::ChangeBitrate(CcRate bitrate,
                                         const RateControlSignal& signal,
                                         CcTime at_time) {
  if (signal.throughput)
    latest_throughput_ = *signal.throughput;
  const CcRate throughput = latest_throughput_;

  if (!initialized_) {
    if (signal.state != kDelayOverusing)
      return bitrate;
    state_ = kRcDecrease;
  } else {
    switch (signal.state) {
      case kDelayNormal:
        if (state_ == kRcHold) {
          last_change_time_ = at_time;
          state_ = kRcIncrease;
        }
        break;
      case kDelayUnderusing:
        state_ = kRcHold;
        break;
      case kDelayOverusing:
        state_ = kRcDecrease;
        break;
    }
  }

  CcRate new_bitrate = bitrate;
  switch (state_) {
    case kRcHold:
      break;
    case kRcIncrease: {
      if (throughput > link_capacity_.UpperBound())
        link_capacity_.Reset();
      if (link_capacity_.HasEstimate()) {
        const CcDuration since = CcSub(at_time, last_change_time_);
        if (since == kCcPlusInfinity) {
          new_bitrate = kCcPlusInfinity;
        } else {
          const double increase =
              static_cast<double>(since) / 1e6 * NearMaxIncreaseRate();
          new_bitrate = CcAdd(bitrate, CcFromDouble(increase));
        }
      } else {
        double alpha = 1.08;
        if (bitrate < 400000 && low_rate_increase_factor_ > 1.08f)
          alpha = low_rate_increase_factor_;
        if (CcIsFinite(last_change_time_)) {
          const CcDuration since = CcSub(at_time, last_change_time_);
          const double seconds =
              std::min(1.0, static_cast<double>(since) / 1e6);
          alpha = std::pow(alpha, seconds);
        }
        const CcRate increase =
            std::max<CcRate>(1000, CcScale(bitrate, alpha - 1.0, true));
        new_bitrate = CcAdd(bitrate, increase);
      }
      new_bitrate = std::min(new_bitrate, max_bitrate_);
      last_change_time_ = at_time;
      break;
    }
    case kRcDecrease: {
      new_bitrate = CcScale(throughput, beta_, true);
      if (new_bitrate > bitrate && link_capacity_.HasEstimate())
        new_bitrate = CcScale(link_capacity_.Estimate(), beta_, true);
      new_bitrate = std::min(new_bitrate, bitrate);
      if (initialized_ && throughput < bitrate)
        last_decrease_ = bitrate - new_bitrate;
      if (throughput < link_capacity_.LowerBound())
        link_capacity_.Reset();
      initialized_ = true;
      link_capacity_.OnOveruseDetected(throughput);
      state_ = kRcHold;
      last_change_time_ = at_time;
      last_decrease_time_ = at_time;
      break;
    }
  }

  const CcRate limit = CcAdd(CcScale(throughput, 2.0, true), 10000);
  if (new_bitrate > bitrate && new_bitrate > limit)
    new_bitrate = std::max(bitrate, limit);
  return std::max(new_bitrate, min_bitrate_);
}

}  // namespace nbr
