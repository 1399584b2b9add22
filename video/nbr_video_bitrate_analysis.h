/*
 * NBRVideoBitrateAnalysis: the bitrate analysis of one video send stream,
 * run first among the pre-analysis node's analyses on every unit. It builds
 * the layers' bitrate configurations from the encode configurations (unset
 * bitrates from the target bitrate table), lets its pre-allocator choose the
 * layers to send from the subscribers' demand, the perf-active mask and the
 * network's target bitrate, lets its allocator split the target over them,
 * and writes targets, allocations and active flags into the layer states.
 * It publishes the network allocator's limits, reports layer changes (media
 * engine message 1019 per layer, 3009 on a simulcast fallback or resume) and
 * switches the rate-control quality mode of software VexoVC1 layers.
 *
 * Init and AnalyzeAndProcess run under the node's lock on the node's
 * thread; the strategy mutex guards the strategies, which Init replaces.
 */
#ifndef VIDEO_NBR_VIDEO_BITRATE_ANALYSIS_H_
#define VIDEO_NBR_VIDEO_BITRATE_ANALYSIS_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "media_engine/context/nbr_global_config.h"
#include "video/nbr_video_analysis_module.h"
#include "video/quality/nbr_layer_bitrate_allocator.h"
#include "video/quality/nbr_layer_pre_allocator.h"
#include "video/quality/nbr_video_bitrate_analysis_rules.h"
#include "video/quality/nbr_video_target_bitrate_analysis.h"

namespace rtc {
class Clock;
}  // namespace rtc

namespace nbr {

class NBRGlobalContext;
class NBRSubPipelineStatistics;
class NBRVideoPreAnalysisNode;
class NBRVideoSendSubpipelineContext;

// The layer parameter message and its fields.
constexpr int32_t kVideoLayerParamsMessage = 1019;
constexpr int32_t kLayerParamsFieldLayer = 4;
constexpr int32_t kLayerParamsFieldTarget = 1018;
constexpr int32_t kLayerParamsFieldMax = 1032;
constexpr int32_t kLayerParamsFieldMin = 1033;
constexpr int32_t kLayerParamsFieldPipeline = 3;
// The simulcast fallback or resume report and its fields.
constexpr int32_t kSimulcastFallbackMessage = 3009;
constexpr int32_t kFallbackFieldMask = 3004;
constexpr int32_t kFallbackFieldWidth = 3000;
constexpr int32_t kFallbackFieldHeight = 3001;
constexpr int32_t kFallbackFieldCode = 3006;

class NBRVideoBitrateAnalysis : public NBRVideoAnalysisModule {
 public:
  // `clock` (steady clock) defaults to the real-time clock.
  explicit NBRVideoBitrateAnalysis(NBRVideoPreAnalysisNode* node,
                                   rtc::Clock* clock = nullptr);
  ~NBRVideoBitrateAnalysis() override;

  // One pass per unit; always true.
  bool AnalyzeAndProcess(NBRBuffer* buffer) override;
  // Rebuilds every derived record from the pipeline's configuration; false
  // (after a log line) only when the pipeline's send context or statistics
  // record is missing.
  bool Init(const std::vector<EncoderConfig>& layers) override;
  NBRVideoPreAnalysisNode* node() const { return node_; }

  // For tests and logs.
  uint32_t layer_bits() const { return layer_bits_; }
  uint32_t demand_mask() const { return demand_mask_; }
  const std::vector<LayerBitrateConfig>& layer_bitrate_configs() const {
    return layer_bitrate_configs_;
  }
  bool rc_quality_mode_on() const { return rc_quality_mode_on_; }

 private:
  int64_t NowMs() const;
  bool FindContext();
  bool OnDemandApplies() const;
  bool DemandWaiting(int64_t now_ms);
  void FillUnsetBitrates();
  void BuildLayerBitrateConfigs();
  void CreateStrategies();
  void PublishNetworkLimits(uint32_t mask);
  void InitRcQualityMode(int64_t now_ms);
  void UpdateRcQualityMode(int64_t now_ms);
  void SendLayerParams(size_t layer, size_t config_index);
  void ReportFallback(int32_t reason, uint32_t new_bits);
  // The entry of `map` at `i`, or -1 (with a log line) when `i` or the entry
  // is outside the vector of `size` entries it indexes.
  int32_t MapEntry(const std::vector<int32_t>& map,
                   size_t i,
                   size_t size,
                   const char* what) const;

  NBRVideoPreAnalysisNode* const node_;
  rtc::Clock* const clock_;

  uint32_t layer_count_ = 0;
  uint32_t stream_count_ = 0;
  std::vector<EncoderConfig> encode_configs_;
  NBRDemandWait demand_wait_;
  uint32_t default_demand_mask_ = 0;
  std::vector<LayerBitrateConfig> layer_bitrate_configs_;
  std::unique_ptr<NBRLayerBitrateAllocator> allocator_;
  std::vector<std::unique_ptr<NBRRcQualityModeLayer>> rc_layers_;
  RcQualityModeParams rc_params_;
  bool rc_quality_mode_on_ = false;
  std::vector<int64_t> pixel_cache_;
  uint32_t demand_mask_ = 0;
  uint32_t layer_bits_ = 0;
  int64_t last_refresh_ms_ = 0;
  bool on_demand_enabled_ = false;

  NBRGlobalContext* context_ = nullptr;
  int32_t pipeline_id_ = 0;
  NBRVideoSettings* video_config_ = nullptr;
  NBRBitrateAnalysisSettings settings_;
  bool perf_fallback_enabled_ = false;
  NBRVideoSendSubpipelineContext* send_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;
  std::unique_ptr<NBRVideoTargetBitrateAnalysis> target_table_;

  std::mutex strategy_mutex_;
  std::unique_ptr<NBRLayerPreAllocator> pre_allocator_;
  // Per-frame inputs of the strategies (AnalyzeAndProcess only).
  PreAllocationInput pre_input_;
  LayerAllocationInput allocation_input_;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_BITRATE_ANALYSIS_H_
