// A simulated three-layer simulcast sender for the simulcast quality
// analysis: on a virtual clock a pre-analysis node in a pipeline runs the
// analysis once per captured frame, and each layer's encoder channel
// "encodes" at its current frame rate with an encode time proportional to
// its pixels x the CPU load of a trace. Every encoded frame goes to the
// channel's overuse frame detector and to the statistics' encode times, as
// the encode node does; the detectors' verdicts drive the analysis.
//
// With `whole_node` the node itself runs, playing, with its bitrate, codec
// and simulcast quality analyses on every frame; traces then also give the
// network's target bitrate, the receivers' demand mask, the receiver count
// and an encoder error, and the layer parameter (1019) and simulcast
// fallback (3009) messages are taken from the node's message manager.
#ifndef TESTS_TOOLS_SIMULCAST_QUALITY_SIM_SIMULCAST_QUALITY_SIM_H_
#define TESTS_TOOLS_SIMULCAST_QUALITY_SIM_SIMULCAST_QUALITY_SIM_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/rtc/clock.h"
#include "media_engine/context/nbr_encoder_config.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/framework/nbr_pipeline.h"

namespace nbr {

class NBRSimulcastQualityAnalysis;
class NBRVideoPreAnalysisNode;
class ScopedEncoderFactoryOverride;

namespace simulcast_quality_sim {

// From `start_ms` on (until the next step).
struct LoadStep {
  int64_t start_ms = 0;
  int32_t cpu_load_percent = 0;
};

// 40 -> 120 -> 40 % load, 60 s steps.
std::vector<LoadStep> CpuTrace();

// A value of a trace from `start_ms` on (until the next step): a target
// bitrate in bps, a demand mask (-1: the default demand) or a receiver
// count.
struct ValueStep {
  int64_t start_ms = 0;
  int32_t value = 0;
};

// 3 -> 0.6 -> 1.5 Mbit/s, 30 s steps.
std::vector<ValueStep> BandwidthTrace();
// Demand masks 0b111 -> 0b011 -> 0b100 -> -1, 30 s steps.
std::vector<ValueStep> DemandTrace();
// One receiver, three from 30 s on.
std::vector<ValueStep> ReceiverTrace();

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

  // The node with its bitrate, codec and simulcast quality analyses.
  bool whole_node = false;
  // Whole node only; an empty trace leaves its value alone (target 0,
  // demand -1, no receivers).
  std::vector<ValueStep> bandwidth;
  std::vector<ValueStep> demand;
  std::vector<ValueStep> receivers;
  // One encoder error on `encoder_error_layer` at this time (-1: none).
  int64_t encoder_error_ms = -1;
  int32_t encoder_error_layer = 0;

  SimConfig();
};

// A media engine message of the node, with its time and integer fields.
struct SimMessage {
  int64_t time_ms = 0;
  int32_t type = 0;
  // 1019: layer, target, max, min. 3009: mask, width, height, code.
  int32_t a = 0;
  int32_t b = 0;
  int32_t c = 0;
  int32_t d = 0;
};

// One row a second.
struct SimSecond {
  int64_t second = 0;
  int32_t cpu_load_percent = 0;
  int32_t perf_mask = 0;
  std::vector<int32_t> framerates;
  std::vector<int32_t> encode_usage;
  std::vector<int32_t> encode_ms;
  // Whole node: the trace values, the bitrate analysis' layer bits, and per
  // layer the target and allocated bitrate, the active flag, the encoder
  // choice and its temporal layers; the messages of that second.
  int32_t target_bps = 0;
  int32_t demand = -1;
  int32_t demand_in_force = 0;
  int32_t receivers = 0;
  uint32_t layer_bits = 0;
  std::vector<int32_t> targets;
  std::vector<int32_t> allocated;
  std::vector<bool> active;
  std::vector<std::string> encoders;
  std::vector<int32_t> temporal_layers;
  int32_t layer_params_messages = 0;
  std::vector<int32_t> fallback_codes;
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
  // Whole node: the messages, the layers sent (active and in the perf mask)
  // when they change, frames with no layer sent while a layer is demanded
  // and the target is above 0, and frames whose sent layers' allocations
  // sum above the target.
  std::vector<SimMessage> messages;
  std::vector<MaskChange> sent_changes;
  int64_t frames_without_demanded = 0;
  int64_t frames_above_target = 0;
  // Layer 0's encoder before and after the encoder error.
  std::string encoder_before_error;
  std::string encoder_after_error;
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
  // The analysis run on its own (null with `whole_node`).
  NBRSimulcastQualityAnalysis* analysis() { return analysis_.get(); }
  NBRVideoPreAnalysisNode* node() { return node_; }
  NBRVideoSendSubpipelineContext* send();
  NBRSubPipelineStatistics* statistics();
  int32_t LoadAt(int64_t time_ms) const;
  // The first mask change at or after `time_ms`, or null.
  const MaskChange* FirstChangeAfter(int64_t time_ms) const;
  // The first change of the layers sent at or after `time_ms`, or null.
  const MaskChange* FirstSentChangeAfter(int64_t time_ms) const;
  // The layers sent now: active and in the perf-active mask.
  uint32_t SentLayers();

  // The time the last analysis call took (steady clock, ns).
  int64_t last_analysis_ns() const { return last_analysis_ns_; }

 private:
  class MessageTap : public NBRMessageHandler {
   public:
    explicit MessageTap(SimulcastSim* sim) : sim_(sim) {}
    int32_t on_message(const NBRMessage& message) override;

   private:
    SimulcastSim* const sim_;
  };
  class Sink : public NBRNode {
   public:
    int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override;
  };

  void ApplyTraces(int64_t now);
  void Analyse();
  void Record(const NBRMessage& message);

  SimConfig config_;
  std::unique_ptr<ScopedEncoderFactoryOverride> factory_;
  rtc::SimulatedClock clock_;
  int64_t start_ms_;
  NBRGlobalContext context_{0};
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  std::unique_ptr<NBRPipeline> pipeline_;
  NBRVideoPreAnalysisNode* node_ = nullptr;
  Sink sink_;
  MessageTap tap_{this};
  std::unique_ptr<NBRSimulcastQualityAnalysis> analysis_;
  bool error_sent_ = false;
  uint32_t last_sent_ = 0;
  int32_t second_params_ = 0;
  std::vector<int32_t> second_codes_;
  // Per channel: the capture-to-encode frame-rate accumulator.
  std::vector<double> credit_;
  std::vector<int32_t> last_encode_ms_;
  int64_t frame_index_ = 0;
  int32_t last_mask_ = 0;
  int64_t last_analysis_ns_ = 0;
  SimResult result_;
};

SimResult RunSim(const SimConfig& config);

// "t=12s cpu=120 mask=0b011 fps=24/24/19 usage=48/36/0 enc=16/4/0", with
// the whole node's values after it.
std::string FormatSecond(const SimSecond& second);
// "0b011".
std::string MaskText(int32_t mask);

}  // namespace simulcast_quality_sim
}  // namespace nbr

#endif  // TESTS_TOOLS_SIMULCAST_QUALITY_SIM_SIMULCAST_QUALITY_SIM_H_
