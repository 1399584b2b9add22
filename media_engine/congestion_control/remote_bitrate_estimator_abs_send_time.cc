#include "media_engine/congestion_control/remote_bitrate_estimator_abs_send_time.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "base/rtc/logging.h"

namespace nbr {

namespace remote_bitrate_estimator_abs_send_time {

constexpr double kTimestampToMs = 1000.0 / static_cast<double>(1 << 26);

OveruseEstimatorOptions ReceiveSideOptions() {
  OveruseEstimatorOptions options;
  options.initial_slope = 0.015625;
  options.initial_offset = 0;
  options.initial_e[0][0] = 100;
  options.initial_e[0][1] = 0;
  options.initial_e[1][0] = 0;
  options.initial_e[1][1] = 0.1;
  options.initial_process_noise[0] = 1e-13;
  options.initial_process_noise[1] = 0.001;
  options.initial_avg_noise = 0;
  options.initial_var_noise = 50;
  return options;
}

// Sums of a cluster under construction.
struct ClusterSums {
  float send_delta_ms = 0.0f;
  float receive_delta_ms = 0.0f;
  uint64_t size = 0;
  int32_t count = 0;
  int32_t deltas_above_1ms = 0;
};

void AddCluster(const ClusterSums& sums,
                std::vector<AbsSendTimeCluster>* clusters) {
  if (sums.count < RemoteBitrateEstimatorAbsSendTime::kMinClusterSize ||
      sums.send_delta_ms <= 0.0f || sums.receive_delta_ms <= 0.0f) {
    return;
  }
  AbsSendTimeCluster cluster;
  cluster.mean_send_delta_ms = sums.send_delta_ms / sums.count;
  cluster.mean_receive_delta_ms = sums.receive_delta_ms / sums.count;
  cluster.mean_size = sums.size / static_cast<uint64_t>(sums.count);
  cluster.count = sums.count;
  cluster.deltas_above_1ms = sums.deltas_above_1ms;
  clusters->push_back(cluster);
}

}  // namespace remote_bitrate_estimator_abs_send_time

RemoteBitrateEstimatorAbsSendTime::RemoteBitrateEstimatorAbsSendTime(
    RemoteBitrateObserver* observer,
    std::shared_ptr<NbrClock> clock)
    : clock_(std::move(clock)),
      observer_(observer),
      incoming_bitrate_(1000, false, 8000.0f) {
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "RemoteBitrateEstimatorAbsSendTime: Instantiating.";
}

RemoteBitrateEstimatorAbsSendTime::~RemoteBitrateEstimatorAbsSendTime() =
    default;

int64_t RemoteBitrateEstimatorAbsSendTime::NowMs() const {
  return clock_->NowNs() / 1000000;
}

void RemoteBitrateEstimatorAbsSendTime::IncomingPacket(
    int64_t arrival_time_ms,
    uint64_t payload_size,
    const RtpHeaderRecord& header) {
  if (!header.has_abs_send_time) {
    RTC_LOG_M(LM_NETWORK, LS_INFO)
        << "RemoteBitrateEstimatorAbsSendTimeImpl: Incoming packet is missing "
           "absolute send time extension!";
    return;
  }
  IncomingPacketInfo(arrival_time_ms, header.abs_send_time, payload_size,
                     header.ssrc);
}

void RemoteBitrateEstimatorAbsSendTime::IncomingPacketInfo(
    int64_t arrival_time_ms,
    uint32_t send_time_24bits,
    uint64_t payload_size,
    uint32_t ssrc) {
  if (incoming_bitrate_.Rate(arrival_time_ms).has_value()) {
    incoming_bitrate_initialized_ = true;
  } else if (incoming_bitrate_initialized_) {
    incoming_bitrate_.Reset();
    incoming_bitrate_initialized_ = false;
  }
  incoming_bitrate_.Update(static_cast<int64_t>(payload_size), arrival_time_ms);

  const int64_t now_ms = NowMs();
  if (first_packet_time_ms_ == -1)
    first_packet_time_ms_ = now_ms;

  std::vector<uint32_t> ssrcs;
  int64_t bitrate = 0;
  bool valid = false;
  {
    rtc::CritScope scope(&lock_);
    TimeoutStreams(now_ms);
    streams_[ssrc] = now_ms;
    if (!inter_arrival_)
      ResetDelayChainLocked();

    const uint32_t timestamp = send_time_24bits << 8;
    bool update_estimate = false;
    if (payload_size >= kMinProbePacketSize &&
        (!remote_rate_.ValidEstimate() ||
         now_ms - first_packet_time_ms_ <= kInitialProbingMs)) {
      const int64_t send_time_ms = static_cast<int64_t>(
          static_cast<double>(timestamp) *
          remote_bitrate_estimator_abs_send_time::kTimestampToMs);
      if (total_probes_received_ <= kMaxLoggedProbes) {
        int64_t send_delta_ms = -1;
        int64_t receive_delta_ms = -1;
        if (!probes_.empty()) {
          send_delta_ms = send_time_ms - probes_.back().send_time_ms;
          receive_delta_ms = arrival_time_ms - probes_.back().receive_time_ms;
        }
        RTC_LOG_M(LM_NETWORK, LS_INFO)
            << "Probe packet received: send time=" << send_time_ms
            << " ms, recv time=" << arrival_time_ms
            << " ms, send delta=" << send_delta_ms
            << " ms, recv delta=" << receive_delta_ms << " ms.";
      }
      AbsSendTimeProbe probe;
      probe.send_time_ms = send_time_ms;
      probe.receive_time_ms = arrival_time_ms;
      probe.payload_size = payload_size;
      probes_.push_back(probe);
      ++total_probes_received_;
      update_estimate = ProcessClusters(now_ms);
    }

    int64_t timestamp_delta = 0;
    int64_t arrival_delta_ms = 0;
    int32_t size_delta = 0;
    if (inter_arrival_->ComputeDeltas(timestamp, arrival_time_ms, now_ms,
                                      payload_size, &timestamp_delta,
                                      &arrival_delta_ms, &size_delta, false) &&
        timestamp_delta > 0) {
      const double send_delta_ms =
          static_cast<double>(timestamp_delta) *
          remote_bitrate_estimator_abs_send_time::kTimestampToMs;
      estimator_->Update(arrival_delta_ms, send_delta_ms, size_delta,
                         detector_.State());
      detector_.Detect(estimator_->offset(), send_delta_ms,
                       estimator_->num_of_deltas(), arrival_time_ms);
    }

    const std::optional<int64_t> incoming_rate =
        incoming_bitrate_.Rate(arrival_time_ms);
    if (!update_estimate) {
      const int64_t interval_us = remote_rate_.FeedbackInterval();
      const int64_t interval_ms = interval_us >= 0 ? (interval_us + 500) / 1000
                                                   : (interval_us - 500) / 1000;
      if (last_update_ms_ == -1 || now_ms - last_update_ms_ > interval_ms) {
        update_estimate = true;
      } else if (detector_.State() == kDelayOverusing && incoming_rate &&
                 remote_rate_.TimeToReduceFurther(now_ms * 1000,
                                                  *incoming_rate)) {
        update_estimate = true;
      }
    }
    if (!update_estimate)
      return;

    RateControlSignal signal;
    signal.state = detector_.State();
    if (incoming_rate)
      signal.throughput = *incoming_rate;
    bitrate = remote_rate_.Update(signal, now_ms * 1000);
    valid = remote_rate_.ValidEstimate();
    for (const auto& stream : streams_)
      ssrcs.push_back(stream.first);
  }
  if (!valid)
    return;
  last_update_ms_ = now_ms;
  if (observer_) {
    observer_->OnReceiveBitrateChanged(
        ssrcs, static_cast<uint32_t>(std::clamp<int64_t>(
                   bitrate, 0, std::numeric_limits<uint32_t>::max())));
  }
}

void RemoteBitrateEstimatorAbsSendTime::TimeoutStreams(int64_t now_ms) {
  for (auto it = streams_.begin(); it != streams_.end();) {
    if (now_ms - it->second > kStreamTimeoutMs)
      it = streams_.erase(it);
    else
      ++it;
  }
  if (streams_.empty())
    ResetDelayChainLocked();
}

void RemoteBitrateEstimatorAbsSendTime::ResetDelayChainLocked() {
  inter_arrival_ = std::make_unique<InterArrival>(
      InterArrival::kGroupLengthTicks, InterArrival::kMsPerTick, true);
  estimator_ = std::make_unique<OveruseEstimator>(
      remote_bitrate_estimator_abs_send_time::ReceiveSideOptions());
  ++delay_chain_generation_;
}

std::vector<AbsSendTimeCluster>
RemoteBitrateEstimatorAbsSendTime::ComputeClusters(
    const std::list<AbsSendTimeProbe>& probes) {
  std::vector<AbsSendTimeCluster> clusters;
  remote_bitrate_estimator_abs_send_time::ClusterSums current;
  int64_t prev_send_ms = -1;
  int64_t prev_receive_ms = -1;
  bool first = true;
  for (const AbsSendTimeProbe& probe : probes) {
    if (!first) {
      const int32_t send_delta =
          static_cast<int32_t>(probe.send_time_ms - prev_send_ms);
      const int32_t receive_delta =
          static_cast<int32_t>(probe.receive_time_ms - prev_receive_ms);
      if (send_delta >= 1 && receive_delta >= 1)
        ++current.deltas_above_1ms;
      if (current.count > 0 &&
          std::fabs(static_cast<float>(send_delta) -
                    current.send_delta_ms / current.count) >= 2.5f) {
        remote_bitrate_estimator_abs_send_time::AddCluster(current, &clusters);
        current = remote_bitrate_estimator_abs_send_time::ClusterSums();
      }
      current.send_delta_ms += static_cast<float>(send_delta);
      current.receive_delta_ms += static_cast<float>(receive_delta);
      current.size += probe.payload_size;
      ++current.count;
    }
    first = false;
    prev_send_ms = probe.send_time_ms;
    prev_receive_ms = probe.receive_time_ms;
  }
  remote_bitrate_estimator_abs_send_time::AddCluster(current, &clusters);
  return clusters;
}

const AbsSendTimeCluster* RemoteBitrateEstimatorAbsSendTime::FindBestProbe(
    const std::vector<AbsSendTimeCluster>& clusters) {
  const AbsSendTimeCluster* best = nullptr;
  int32_t highest = 0;
  for (const AbsSendTimeCluster& cluster : clusters) {
    if (cluster.mean_send_delta_ms == 0.0f ||
        cluster.mean_receive_delta_ms == 0.0f) {
      continue;
    }
    if (cluster.mean_receive_delta_ms - cluster.mean_send_delta_ms <= 2.0f &&
        cluster.mean_send_delta_ms - cluster.mean_receive_delta_ms <= 5.0f &&
        cluster.deltas_above_1ms > cluster.count / 2) {
      const int32_t probe_bitrate =
          std::min(cluster.SendBitrateBps(), cluster.ReceiveBitrateBps());
      if (probe_bitrate > highest) {
        highest = probe_bitrate;
        best = &cluster;
      }
    } else {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << "Probe failed, sent at " << cluster.SendBitrateBps()
          << " bps, received at " << cluster.ReceiveBitrateBps()
          << " bps. Mean send delta: " << cluster.mean_send_delta_ms
          << " ms, mean recv delta: " << cluster.mean_receive_delta_ms
          << " ms, num probes: " << cluster.count;
      break;
    }
  }
  return best;
}

bool RemoteBitrateEstimatorAbsSendTime::ProcessClusters(int64_t now_ms) {
  const std::vector<AbsSendTimeCluster> clusters = ComputeClusters(probes_);
  if (clusters.empty()) {
    if (probes_.size() >= kMaxProbes)
      probes_.pop_front();
    return false;
  }
  const AbsSendTimeCluster* best = FindBestProbe(clusters);
  if (best) {
    const int32_t probe_bitrate =
        std::min(best->SendBitrateBps(), best->ReceiveBitrateBps());
    if (IsBitrateImproving(probe_bitrate)) {
      RTC_LOG_M(LM_NETWORK, LS_INFO)
          << "Probe successful, sent at " << best->SendBitrateBps()
          << " bps, received at " << best->ReceiveBitrateBps()
          << " bps. Mean send delta: " << best->mean_send_delta_ms
          << " ms, mean recv delta: " << best->mean_receive_delta_ms
          << " ms, num probes: " << best->count;
      remote_rate_.SetEstimate(probe_bitrate, now_ms * 1000);
      return true;
    }
  }
  if (clusters.size() >= kExpectedClusters)
    probes_.clear();
  return false;
}

bool RemoteBitrateEstimatorAbsSendTime::IsBitrateImproving(
    int64_t bitrate) const {
  const bool initial = bitrate > 0 && !remote_rate_.ValidEstimate();
  const bool increase =
      remote_rate_.ValidEstimate() && bitrate > remote_rate_.LatestEstimate();
  return initial || increase;
}

bool RemoteBitrateEstimatorAbsSendTime::ValidEstimate() const {
  rtc::CritScope scope(&lock_);
  return remote_rate_.ValidEstimate();
}

int64_t RemoteBitrateEstimatorAbsSendTime::LatestEstimate() const {
  rtc::CritScope scope(&lock_);
  return remote_rate_.LatestEstimate();
}

size_t RemoteBitrateEstimatorAbsSendTime::StreamCount() const {
  rtc::CritScope scope(&lock_);
  return streams_.size();
}

size_t RemoteBitrateEstimatorAbsSendTime::StoredProbes() const {
  rtc::CritScope scope(&lock_);
  return probes_.size();
}

int32_t RemoteBitrateEstimatorAbsSendTime::delay_chain_generation() const {
  rtc::CritScope scope(&lock_);
  return delay_chain_generation_;
}

}  // namespace nbr
