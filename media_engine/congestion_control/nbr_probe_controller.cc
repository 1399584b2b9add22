#include "media_engine/congestion_control/nbr_probe_controller.h"

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

NBRProbeController::NBRProbeController() = default;

void NBRProbeController::Reset(int64_t now_ms) {
  state_ = kNotProbed;
  min_bitrate_to_probe_further_ = 0;
  time_last_probing_ms_ = 0;
  estimated_bitrate_ = 0;
  start_bitrate_ = 0;
  max_bitrate_ = 0;
  last_drop_probe_ms_ = now_ms;
  time_of_last_large_drop_ms_ = now_ms;
  bitrate_before_last_large_drop_ = 0;
}

void NBRProbeController::SetClusterSize(int32_t duration_ms,
                                        int32_t probe_count) {
  cluster_duration_ms_ = std::max(30, duration_ms);
  cluster_probe_count_ = std::max(10, probe_count);
}

std::vector<ProbeClusterRequest> NBRProbeController::InitiateProbing(
    int64_t now_ms,
    std::initializer_list<int64_t> bitrates,
    bool probe_further) {
  const int64_t max_probe_bitrate = max_bitrate_ > 0 ? max_bitrate_ : 5000000;
  std::vector<ProbeClusterRequest> clusters;
  int64_t last_requested = 0;
  for (int64_t bitrate : bitrates) {
    last_requested = bitrate;
    if (bitrate > max_probe_bitrate) {
      bitrate = max_probe_bitrate;
      probe_further = false;
    }
    ProbeClusterRequest cluster;
    cluster.at_time_us = now_ms * 1000;
    cluster.target_rate_bps = CcSaturateInt32(bitrate);
    cluster.target_duration_us = int64_t{cluster_duration_ms_} * 1000;
    cluster.target_probe_count = cluster_probe_count_;
    clusters.push_back(cluster);
  }
  time_last_probing_ms_ = now_ms;
  if (probe_further) {
    state_ = kWaitingForProbingResult;
    min_bitrate_to_probe_further_ = last_requested * 70 / 100;
  } else {
    state_ = kProbingDone;
    min_bitrate_to_probe_further_ = 0;
  }
  return clusters;
}

std::vector<ProbeClusterRequest> NBRProbeController::SetBitrates(
    int64_t min_bitrate_bps,
    int64_t start_bitrate_bps,
    int64_t max_bitrate_bps,
    int64_t now_ms) {
  if (start_bitrate_bps > 0) {
    start_bitrate_ = start_bitrate_bps;
    estimated_bitrate_ = start_bitrate_bps;
  } else if (start_bitrate_ == 0) {
    start_bitrate_ = min_bitrate_bps;
  }
  const int64_t old_max = max_bitrate_;
  max_bitrate_ = max_bitrate_bps;
  switch (state_) {
    case kProbingDone:
      if (estimated_bitrate_ != 0 && estimated_bitrate_ < max_bitrate_bps &&
          old_max < max_bitrate_bps)
        return InitiateProbing(now_ms, {max_bitrate_bps}, false);
      break;
    case kNotProbed:
      return InitiateProbing(now_ms, {3 * start_bitrate_, 6 * start_bitrate_},
                             true);
    case kWaitingForProbingResult:
      break;
  }
  return {};
}

std::vector<ProbeClusterRequest> NBRProbeController::SetEstimatedBitrate(
    int64_t bitrate_bps,
    int64_t now_ms) {
  std::vector<ProbeClusterRequest> clusters;
  if (state_ == kWaitingForProbingResult) {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "Measured bitrate: " << bitrate_bps
        << ", Minimum to probe further: " << min_bitrate_to_probe_further_;
    if (min_bitrate_to_probe_further_ != 0 &&
        bitrate_bps > min_bitrate_to_probe_further_) {
      clusters = InitiateProbing(now_ms, {2 * bitrate_bps}, true);
      RTC_LOG_M(LM_NETWORK, LS_INFO) << "Measured bitrate: " << bitrate_bps
                                     << ", can probe further MinimumThresh: "
                                     << min_bitrate_to_probe_further_;
    }
  }
  if (static_cast<double>(bitrate_bps) <
      0.66 * static_cast<double>(estimated_bitrate_)) {
    time_of_last_large_drop_ms_ = now_ms;
    bitrate_before_last_large_drop_ = estimated_bitrate_;
  }
  estimated_bitrate_ = bitrate_bps;
  return clusters;
}

std::vector<ProbeClusterRequest> NBRProbeController::RequestProbe(
    int64_t now_ms) {
  if (state_ != kProbingDone || now_ms - last_drop_probe_ms_ <= 5000 ||
      now_ms - time_of_last_large_drop_ms_ >= 5000)
    return {};
  const int32_t suggested = CcTruncateToInt32(
      0.85 * static_cast<double>(bitrate_before_last_large_drop_));
  const int32_t min_expected =
      CcTruncateToInt32(0.95 * static_cast<double>(suggested));
  if (estimated_bitrate_ < min_expected) {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "Detected big bandwidth drop, start probing.";
    last_drop_probe_ms_ = now_ms;
    return InitiateProbing(now_ms, {suggested}, false);
  }
  return {};
}

std::vector<ProbeClusterRequest> NBRProbeController::Process(int64_t now_ms) {
  if (now_ms - time_last_probing_ms_ > 1000 &&
      state_ == kWaitingForProbingResult) {
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "kWaitingForProbingResult: timeout";
    state_ = kProbingDone;
    min_bitrate_to_probe_further_ = 0;
  }
  return {};
}

}  // namespace nbr
