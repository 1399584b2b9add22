#include "modules/rtc_media/video_processing/video_effect.h"

#include <libyuv.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/engine/engine_clock.h"
#include "base/engine/engine_log.h"
#include "media_engine/video_frame/cv_pixel_buffer.h"
#include "media_engine/video_frame/nbr_image_loader.h"
#include "modules/rtc_media/video_processing/effect_core_logger.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/effect_sdk_wrapper.h"
#include "modules/rtc_media/video_processing/egl_context_helper.h"
#include "modules/rtc_media/video_processing/nbr_media_effect_basic_beauty.h"
#include "modules/rtc_media/video_processing/nbr_media_effect_resource_helper.h"
#include "modules/rtc_media/video_processing/texture_helper.h"

namespace vexo {
namespace {

constexpr char kEffectModule[] = "video_effect";

int64_t WallNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Octets per pixel of a one-plane memory upload; 1 for the rest.
int32_t UploadBytesPerPixel(int32_t format) {
  switch (format) {
    case kEffectFormatRgba:
    case kEffectFormatBgra:
    case kEffectFormatTexture2D:
      return 4;
    case kEffectFormatRgb:
    case kEffectFormatBgr:
      return 3;
    case kEffectFormatYuyv:
    case kEffectFormatPlane88:
      return 2;
    default:
      return 1;
  }
}

// Format code of a pixel buffer's type; 0 for types not mapped.
int32_t PixelBufferFormat(nbr::OSType type) {
  switch (type) {
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarVideoRange:
    case nbr::kCVPixelFormatType_420YpCbCr8BiPlanarFullRange:
      return kEffectFormatNv12;
    case nbr::kCVPixelFormatType_32BGRA:
      return kEffectFormatBgra;
    case nbr::kCVPixelFormatType_420YpCbCr8Planar:
    case nbr::kCVPixelFormatType_420YpCbCr8PlanarFullRange:
      return kEffectFormatI420;
    default:
      return 0;
  }
}

struct PixelBufferPlanes {
  int32_t format = 0;
  const uint8_t* plane[3] = {nullptr, nullptr, nullptr};
  int32_t stride[3] = {0, 0, 0};
  int32_t width = 0;
  int32_t height = 0;
  int32_t plane_count = 0;
  bool locked = false;
  nbr::CVPixelBufferRef buffer = nullptr;
};

PixelBufferPlanes ReadPixelBufferPlanes(nbr::CVPixelBufferRef buffer) {
  PixelBufferPlanes planes;
  planes.buffer = buffer;
  if (!buffer ||
      nbr::CVPixelBufferLockBaseAddress(
          buffer, nbr::kCVPixelBufferLock_ReadOnly) != nbr::kCVReturnSuccess) {
    return planes;
  }
  planes.locked = true;
  planes.width = static_cast<int32_t>(nbr::CVPixelBufferGetWidth(buffer));
  planes.height = static_cast<int32_t>(nbr::CVPixelBufferGetHeight(buffer));
  planes.plane_count =
      static_cast<int32_t>(nbr::CVPixelBufferGetPlaneCount(buffer));
  if (planes.plane_count == 0) {
    planes.plane[0] =
        static_cast<const uint8_t*>(nbr::CVPixelBufferGetBaseAddress(buffer));
    planes.stride[0] =
        static_cast<int32_t>(nbr::CVPixelBufferGetBytesPerRow(buffer));
  } else {
    for (int32_t i = 0; i < planes.plane_count && i < 3; ++i) {
      planes.plane[i] = static_cast<const uint8_t*>(
          nbr::CVPixelBufferGetBaseAddressOfPlane(buffer, i));
      planes.stride[i] = static_cast<int32_t>(
          nbr::CVPixelBufferGetBytesPerRowOfPlane(buffer, i));
    }
  }
  planes.format =
      PixelBufferFormat(nbr::CVPixelBufferGetPixelFormatType(buffer));
  return planes;
}

// "jpg"/"jpeg" -> 1, "png" -> 0, otherwise -1 (the text after the last dot,
// lower-cased).
int32_t PictureKind(const std::string& path) {
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos)
    return -1;
  std::string extension = path.substr(dot + 1);
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == "jpg" || extension == "jpeg")
    return 1;
  if (extension == "png")
    return 0;
  return -1;
}

// 0 with the file's octets, -4 when it cannot be read.
int32_t ReadPictureFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file)
    return -4;
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
    data.insert(data.end(), chunk, chunk + n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed)
    return -4;
  *out = std::move(data);
  return 0;
}

// Decodes into RGBA; 0 with a delete[] buffer, -37 when it does not decode.
int32_t DecodePicture(const std::vector<uint8_t>& file,
                      bool jpeg,
                      uint8_t** pixels,
                      int32_t* width,
                      int32_t* height) {
  if (file.empty() || file.size() > static_cast<size_t>(INT32_MAX))
    return -37;
  nbr::NBRImageLoaderOptions options;
  options.data_kind = 1;
  options.image_format = jpeg ? 1 : 0;
  options.output_format = 1;
  nbr::NBRImageLoader loader(options);
  int32_t size = 0;
  uint8_t* buffer = nullptr;
  int32_t w = 0;
  int32_t h = 0;
  if (loader.decode(file.data(), static_cast<int32_t>(file.size()), &w, &h,
                    &buffer, &size, 16, 128, 128) != 0 ||
      !buffer || w <= 0 || h <= 0 ||
      static_cast<int64_t>(size) < int64_t{w} * h * 4) {
    delete[] buffer;
    return -37;
  }
  *pixels = buffer;
  *width = w;
  *height = h;
  return 0;
}

}  // namespace

VideoEffect::VideoEffect(VideoEffectObserver* observer) : observer_(observer) {
  EglContextHelper::Create(&gl_context_);
  state_ = 1000;
  if (LoadEffectLibrary() == 0)
    state_ = 1;
  basic_beauty_ = std::make_unique<BasicBeautyEffect>(&renderer_);
  task_thread_.Start();
  platform_hook_ = CreatePlatformHook(this);
}

VideoEffect::~VideoEffect() {
  task_thread_.RunSync([this] { Teardown(); });
  ReleasePlatformHook(platform_hook_);
  task_thread_.Stop();
  EglContextHelper::Destroy(&gl_context_);
}

void VideoEffect::Teardown() {
  if (state_ == 1 && virtual_background_on_)
    TurnOffVirtualBackground();
  DestroyEffectHandle();
  if (matting_handle_ && EffectLibrary().portrait_matting_destroy)
    EffectLibrary().portrait_matting_destroy(matting_handle_);
  matting_handle_ = nullptr;
  if (gl_context_ && gl_context_->initialised)
    EglContextHelper::MakeCurrent(&gl_context_);
  basic_beauty_.reset();
  ReleaseGl();
}

int64_t VideoEffect::NowUs() const {
  return steady_now_us_ ? steady_now_us_() : SteadyNowUs();
}

void VideoEffect::SetSteadyClockForTesting(std::function<int64_t()> now_us) {
  task_thread_.RunSync([&] { steady_now_us_ = std::move(now_us); });
}

void VideoEffect::ReportError(int32_t code, const char* message) {
  EFFECT_LOG(kEffectModule, 4, "%s: %d", message, code);
  if (observer_)
    observer_->OnError(code, message);
}

void VideoEffect::PrepareGl() {
  if (!gl_context_)
    return;
  if (!gl_context_->initialised)
    InitEGLContext(&gl_context_);
  EglContextHelper::MakeCurrent(&gl_context_);
  if (!NSOpenGLContext::currentContext())
    return;
  if (!texture_factory_) {
    texture_factory_ = std::make_unique<EffectTextureFactory>();
    renderer_.set_texture_factory(texture_factory_.get());
  }
  if (basic_beauty_)
    basic_beauty_->SetTextureFactory(texture_factory_.get());
  if (y_texture_ == 0) {
    renderer_.Init(EglContextHelper::GetVersion(&gl_context_));
    y_texture_ = renderer_.CreateTexture(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                                         GL_CLAMP_TO_EDGE);
    u_texture_ = renderer_.CreateTexture(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                                         GL_CLAMP_TO_EDGE);
    v_texture_ = renderer_.CreateTexture(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE,
                                         GL_CLAMP_TO_EDGE);
  }
}

void VideoEffect::ReleaseGl() {
  repack_.clear();
  repack_.shrink_to_fit();
  // GL calls without a current context do nothing; the names are dropped
  // either way, since they mean nothing in the next context.
  if (basic_beauty_)
    basic_beauty_->ReleaseGl();
  ReleaseTexture(&background_texture_);
  ReleaseTexture(&mask_texture_);
  ReleaseTexture(&preview_texture_);
  ReleaseTexture(&y_texture_);
  ReleaseTexture(&u_texture_);
  ReleaseTexture(&v_texture_);
  if (texture_factory_) {
    texture_factory_->Release(&input_texture_);
    texture_factory_->Release(&composite_texture_);
    texture_factory_->Release(&output_texture_);
  }
  renderer_.Release();
  renderer_.set_texture_factory(nullptr);
  texture_factory_.reset();
  output_width_ = 0;
  output_height_ = 0;
  EglContextHelper::ClearCurrent(&gl_context_);
  ReleaseEGLContext(&gl_context_);
}

void VideoEffect::ReleaseTexture(uint32_t* texture) {
  if (*texture != 0)
    renderer_.DeleteTexture(texture);
  *texture = 0;
}

void VideoEffect::DestroyEffectHandle() {
  if (effect_handle_ && EffectLibrary().destroy)
    EffectLibrary().destroy(effect_handle_);
  effect_handle_ = nullptr;
  if (texture_factory_)
    texture_factory_->Release(&output_texture_);
}

int32_t VideoEffect::InitEffect() {
  PrepareGl();
  const EffectLibrarySlots& lib = EffectLibrary();
  init_time_ms_ = WallNowMs();
  int32_t result = lib.create(&effect_handle_);
  if (result != 0) {
    effect_handle_ = nullptr;
    return result;
  }
  result = lib.init(effect_handle_, 10, 10, model_path_.c_str(), "pc_angle");
  if (result != 0) {
    ReportError(result, "vef_effect_init_ptr failed");
    return result;
  }
  lib.use_pipeline_processor(effect_handle_, 0);
  lib.composer_set_mode(effect_handle_, 1, 0);
  if (sticker_on_)
    LoadStickerBackground();
  else
    SetComposerNodes();
  for (const auto& node : node_values_) {
    for (const auto& value : node.second) {
      lib.composer_update_node(effect_handle_, node.first.c_str(),
                               value.first.c_str(), value.second);
    }
  }
  if (!color_filter_path_.empty()) {
    lib.set_color_filter_v2(effect_handle_, color_filter_path_.c_str());
    lib.set_intensity(effect_handle_, 12, color_filter_intensity_);
  }
  if (texture_factory_ && !output_texture_ && output_width_ > 0 &&
      output_height_ > 0) {
    output_texture_ = texture_factory_->Create(output_width_, output_height_,
                                               GL_RGBA, GL_LINEAR);
  }
  return 0;
}

void VideoEffect::UninitEffect() {
  DestroyEffectHandle();
}

int32_t VideoEffect::EnableEffect(bool enable) {
  if (state_ != 1)
    return state_;
  int32_t result = 0;
  task_thread_.RunSync([&] {
    if (enable == effects_enabled_)
      return;
    if (enable) {
      // A failed earlier init may have left its handle.
      DestroyEffectHandle();
      result = InitEffect();
      effects_enabled_ = result == 0;
    } else {
      UninitEffect();
      effects_enabled_ = false;
    }
  });
  return result;
}

void VideoEffect::Uninit() {
  task_thread_.RunSync([this] {
    if (state_ == 1 && virtual_background_on_)
      TurnOffVirtualBackground();
    DestroyEffectHandle();
    effects_enabled_ = false;
    ReleaseGl();
  });
}

void VideoEffect::Pause() {
  task_thread_.RunSync([this] {
    if (NSOpenGLContext::currentContext())
      glFlush();
    paused_ = true;
  });
}

void VideoEffect::Resume() {
  task_thread_.PostAsync([this] { paused_ = false; });
}

void VideoEffect::SetRenderContext(void* context) {
  task_thread_.RunSync([&] {
    render_context_ = context;
    PrepareGl();
    if (state_ == 1 && basic_beauty_ && basic_beauty_->IsInitialized()) {
      basic_beauty_->Init(EffectResourceHelper::BeautyNodePath(),
                          EffectResourceHelper::ModelFolder(),
                          texture_factory_.get());
    }
  });
}

bool VideoEffect::IsActive() {
  if (state_ != 1)
    return false;
  bool active = false;
  task_thread_.RunSync([&] {
    active = effects_enabled_ || virtual_background_on_ ||
             (basic_beauty_ && basic_beauty_->IsInitialized());
  });
  return active;
}

void VideoEffect::SetFaceDetectInterval(int32_t ms) {
  const int64_t us = std::max<int64_t>(0, int64_t{ms} * 1000);
  face_interval_us_ = static_cast<int32_t>(std::min<int64_t>(us, INT32_MAX));
}

void VideoEffect::GetFaceDetectStats(FaceDetectStats* out) {
  if (!out)
    return;
  const int32_t count = detection_count_.exchange(0);
  const int64_t total = detection_total_us_.exchange(0);
  out->count = count;
  out->average_us = count > 0 ? total / count : 0;
  out->with_faces = detections_with_faces_.exchange(0);
}

void VideoEffect::AddFaceDetectSample(int64_t elapsed_us, bool found) {
  detection_count_.fetch_add(1);
  detection_total_us_.fetch_add(elapsed_us);
  if (found)
    detections_with_faces_.fetch_add(1);
}

int32_t VideoEffect::SetAlgoModelResourceFinder(void* /*finder*/) {
  return 1001;
}

int32_t VideoEffect::SetExpressionDetect(int32_t /*flags*/) {
  return 1001;
}

std::string VideoEffect::GetVersion() {
  if (state_ != 1 || !EffectLibrary().get_version)
    return std::string();
  char text[64] = {0};
  const int32_t result = EffectLibrary().get_version(text, sizeof(text));
  if (result != 0)
    return std::to_string(result);
  text[sizeof(text) - 1] = '\0';
  return text;
}

void VideoEffect::DetectFaces() {
  const int32_t interval = face_interval_us_;
  if (interval <= 0 || !effect_handle_)
    return;
  const int64_t start = NowUs();
  if (start < last_face_detection_us_ + interval)
    return;
  std::vector<uint8_t> record(VEF_FACE_DETECT_RESULT_SIZE, 0);
  const int32_t result =
      EffectLibrary().get_face_detect_result(effect_handle_, record.data());
  if (observer_) {
    observer_->OnFaceDetectResult(result, output_width_, output_height_,
                                  record.data());
  }
  last_face_detection_us_ = start;
  int32_t faces = 0;
  std::memcpy(&faces, record.data() + VEF_FACE_DETECT_COUNT_OFFSET,
              sizeof(faces));
  AddFaceDetectSample(NowUs() - start, result == 0 && faces > 0);
}

// ---- basic beauty ----

int32_t VideoEffect::EnableBasicBeauty(bool enable) {
  if (state_ != 1)
    return state_;
  int32_t result = 0;
  task_thread_.RunSync([&] {
    if (!enable) {
      basic_beauty_->Uninit();
      return;
    }
    PrepareGl();
    result = basic_beauty_->Init(EffectResourceHelper::BeautyNodePath(),
                                 EffectResourceHelper::ModelFolder(),
                                 texture_factory_.get());
  });
  return result;
}

void VideoEffect::InitBasicBeautyAsync() {
  if (state_ != 1)
    return;
  task_thread_.PostAsync([this] {
    PrepareGl();
    basic_beauty_->Init(EffectResourceHelper::BeautyNodePath(),
                        EffectResourceHelper::ModelFolder(),
                        texture_factory_.get());
  });
}

int32_t VideoEffect::SetBasicBeautyIntensity(int32_t type, float value) {
  if (state_ != 1)
    return state_;
  if (!(value >= 0.0f && value <= 1.0f)) {
    EFFECT_LOG(kEffectModule, 4, "beauty intensity %f out of 0..1", value);
    return -47;
  }
  task_thread_.PostAsync(
      [this, type, value] { basic_beauty_->SetIntensity(type, value); });
  return 0;
}

// ---- frames ----

int32_t VideoEffect::ProcessFrame(EffectFrameDesc desc) {
  int32_t result = -1;
  task_thread_.RunSync([&] { result = RenderFrame(desc); });
  return result;
}

const uint8_t* VideoEffect::Repack(const void* data,
                                   int32_t stride,
                                   int64_t row_length,
                                   int32_t rows) {
  const uint8_t* source = static_cast<const uint8_t*>(data);
  if (stride == row_length)
    return source;
  const size_t needed = static_cast<size_t>(row_length) * rows;
  if (repack_.size() < needed)
    repack_.resize(needed);
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(repack_.data() + static_cast<size_t>(row_length) * r,
                source + static_cast<int64_t>(stride) * r,
                static_cast<size_t>(row_length));
  }
  return repack_.data();
}

bool VideoEffect::UploadPlane(const void* data,
                              int32_t stride,
                              int32_t width,
                              int32_t height,
                              int32_t format,
                              uint32_t texture) {
  if (!data || width <= 0 || height <= 0)
    return false;
  const int64_t row_length = int64_t{width} * UploadBytesPerPixel(format);
  if (stride < row_length)
    return false;
  const uint8_t* pixels = Repack(data, stride, row_length, height);
  return renderer_.UpdateTexture(texture, pixels, width, height, format) == 0;
}

void VideoEffect::DrawInput(uint32_t t1,
                            uint32_t t2,
                            uint32_t t3,
                            int32_t source_width,
                            int32_t source_height,
                            bool flip) {
  if (preview_texture_ != 0 && preview_width_ > 0 && preview_height_ > 0) {
    glViewport(0, 0, preview_width_, preview_height_);
    renderer_.DrawConversion(t1, t2, t3, source_width, source_height,
                             preview_texture_, preview_width_, preview_height_,
                             flip);
    glViewport(0, 0, output_width_, output_height_);
  }
  renderer_.DrawConversion(t1, t2, t3, source_width, source_height,
                           input_texture_->GetTextureId(), output_width_,
                           output_height_, flip);
}

bool VideoEffect::UploadI420(const void* y,
                             int32_t y_stride,
                             const void* u,
                             int32_t u_stride,
                             const void* v,
                             int32_t v_stride,
                             int32_t width,
                             int32_t height) {
  if (width < 2 || height < 2)
    return false;
  if (!UploadPlane(y, y_stride, width, height, kEffectFormatPlane8,
                   y_texture_) ||
      !UploadPlane(u, u_stride, width / 2, height / 2, kEffectFormatPlane8,
                   u_texture_) ||
      !UploadPlane(v, v_stride, width / 2, height / 2, kEffectFormatPlane8,
                   v_texture_)) {
    return false;
  }
  DrawInput(y_texture_, u_texture_, v_texture_, width, height, true);
  return true;
}

bool VideoEffect::UploadNv12(const void* y,
                             int32_t y_stride,
                             const void* uv,
                             int32_t uv_stride,
                             int32_t width,
                             int32_t height) {
  if (width < 2 || height < 2)
    return false;
  if (!UploadPlane(y, y_stride, width, height, kEffectFormatPlane8,
                   y_texture_) ||
      !UploadPlane(uv, uv_stride, width / 2, height / 2, kEffectFormatPlane88,
                   u_texture_)) {
    return false;
  }
  DrawInput(y_texture_, u_texture_, 0, width, height, true);
  return true;
}

void VideoEffect::SetPreviewSize() {
  if (preview_texture_ == 0 || output_width_ <= 0 || output_height_ <= 0)
    return;
  const float scale =
      240.0f / static_cast<float>(std::min(output_width_, output_height_));
  preview_width_ = static_cast<int32_t>(output_width_ * scale);
  preview_height_ = static_cast<int32_t>(output_height_ * scale);
  renderer_.UpdateTexture(preview_texture_, nullptr, preview_width_,
                          preview_height_, kEffectFormatRgba);
}

void VideoEffect::Relayout(const EffectFrameDesc& desc) {
  ++relayout_count_;
  output_width_ = desc.out_width;
  output_height_ = desc.out_height;
  output_rotation_ = desc.out_rotation;
  basic_beauty_->Resize(output_width_, output_height_);
  texture_factory_->Release(&input_texture_);
  texture_factory_->Release(&composite_texture_);
  input_texture_ = texture_factory_->Create(output_width_, output_height_,
                                            GL_RGBA, GL_LINEAR);
  composite_texture_ = texture_factory_->Create(output_width_, output_height_,
                                                GL_RGBA, GL_LINEAR);
  if (output_texture_) {
    texture_factory_->Release(&output_texture_);
    output_texture_ = texture_factory_->Create(output_width_, output_height_,
                                               GL_RGBA, GL_LINEAR);
  }
  if (background_texture_ != 0) {
    renderer_.SetBackgroundMatrix(background_width_, background_height_,
                                  output_width_, output_height_,
                                  output_rotation_);
    RenderStickerBackground();
  }
  if (mask_texture_ != 0) {
    renderer_.UpdateTexture(mask_texture_, nullptr, output_width_,
                            output_height_, kEffectFormatRgba);
  }
  last_rotation_ = desc.rotation;
  if (EffectLibrary().set_algorithm_force_detect && effect_handle_)
    EffectLibrary().set_algorithm_force_detect(effect_handle_, 1);
  SetPreviewSize();
}

int32_t VideoEffect::RenderFrame(const EffectFrameDesc& desc) {
  if (paused_)
    return -1;
  if (desc.out_width <= 0 || desc.out_height <= 0 || !desc.out_plane0 ||
      !desc.out_plane1 || !desc.out_plane2 ||
      desc.out_stride0 < desc.out_width ||
      desc.out_stride1 < (desc.out_width + 1) / 2 ||
      desc.out_stride2 < (desc.out_width + 1) / 2 ||
      int64_t{desc.out_width} * desc.out_height > (int64_t{1} << 28) ||
      (desc.buffer_type != 1 && (desc.width <= 0 || desc.height <= 0))) {
    EFFECT_LOG(kEffectModule, 4,
               "frame refused: %dx%d into %dx%d, output strides %d/%d/%d",
               desc.width, desc.height, desc.out_width, desc.out_height,
               desc.out_stride0, desc.out_stride1, desc.out_stride2);
    return -47;
  }
  if (!NSOpenGLContext::currentContext() || !texture_factory_ ||
      y_texture_ == 0) {
    EFFECT_LOG(kEffectModule, 4, "frame refused: no current GL context");
    return -1;
  }

  PixelBufferPlanes planes;
  int32_t format = desc.pixel_format;
  if (desc.buffer_type == 1) {
    planes = ReadPixelBufferPlanes(
        static_cast<nbr::CVPixelBufferRef>(const_cast<void*>(desc.plane0)));
    format = planes.format;
  }
  renderer_.SelectProgram(format, 1);
  if (desc.texture_matrix)
    renderer_.SetTexMatrix(desc.texture_matrix);
  const int32_t rotation =
      ((desc.rotation - desc.out_rotation) % 360 + 360) % 360;
  const bool sideways = ((desc.out_rotation % 180) + 180) % 180 == 90;
  renderer_.SetTransform(desc.mirror != 0 && !sideways,
                         !sideways || desc.mirror == 0, rotation, 1);
  renderer_.SetColorSpace(desc.color_range, desc.color_matrix);

  if (desc.out_width != output_width_ || desc.out_height != output_height_ ||
      desc.rotation != last_rotation_) {
    Relayout(desc);
  }
  output_rotation_ = desc.out_rotation;
  glViewport(0, 0, output_width_, output_height_);
  const size_t frame_bytes = static_cast<size_t>(output_width_) *
                             static_cast<size_t>(output_height_) * 4;
  if (read_back_.size() < frame_bytes)
    read_back_.resize(frame_bytes);

  bool uploaded = false;
  if (desc.buffer_type == 2) {
    const uint32_t source =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(desc.plane0));
    if (source != 0 &&
        (format == kEffectFormatTexture2D || format == kEffectFormatExternal)) {
      DrawInput(source, 0, 0, desc.width, desc.height, false);
      uploaded = renderer_.conversion_program() > 0;
    }
  } else if (desc.buffer_type == 1) {
    if (planes.locked) {
      if (format == kEffectFormatBgra) {
        uploaded = UploadPlane(planes.plane[0], planes.stride[0], planes.width,
                               planes.height, kEffectFormatBgra, y_texture_);
        if (uploaded) {
          DrawInput(y_texture_, 0, 0,
                    desc.width > 0 ? desc.width : planes.width,
                    desc.height > 0 ? desc.height : planes.height, true);
        }
      } else if (format == kEffectFormatNv12) {
        uploaded =
            UploadNv12(planes.plane[0], planes.stride[0], planes.plane[1],
                       planes.stride[1], planes.width, planes.height);
      } else if (format == kEffectFormatI420) {
        uploaded =
            UploadI420(planes.plane[0], planes.stride[0], planes.plane[1],
                       planes.stride[1], planes.plane[2], planes.stride[2],
                       planes.width, planes.height);
      }
      nbr::CVPixelBufferUnlockBaseAddress(planes.buffer,
                                          nbr::kCVPixelBufferLock_ReadOnly);
    }
  } else if (desc.buffer_type == 0) {
    if (format >= kEffectFormatRgba && format <= kEffectFormatYuyv) {
      const int32_t upload_width =
          format == kEffectFormatYuyv ? desc.width / 2 : desc.width;
      const int64_t row =
          int64_t{upload_width} *
          (format == kEffectFormatYuyv ? 4 : UploadBytesPerPixel(format));
      if (desc.plane0 && upload_width > 0 && desc.stride0 >= row) {
        const uint8_t* pixels =
            Repack(desc.plane0, desc.stride0, row, desc.height);
        uploaded = renderer_.UpdateTexture(y_texture_, pixels, desc.width,
                                           desc.height, format) == 0;
      }
      if (uploaded)
        DrawInput(y_texture_, 0, 0, desc.width, desc.height, true);
    } else if (format == kEffectFormatI420) {
      uploaded =
          UploadI420(desc.plane0, desc.stride0, desc.plane1, desc.stride1,
                     desc.plane2, desc.stride2, desc.width, desc.height);
    } else if (format == kEffectFormatNv12) {
      uploaded = UploadNv12(desc.plane0, desc.stride0, desc.plane1,
                            desc.stride1, desc.width, desc.height);
    }
  }
  if (!uploaded) {
    // Nothing new in the input texture: handing out its old contents (or
    // an uninitialised read-back) as this frame would be wrong.
    EFFECT_LOG(kEffectModule, 4,
               "frame refused: nothing uploaded (buffer type %d, format %d)",
               desc.buffer_type, format);
    return -1;
  }

  const double t_s = static_cast<double>(WallNowMs() - init_time_ms_) / 1000.0;
  const EffectLibrarySlots& lib = EffectLibrary();
  EffectTexture* current =
      basic_beauty_->Process(input_texture_->GetTextureId());
  if (!current)
    current = input_texture_;

  if (effects_enabled_ && effect_handle_) {
    if (lib.set_algorithm_force_detect)
      lib.set_algorithm_force_detect(effect_handle_, 1);
    lib.set_width_height(effect_handle_, output_width_, output_height_);
    lib.set_orientation(effect_handle_, output_rotation_ / 90);
    lib.algorithm_texture(effect_handle_, current->GetTextureId(), t_s);
    DetectFaces();
  }

  if (virtual_background_on_ && matting_handle_ && preview_texture_ != 0 &&
      std::min(output_width_, output_height_) > 128) {
    const size_t preview_bytes =
        static_cast<size_t>(preview_width_) * preview_height_ * 4;
    if (read_back_.size() < preview_bytes)
      read_back_.resize(preview_bytes);
    renderer_.ReadTexture(preview_texture_, read_back_.data(), preview_width_,
                          preview_height_, kEffectFormatRgba);
    const size_t mask_bytes =
        static_cast<size_t>(preview_width_) * preview_height_;
    if (mask_.size() < mask_bytes)
      mask_.resize(mask_bytes);
    VefMaskRecord out = {mask_.data(), 0, 0};
    const int32_t detected = lib.portrait_matting_do_detect(
        matting_handle_, read_back_.data(), 0, preview_width_, preview_height_,
        preview_width_ * 4, output_rotation_ / 90, 0, &out);
    // Composite only over a mask the library actually wrote, within the
    // buffer it was given.
    if (detected == 0 && out.width > 0 && out.height > 0 &&
        int64_t{out.width} * out.height <= static_cast<int64_t>(mask_bytes)) {
      renderer_.UpdateTexture(mask_texture_, mask_.data(), out.width,
                              out.height, kEffectFormatPlane8);
      glViewport(0, 0, output_width_, output_height_);
      if (renderer_.DrawMatting(current->GetTextureId(), mask_texture_,
                                background_texture_,
                                composite_texture_->GetTextureId()) == 0) {
        current = composite_texture_;
      }
    }
  }

  if (effects_enabled_ && effect_handle_) {
    if (!output_texture_) {
      output_texture_ = texture_factory_->Create(output_width_, output_height_,
                                                 GL_RGBA, GL_LINEAR);
    }
    lib.process_texture(effect_handle_, current->GetTextureId(),
                        output_texture_->GetTextureId(), t_s);
    current = output_texture_;
    if (lib.set_algorithm_force_detect)
      lib.set_algorithm_force_detect(effect_handle_, 0);
  }

  glFlush();
  if (renderer_.ReadTexture(current->GetTextureId(), read_back_.data(),
                            output_width_, output_height_,
                            kEffectFormatRgba) != 0) {
    EFFECT_LOG(kEffectModule, 4, "frame read-back failed");
    return -1;
  }
  libyuv::ABGRToI420(read_back_.data(), output_width_ * 4, desc.out_plane0,
                     desc.out_stride0, desc.out_plane1, desc.out_stride1,
                     desc.out_plane2, desc.out_stride2, output_width_,
                     output_height_);
  return 0;
}

// ---- composer nodes, colour filter ----

void VideoEffect::PruneNodeValues() {
  for (auto it = node_values_.begin(); it != node_values_.end();) {
    if (std::find(effect_nodes_.begin(), effect_nodes_.end(), it->first) ==
        effect_nodes_.end()) {
      it = node_values_.erase(it);
    } else {
      ++it;
    }
  }
}

int32_t VideoEffect::SetComposerNodes() {
  if (!effect_handle_)
    return 0;
  std::vector<const char*> nodes;
  for (const std::string& node : effect_nodes_)
    nodes.push_back(node.c_str());
  if (!sticker_node_path_.empty())
    nodes.push_back(sticker_node_path_.c_str());
  const int32_t result = EffectLibrary().composer_set_nodes(
      effect_handle_, nodes.data(), static_cast<int>(nodes.size()));
  if (result != 0)
    ReportError(result, "vef_effect_composer_set_nodes_ptr failed!");
  return result;
}

int32_t VideoEffect::SetEffectNodes(
    std::shared_ptr<std::list<std::string>> nodes) {
  if (state_ != 1)
    return state_;
  int32_t result = 0;
  task_thread_.RunSync([&] {
    effect_nodes_ = nodes ? *nodes : std::list<std::string>();
    PruneNodeValues();
    result = SetComposerNodes();
  });
  return result;
}

int32_t VideoEffect::AppendEffectNodes(
    std::shared_ptr<std::list<std::string>> nodes) {
  if (state_ != 1)
    return state_;
  int32_t result = 0;
  task_thread_.RunSync([&] {
    if (nodes)
      effect_nodes_.insert(effect_nodes_.end(), nodes->begin(), nodes->end());
    PruneNodeValues();
    result = SetComposerNodes();
  });
  return result;
}

int32_t VideoEffect::RemoveEffectNodes(
    std::shared_ptr<std::list<std::string>> nodes) {
  if (state_ != 1)
    return state_;
  int32_t result = 0;
  task_thread_.RunSync([&] {
    if (nodes) {
      for (const std::string& node : *nodes)
        effect_nodes_.remove(node);
    }
    PruneNodeValues();
    result = SetComposerNodes();
  });
  return result;
}

int32_t VideoEffect::UpdateNode(const std::string& node,
                                const std::string& key,
                                float value) {
  if (state_ != 1)
    return state_;
  int32_t result = 0;
  task_thread_.RunSync([&] {
    node_values_[node][key] = value;
    if (!effect_handle_)
      return;
    result = EffectLibrary().composer_update_node(effect_handle_, node.c_str(),
                                                  key.c_str(), value);
    if (result != 0)
      ReportError(result, "vef_effect_composer_update_node_ptr failed");
  });
  return result;
}

void VideoEffect::SetModelPath(const std::string& path) {
  if (state_ != 1)
    return;
  task_thread_.PostAsync([this, path] {
    if (path != model_path_)
      model_path_ = path;
  });
}

int32_t VideoEffect::SetColorFilter(const char* path) {
  if (state_ != 1)
    return state_;
  int32_t result = 0;
  const std::string text = path ? path : "";
  task_thread_.RunSync([&] {
    color_filter_path_ = text;
    result = EffectLibrary().set_color_filter_v2(effect_handle_, text.c_str());
  });
  return result;
}

int32_t VideoEffect::SetColorFilterIntensity(float value) {
  if (state_ != 1)
    return state_;
  if (!(value >= 0.0f && value <= 1.0f)) {
    EFFECT_LOG(kEffectModule, 4, "colour filter intensity %f out of 0..1",
               value);
    return -47;
  }
  int32_t result = 0;
  task_thread_.RunSync([&] {
    color_filter_intensity_ = value;
    result = EffectLibrary().set_intensity(effect_handle_, 12, value);
  });
  return result;
}

// ---- background sticker ----

void VideoEffect::FitTo1080p(uint8_t** pixels,
                             int32_t* width,
                             int32_t* height) {
  const int64_t w = *width;
  const int64_t h = *height;
  if (w <= 0 || h <= 0 || w * h <= int64_t{1920} * 1080)
    return;
  const float f = std::min(1080.0f / static_cast<float>(std::min(w, h)),
                           1920.0f / static_cast<float>(std::max(w, h)));
  const int32_t new_width = static_cast<int32_t>(static_cast<float>(w) * f);
  const int32_t new_height = static_cast<int32_t>(f * static_cast<float>(h));
  if (new_width <= 0 || new_height <= 0)
    return;
  uint8_t* scaled =
      new uint8_t[static_cast<size_t>(new_width) * new_height * 4];
  if (libyuv::ARGBScale(*pixels, static_cast<int>(w * 4), static_cast<int>(w),
                        static_cast<int>(h), scaled, new_width * 4, new_width,
                        new_height, libyuv::kFilterLinear) != 0) {
    delete[] scaled;
    return;
  }
  delete[] * pixels;
  *pixels = scaled;
  *width = new_width;
  *height = new_height;
}

int32_t VideoEffect::LoadStickerBackground() {
  if (!sticker_on_ || !effect_handle_)
    return 0;
  std::vector<uint8_t> pixels;
  uint8_t* decoded = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  const bool picture = !sticker_image_path_.empty();
  if (picture) {
    const int32_t kind = PictureKind(sticker_image_path_);
    if (kind < 0) {
      EFFECT_LOG(kEffectModule, 4, "sticker picture type not supported: %s",
                 sticker_image_path_.c_str());
      return -38;
    }
    std::vector<uint8_t> file;
    if (ReadPictureFile(sticker_image_path_, &file) != 0) {
      EFFECT_LOG(kEffectModule, 4, "sticker picture not readable: %s",
                 sticker_image_path_.c_str());
      return -4;
    }
    if (DecodePicture(file, kind == 1, &decoded, &width, &height) != 0) {
      // Nothing decoded: nothing is uploaded.
      EFFECT_LOG(kEffectModule, 4, "sticker picture does not decode: %s",
                 sticker_image_path_.c_str());
      return -37;
    }
    FitTo1080p(&decoded, &width, &height);
    PrepareGl();
    if (background_texture_ == 0) {
      background_texture_ = renderer_.CreateTexture(
          GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
    }
    renderer_.UpdateTexture(background_texture_, decoded, width, height,
                            kEffectFormatRgba);
    background_width_ = width;
    background_height_ = height;
    delete[] decoded;
  } else {
    pixels.resize(64 * 64 * 4);
    const uint32_t argb = static_cast<uint32_t>(sticker_color_);
    for (size_t i = 0; i < pixels.size(); i += 4) {
      pixels[i + 0] = static_cast<uint8_t>(argb >> 16);
      pixels[i + 1] = static_cast<uint8_t>(argb >> 8);
      pixels[i + 2] = static_cast<uint8_t>(argb);
      pixels[i + 3] = static_cast<uint8_t>(argb >> 24);
    }
  }
  int32_t result = SetComposerNodes();
  if (result == 0) {
    if (picture) {
      result = RenderStickerBackground();
    } else {
      const VefImageRecord image = {pixels.data(), 64, 64, 256, 0};
      result = EffectLibrary().set_render_cache_texture_with_buffer(
          effect_handle_, kStickerBackgroundKey, &image);
    }
  }
  return result;
}

int32_t VideoEffect::RenderStickerBackground() {
  if (!sticker_on_ || !effect_handle_ || background_texture_ == 0 ||
      output_width_ <= 0 || output_height_ <= 0 || !texture_factory_) {
    return 0;
  }
  glViewport(0, 0, output_width_, output_height_);
  EffectTexture* temporary = texture_factory_->Create(
      output_width_, output_height_, GL_RGBA, GL_LINEAR);
  renderer_.DrawBackgroundImage(
      background_texture_, temporary->GetTextureId(), background_width_,
      background_height_, output_width_, output_height_, output_rotation_);
  glFlush();
  std::vector<uint8_t> pixels(static_cast<size_t>(output_width_) *
                              output_height_ * 4);
  renderer_.ReadTexture(temporary->GetTextureId(), pixels.data(), output_width_,
                        output_height_, kEffectFormatRgba);
  const VefImageRecord image = {pixels.data(), output_width_, output_height_,
                                output_width_ * 4, 0};
  const int32_t result = EffectLibrary().set_render_cache_texture_with_buffer(
      effect_handle_, kStickerBackgroundKey, &image);
  texture_factory_->Release(&temporary);
  return result;
}

int32_t VideoEffect::SetStickerImage(const char* node_path,
                                     const char* image_path) {
  if (state_ != 1)
    return state_;
  const bool has_node = node_path && node_path[0] != '\0';
  if (has_node && !image_path) {
    EFFECT_LOG(kEffectModule, 4, "sticker without picture path");
    return -47;
  }
  int32_t result = 0;
  task_thread_.RunSync([&] {
    if (has_node) {
      sticker_on_ = true;
      sticker_node_path_ = node_path;
      sticker_image_path_ = image_path;
      result = LoadStickerBackground();
    } else {
      sticker_on_ = false;
      sticker_node_path_.clear();
      sticker_image_path_.clear();
      sticker_color_ = 0;
      result = SetComposerNodes();
    }
  });
  return result;
}

int32_t VideoEffect::SetStickerColor(const char* node_path, int32_t argb) {
  if (state_ != 1)
    return state_;
  const bool has_node = node_path && node_path[0] != '\0';
  int32_t result = 0;
  task_thread_.RunSync([&] {
    if (has_node) {
      sticker_on_ = true;
      sticker_color_ = argb;
      sticker_node_path_ = node_path;
      sticker_image_path_.clear();
      result = LoadStickerBackground();
    } else {
      sticker_on_ = false;
      sticker_node_path_.clear();
      sticker_image_path_.clear();
      sticker_color_ = 0;
      ReleaseTexture(&background_texture_);
      background_width_ = 0;
      background_height_ = 0;
      result = SetComposerNodes();
    }
  });
  return result;
}

// ---- virtual background ----

int32_t VideoEffect::InitMatting() {
  const EffectLibrarySlots& lib = EffectLibrary();
  if (!lib.portrait_matting_create)
    return -1;
  int32_t result = 0;
  if (!matting_handle_)
    result = lib.portrait_matting_create(&matting_handle_);
  if (result == 0) {
    result = lib.portrait_matting_init_model(matting_handle_, 1,
                                             matting_model_path_.c_str());
  }
  if (result == 0)
    result = lib.portrait_matting_set_param(matting_handle_, 0, 1);
  if (result == 0)
    result = lib.portrait_matting_set_param(matting_handle_, 1, 15);
  return result;
}

int32_t VideoEffect::EnsureMatting() {
  if (!matting_handle_) {
    if (InitMatting() != 0)
      matting_handle_ = nullptr;
  }
  return matting_handle_ ? 0 : -1;
}

int32_t VideoEffect::EnableMatting(const std::string& model_path) {
  if (state_ != 1)
    return state_;
  int32_t result = 0;
  task_thread_.RunSync([&] {
    if (matting_handle_)
      return;
    matting_model_path_ = model_path;
    result = InitMatting();
    if (result != 0)
      matting_handle_ = nullptr;
  });
  return result;
}

int32_t VideoEffect::RetryMatting() {
  int32_t result = 0;
  task_thread_.RunSync([&] {
    result = InitMatting();
    if (result != 0)
      matting_handle_ = nullptr;
  });
  return result;
}

void VideoEffect::ApplyBackgroundColor(int32_t argb) {
  PrepareGl();
  const uint32_t c = static_cast<uint32_t>(argb);
  renderer_.UseSolidBackground(((c >> 16) & 0xFF) / 255.0f,
                               ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f);
  background_width_ = 0;
  background_height_ = 0;
  if (mask_texture_ == 0) {
    mask_texture_ = renderer_.CreateTexture(GL_LINEAR, GL_LINEAR,
                                            GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  }
  if (output_width_ > 0 && output_height_ > 0) {
    renderer_.UpdateTexture(mask_texture_, nullptr, output_width_,
                            output_height_, kEffectFormatRgba);
  }
  if (preview_texture_ == 0) {
    preview_texture_ = renderer_.CreateTexture(
        GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  }
  SetPreviewSize();
  virtual_background_on_ = true;
}

int32_t VideoEffect::ApplyBackgroundImage(std::vector<uint8_t> file,
                                          bool jpeg) {
  uint8_t* decoded = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  if (DecodePicture(file, jpeg, &decoded, &width, &height) != 0) {
    EFFECT_LOG(kEffectModule, 4, "background picture does not decode");
    return -37;
  }
  FitTo1080p(&decoded, &width, &height);
  PrepareGl();
  renderer_.UseImageBackground();
  if (background_texture_ == 0) {
    background_texture_ = renderer_.CreateTexture(
        GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  }
  renderer_.UpdateTexture(background_texture_, decoded, width, height,
                          kEffectFormatRgba);
  delete[] decoded;
  if (preview_texture_ == 0) {
    preview_texture_ = renderer_.CreateTexture(
        GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  }
  if (mask_texture_ == 0) {
    mask_texture_ = renderer_.CreateTexture(GL_LINEAR, GL_LINEAR,
                                            GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE);
  }
  if (output_width_ > 0 && output_height_ > 0) {
    renderer_.UpdateTexture(mask_texture_, nullptr, output_width_,
                            output_height_, kEffectFormatRgba);
  }
  SetPreviewSize();
  background_width_ = width;
  background_height_ = height;
  last_rotation_ = -1;
  virtual_background_on_ = true;
  return 0;
}

int32_t VideoEffect::SetBackgroundColor(int32_t argb) {
  if (state_ != 1)
    return state_;
  int32_t result = 0;
  task_thread_.RunSync([&] {
    if (EnsureMatting() != 0) {
      result = -1;
      return;
    }
    ApplyBackgroundColor(argb);
  });
  return result;
}

int32_t VideoEffect::SetBackgroundImage(const char* path) {
  if (state_ != 1)
    return state_;
  if (!path)
    return -4;
  const std::string file_path = path;
  int32_t result = 0;
  task_thread_.RunSync([&] { result = EnsureMatting(); });
  if (result != 0)
    return -1;
  const int32_t kind = PictureKind(file_path);
  if (kind < 0) {
    EFFECT_LOG(kEffectModule, 4, "background picture type not supported: %s",
               file_path.c_str());
    return -38;
  }
  std::vector<uint8_t> file;
  if (ReadPictureFile(file_path, &file) != 0) {
    EFFECT_LOG(kEffectModule, 4, "background picture not readable: %s",
               file_path.c_str());
    return -4;
  }
  task_thread_.RunSync(
      [&] { result = ApplyBackgroundImage(std::move(file), kind == 1); });
  return result;
}

void VideoEffect::TurnOffVirtualBackground() {
  if (NSOpenGLContext::currentContext()) {
    ReleaseTexture(&preview_texture_);
    ReleaseTexture(&background_texture_);
    ReleaseTexture(&mask_texture_);
  }
  preview_texture_ = 0;
  background_texture_ = 0;
  mask_texture_ = 0;
  virtual_background_on_ = false;
}

int32_t VideoEffect::DisableVirtualBackground() {
  task_thread_.RunSync([&] {
    if (virtual_background_on_)
      TurnOffVirtualBackground();
  });
  return 0;
}

std::vector<std::string> VideoEffect::EffectNodesForTesting() {
  std::vector<std::string> nodes;
  task_thread_.RunSync(
      [&] { nodes.assign(effect_nodes_.begin(), effect_nodes_.end()); });
  return nodes;
}

std::map<std::string, std::map<std::string, float>>
VideoEffect::NodeValuesForTesting() {
  std::map<std::string, std::map<std::string, float>> values;
  task_thread_.RunSync([&] { values = node_values_; });
  return values;
}

}  // namespace vexo
