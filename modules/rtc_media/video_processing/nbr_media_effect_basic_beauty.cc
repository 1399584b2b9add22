#include "modules/rtc_media/video_processing/nbr_media_effect_basic_beauty.h"

#include <chrono>

#include "base/engine/engine_log.h"
#include "modules/rtc_media/video_processing/effect_gl.h"
#include "modules/rtc_media/video_processing/effect_sdk_wrapper.h"
#include "modules/rtc_media/video_processing/texture_helper.h"

namespace vexo {
namespace {

void LogBeautyFailure(int line, int result) {
  EngineLogMessage(kEngineLogError, SourceLocation(__FILE__, line),
                   "enableEffectBeauty", "Media")
      << 1 << "returns " << result;
}

}  // namespace

BasicBeautyEffect::BasicBeautyEffect(EglRenderer* renderer)
    : renderer_(renderer) {}

BasicBeautyEffect::~BasicBeautyEffect() {
  if (handle_ && EffectLibrary().destroy)
    EffectLibrary().destroy(handle_);
  handle_ = nullptr;
  ReleaseOutput();
}

void BasicBeautyEffect::ReleaseOutput() {
  if (output_ && factory_)
    factory_->Release(&output_);
  output_ = nullptr;
}

int32_t BasicBeautyEffect::Init(const std::string& node_path,
                                const std::string& model_folder,
                                EffectTextureFactory* factory) {
  EngineLogMessage(kEngineLogInfo, SourceLocation(__FILE__, __LINE__),
                   "enableEffectBeauty", "Media")
      << "initialize basic effect";
  factory_ = factory;
  const EffectLibrarySlots& lib = EffectLibrary();
  if (!lib.create)
    return -1;
  void* handle = nullptr;
  int32_t result = lib.create(&handle);
  int line = __LINE__;
  const char* node = node_path.c_str();
  if (result == 0) {
    result = lib.init(handle, 10, 10, model_folder.c_str(), "pc_angle");
    line = __LINE__;
  }
  if (result == 0) {
    result = lib.use_pipeline_processor(handle, 0);
    line = __LINE__;
  }
  if (result == 0) {
    result = lib.composer_set_mode(handle, 1, 0);
    line = __LINE__;
  }
  if (result == 0) {
    result = lib.composer_set_nodes(handle, &node, 1);
    line = __LINE__;
  }
  if (result == 0) {
    result = lib.composer_update_node(handle, node, "whiten", whiten_);
    line = __LINE__;
  }
  if (result == 0) {
    result = lib.composer_update_node(handle, node, "smooth", smooth_);
    line = __LINE__;
  }
  if (result == 0) {
    result = lib.composer_update_node(handle, node, "sharp", sharp_);
    line = __LINE__;
  }
  if (result == 0) {
    result = lib.set_width_height(handle, width_, height_);
    line = __LINE__;
  }
  if (result != 0) {
    LogBeautyFailure(line, result);
    if (handle)
      lib.destroy(handle);
    return result;
  }
  // A second Init replaces the earlier instance and output.
  if (handle_)
    lib.destroy(handle_);
  ReleaseOutput();
  handle_ = handle;
  node_path_ = node_path;
  if (factory_ && width_ > 0 && height_ > 0)
    output_ = factory_->Create(width_, height_, GL_RGBA, GL_LINEAR);
  return 0;
}

void BasicBeautyEffect::ReleaseGl() {
  ReleaseOutput();
  factory_ = nullptr;
}

int32_t BasicBeautyEffect::Uninit() {
  if (handle_) {
    EffectLibrary().destroy(handle_);
    handle_ = nullptr;
  }
  ReleaseOutput();
  return 0;
}

int32_t BasicBeautyEffect::SetIntensity(int32_t type, float value) {
  const char* key = "";
  if (type == 0) {
    whiten_ = value;
    key = "whiten";
  } else if (type == 1) {
    smooth_ = value;
    key = "smooth";
  } else if (type == 2) {
    sharp_ = value;
    key = "sharp";
  }
  if (!handle_)
    return 0;
  return EffectLibrary().composer_update_node(handle_, node_path_.c_str(), key,
                                              value);
}

void BasicBeautyEffect::Resize(int32_t width, int32_t height) {
  width_ = width;
  height_ = height;
  if (handle_)
    EffectLibrary().set_width_height(handle_, width, height);
  if (output_ && factory_) {
    factory_->Release(&output_);
    if (width > 0 && height > 0)
      output_ = factory_->Create(width, height, GL_RGBA, GL_LINEAR);
  }
}

EffectTexture* BasicBeautyEffect::Process(uint32_t input) {
  if (!handle_)
    return nullptr;
  if (!output_ && factory_ && width_ > 0 && height_ > 0)
    output_ = factory_->Create(width_, height_, GL_RGBA, GL_LINEAR);
  if (!output_)
    return nullptr;
  const double t = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
  EffectLibrary().algorithm_texture(handle_, input, t);
  EffectLibrary().process_texture(handle_, input, output_->GetTextureId(), t);
  return output_;
}

}  // namespace vexo
