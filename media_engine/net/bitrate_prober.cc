#include "media_engine/net/bitrate_prober.h"

#include <algorithm>

#include "base/rtc/logging.h"

namespace nbr {

namespace {

constexpr int64_t kProberClusterTimeoutMs = 5000;
constexpr int32_t kProberMinProbes = 5;
constexpr int64_t kProberMinDurationMs = 15;
constexpr uint64_t kProberMaxStartPacketSize = 200;
constexpr int64_t kProberMaxProbeDelayMs = 3;

}  // namespace

BitrateProber::BitrateProber() {
  SetEnabled(true);
}

void BitrateProber::SetEnabled(bool enable) {
  RTC_LOG_M(LM_NETWORK, LS_INFO) << "set probing switch: " << (enable ? 1 : 0);
  if (!enable) {
    clusters_.clear();
    probing_state_ = kDisabled;
    RTC_LOG_M(LM_NETWORK, LS_INFO) << "Bandwidth probing disabled";
    return;
  }
  if (probing_state_ == kDisabled)
    probing_state_ = kInactive;
}

bool BitrateProber::ExpireClusters(int64_t now_ms) {
  while (!clusters_.empty() &&
         now_ms - clusters_.front().created_ms > kProberClusterTimeoutMs) {
    clusters_.pop_front();
  }
  return clusters_.empty();
}

void BitrateProber::OnIncomingPacket(uint64_t packet_size, int64_t now_ms) {
  if (clusters_.empty())
    return;
  if (ExpireClusters(now_ms)) {
    probing_state_ = kSuspended;
    return;
  }
  const uint64_t threshold = std::min<uint64_t>(
      static_cast<uint64_t>(clusters_.front().pacing_info.probe_bitrate_bps /
                            4000),
      kProberMaxStartPacketSize);
  if (probing_state_ == kInactive && packet_size >= threshold) {
    next_probe_time_ms_ = -1;
    probing_state_ = kActive;
  }
}

void BitrateProber::CreateProbeCluster(int32_t bitrate_bps,
                                       int64_t now_ms,
                                       const ProbeClusterRequest& request) {
  if (probing_state_ == kDisabled)
    return;
  ExpireClusters(now_ms);

  ProbeCluster cluster;
  cluster.pacing_info.probe_bitrate_bps = bitrate_bps;
  cluster.pacing_info.probe_cluster_id = next_cluster_id_++;
  cluster.pacing_info.probe_cluster_min_probes =
      std::max(request.target_probe_count, kProberMinProbes);
  const int64_t us = request.target_duration_us;
  const int64_t duration_ms = us >= 0 ? (us + 500) / 1000 : (us - 500) / 1000;
  cluster.pacing_info.probe_cluster_min_octets =
      static_cast<int32_t>(int64_t{bitrate_bps} *
                           std::max(duration_ms, kProberMinDurationMs) / 8000);
  cluster.created_ms = now_ms;
  clusters_.push_back(cluster);
  RTC_LOG_M(LM_NETWORK, LS_INFO)
      << "Probe cluster (id/bitrate/min_bytes/min_pkts): ("
      << cluster.pacing_info.probe_cluster_id << "/" << bitrate_bps << "/"
      << cluster.pacing_info.probe_cluster_min_octets << "/"
      << cluster.pacing_info.probe_cluster_min_probes << ")";
  if (probing_state_ != kActive)
    probing_state_ = kInactive;
}

int32_t BitrateProber::TimeUntilNextProbe(int64_t now_ms) {
  if (probing_state_ != kActive || clusters_.empty())
    return -1;
  if (next_probe_time_ms_ < 0)
    return 0;
  const int32_t delay = static_cast<int32_t>(next_probe_time_ms_ - now_ms);
  if (delay < -kProberMaxProbeDelayMs)
    return -1;
  return std::max(delay, 0);
}

PacingInfo BitrateProber::CurrentCluster() const {
  return clusters_.empty() ? PacingInfo() : clusters_.front().pacing_info;
}

int32_t BitrateProber::RecommendedMinProbeSize() const {
  return clusters_.empty()
             ? 0
             : clusters_.front().pacing_info.probe_bitrate_bps / 4000;
}

void BitrateProber::ProbeSent(int64_t now_ms, int32_t octets) {
  if (probing_state_ != kActive || clusters_.empty())
    return;
  ProbeCluster& cluster = clusters_.front();
  if (cluster.sent_probes == 0)
    cluster.started_ms = now_ms;
  cluster.sent_octets += octets;
  cluster.sent_probes += 1;
  const int64_t bitrate = cluster.pacing_info.probe_bitrate_bps;
  next_probe_time_ms_ =
      cluster.started_ms +
      (int64_t{cluster.sent_octets} * 8000 + bitrate / 2) / bitrate;
  if (cluster.sent_octets >= cluster.pacing_info.probe_cluster_min_octets &&
      cluster.sent_probes >= cluster.pacing_info.probe_cluster_min_probes) {
    clusters_.pop_front();
    if (clusters_.empty())
      probing_state_ = kSuspended;
  }
}

}  // namespace nbr
