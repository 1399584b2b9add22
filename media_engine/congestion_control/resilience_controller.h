// The per-sub-pipeline resilience controller that the bitrate allocator
// drives: it reports a BwaAllocationRequest before each allocation and turns
// an allocated total into encoder, retransmission and FEC rates. Backed by
// the transport side's ResilienceStrategy of the sub-pipeline.
#ifndef MEDIA_ENGINE_CONGESTION_CONTROL_RESILIENCE_CONTROLLER_H_
#define MEDIA_ENGINE_CONGESTION_CONTROL_RESILIENCE_CONTROLLER_H_

#include <array>
#include <cstdint>
#include <memory>

#include "media_engine/congestion_control/bwa_strategy.h"
#include "media_engine/congestion_control/cc_types.h"

namespace nbr {

class NbrClock;
class NBRSessionObserver;
class ReportBlockStatistics;

// The per-media parameters of a resilience controller. The defaults are the
// built-in default set.
struct ResilienceParameterSet {
  uint8_t strategy_mode = 0;
  uint8_t calibration_switch = 0;
  uint8_t statistics_switch = 0;
  uint8_t minimum_limit_switch = 1;
  uint8_t maximum_limit_switch = 1;
  float payload_ratio = 1.0f;
  int32_t rate_window_ms = 300;
  float rtx_budget_ratio = 5.0f;
  // Audio proactive resend (audio set only): switch, fractions and values.
  uint8_t proactive_resend = 0;
  std::array<float, 4> fractions = {0.1f, 0.25f, 0.55f, 1.0f};
  std::array<int32_t, 4> values = {400, 100, 400, 280};
  float factor1 = 0.04f;
  float factor2 = 0.04f;
  int32_t resend_delay_ms = 500;
  int32_t resend_count = 10;
  float loss_increase = 0.05f;
  float recover_probability = 0.995f;
  int32_t media_packets = 10;
};

class ResilienceController {
 public:
  virtual ~ResilienceController() = default;
  virtual void Update(const LinkQualityReport& link_quality,
                      int32_t target_bitrate_bps,
                      int64_t now_ms) = 0;
  // Fills the entry's encoder rate, remainder, flag, second budget, counts,
  // FEC settings and layer fields from its total.
  virtual void MediaRateFor(BwaAllocation& allocation) = 0;
  virtual void SetParameters(const ResilienceParameterSet& parameters) = 0;
  virtual ResilienceParameterSet GetParameters() const = 0;
  virtual void SetStatisticsSource(
      std::shared_ptr<ReportBlockStatistics> statistics) = 0;
  virtual BwaAllocationRequest GetAllocationRequest(int64_t now_ms) = 0;
  virtual void SetRateCalibration(bool enabled) = 0;
  virtual void SetSubPipelineId(uint32_t id) = 0;
  virtual void SetHold(bool hold) = 0;
  virtual std::array<uint32_t, 7> GetStatistics() const = 0;
};

// Modes 1 to 4 select the transport side's resilience strategy kinds (1
// screen, 2 video, 3 audio, 4 loss model), any other mode the kind of mode 2.
// The controller drives that strategy with the sub-pipeline's `observer`;
// null (logged) without an observer. `clock` serves the loss-model kind's
// bound queries, which take no time argument; null means the steady clock.
// It must outlive the controller.
std::unique_ptr<ResilienceController> CreateResilienceController(
    int mode,
    std::shared_ptr<NBRSessionObserver> observer,
    NbrClock* clock);
std::unique_ptr<ResilienceController> CreateResilienceController(
    int mode,
    std::shared_ptr<NBRSessionObserver> observer);

}  // namespace nbr

#endif  // MEDIA_ENGINE_CONGESTION_CONTROL_RESILIENCE_CONTROLLER_H_
