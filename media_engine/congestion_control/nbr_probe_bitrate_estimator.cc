#include "media_engine/congestion_control/nbr_probe_bitrate_estimator.h"

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

NBRProbeBitrateEstimator::NBRProbeBitrateEstimator() = default;
NBRProbeBitrateEstimator::~NBRProbeBitrateEstimator() = default;

int32_t NBRProbeBitrateEstimator::HandleProbeAndEstimateBitrate(
    const SentPacketRecord& record) {
  const int32_t cluster_id = record.pacing_info.probe_cluster_id;
  for (auto it = clusters_.begin(); it != clusters_.end();) {
    if (it->second.last_receive_ms < record.arrival_time_ms - 1000)
      it = clusters_.erase(it);
    else
      ++it;
  }
  ProbeCluster& cluster = clusters_[cluster_id];
  if (cluster.last_sequence_number > 0 &&
      record.unwrapped_sequence_number != cluster.last_sequence_number + 1)
    cluster.in_order = false;
  cluster.last_sequence_number = record.unwrapped_sequence_number;

  const int32_t packet_bits = static_cast<int32_t>(record.payload_size) * 8;
  if (record.send_time_ms < cluster.first_send_ms)
    cluster.first_send_ms = record.send_time_ms;
  if (record.send_time_ms > cluster.last_send_ms) {
    cluster.last_send_ms = record.send_time_ms;
    cluster.size_last_send = packet_bits;
  }
  if (record.arrival_time_ms < cluster.first_receive_ms) {
    cluster.first_receive_ms = record.arrival_time_ms;
    cluster.size_first_receive = packet_bits;
  }
  if (record.arrival_time_ms > cluster.last_receive_ms)
    cluster.last_receive_ms = record.arrival_time_ms;
  cluster.size_total += packet_bits;
  cluster.probe_count += 1;

  const int32_t min_probes =
      record.pacing_info.probe_cluster_min_probes * 80 / 100;
  const int32_t min_bits =
      8 * static_cast<int32_t>(
              static_cast<float>(record.pacing_info.probe_cluster_min_octets) *
              min_octets_factor_ * 80.0f / 100.0f);
  if (cluster.probe_count < min_probes || cluster.size_total < min_bits) {
    RTC_LOG_M(LM_NETWORK, LS_DEBUG)
        << "Probing unsuccess, invalid min_probes"
        << " [clus_id: " << cluster_id
        << "] [clus_min_probes: " << cluster.probe_count << "] vs. "
        << " [min_probes: " << min_probes
        << "] [clus_total_size: " << cluster.size_total
        << " [min_bits: " << min_bits << "]";
    return -1;
  }

  const int64_t send_interval_ms = cluster.last_send_ms - cluster.first_send_ms;
  const int64_t receive_interval_ms =
      cluster.last_receive_ms - cluster.first_receive_ms;
  if (send_interval_ms <= 0 || send_interval_ms > 1000 ||
      receive_interval_ms <= 0 || receive_interval_ms > 1000) {
    RTC_LOG_M(LM_NETWORK, LS_DEBUG)
        << "Probing unsuccess, invalid snd/rcv interval"
        << " [clus_id: " << cluster_id << "] [tx_interval: " << send_interval_ms
        << " ms]"
        << " [rx_interval: " << receive_interval_ms << " ms]";
    if (receive_interval_ms == 0 && cluster.in_order) {
      RTC_LOG_M(LM_NETWORK, LS_WARNING)
          << "Probing refine due to receive in order! bandwidth="
          << kInOrderBurstBitrate;
      last_estimate_ = kInOrderBurstBitrate;
      return kInOrderBurstBitrate;
    }
    return -1;
  }

  const float send_size =
      static_cast<float>(cluster.size_total - cluster.size_last_send);
  const float receive_size =
      static_cast<float>(cluster.size_total - cluster.size_first_receive);
  const float send_bps =
      send_size / static_cast<float>(send_interval_ms) * 1000.0f;
  const float receive_bps =
      receive_size / static_cast<float>(receive_interval_ms) * 1000.0f;
  const float ratio = receive_bps / send_bps;
  if (ratio > kMaxValidRatio) {
    RTC_LOG_M(LM_NETWORK, LS_DEBUG)
        << "Probing unsuccess, rcv/snd ratio too high"
        << " [clus_id: " << cluster_id << "] [send: " << send_size << " bits / "
        << send_interval_ms << " ms = " << send_bps / 1000
        << " kb/s] [receive: " << receive_size << " bits / "
        << receive_interval_ms << " ms = " << receive_bps / 1000
        << " kb/s] [ratio: " << ratio << " > kMaxValidRatio (" << kMaxValidRatio
        << ")]";
    return -1;
  }
  RTC_LOG_M(LM_NETWORK, LS_DEBUG)
      << "Probing success"
      << " [clus_id: " << cluster_id << "] [send: " << send_size << " bits / "
      << send_interval_ms << " ms = " << send_bps / 1000
      << " kb/s] [receive: " << receive_size << " bits / "
      << receive_interval_ms << " ms = " << receive_bps / 1000 << " kb/s]";
  float result = std::min(receive_bps, send_bps);
  if (receive_bps < 0.9f * send_bps)
    result = 0.95f * receive_bps;
  last_estimate_ = CcTruncateToInt32(result);
  return *last_estimate_;
}

std::optional<int32_t>
NBRProbeBitrateEstimator::FetchAndResetLastEstimatedBitrate() {
  std::optional<int32_t> estimate = last_estimate_;
  last_estimate_.reset();
  return estimate;
}

}  // namespace nbr
