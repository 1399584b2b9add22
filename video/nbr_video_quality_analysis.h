/*
 * NBRVideoQualityAnalysis: the quality analysis of a camera send stream
 * (and of every stream no other quality-side analysis is chosen for). It
 * keeps one quality controller per encoder layer and feeds it, per raw
 * frame, the layer's size, frame rate and target bitrate, the layer's
 * configured limits and a wanted frame rate that it lowers or raises itself
 * when the encoder is overloaded or has room (the overuse detector's verdict
 * or the performance manager's request). What the controller decides goes
 * into the layer's send state, where the encode node picks it up. A
 * separate low-bitrate rule switches one configured size to a smaller one
 * after the bitrate stayed low for long enough, and back after it stayed
 * high for long enough.
 *
 * The performance request is taken once per frame and cleared only if it
 * still holds the value taken (a request written meanwhile waits for the
 * next frame). Runs on the pre-analysis node's thread under its lock; every
 * time comes from the node's clock. The layer states are shared with the
 * encode threads: they are copied and written under the send context's
 * layer_configs_mutex, once per layer and step of a frame.
 */
#ifndef VIDEO_NBR_VIDEO_QUALITY_ANALYSIS_H_
#define VIDEO_NBR_VIDEO_QUALITY_ANALYSIS_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "media_engine/video_quality/nbr_video_quality_config.h"
#include "media_engine/video_quality/nbr_video_quality_controller_impl.h"
#include "video/nbr_video_analysis_module.h"
#include "video/quality/nbr_video_balance_quality_adapter.h"

namespace nbr {

class NBRVideoPreAnalysisNode;
struct NBRRawVideoInfo;

class NBRVideoQualityAnalysis : public NBRVideoAnalysisModule {
 public:
  // Sources of a performance verdict.
  enum : int32_t { kFromDetector = 0, kFromPerformanceManager = 3 };
  // States of the low-bitrate rule.
  enum : int32_t { kLowRuleStart = 0, kLowRuleLow = 1, kLowRuleHigh = 2 };

  explicit NBRVideoQualityAnalysis(NBRVideoPreAnalysisNode* node);
  ~NBRVideoQualityAnalysis() override;

  // False for a unit that is not raw video.
  bool AnalyzeAndProcess(NBRBuffer* buffer) override;
  // False (logged) when the pipeline's records are missing.
  bool Init(const std::vector<EncoderConfig>& layers) override;
  // (verdict 0 none, 1 down, 2 up; source 3 the performance manager's
  // request taken for this frame, 0 the layer's overuse detector).
  virtual std::pair<int32_t, int32_t> CheckPerformance(size_t layer);
  virtual int32_t CheckOveruse(size_t layer, int64_t now_ms);

  NBRVideoPreAnalysisNode* node() const { return node_; }
  size_t layer_count() const { return layer_count_; }
  int32_t wanted_framerate(size_t layer) const;
  int64_t wanted_width(size_t layer) const;
  int32_t mode_of_layer(size_t layer) const { return ModeOf(layer); }
  int32_t low_bitrate_state() const { return low_state_; }
  NBRVideoQualityControllerImpl* controller(size_t layer) const;
  const VideoQualityConfig& quality_config() const { return quality_config_; }
  const NBRVideoBalanceQualityAdapter* balance_adapter() const {
    return balance_adapter_.get();
  }
  // (minimum, maximum) encoder QP and (low, high) scaler thresholds of a
  // mode, with the fallbacks to the defaults.
  std::pair<int32_t, int32_t> EncoderQpRange(size_t layer, int32_t mode) const;
  std::pair<int32_t, int32_t> ScalerQpThresholds(int32_t min_qp,
                                                 int32_t max_qp,
                                                 int32_t mode) const;

 private:
  struct Phase {
    bool active = false;
    int64_t start_ms = 0;
    int64_t last_ms = 0;
  };

  bool IsScreen() const;
  int32_t ModeOf(size_t layer) const;
  // The configured entry of a layer through the layer index map: in the
  // Init list (`init_list`) or in the send context's working list.
  const EncoderConfig* InitConfigOf(size_t layer) const;
  const EncoderConfig* SendConfigAt(size_t index) const;
  // The layer's send state. The encode node copies it and writes some of
  // its fields on the encode thread under the send context's
  // layer_configs_mutex: read it through StateCopy, write it only while
  // holding the mutex.
  VideoSendLayerState* StateOf(size_t layer) const;
  VideoSendLayerState StateCopy(size_t layer) const;
  void SetStateSize(size_t layer, int32_t width, int32_t height);
  int64_t SteadyMs() const;
  void LoadQualityConfig();
  void ResetQualityControllers();
  void AdaptFramerate(size_t layer);
  bool LowBitrateAdapt(size_t layer, NBRRawVideoInfo* info);
  // Tracks one phase of the low-bitrate rule; true once it lasted the span.
  bool TrackPhase(Phase* phase, int64_t now_ms, int32_t span_ms);
  QualityControllerResult UpdateLayerQuality(size_t layer);

  NBRVideoPreAnalysisNode* const node_;
  NBRVideoAnalysisBinding binding_;
  size_t layer_count_ = 0;
  std::vector<EncoderConfig> layers_;
  std::vector<int64_t> wanted_width_;
  std::vector<int64_t> wanted_height_;
  std::vector<int32_t> wanted_framerate_;
  std::vector<int64_t> last_pixels_;
  std::vector<std::unique_ptr<NBRVideoQualityControllerImpl>> controllers_;
  float framerate_factor_ = 0.8f;
  int32_t min_framerate_ = 4;
  VideoQualityConfig quality_config_;
  int32_t low_state_ = kLowRuleStart;
  Phase low_phase_;
  Phase high_phase_;
  // The request taken for the frame being analysed.
  int64_t taken_request_ = 0;
  std::unique_ptr<NBRVideoBalanceQualityAdapter> balance_adapter_;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_QUALITY_ANALYSIS_H_
