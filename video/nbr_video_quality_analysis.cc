#include "video/nbr_video_quality_analysis.h"

namespace nbr {

NBRVideoQualityAnalysis::NBRVideoQualityAnalysis(NBRVideoPreAnalysisNode* node)
    : node_(node) {}

NBRVideoQualityAnalysis::~NBRVideoQualityAnalysis() = default;

bool NBRVideoQualityAnalysis::AnalyzeAndProcess(NBRBuffer* /*buffer*/) {
  return true;
}

bool NBRVideoQualityAnalysis::Init(
    const std::vector<EncoderConfig>& /*layers*/) {
  return true;
}

}  // namespace nbr
