/*
 * NBRVideoCodecAnalysis: the codec analysis of one video send stream. For
 * every encoder layer it picks the encoder (an EncoderChoice: codec
 * configuration and preset) and the temporal layer count, and writes them
 * into the layer's codec state in the send context, where the encode node
 * picks them up. The choice follows the room codec and a codec cap, what the
 * session's receivers negotiated, the layer's size (H.264 stops at 4096
 * pixels a side), what the encoder factory supports, encoders that failed at
 * run time, the layer's preferences, the gear analysis' recommendations, the
 * hardware minimum size, the SVC and ROI rules of the rule evaluator and a
 * peer-compatible rule for channel profile 7.
 *
 * Init, AnalyzeAndProcess and Reset take the analysis' mutex; ReAnalysis
 * and SetRecommendedCodec run a selection without it and are called from
 * the pre-analysis node's thread, like AnalyzeAndProcess. The video
 * settings are read under the global configuration's lock (for reading),
 * which the engine configuration takes for writing when it applies a new
 * text; the codec change marker is cleared under it for writing.
 */
#ifndef VIDEO_NBR_VIDEO_CODEC_ANALYSIS_H_
#define VIDEO_NBR_VIDEO_CODEC_ANALYSIS_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "media_engine/context/nbr_video_codec_config.h"
#include "media_engine/context/nbr_video_layer_codec_state.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "video/nbr_video_analysis_module.h"
#include "video/quality/nbr_codec_candidate_list.h"
#include "video/quality/nbr_codec_rule_evaluator.h"
#include "video/quality/nbr_encoder_choice.h"

namespace nbr {

class NBRGlobalContext;
class NBRSubPipelineStatistics;
class NBRVideoPreAnalysisNode;
class NBRVideoSendSubpipelineContext;
struct NBRVideoSettings;

// Level of a codec type for the codec cap: H.264 20, VexoVC1 30,
// VexoVC1Scc 50, 2 (any codec) 100, any other 20.
int32_t CodecLevelOf(int32_t codec_type);
// 20 H.264, 30 VexoVC1, 50 VexoVC1Scc, anything else 2.
uint8_t CodecTypeOfLevel(int32_t level);

class NBRVideoCodecAnalysis : public NBRVideoAnalysisModule {
 public:
  NBRVideoCodecAnalysis(NBRVideoPreAnalysisNode* node,
                        const VideoPreAnalysisParams& params);
  ~NBRVideoCodecAnalysis() override;

  // Runs a selection when dynamic codec selection is on; true.
  bool AnalyzeAndProcess(NBRBuffer* buffer) override;
  // Binds the send context and rebuilds every per-layer record; false (with
  // a log line) when the pipeline has no send context or statistics.
  bool Init(const std::vector<EncoderConfig>& layers) override;
  // Runs a selection unconditionally; true.
  virtual bool ReAnalysis();
  // The codec cap (a codec type; 2 no cap), kept across Init.
  virtual void SetScreenCodec(int32_t codec_type);
  int32_t screen_codec() const { return codec_cap_; }
  NBRVideoPreAnalysisNode* node() const { return node_; }

  // Recommendation of the gear analysis: false for an unknown codec or an
  // unset implementation.
  bool SetRecommendedCodec(const EncoderChoice& choice, uint32_t layer);
  EncoderChoice CurrentChoice(uint32_t layer) const;
  const std::vector<EncoderChoice>& CandidateList() const {
    return candidate_list_;
  }
  int32_t LastErrorCount(uint32_t layer) const;
  uint32_t LayerCount() const { return layer_count_; }
  std::vector<VideoCodecConfig> FailedEncoders() const;
  void Reset();
  int32_t AllowedLevel(int32_t codec_type) const;
  uint8_t CurrentTemporalLayers(uint32_t layer) const;
  const CodecRuleEvaluator* evaluator() const { return evaluator_.get(); }

 private:
  struct FailedHash {
    size_t operator()(const VideoCodecConfig& c) const {
      // Engines 14 match others: leave the engine out of the hash.
      return VideoCodecConfigHash(c) & ~size_t{0xFF};
    }
  };
  struct FailedEqual {
    bool operator()(const VideoCodecConfig& a,
                    const VideoCodecConfig& b) const {
      return EncoderConfigsEqual(a, b);
    }
  };

  bool Bind();
  void SelectCodecs();
  void WriteChoices();
  void ApplySccTemporalLayers();
  // The "dynamic_codec_selection" switch, read under the configuration lock.
  bool DynamicSelection() const;
  std::pair<bool, EncoderChoice> SelectForLayer(
      uint32_t i,
      const std::vector<EncoderChoice>& candidates,
      bool signal);
  int32_t MaxReceivableLevel() const;
  bool CheckEncoderHealth(uint32_t i);
  bool DecideTemporalLayers(uint32_t i);
  bool CheckRoi();
  std::pair<bool, EncoderChoice> ResolveOverride(uint32_t i);
  CodecCandidateLayer CandidateLayer(uint32_t i) const;
  const EncoderConfig* LayerConfig(uint32_t i) const;
  VideoLayerCodecState* LayerState(uint32_t i) const;
  uint32_t StateWidth(uint32_t i) const;
  uint32_t StateHeight(uint32_t i) const;
  int32_t StateFramerate(uint32_t i) const;
  bool ScreenCast() const;

  NBRVideoPreAnalysisNode* const node_;
  const VideoPreAnalysisParams params_;

  uint32_t layer_count_ = 0;
  std::vector<VideoCodecConfig> supported_;
  std::vector<EncoderChoice> current_;
  std::vector<EncoderChoice> candidate_list_;
  std::vector<std::optional<uint8_t>> codec_recommendation_;
  std::vector<std::optional<uint8_t>> impl_recommendation_;
  std::vector<std::optional<int32_t>> preset_recommendation_;
  std::vector<std::optional<uint8_t>> engine_recommendation_;
  std::unordered_set<VideoCodecConfig, FailedHash, FailedEqual> failed_;
  std::vector<bool> selected_once_;
  std::unique_ptr<CodecRuleEvaluator> evaluator_;
  std::vector<int32_t> last_error_counts_;
  std::vector<bool> svc_by_receivers_;
  std::vector<uint32_t> last_pixels_;
  bool screen_content_ = false;
  bool roi_status_ = false;
  std::vector<bool> hw_eligible_;
  std::mutex mutex_;
  NBRGlobalContext* context_ = nullptr;
  int32_t pipeline_id_ = 0;
  NBRVideoSettings* config_ = nullptr;
  NBRVideoSendSubpipelineContext* send_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;
  int32_t codec_cap_ = 2;
  std::vector<uint8_t> temporal_layers_;
  // Per-frame scratch of SelectCodecs and SelectForLayer.
  std::vector<EncoderChoice> layer_candidates_;
  std::vector<EncoderChoice> select_candidates_;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_CODEC_ANALYSIS_H_
