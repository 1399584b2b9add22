// Receive-side bandwidth estimation over the absolute-send-time RTP header
// extension. Packets are grouped by send time (InterArrival); the group
// deltas drive the over-use estimator and detector, whose verdict and the
// measured incoming rate drive the AIMD rate controller. At the start of a
// stream (and whenever no estimate exists) large packets are taken as probes:
// runs of probes with similar send spacing form clusters whose send and
// receive rates can set the estimate at once. An SSRC silent for more than
// 2000 ms is forgotten; when none is left, the delay chain restarts.
//
// Threads: the receive-side node calls IncomingPacket from one task queue.
// One lock guards the streams, probes, delay chain and rate controller; the
// observer is called after it is released.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_REMOTE_BITRATE_ESTIMATOR_ABS_SEND_TIME_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_REMOTE_BITRATE_ESTIMATOR_ABS_SEND_TIME_H_

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <vector>

#include "base/media/nbr_clock.h"
#include "base/rtc/critical_section.h"
#include "base/rtc/rate_statistics.h"
#include "media_engine/congestion_control/aimd_rate_control.h"
#include "media_engine/congestion_control/inter_arrival.h"
#include "media_engine/congestion_control/overuse_estimator.h"
#include "media_engine/rtp_rtcp/nbr_net_rtp_packet.h"

namespace nbr {

// Told each reported estimate (bps) and the SSRCs, ascending, it covers.
class RemoteBitrateObserver {
 public:
  virtual void OnReceiveBitrateChanged(const std::vector<uint32_t>& ssrcs,
                                       uint32_t bitrate) = 0;

 protected:
  virtual ~RemoteBitrateObserver() = default;
};

struct AbsSendTimeProbe {
  int64_t send_time_ms = 0;
  int64_t receive_time_ms = 0;
  uint64_t payload_size = 0;
};

struct AbsSendTimeCluster {
  float mean_send_delta_ms = 0.0f;
  float mean_receive_delta_ms = 0.0f;
  uint64_t mean_size = 0;
  int32_t count = 0;
  int32_t deltas_above_1ms = 0;

  int32_t SendBitrateBps() const {
    return static_cast<int32_t>(static_cast<float>(mean_size) * 8000.0f /
                                mean_send_delta_ms);
  }
  int32_t ReceiveBitrateBps() const {
    return static_cast<int32_t>(static_cast<float>(mean_size) * 8000.0f /
                                mean_receive_delta_ms);
  }
};

class RemoteBitrateEstimatorAbsSendTime {
 public:
  static constexpr uint64_t kMinProbePacketSize = 201;
  static constexpr int64_t kInitialProbingMs = 1999;
  static constexpr uint64_t kMaxLoggedProbes = 14;
  static constexpr size_t kMaxProbes = 15;
  static constexpr int32_t kMinClusterSize = 4;
  static constexpr size_t kExpectedClusters = 3;
  static constexpr int64_t kStreamTimeoutMs = 2000;

  // `observer` and `clock` outlive the estimator.
  RemoteBitrateEstimatorAbsSendTime(RemoteBitrateObserver* observer,
                                    std::shared_ptr<NbrClock> clock);
  ~RemoteBitrateEstimatorAbsSendTime();
  RemoteBitrateEstimatorAbsSendTime(const RemoteBitrateEstimatorAbsSendTime&) =
      delete;
  RemoteBitrateEstimatorAbsSendTime& operator=(
      const RemoteBitrateEstimatorAbsSendTime&) = delete;

  // Packets without the absolute-send-time extension are logged and
  // ignored. `payload_size` is the whole RTP packet size.
  void IncomingPacket(int64_t arrival_time_ms,
                      uint64_t payload_size,
                      const RtpHeaderRecord& header);

  // The clusters of a probe list, in the order of their probes.
  static std::vector<AbsSendTimeCluster> ComputeClusters(
      const std::list<AbsSendTimeProbe>& probes);
  // The first valid cluster with the highest probe rate, searching up to
  // the first invalid one; null when none.
  static const AbsSendTimeCluster* FindBestProbe(
      const std::vector<AbsSendTimeCluster>& clusters);

  // State, for statistics and tests.
  bool ValidEstimate() const;
  int64_t LatestEstimate() const;
  size_t StreamCount() const;
  size_t StoredProbes() const;
  // How many times the delay chain was (re)created.
  int32_t delay_chain_generation() const;

 private:
  void IncomingPacketInfo(int64_t arrival_time_ms,
                          uint32_t send_time_24bits,
                          uint64_t payload_size,
                          uint32_t ssrc);
  // The next three run with lock_ held.
  void TimeoutStreams(int64_t now_ms);
  void ResetDelayChainLocked();
  // True when the estimate was updated from a probe.
  bool ProcessClusters(int64_t now_ms);
  bool IsBitrateImproving(int64_t bitrate) const;
  int64_t NowMs() const;

  const std::shared_ptr<NbrClock> clock_;
  RemoteBitrateObserver* const observer_;
  std::unique_ptr<InterArrival> inter_arrival_;
  std::unique_ptr<OveruseEstimator> estimator_;
  OveruseThresholdDetector detector_;
  rtc::RateStatistics incoming_bitrate_;
  bool incoming_bitrate_initialized_ = false;
  std::list<AbsSendTimeProbe> probes_;
  uint64_t total_probes_received_ = 0;
  int64_t first_packet_time_ms_ = -1;
  int64_t last_update_ms_ = -1;
  rtc::CriticalSection lock_;
  std::map<uint32_t, int64_t> streams_;
  AimdRateController remote_rate_;
  int32_t delay_chain_generation_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_REMOTE_BITRATE_ESTIMATOR_ABS_SEND_TIME_H_
