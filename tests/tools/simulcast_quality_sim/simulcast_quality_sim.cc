#include "tests/tools/simulcast_quality_sim/simulcast_quality_sim.h"

#include <algorithm>
#include <chrono>
#include <sstream>

#include "media_engine/nbr_video_frame.h"
#include "video/nbr_simulcast_quality_analysis.h"
#include "video/nbr_video_pre_analysis_node.h"

namespace nbr {
namespace simulcast_quality_sim {

namespace {

constexpr int32_t kPipelineId = 77;

EncoderConfig MakeLayer(int32_t w, int32_t h, int32_t bps, int32_t channel) {
  EncoderConfig c;
  c.width = w;
  c.height = h;
  c.max_bitrate = bps;
  c.frame_rate = 30;
  c.layer_id = channel;
  return c;
}

// Encode-time samples on the simulation's clock.
class VirtualSamples : public NbrWindowedSamples {
 public:
  VirtualSamples(size_t capacity, const rtc::Clock* clock)
      : NbrWindowedSamples(capacity), clock_(clock) {}
  int64_t NowMs() override { return clock_->TimeInMilliseconds(); }

 private:
  const rtc::Clock* clock_;
};

}  // namespace

std::vector<LoadStep> CpuTrace() {
  return {{0, 40}, {60000, 120}, {120000, 40}};
}

SimConfig::SimConfig()
    : layers{MakeLayer(320, 180, 300000, 0), MakeLayer(640, 360, 800000, 1),
             MakeLayer(1280, 720, 2000000, 2)},
      trace(CpuTrace()) {}

SimulcastSim::SimulcastSim(const SimConfig& config)
    : config_(config),
      clock_(int64_t{1000000} * 1000),
      start_ms_(clock_.TimeInMilliseconds()) {
  const int32_t n = static_cast<int32_t>(config_.layers.size());
  context_.add_video_send_pipeline(kPipelineId, n, n);
  description_.pipeline_id = kPipelineId;
  description_.pipeline_type = 7;
  pipeline_ = std::make_unique<NBRPipeline>(&registry_, &context_, "vpa",
                                            &manager_, &description_);
  auto node = std::make_unique<NBRVideoPreAnalysisNode>(
      nullptr, VideoPreAnalysisParams(), &clock_);
  node_ = node.get();
  pipeline_->add_node(std::move(node));

  NBRVideoSendSubpipelineContext* s = send();
  s->working_enc_params = config_.layers;
  s->cfg_enc_params = config_.layers;
  s->layer_configs.resize(config_.layers.size());
  s->encode_engine_cfg_index_map.clear();
  for (int32_t d = 0; d < n; ++d) {
    const EncoderConfig& layer = config_.layers[static_cast<size_t>(d)];
    s->encode_engine_cfg_index_map.push_back(d);
    EncodeLayerConfig& state = s->layer_configs[static_cast<size_t>(d)];
    state.width = layer.width;
    state.height = layer.height;
    state.frame_rate = layer.frame_rate;
  }
  for (auto& samples : statistics()->encode_times)
    samples = std::make_unique<VirtualSamples>(150, &clock_);

  NBRVideoSettings& settings = context_.video_settings();
  OveruseDetectorOptions options;
  options.check_interval_ms = config_.check_interval_ms;
  settings.overuse_detector_options = options;
  settings.min_reactivation_interval_s = config_.min_reactivation_interval_s;

  analysis_ = std::make_unique<NBRSimulcastQualityAnalysis>(node_, &clock_);
  analysis_->Init(config_.layers);
  credit_.assign(config_.layers.size(), 0.0);
  last_encode_ms_.assign(config_.layers.size(), 0);
  last_mask_ = s->perf_active_streams.load();
}

SimulcastSim::~SimulcastSim() {
  analysis_.reset();
  pipeline_.reset();
}

NBRVideoSendSubpipelineContext* SimulcastSim::send() {
  return context_.find_video_send_subpipeline_context(kPipelineId);
}

NBRSubPipelineStatistics* SimulcastSim::statistics() {
  return context_.find_sub_pipeline_statistics(kPipelineId);
}

int32_t SimulcastSim::LoadAt(int64_t time_ms) const {
  int32_t load = 0;
  for (const LoadStep& step : config_.trace) {
    if (step.start_ms <= time_ms)
      load = step.cpu_load_percent;
  }
  return load;
}

const MaskChange* SimulcastSim::FirstChangeAfter(int64_t time_ms) const {
  for (const MaskChange& change : result_.mask_changes) {
    if (change.time_ms >= time_ms)
      return &change;
  }
  return nullptr;
}

void SimulcastSim::Frame() {
  static const std::unique_ptr<NBRVideoFrame> kFrame =
      NBRVideoFrame::CreateI420(16, 16);
  const int64_t now = now_ms();
  const int32_t load = LoadAt(now);
  NBRVideoSendSubpipelineContext* s = send();
  NBRSubPipelineStatistics* stats = statistics();

  const auto begin = std::chrono::steady_clock::now();
  analysis_->AnalyzeAndProcess(kFrame.get());
  last_analysis_ns_ = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now() - begin)
                          .count();

  const int32_t mask = s->perf_active_streams.load();
  if (mask != last_mask_) {
    result_.mask_changes.push_back({now, mask});
    last_mask_ = mask;
  }
  ++result_.frames;
  if ((mask & 1) == 0)
    ++result_.frames_without_smallest;
  {
    std::lock_guard<std::mutex> lock(stats->text_mutex);
    if (!stats->last_adaption_text.empty() &&
        (result_.adaptions.empty() ||
         result_.adaptions.back() != stats->last_adaption_text)) {
      result_.adaptions.push_back(stats->last_adaption_text);
    }
  }

  // The channels encode at their own frame rates.
  const int64_t now_us = clock_.TimeInMicroseconds();
  for (size_t c = 0; c < config_.layers.size(); ++c) {
    const EncodeLayerConfig& state = s->layer_configs[c];
    const bool on = ((mask >> c) & 1) != 0 && state.active;
    if (!on) {
      credit_[c] = 0.0;
      last_encode_ms_[c] = 0;
      continue;
    }
    credit_[c] += static_cast<double>(state.frame_rate) / config_.capture_fps;
    if (credit_[c] < 1.0)
      continue;
    credit_[c] -= 1.0;
    const double pixels =
        static_cast<double>(config_.layers[c].width) * config_.layers[c].height;
    const int32_t encode_ms =
        std::max(1, static_cast<int32_t>(config_.encode_ms_720p_full_load *
                                         pixels / 921600.0 * load / 100.0));
    EncodeFrameResult encoded;
    encoded.timestamp_us = now_us;
    encoded.encode_duration_ms = encode_ms;
    encoded.width = config_.layers[c].width;
    encoded.height = config_.layers[c].height;
    s->overuse_detectors[c].FrameCaptured(now_us);
    s->overuse_detectors[c].FrameEncoded(encoded);
    stats->AddEncodeTime(c, encode_ms);
    last_encode_ms_[c] = encode_ms;
  }

  ++frame_index_;
  if (frame_index_ % config_.capture_fps == 0) {
    SimSecond row;
    row.second = now / 1000;
    row.cpu_load_percent = load;
    row.perf_mask = mask;
    for (size_t c = 0; c < config_.layers.size(); ++c) {
      row.framerates.push_back(s->layer_configs[c].frame_rate);
      row.encode_usage.push_back(stats->encode_usage[c].load());
      row.encode_ms.push_back(last_encode_ms_[c]);
    }
    result_.seconds.push_back(row);
  }
  clock_.AdvanceTimeMicroseconds(1000000 / config_.capture_fps);
}

void SimulcastSim::Run() {
  while (now_ms() < config_.duration_ms)
    Frame();
}

SimResult RunSim(const SimConfig& config) {
  SimulcastSim sim(config);
  sim.Run();
  return sim.result();
}

std::string FormatSecond(const SimSecond& second) {
  std::ostringstream out;
  out << "t=" << second.second << "s cpu=" << second.cpu_load_percent
      << " mask=0b";
  for (int bit = 2; bit >= 0; --bit)
    out << ((second.perf_mask >> bit) & 1);
  const auto join = [&out](const std::vector<int32_t>& values) {
    for (size_t i = 0; i < values.size(); ++i)
      out << (i ? "/" : "") << values[i];
  };
  out << " fps=";
  join(second.framerates);
  out << " usage=";
  join(second.encode_usage);
  out << " enc=";
  join(second.encode_ms);
  return out.str();
}

}  // namespace simulcast_quality_sim
}  // namespace nbr
