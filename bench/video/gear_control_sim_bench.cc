// The gear analysis of one 1280x720 OpenH264 camera layer on a simulated
// encoder and virtual clock: the pre-analysis node runs the codec analysis
// and the gear adapter on every frame; the simulated encoder takes the
// layer's gear size and frame rate, spends an encode time proportional to
// pixels x CPU load and reports it to the layer's overuse detector and
// encode-time window. Prints, per trace, one row a second and a summary,
// then times the node's per-frame analyses with their heap allocations.
#include <benchmark/benchmark.h>

#include <stdio.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/rtc/clock.h"
#include "base/rtc/logging.h"
#include "bench/common/allocation_counter.h"
#include "media_engine/nbr_global_context.h"
#include "media_engine/nbr_message_manager.h"
#include "media_engine/nbr_pipeline.h"
#include "media_engine/nbr_video_frame.h"
#include "video/nbr_video_gear_analysis_adapter.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace {

using namespace nbr;  // NOLINT

constexpr int32_t kPipelineId = 40;

struct TraceStep {
  int64_t start_ms;
  int32_t bandwidth_bps;
  int32_t load_percent;
};

// Encode-time samples on the virtual clock.
class SimWindow : public NbrWindowedSamples {
 public:
  SimWindow(size_t capacity, rtc::Clock* clock)
      : NbrWindowedSamples(capacity), clock_(clock) {}
  int64_t NowMs() override { return clock_->TimeInMilliseconds(); }

 private:
  rtc::Clock* clock_;
};

// The pre-analysis node with the gear adapter on the node's clock.
class SimNode : public NBRVideoPreAnalysisNode {
 public:
  explicit SimNode(rtc::Clock* clock)
      : NBRVideoPreAnalysisNode(nullptr, VideoPreAnalysisParams(), clock),
        clock_(clock) {}

 protected:
  std::unique_ptr<NBRVideoAnalysisModule> MakeQualityAnalysis(
      NBRQualityAnalysisKind kind) override {
    if (kind == NBRQualityAnalysisKind::kGear)
      return std::make_unique<NBRVideoGearAnalysisAdapter>(this, clock_);
    return NBRVideoPreAnalysisNode::MakeQualityAnalysis(kind);
  }

 private:
  rtc::Clock* clock_;
};

class GearSim {
 public:
  GearSim() : clock_(int64_t{1000} * 1000000) {
    context_.add_video_send_pipeline(kPipelineId, 1, 1);
    description_.pipeline_id = kPipelineId;
    description_.pipeline_type = 7;
    pipeline_ = std::make_unique<NBRPipeline>(&registry_, &context_, "gear",
                                              &manager_, &description_);
    auto node = std::make_unique<SimNode>(&clock_);
    node_ = node.get();
    pipeline_->add_node(std::move(node));
    NBRVideoSettings& config = context_.video_settings();
    config.QualityMode = 3;
    config.AdjustingByBR = 1;
    send_ = context_.find_video_send_subpipeline_context(kPipelineId);
    stats_ = context_.find_sub_pipeline_statistics(kPipelineId);
    stats_->windows[0] = std::make_unique<SimWindow>(150, &clock_);
    EncoderConfig layer;
    layer.width = 1280;
    layer.height = 720;
    layer.max_bitrate = 2000000;
    layer.frame_rate = 15;
    send_->cfg_enc_params = {layer};
    send_->working_enc_params = {layer};
    send_->encode_engine_cfg_index_map = {0};
    send_->layer_configs = {EncodeLayerConfig{1280, 720, 15}};
    OveruseDetectorOptions options;
    send_->overuse_detectors[0].Configure(options);
    send_->overuse_detectors[0].SetTargetFramerate(15);
    send_->send_side_target.encoder_rate_bps = 3000000;
    node_->set_state(kReady);
    node_->set_state(kPlaying);
  }
  ~GearSim() { pipeline_.reset(); }

  // One captured frame at the layer's current frame rate; returns its
  // interval in ms.
  int64_t Frame(int32_t bandwidth_bps, int32_t load_percent) {
    send_->send_side_target.encoder_rate_bps =
        static_cast<uint32_t>(bandwidth_bps);
    const EncodeLayerConfig& state = send_->layer_configs[0];
    const int32_t fps = state.frame_rate > 0 ? state.frame_rate : 15;
    const int64_t interval_ms = 1000 / fps;
    std::unique_ptr<NBRBuffer> frame = NBRVideoFrame::CreateI420(1280, 720);
    node_->on_push(nullptr, frame);
    // The encoder: 20 ms for 720p at 40 % load, linear in pixels and load.
    const double pixels = static_cast<double>(state.width) * state.height;
    const int32_t encode_ms = static_cast<int32_t>(
        20.0 * pixels / (1280.0 * 720.0) * load_percent / 40.0);
    const int64_t now_us = clock_.TimeInMicroseconds();
    NBROveruseFrameDetector& detector = send_->overuse_detectors[0];
    detector.FrameCaptured(now_us);
    EncodeFrameResult result;
    result.timestamp_us = now_us;
    result.encode_duration_ms = encode_ms;
    result.width = state.width;
    result.height = state.height;
    detector.FrameEncoded(result);
    stats_->windows[0]->Add(encode_ms);
    last_encode_ms_ = encode_ms;
    clock_.AdvanceTimeMilliseconds(interval_ms);
    return interval_ms;
  }

  int64_t now_ms() { return clock_.TimeInMilliseconds(); }
  const EncodeLayerConfig& state() const { return send_->layer_configs[0]; }
  const std::string& history() const { return stats_->gear_history_text; }
  int32_t last_encode_ms() const { return last_encode_ms_; }
  SimNode* node() { return node_; }

 private:
  rtc::SimulatedClock clock_;
  NBRGlobalContext context_{0};
  NBRMessageManager manager_;
  NBRNodeFactoryRegistry registry_;
  NBRPipelineDescription description_;
  std::unique_ptr<NBRPipeline> pipeline_;
  SimNode* node_ = nullptr;
  NBRVideoSendSubpipelineContext* send_ = nullptr;
  NBRSubPipelineStatistics* stats_ = nullptr;
  int32_t last_encode_ms_ = 0;
};

void RunTrace(const char* name,
              const std::vector<TraceStep>& trace,
              int64_t duration_ms) {
  GearSim sim;
  const int64_t start = sim.now_ms();
  printf("== %s (1280x720@15 OpenH264, 2 Mbit/s max, quality algorithm Gear)\n",
         name);
  int64_t next_row = 0;
  std::string last_history;
  int changes = 0;
  std::vector<std::pair<int64_t, std::string>> change_log;
  while (sim.now_ms() - start < duration_ms) {
    const int64_t t = sim.now_ms() - start;
    size_t step = 0;
    while (step + 1 < trace.size() && trace[step + 1].start_ms <= t)
      ++step;
    sim.Frame(trace[step].bandwidth_bps, trace[step].load_percent);
    if (sim.history() != last_history) {
      last_history = sim.history();
      ++changes;
      change_log.emplace_back(t, last_history);
    }
    if (t >= next_row) {
      printf(
          "  t=%3llds bw=%4d kbit/s load=%3d%% layer=%dx%d@%d enc=%dms "
          "gear=%s\n",
          static_cast<long long>(t / 1000), trace[step].bandwidth_bps / 1000,
          trace[step].load_percent, sim.state().width, sim.state().height,
          sim.state().frame_rate, sim.last_encode_ms(),
          last_history.empty() ? "-" : last_history.c_str());
      next_row += 1000;
    }
  }
  printf("  summary: %d gear changes in %lld s\n", changes,
         static_cast<long long>(duration_ms / 1000));
  for (size_t i = 1; i < trace.size(); ++i) {
    const int64_t at = trace[i].start_ms;
    const std::pair<int64_t, std::string>* first = nullptr;
    for (const auto& entry : change_log) {
      if (entry.first >= at) {
        first = &entry;
        break;
      }
    }
    if (first != nullptr &&
        (i + 1 == trace.size() || first->first < trace[i + 1].start_ms)) {
      printf("    change at %llds: first gear after %lld ms: %s\n",
             static_cast<long long>(at / 1000),
             static_cast<long long>(first->first - at), first->second.c_str());
    } else {
      printf("    change at %llds: no gear change\n",
             static_cast<long long>(at / 1000));
    }
  }
}

void PrintTraces() {
  printf(
      "Anchors: initial gears at 1.6, 1.4, 1.2, 1.0, 0.8, 0.6, 0.4, 0.2 "
      "Mbit/s; a bitrate upgrade only 200 kbit/s above the gear; a bitrate "
      "downgrade at 80 %% of the gear's bitrate.\n");
  RunTrace("bandwidth 3 -> 0.6 -> 1.5 Mbit/s",
           {{0, 3000000, 40}, {30000, 600000, 40}, {60000, 1500000, 40}},
           90000);
  RunTrace("CPU load 40 -> 120 -> 40 %",
           {{0, 1500000, 40}, {30000, 1500000, 120}, {60000, 1500000, 40}},
           90000);
  RunTrace("both",
           {{0, 3000000, 40}, {30000, 600000, 120}, {60000, 1500000, 40}},
           90000);
}

// Cost of the node's analyses (codec analysis and gear adapter) per frame.
void BM_GearNodeFrame(benchmark::State& state) {
  GearSim sim;
  for (int i = 0; i < 100; ++i)
    sim.Frame(1500000, 40);
  const uint64_t allocations_before = vexo_bench::HeapAllocations();
  int64_t frames = 0;
  for (auto _ : state) {
    sim.Frame((frames / 300) % 2 ? 800000 : 1500000, 40);
    ++frames;
  }
  const uint64_t allocations =
      vexo_bench::HeapAllocations() - allocations_before;
  // The simulated capture's own frame allocations, counted apart.
  const uint64_t frame_before = vexo_bench::HeapAllocations();
  { auto frame = NBRVideoFrame::CreateI420(1280, 720); }
  const uint64_t per_capture = vexo_bench::HeapAllocations() - frame_before;
  state.counters["allocs_per_frame"] =
      static_cast<double>(allocations) /
          static_cast<double>(frames > 0 ? frames : 1) -
      static_cast<double>(per_capture);
}
BENCHMARK(BM_GearNodeFrame);

}  // namespace

int main(int argc, char** argv) {
  rtc::LogMessage::SetMinLogSeverity(rtc::LS_NONE);
  PrintTraces();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
