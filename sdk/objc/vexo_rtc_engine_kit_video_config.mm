// The engine kit's forms of the video object's capture and encoder
// configuration: value objects read into the engine's records on the stack (or
// a heap array for the layers, freed after the call).
#include <cstdint>
#include <vector>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_facade_video_config.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitVideoConfigLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (VideoConfig)

- (int)setVideoCaptureConfig:(VexoDAREvuroCaptureConfig*)config {
  return vexo::FacadeSetVideoCaptureConfig(_rtcEngine, config);
}

- (int)SetMaxVideoEncoderConfig:(VexoDAREvuroEncoderConfig*)config {
  return vexo::FacadeSetMaxVideoEncoderConfig(_rtcEngine, config);
}

- (int)SetScreenVideoEncoderConfig:(VexoDAREvuroEncoderConfig*)config {
  return vexo::FacadeSetScreenVideoEncoderConfig(_rtcEngine, config);
}

- (int)SetVideoEncoderConfig:(NSArray*)configs {
  return vexo::FacadeSetVideoEncoderConfigs(_rtcEngine, configs);
}

- (int)setVideoEncoderConfig:(NSInteger)streamIndex config:(NSArray*)solutions {
  if (!_rtcEngine)
    return -1;
  std::vector<vexortc::VideoEncoderConfig> records;
  if (!vexo::FacadeSolutionRecords(solutions, &records))
    return -2;
  // The game engine takes the layers of one stream as solutions: the same
  // size, rate and bitrate, with the engine's default codec settings.
  std::vector<vexortc::VideoSolution> layers(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    layers[i].width = records[i].width;
    layers[i].height = records[i].height;
    layers[i].fps = records[i].frame_rate;
    layers[i].max_send_kbps = records[i].max_bitrate;
    layers[i].encode_preference = records[i].encoder_preference;
  }
  return _rtcEngine->setVideoEncoderConfig(
      static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)),
      layers.data(), static_cast<int>(layers.size()));
}

- (int)enableSimulcastMode:(BOOL)enable {
  if (!_rtcEngine)
    return -1;
  return _rtcEngine->enableSimulcastMode(enable ? true : false);
}

- (void)startVideoCapture {
  if (_rtcEngine)
    _rtcEngine->startVideoCapture();
}

- (void)stopVideoCapture {
  if (_rtcEngine)
    _rtcEngine->stopVideoCapture();
}

- (int)setLocalVideoMirrorType:(NSUInteger)mirrorType {
  if (_rtcEngine)
    _rtcEngine->setLocalVideoMirrorType(
        static_cast<vexortc::MirrorType>(static_cast<int>(mirrorType)));
  return 0;
}

- (int)setVideoRotationMode:(NSUInteger)rotationMode {
  if (!_rtcEngine)
    return 0;
  return _rtcEngine->setVideoRotationMode(
      static_cast<vexortc::VideoRotationMode>(rotationMode != 0 ? 1 : 0));
}

- (void)setVideoOrientation:(NSUInteger)orientation {
  if (_rtcEngine)
    _rtcEngine->setVideoOrientation(
        static_cast<vexortc::VideoOrientation>(static_cast<int>(orientation)));
}

- (int)switchCamera:(NSInteger)cameraId {
  if (_rtcEngine)
    _rtcEngine->switchCamera(
        static_cast<vexortc::CameraID>(static_cast<int>(cameraId)));
  return 0;
}

- (int)setPublishFallbackOption:(NSUInteger)option {
  if (_rtcEngine)
    _rtcEngine->setPublishFallbackOption(
        static_cast<vexortc::PublishFallbackOption>(option != 0 ? 1 : 0));
  return 0;
}

- (int)setSubscribeFallbackOption:(NSUInteger)option {
  if (!_rtcEngine)
    return 0;
  return _rtcEngine->setSubscribeFallbackOption(
      static_cast<vexortc::SubscribeFallbackOption>(static_cast<int>(option)));
}

- (void)muteLocalVideo:(NSInteger)state {
  if (_rtcEngine)
    _rtcEngine->muteLocalVideo(
        static_cast<vexortc::MuteState>(static_cast<int>(state)));
}

- (int)setLocalVideoMirrorMode:(NSUInteger)mode {
  if (_rtcEngine)
    _rtcEngine->setLocalVideoMirrorMode(
        static_cast<vexortc::MirrorMode>(static_cast<int>(mode)));
  return 0;
}

- (int)replaceBackground:(NSUInteger)mode
         withDivideModel:(NSUInteger)divideModel {
  if (_rtcEngine)
    _rtcEngine->replaceBackground(
        static_cast<vexortc::BackgroundMode>(static_cast<int>(mode)),
        static_cast<vexortc::DivideModel>(static_cast<int>(divideModel)));
  return 0;
}

// The engine takes a true input type (1) as the camera source: type 0.
- (void)setVideoInputType:(NSInteger)type {
  if (_rtcEngine)
    _rtcEngine->setVideoInputType(
        static_cast<vexortc::VideoInputType>(type == 0 ? 1 : 0));
}

// The engine takes a true source type (1) as the pushed-frame source.
- (void)setVideoSourceType:(NSInteger)type {
  if (_rtcEngine)
    _rtcEngine->setVideoSourceType(
        static_cast<vexortc::VideoSourceType>(type != 0 ? 1 : 0));
}

- (int)setVideoEncoderConfig:(NSArray*)solutions {
  if (!_rtcEngine)
    return -1;
  std::vector<vexortc::VideoEncoderConfig> records;
  if (!vexo::FacadeSolutionRecords(solutions, &records))
    return -2;
  return _rtcEngine->setVideoEncoderConfig(records.data(),
                                           static_cast<int>(records.size()));
}

@end
