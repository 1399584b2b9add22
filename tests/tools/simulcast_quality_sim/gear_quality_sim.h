// A simulated one-layer camera sender for the gear analysis: one 1280x720
// OpenH264 layer with the quality algorithm "Gear" on a virtual clock. The
// pre-analysis node runs its codec analysis and gear adapter on every
// captured frame; the simulated encoder takes the layer's gear size and
// frame rate, spends an encode time proportional to pixels x CPU load and
// reports it to the layer's overuse detector and encode-time window, as
// the encode node does. Shared by the gear tests and the gear control
// benchmark.
#ifndef TESTS_TOOLS_SIMULCAST_QUALITY_SIM_GEAR_QUALITY_SIM_H_
#define TESTS_TOOLS_SIMULCAST_QUALITY_SIM_GEAR_QUALITY_SIM_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/clock.h"
#include "media_engine/context/nbr_encoder_config.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {

class NBRVideoPreAnalysisNode;

namespace gear_quality_sim {

struct GearTraceStep {
  int64_t start_ms = 0;
  int32_t bandwidth_bps = 0;
  int32_t load_percent = 0;
};

// 3 -> 0.6 -> 1.5 Mbit/s at 40 % load, 30 s steps.
std::vector<GearTraceStep> GearBandwidthTrace();
// 40 -> 120 -> 40 % load at 1.5 Mbit/s, 30 s steps.
std::vector<GearTraceStep> GearCpuTrace();

// A change of the gear history text.
struct GearChange {
  int64_t time_ms = 0;
  std::string history;
  int32_t width = 0;
  int32_t height = 0;
  int32_t frame_rate = 0;
};

class GearSim {
 public:
  GearSim();
  ~GearSim();

  // One captured frame at the layer's current frame rate under the given
  // target bitrate and load; advances the virtual clock by its interval.
  void Frame(int32_t bandwidth_bps, int32_t load_percent);
  // Runs `trace` (relative to the start) for `duration_ms`, recording the
  // changes of the history text and the layer state once a second.
  void Run(const std::vector<GearTraceStep>& trace, int64_t duration_ms);

  // Since the start.
  int64_t now_ms() const;
  const EncodeLayerConfig& state() const;
  const std::string& history() const;
  int32_t last_encode_ms() const { return last_encode_ms_; }
  const std::vector<GearChange>& changes() const { return changes_; }
  // The layer state at each whole second of Run.
  const std::vector<EncodeLayerConfig>& seconds() const { return seconds_; }
  // The first change at or after `time_ms`, or null.
  const GearChange* FirstChangeAfter(int64_t time_ms) const;

 private:
  rtc::SimulatedClock clock_;
  int64_t start_ms_;
  NBRGlobalContext context_{0};
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  std::unique_ptr<NBRPipeline> pipeline_;
  NBRVideoPreAnalysisNode* node_ = nullptr;
  NBRVideoSendSubpipelineContext* send_ = nullptr;
  NBRSubPipelineStatistics* stats_ = nullptr;
  int32_t last_encode_ms_ = 0;
  std::vector<GearChange> changes_;
  std::vector<EncodeLayerConfig> seconds_;
};

}  // namespace gear_quality_sim
}  // namespace nbr

#endif  // TESTS_TOOLS_SIMULCAST_QUALITY_SIM_GEAR_QUALITY_SIM_H_
