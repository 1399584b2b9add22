// The engine kit's forms of the video object's auxiliary services. No method
// here logs a token, a key or a secret: they are handed to the engine only.
#include <cstdint>
#include <string>
#include <vector>

#include "base/engine/engine_log.h"
#include "sdk/objc/ns_view.h"
#include "sdk/objc/vexo_dar_evuro.h"
#include "sdk/objc/vexo_rtc_engine_kit.h"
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
  if (!_rtcEngine)
    return;
  vexortc::RTCWatermarkConfig record;
  record.visible_in_preview = config.visibleInPreview ? true : false;
  VexoDAREvuroVexoWatermark* position = config.positionInLandscapeMode;
  record.x = position.x;
  record.y = position.y;
  record.width = position.width;
  record.height = position.height;
  _rtcEngine->setVideoWatermark(
      static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)),
      [imagePath UTF8String], record);
}

- (void)ClearVideoWatermark:(NSInteger)streamIndex {
  if (_rtcEngine)
    _rtcEngine->clearVideoWatermark(
        static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)));
}

- (int)feedback:(NSArray*)options desc:(NSString*)desc {
  std::vector<vexortc::ProblemFeedbackOption> values;
  for (NSUInteger i = 0; i < [options count]; ++i) {
    id option = [options objectAtIndex:i];
    if ([option isKindOfClass:[VexoRTCProblemOption class]])
      values.push_back(
          static_cast<vexortc::ProblemFeedbackOption>(static_cast<int32_t>(
              [static_cast<VexoRTCProblemOption*>(option) option])));
  }
  if (!_rtcEngine)
    return -1;
  return _rtcEngine->feedback(values.empty() ? nullptr : values.data(),
                              static_cast<int>(values.size()),
                              [desc UTF8String]);
}

- (void)startCloudProxy:(NSArray*)proxies {
  if (!_rtcEngine || [proxies count] == 0)
    return;
  std::vector<vexortc::CloudProxyInfo> entries;
  for (id proxy in proxies) {
    if (![proxy isKindOfClass:[VexoRTCCloudProxyInfo class]])
      continue;
    VexoRTCCloudProxyInfo* info = static_cast<VexoRTCCloudProxyInfo*>(proxy);
    if ([info.cloudProxyIp length] == 0)
      continue;
    vexortc::CloudProxyInfo entry;
    entry.cloud_proxy_ip = [info.cloudProxyIp UTF8String];
    entry.cloud_proxy_port = info.cloudProxyPort;
    entries.push_back(entry);
  }
  if (entries.empty())
    return;
  vexortc::CloudProxyConfiguration configuration;
  configuration.cloud_proxies = entries.data();
  configuration.cloud_proxy_count = static_cast<int>(entries.size());
  _rtcEngine->startCloudProxy(configuration);
}

- (NSInteger)startNetworkDetection:(BOOL)uplink
                   uplinkBandwidth:(int)uplinkBandwidth
                          downlink:(BOOL)downlink
                 downlinkBandwidth:(int)downlinkBandwidth {
  if (!_rtcEngine)
    return -1;
  const vexortc::NetworkDetectionStartReturn result =
      _rtcEngine->startNetworkDetection(uplink ? true : false, uplinkBandwidth,
                                        downlink ? true : false,
                                        downlinkBandwidth);
  return static_cast<NSInteger>(
      static_cast<uint32_t>(static_cast<int32_t>(result)));
}

- (void)stopNetworkDetection {
  if (_rtcEngine)
    _rtcEngine->stopNetworkDetection();
}

- (int)startFileRecording:(NSInteger)streamIndex
      withRecordingConfig:(VexoRTCRecordingConfig*)config
                     type:(NSInteger)type {
  if (!_rtcEngine)
    return 0;
  vexortc::RecordingConfig record;
  record.dir_path = [config.dirPath UTF8String];
  record.file_type = static_cast<vexortc::RecordingFileType>(
      static_cast<int>(config.recordingFileType));
  return _rtcEngine->startFileRecording(
      static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)), record,
      static_cast<vexortc::RecordingType>(static_cast<int>(type)));
}

- (void)stopFileRecording:(NSInteger)streamIndex {
  if (_rtcEngine)
    _rtcEngine->stopFileRecording(
        static_cast<vexortc::StreamIndex>(static_cast<int>(streamIndex)));
}

- (void)startASR:(VexoRTCASRConfig*)config handler:(id)handler {
  if (!_rtcEngine)
    return;
  asr_handler->SetHandler(handler);
  vexortc::RTCASRConfig record;
  record.app_id = [config.appId UTF8String];
  record.uid = [config.userId UTF8String];
  record.access_token = [config.accessToken UTF8String];
  record.secret_key = [config.secretKey UTF8String];
  record.cluster = [config.cluster UTF8String];
  record.authorization_type = config.authorizationType != 0 ? 1 : 0;
  _rtcEngine->startASR(record, asr_handler);
}

- (void)stopASR {
  if (_rtcEngine)
    _rtcEngine->stopASR();
}

- (void)setEncryptType:(NSUInteger)type key:(NSString*)key {
  if (!_rtcEngine)
    return;
  const char* text = [key UTF8String];
  _rtcEngine->setEncryptInfo(
      static_cast<vexortc::EncryptType>(static_cast<int>(type)), text,
      text ? static_cast<int>(strlen(text)) : 0);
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
