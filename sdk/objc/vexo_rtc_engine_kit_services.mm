// The engine kit's forms of the video object's auxiliary services. No method
// here logs a token, a key or a secret: they are handed to the engine only.
#include <cstdint>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "sdk/objc/ns_view.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
#include "sdk/objc/vexo_rtc_facade_services.h"
#include "sdk/objc/vexo_rtc_facade_support.h"
#include "sdk/objc/vexo_rtc_feature_values.h"
#include "sdk/objc/vexo_rtc_handler_bridges.h"
#include "sdk/objc/vexo_rtc_objc_helpers.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"

namespace {

const char kKitServicesLogTag[] = "ObjC";

}  // namespace

namespace vexo {

// Referenced by the engine kit's +initialize (see EngineKitRoomsLinked).
void EngineKitServicesLinked() {}

}  // namespace vexo

@implementation VexoRTCEngineKit (Services)

- (void)SetVideoWatermark:(NSInteger)streamIndex
             WithImagePath:(NSString*)imagePath
    WithRTCWatermarkConfig:(VexoDAREvuroWatermarkConfig*)config {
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
    VEXO_ENGINE_LOG(vexo::kEngineLogError, kKitServicesLogTag)
        << "setRuntimeParameters: not a JSON dictionary, nothing sent";
    return;
  }
  const std::string json = vexo::FacadeParametersJson(parameters);
  _rtcEngine->setRuntimeParameters(json.c_str());
}

- (int)setBusinessId:(NSString*)businessId {
  return _rtcEngine ? _rtcEngine->setBusinessId([businessId UTF8String]) : -1;
}

@end
