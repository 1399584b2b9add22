#include "video/nbr_video_bitrate_analysis.h"

namespace nbr {

NBRVideoBitrateAnalysis::NBRVideoBitrateAnalysis(NBRVideoPreAnalysisNode* node)
    : node_(node) {}

NBRVideoBitrateAnalysis::~NBRVideoBitrateAnalysis() = default;

bool NBRVideoBitrateAnalysis::AnalyzeAndProcess(NBRBuffer* /*buffer*/) {
  return true;
}

bool NBRVideoBitrateAnalysis::Init(
    const std::vector<EncoderConfig>& /*layers*/) {
  return true;
}

}  // namespace nbr
