/*
 * NBRVideoScreenQualityAnalysis: the quality analysis of a screen send stream.
 * This build carries no quality control: the analysis accepts every
 * configuration and buffer and asks nothing of the stream (no callbacks).
 */
#ifndef VIDEO_NBR_VIDEO_SCREEN_QUALITY_ANALYSIS_H_
#define VIDEO_NBR_VIDEO_SCREEN_QUALITY_ANALYSIS_H_

#include <vector>

#include "video/nbr_video_analysis_module.h"

namespace nbr {

class NBRVideoPreAnalysisNode;

class NBRVideoScreenQualityAnalysis : public NBRVideoAnalysisModule {
 public:
  explicit NBRVideoScreenQualityAnalysis(NBRVideoPreAnalysisNode* node);
  ~NBRVideoScreenQualityAnalysis() override;

  bool AnalyzeAndProcess(NBRBuffer* buffer) override;
  bool Init(const std::vector<EncoderConfig>& layers) override;
  NBRVideoPreAnalysisNode* node() const { return node_; }

 private:
  NBRVideoPreAnalysisNode* const node_;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_SCREEN_QUALITY_ANALYSIS_H_
