// The loss-model resilience strategy (kind 4): the smallest number of FEC
// packets for a group of media packets such that the whole group is rebuilt
// at the receiver with the target probability, assuming independent loss and
// counting the retransmission rounds that fit into the delay budget at the
// current round-trip time. Counts are memoised per (group value, loss
// percent, rounds) for the strategy's lifetime.
//
// Not thread-safe: the allocator serialises every call.
#ifndef MEDIA_ENGINE_NET_LOSS_MODEL_STRATEGY_H_
#define MEDIA_ENGINE_NET_LOSS_MODEL_STRATEGY_H_

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "media_engine/net/resilience_strategy.h"

namespace nbr {

// Probabilities of the binomial loss model for one loss probability q, with
// the recursive ones memoised.
class LossModelCache {
 public:
  explicit LossModelCache(float q) : q_(q) {}

  // Exactly k of n packets arrive.
  float Binomial(int n, int k) const;
  // Exactly k of n packets arrived after the first transmission and `rounds`
  // retransmission rounds.
  float Arrived(int n, int k, int rounds);
  // At least m of i FEC packets arrive (FEC packets are not retransmitted).
  float AtLeast(int i, int m) const;

 private:
  float q_;
  std::map<std::tuple<int, int, int>, float> probabilities_;
};

// C(n, k).
double LossModelChoose(int n, int k);

class LossModelResilienceStrategy : public ResilienceStrategy {
 public:
  static constexpr int kGroupValues = 25;
  static constexpr int kLossPercents = 101;
  static constexpr int kRounds = 21;

  // `clock` (null: the steady clock) serves the bound queries.
  LossModelResilienceStrategy(std::shared_ptr<NBRSessionObserver> observer,
                              NbrClock* clock);

  void Update(const NetworkStateSample& sample,
              uint32_t bitrate_bps,
              int64_t now_ms) override;
  uint32_t MinMediaBitrate() override;
  uint32_t MaxTotalBitrate() override;
  uint32_t MaxTotalFromState() override;

  // The FEC packet count for group size m, at most p FEC packets, loss
  // percent r and t retransmission rounds; memoised when in the table.
  int32_t FecCount(int m, int p, int r, int t, float q);

  int32_t smoothed_rtt_ms() const { return smoothed_rtt_ms_; }
  float model_smoothed_loss() const { return model_smoothed_loss_; }
  uint32_t smoothed_frame_value() const { return smoothed_frame_value_; }
  int32_t last_rounds() const { return last_rounds_; }
  int32_t last_group_size() const { return last_group_size_; }
  int32_t last_fec_count() const { return last_fec_count_; }

 private:
  int8_t& TableEntry(int p, int r, int t);
  // max(1.03 x retransmission + media, (overhead + 1.03) x min target).
  uint32_t RateBound();

  NbrClock* clock_;
  std::vector<int8_t> fec_count_table_;
  int32_t smoothed_rtt_ms_ = -1;
  float model_smoothed_loss_ = -1.0f;
  uint32_t smoothed_frame_value_ = 0;
  float retransmission_overhead_ = 0.0f;
  int32_t last_rounds_ = 0;
  int32_t last_group_size_ = 0;
  int32_t last_fec_count_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_NET_LOSS_MODEL_STRATEGY_H_
