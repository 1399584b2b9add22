/*
 * NBRSimulcastQualityAnalysis: the quality analysis of a camera stream sent
 * as simulcast. It keeps the sender within the machine's encoding capacity:
 * on every raw frame it gathers one state per simulcast layer (pixels,
 * frame rate, cap and floor from the simulcast grade table, average encode
 * time, the encoder's load verdict) and asks the simulcast performance
 * analysis what to do. The answer lowers or raises the frame rate of the
 * layers' encoder channels, and may close the top layer or reopen the next
 * larger one; the new set of active layers is published as the send
 * context's `perf_active_streams`, and each new frame rate is reported to
 * the pre-analysis node.
 *
 * The load verdict of a layer comes from its overuse frame detector, or,
 * when the performance manager controls performance, from the send
 * context's performance request. That request is written on the
 * performance manager's thread: it is taken once per frame and cleared only
 * while it still holds the value taken, so that a request written in
 * between waits for the next frame instead of being lost.
 *
 * Runs on the pre-analysis node's processing thread under the node's lock.
 */
#ifndef VIDEO_NBR_SIMULCAST_QUALITY_ANALYSIS_H_
#define VIDEO_NBR_SIMULCAST_QUALITY_ANALYSIS_H_

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "base/rtc/clock.h"
#include "media_engine/config/nbr_video_send_tables.h"
#include "video/nbr_video_analysis_module.h"
#include "video/quality/nbr_resolution_class.h"
#include "video/quality/nbr_video_simulcast_perf_analysis.h"

namespace nbr {

class NBRGlobalContext;
class NBRSubPipelineStatistics;
class NBRVideoPreAnalysisNode;
class NBRVideoSendSubpipelineContext;
struct EncodeLayerConfig;
struct NBRVideoSettings;

class NBRSimulcastQualityAnalysis : public NBRVideoAnalysisModule {
 public:
  // `node` owns the analysis; `clock` (steady time) defaults to the
  // real-time clock.
  explicit NBRSimulcastQualityAnalysis(NBRVideoPreAnalysisNode* node,
                                       rtc::Clock* clock = nullptr);
  ~NBRSimulcastQualityAnalysis() override;

  // False (logged) when the node, its pipeline, the send context or the
  // statistics record is missing, and when Init has not succeeded.
  bool AnalyzeAndProcess(NBRBuffer* buffer) override;
  // False (logged) when the pipeline's records are missing.
  bool Init(const std::vector<EncoderConfig>& layers) override;

  NBRVideoPreAnalysisNode* node() const { return node_; }
  int32_t layer_count() const { return layer_count_; }
  int32_t stream_count() const { return stream_count_; }
  // -1: no limit.
  int32_t allowed_max_encode_pixels() const { return allowed_max_pixels_; }
  int32_t last_reported_framerate() const { return last_reported_fps_; }
  int32_t lowest_raised_channel() const { return lowest_raised_channel_; }
  const std::vector<GradeRow>& grade_table() const { return grade_table_; }
  const NBRVideoSimulcastPerfAnalysis* perf_analysis() const {
    return perf_.get();
  }

  // The per-frame steps, public for the tests.
  // Takes (and clears) the performance request of this frame.
  SimulcastPerfInput BuildLayerStates();
  uint32_t InitialActiveLayers();
  uint32_t LayersFromLowestDemanded() const;
  int32_t MaxTargetFramerate(uint32_t mask) const;

 private:
  bool Bind();
  void ResetEncoderChannels();
  // (verdict, source) of layer `d` with the request taken for this frame.
  std::pair<int64_t, int32_t> CheckPerformance(int32_t d, int64_t request);
  bool ScaleDownFramerate(int32_t layer);
  bool ScaleUpFramerate(int32_t layer);
  void ReportAdaption(int32_t fps,
                      int32_t width,
                      int32_t height,
                      int64_t verdict);

  // The encoder channel of layer configuration `layer` (its layer index),
  // -1 when there is no such configuration.
  int32_t ChannelOf(int32_t layer) const;
  // The send state of a channel, null outside the send context's states.
  EncodeLayerConfig* ChannelState(int32_t channel) const;
  // The layer index map's entry for `channel` (the channel itself when the
  // map has none).
  int32_t IndexMapEntry(int32_t channel) const;
  uint32_t AllLayers() const;
  float FramerateFactor() const;
  int64_t NowMs() const { return clock_->TimeInMilliseconds(); }

  NBRVideoPreAnalysisNode* const node_;
  rtc::Clock* const clock_;
  int32_t layer_count_ = 0;
  int32_t stream_count_ = 0;
  std::vector<EncoderConfig> layers_;
  std::unique_ptr<NBRVideoSimulcastPerfAnalysis> perf_;
  std::unique_ptr<EncodePixelBudgetEstimator> budget_;
  std::vector<GradeRow> grade_table_;
  int32_t allowed_max_pixels_ = -1;
  int32_t last_reported_fps_ = 60;
  NBRGlobalContext* context_ = nullptr;
  NBRVideoSettings* config_ = nullptr;
  NBRVideoSendSubpipelineContext* send_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;
  int32_t lowest_raised_channel_ = 0;
  std::vector<int64_t> last_pixels_;
};

}  // namespace nbr

#endif  // VIDEO_NBR_SIMULCAST_QUALITY_ANALYSIS_H_
