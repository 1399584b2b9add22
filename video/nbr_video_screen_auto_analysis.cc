#include "video/nbr_video_screen_auto_analysis.h"

#include <utility>

#include "media_engine/nbr_buffer.h"

namespace nbr {

NBRVideoScreenAutoAnalysis::NBRVideoScreenAutoAnalysis(
    NBRVideoPreAnalysisNode* node)
    : node_(node) {}

NBRVideoScreenAutoAnalysis::~NBRVideoScreenAutoAnalysis() = default;

bool NBRVideoScreenAutoAnalysis::Init() {
  return true;
}

std::unique_ptr<NBRBuffer> NBRVideoScreenAutoAnalysis::Process(
    std::unique_ptr<NBRBuffer> buffer) {
  return buffer;
}

bool NBRVideoScreenAutoAnalysis::enabled() const {
  return false;
}

bool NBRVideoScreenAutoAnalysis::is_on() const {
  return false;
}

bool NBRVideoScreenAutoAnalysis::has_value() const {
  return false;
}

int32_t NBRVideoScreenAutoAnalysis::value() const {
  return 0;
}

}  // namespace nbr
