#include "tests/tools/video_quality_sim/video_quality_sim.h"

#include <math.h>

#include <algorithm>
#include <sstream>
#include <utility>

#include "base/rtc/clock.h"
#include "media_engine/context/nbr_global_context.h"
#include "media_engine/framework/nbr_message_manager.h"
#include "media_engine/framework/nbr_pipeline.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "video/nbr_video_pre_analysis_node.h"
#include "video/nbr_video_quality_analysis.h"
#include "video/nbr_video_screen_auto_analysis.h"

namespace nbr {
namespace video_quality_sim {

std::vector<TraceStep> BandwidthTrace() {
  return {{0, 2000000, 40}, {30000, 400000, 40}, {60000, 2000000, 40}};
}

std::vector<TraceStep> CpuTrace() {
  return {{0, 2000000, 40}, {30000, 2000000, 120}, {60000, 2000000, 40}};
}

std::vector<TraceStep> BothTrace() {
  return {{0, 2000000, 40}, {30000, 400000, 120}, {60000, 2000000, 40}};
}

std::vector<TraceStep> ScreenContentTrace() {
  return {{0, 2000000, 40, false, 0.6},
          {30000, 2000000, 40, true, 0.6},
          {60000, 2000000, 40, false, 0.6}};
}

std::vector<TraceStep> ScreenBitrateTrace() {
  return {{0, 1000000, 40, false, 0.5},
          {30000, 1000000, 40, false, 1.7},
          {60000, 1000000, 40, false, 0.5}};
}

LayerSim::LayerSim(const SimConfig& config)
    : config_(config),
      random_(config.seed),
      width_(config.max_width),
      height_(config.max_height),
      framerate_(config.max_framerate) {
  // The settings the quality analysis configures the layer's scaler with.
  QualityScalerSettings settings;
  settings.low_qp_threshold = 22;
  settings.high_qp_threshold = 35;
  settings.use_qp_smoother = true;
  settings.qp_smoother_high_tau_ms = 2000;
  settings.qp_smoother_low_tau_ms = 0;
  scaler_.Configure(settings);
  detector_.Configure(OveruseDetectorOptions());
  detector_.SetTargetFramerate(config.max_framerate);
  controller_ =
      std::make_unique<NBRVideoQualityControllerImpl>(config.mode, settings);
  controller_->BindScaler(&scaler_);
  result_.lowest_pixels = width_ * height_;
  result_.lowest_framerate = framerate_;
}

const TraceStep& LayerSim::StepAt(int64_t time_ms) const {
  const TraceStep* step = &config_.trace.front();
  for (const TraceStep& s : config_.trace) {
    if (s.start_ms <= time_ms)
      step = &s;
  }
  return *step;
}

const SimStep* LayerSim::FirstStepAfter(int64_t time_ms) const {
  for (const SimStep& step : result_.steps) {
    if (step.time_ms >= time_ms)
      return &step;
  }
  return nullptr;
}

int32_t LayerSim::EncodeQp(int32_t bandwidth_bps) {
  const double pixels = static_cast<double>(width_) * height_;
  const double bpp = bandwidth_bps / (std::max(framerate_, 1) * pixels);
  const double reference_bpp = 2000000.0 / (15.0 * 921600.0);
  std::uniform_int_distribution<int> noise(-1, 1);
  const double qp =
      config_.reference_qp - 6.0 * log2(bpp / reference_bpp) + noise(random_);
  return static_cast<int32_t>(std::clamp(qp, 10.0, 51.0));
}

void LayerSim::Frame() {
  const TraceStep& step = StepAt(now_ms_);
  const int64_t second = now_ms_ / 1000;
  if (second != current_.second || result_.frames == 0) {
    if (result_.frames > 0)
      result_.seconds.push_back(current_);
    current_ = SimSecond();
    current_.second = second;
  }

  // The frame-rate adaptation of the quality analysis: the detector's
  // verdict lowers or raises the wanted frame rate by the factor 0.8.
  const int verdict = detector_.Check(now_ms_);
  if (verdict == kAdaptDown) {
    ++current_.detector_down;
    wanted_framerate_ = std::max(static_cast<int32_t>(framerate_ * 0.8f), 4);
  } else if (verdict == kAdaptUp) {
    ++current_.detector_up;
    const int32_t raised = static_cast<int32_t>(ceil(framerate_ / 0.8f));
    if (raised > framerate_)
      wanted_framerate_ = std::min(raised, config_.max_framerate);
  }

  QualityControllerInput input;
  input.target_bitrate_bps = step.bandwidth_bps;
  input.width = width_;
  input.height = height_;
  input.framerate = framerate_;
  input.max_width = config_.max_width;
  input.max_height = config_.max_height;
  input.max_framerate = config_.max_framerate;
  input.max_bitrate_bps = config_.max_bitrate_bps;
  input.wanted_pixels = 7680LL * 7680LL;
  input.wanted_framerate = wanted_framerate_;
  input.min_pixels = 14400;
  input.min_framerate = 4;
  input.now_ms = now_ms_;
  const QualityControllerResult change = controller_->Update(input);
  if (change.any()) {
    const int32_t w = change.width.value_or(width_);
    const int32_t h = change.height.value_or(height_);
    const int32_t f = change.framerate.value_or(framerate_);
    if (w != width_ || h != height_ || f != framerate_) {
      width_ = w;
      height_ = h;
      framerate_ = std::max(f, 1);
      result_.steps.push_back({now_ms_, width_, height_, framerate_});
      result_.lowest_pixels = std::min(result_.lowest_pixels, width_ * height_);
      result_.lowest_framerate = std::min(result_.lowest_framerate, framerate_);
    }
  }

  // "Encode".
  const double pixels = static_cast<double>(width_) * height_;
  const int32_t encode_ms =
      static_cast<int32_t>(config_.encode_ms_720p_full_load * pixels /
                           921600.0 * step.cpu_load_percent / 100.0);
  last_qp_ = EncodeQp(step.bandwidth_bps);
  EncodeFrameResult encoded;
  encoded.timestamp_us = now_ms_ * 1000;
  encoded.encode_duration_ms = encode_ms;
  encoded.qp = last_qp_;
  encoded.width = width_;
  encoded.height = height_;
  encoded.dropped_frames = dropped_frames_;
  detector_.FrameCaptured(now_ms_ * 1000);
  detector_.FrameEncoded(encoded);
  scaler_.ReportFrame(encoded, now_ms_);

  current_.bandwidth_bps = step.bandwidth_bps;
  current_.cpu_load_percent = step.cpu_load_percent;
  current_.width = width_;
  current_.height = height_;
  current_.framerate = framerate_;
  current_.qp = last_qp_;
  current_.encode_usage = detector_.EncodeUsage();
  current_.row_index = controller_->row_index();
  ++result_.frames;
  now_ms_ += 1000 / std::max(framerate_, 1);
}

void LayerSim::Run() {
  while (now_ms_ < config_.duration_ms)
    Frame();
  result_.seconds.push_back(current_);
}

SimResult RunSim(const SimConfig& config) {
  LayerSim sim(config);
  sim.Run();
  return sim.result();
}

std::string FormatSecond(const SimSecond& s) {
  std::ostringstream out;
  out << "t=" << s.second << "s bw=" << s.bandwidth_bps
      << " cpu=" << s.cpu_load_percent << " " << s.width << "x" << s.height
      << "@" << s.framerate << " qp=" << s.qp << " usage=" << s.encode_usage
      << " row=" << s.row_index << " det=" << s.detector_down << "/"
      << s.detector_up;
  if (s.preset_index >= 0)
    out << " content=" << s.content_type << " preset=" << s.preset_index;
  return out.str();
}

}  // namespace video_quality_sim
}  // namespace nbr

namespace nbr {
namespace video_quality_sim {

namespace pipeline_sim_internal {

constexpr int32_t kPipelineSimId = 77;
constexpr int64_t kPipelineSimClockStartMs = 1000000;

// Counts the detector's verdicts the quality analysis takes.
class CountingQualityAnalysis : public NBRVideoQualityAnalysis {
 public:
  explicit CountingQualityAnalysis(NBRVideoPreAnalysisNode* node)
      : NBRVideoQualityAnalysis(node) {}
  int32_t CheckOveruse(size_t layer, int64_t now_ms) override {
    const int32_t verdict =
        NBRVideoQualityAnalysis::CheckOveruse(layer, now_ms);
    if (verdict == kAdaptDown)
      ++down;
    else if (verdict == kAdaptUp)
      ++up;
    return verdict;
  }
  int32_t down = 0;
  int32_t up = 0;
};

class SimNode : public NBRVideoPreAnalysisNode {
 public:
  explicit SimNode(rtc::Clock* clock)
      : NBRVideoPreAnalysisNode(nullptr, VideoPreAnalysisParams(), clock) {}
  CountingQualityAnalysis* quality = nullptr;

 protected:
  std::unique_ptr<NBRVideoAnalysisModule> MakeQualityAnalysis(
      NBRQualityAnalysisKind kind) override {
    // The node replaces its analysis whenever the content type changes.
    quality = nullptr;
    if (kind != NBRQualityAnalysisKind::kCamera)
      return NBRVideoPreAnalysisNode::MakeQualityAnalysis(kind);
    auto made = std::make_unique<CountingQualityAnalysis>(this);
    quality = made.get();
    return made;
  }
};

class DropSink : public NBRNode {
 public:
  int32_t on_push(NBRInputPort*, std::unique_ptr<NBRBuffer>& buffer) override {
    buffer.reset();
    return 0;
  }
};

}  // namespace pipeline_sim_internal

using namespace pipeline_sim_internal;  // NOLINT

struct PipelineSim::Impl {
  explicit Impl(const SimConfig& c)
      : config(c), random(c.seed), clock(kPipelineSimClockStartMs * 1000) {}

  SimConfig config;
  std::mt19937 random;
  rtc::SimulatedClock clock;
  NBRGlobalContext context{0};
  NBRMessageManager manager;
  NBRNodeFactoryRegistry registry;
  NBRPipelineDescription description;
  std::unique_ptr<NBRPipeline> pipeline;
  DropSink sink;
  SimNode* node = nullptr;
  SimResult result;
  SimSecond current;
  int32_t dropped_frames = 0;
  int32_t last_down = 0;
  int32_t last_up = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t framerate = 0;

  NBRVideoSendSubpipelineContext* send() {
    return context.find_video_send_subpipeline_context(kPipelineSimId);
  }
  int64_t now_ms() const {
    return clock.TimeInMilliseconds() - kPipelineSimClockStartMs;
  }
};

PipelineSim::PipelineSim(const SimConfig& config)
    : impl_(std::make_unique<Impl>(config)) {
  Impl& s = *impl_;
  s.context.add_video_send_pipeline(kPipelineSimId, 1, 1);
  s.description.pipeline_id = kPipelineSimId;
  s.description.pipeline_type = 7;
  s.pipeline = std::make_unique<NBRPipeline>(&s.registry, &s.context, "sim",
                                             &s.manager, &s.description);
  auto node = std::make_unique<SimNode>(&s.clock);
  s.node = node.get();
  s.pipeline->add_node(std::move(node));
  NBRNode::connect(s.node, {}, &s.sink, {}, 1);
  s.sink.set_state(kReady);
  s.sink.set_state(kPlaying);

  NBRVideoSettings& settings = s.context.video_settings();
  QualityModeConfig quality;
  quality.mode = config.mode;
  settings.VideoQuality = quality;
  if (config.enable_adapt) {
    settings.enable_adapt = 1;
    settings.low_bitrate = 600;
    settings.origin_width = 1280;
    settings.origin_height = 720;
    settings.enc_width = 640;
    settings.enc_height = 360;
    settings.time_span = 3000;
  }
  NBRVideoSendSubpipelineContext* send = s.send();
  if (config.screen) {
    s.config.max_width = 1920;
    s.config.max_height = 1080;
    s.config.max_framerate = 30;
    send->content_type = 1;
    send->internal_content_type = 1;
    send->screen_auto_mode = true;
    settings.screen_auto_p2p_off = true;
    settings.ScreenQuality = true;
  }
  const SimConfig& c = s.config;
  EncoderConfig layer;
  layer.width = c.max_width;
  layer.height = c.max_height;
  layer.max_bitrate = c.max_bitrate_bps;
  layer.frame_rate = c.max_framerate;
  send->cfg_enc_params = {layer};
  send->working_enc_params = {layer};
  send->encode_engine_cfg_index_map = {0};
  VideoSendLayerState state;
  state.width = c.max_width;
  state.height = c.max_height;
  state.frame_rate = c.max_framerate;
  state.target_bitrate = c.trace.front().bandwidth_bps;
  send->send_side_target.encoder_rate_bps.store(
      static_cast<uint32_t>(c.trace.front().bandwidth_bps));
  if (c.screen)
    state.codec.engine = kVideoEngineVexovc1SccEnc;
  send->layer_configs = {state};
  s.node->set_state(kReady);
  s.node->set_state(kPlaying);
  s.width = state.width;
  s.height = state.height;
  s.framerate = state.frame_rate;
  s.result.lowest_pixels = s.width * s.height;
  s.result.lowest_framerate = s.framerate;
}

PipelineSim::~PipelineSim() {
  if (impl_->pipeline) {
    impl_->node->set_state(kPaused);
    impl_->node->set_state(kReady);
  }
}

int64_t PipelineSim::now_ms() const {
  return impl_->now_ms();
}

const SimResult& PipelineSim::result() const {
  return impl_->result;
}

NBRVideoSendSubpipelineContext* PipelineSim::send() const {
  return impl_->send();
}

NBRVideoQualityControllerImpl* PipelineSim::controller() const {
  return impl_->node->quality ? impl_->node->quality->controller(0) : nullptr;
}

NBRVideoAnalysisModule* PipelineSim::quality_analysis() const {
  return impl_->node->quality;
}

void PipelineSim::AdvanceMs(int64_t ms) {
  impl_->clock.AdvanceTimeMilliseconds(ms);
}

const TraceStep& PipelineSim::StepAt(int64_t time_ms) const {
  const TraceStep* step = &impl_->config.trace.front();
  for (const TraceStep& s : impl_->config.trace) {
    if (s.start_ms <= time_ms)
      step = &s;
  }
  return *step;
}

const SimStep* PipelineSim::FirstStepAfter(int64_t time_ms) const {
  for (const SimStep& step : impl_->result.steps) {
    if (step.time_ms >= time_ms)
      return &step;
  }
  return nullptr;
}

void PipelineSim::Frame() {
  Impl& s = *impl_;
  const int64_t now = s.now_ms();
  const TraceStep& step = StepAt(now);
  const int64_t second = now / 1000;
  if (second != s.current.second || s.result.frames == 0) {
    if (s.result.frames > 0)
      s.result.seconds.push_back(s.current);
    s.current = SimSecond();
    s.current.second = second;
  }
  NBRVideoSendSubpipelineContext* send = s.send();
  VideoSendLayerState& state = send->layer_configs[0];
  // The network's target: the node's bitrate analysis turns it into the
  // layer's target bitrate.
  send->send_side_target.encoder_rate_bps.store(
      static_cast<uint32_t>(step.bandwidth_bps));

  // Through the node: the quality analysis writes the layer state.
  // Screen frames come at the captured size (the node sizes the layer by
  // them, the screen auto analysis may scale them down); the camera layer's
  // size is configured, so a small frame stands in.
  std::unique_ptr<NBRVideoFrame> frame =
      s.config.screen ? NBRVideoFrame::CreateI420(1920, 1080)
                      : NBRVideoFrame::CreateI420(64, 36);
  frame->set_timestamp_ns(s.clock.TimeInMicroseconds() * 1000);
  frame->raw_video_info()->source_analysis_valid = s.config.screen;
  frame->raw_video_info()->has_video_content = step.video_content;
  std::unique_ptr<NBRBuffer> buffer = std::move(frame);
  s.node->on_push(nullptr, buffer);
  if (state.width != s.width || state.height != s.height ||
      state.frame_rate != s.framerate) {
    s.width = state.width;
    s.height = state.height;
    s.framerate = std::max(state.frame_rate, 1);
    s.result.steps.push_back({now, s.width, s.height, s.framerate});
    s.result.lowest_pixels =
        std::min(s.result.lowest_pixels, s.width * s.height);
    s.result.lowest_framerate =
        std::min(s.result.lowest_framerate, s.framerate);
  }

  // "Encode" at the state's size and rate.
  const double pixels = static_cast<double>(s.width) * s.height;
  const int32_t encode_ms =
      static_cast<int32_t>(s.config.encode_ms_720p_full_load * pixels /
                           921600.0 * step.cpu_load_percent / 100.0);
  const double bpp = step.bandwidth_bps / (s.framerate * pixels);
  const double reference_bpp = 2000000.0 / (15.0 * 921600.0);
  std::uniform_int_distribution<int> noise(-1, 1);
  int32_t qp = static_cast<int32_t>(std::clamp(
      s.config.reference_qp - 6.0 * log2(bpp / reference_bpp) + noise(s.random),
      10.0, 51.0));
  // The screen encoder runs at the QP the screen analysis pins.
  if (s.config.screen && state.max_qp == state.min_qp && state.max_qp > 0)
    qp = state.max_qp;
  const int64_t now_us = s.clock.TimeInMicroseconds();
  EncodeFrameResult encoded;
  encoded.timestamp_us = now_us;
  encoded.encode_duration_ms = encode_ms;
  encoded.qp = qp;
  encoded.width = s.width;
  encoded.height = s.height;
  encoded.dropped_frames = s.dropped_frames;
  encoded.encoded_bits = static_cast<int32_t>(step.bandwidth_bps *
                                              step.encoded_ratio / s.framerate);
  send->overuse_detectors[0].FrameCaptured(now_us);
  send->overuse_detectors[0].FrameEncoded(encoded);
  send->quality_scalers[0].ReportFrame(encoded, s.clock.TimeInMilliseconds());
  send->encode_results[0].Push(encoded);
  NBRSubPipelineStatistics* statistics =
      s.context.find_sub_pipeline_statistics(kPipelineSimId);
  const int64_t clock_ms = s.clock.TimeInMilliseconds();
  statistics->input_rates[0]->UpdateAt(1, clock_ms);
  statistics->encode_frame_rate->UpdateAt(1, clock_ms);
  statistics->encoded_bit_rate->UpdateAt(
      static_cast<uint64_t>(encoded.encoded_bits), clock_ms);

  s.current.bandwidth_bps = step.bandwidth_bps;
  s.current.cpu_load_percent = step.cpu_load_percent;
  s.current.width = s.width;
  s.current.height = s.height;
  s.current.framerate = s.framerate;
  s.current.qp = qp;
  s.current.encode_usage = send->overuse_detectors[0].EncodeUsage();
  if (NBRVideoQualityControllerImpl* c = controller())
    s.current.row_index = c->row_index();
  s.current.content_type = send->internal_content_type;
  if (NBRVideoScreenAutoAnalysis* a = s.node->screen_auto_analysis())
    s.current.preset_index = a->preset_index();
  if (CountingQualityAnalysis* q = s.node->quality) {
    s.current.detector_down += q->down - s.last_down;
    s.current.detector_up += q->up - s.last_up;
    s.last_down = q->down;
    s.last_up = q->up;
  }
  ++s.result.frames;
  s.clock.AdvanceTimeMilliseconds(1000 / s.framerate);
}

void PipelineSim::Run() {
  while (impl_->now_ms() < impl_->config.duration_ms)
    Frame();
  impl_->result.seconds.push_back(impl_->current);
}

}  // namespace video_quality_sim
}  // namespace nbr
