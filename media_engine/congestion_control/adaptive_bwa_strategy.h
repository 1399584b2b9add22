// The allocation strategy that reads the network: the link-quality report of
// the last target record, the summary of the remote reports and the
// per-pipeline remote records. From them it derives a loss percentage,
// low- and very-low-capacity modes, a short congestion hold, the encoder
// budget shared among the sub-pipelines, a retransmission budget shared in
// proportion to the encoder rates and two FEC settings per sub-pipeline.
//
// Called only by the allocator under the controller's lock; the statistics
// objects take their own locks.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_ADAPTIVE_BWA_STRATEGY_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_ADAPTIVE_BWA_STRATEGY_H_

#include <cstdint>
#include <memory>
#include <vector>

#include "media_engine/congestion_control/bwa_strategy.h"

namespace nbr {

class AdaptiveBwaStrategy : public BwaStrategy {
 public:
  // Either statistics object may be null; what depends on it is skipped.
  AdaptiveBwaStrategy(
      std::shared_ptr<ReportBlockStatistics> report_block_statistics,
      std::shared_ptr<NetworkStatistics> network_statistics);

  // The log flag and texts are not used.
  BwaAllocationMap Allocate(const std::vector<BwaAllocationRequest>& requests,
                            int64_t now_ms,
                            bool log,
                            BwaLogTexts* log_texts) override;
  // True while the very-low-capacity mode is off.
  bool StrategyFlag() const override;
  void SetProportionalSwitch(uint8_t value) override;
  void SetCapacityCapSwitch(uint8_t value) override;

  bool low_capacity_mode() const { return low_capacity_mode_; }
  bool very_low_capacity_mode() const { return very_low_capacity_mode_; }
  uint8_t congestion_hold() const { return congestion_hold_; }
  uint8_t high_loss_counter() const { return high_loss_counter_; }

 private:
  std::shared_ptr<NetworkStatistics> network_statistics_;
  uint8_t low_capacity_counter_ = 0;
  uint8_t very_low_capacity_counter_ = 0;
  uint8_t congestion_counter_ = 0;
  uint8_t congestion_hold_ = 0;
  uint8_t high_loss_counter_ = 0;
  bool low_capacity_mode_ = false;
  bool very_low_capacity_mode_ = false;
  bool remote_report_flag_ = false;
  std::shared_ptr<ReportBlockStatistics> report_block_statistics_;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_ADAPTIVE_BWA_STRATEGY_H_
