#include "modules/rtc_media/video_processing/video_effect_wrapper.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "base/engine/stop_watch.h"
#include "media_engine/framework/nbr_memory.h"
#include "media_engine/video/nbr_video_frame_check.h"
#include "media_engine/video_frame/nbr_cv_pixel_buffer_memory.h"
#include "modules/rtc_media/video_processing/effect_core_logger.h"
#include "modules/rtc_media/video_processing/effect_library_api.h"
#include "modules/rtc_media/video_processing/egl_renderer.h"

namespace vexo {
namespace {

constexpr char kWrapperModule[] = "video_effect_wrapper";
constexpr int32_t kTextureTarget2D = 0x0DE1;
constexpr uint32_t kSideDataCapture = 0x76636170;  // "vcap"
constexpr uint32_t kSideDataInput = 0x7678696e;    // "vxin"

// Shared by every wrapper: the frame rotation seen last and the device
// orientation latched when it changed. Processing threads of several
// tracks update them, hence atomic.
std::atomic<int32_t> g_last_frame_rotation{-1};
std::atomic<int32_t> g_latched_orientation{-1};

const char* OrEmpty(const char* text) {
  return text ? text : "";
}

// "{name: value, name: value}".
class ParamText {
 public:
  template <typename T>
  ParamText& Add(const char* name, const T& value) {
    if (!first_)
      out_ << ", ";
    first_ = false;
    out_ << name << ": " << value;
    return *this;
  }
  std::string Text() const { return "{" + out_.str() + "}"; }

 private:
  std::ostringstream out_;
  bool first_ = true;
};

std::string ColorText(uint32_t color) {
  char text[48];
  std::snprintf(text, sizeof(text), "R:%dG:%dB:%d",
                static_cast<int>((color >> 16) & 0xFF),
                static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>(color & 0xFF));
  return text;
}

std::string SourceParams(const vexortc::VirtualBackgroundSource& source) {
  return ParamText()
      .Add("source_path", OrEmpty(source.sourcePath))
      .Add("source_color", ColorText(source.sourceColor))
      .Add("source_type", source.sourceType == 0 ? "color" : "image")
      .Text();
}

void ColourValues(int32_t value, int32_t* a, int32_t* b) {
  switch (value) {
    case 2:
      *a = 2;
      *b = 0;
      return;
    case 3:
      *a = 1;
      *b = 1;
      return;
    case 4:
      *a = 1;
      *b = 0;
      return;
    default:
      *a = 2;
      *b = 1;
  }
}

int32_t OutputRotation(int32_t mode, int32_t input_rotation, int32_t latched) {
  switch (mode) {
    case 0:
      return input_rotation;
    case 1:
      return latched;
    case 2:
      return latched % 180 == 90 ? 0 : (latched + 90) % 360;
    default:
      return 0;
  }
}

}  // namespace

VideoEffectWrapper::VideoEffectWrapper(
    std::shared_ptr<VideoEffectReporter> reporter)
    : reporter_(std::move(reporter)),
      core_(std::make_unique<VideoEffect>(this)) {
  core_->SetRenderContext(nullptr);
}

VideoEffectWrapper::~VideoEffectWrapper() {
  core_.reset();
}

void VideoEffectWrapper::ResetLatchForTesting() {
  g_last_frame_rotation.store(-1);
  g_latched_orientation.store(-1);
}

bool VideoEffectWrapper::effect_requested() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return state_.effect_requested;
}

bool VideoEffectWrapper::virtual_background_on() const {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return state_.virtual_background_on;
}

void VideoEffectWrapper::Report(const char* api,
                                int32_t result,
                                const std::string& params) {
  if (reporter_)
    reporter_->ReportApiCall(api, result, params);
}

int32_t VideoEffectWrapper::setAlgoModelResourceFinder(uintptr_t finder) {
  const int32_t result =
      core_->SetAlgoModelResourceFinder(reinterpret_cast<void*>(finder));
  Report("VideoEffect_SetAlgoModelResourceFinder", result,
         ParamText().Add("finder", static_cast<uint64_t>(finder)).Text());
  return result;
}

int32_t VideoEffectWrapper::enableEffect(bool enabled) {
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_.effect_requested = enabled;
  }
  const int32_t result = core_->EnableEffect(enabled);
  if (result != 0) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_.effect_requested = false;
  }
  Report("VideoEffect_EnableEffect", result,
         ParamText().Add("enabled", enabled ? 1 : 0).Text());
  return result;
}

void VideoEffectWrapper::setAlgoModelPath(const char* model_path) {
  core_->SetModelPath(OrEmpty(model_path));
  Report("VideoEffect_SetAlgoModelPath", 0,
         ParamText().Add("modelPath", OrEmpty(model_path)).Text());
}

int32_t VideoEffectWrapper::setVideoEffectExpressionDetect(
    const vexortc::ExpressionDetectConfig& config) {
  uint64_t mask = 0;
  if (config.enableAgeDetect)
    mask |= uint64_t{1} << 36;
  if (config.enableGenderDetect)
    mask |= uint64_t{1} << 37;
  if (config.enableEmotionDetect)
    mask |= uint64_t{1} << 38;
  if (config.enableAttractivenessDetect)
    mask |= uint64_t{1} << 39;
  if (config.enableHappinessDetect)
    mask |= uint64_t{1} << 40;
  const int32_t result =
      core_->SetExpressionDetect(static_cast<int32_t>(mask >> 32));
  Report("VideoEffect_SetVideoEffectExpressionDetect", result,
         ParamText().Add("algorithm", mask).Text());
  return result;
}

int32_t VideoEffectWrapper::NodesCall(
    const char* api,
    const char** nodes,
    int32_t count,
    int (VideoEffect::*call)(std::shared_ptr<std::list<std::string>>)) {
  auto list = std::make_shared<std::list<std::string>>();
  std::string text;
  for (int32_t i = 0; nodes && i < count; ++i) {
    list->push_back(OrEmpty(nodes[i]));
    text += list->back() + ";";
  }
  const int32_t result = (core_.get()->*call)(list);
  Report(api, result, ParamText().Add("nodes", text).Text());
  return result;
}

int32_t VideoEffectWrapper::setEffectNodes(const char** nodes, int32_t count) {
  return NodesCall("VideoEffect_SetEffectNodes", nodes, count,
                   &VideoEffect::SetEffectNodes);
}

int32_t VideoEffectWrapper::appendEffectNodes(const char** nodes,
                                              int32_t count) {
  return NodesCall("VideoEffect_AppendEffectNodes", nodes, count,
                   &VideoEffect::AppendEffectNodes);
}

int32_t VideoEffectWrapper::removeEffectNodes(const char** nodes,
                                              int32_t count) {
  return NodesCall("VideoEffect_RemoveEffectNodes", nodes, count,
                   &VideoEffect::RemoveEffectNodes);
}

int32_t VideoEffectWrapper::updateNode(const char* node,
                                       const char* key,
                                       float value) {
  const int32_t result = core_->UpdateNode(OrEmpty(node), OrEmpty(key), value);
  Report("VideoEffect_UpdateNode", result,
         ParamText()
             .Add("node", OrEmpty(node))
             .Add("nodeKey", OrEmpty(key))
             .Add("nodeValue", value)
             .Text());
  return result;
}

int32_t VideoEffectWrapper::setColorFilter(const char* res_path) {
  const int32_t result = core_->SetColorFilter(OrEmpty(res_path));
  Report("VideoEffect_SetColorFilter", result,
         ParamText().Add("resPath", OrEmpty(res_path)).Text());
  return result;
}

int32_t VideoEffectWrapper::setColorFilterIntensity(float intensity) {
  const int32_t result = core_->SetColorFilterIntensity(intensity);
  Report("VideoEffect_SetColorFilterIntensity", result,
         ParamText().Add("intensity", intensity).Text());
  return result;
}

int32_t VideoEffectWrapper::initVirtualBackground(void* context,
                                                  void* jnienv,
                                                  const char* model_path) {
  const int32_t result = core_->EnableMatting(OrEmpty(model_path));
  Report("VideoEffect_InitVirtualBackground", result,
         ParamText()
             .Add("context", context)
             .Add("jnienv", jnienv)
             .Add("modelPath", OrEmpty(model_path))
             .Text());
  return result;
}

int32_t VideoEffectWrapper::enableVirtualBackground(
    const vexortc::VirtualBackgroundSource& source) {
  int32_t result = 0;
  if (source.sourceType == 1)
    result = core_->SetBackgroundImage(source.sourcePath);
  else if (source.sourceType == 0)
    result =
        core_->SetBackgroundColor(static_cast<int32_t>(source.sourceColor));
  if (result == 0) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_.source_type = source.sourceType;
    state_.source_color = source.sourceColor;
    state_.has_path = source.sourceType == 1 && source.sourcePath;
    state_.source_path = state_.has_path ? source.sourcePath : "";
    state_.virtual_background_on = true;
  }
  Report("VideoEffect_EnableVirtualBackground", result, SourceParams(source));
  return result;
}

int32_t VideoEffectWrapper::disableVirtualBackground() {
  {
    std::lock_guard<std::mutex> lock(state_mutex_);
    state_.virtual_background_on = false;
  }
  const int32_t result = core_->DisableVirtualBackground();
  Report("VideoEffect_DisableVirtualBackground", result, "{}");
  return result;
}

int32_t VideoEffectWrapper::setFaceDetectionObserver(
    vexortc::IFaceDetectionObserver* observer,
    int32_t interval_ms) {
  {
    std::lock_guard<std::mutex> lock(observer_mutex_);
    face_observer_ = observer;
    core_->SetFaceDetectInterval(observer && interval_ms >= 0 ? interval_ms
                                                              : 0);
  }
  Report("VideoEffect_SetFaceDetectionObserver", 0,
         ParamText()
             .Add("observer", static_cast<void*>(observer))
             .Add("interval_ms", interval_ms)
             .Text());
  return 0;
}

int32_t VideoEffectWrapper::setBackgroundSticker(
    const char* sticker_path,
    const vexortc::VirtualBackgroundSource& source) {
  int32_t result = 0;
  if (!sticker_path)
    result = core_->SetStickerImage(nullptr, nullptr);
  else if (source.sourceType == 1)
    result = core_->SetStickerImage(sticker_path, source.sourcePath);
  else if (source.sourceType == 0)
    result = core_->SetStickerColor(sticker_path,
                                    static_cast<int32_t>(source.sourceColor));
  Report("VideoEffect_SetBackgroundSticker", result, SourceParams(source));
  return result;
}

void VideoEffectWrapper::GetEffectStats(FaceDetectStats* out) {
  if (out)
    core_->GetFaceDetectStats(out);
}

int32_t VideoEffectWrapper::EnableBeauty(bool enabled) {
  return core_->EnableBasicBeauty(enabled);
}

int32_t VideoEffectWrapper::SetBeautyIntensity(int32_t kind, float intensity) {
  return core_->SetBasicBeautyIntensity(kind, intensity);
}

void VideoEffectWrapper::OnError(int32_t code, const char* message) {
  if (reporter_)
    reporter_->ReportCallback("VideoEffect_OnError", code, OrEmpty(message));
}

void VideoEffectWrapper::OnFaceDetectResult(int32_t result,
                                            int32_t width,
                                            int32_t height,
                                            const void* record) {
  std::lock_guard<std::mutex> lock(observer_mutex_);
  vexortc::FaceDetectionResult out;
  if (result != 0 || !record) {
    out.detectResult = result != 0 ? result : -1;
  } else {
    const auto* faces = static_cast<const VefFaceDetectResult*>(record);
    out.faceCount = faces->face_count;
    const int32_t boxes =
        std::min<int32_t>(std::max<int32_t>(faces->face_count, 0),
                          vexortc::kMaxFaceDetectionFaces);
    for (int32_t i = 0; i < boxes; ++i) {
      const VefFaceBox& box = faces->faces[i];
      out.faces[i].x = box.left;
      out.faces[i].y = box.top;
      out.faces[i].width = box.right - box.left;
      out.faces[i].height = box.bottom - box.top;
    }
    out.imageWidth = width;
    out.imageHeight = height;
  }
  if (face_observer_)
    face_observer_->onFaceDetectResult(out);
}

VideoEffectWrapper::BackgroundState VideoEffectWrapper::CopyBackground() {
  std::lock_guard<std::mutex> lock(state_mutex_);
  return state_;
}

void VideoEffectWrapper::ReapplyBackground() {
  // A copy taken under the lock: the application's thread may store a new
  // source while the engine re-applies this one.
  const BackgroundState state = CopyBackground();
  if (state.effect_requested)
    core_->EnableEffect(true);
  if (!state.virtual_background_on)
    return;
  if (state.source_type == 1)
    core_->SetBackgroundImage(state.has_path ? state.source_path.c_str()
                                             : nullptr);
  else if (state.source_type == 0)
    core_->SetBackgroundColor(static_cast<int32_t>(state.source_color));
}

void VideoEffectWrapper::ApplyRenderContext(void* context) {
  core_->Uninit();
  core_->SetRenderContext(context);
  ReapplyBackground();
}

std::unique_ptr<nbr::NBRVideoFrame> VideoEffectWrapper::Process(
    std::unique_ptr<nbr::NBRVideoFrame>& frame,
    int32_t* error) {
  if (!frame)
    return nullptr;
  const int32_t mode = rotation_mode_.load();
  const int32_t memory = frame->memory_type();
  // Modes other than 1 and 2 keep the frame's geometry, so without an
  // active effect there is nothing to do for them either.
  if ((mode != 1 && mode != 2 && !core_->IsActive()) ||
      (memory == nbr::kMemoryTypeCpu &&
       frame->pixel_format() != nbr::kPixelFormatI420))
    return std::move(frame);

  const int32_t rotation = frame->rotation();
  if (g_last_frame_rotation.exchange(rotation) != rotation)
    g_latched_orientation.store(device_orientation_.load());
  const int32_t latched = g_latched_orientation.load();

  {
    std::unique_ptr<nbr::NBRVideoFrame> copy = frame->ShallowCopy();
    const nbr::NBRMemory* block = copy ? copy->first_memory().get() : nullptr;
    nbr::NBRTextureInfo info;
    if (block && block->memory_type() == nbr::kMemoryTypeHandle &&
        block->texture_info(&info) && info.context != last_context_) {
      last_context_ = info.context;
      ApplyRenderContext(info.context);
    }
  }

  const int32_t width = frame->width();
  const int32_t height = frame->height();
  last_width_ = width;
  last_height_ = height;
  const int32_t out_width = mode == 1 ? height : width;
  const int32_t out_height = mode == 1 ? width : height;
  const int32_t out_rotation = OutputRotation(mode, rotation, latched);

  std::unique_ptr<nbr::NBRVideoFrame> output =
      nbr::NBRVideoFrame::Create(out_width, out_height, nbr::kPixelFormatI420,
                                 nbr::kMemoryTypeCpu, nullptr);
  if (nbr::check_input_video_frame("effect", output.get(), true) != 0) {
    EFFECT_LOG(kWrapperModule, 4, "fail to create i420 frame");
    return nullptr;
  }

  int32_t local_error = -1;
  if (!error)
    error = &local_error;
  *error = -1;
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0,
                                      0, 0, 1, 0, 0, 0, 0, 1};
  EffectFrameDesc desc;
  desc.width = width;
  desc.height = height;
  desc.rotation = rotation;
  desc.mirror = frame->pending_flag() ? 1 : 0;
  ColourValues(frame->video_range(), &desc.color_matrix, &desc.color_range);
  if (memory == nbr::kMemoryTypeCpu) {
    desc.plane0 = frame->plane_data(0);
    desc.stride0 = frame->stride(0);
    desc.plane1 = frame->plane_data(1);
    desc.stride1 = frame->stride(1);
    desc.plane2 = frame->plane_data(2);
    desc.stride2 = frame->stride(2);
    desc.texture_matrix = kIdentity;
    desc.buffer_type = 0;
    desc.pixel_format = kEffectFormatI420;
  } else if (memory == nbr::kMemoryTypePixelBuffer) {
    const nbr::NBRMemory* block = frame->first_memory().get();
    const nbr::NBRCVPixelBufferMemory* buffer =
        block ? block->as_pixel_buffer_memory() : nullptr;
    desc.plane0 =
        buffer ? static_cast<const void*>(buffer->pixel_buffer()) : nullptr;
    desc.buffer_type = 1;
    desc.pixel_format = 0;
  } else if (memory == nbr::kMemoryTypeHandle) {
    const nbr::NBRMemory* block = frame->first_memory().get();
    nbr::NBRTextureInfo info;
    if (!block || !block->texture_info(&info))
      return nullptr;
    desc.plane0 = reinterpret_cast<const void*>(uintptr_t{info.name});
    desc.texture_matrix = info.matrix;
    desc.buffer_type = 2;
    desc.pixel_format = info.target == kTextureTarget2D ? kEffectFormatTexture2D
                                                        : kEffectFormatExternal;
  } else {
    return nullptr;
  }
  desc.out_plane0 = output->plane_data(0);
  desc.out_stride0 = output->stride(0);
  desc.out_plane1 = output->plane_data(1);
  desc.out_stride1 = output->stride(1);
  desc.out_plane2 = output->plane_data(2);
  desc.out_stride2 = output->stride(2);
  desc.out_width = out_width;
  desc.out_height = out_height;
  desc.out_rotation = out_rotation;
  *error = core_->ProcessFrame(desc);
  if (*error != 0)
    return nullptr;

  output->set_timestamp_us(frame->timestamp_us());
  output->set_rotation(out_rotation);
  output->set_analysis_result(frame->analysis_result());
  output->set_native_handle(frame->native_handle());
  output->set_metadata_list(frame->metadata_list());
  output->set_extra_data(frame->extra_data());
  for (uint32_t key : {kSideDataCapture, kSideDataInput}) {
    uint64_t value = 0;
    if (frame->find_side_data(key, &value))
      output->set_side_data(key, value);
  }
  if (frame->pending_flag())
    output->set_pending_flag(false);
  return output;
}

std::unique_ptr<VideoEffectWrapper> VideoEffectCreator::Create() {
  StopWatch watch;
  watch.LogSinceStart("create video effect wrapper");
  return std::make_unique<VideoEffectWrapper>(reporter_);
}

}  // namespace vexo
