// Measures a path instead of carrying media over it: keeps the link busy with
// RTP padding packets, asks its own probe controller for probe clusters in
// cycles, estimates each cycle's result, derives loss, round-trip time and
// jitter from the feedback and every two seconds condenses them into a score
// from 1 (good) to 5 (bad), 0 meaning no score.
//
// No lock: the send-side controller serialises its calls. The score observer
// and the padding sender run synchronously on the caller's thread.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NETWORK_DETECTOR_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NETWORK_DETECTOR_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "media_engine/congestion_control/cc_types.h"
#include "media_engine/congestion_control/congestion_control_config.h"
#include "media_engine/congestion_control/nbr_probe_bitrate_estimator.h"
#include "media_engine/congestion_control/nbr_probe_controller.h"
#include "media_engine/framework/nbr_buffer.h"

namespace nbr {

class NetworkDetector {
 public:
  // (id, bandwidth kbps, loss, rtt ms, jitter ms, score)
  using ScoreObserver =
      std::function<void(uint32_t, int32_t, float, int32_t, int32_t, int32_t)>;
  // (id, SSRC, padding packet: an RTP packet buffer of kind 5)
  using PaddingSender =
      std::function<void(uint32_t, uint32_t, std::unique_ptr<NBRBuffer>)>;

  explicit NetworkDetector(const NetworkControllerConfig& config);
  ~NetworkDetector();

  void SetPaddingIdentity(uint32_t id,
                          uint32_t ssrc,
                          uint8_t payload_type,
                          int64_t time_ms);
  CcUpdate DetectorTick(int64_t now_ms);
  void SetScoreObserver(ScoreObserver observer) {
    score_observer_ = std::move(observer);
  }
  void SetPaddingSender(PaddingSender sender) {
    padding_sender_ = std::move(sender);
  }
  std::vector<ProbeClusterRequest> UpdateProbing(CcTime now);
  CcUpdate OnFeedback(const FeedbackReport& report);

  int32_t base_rate() const { return base_rate_; }
  int32_t max_rate() const { return max_rate_; }
  int32_t probe_start() const { return probe_start_; }
  int32_t probe_result() const { return probe_result_; }
  float loss() const { return loss_; }
  int32_t rtt_ms() const { return rtt_ms_; }
  int32_t jitter_ms() const { return jitter_ms_; }
  bool probing() const { return probing_; }
  uint16_t padding_sequence_number() const { return padding_sequence_number_; }
  // Test seam: the loss and rtt the next score reads.
  void SetLinkStatsForTesting(float loss, int32_t rtt_ms, int64_t time_ms) {
    loss_ = loss;
    rtt_ms_ = rtt_ms;
    link_stats_time_ms_ = time_ms;
  }
  void SetProbeResultForTesting(int32_t result, int64_t time_ms) {
    probe_result_ = result;
    probe_result_time_ms_ = time_ms;
  }

 private:
  struct LinkStatsSample {
    int32_t packets = 0;
    int32_t received = 0;
    int32_t rtt_ms = 0;
    int32_t jitter_ms = 0;
    int64_t time_ms = 0;
  };

  void SendPaddingPacket(int32_t length, int64_t now_ms);
  void UpdateLinkStats(const FeedbackReport& report);
  void RefreshLinkStats(int64_t time_ms);
  void DropOldestSample();

  std::unique_ptr<NBRProbeController> probe_controller_;
  std::unique_ptr<NBRProbeBitrateEstimator> probe_estimator_;
  bool has_config_ = false;
  NetworkControllerConfig config_;
  int32_t base_rate_ = 5000000;
  int32_t floor_rate_ = 200000;
  int32_t max_rate_ = 5000000;
  int32_t probe_start_ = 5000000 / 12;
  std::deque<LinkStatsSample> link_samples_;
  int32_t sample_packets_ = 0;
  int32_t sample_received_ = 0;
  float loss_ = 0;
  int32_t rtt_ms_ = 1;
  int32_t probe_result_ = 0;
  int32_t jitter_ms_ = 0;
  std::vector<std::pair<uint8_t, int32_t>> padding_extensions_;
  int64_t score_time_ms_ = 0;
  int64_t probe_cycle_start_ms_ = 0;
  int64_t timestamp_base_ms_ = 0;
  int64_t last_padding_time_ms_ = 0;
  uint16_t padding_sequence_number_ = 0;
  uint32_t padding_id_ = 0;
  uint32_t padding_ssrc_ = 0;
  uint8_t padding_payload_type_ = 0;
  ScoreObserver score_observer_;
  PaddingSender padding_sender_;
  int64_t probe_result_time_ms_ = 0;
  int64_t link_stats_time_ms_ = 0;
  bool probing_ = false;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NETWORK_DETECTOR_H_
