// A simulated three-layer simulcast sender for the simulcast quality
// analysis: on a virtual clock a pre-analysis node in a pipeline runs the
// analysis once per captured frame, and each layer's encoder channel
// "encodes" at its current frame rate with an encode time proportional to
// its pixels x the CPU load of a trace. Every encoded frame goes to the
// channel's overuse frame detector and to the statistics' encode times, as
// the encode node does; the detectors' verdicts drive the analysis.
#ifndef TESTS_TOOLS_SIMULCAST_QUALITY_SIM_SIMULCAST_QUALITY_SIM_H_
#define TESTS_TOOLS_SIMULCAST_QUALITY_SIM_SIMULCAST_QUALITY_SIM_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/clock.h"
#include "media_engine/nbr_encoder_config.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_message_manager.h"
#include "media_engine/nbr_pipeline.h"

namespace nbr {

class NBRSimulcastQualityAnalysis;
class NBRVideoPreAnalysisNode;

namespace simulcast_quality_sim {

// From `start_ms` on (until the next step).
struct LoadStep {
  int64_t start_ms = 0;
  int32_t cpu_load_percent = 0;
};

// 40 -> 120 -> 40 % load, 60 s steps.
std::vector<LoadStep> CpuTrace();

struct SimConfig {
  // Smallest first: 320 x 180, 640 x 360, 1280 x 720, layer d on channel d.
  std::vector<EncoderConfig> layers;
  int32_t capture_fps = 30;
  int64_t duration_ms = 180000;
  std::vector<LoadStep> trace;
  // Encode time of a 1280 x 720 frame at 100 % load.
  double encode_ms_720p_full_load = 50.0;
  int32_t min_reactivation_interval_s = 5;
  // Check interval of the overuse detectors.
  int64_t check_interval_ms = 1000;

  SimConfig();
};

// One row a second.
struct SimSecond {
  int64_t second = 0;
  int32_t cpu_load_percent = 0;
  int32_t perf_mask = 0;
  std::vector<int32_t> framerates;
  std::vector<int32_t> encode_usage;
  std::vector<int32_t> encode_ms;
};

// A change of the perf-active mask.
struct MaskChange {
  int64_t time_ms = 0;
  int32_t mask = 0;
};

struct SimResult {
  std::vector<SimSecond> seconds;
  std::vector<MaskChange> mask_changes;
  int64_t frames = 0;
  // Frames analysed while the smallest layer was out of the mask.
  int64_t frames_without_smallest = 0;
  std::vector<std::string> adaptions;
};

class SimulcastSim {
 public:
  explicit SimulcastSim(const SimConfig& config);
  ~SimulcastSim();

  // One captured frame: the analysis, then the channels' encodes; advances
  // the virtual clock by one capture interval.
  void Frame();
  void Run();

  int64_t now_ms() const { return clock_.TimeInMilliseconds() - start_ms_; }
  const SimResult& result() const { return result_; }
  NBRSimulcastQualityAnalysis* analysis() { return analysis_.get(); }
  NBRVideoSendSubpipelineContext* send();
  NBRSubPipelineStatistics* statistics();
  int32_t LoadAt(int64_t time_ms) const;
  // The first mask change at or after `time_ms`, or null.
  const MaskChange* FirstChangeAfter(int64_t time_ms) const;

  // The time the last analysis call took (steady clock, ns).
  int64_t last_analysis_ns() const { return last_analysis_ns_; }

 private:
  SimConfig config_;
  rtc::SimulatedClock clock_;
  int64_t start_ms_;
  NBRGlobalContext context_{0};
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  std::unique_ptr<NBRPipeline> pipeline_;
  NBRVideoPreAnalysisNode* node_ = nullptr;
  std::unique_ptr<NBRSimulcastQualityAnalysis> analysis_;
  // Per channel: the capture-to-encode frame-rate accumulator.
  std::vector<double> credit_;
  std::vector<int32_t> last_encode_ms_;
  int64_t frame_index_ = 0;
  int32_t last_mask_ = 0;
  int64_t last_analysis_ns_ = 0;
  SimResult result_;
};

SimResult RunSim(const SimConfig& config);

// "t=12s cpu=120 mask=0b011 fps=24/24/19 usage=48/36/0 enc=16/4/0"
std::string FormatSecond(const SimSecond& second);

}  // namespace simulcast_quality_sim
}  // namespace nbr

#endif  // TESTS_TOOLS_SIMULCAST_QUALITY_SIM_SIMULCAST_QUALITY_SIM_H_
