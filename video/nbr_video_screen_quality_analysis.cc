#include "video/nbr_video_screen_quality_analysis.h"

namespace nbr {

NBRVideoScreenQualityAnalysis::NBRVideoScreenQualityAnalysis(
    NBRVideoPreAnalysisNode* node)
    : node_(node) {}

NBRVideoScreenQualityAnalysis::~NBRVideoScreenQualityAnalysis() = default;

bool NBRVideoScreenQualityAnalysis::AnalyzeAndProcess(NBRBuffer* /*buffer*/) {
  return true;
}

bool NBRVideoScreenQualityAnalysis::Init(
    const std::vector<EncoderConfig>& /*layers*/) {
  return true;
}

}  // namespace nbr
