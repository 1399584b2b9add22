/*
 * The operations the pre-analysis node uses of every quality control
 * analysis module of a send stream: feed one buffer, (re)initialise with the
 * stream's encoder configuration list.
 */
#ifndef VIDEO_NBR_VIDEO_ANALYSIS_MODULE_H_
#define VIDEO_NBR_VIDEO_ANALYSIS_MODULE_H_

#include <vector>

#include "media_engine/nbr_encoder_config.h"

namespace nbr {

class NBRBuffer;

class NBRVideoAnalysisModule {
 public:
  virtual ~NBRVideoAnalysisModule() = default;
  virtual bool AnalyzeAndProcess(NBRBuffer* buffer) = 0;
  virtual bool Init(const std::vector<EncoderConfig>& layers) = 0;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_ANALYSIS_MODULE_H_
