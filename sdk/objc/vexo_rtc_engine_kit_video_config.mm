// The engine kit's forms of the video object's capture and encoder
// configuration: value objects read into the engine's records on the stack (or
// a heap array for the layers, freed after the call).
#include <objc/runtime.h>

#include <cstdint>
#include <vector>

#include "base/engine/engine_log.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_objc_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"

namespace {

const char kKitVideoConfigLogTag[] = "ObjC";

int KitEncoderPreferenceOf(NSInteger preference) {
  return (preference >= 0 && preference <= 3) ? static_cast<int>(preference)
                                              : 2;
}

int KitCapturePreferenceOf(NSInteger preference) {
  return (preference == 1 || preference == 2) ? static_cast<int>(preference)
                                              : 0;
}

vexortc::VideoEncoderConfig KitEncoderRecordOf(VexoDAREvuroEncoderConfig* c) {
  vexortc::VideoEncoderConfig record;
  record.width = static_cast<int>(c.width);
  record.height = static_cast<int>(c.height);
  record.frame_rate = static_cast<int>(c.frameRate);
  record.max_bitrate = static_cast<int>(c.maxBitrate);
  record.encoder_preference = KitEncoderPreferenceOf(c.encoderPreference);
  return record;
}

vexortc::VideoEncoderConfig KitEncoderRecordOf(VexoDAREvuroSolution* s) {
  vexortc::VideoEncoderConfig record;
  record.width = static_cast<int>(s.videoSize.width);
  record.height = static_cast<int>(s.videoSize.height);
  record.frame_rate = static_cast<int>(s.frameRate);
  record.max_bitrate = static_cast<int>(s.maxKbps);
  record.encoder_preference = KitEncoderPreferenceOf(s.encoderPreference);
  return record;
}

// The records of the array's elements, in order; false (one log line) for
// a nil or empty array or an element that is not a `element_class`.
template <typename Element>
bool KitEncoderRecordsOf(NSArray* array,
                         Class element_class,
                         std::vector<vexortc::VideoEncoderConfig>* records) {
  if ([array count] == 0) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitVideoConfigLogTag)
        << "video encoder config: no layers given";
    return false;
  }
  records->reserve([array count]);
  for (id element in array) {
    if (![element isKindOfClass:element_class]) {
      VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitVideoConfigLogTag)
          << "video encoder config: layer " << records->size() << " is not a "
          << class_getName(element_class);
      return false;
    }
    records->push_back(KitEncoderRecordOf(static_cast<Element*>(element)));
  }
  return true;
}

}  // namespace

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitVideoConfigLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (VideoConfig)

- (int)setVideoCaptureConfig:(VexoDAREvuroCaptureConfig*)config {
  if (!_rtcEngine || !config)
    return -1;
  vexortc::VideoCaptureConfig record;
  record.capture_preference = KitCapturePreferenceOf(config.preference);
  record.width = static_cast<int>(config.videoSize.width);
  record.height = static_cast<int>(config.videoSize.height);
  record.frame_rate = static_cast<int>(config.frameRate);
  return _rtcEngine->setVideoCaptureConfig(record);
}

- (int)SetMaxVideoEncoderConfig:(VexoDAREvuroEncoderConfig*)config {
  if (!_rtcEngine)
    return -1;
  if (!config)
    return -2;
  return _rtcEngine->setMaxVideoEncoderConfig(KitEncoderRecordOf(config));
}

- (int)SetScreenVideoEncoderConfig:(VexoDAREvuroEncoderConfig*)config {
  if (!_rtcEngine)
    return -1;
  if (!config)
    return -2;
  const vexortc::VideoEncoderConfig layer = KitEncoderRecordOf(config);
  vexortc::ScreenVideoEncoderConfig record;
  record.width = layer.width;
  record.height = layer.height;
  record.frame_rate = layer.frame_rate;
  record.max_bitrate = layer.max_bitrate;
  record.encoder_preference = layer.encoder_preference;
  return _rtcEngine->setScreenVideoEncoderConfig(record);
}

- (int)SetVideoEncoderConfig:(NSArray*)configs {
  if (!_rtcEngine)
    return -1;
  std::vector<vexortc::VideoEncoderConfig> records;
  if (!KitEncoderRecordsOf<VexoDAREvuroEncoderConfig>(
          configs, [VexoDAREvuroEncoderConfig class], &records))
    return -2;
  return _rtcEngine->setVideoEncoderConfig(records.data(),
                                           static_cast<int>(records.size()));
}

- (int)setVideoEncoderConfig:(NSInteger)streamIndex config:(NSArray*)solutions {
  if (!_rtcEngine)
    return -1;
  std::vector<vexortc::VideoEncoderConfig> records;
  if (!KitEncoderRecordsOf<VexoDAREvuroSolution>(
          solutions, [VexoDAREvuroSolution class], &records))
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
  if (!KitEncoderRecordsOf<VexoDAREvuroSolution>(
          solutions, [VexoDAREvuroSolution class], &records))
    return -2;
  return _rtcEngine->setVideoEncoderConfig(records.data(),
                                           static_cast<int>(records.size()));
}

@end
