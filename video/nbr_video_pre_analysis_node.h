/*
 * NBRVideoPreAnalysisNode: sits in a video input pipeline between the input
 * node and the encoders and hosts the quality control analyses of one send
 * stream: a bitrate analysis, a codec analysis, one quality analysis chosen
 * by the stream's content and configuration and, for screen content in
 * screen auto mode, a screen auto analysis that may replace frames. Every
 * raw frame passes through them and goes on. The node keeps the analyses in
 * step with the stream's configuration (encoder list, content type, P2P
 * state, captured screen size) and turns their adaptation wishes into media
 * engine messages of type 3006.
 *
 * The push path, the state hook and the message hook share one (recursive)
 * mutex; the analyses call back into the node from inside it.
 */
#ifndef VIDEO_NBR_VIDEO_PRE_ANALYSIS_NODE_H_
#define VIDEO_NBR_VIDEO_PRE_ANALYSIS_NODE_H_

#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "base/rtc/clock.h"
#include "media_engine/context/nbr_encoder_config.h"
#include "media_engine/framework/nbr_composite_node.h"
#include "media_engine/framework/nbr_node.h"
#include "media_engine/pipelines/nbr_pipeline_node_settings.h"
#include "video/nbr_video_analysis_module.h"
#include "video/nbr_video_codec_analysis.h"
#include "video/nbr_video_screen_auto_analysis.h"

namespace nbr {

class NBRGlobalContext;
class NBRSubPipelineStatistics;
class NBRVideoSendSubpipelineContext;
struct NBRVideoSettings;

// The adaptation wish the node sends (type 3006) and its fields.
constexpr int32_t kVideoAdaptationWishMessage = 3006;
constexpr int32_t kVideoChangeCodecRecv = 3016;
constexpr int32_t kWishFieldTime = 5;
constexpr int32_t kWishFieldWidth = 3000;
constexpr int32_t kWishFieldHeight = 3001;
constexpr int32_t kWishFieldFps = 3002;
constexpr int32_t kWishFieldDirection = 3003;
constexpr int32_t kWishFieldContentType = 3009;
constexpr int32_t kWishFieldAutoMode = 3010;
constexpr int32_t kWishFieldWantedType = 3012;

// Results of on_push besides kTransferOk.
constexpr int32_t kPreAnalysisNotPlaying = 1001;
constexpr int32_t kPreAnalysisNoBuffer = 1003;
constexpr int32_t kPreAnalysisNoOutputPort = 1005;

// Callers of OnUnifiedCallback.
constexpr int32_t kWishFromScreenAuto = 6;
constexpr int32_t kWishFromQuality = 7;

// The quality analysis the node runs.
enum class NBRQualityAnalysisKind {
  kNone,
  kScreen,
  kSimulcast,
  kGear,
  kCamera,
};

class NBRVideoPreAnalysisNode : public NBRNode {
 public:
  // `clock` (steady clock) defaults to the real-time clock.
  NBRVideoPreAnalysisNode(NBRNodeFactory* factory,
                          const VideoPreAnalysisParams& params,
                          rtc::Clock* clock = nullptr);
  ~NBRVideoPreAnalysisNode() override;

  int32_t on_state_change(int32_t from, int32_t to) override;
  // 0, 1001 not playing, 1003 no buffer or no memory, 1005 no output port.
  int32_t on_push(NBRInputPort* port,
                  std::unique_ptr<NBRBuffer>& buffer) override;
  // Type 3016 may switch the screen codec to H.264; always 0.
  int32_t on_message(const NBRMessage& message) override;

  // For the analyses.
  NBRVideoCodecAnalysis* codec_analysis_module() const;
  bool OnScreenCallback(int32_t width,
                        int32_t height,
                        int32_t fps,
                        int32_t direction,
                        int32_t wanted_type);
  bool OnGearCallback(int32_t width,
                      int32_t height,
                      int32_t fps,
                      bool down,
                      int32_t wanted_type);
  bool OnUnifiedCallback(int32_t width,
                         int32_t height,
                         int32_t fps,
                         int32_t direction,
                         int32_t source);
  bool get_screen_auto_value(int32_t* value) const;

  // The encoder list for the analyses: the working list with the layer
  // overrides of the video configuration applied.
  std::vector<EncoderConfig> BuildLayerList();

  // The node's clock; the analyses take every time from it.
  rtc::Clock* clock() const { return clock_; }
  NBRVideoScreenAutoAnalysis* screen_auto_analysis() const;

  NBRQualityAnalysisKind quality_analysis_kind() const;
  const std::vector<EncoderConfig>& layers() const { return layers_; }
  bool active() const;

 protected:
  // Makers of the analyses; tests hand in recording ones.
  virtual std::unique_ptr<NBRVideoAnalysisModule> MakeBitrateAnalysis();
  virtual std::unique_ptr<NBRVideoCodecAnalysis> MakeCodecAnalysis(
      const VideoPreAnalysisParams& params);
  virtual std::unique_ptr<NBRVideoAnalysisModule> MakeQualityAnalysis(
      NBRQualityAnalysisKind kind);
  virtual std::unique_ptr<NBRVideoScreenAutoAnalysis> MakeScreenAutoAnalysis();

 private:
  int64_t NowMs() const { return clock_->TimeInMilliseconds(); }
  bool ContextReady() const;
  bool ScreenAutoModeActive() const;
  NBRQualityAnalysisKind ChooseQualityAnalysis() const;
  void RemakeQualityAnalysis();
  int32_t Initialise();
  int32_t ChangeStateLocked(int32_t from, int32_t to);
  void UpdateContextIfNeeded(const NBRBuffer& buffer);
  // Rebuilds the working list for a captured size; false when there is no
  // configured entry to build from.
  bool RebuildWorkingList(int32_t layer, int32_t width, int32_t height);
  void SendUnifiedWishes(int64_t now_ms);
  void SendWish(int32_t width,
                int32_t height,
                int32_t fps,
                int32_t direction,
                int32_t wanted_type);

  rtc::Clock* const clock_;
  std::unique_ptr<NBRVideoAnalysisModule> bitrate_analysis_;
  std::unique_ptr<NBRVideoCodecAnalysis> codec_analysis_;
  std::unique_ptr<NBRVideoAnalysisModule> quality_analysis_;
  NBRQualityAnalysisKind quality_kind_ = NBRQualityAnalysisKind::kNone;
  std::unique_ptr<NBRVideoScreenAutoAnalysis> screen_auto_analysis_;
  bool active_ = false;
  bool p2p_connected_ = false;
  int32_t internal_content_type_ = 0;
  mutable std::recursive_mutex mutex_;
  NBRGlobalContext* context_ = nullptr;
  int32_t pipeline_id_ = 0;
  NBRVideoSettings* video_config_ = nullptr;
  NBRVideoSendSubpipelineContext* send_context_ = nullptr;
  NBRSubPipelineStatistics* statistics_ = nullptr;
  std::vector<EncoderConfig> layers_;
  const VideoPreAnalysisParams params_;
  int32_t last_gear_fps_ = 60;
  int32_t auto_width_ = 0;
  int32_t auto_height_ = 0;
  int32_t auto_fps_ = 0;
  int32_t quality_width_ = 0;
  int32_t quality_height_ = 0;
  int32_t quality_fps_ = 0;
  int32_t direction_ = 2;
  int64_t last_fps_sent_ms_ = 0;
  int64_t last_pixels_sent_ms_ = 0;
  int32_t content_type_at_last_send_ = 1;
  int64_t last_pixels_sent_ = 0;
  int32_t last_fps_sent_ = 0;
  bool last_auto_mode_ = false;
  int32_t last_frame_width_ = 0;
  int32_t last_frame_height_ = 0;
  // The node's own view of its state, kept under `mutex_`.
  int32_t current_state_ = kNull;
  // Initialise asks for the message subscription, which on_state_change
  // makes after releasing `mutex_`.
  bool subscribe_pending_ = false;
};

class NBRVideoPreAnalysisNodeFactory : public NBRNodeFactory {
 public:
  // `argument` is a VideoPreAnalysisParams record (defaults when absent).
  std::unique_ptr<NBRNode> create(void* argument) override;
};

}  // namespace nbr

#endif  // VIDEO_NBR_VIDEO_PRE_ANALYSIS_NODE_H_
