// The bitrate allocator of the send-side congestion controller. It keeps one
// resilience controller per sending sub-pipeline and, on every rate update,
// turns the network controller's target into one BwaAllocation per
// sub-pipeline through its strategy, then adds the pacer-driven calibration,
// the screen rate factor and the aggregate limits.
//
// Threads: runs on the controller's thread under the controller's lock; no
// lock of its own.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_NBR_NETWORK_BWA_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_NBR_NETWORK_BWA_H_

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "media_engine/congestion_control/bwa_strategy.h"
#include "media_engine/congestion_control/cc_types.h"
#include "media_engine/congestion_control/resilience_controller.h"

namespace nbr {

struct DesiredBwaConfig {
  ResilienceParameterSet audio_set;
  ResilienceParameterSet screen_set;
  ResilienceParameterSet video_set;
  uint8_t desired_bwa = 0;
  uint8_t proportional_switch = 0;
  uint8_t enable_rate_calibration = 0;
  uint8_t capacity_cap_switch = 0;
};

struct BwaLimits {
  CcTime at_time = kCcPlusInfinity;
  std::optional<uint32_t> minimum_total_bps;
  std::optional<uint32_t> maximum_total_bps;
  uint32_t reported_total_bps = 0;
  bool audio_only = false;
  bool strategy_flag = false;
};

// The parameter set of a sub-pipeline and the strategy mode taken from it.
struct ResilienceParameterChoice {
  ResilienceParameterSet set;
  int strategy_mode = 0;
  int raw_mode = 0;
};

ResilienceParameterChoice ResilienceParametersFor(
    const DesiredBwaConfig& config,
    int32_t media_type,
    std::optional<int32_t> content_type);

class NBRNetworkBwa {
 public:
  using ControllerFactory = std::function<std::unique_ptr<ResilienceController>(
      int mode,
      std::shared_ptr<NBRSessionObserver> observer)>;

  // `factory` makes the resilience controllers; CreateResilienceController
  // when empty.
  NBRNetworkBwa(const DesiredBwaConfig& config,
                std::shared_ptr<ReportBlockStatistics> report_block_statistics,
                std::shared_ptr<NetworkStatistics> network_statistics,
                ControllerFactory factory = nullptr);
  virtual ~NBRNetworkBwa();

  void Reconfigure(
      const DesiredBwaConfig& config,
      std::shared_ptr<ReportBlockStatistics> report_block_statistics,
      std::shared_ptr<NetworkStatistics> network_statistics);
  void AddSubPipeline(uint32_t id,
                      int32_t media_type,
                      std::shared_ptr<NBRSessionObserver> observer);
  void UpdateSubPipeline(uint32_t id,
                         int32_t media_type,
                         std::optional<int32_t> content_type,
                         std::shared_ptr<NBRSessionObserver> observer);
  bool RemoveSubPipeline(uint32_t id);
  void SetSubPipelineFlag(bool flag1, bool flag2, uint32_t id);
  // Seven statistics values of the controller and the calibration factor in
  // percent; zeros and 100 for an unknown id.
  std::pair<std::array<uint32_t, 7>, int32_t> GetSubPipelineState(
      uint32_t id) const;

  virtual BwaAllocationMap Update(const TargetRateRecord& target,
                                  int64_t now_ms);
  BwaLimits GetAllocLimits();

  BwaStrategy* strategy() { return strategy_.get(); }
  float calibration_factor() const { return calibration_factor_; }

 private:
  std::unique_ptr<ResilienceController> MakeController(
      uint32_t id,
      const ResilienceParameterChoice& choice,
      std::shared_ptr<NBRSessionObserver> observer);
  void Calibrate(int32_t pacer_queue_ms, BwaAllocationMap& result);
  void UpdateAllocLimits(int64_t now_ms, bool log);

  int64_t last_logged_time_ms_ = 0;
  TargetRateRecord last_logged_target_;
  float calibration_factor_ = 1.0f;
  BwaLimits limits_;
  DesiredBwaConfig config_;
  std::shared_ptr<ReportBlockStatistics> report_block_statistics_;
  std::unique_ptr<BwaStrategy> strategy_;
  std::map<uint32_t, std::unique_ptr<ResilienceController>>
      resilience_controller_map_;
  std::map<uint32_t, uint8_t> calibration_switches_;
  ControllerFactory factory_;
  bool limits_set_ = false;
};

std::unique_ptr<NBRNetworkBwa> CreateNBRNetworkBwa(
    const DesiredBwaConfig& config,
    std::shared_ptr<ReportBlockStatistics> report_block_statistics,
    std::shared_ptr<NetworkStatistics> network_statistics);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_NBR_NETWORK_BWA_H_
