#include "video/nbr_simulcast_quality_analysis.h"

namespace nbr {

NBRSimulcastQualityAnalysis::NBRSimulcastQualityAnalysis(void* owner)
    : owner_(owner) {}

NBRSimulcastQualityAnalysis::~NBRSimulcastQualityAnalysis() = default;

bool NBRSimulcastQualityAnalysis::AnalyzeAndProcess(NBRBuffer* /*buffer*/) {
  return true;
}

bool NBRSimulcastQualityAnalysis::Init(
    const std::vector<EncoderConfig>& /*layers*/) {
  return true;
}

}  // namespace nbr
