#include "sdk/objc/vexo_rtc_facade_services.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "sdk/objc/vexo_rtc_feature_values.h"
#include "sdk/objc/vexo_rtc_handler_bridges.h"
#include "sdk/objc/vexo_rtc_room_values.h"
#include "sdk/objc/vexo_rtc_video_config_values.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

template <typename Engine>
void FacadeSetVideoWatermark(Engine* engine,
                             NSInteger stream_index,
                             NSString* image_path,
                             VexoDAREvuroWatermarkConfig* config) {
  if (!engine)
    return;
  vexortc::RTCWatermarkConfig record;
  record.visible_in_preview = config.visibleInPreview ? true : false;
  VexoDAREvuroVexoWatermark* position = config.positionInLandscapeMode;
  record.x = position.x;
  record.y = position.y;
  record.width = position.width;
  record.height = position.height;
  engine->setVideoWatermark(
      static_cast<vexortc::StreamIndex>(static_cast<int>(stream_index)),
      [image_path UTF8String], record);
}

template <typename Engine>
int FacadeFeedback(Engine* engine, NSArray* options, NSString* desc) {
  std::vector<vexortc::ProblemFeedbackOption> values;
  for (NSUInteger i = 0; i < [options count]; ++i) {
    id option = [options objectAtIndex:i];
    if ([option isKindOfClass:[VexoRTCProblemOption class]])
      values.push_back(
          static_cast<vexortc::ProblemFeedbackOption>(static_cast<int32_t>(
              [static_cast<VexoRTCProblemOption*>(option) option])));
  }
  if (!engine)
    return -1;
  return engine->feedback(values.empty() ? nullptr : values.data(),
                          static_cast<int>(values.size()), [desc UTF8String]);
}

template <typename Engine>
void FacadeStartCloudProxy(Engine* engine, NSArray* proxies) {
  if (!engine || [proxies count] == 0)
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
  engine->startCloudProxy(configuration);
}

template <typename Engine>
NSInteger FacadeStartNetworkDetection(Engine* engine,
                                      BOOL uplink,
                                      int uplink_bandwidth,
                                      BOOL downlink,
                                      int downlink_bandwidth) {
  if (!engine)
    return -1;
  const vexortc::NetworkDetectionStartReturn result =
      engine->startNetworkDetection(uplink ? true : false, uplink_bandwidth,
                                    downlink ? true : false,
                                    downlink_bandwidth);
  return static_cast<NSInteger>(
      static_cast<uint32_t>(static_cast<int32_t>(result)));
}

template <typename Engine>
int FacadeStartFileRecording(Engine* engine,
                             NSInteger stream_index,
                             VexoRTCRecordingConfig* config,
                             NSInteger type) {
  if (!engine)
    return 0;
  vexortc::RecordingConfig record;
  record.dir_path = [config.dirPath UTF8String];
  record.file_type = static_cast<vexortc::RecordingFileType>(
      static_cast<int>(config.recordingFileType));
  return engine->startFileRecording(
      static_cast<vexortc::StreamIndex>(static_cast<int>(stream_index)), record,
      static_cast<vexortc::RecordingType>(static_cast<int>(type)));
}

template <typename Engine>
void FacadeStartASR(Engine* engine,
                    VexoRtcASREventHandler* asr_handler,
                    VexoRTCASRConfig* config,
                    id handler) {
  if (!engine)
    return;
  asr_handler->SetHandler(handler);
  vexortc::RTCASRConfig record;
  record.app_id = [config.appId UTF8String];
  record.uid = [config.userId UTF8String];
  record.access_token = [config.accessToken UTF8String];
  record.secret_key = [config.secretKey UTF8String];
  record.cluster = [config.cluster UTF8String];
  record.authorization_type = config.authorizationType != 0 ? 1 : 0;
  engine->startASR(record, asr_handler);
}

template <typename Engine>
void FacadeSetEncryptType(Engine* engine, NSUInteger type, NSString* key) {
  if (!engine)
    return;
  const char* text = [key UTF8String];
  engine->setEncryptInfo(
      static_cast<vexortc::EncryptType>(static_cast<int>(type)), text,
      text ? static_cast<int>(strlen(text)) : 0);
}

// The two engine interfaces the facades hold.
#define VEXO_FACADE_SERVICES_FOR(Engine)                                       \
  template void FacadeSetVideoWatermark<Engine>(Engine*, NSInteger, NSString*, \
                                                VexoDAREvuroWatermarkConfig*); \
  template int FacadeFeedback<Engine>(Engine*, NSArray*, NSString*);           \
  template void FacadeStartCloudProxy<Engine>(Engine*, NSArray*);              \
  template NSInteger FacadeStartNetworkDetection<Engine>(Engine*, BOOL, int,   \
                                                         BOOL, int);           \
  template int FacadeStartFileRecording<Engine>(                               \
      Engine*, NSInteger, VexoRTCRecordingConfig*, NSInteger);                 \
  template void FacadeStartASR<Engine>(Engine*, VexoRtcASREventHandler*,       \
                                       VexoRTCASRConfig*, id);                 \
  template void FacadeSetEncryptType<Engine>(Engine*, NSUInteger, NSString*);
VEXO_FACADE_SERVICES_FOR(vexortc::IRtcEngine)
VEXO_FACADE_SERVICES_FOR(vexortc::IDAREvuro)
#undef VEXO_FACADE_SERVICES_FOR

}  // namespace vexo
