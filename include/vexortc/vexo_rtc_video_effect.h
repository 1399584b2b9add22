// The application's view of the local video track's effects: composer
// nodes, colour filter, virtual background, background sticker and face
// detection. The engine owns the object; getVideoEffectInterface hands it
// out. Results: 0 success, otherwise an error code (1000 the effect library
// is unavailable, 1001 not supported on this platform).
#ifndef INCLUDE_VEXORTC_VEXO_RTC_VIDEO_EFFECT_H_
#define INCLUDE_VEXORTC_VEXO_RTC_VIDEO_EFFECT_H_

#include <cstdint>

#include "vexortc/vexo_rtc_media_defines.h"

namespace vexortc {

struct VirtualBackgroundSource {
  int32_t sourceType = 0;            // 0 colour, 1 image
  uint32_t sourceColor = 0;          // 0xRRGGBB in the low 24 bits
  const char* sourcePath = nullptr;  // UTF-8 picture path
};

struct ExpressionDetectConfig {
  bool enableAgeDetect = false;
  bool enableGenderDetect = false;
  bool enableEmotionDetect = false;
  bool enableAttractivenessDetect = false;
  bool enableHappinessDetect = false;
};

constexpr int32_t kMaxFaceDetectionFaces = 10;

struct FaceDetectionResult {
  int32_t detectResult = 0;
  int32_t faceCount = 0;  // may exceed the boxes filled in `faces`
  Rectangle faces[kMaxFaceDetectionFaces];
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
};

class IFaceDetectionObserver {
 public:
  // `result` lives only during the call.
  virtual void onFaceDetectResult(const FaceDetectionResult& result) = 0;

 protected:
  virtual ~IFaceDetectionObserver() = default;
};

class IVideoEffect {
 public:
  virtual int32_t setAlgoModelResourceFinder(uintptr_t finder) = 0;
  virtual int32_t enableEffect(bool enabled) = 0;
  virtual void setAlgoModelPath(const char* model_path) = 0;
  virtual int32_t setVideoEffectExpressionDetect(
      const ExpressionDetectConfig& config) = 0;
  virtual int32_t setEffectNodes(const char** nodes, int32_t count) = 0;
  virtual int32_t appendEffectNodes(const char** nodes, int32_t count) = 0;
  virtual int32_t removeEffectNodes(const char** nodes, int32_t count) = 0;
  virtual int32_t updateNode(const char* node,
                             const char* key,
                             float value) = 0;
  virtual int32_t setColorFilter(const char* res_path) = 0;
  virtual int32_t setColorFilterIntensity(float intensity) = 0;
  virtual int32_t initVirtualBackground(void* context,
                                        void* jnienv,
                                        const char* model_path) = 0;
  virtual int32_t enableVirtualBackground(
      const VirtualBackgroundSource& source) = 0;
  virtual int32_t disableVirtualBackground() = 0;
  virtual int32_t setFaceDetectionObserver(IFaceDetectionObserver* observer,
                                           int32_t interval_ms) = 0;
  virtual int32_t setBackgroundSticker(
      const char* sticker_path,
      const VirtualBackgroundSource& source) = 0;
  virtual ~IVideoEffect() = default;
};

}  // namespace vexortc

#endif  // INCLUDE_VEXORTC_VEXO_RTC_VIDEO_EFFECT_H_
