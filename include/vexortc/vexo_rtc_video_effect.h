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
  // Hands the effect library a resource finder (an opaque function address
  // of the application's). 0 when taken, 1001 where the library has no such
  // entry, 1000 without the library.
  virtual int32_t setAlgoModelResourceFinder(uintptr_t finder) = 0;
  // Turns the composer effects on or off for the local camera frames. 0, or
  // the library's error (1000 without the library; the request is then
  // forgotten). Takes effect with the next frame.
  virtual int32_t enableEffect(bool enabled) = 0;
  // The folder of the effect library's algorithm models (UTF-8; null is
  // taken as ""). Used by the next effect set-up; no result.
  virtual void setAlgoModelPath(const char* model_path) = 0;
  // Chooses the expression detections the face detection runs (age,
  // gender, emotion, attractiveness, happiness). 0, or the library's error
  // (1000 without it).
  virtual int32_t setVideoEffectExpressionDetect(
      const ExpressionDetectConfig& config) = 0;
  // Replaces, extends or shrinks the list of composer nodes (resource
  // paths, UTF-8; `count` entries of `nodes`, null entries as "", a count
  // of 0 or below as an empty list; duplicates are dropped). 0, or the
  // library's error (1000 without it).
  virtual int32_t setEffectNodes(const char** nodes, int32_t count) = 0;
  // As setEffectNodes, adding to the current list.
  virtual int32_t appendEffectNodes(const char** nodes, int32_t count) = 0;
  // As setEffectNodes, removing from the current list.
  virtual int32_t removeEffectNodes(const char** nodes, int32_t count) = 0;
  // Sets the value of `key` of a composer node already in the list
  // (typically 0 to 1). 0, or the library's error (1000 without it).
  virtual int32_t updateNode(const char* node,
                             const char* key,
                             float value) = 0;
  // Chooses a colour filter resource (UTF-8 path; "" or null removes it).
  // 0, or the library's error (1000 without it).
  virtual int32_t setColorFilter(const char* res_path) = 0;
  // The colour filter's strength, 0 to 1; -47 outside that range.
  virtual int32_t setColorFilterIntensity(float intensity) = 0;
  // Sets up the matting model of the virtual background from `model_path`
  // (UTF-8); `context` and `jnienv` are unused on this platform. 0, or the
  // library's error (1000 without it).
  virtual int32_t initVirtualBackground(void* context,
                                        void* jnienv,
                                        const char* model_path) = 0;
  // Replaces the camera background with a colour (sourceType 0) or a
  // picture (1; -37 when it does not decode). The source is kept and
  // applied again after a render context change. 0 on success.
  virtual int32_t enableVirtualBackground(
      const VirtualBackgroundSource& source) = 0;
  // Turns the virtual background off. 0, or the library's error.
  virtual int32_t disableVirtualBackground() = 0;
  // Reports face detection results to `observer` every `interval_ms`
  // (milliseconds, 0 or above; a negative interval or a null observer turns
  // detection off). The observer is called on the effect task thread with
  // at most 10 boxes. Always 0.
  virtual int32_t setFaceDetectionObserver(IFaceDetectionObserver* observer,
                                           int32_t interval_ms) = 0;
  // Shows a sticker (UTF-8 picture path) over the background `source`
  // describes (a colour, sourceType 0, or a picture, 1); a null path
  // removes the sticker. 0, -37 when a picture does not decode, or the
  // library's error (1000 without it).
  virtual int32_t setBackgroundSticker(
      const char* sticker_path,
      const VirtualBackgroundSource& source) = 0;
  virtual ~IVideoEffect() = default;
};

}  // namespace vexortc

#endif  // INCLUDE_VEXORTC_VEXO_RTC_VIDEO_EFFECT_H_
