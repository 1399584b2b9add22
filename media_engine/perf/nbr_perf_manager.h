/*
 * PerfMngr: the media engine's older CPU adaptation of the local video
 * encoders. Each run looks at every local video encode pipeline, steps the
 * overuse frame detector of its largest encoding layer, decides whether
 * the encoder should step down (1) or up (2), and then arbitrates between
 * the camera and the screen: a screen that is overloaded first costs the
 * camera its large simulcast layer, and a camera is upgraded only while
 * the screen is comfortable and has not been downgraded for
 * "video_upgrade_constraints_sec". The decision is left as the pipeline's
 * adaptation request for the video quality analysis to carry out.
 *
 * It runs only while the global context's perf manager switch is on and
 * the engine perf controller is not active. Applying a configuration never
 * switches it on (its parsed "enable" stays in the configuration record),
 * so in this system run_if_enabled returns without running.
 *
 * Threads: the media engine's worker thread, which also owns the quality
 * records; no lock.
 */
#ifndef MEDIA_ENGINE_PERF_NBR_PERF_MANAGER_H_
#define MEDIA_ENGINE_PERF_NBR_PERF_MANAGER_H_

#include <stdint.h>

#include <vector>

namespace nbr {

class NBRGlobalContext;

// The overuse frame detector of one encoding layer.
class PerfMngrFrameDetector {
 public:
  virtual ~PerfMngrFrameDetector() = default;
  // 0 nothing, 1 overuse, 2 underuse.
  virtual int32_t step(int64_t now_ms) = 0;
  // Encode usage in percent.
  virtual int32_t encode_usage() const = 0;
};

// What the perf manager reads and writes of one pipeline's quality record.
struct PerfMngrPipeline {
  struct Layer {
    int32_t target_bitrate = 0;
    int32_t target_fps = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool encode_enabled = false;
    // Of the layer's encode-parameters entry.
    int32_t max_encode_bitrate = 0;
    PerfMngrFrameDetector* detector = nullptr;  // Not owned.
  };
  int32_t content_type = 0;  // 0 camera, 1 screen.
  std::vector<Layer> layers;
  // Frame rate of the first encode-parameters entry.
  int32_t first_entry_fps = 0;
  int32_t on_demand_streams = 0;
  bool higher_level_available = false;
  // 0 none, 1 downgrade, 2 upgrade; consumed by the quality analysis.
  int64_t adaptation_request = 0;
};

// The local video encode pipelines, in ascending id order.
class PerfMngrPipelineSource {
 public:
  virtual ~PerfMngrPipelineSource() = default;
  virtual std::vector<PerfMngrPipeline*> local_video_pipelines() = 0;
};

struct PerfMngrSettings {
  int32_t video_upgrade_constraints_sec = 30;
  int32_t min_screen_usage = 70;
  bool enable_cpu_usage = false;
  double low_cpu_threshold = 0.2;
  double high_cpu_threshold = 0.6;
  int32_t cpu_overload_threshold_ms = 6000;
  int32_t cpu_underload_threshold_ms = 10000;
  int32_t sim_downgrade_min_pixels = 57600;
  // The video quality settings' high encode-usage threshold (percent).
  int32_t high_encode_usage_threshold = 90;
};

class PerfMngr {
 public:
  // An interval of 0 or less becomes 2000 ms.
  PerfMngr(NBRGlobalContext* context, int64_t interval_ms);

  // Runs `run` when the perf manager switch is on and the engine perf
  // controller is not active; false without a global context.
  bool run_if_enabled(int64_t now_ms);
  // One decision over every local video pipeline; always true.
  bool run(int64_t now_ms);
  // The two CPU counting steps of run.
  bool check_cpu_overuse(double cpu);
  bool check_cpu_underuse(double cpu);

  // Not owned; without a source a run sees no pipeline.
  void set_pipeline_source(PerfMngrPipelineSource* source) { source_ = source; }
  PerfMngrSettings& settings() { return settings_; }
  int64_t interval_ms() const { return interval_ms_; }
  int64_t last_screen_downgrade_ms() const { return last_screen_downgrade_ms_; }
  int64_t run_count() const { return run_count_; }

 private:
  NBRGlobalContext* const context_;
  const int64_t interval_ms_;
  PerfMngrSettings settings_;
  PerfMngrPipelineSource* source_ = nullptr;
  int64_t overload_count_ = 0;
  int64_t underload_count_ = 0;
  int64_t last_screen_downgrade_ms_ = -1;
  int64_t run_count_ = 0;
};

}  // namespace nbr

#endif  // MEDIA_ENGINE_PERF_NBR_PERF_MANAGER_H_
