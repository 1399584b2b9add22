// The video object's auxiliary services. No method here logs a token, a
// key or a secret: they are handed to the engine only.
#include <cstdint>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "sdk/objc/ns_view.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_facade_services.h"
#include "sdk/objc/vexo_rtc_facade_support.h"
#include "sdk/objc/vexo_rtc_feature_values.h"
#include "sdk/objc/vexo_rtc_handler_bridges.h"
#include "sdk/objc/vexo_rtc_objc_helpers.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"

namespace {

const char kDarEvuroServicesLogTag[] = "ObjC";

// The game-voice refusal: this object has no game engine.
int RefuseGameVoice(const char* operation) {
  VEXO_ENGINE_LOG(vexo::kEngineLogError, kDarEvuroServicesLogTag)
      << operation << ": needs a game engine, refused";
  return -1;
}

}  // namespace

namespace vexo {

// Referenced by the video object's +initialize, so that a static link
// takes this file's category along with the class.
void DarEvuroServicesLinked() {}

}  // namespace vexo

@implementation VexoDAREvuro (Services)

- (void)SetVideoWatermark:(NSInteger)streamIndex
             WithImagePath:(NSString*)imagePath
    WithRtcWatermarkConfig:(VexoDAREvuroWatermarkConfig*)config {
  vexo::FacadeSetVideoWatermark(_rtcEngine, streamIndex, imagePath, config);
}

- (void)ClearVideoWatermark:(NSInteger)streamIndex {
  if (_rtcEngine)
    _rtcEngine->clearVideoWatermark(
        static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)));
}

- (int)feedback:(NSArray*)options desc:(NSString*)desc {
  return vexo::FacadeFeedback(_rtcEngine, options, desc);
}

- (void)startCloudProxy:(NSArray*)proxies {
  vexo::FacadeStartCloudProxy(_rtcEngine, proxies);
}

- (void)stopCloudProxy {
  if (_rtcEngine)
    _rtcEngine->stopCloudProxy();
}

- (int)startEchoTest:(VexoRTCEchoTestConfig*)config playDelay:(NSInteger)delay {
  if (!_rtcEngine)
    return -1;
  if (!config) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kDarEvuroServicesLogTag)
        << "startEchoTest: nil config";
    return -1;
  }
  vexortc::EchoTestConfig record;
  ::NSView* view = config.view;
  record.view = view ? [view viewHandle] : nullptr;
  record.enable_audio = config.enableAudio ? true : false;
  record.enable_video = config.enableVideo ? true : false;
  record.audio_report_interval = static_cast<int>(config.audioReportInterval);
  record.uid = [config.userId UTF8String];
  record.room_id = [config.roomId UTF8String];
  record.token = [config.token UTF8String];
  return _rtcEngine->startEchoTest(
      record, static_cast<unsigned int>(static_cast<int32_t>(delay)));
}

- (int)stopEchoTest {
  return _rtcEngine ? _rtcEngine->stopEchoTest() : -1;
}

- (NSInteger)startNetworkDetection:(BOOL)uplink
                   uplinkBandwidth:(int)uplinkBandwidth
                          downlink:(BOOL)downlink
                 downlinkBandwidth:(int)downlinkBandwidth {
  return vexo::FacadeStartNetworkDetection(_rtcEngine, uplink, uplinkBandwidth,
                                           downlink, downlinkBandwidth);
}

- (void)stopNetworkDetection {
  if (_rtcEngine)
    _rtcEngine->stopNetworkDetection();
}

- (int)startFileRecording:(NSInteger)streamIndex
      withRecordingConfig:(VexoRTCRecordingConfig*)config
                     type:(NSInteger)type {
  return vexo::FacadeStartFileRecording(_rtcEngine, streamIndex, config, type);
}

- (void)stopFileRecording:(NSInteger)streamIndex {
  if (_rtcEngine)
    _rtcEngine->stopFileRecording(
        static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)));
}

- (void)startASR:(VexoRTCASRConfig*)config handler:(id)handler {
  vexo::FacadeStartASR(_rtcEngine, asr_handler, config, handler);
}

- (void)stopASR {
  if (_rtcEngine)
    _rtcEngine->stopASR();
}

- (void)setEncryptType:(NSUInteger)type key:(NSString*)key {
  vexo::FacadeSetEncryptType(_rtcEngine, type, key);
}

- (void)setCustomizeEncryptHandler:(id)handler {
  if (!_rtcEngine)
    return;
  encrypt_handler_->SetHandler(handler);
  _rtcEngine->setCustomizeEncryptHandler(encrypt_handler_);
}

- (void)setRuntimeParameters:(NSDictionary*)parameters {
  if (!_rtcEngine || !parameters)
    return;
  if (!VexoRtcIsJsonTree(parameters)) {
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kDarEvuroServicesLogTag)
        << "setRuntimeParameters: not a JSON dictionary, nothing sent";
    return;
  }
  const std::string json = vexo::FacadeParametersJson(parameters);
  _rtcEngine->setRuntimeParameters(json.c_str());
}

- (int)setRemoteUserPriority:(NSUInteger)priority
                    InRoomId:(NSString*)roomId
                         uid:(NSString*)uid {
  if (!_rtcEngine)
    return 0;
  return _rtcEngine->setRemoteUserPriority(
      [roomId UTF8String], [uid UTF8String],
      static_cast<vexortc::RemoteUserPriority>(static_cast<int>(priority)));
}

- (int)setBusinessId:(NSString*)businessId {
  return _rtcEngine ? _rtcEngine->setBusinessId([businessId UTF8String]) : -1;
}

- (int)setRtcMode:(NSUInteger)mode {
  return _rtcEngine ? RefuseGameVoice("setRtcMode") : -1;
}

- (int)setAudioSendMode:(NSUInteger)mode {
  return _rtcEngine ? RefuseGameVoice("setAudioSendMode") : -1;
}

- (int)setAudioRecvMode:(NSUInteger)mode {
  return _rtcEngine ? RefuseGameVoice("setAudioRecvMode") : -1;
}

- (int)setTeamId:(NSString*)teamId {
  return _rtcEngine ? RefuseGameVoice("setTeamId") : -1;
}

- (int)updateAudioRecvRange:(int)minRange maxRange:(int)maxRange {
  return _rtcEngine ? RefuseGameVoice("updateAudioRecvRange") : -1;
}

- (int)updateSelfPosition:(int)x y:(int)y z:(int)z {
  return _rtcEngine ? RefuseGameVoice("updateSelfPosition") : -1;
}

- (int)enableRangeAudio:(BOOL)enable {
  return _rtcEngine ? RefuseGameVoice("enableRangeAudio") : -1;
}

@end
