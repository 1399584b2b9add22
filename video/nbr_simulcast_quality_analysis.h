/*
 * NBRSimulcastQualityAnalysis: the quality analysis of a camera stream sent
 * as simulcast. This build carries no quality control: the analysis accepts
 * every configuration and buffer and asks nothing of the stream.
 */
#ifndef VIDEO_NBR_SIMULCAST_QUALITY_ANALYSIS_H_
#define VIDEO_NBR_SIMULCAST_QUALITY_ANALYSIS_H_

#include <stdint.h>

#include <vector>

#include "video/nbr_video_analysis_module.h"

namespace nbr {

class NBRSimulcastQualityAnalysis : public NBRVideoAnalysisModule {
 public:
  // Keeps `owner` (the pre-analysis node).
  explicit NBRSimulcastQualityAnalysis(void* owner);
  ~NBRSimulcastQualityAnalysis() override;

  bool AnalyzeAndProcess(NBRBuffer* buffer) override;
  bool Init(const std::vector<EncoderConfig>& layers) override;

  void* owner() const { return owner_; }
  float downgrade_factor() const { return downgrade_factor_; }
  float upgrade_factor() const { return upgrade_factor_; }
  int32_t active_layer() const { return active_layer_; }
  int32_t max_fps() const { return max_fps_; }

 private:
  void* const owner_;
  float downgrade_factor_ = 0.75f;
  float upgrade_factor_ = 0.8f;
  int32_t active_layer_ = -1;
  int32_t max_fps_ = 60;
};

}  // namespace nbr

#endif  // VIDEO_NBR_SIMULCAST_QUALITY_ANALYSIS_H_
