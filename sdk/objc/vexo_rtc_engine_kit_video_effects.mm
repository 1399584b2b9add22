// The engine kit's forms of the video object's effect, beauty and camera
// methods, and the face detection observer it registers with the effect
// interface.
#include <algorithm>
#include <cstdint>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_dar_evuro_face_detection.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_facade_video_effects.h"
#include "sdk/objc/vexo_rtc_objc_helpers.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "vexortc/vexo_rtc_camera_control.h"
#include "vexortc/vexo_rtc_video_effect.h"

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
  return vexo::FacadeSetVideoEffectNodes([self effectInterface], nodes);
}

- (int)appendVideoEffectNodes:(NSArray*)nodes {
  return vexo::FacadeAppendVideoEffectNodes([self effectInterface], nodes);
}

- (int)removeVideoEffectNodes:(NSArray*)nodes {
  return vexo::FacadeRemoveVideoEffectNodes([self effectInterface], nodes);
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
  return vexo::FacadeSetVideoEffectExpressionDetect([self effectInterface],
                                                    config);
}

- (int)initVirtualBackground:(NSString*)licensePath
                   withModel:(NSString*)modelPath {
  vexortc::IVideoEffect* effect = [self effectInterface];
  return effect ? effect->initVirtualBackground(nullptr, nullptr,
                                                [modelPath UTF8String])
                : 0;
}

- (int)enableVirtualBackground:(VexoRTCVirtualBackgroundSource*)source {
  return vexo::FacadeEnableVirtualBackground([self effectInterface], source);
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
  return vexo::FacadeSetBeautyIntensity(_rtcEngine, beautyMode, intensity);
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
