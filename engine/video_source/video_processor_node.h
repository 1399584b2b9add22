// The second node of a video input pipeline: caps the frame rate, announces
// capture size changes, crops and scales to the capture target, applies the
// digital zoom, video effects and HDR, mirrors for the encoder, runs the
// application's custom processing, attaches SEI, draws the watermark shown
// in the preview, and hands the result to its sinks. Any stage may drop the
// frame. Configuration and the frame path share the state's mutex.
#ifndef ENGINE_VIDEO_SOURCE_VIDEO_PROCESSOR_NODE_H_
#define ENGINE_VIDEO_SOURCE_VIDEO_PROCESSOR_NODE_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/engine/vexo_basic_engine_context.h"
#include "engine/video_source/video_input_pipeline_state.h"
#include "engine/video_source/video_source_node.h"
#include "media_engine/video_frame/nbr_frame_pool.h"
#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_effect_interfaces.h"
#include "modules/rtc_media/video_processing/video_render_interfaces.h"
#include "room/shared_observer.h"
#include "rtc/util/logsdk/engine_services.h"
#include "rtc/util/logsdk/video_config_keys.h"
#include "video/capture/camera/camera_crop_window.h"
#include "video/frame_rate_limiter.h"

namespace vexo {

// Answers SEI octets for a frame of a stream; true when it gave some.
class VideoSeiProvider {
 public:
  virtual ~VideoSeiProvider() = default;
  virtual bool ProvideSei(int32_t stream_index,
                          std::vector<uint8_t>* data,
                          int64_t timestamp_us) = 0;
};

// The application's processing of captured frames.
class CustomFrameProcessor {
 public:
  virtual ~CustomFrameProcessor() = default;
  virtual std::unique_ptr<nbr::NBRVideoFrame> Process(
      std::unique_ptr<nbr::NBRVideoFrame> frame,
      bool* error) = 0;
};

struct CropScaleMode {
  bool override_mode = false;
  int32_t mode = 0;
};

// The server values of keys 13 and 17 are the configuration key table's
// records (`VideoHdrConfigValue`, `MinTargetFramerateConfig`).
enum VideoProcessorConfigKey : int32_t {
  kVideoConfigHdr = kVideoKeyHdr,
  kVideoConfigRateCap = kVideoKeyMinTargetFramerate,
};

struct VideoProcessorNodeConfig {
  std::shared_ptr<VideoInputPipelineState> state;
  std::shared_ptr<VideoEffectCreator> effect_factory;
  std::shared_ptr<VideoHdrFactory> hdr_factory;
  std::shared_ptr<VideoWatermarkFactory> watermark_factory;
};

class VideoProcessorNode : public VideoFrameSink, public VpaasConfigObserver {
 public:
  using SeiMessage = std::shared_ptr<std::vector<uint8_t>>;
  static constexpr int32_t kNoEffect = 1001;
  static constexpr size_t kMaxQueuedSei = 31;

  VideoProcessorNode(const EngineContextRef& engine,
                     const VideoProcessorNodeConfig& config);
  ~VideoProcessorNode() override;
  VideoProcessorNode(const VideoProcessorNode&) = delete;
  VideoProcessorNode& operator=(const VideoProcessorNode&) = delete;

  void AddSink(VideoFrameSink* sink);
  void RemoveSink(VideoFrameSink* sink);
  void SetCropScaleMode(const CropScaleMode& mode);
  void SetCropStep(int32_t kind, float value);
  void ApplyCropAction(int32_t action);
  void StartCropMove(int32_t action);
  void StopCropMove();
  void SetEncoderMirror(bool mirror);
  void EnableVideoHdr(bool enable);
  VideoHdrProcessor* GetVideoHdrProcessor();
  VideoEffectWrapper* GetVideoEffect();
  void SetSeiProvider(VideoSeiProvider* provider);
  int32_t QueueSeiMessage(const SeiMessage& message, int32_t count);
  void SetCustomFrameProcessor(std::shared_ptr<CustomFrameProcessor> processor);
  int32_t SetVideoWatermark(const std::string& path,
                            const vexortc::RTCWatermarkConfig& config);
  int32_t ClearVideoWatermark();
  int32_t EnableVideoEffect(bool enable);
  int32_t SetEffectIntensity(int32_t kind, float value);
  bool SetTargetFps(int32_t fps, bool is_performance);
  void ResetCapabilityNotice();
  void SetEffectParameter(int32_t value);
  void OnConfigurationChanged(const nbr::NBRMessageFieldMap& config);
  void OnConfigUpdated(const nbr::NBRMessageFieldMap& config) override {
    OnConfigurationChanged(config);
  }
  void OnFrame(std::unique_ptr<nbr::NBRVideoFrame>* frame) override;

  int32_t user_target_fps() const { return user_target_fps_; }
  int32_t performance_target_fps() const { return performance_target_fps_; }
  size_t queued_sei() const { return sei_queue_.size(); }

  // The encoder mirror of an I420 frame: a horizontal mirror for rotations
  // that are multiples of 180, a vertical flip for 90 and 270; the frame
  // itself for other rotations or when the mirror cannot be made. The
  // output takes a block of `pool` when it has one free and matches the
  // frame's size, fresh memory otherwise.
  static std::unique_ptr<nbr::NBRVideoFrame> MirrorForEncoder(
      const nbr::NBRVideoFrame& frame,
      int32_t rotation,
      nbr::NBRFramePool* pool = nullptr);
  // Seam for tests: the clock of the SEI queue (ms).
  void SetClockForTesting(std::function<int64_t()> now_ms) {
    now_ms_ = std::move(now_ms);
  }

 private:
  bool RateCapDrops(const nbr::NBRVideoFrame& frame);
  void NoticeCapability(int32_t width, int32_t height);
  std::unique_ptr<nbr::NBRVideoFrame> CropAndScaleToTarget(
      std::unique_ptr<nbr::NBRVideoFrame> frame);
  std::unique_ptr<nbr::NBRVideoFrame> ZoomCrop(
      std::unique_ptr<nbr::NBRVideoFrame> frame);
  void EnsurePool(int32_t memory_type,
                  int32_t pixel_format,
                  int32_t width,
                  int32_t height);
  void AttachSei(nbr::NBRVideoFrame* frame);
  int64_t NowMs() const;

  SharedObserver self_;
  EngineContextRef engine_;
  std::shared_ptr<VideoInputPipelineState> state_;
  bool encoder_mirror_ = false;
  bool hdr_enabled_ = false;
  int32_t announced_width_ = 0;
  int32_t announced_height_ = 0;
  std::unique_ptr<VideoEffectWrapper> effect_;
  std::unique_ptr<VideoWatermark> watermark_;
  std::shared_ptr<VideoWatermarkFactory> watermark_factory_;
  CameraCropWindow crop_window_;
  std::unique_ptr<nbr::NBRFramePool> pool_;
  int32_t pool_memory_type_ = 0;
  int32_t pool_pixel_format_ = 0;
  int32_t pool_width_ = 0;
  int32_t pool_height_ = 0;
  // Blocks of the encoder mirror's output frames, sized like its input;
  // an exhausted pool falls back to fresh memory.
  std::unique_ptr<nbr::NBRFramePool> mirror_pool_;
  CropScaleMode crop_scale_mode_;
  VideoSeiProvider* sei_provider_ = nullptr;
  std::deque<std::pair<SeiMessage, int64_t>> sei_queue_;
  std::shared_ptr<void> hdr_result_holder_;
  std::unique_ptr<VideoHdrProcessor> hdr_;
  std::shared_ptr<CustomFrameProcessor> custom_processor_;
  std::vector<VideoFrameSink*> sinks_;
  VideoHdrConfig hdr_config_;
  bool rate_cap_enabled_ = false;
  int32_t min_target_fps_ = 15;
  FrameRateLimiter rate_limiter_;
  int32_t performance_target_fps_ = 0;
  int32_t user_target_fps_ = 0;
  int64_t last_drop_log_us_ = 0;
  bool drop_logged_ = false;
  bool registered_with_dispatcher_ = false;
  std::function<int64_t()> now_ms_;
};

}  // namespace vexo

#endif  // ENGINE_VIDEO_SOURCE_VIDEO_PROCESSOR_NODE_H_
