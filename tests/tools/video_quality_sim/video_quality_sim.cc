#include "tests/tools/video_quality_sim/video_quality_sim.h"

#include <math.h>

#include <algorithm>
#include <sstream>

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
  return out.str();
}

}  // namespace video_quality_sim
}  // namespace nbr
