#include "video/nbr_video_codec_analysis.h"

namespace nbr {

NBRVideoCodecAnalysis::NBRVideoCodecAnalysis(
    NBRVideoPreAnalysisNode* node,
    const VideoPreAnalysisParams& params)
    : node_(node), params_(params) {}

NBRVideoCodecAnalysis::~NBRVideoCodecAnalysis() = default;

bool NBRVideoCodecAnalysis::AnalyzeAndProcess(NBRBuffer* /*buffer*/) {
  return true;
}

bool NBRVideoCodecAnalysis::Init(const std::vector<EncoderConfig>& /*layers*/) {
  return true;
}

bool NBRVideoCodecAnalysis::ReAnalysis() {
  return true;
}

void NBRVideoCodecAnalysis::SetScreenCodec(int32_t codec_type) {
  screen_codec_ = codec_type;
}

}  // namespace nbr
