// VideoEffectWrapper: the local video track's IVideoEffect. It checks and
// reshapes each application call, forwards it to the video effect engine
// (VideoEffect), keeps what must survive a change of graphics context, and
// records one API-call event per public call through the installed
// reporter. It is also the track's per-frame effect stage (Process) and the
// engine's observer.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_EFFECT_WRAPPER_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_EFFECT_WRAPPER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "media_engine/video_frame/nbr_video_frame.h"
#include "modules/rtc_media/video_processing/video_effect.h"
#include "vexortc/vexo_rtc_video_effect.h"

namespace vexo {

// Where the wrapper's telemetry goes; the engine installs one that knows
// the room key. Calls may come from any thread.
class VideoEffectReporter {
 public:
  virtual ~VideoEffectReporter() = default;
  virtual void ReportApiCall(const std::string& api,
                             int32_t result,
                             const std::string& params) = 0;
  virtual void ReportCallback(const std::string& name,
                              int32_t code,
                              const std::string& message) = 0;
};

class VideoEffectWrapper : public vexortc::IVideoEffect,
                           public VideoEffectObserver {
 public:
  explicit VideoEffectWrapper(std::shared_ptr<VideoEffectReporter> reporter);
  ~VideoEffectWrapper() override;

  VideoEffectWrapper(const VideoEffectWrapper&) = delete;
  VideoEffectWrapper& operator=(const VideoEffectWrapper&) = delete;

  // vexortc::IVideoEffect.
  int32_t setAlgoModelResourceFinder(uintptr_t finder) override;
  int32_t enableEffect(bool enabled) override;
  void setAlgoModelPath(const char* model_path) override;
  int32_t setVideoEffectExpressionDetect(
      const vexortc::ExpressionDetectConfig& config) override;
  int32_t setEffectNodes(const char** nodes, int32_t count) override;
  int32_t appendEffectNodes(const char** nodes, int32_t count) override;
  int32_t removeEffectNodes(const char** nodes, int32_t count) override;
  int32_t updateNode(const char* node, const char* key, float value) override;
  int32_t setColorFilter(const char* res_path) override;
  int32_t setColorFilterIntensity(float intensity) override;
  int32_t initVirtualBackground(void* context,
                                void* jnienv,
                                const char* model_path) override;
  int32_t enableVirtualBackground(
      const vexortc::VirtualBackgroundSource& source) override;
  int32_t disableVirtualBackground() override;
  int32_t setFaceDetectionObserver(vexortc::IFaceDetectionObserver* observer,
                                   int32_t interval_ms) override;
  int32_t setBackgroundSticker(
      const char* sticker_path,
      const vexortc::VirtualBackgroundSource& source) override;

  // Engine-side operations (no telemetry).
  void GetEffectStats(FaceDetectStats* out);
  int32_t EnableBeauty(bool enabled);
  // -47 when `intensity` lies outside 0..1; 0 whiten, 1 smooth, 2 sharp.
  int32_t SetBeautyIntensity(int32_t kind, float intensity);
  // 0 keeps the frame's rotation, 1 turns the output by the latched device
  // orientation (width and height swapped), 2 counter-rotates it.
  void SetRotationMode(int32_t mode) { rotation_mode_.store(mode); }
  void SetDeviceOrientation(int32_t degrees) {
    device_orientation_.store(degrees);
  }
  void Reserved1() {}
  int32_t Reserved2() { return 0; }
  void Reserved3() {}

  // The frame stage. Pass-through moves `frame` into the result and leaves
  // `error` alone; otherwise the caller keeps `frame` and the result is a
  // new I420 frame, or null with the error in `error`.
  std::unique_ptr<nbr::NBRVideoFrame> Process(
      std::unique_ptr<nbr::NBRVideoFrame>& frame,
      int32_t* error);

  // Tears the engine's graphics down, binds it to `context` and re-applies
  // the requested effect and virtual background.
  void ApplyRenderContext(void* context);

  // VideoEffectObserver (effect thread).
  void OnError(int32_t code, const char* message) override;
  void OnFaceDetectResult(int32_t result,
                          int32_t width,
                          int32_t height,
                          const void* record) override;

  bool effect_requested() const;
  bool virtual_background_on() const;
  VideoEffect* engine_for_testing() { return core_.get(); }
  // Resets the process-wide rotation and orientation latch.
  static void ResetLatchForTesting();

 private:
  struct BackgroundState {
    bool effect_requested = false;
    bool virtual_background_on = false;
    int32_t source_type = 0;
    uint32_t source_color = static_cast<uint32_t>(-1);
    std::string source_path;
    bool has_path = false;
  };

  void Report(const char* api, int32_t result, const std::string& params);
  int32_t NodesCall(
      const char* api,
      const char** nodes,
      int32_t count,
      int (VideoEffect::*call)(std::shared_ptr<std::list<std::string>>));
  void ReapplyBackground();
  BackgroundState CopyBackground();

  std::shared_ptr<VideoEffectReporter> reporter_;
  // Written by the application's thread, read by the frame path; `state_`
  // holds the copy the frame path re-applies, under `state_mutex_`.
  mutable std::mutex state_mutex_;
  BackgroundState state_;
  std::unique_ptr<VideoEffect> core_;
  int32_t last_width_ = 0;
  int32_t last_height_ = 0;
  void* last_context_ = nullptr;
  std::mutex observer_mutex_;
  vexortc::IFaceDetectionObserver* face_observer_ = nullptr;
  std::atomic<int32_t> rotation_mode_{0};
  std::atomic<int32_t> device_orientation_{0};
};

// Makes one VideoEffectWrapper per call; the caller owns it.
class VideoEffectCreator {
 public:
  explicit VideoEffectCreator(std::shared_ptr<VideoEffectReporter> reporter)
      : reporter_(std::move(reporter)) {}
  virtual ~VideoEffectCreator() = default;
  virtual std::unique_ptr<VideoEffectWrapper> Create();

 private:
  std::shared_ptr<VideoEffectReporter> reporter_;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_EFFECT_WRAPPER_H_
