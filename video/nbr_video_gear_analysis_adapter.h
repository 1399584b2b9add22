/*
 * NBRVideoGearAnalysisAdapter: the gear-based quality analysis of a single
 * layer H.264 camera stream, fed once per raw frame by the pre-analysis
 * node. It turns the first layer's overuse verdict and the trend of its
 * target bitrate into gear requests, hands a new gear's encoder to the codec
 * analysis, writes the gear's size and frame rate into the layer's state and
 * asks the node for a new capture size when the encoder was overloaded.
 *
 * IsGearAnalysisApplicable: whether the gear tables apply to a first layer
 * of that size coded with that encoder choice.
 */
#ifndef VIDEO_NBR_VIDEO_GEAR_ANALYSIS_ADAPTER_H_
#define VIDEO_NBR_VIDEO_GEAR_ANALYSIS_ADAPTER_H_

#include <stdint.h>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "base/rtc/clock.h"
#include "video/nbr_video_analysis_module.h"
#include "video/nbr_video_gear_analysis.h"
#include "video/quality/nbr_encoder_choice.h"

namespace nbr {

class NBRGlobalContext;
class NBRSubPipelineStatistics;
class NBRVideoPreAnalysisNode;
class NBRVideoSendSubpipelineContext;
struct NBRVideoSettings;

// GearEligible of the layer's pixels and encoder choice.
bool IsGearAnalysisApplicable(int64_t pixels,
                              const EncoderChoice& choice,
                              bool hardware_allowed);

// The encode size of a gear of `gear_pixels` for a w0 x h0 layer: the
// layer's size unless it is at least 1.5 times the gear's pixels, else the
// gear's pixels at the layer's aspect, each side rounded to a multiple of 8
// (up from the root, at most 7) and at most the layer's.
std::pair<int32_t, int32_t> GearEncodeSize(int32_t w0,
                                           int32_t h0,
                                           int64_t gear_pixels);

class NBRVideoGearAnalysisAdapter : public NBRVideoAnalysisModule {
 public:
  // `clock` (steady clock) defaults to the real-time clock.
  explicit NBRVideoGearAnalysisAdapter(NBRVideoPreAnalysisNode* node,
                                       rtc::Clock* clock = nullptr);
  ~NBRVideoGearAnalysisAdapter() override;

  bool AnalyzeAndProcess(NBRBuffer* buffer) override;
  // Binds the send context and starts a new gear analysis; false (with a
  // log line) when the pipeline has no send context or statistics.
  bool Init(const std::vector<EncoderConfig>& layers) override;
  NBRVideoPreAnalysisNode* node() const { return node_; }
  const NBRVideoGearAnalysis* gear_analysis() const { return gear_.get(); }

 private:
  int32_t TargetBitrate() const;
  // Frames seen in the last second.
  double InputFramerate(int64_t now_ms);

  NBRVideoPreAnalysisNode* const node_;
  rtc::Clock* const clock_;
  std::vector<EncoderConfig> layers_;
  std::unique_ptr<NBRVideoGearAnalysis> gear_;
  int32_t last_target_bps_ = 0;
  int32_t last_frame_width_ = 0;
  int32_t last_frame_height_ = 0;
  int32_t rise_count_ = 0;
  std::deque<int64_t> frame_times_ms_;
  NBRGlobalContext* context_ = nullptr;
  NBRVideoSettings* config_ = nullptr;
  NBRVideoSendSubpipelineContext* send_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_GEAR_ANALYSIS_ADAPTER_H_
