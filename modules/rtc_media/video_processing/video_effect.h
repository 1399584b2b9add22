// VideoEffect: the video effect engine. It owns one instance of the outside
// effect library, its own off-screen OpenGL context (EglContextHelper), the
// effect renderer with its texture factory, the basic beauty, and an
// EffectTaskThread on which all of that runs: every operation that touches
// the library, a texture or the context runs there through RunSync (the
// caller blocks, no time-out) or PostAsync (Resume, SetModelPath, the beauty
// intensity and its asynchronous init).
//
// State: 1000 when the effect library failed to load (final: every
// operation that checks the state returns 1000), 1 when ready; decided in
// the constructor. Results: 0 success, -1 a failed GL step, matting
// unavailable, a refused or unusable frame; -4 picture missing or
// unreadable; -37 picture not decodable; -38 picture type not supported;
// -47 invalid parameter; 1001 not supported here; otherwise the library's
// code. Library failures also reach the observer as (code, call).
//
// The observer's callbacks run on the task thread.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_EFFECT_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_EFFECT_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "modules/rtc_media/video_processing/effect_task_thread.h"
#include "modules/rtc_media/video_processing/egl_renderer.h"

namespace vexo {

struct EglContextHelper;
class EffectTexture;
class EffectTextureFactory;
class BasicBeautyEffect;
class EffectResourceHelper;

// One frame for ProcessFrame: where its pixels are (memory planes, a pixel
// buffer or a GL texture), how to orient it, and the I420 output planes.
struct EffectFrameDesc {
  const void* plane0 = nullptr;  // plane 0, the pixel buffer, or the texture
  int32_t stride0 = 0;
  const void* plane1 = nullptr;
  int32_t stride1 = 0;
  const void* plane2 = nullptr;
  int32_t stride2 = 0;
  int32_t width = 0;
  int32_t height = 0;
  const float* texture_matrix = nullptr;  // 16 floats or null
  int32_t rotation = 0;                   // 0, 90, 180, 270
  int32_t mirror = 0;
  int32_t buffer_type = 0;   // 0 memory, 1 pixel buffer, 2 GL texture
  int32_t pixel_format = 0;  // EffectPixelFormat
  int32_t color_matrix = 2;  // 1 BT.709, 2 BT.601
  int32_t color_range = 1;   // 1 limited, other full
  int32_t out_stride0 = 0;
  int32_t out_stride1 = 0;
  int32_t out_stride2 = 0;
  uint8_t* out_plane0 = nullptr;
  uint8_t* out_plane1 = nullptr;
  uint8_t* out_plane2 = nullptr;
  int32_t out_width = 0;
  int32_t out_height = 0;
  int32_t out_rotation = 0;
};

struct FaceDetectStats {
  int32_t count = 0;
  int64_t average_us = 0;
  int32_t with_faces = 0;
};

class VideoEffectObserver {
 public:
  virtual ~VideoEffectObserver() = default;
  // A library call failed; `message` names it.
  virtual void OnError(int32_t code, const char* message) = 0;
  // `record` is the library's face-detection block (VefFaceDetectResult).
  virtual void OnFaceDetectResult(int32_t result,
                                  int32_t width,
                                  int32_t height,
                                  const void* record) = 0;
};

class VideoEffect {
 public:
  // Fixed key of the custom background agreed with the effect packages.
  static constexpr const char* kStickerBackgroundKey = "custom_background";

  explicit VideoEffect(VideoEffectObserver* observer);
  virtual ~VideoEffect();

  VideoEffect(const VideoEffect&) = delete;
  VideoEffect& operator=(const VideoEffect&) = delete;

  int32_t GetState() const { return state_; }
  int32_t EnableEffect(bool enable);
  void Uninit();
  virtual void Pause();
  virtual void Resume();
  void SetRenderContext(void* context);
  bool IsActive();
  void SetFaceDetectInterval(int32_t ms);
  void GetFaceDetectStats(FaceDetectStats* out);
  void AddFaceDetectSample(int64_t elapsed_us, bool found);
  int32_t SetAlgoModelResourceFinder(void* finder);
  int32_t SetExpressionDetect(int32_t flags);
  std::string GetVersion();

  // Basic beauty.
  int32_t EnableBasicBeauty(bool enable);
  virtual void InitBasicBeautyAsync();
  // -47 outside 0..1; otherwise posted, 0.
  int32_t SetBasicBeautyIntensity(int32_t type, float value);

  // Converts one frame to I420 in the descriptor's output planes after the
  // active effects. 0; -1 paused, nothing uploaded, or no current context;
  // -47 a descriptor whose sizes, strides or planes cannot hold the frame.
  int32_t ProcessFrame(EffectFrameDesc desc);

  // Composer nodes and values.
  int32_t SetEffectNodes(std::shared_ptr<std::list<std::string>> nodes);
  int32_t AppendEffectNodes(std::shared_ptr<std::list<std::string>> nodes);
  int32_t RemoveEffectNodes(std::shared_ptr<std::list<std::string>> nodes);
  int32_t UpdateNode(const std::string& node,
                     const std::string& key,
                     float value);
  void SetModelPath(const std::string& path);

  int32_t SetColorFilter(const char* path);
  int32_t SetColorFilterIntensity(float value);

  // Background sticker: a picture or a colour fed to a composer node; no
  // node path turns it off.
  int32_t SetStickerImage(const char* node_path, const char* image_path);
  int32_t SetStickerColor(const char* node_path, int32_t argb);

  // Virtual background from the library's portrait matting.
  int32_t EnableMatting(const std::string& model_path);
  int32_t SetBackgroundColor(int32_t argb);
  int32_t SetBackgroundImage(const char* path);
  int32_t DisableVirtualBackground();
  int32_t RetryMatting();

  // Scales a decoded RGBA picture above 1920 x 1080 pixels to fit it (sizes
  // in 64 bits); keeps it when scaling fails. `pixels` is replaced by a new
  // delete[] buffer when scaled.
  static void FitTo1080p(uint8_t** pixels, int32_t* width, int32_t* height);

  // Test seams and views.
  void SetSteadyClockForTesting(std::function<int64_t()> now_us);
  std::vector<std::string> EffectNodesForTesting();
  std::map<std::string, std::map<std::string, float>> NodeValuesForTesting();
  bool effects_enabled() const { return effects_enabled_.load(); }
  bool virtual_background_on() const { return virtual_background_on_.load(); }
  // Runs `work` on the task thread (tests inspect GL state there).
  void RunOnTaskThreadForTesting(const std::function<void()>& work) {
    task_thread_.RunSync(work);
  }
  int32_t preview_width_for_testing() const { return preview_width_; }
  int32_t preview_height_for_testing() const { return preview_height_; }
  int32_t relayout_count_for_testing() const { return relayout_count_; }
  size_t repack_size_for_testing() const { return repack_.size(); }

 private:
  // All below run on the task thread.
  void PrepareGl();
  void ReleaseGl();
  int32_t InitEffect();
  void UninitEffect();
  void DestroyEffectHandle();
  void ReleaseTexture(uint32_t* texture);
  void Teardown();
  void DetectFaces();
  int32_t RenderFrame(const EffectFrameDesc& desc);
  void Relayout(const EffectFrameDesc& desc);
  bool UploadPlane(const void* data,
                   int32_t stride,
                   int32_t width,
                   int32_t height,
                   int32_t format,
                   uint32_t texture);
  bool UploadI420(const void* y,
                  int32_t y_stride,
                  const void* u,
                  int32_t u_stride,
                  const void* v,
                  int32_t v_stride,
                  int32_t width,
                  int32_t height);
  bool UploadNv12(const void* y,
                  int32_t y_stride,
                  const void* uv,
                  int32_t uv_stride,
                  int32_t width,
                  int32_t height);
  void DrawInput(uint32_t t1,
                 uint32_t t2,
                 uint32_t t3,
                 int32_t source_width,
                 int32_t source_height,
                 bool flip);
  const uint8_t* Repack(const void* data,
                        int32_t stride,
                        int64_t row_length,
                        int32_t rows);
  int32_t SetComposerNodes();
  void PruneNodeValues();
  int32_t LoadStickerBackground();
  int32_t RenderStickerBackground();
  int32_t InitMatting();
  int32_t EnsureMatting();
  void ApplyBackgroundColor(int32_t argb);
  int32_t ApplyBackgroundImage(std::vector<uint8_t> file, bool jpeg);
  void TurnOffVirtualBackground();
  void SetPreviewSize();
  int64_t NowUs() const;
  void ReportError(int32_t code, const char* message);

  void* render_context_ = nullptr;
  int32_t state_ = 1000;
  VideoEffectObserver* observer_;
  std::atomic<bool> effects_enabled_{false};
  std::atomic<bool> virtual_background_on_{false};
  std::vector<uint8_t> repack_;
  void* effect_handle_ = nullptr;
  void* matting_handle_ = nullptr;
  int64_t init_time_ms_ = 0;
  EglContextHelper* gl_context_ = nullptr;
  EglRenderer renderer_;
  std::unique_ptr<EffectTextureFactory> texture_factory_;
  uint32_t y_texture_ = 0;
  uint32_t u_texture_ = 0;
  uint32_t v_texture_ = 0;
  EffectTexture* input_texture_ = nullptr;
  EffectTexture* composite_texture_ = nullptr;
  EffectTexture* output_texture_ = nullptr;
  uint32_t background_texture_ = 0;
  uint32_t mask_texture_ = 0;
  uint32_t preview_texture_ = 0;
  int32_t background_width_ = 0;
  int32_t background_height_ = 0;
  int32_t preview_width_ = 0;
  int32_t preview_height_ = 0;
  int32_t last_rotation_ = -1;
  int32_t output_rotation_ = 0;
  std::vector<uint8_t> read_back_;
  std::vector<uint8_t> mask_;
  std::string model_path_;
  std::string color_filter_path_;
  float color_filter_intensity_ = 0;
  std::list<std::string> effect_nodes_;
  std::map<std::string, std::map<std::string, float>> node_values_;
  bool paused_ = false;
  std::atomic<int32_t> face_interval_us_{0};
  int64_t last_face_detection_us_ = 0;
  std::atomic<int32_t> detection_count_{0};
  std::atomic<int64_t> detection_total_us_{0};
  std::atomic<int32_t> detections_with_faces_{0};
  std::unique_ptr<BasicBeautyEffect> basic_beauty_;
  std::string matting_model_path_;
  bool sticker_on_ = false;
  std::string sticker_node_path_;
  std::string sticker_image_path_;
  int32_t sticker_color_ = 0;
  int32_t output_width_ = 0;
  int32_t output_height_ = 0;
  void* platform_hook_ = nullptr;
  std::function<int64_t()> steady_now_us_;
  int32_t relayout_count_ = 0;
  // Last: starts after every member it runs tasks on, stops first.
  EffectTaskThread task_thread_{1000000};
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_VIDEO_EFFECT_H_
