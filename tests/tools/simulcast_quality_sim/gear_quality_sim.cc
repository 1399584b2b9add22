#include "tests/tools/simulcast_quality_sim/gear_quality_sim.h"

#include <utility>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {
namespace gear_quality_sim {

namespace {

constexpr int32_t kGearPipelineId = 40;

// Encode-time samples on the virtual clock.
class GearSimWindow : public NbrWindowedSamples {
 public:
  GearSimWindow(size_t capacity, rtc::Clock* clock)
      : NbrWindowedSamples(capacity), clock_(clock) {}
  int64_t NowMs() override { return clock_->TimeInMilliseconds(); }

 private:
  rtc::Clock* clock_;
};

}  // namespace

std::vector<GearTraceStep> GearBandwidthTrace() {
  return {{0, 3000000, 40}, {30000, 600000, 40}, {60000, 1500000, 40}};
}

std::vector<GearTraceStep> GearCpuTrace() {
  return {{0, 1500000, 40}, {30000, 1500000, 120}, {60000, 1500000, 40}};
}

GearSim::GearSim()
    : clock_(int64_t{1000} * 1000000), start_ms_(clock_.TimeInMilliseconds()) {
  context_.add_video_send_pipeline(kGearPipelineId, 1, 1);
  description_.pipeline_id = kGearPipelineId;
  description_.pipeline_type = 7;
  pipeline_ = std::make_unique<NBRPipeline>(&registry_, &context_, "gear",
                                            &manager_, &description_);
  auto node = std::make_unique<NBRVideoPreAnalysisNode>(
      nullptr, VideoPreAnalysisParams(), &clock_);
  node_ = node.get();
  pipeline_->add_node(std::move(node));
  NBRVideoSettings& config = context_.video_settings();
  config.QualityMode = 3;
  config.AdjustingByBR = 1;
  send_ = context_.find_video_send_subpipeline_context(kGearPipelineId);
  stats_ = context_.find_sub_pipeline_statistics(kGearPipelineId);
  stats_->windows[0] = std::make_unique<GearSimWindow>(150, &clock_);
  EncoderConfig layer;
  layer.width = 1280;
  layer.height = 720;
  layer.max_bitrate = 2000000;
  layer.frame_rate = 15;
  send_->cfg_enc_params = {layer};
  send_->working_enc_params = {layer};
  send_->encode_engine_cfg_index_map = {0};
  EncodeLayerConfig state;
  state.width = 1280;
  state.height = 720;
  state.frame_rate = 15;
  send_->layer_configs = {state};
  OveruseDetectorOptions options;
  send_->overuse_detectors[0].Configure(options);
  send_->overuse_detectors[0].SetTargetFramerate(15);
  send_->send_side_target.encoder_rate_bps = 3000000;
  node_->set_state(kReady);
  node_->set_state(kPlaying);
}

GearSim::~GearSim() {
  pipeline_.reset();
}

int64_t GearSim::now_ms() const {
  return clock_.TimeInMilliseconds() - start_ms_;
}

const EncodeLayerConfig& GearSim::state() const {
  return send_->layer_configs[0];
}

const std::string& GearSim::history() const {
  return stats_->gear_history_text;
}

void GearSim::Frame(int32_t bandwidth_bps, int32_t load_percent) {
  send_->send_side_target.encoder_rate_bps =
      static_cast<uint32_t>(bandwidth_bps);
  const EncodeLayerConfig& layer = state();
  const int32_t fps = layer.frame_rate > 0 ? layer.frame_rate : 15;
  const int64_t interval_ms = 1000 / fps;
  std::unique_ptr<NBRBuffer> frame = NBRVideoFrame::CreateI420(1280, 720);
  node_->on_push(nullptr, frame);
  // The encoder: 20 ms for 720p at 40 % load, linear in pixels and load.
  const double pixels = static_cast<double>(layer.width) * layer.height;
  const int32_t encode_ms = static_cast<int32_t>(
      20.0 * pixels / (1280.0 * 720.0) * load_percent / 40.0);
  const int64_t now_us = clock_.TimeInMicroseconds();
  NBROveruseFrameDetector& detector = send_->overuse_detectors[0];
  detector.FrameCaptured(now_us);
  EncodeFrameResult result;
  result.timestamp_us = now_us;
  result.encode_duration_ms = encode_ms;
  result.width = layer.width;
  result.height = layer.height;
  detector.FrameEncoded(result);
  stats_->windows[0]->Add(encode_ms);
  last_encode_ms_ = encode_ms;
  clock_.AdvanceTimeMilliseconds(interval_ms);
}

void GearSim::Run(const std::vector<GearTraceStep>& trace,
                  int64_t duration_ms) {
  const int64_t start = now_ms();
  int64_t next_second = 0;
  std::string last = history();
  while (now_ms() - start < duration_ms) {
    const int64_t t = now_ms() - start;
    size_t step = 0;
    while (step + 1 < trace.size() && trace[step + 1].start_ms <= t)
      ++step;
    Frame(trace[step].bandwidth_bps, trace[step].load_percent);
    if (history() != last) {
      last = history();
      changes_.push_back(
          {t, last, state().width, state().height, state().frame_rate});
    }
    if (t >= next_second) {
      seconds_.push_back(state());
      next_second += 1000;
    }
  }
}

const GearChange* GearSim::FirstChangeAfter(int64_t time_ms) const {
  for (const GearChange& change : changes_) {
    if (change.time_ms >= time_ms)
      return &change;
  }
  return nullptr;
}

}  // namespace gear_quality_sim
}  // namespace nbr
