/*
 * NBRVideoCodecAnalysis: the codec analysis of one video send stream (which
 * codec the stream should be encoded with). This build carries no quality
 * control: the analysis accepts every configuration and buffer, asks
 * nothing of the stream and keeps only the screen codec it is told.
 */
#ifndef VIDEO_NBR_VIDEO_CODEC_ANALYSIS_H_
#define VIDEO_NBR_VIDEO_CODEC_ANALYSIS_H_

#include <stdint.h>

#include <vector>

#include "media_engine/nbr_pipeline_node_settings.h"
#include "video/nbr_video_analysis_module.h"

namespace nbr {

class NBRVideoPreAnalysisNode;

class NBRVideoCodecAnalysis : public NBRVideoAnalysisModule {
 public:
  NBRVideoCodecAnalysis(NBRVideoPreAnalysisNode* node,
                        const VideoPreAnalysisParams& params);
  ~NBRVideoCodecAnalysis() override;

  bool AnalyzeAndProcess(NBRBuffer* buffer) override;
  bool Init(const std::vector<EncoderConfig>& layers) override;
  // Runs the codec choice again; true.
  virtual bool ReAnalysis();
  // The codec of screen content (codec type: 0 H.264).
  virtual void SetScreenCodec(int32_t codec_type);
  int32_t screen_codec() const { return screen_codec_; }
  NBRVideoPreAnalysisNode* node() const { return node_; }

 private:
  NBRVideoPreAnalysisNode* const node_;
  const VideoPreAnalysisParams params_;
  int32_t screen_codec_ = -1;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_CODEC_ANALYSIS_H_
