/*
 * NBRVideoQualityAnalysis: the quality analysis of a camera send stream.
 * This build carries no quality control: the analysis accepts every
 * configuration and buffer and asks nothing of the stream (no callbacks).
 */
#ifndef VIDEO_NBR_VIDEO_QUALITY_ANALYSIS_H_
#define VIDEO_NBR_VIDEO_QUALITY_ANALYSIS_H_

#include <vector>

#include "video/nbr_video_analysis_module.h"

namespace nbr {

class NBRVideoPreAnalysisNode;

class NBRVideoQualityAnalysis : public NBRVideoAnalysisModule {
 public:
  explicit NBRVideoQualityAnalysis(NBRVideoPreAnalysisNode* node);
  ~NBRVideoQualityAnalysis() override;

  bool AnalyzeAndProcess(NBRBuffer* buffer) override;
  bool Init(const std::vector<EncoderConfig>& layers) override;
  NBRVideoPreAnalysisNode* node() const { return node_; }

 private:
  NBRVideoPreAnalysisNode* const node_;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_QUALITY_ANALYSIS_H_
