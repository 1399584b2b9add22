// A simulated encoder layer for the video quality control: on a virtual
// clock and a seeded noise source it runs one layer's quality controller,
// quality scaler and overuse frame detector against a bandwidth trace and a
// CPU-load trace. Per frame it sets the layer's target bitrate from the
// bandwidth trace, adapts the wanted frame rate to the detector's verdict,
// asks the controller for the size and rate, "encodes" (encode time
// proportional to pixels x load, QP from a rate model of about 6 QP per
// halving of the bits per pixel) and reports the result to the detector and
// the scaler as the encode node does.
#ifndef TESTS_TOOLS_VIDEO_QUALITY_SIM_VIDEO_QUALITY_SIM_H_
#define TESTS_TOOLS_VIDEO_QUALITY_SIM_VIDEO_QUALITY_SIM_H_

#include <stdint.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "media_engine/context/nbr_video_send_subpipeline.h"
#include "media_engine/video_quality/nbr_overuse_frame_detector.h"
#include "media_engine/video_quality/nbr_quality_scaler.h"
#include "media_engine/video_quality/nbr_video_quality_controller_impl.h"
#include "video/nbr_video_analysis_module.h"

namespace nbr {
namespace video_quality_sim {

// From `start_ms` on (until the next step).
struct TraceStep {
  int64_t start_ms = 0;
  int32_t bandwidth_bps = 0;
  int32_t cpu_load_percent = 0;
  // Screen traces: the frames' source analysis finds moving video, and the
  // encoder's output bitrate as a share of the target.
  bool video_content = false;
  double encoded_ratio = 1.0;
};

// 2 -> 0.4 -> 2 Mbit/s at 40 % load, 30 s steps.
std::vector<TraceStep> BandwidthTrace();
// 40 -> 120 -> 40 % load at 2 Mbit/s, 30 s steps.
std::vector<TraceStep> CpuTrace();
// Both at once.
std::vector<TraceStep> BothTrace();
// Screen share at 2 Mbit/s: a still document for 30 s, then moving video
// for 30 s, then the document again; the encoder stays at 60 % of target.
std::vector<TraceStep> ScreenContentTrace();
// A still document whose encoded bitrate is 50 %, then 170 %, then 50 % of
// the 1 Mbit/s target, 30 s each.
std::vector<TraceStep> ScreenBitrateTrace();

struct SimConfig {
  int32_t max_width = 1280;
  int32_t max_height = 720;
  int32_t max_framerate = 15;
  int32_t max_bitrate_bps = 2000000;
  int32_t mode = kQualityModeBalance;
  uint32_t seed = 1;
  int64_t duration_ms = 90000;
  std::vector<TraceStep> trace;
  // Encode time of a 1280 x 720 frame at 100 % load.
  double encode_ms_720p_full_load = 50.0;
  // QP at 0.145 bits per pixel (2 Mbit/s, 1280 x 720, 15 fps).
  double reference_qp = 28.0;
  // PipelineSim only: the low-bitrate rule ("enable_adapt" of
  // "low_bitrate_adapt", from 1280 x 720 to 640 x 360 below 600 kbit/s
  // lasting 3 s).
  bool enable_adapt = false;
  // PipelineSim only: a screen share (1920 x 1080 at up to 30 fps) with the
  // screen auto analysis and the screen-content VexoVC1 encoder's bitrate
  // adjuster ("ScreenQuality").
  bool screen = false;
};

// One row a second.
struct SimSecond {
  int64_t second = 0;
  int32_t bandwidth_bps = 0;
  int32_t cpu_load_percent = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t framerate = 0;
  int32_t qp = 0;
  int32_t encode_usage = 0;
  int32_t row_index = -1;
  // The detector's verdicts in this second.
  int32_t detector_down = 0;
  int32_t detector_up = 0;
  // Screen runs: the internal content type (1 screen, 0 video) and the
  // screen auto analysis' preset (-1 without one).
  int32_t content_type = 0;
  int32_t preset_index = -1;
};

// A change of size or frame rate.
struct SimStep {
  int64_t time_ms = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t framerate = 0;
};

struct SimResult {
  std::vector<SimSecond> seconds;
  std::vector<SimStep> steps;
  int64_t frames = 0;
  int32_t lowest_pixels = 0;
  int32_t lowest_framerate = 0;
};

class LayerSim {
 public:
  explicit LayerSim(const SimConfig& config);

  // Runs one frame at the current virtual time and advances it.
  void Frame();
  void Run();

  int64_t now_ms() const { return now_ms_; }
  const SimResult& result() const { return result_; }
  NBRVideoQualityControllerImpl* controller() { return controller_.get(); }
  const TraceStep& StepAt(int64_t time_ms) const;
  // The first step at or after `time_ms`, or null.
  const SimStep* FirstStepAfter(int64_t time_ms) const;

 private:
  int32_t EncodeQp(int32_t bandwidth_bps);

  SimConfig config_;
  std::mt19937 random_;
  NBRQualityScaler scaler_;
  NBROveruseFrameDetector detector_;
  std::unique_ptr<NBRVideoQualityControllerImpl> controller_;
  int64_t now_ms_ = 0;
  int32_t width_;
  int32_t height_;
  int32_t framerate_;
  int32_t wanted_framerate_ = 120;
  int32_t dropped_frames_ = 0;
  int32_t last_qp_ = 0;
  SimResult result_;
  SimSecond current_;
};

SimResult RunSim(const SimConfig& config);

// The same layer run through the pre-analysis node in a real pipeline and
// global context with a one-layer send context: per frame the bandwidth
// trace's target bitrate goes into the layer state, a frame is pushed
// through the node (its quality analysis decides the size and rate in the
// layer state), then the frame is "encoded" at the state's size and rate
// and reported to the layer's detector and scaler and to the statistics'
// input rate as the encode node does. Time is the node's simulated clock.
class PipelineSim {
 public:
  explicit PipelineSim(const SimConfig& config);
  ~PipelineSim();

  void Frame();
  void Run();

  int64_t now_ms() const;
  const SimResult& result() const;
  const TraceStep& StepAt(int64_t time_ms) const;
  const SimStep* FirstStepAfter(int64_t time_ms) const;
  // The layer's quality controller (null before the node started).
  NBRVideoQualityControllerImpl* controller() const;
  NBRVideoSendSubpipelineContext* send() const;
  // The node's quality analysis, and the simulated clock's advance, for
  // timing the analysis alone.
  NBRVideoAnalysisModule* quality_analysis() const;
  void AdvanceMs(int64_t ms);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "t=12s bw=400000 cpu=40 640x360@12 qp=30 usage=25 row=6 det=0/0"
std::string FormatSecond(const SimSecond& second);

}  // namespace video_quality_sim
}  // namespace nbr

#endif  // TESTS_TOOLS_VIDEO_QUALITY_SIM_VIDEO_QUALITY_SIM_H_
