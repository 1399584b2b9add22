/*
 * Loss estimators of one received stream that tolerate reordering and
 * retransmission:
 * - ResidualLossEstimator: the share of packets still missing once the
 *   round-trip-based wait for their retransmission has passed.
 * - SequenceLossWindow: the loss percentage of the last sequence numbers
 *   that are old enough not to be reordered any more (own lock).
 * - TimeWindowLossEstimator: the loss percentage of the packets older than
 *   the round-trip-based wait within a time window.
 * The residual and time-window estimators have no lock: one node feeds
 * each, readers take the stored result.
 */
#ifndef MEDIA_ENGINE_ESTIMATORS_RESIDUAL_LOSS_ESTIMATOR_H_
#define MEDIA_ENGINE_ESTIMATORS_RESIDUAL_LOSS_ESTIMATOR_H_

#include <stdint.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "base/media/nbr_clock.h"
#include "media_engine/estimators/bucket_histogram.h"

namespace nbr {

class ResidualLossEstimator {
 public:
  static constexpr int32_t kSlots = 500;

  void Insert(uint32_t seq,
              uint32_t rtp_timestamp,
              int64_t now_ms,
              int32_t clock_rate_khz);
  void UpdateWait(int64_t rtt_ms, int32_t min_wait_ms);
  float GetLossRate() const { return loss_rate_; }
  double wait_ms() const { return wait_ms_; }

 private:
  struct Slot {
    uint32_t rtp_timestamp = 0;
    uint32_t seq = 0;
  };
  void ResetSlots();
  void Evaluate(int64_t now);

  bool empty_ = true;
  std::array<Slot, kSlots> slots_{};
  int32_t oldest_index_ = 0;
  int32_t newest_index_ = 0;
  int32_t clock_rate_khz_ = 90;
  uint32_t window_ticks_ = 270000;
  int64_t last_evaluation_ms_ = -1;
  int64_t last_insert_ms_ = -1;
  double wait_ms_ = 100.0;
  float loss_rate_ = 0;
  int32_t min_wait_ms_ = 0;
};

class SequenceLossWindow {
 public:
  // `clock` is read by GetLossPercent; null reads the platform's steady
  // clock.
  SequenceLossWindow(uint16_t window_packets,
                     int32_t min_wait_packets,
                     std::shared_ptr<NbrClock> clock = nullptr);

  void Insert(uint16_t seq, int64_t now_ms);
  uint8_t GetLossPercent();
  // The former name of GetLossPercent.
  uint8_t LossPercent() { return GetLossPercent(); }

 private:
  struct Slot {
    uint16_t seq = 0;
    int64_t arrival_ms = 0;
  };
  void ResetLocked();

  std::recursive_mutex mutex_;
  std::array<Slot, 512> slots_{};
  uint16_t newest_seq_ = 0;
  uint16_t window_packets_;
  int32_t min_wait_packets_;
  int64_t last_reorder_ms_ = 0;
  BucketHistogram reorder_histogram_{60, 128};
  uint16_t newest_index_ = 0;
  uint16_t covered_ = 0;
  uint8_t loss_percent_ = 0;
  std::shared_ptr<NbrClock> clock_;
};
using NBRReceiveLossWindow = SequenceLossWindow;

class TimeWindowLossEstimator {
 public:
  TimeWindowLossEstimator(int64_t update_interval_ms = 500,
                          int64_t base_window_ms = 1000);

  void Update(int64_t rtt_ms,
              uint16_t seq,
              uint32_t rtp_timestamp,
              int32_t clock_rate_khz,
              int64_t now_ms);

  int64_t update_interval_ms;
  int64_t base_window_ms;
  int64_t last_update_ms = 0;
  std::map<uint16_t, uint32_t, bool (*)(uint16_t, uint16_t)> packets;
  uint16_t expected_packets = 0;
  int32_t loss_percent = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_ESTIMATORS_RESIDUAL_LOSS_ESTIMATOR_H_
