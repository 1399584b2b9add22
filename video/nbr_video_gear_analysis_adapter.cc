#include "video/nbr_video_gear_analysis_adapter.h"

namespace nbr {

bool IsGearAnalysisApplicable(int64_t /*pixels*/,
                              const void* /*gear_tables*/,
                              int32_t /*table_count*/,
                              int32_t /*gear_config*/) {
  return false;
}

NBRVideoGearAnalysisAdapter::NBRVideoGearAnalysisAdapter(
    NBRVideoPreAnalysisNode* node)
    : node_(node) {}

NBRVideoGearAnalysisAdapter::~NBRVideoGearAnalysisAdapter() = default;

bool NBRVideoGearAnalysisAdapter::AnalyzeAndProcess(NBRBuffer* /*buffer*/) {
  return true;
}

bool NBRVideoGearAnalysisAdapter::Init(
    const std::vector<EncoderConfig>& /*layers*/) {
  return true;
}

}  // namespace nbr
