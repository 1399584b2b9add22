// The engine kit's forms of the video object's effect, beauty and camera
// methods, and the face detection observer it registers with the effect
// interface.
#include <algorithm>
#include <cstdint>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_dar_evuro_face_detection.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_helpers.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "vexortc/vexo_rtc_camera_control.h"
#include "vexortc/vexo_rtc_video_effect.h"

namespace {

// The engine's record of a background source: type 1 for any non-zero
// type; the path only when there is one.
vexortc::VirtualBackgroundSource KitBackgroundSourceOf(
    VexoRTCVirtualBackgroundSource* source) {
  vexortc::VirtualBackgroundSource record;
  record.sourceType = source.sourceType != 0 ? 1 : 0;
  record.sourceColor = static_cast<uint32_t>(source.sourceColor);
  NSString* path = source.sourcePath;
  record.sourcePath = path ? [path UTF8String] : nullptr;
  return record;
}

// One node-list operation with the texts of `nodes`, freed after the call.
template <typename Operation>
int KitWithNodeTexts(NSArray* nodes, Operation operation) {
  vexo::VexoRtcStringArray texts;
  NSStringArrayToVector(&texts, nodes);
  const int result = operation(texts.strings, texts.count);
  delete[] texts.strings;
  return result;
}

}  // namespace

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitVideoEffectsLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (VideoEffects)

- (vexortc::ICameraControl*)cameraControl {
  return _rtcEngine ? _rtcEngine->getCameraControl() : nullptr;
}

- (vexortc::IVideoEffect*)effectInterface {
  return _rtcEngine ? _rtcEngine->getVideoEffectInterface() : nullptr;
}

- (int)enableVideoEffect:(BOOL)enable {
  vexortc::IVideoEffect* effect = [self effectInterface];
  return effect ? effect->enableEffect(enable ? true : false) : 0;
}

- (void)setVideoEffectAlgoModelPath:(NSString*)path {
  if (vexortc::IVideoEffect* effect = [self effectInterface])
    effect->setAlgoModelPath([path UTF8String]);
}

- (int)setVideoEffectAlgoModelResourceFinder:(uintptr_t)finder
                                     deleter:(uintptr_t)deleter {
  vexortc::IVideoEffect* effect = [self effectInterface];
  return effect ? effect->setAlgoModelResourceFinder(finder) : 0;
}

- (int)setVideoEffectNodes:(NSArray*)nodes {
  vexortc::IVideoEffect* effect = [self effectInterface];
  if (!effect)
    return 0;
  return KitWithNodeTexts(nodes, [effect](const char** texts, int32_t count) {
    return effect->setEffectNodes(texts, count);
  });
}

- (int)appendVideoEffectNodes:(NSArray*)nodes {
  vexortc::IVideoEffect* effect = [self effectInterface];
  if (!effect)
    return 0;
  return KitWithNodeTexts(nodes, [effect](const char** texts, int32_t count) {
    return effect->appendEffectNodes(texts, count);
  });
}

- (int)removeVideoEffectNodes:(NSArray*)nodes {
  vexortc::IVideoEffect* effect = [self effectInterface];
  if (!effect)
    return 0;
  return KitWithNodeTexts(nodes, [effect](const char** texts, int32_t count) {
    return effect->removeEffectNodes(texts, count);
  });
}

- (int)updateVideoEffectNode:(NSString*)node
                     nodeKey:(NSString*)key
                   nodeValue:(float)value {
  vexortc::IVideoEffect* effect = [self effectInterface];
  return effect ? effect->updateNode([node UTF8String], [key UTF8String], value)
                : 0;
}

- (int)setVideoEffectColorFilter:(NSString*)resourcePath {
  vexortc::IVideoEffect* effect = [self effectInterface];
  return effect ? effect->setColorFilter([resourcePath UTF8String]) : 0;
}

- (int)setVideoEffectColorFilterIntensity:(float)intensity {
  vexortc::IVideoEffect* effect = [self effectInterface];
  return effect ? effect->setColorFilterIntensity(intensity) : 0;
}

- (int)setVideoEffectExpressionDetect:(VexoRTCExpressionDetectConfig*)config {
  vexortc::IVideoEffect* effect = [self effectInterface];
  if (!effect)
    return 0;
  vexortc::ExpressionDetectConfig record;
  record.enableAgeDetect = config.enableAgeDetect ? true : false;
  record.enableGenderDetect = config.enableGenderDetect ? true : false;
  record.enableEmotionDetect = config.enableEmotionDetect ? true : false;
  record.enableAttractivenessDetect =
      config.enableAttractivenessDetect ? true : false;
  record.enableHappinessDetect = config.enableHappinessDetect ? true : false;
  return effect->setVideoEffectExpressionDetect(record);
}

- (int)initVirtualBackground:(NSString*)licensePath
                   withModel:(NSString*)modelPath {
  vexortc::IVideoEffect* effect = [self effectInterface];
  return effect ? effect->initVirtualBackground(nullptr, nullptr,
                                                [modelPath UTF8String])
                : 0;
}

- (int)enableVirtualBackground:(VexoRTCVirtualBackgroundSource*)source {
  vexortc::IVideoEffect* effect = [self effectInterface];
  return effect ? effect->enableVirtualBackground(KitBackgroundSourceOf(source))
                : 0;
}

- (int)disableVirtualBackground {
  vexortc::IVideoEffect* effect = [self effectInterface];
  return effect ? effect->disableVirtualBackground() : 0;
}

- (int)registerFaceDetectionObserver:(id)observer
                        withInterval:(NSInteger)interval {
  if (!_rtcEngine)
    return 0;
  self.faceDetectionDataDelegate = observer;
  vexortc::IVideoEffect* effect = [self effectInterface];
  if (!effect)
    return -1;
  vexortc::IFaceDetectionObserver* bridge = nullptr;
  if (self.faceDetectionDataDelegate) {
    if (!_vexoRTCFaceDetectionObserverOCC)
      _vexoRTCFaceDetectionObserverOCC =
          new vexo::DarEvuroFaceDetectionObserver(self);
    bridge = _vexoRTCFaceDetectionObserverOCC;
  }
  return effect->setFaceDetectionObserver(bridge, static_cast<int>(interval));
}

- (int)enableEffectBeauty:(BOOL)enable {
  return _rtcEngine ? _rtcEngine->enableEffectBeauty(enable ? true : false) : 0;
}

- (int)setBeautyIntensity:(NSUInteger)beautyMode
            withIntensity:(float)intensity {
  if (!_rtcEngine)
    return 0;
  const int mode =
      (beautyMode == 1 || beautyMode == 2) ? static_cast<int>(beautyMode) : 0;
  return _rtcEngine->setBeautyIntensity(
      static_cast<vexortc::EffectBeautyMode>(mode), intensity);
}

- (int)setCameraZoomRatio:(float)zoomRatio {
  vexortc::ICameraControl* camera = [self cameraControl];
  return camera ? camera->setCameraZoomRatio(zoomRatio) : 0;
}

- (float)getCameraZoomMaxRatio {
  vexortc::ICameraControl* camera = [self cameraControl];
  return camera ? camera->getCameraZoomMaxRatio() : 0.0f;
}

- (BOOL)isCameraZoomSupported {
  vexortc::ICameraControl* camera = [self cameraControl];
  return camera && camera->isCameraZoomSupported() ? YES : NO;
}

- (BOOL)isCameraTorchSupported {
  vexortc::ICameraControl* camera = [self cameraControl];
  return camera && camera->isCameraTorchSupported() ? YES : NO;
}

- (int)setCameraTorch:(NSInteger)torchState {
  vexortc::ICameraControl* camera = [self cameraControl];
  return camera ? camera->setCameraTorch(static_cast<int>(torchState)) : 0;
}

- (BOOL)isCameraFocusPositionSupported {
  vexortc::ICameraControl* camera = [self cameraControl];
  return camera && camera->isCameraFocusPositionSupported() ? YES : NO;
}

- (int)setCameraFocusPosition:(CGPoint)position {
  vexortc::ICameraControl* camera = [self cameraControl];
  return camera ? camera->setCameraFocusPosition(static_cast<float>(position.x),
                                                 static_cast<float>(position.y))
                : 0;
}

- (BOOL)isCameraExposurePositionSupported {
  vexortc::ICameraControl* camera = [self cameraControl];
  return camera && camera->isCameraExposurePositionSupported() ? YES : NO;
}

- (int)setCameraExposurePosition:(CGPoint)position {
  vexortc::ICameraControl* camera = [self cameraControl];
  return camera
             ? camera->setCameraExposurePosition(static_cast<float>(position.x),
                                                 static_cast<float>(position.y))
             : 0;
}

- (int)setCameraExposureCompensation:(float)value {
  vexortc::ICameraControl* camera = [self cameraControl];
  return camera ? camera->setCameraExposureCompensation(value) : 0;
}

- (void)onFaceDetectionResult:(VexoRTCFaceDetectionResult*)result {
  id delegate = self.faceDetectionDataDelegate;
  if ([delegate respondsToSelector:@selector(onFaceDetectionResult:)])
    [delegate onFaceDetectionResult:result];
}

- (void)onExpressionDetectResult:(VexoRTCExpressionDetectResult*)result {
  id delegate = self.faceDetectionDataDelegate;
  if ([delegate respondsToSelector:@selector(onExpressionDetectResult:)])
    [delegate onExpressionDetectResult:result];
}

@end
