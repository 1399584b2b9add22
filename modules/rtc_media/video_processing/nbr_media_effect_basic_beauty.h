// BasicBeautyEffect: a second, self-contained instance of the effect library
// that applies a skin-smoothing composer node from the framework's resources
// with three intensities (whiten, smooth, sharp). It runs before the main
// effect in frame processing. Every operation runs on the engine's task
// thread with the effect context current; the renderer and texture factory
// belong to the engine.
#ifndef MODULES_RTC_MEDIA_VIDEO_PROCESSING_NBR_MEDIA_EFFECT_BASIC_BEAUTY_H_
#define MODULES_RTC_MEDIA_VIDEO_PROCESSING_NBR_MEDIA_EFFECT_BASIC_BEAUTY_H_

#include <cstdint>
#include <string>

namespace vexo {

class EglRenderer;
class EffectTexture;
class EffectTextureFactory;

class BasicBeautyEffect {
 public:
  explicit BasicBeautyEffect(EglRenderer* renderer);
  ~BasicBeautyEffect();

  BasicBeautyEffect(const BasicBeautyEffect&) = delete;
  BasicBeautyEffect& operator=(const BasicBeautyEffect&) = delete;

  // Makes a library instance with the node and applies the intensities and
  // size. 0, or the first failing library code (logged; the new instance is
  // destroyed).
  int32_t Init(const std::string& node_path,
               const std::string& model_folder,
               EffectTextureFactory* factory);
  int32_t Uninit();
  bool IsInitialized() const { return handle_ != nullptr; }
  // Type 0 whiten, 1 smooth, 2 sharp; the library's result, 0 without an
  // instance.
  int32_t SetIntensity(int32_t type, float value);
  void Resize(int32_t width, int32_t height);
  // The beauty's output for `input`, or null when not initialised.
  EffectTexture* Process(uint32_t input);

  // The engine's GL resources are going away: releases the output texture
  // and forgets the factory; SetTextureFactory gives the next one.
  void ReleaseGl();
  void SetTextureFactory(EffectTextureFactory* factory) { factory_ = factory; }

  float whiten() const { return whiten_; }
  float smooth() const { return smooth_; }
  float sharp() const { return sharp_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

 private:
  void ReleaseOutput();

  void* handle_ = nullptr;
  float whiten_ = 0.5f;
  float smooth_ = 0.5f;
  float sharp_ = 0.5f;
  std::string node_path_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  EglRenderer* renderer_;
  EffectTexture* output_ = nullptr;
  EffectTextureFactory* factory_ = nullptr;
};

}  // namespace vexo

#endif  // MODULES_RTC_MEDIA_VIDEO_PROCESSING_NBR_MEDIA_EFFECT_BASIC_BEAUTY_H_
