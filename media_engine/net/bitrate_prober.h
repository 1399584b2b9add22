// Plans the probe bursts of the paced sender: requested probe clusters are
// kept first in, first out; the prober says when the next probe is due, which
// pacing info goes with it, how large a burst must at least be, and accounts
// each burst sent.
//
// No lock, thread or timer of its own: the paced sender calls every operation
// under its lock. Times are milliseconds of the paced sender's clock.
#ifndef MEDIA_ENGINE_NET_BITRATE_PROBER_H_
#define MEDIA_ENGINE_NET_BITRATE_PROBER_H_

#include <cstdint>
#include <deque>

#include "media_engine/congestion_control/cc_types.h"

namespace nbr {

class BitrateProber {
 public:
  enum ProbingState : int32_t {
    kDisabled = 0,
    kInactive = 1,
    kActive = 2,
    kSuspended = 3,
  };

  struct ProbeCluster {
    PacingInfo pacing_info;
    int32_t sent_probes = 0;
    int32_t sent_octets = 0;
    int64_t created_ms = 0;
    int64_t started_ms = -1;
  };

  BitrateProber();

  void SetEnabled(bool enable);
  bool IsProbing() const { return probing_state_ == kActive; }
  void OnIncomingPacket(uint64_t packet_size, int64_t now_ms);
  // `bitrate_bps` must be positive (the paced sender filters requests).
  void CreateProbeCluster(int32_t bitrate_bps,
                          int64_t now_ms,
                          const ProbeClusterRequest& request);
  // 0 when a probe is due now, -1 when there is none to send (or the due
  // probe is more than 3 ms late).
  int32_t TimeUntilNextProbe(int64_t now_ms);
  // Only while probing.
  PacingInfo CurrentCluster() const;
  int32_t RecommendedMinProbeSize() const;
  void ProbeSent(int64_t now_ms, int32_t octets);

  ProbingState probing_state() const { return probing_state_; }
  size_t cluster_count() const { return clusters_.size(); }
  int64_t next_probe_time_ms() const { return next_probe_time_ms_; }

 private:
  // Drops clusters older than the timeout; true when the list ran empty.
  bool ExpireClusters(int64_t now_ms);

  ProbingState probing_state_ = kDisabled;
  std::deque<ProbeCluster> clusters_;
  int64_t next_probe_time_ms_ = -1;
  int32_t next_cluster_id_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_BITRATE_PROBER_H_
