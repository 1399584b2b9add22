/*
 * NBRVideoGearAnalysisAdapter: the gear-based quality analysis of a camera
 * stream, and IsGearAnalysisApplicable, the check whether it applies to a
 * picture size. This build carries no gear tables: the check never applies
 * and the analysis accepts every configuration and buffer without asking
 * anything of the stream.
 */
#ifndef VIDEO_NBR_VIDEO_GEAR_ANALYSIS_ADAPTER_H_
#define VIDEO_NBR_VIDEO_GEAR_ANALYSIS_ADAPTER_H_

#include <stdint.h>

#include <vector>

#include "video/nbr_video_analysis_module.h"

namespace nbr {

class NBRVideoPreAnalysisNode;

// Whether gear analysis applies to `pixels` under the gear tables and the
// gear configuration value; false in this build.
bool IsGearAnalysisApplicable(int64_t pixels,
                              const void* gear_tables,
                              int32_t table_count,
                              int32_t gear_config);

class NBRVideoGearAnalysisAdapter : public NBRVideoAnalysisModule {
 public:
  explicit NBRVideoGearAnalysisAdapter(NBRVideoPreAnalysisNode* node);
  ~NBRVideoGearAnalysisAdapter() override;

  bool AnalyzeAndProcess(NBRBuffer* buffer) override;
  bool Init(const std::vector<EncoderConfig>& layers) override;
  NBRVideoPreAnalysisNode* node() const { return node_; }

 private:
  NBRVideoPreAnalysisNode* const node_;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_GEAR_ANALYSIS_ADAPTER_H_
