/*
 * NBRVideoScreenQualityAnalysis: the quality analysis of a screen send
 * stream. Screen content keeps its resolution; the analysis works on the
 * frame rate and, for the screen-content VexoVC1 encoder, on the encoder
 * QP. It follows the receivers' demand for layers, the encoder's load (the
 * overuse detector or the performance manager's request), the QP and drop
 * verdict of the layer's quality scaler and, through the screen bitrate
 * adjuster, the measured bitrate against the target.
 *
 * Runs on the pre-analysis node's thread under its lock; the performance
 * request is taken and cleared by compare-and-exchange so that a newer
 * request is kept. Every time comes from the node's clock.
 */
#ifndef VIDEO_NBR_VIDEO_SCREEN_QUALITY_ANALYSIS_H_
#define VIDEO_NBR_VIDEO_SCREEN_QUALITY_ANALYSIS_H_

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "base/media/nbr_metrics.h"
#include "video/nbr_video_analysis_module.h"
#include "video/quality/nbr_screen_bitrate_adjuster.h"
#include "video/quality/nbr_video_balance_quality_adapter.h"

namespace nbr {

class NBRVideoPreAnalysisNode;

class NBRVideoScreenQualityAnalysis : public NBRVideoAnalysisModule {
 public:
  explicit NBRVideoScreenQualityAnalysis(NBRVideoPreAnalysisNode* node);
  ~NBRVideoScreenQualityAnalysis() override;

  bool AnalyzeAndProcess(NBRBuffer* buffer) override;
  // False (logged "node is null", or the missing record) without an owner
  // node or the pipeline's records.
  bool Init(const std::vector<EncoderConfig>& layers) override;
  // Steady clock in ms (the node's clock).
  virtual int64_t NowMs();

  NBRVideoPreAnalysisNode* node() const { return node_; }
  bool bitrate_adjuster_enabled() const { return adjuster_ != nullptr; }
  const NBRScreenBitrateAdjuster* bitrate_adjuster() const {
    return adjuster_.get();
  }
  const ScreenBitrateAdjusterParams& adjuster_params() const {
    return adjuster_params_;
  }
  bool scaler_enabled() const { return scaler_enabled_; }
  int32_t scaler_min_framerate() const { return scaler_min_fps_; }
  int32_t max_framerate() const { return max_fps_; }
  int32_t perf_max_framerate() const { return perf_max_fps_; }
  int32_t bitrate_max_framerate() const { return bitrate_max_fps_; }
  bool performance_degraded() const { return perf_degraded_; }
  bool qp_degraded() const { return qp_degraded_; }
  int32_t last_requested_framerate() const { return last_requested_fps_; }
  const NBRVideoBalanceQualityAdapter* balance_adapter() const {
    return balance_adapter_.get();
  }

 private:
  VideoSendLayerState* State() const;
  float FramerateFactor() const;
  void AdaptByPerformance();
  void AdaptByQp();
  void AdjustBitrate();
  void ConfigureBitrateAdjuster(int32_t max_qp,
                                int32_t min_qp,
                                int32_t default_qp);
  void ConfigureScaler(int32_t max_qp, int32_t min_qp);
  void ReportChange(int32_t width, int32_t height, int32_t framerate);

  NBRVideoPreAnalysisNode* const node_;
  NBRVideoAnalysisBinding binding_;
  std::unique_ptr<NBRScreenBitrateAdjuster> adjuster_;
  // Dropped frames per 100 ms bucket, 20 buckets.
  NbrRateStatistics dropped_rate_{100, 20};
  int64_t last_dropped_total_ = 0;
  ScreenBitrateMeasurement measurement_;
  int32_t max_fps_ = 60;
  int32_t last_requested_fps_ = 60;
  bool scaler_enabled_ = false;
  int32_t scaler_min_fps_ = 5;
  int32_t perf_max_fps_ = 60;
  int32_t bitrate_max_fps_ = 60;
  bool perf_degraded_ = false;
  bool qp_degraded_ = false;
  size_t layer_ = 0;
  std::unique_ptr<NBRVideoBalanceQualityAdapter> balance_adapter_;
  int32_t perf_verdict_ = 0;
  int32_t last_on_demand_ = 0;
  ScreenBitrateAdjusterParams adjuster_params_;
  // The QP the bitrate adjuster chose (-1 while it is off).
  int32_t qp_ = -1;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_SCREEN_QUALITY_ANALYSIS_H_
