// The video effect and HDR stages of the capture chain as the processor node
// uses them. Both are made by factories of the pipeline's parameter record:
// the effect stage is a VideoEffectWrapper made by a VideoEffectCreator
// (video_effect_wrapper.h); without a factory the stage is skipped.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_EFFECT_INTERFACES_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_EFFECT_INTERFACES_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_effect_wrapper.h"

namespace vexo {

// The HDR configuration of the video server configuration (key 13,
// "engine_videoprocess"/"video_high_dynamic_range"), with its defaults.
struct VideoHdrConfig {
  bool enabled = false;
  bool speedup = true;
  bool luma_collect = false;
  bool debugmode = false;
  std::string domain_name;
  std::string model_name;
  int32_t model_time_out = 60;
  std::vector<int32_t> alg_type;
  int32_t max_queue_size = 2;
  int32_t statistical_duration_ms = 1000;
  int32_t max_node_cost_ms = 66;
  int32_t start_calc_index = 3;
  int32_t vexonn_inference_platform = 1;
  float luma_thresh_low = 0.0f;
  float luma_thresh_mid = 0.3f;
  int32_t max_pipeline_count = 1;
};

struct VideoHdrFigures {
  float in_luma = 0.0f;
  float out_luma = 0.0f;
  int32_t speed = 0;
  int32_t state = 0;
  std::string model_info;
};

class VideoHdrProcessor {
 public:
  virtual ~VideoHdrProcessor() = default;
  virtual void Configure(const VideoHdrConfig& config) = 0;
  virtual bool Prepare(const std::string& text,
                       int32_t value,
                       const std::shared_ptr<void>& result_holder) = 0;
  virtual std::unique_ptr<nbr::NBRVideoFrame> Process(
      std::unique_ptr<nbr::NBRVideoFrame> frame,
      bool* error) = 0;
  virtual void Figures(VideoHdrFigures* figures) = 0;
};

class VideoHdrFactory {
 public:
  virtual ~VideoHdrFactory() = default;
  virtual std::unique_ptr<VideoHdrProcessor> CreateHdrProcessor() = 0;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_EFFECT_INTERFACES_H_
